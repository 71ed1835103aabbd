#pragma once
// A framed group of radio buttons with one chosen item (ItemIndex, -1 for
// none), built from its item texts.
#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

class TRadioGroup : public QGroupBox {
  Q_OBJECT
 public:
  explicit TRadioGroup(const QString& caption, QWidget* parent = nullptr);
  void SetItems(const QStringList& items);
  // Lays the items out in this many columns (one column by default).
  void SetColumns(int columns);
  QStringList Items() const;
  int ItemIndex() const;
  // Fires ItemIndexChanged when the choice changes.
  void SetItemIndex(int index);

 Q_SIGNALS:
  void ItemIndexChanged();

 private:
  void PlaceItems();
  QButtonGroup* FButtons;
  int FColumns = 1;
};
