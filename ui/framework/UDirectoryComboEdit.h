#pragma once
// The data-folder box of the folder choice page and of the folder
// destination: a folder with a browse button over a drop-down of recent
// folders.
#include "ui/framework/UComboEditBase.h"

class TDirectoryComboEdit : public TComboEditBase {
  Q_OBJECT
 public:
  explicit TDirectoryComboEdit(QWidget* parent = nullptr);
  std::string Directory() const { return Name(); }
  void SetDirectory(const std::string& name) { SetName(name); }

 protected:
  std::string Browse() override;
};
