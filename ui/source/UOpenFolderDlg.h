#pragma once
// The folder choice page of the many-file imports: folder, file filter,
// sub-folders, a preview of the files found, and moving imported files.
#include <string>

#include "ui/framework/UWizardDlg.h"

class TOpenFolderDlg : public TWizardDlg {
  Q_OBJECT
 public:
  explicit TOpenFolderDlg(QWidget* parent = nullptr);
  // cbbFilter's items := the list split at ";" ('"' quotes an item that
  // holds one); the first is selected when there is one.
  void SetFileFilters(const std::string& list);
};

// The pieces of a ";"-separated list with '"' as quote character.
std::vector<std::string> SplitQuotedList(const std::string& list, char separator = ';');
