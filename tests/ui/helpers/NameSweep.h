#pragma once
// The name sweep: every window the tests and the scene driver know, with the
// names of the controls it must hold (grid columns as "grid.column") and its
// bottom buttons. Each user-interface part adds its windows here.
#include <memory>
#include <string>
#include <vector>

#include "ui/framework/UWizardDlg.h"

struct TNameSweepEntry {
  std::string ClassName;
  std::vector<std::string> Controls;
  std::vector<std::string> Buttons;        // present and shown
  std::vector<std::string> AbsentButtons;  // not on this page
};

const std::vector<TNameSweepEntry>& NameSweep();
const TNameSweepEntry& NameSweepEntry(const std::string& className);

// The page of a class through the registered creators.
std::unique_ptr<TWizardDlg> NewPage(const std::string& className);

// The names of the entry that are missing or are not of the right kind;
// "grid.column" names check the grid's declared columns.
std::vector<std::string> MissingNames(QWidget* window, const TNameSweepEntry& entry);
