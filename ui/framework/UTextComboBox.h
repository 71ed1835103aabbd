#pragma once
// Editable combo boxes whose text is the user's. The list offers names to
// pick from; typing, Enter, Tab or leaving the box never swaps in another
// item: no completion fills in an item (it took the first one on Enter
// while the box's text was selected), a text equal to an item but for letter
// case stays the user's own name, and nothing typed joins the list.
#include <QComboBox>

// Makes an editable box keep its typed text; call it after setEditable(true)
// (making a box editable gives it a new edit with the default completion).
void KeepTypedText(QComboBox* box);

// An editable combo box that keeps its typed text.
class TTextComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TTextComboBox(QWidget* parent = nullptr);
};
