#pragma once
// The data-file box of the source pages and of the file destination: a file
// name with a browse button over a drop-down of recent files.
#include "ui/framework/UComboEditBase.h"

class TFilenameComboEdit : public TComboEditBase {
  Q_OBJECT
 public:
  explicit TFilenameComboEdit(QWidget* parent = nullptr);

  std::string FileName() const { return Name(); }
  // Puts the name in as chosen (recent list, "OnEditChange").
  void SetFileName(const std::string& name) { SetName(name); }
  std::string DefaultExt;
  // "CSV file (*.csv)|*.csv|All files (*.*)|*.*"
  std::string Filter;
  bool DirectInput() const;
  void SetDirectInput(bool on);

 protected:
  std::string Browse() override;
};
