/*
 * Keeps one radio button per item text, with the item's index as its id in the button group. The
 * checked id is therefore the chosen index, and clicks and code both report through the group's
 * idToggled.
 */
#include "ui/framework/URadioGroup.h"

#include <QRadioButton>
#include <QGridLayout>

TRadioGroup::TRadioGroup(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {
  FButtons = new QButtonGroup(this);
  FButtons->setExclusive(true);
  new QGridLayout(this);
  // Moving the choice toggles two buttons, one off and one on; passing on only the second gives
  // one signal per change.
  connect(FButtons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (checked) Q_EMIT ItemIndexChanged();
  });
}

void TRadioGroup::SetItems(const QStringList& items) {
  for (QAbstractButton* b : FButtons->buttons()) {
    FButtons->removeButton(b);
    delete b;
  }
  for (int i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(items[i], this);
    FButtons->addButton(b, i);
  }
  PlaceItems();
}

void TRadioGroup::SetColumns(int columns) {
  FColumns = columns < 1 ? 1 : columns;
  PlaceItems();
}

void TRadioGroup::PlaceItems() {
  auto* grid = static_cast<QGridLayout*>(layout());
  const QList<QAbstractButton*> buttons = FButtons->buttons();
  for (QAbstractButton* b : buttons) grid->removeWidget(b);
  // With 2 columns, item 3 goes to row 1, column 1.
  for (int i = 0; i < buttons.size(); ++i) grid->addWidget(FButtons->button(i), i / FColumns, i % FColumns);
}

QStringList TRadioGroup::Items() const {
  QStringList items;
  for (QAbstractButton* b : FButtons->buttons()) items << b->text();
  return items;
}

int TRadioGroup::ItemIndex() const { return FButtons->checkedId(); }

void TRadioGroup::SetItemIndex(int index) {
  if (index == ItemIndex()) return;
  if (QAbstractButton* b = FButtons->button(index)) {
    b->setChecked(true);
  } else if (QAbstractButton* current = FButtons->checkedButton()) {
    // An exclusive group refuses to uncheck its checked button, so exclusiveness is lifted
    // briefly. The constructor's connection ignores the toggle to off, hence the signal here.
    FButtons->setExclusive(false);
    current->setChecked(false);
    FButtons->setExclusive(true);
    Q_EMIT ItemIndexChanged();
  }
}
