/*
 * Passes the file filter, default extension and current name to the open-file dialog, and maps
 * direct typing onto the line edit's read-only flag.
 */
#include "ui/framework/UFilenameComboEdit.h"

#include "ui/framework/UQtUIServices.h"

TFilenameComboEdit::TFilenameComboEdit(QWidget* parent) : TComboEditBase(parent) {}

bool TFilenameComboEdit::DirectInput() const { return LineEdit() && !LineEdit()->isReadOnly(); }

void TFilenameComboEdit::SetDirectInput(bool on) {
  if (LineEdit()) LineEdit()->setReadOnly(!on);
}

std::string TFilenameComboEdit::Browse() { return QtUIServices().OpenFileDialog(Filter, DefaultExt, FileName()); }
