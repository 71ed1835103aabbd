#include "ui/framework/UTextComboBox.h"

#include <QLineEdit>

void KeepTypedText(QComboBox* box) {
  if (!box || !box->isEditable()) return;
  // Without a completer the box matches Enter's text with letter case, and
  // only an item of exactly that text is taken (the same text again).
  box->setCompleter(nullptr);
  box->setInsertPolicy(QComboBox::NoInsert);
}

TTextComboBox::TTextComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  KeepTypedText(this);
}
