#pragma once
// The small dialog that asks for the source format (and, for one file,
// whether it comes from a file or a URL) before an import wizard starts.
// Made once and reused, so the last choice is preselected the next time.
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <string>

#include "ui/framework/URadioGroup.h"

class TSelectSourceFileTypeDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TSelectSourceFileTypeDlg(QWidget* parent = nullptr);

  // OK: confirmed, then closes; closing any other way leaves it false.
  void btnNextClick();
  void ShowSourceFrom() { rgSourceFrom->setVisible(true); }
  void HideSourceFrom() { rgSourceFrom->setVisible(false); }
  // "Txt", "Csv", "Tsv", "Excel", "Xml" or "Json".
  std::string GetSourceType() const;
  // "File" or "Url".
  std::string GetSourceFrom() const;

  bool Confirmed = false;
  QLabel* lblSourceType;
  TRadioGroup* rgSourceFrom;
  TRadioGroup* rgSourceFormat;
  QPushButton* btnNext;
};
