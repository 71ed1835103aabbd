/*
 * Lets the combo box base browse with the folder dialog, given the current folder.
 */
#include "ui/framework/UDirectoryComboEdit.h"

#include "ui/framework/UQtUIServices.h"

TDirectoryComboEdit::TDirectoryComboEdit(QWidget* parent) : TComboEditBase(parent) {}

std::string TDirectoryComboEdit::Browse() { return QtUIServices().FolderDialog(Directory()); }
