/*
 * Keeps a Qt table in step with a list of declared columns, whose kind, width and visibility
 * decide what the table shows. Cell writes through the class's setters raise a counter, so the
 * itemChanged handler reports CellChangedByUser for changes that come from elsewhere, such as an
 * editor or a click on a check box. Cells are created when first written, and reading a missing
 * one gives empty text or unchecked. Check columns get their delegate in SetColumns, choice
 * columns when SetPickList supplies the items, so SetColumns has to come first.
 */
#include "ui/framework/UGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <algorithm>

#include "core/USysUtils.h"
#include "ui/framework/UTextComboBox.h"

namespace {

// Pick-list and list columns edit with a combo box of their choices.
class TPickListDelegate : public QStyledItemDelegate {
 public:
  TPickListDelegate(QStringList items, bool editable, QObject* parent)
      : QStyledItemDelegate(parent), FItems(std::move(items)), FEditable(editable) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* box = FEditable ? new TTextComboBox(parent) : new QComboBox(parent);
    box->addItems(FItems);
    return box;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    static_cast<QComboBox*>(editor)->setCurrentText(index.data().toString());
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    // Writes to the model without raising FProgramWrites, so the choice is reported through
    // CellChangedByUser as the user's edit.
    model->setData(index, static_cast<QComboBox*>(editor)->currentText());
  }
  // Escape in the editor closes the editor, unchanged, and goes no further:
  // the page's dialog would take it for Cancel.
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* editor = qobject_cast<QWidget*>(object);
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    if (editor && key && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      // Escape arrives first as ShortcutOverride. Accepting that makes Qt deliver the key as an
      // ordinary KeyPress instead of matching a shortcut, and the KeyPress then closes the editor,
      // once.
      event->accept();
      if (event->type() == QEvent::KeyPress) Q_EMIT closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
      return true;
    }
    return QStyledItemDelegate::eventFilter(object, event);
  }

 private:
  QStringList FItems;
  bool FEditable;
};

// A check cell is its box: the focus is drawn around the box, not around
// the empty text beside it (an empty highlighted frame next to the check).
class TCheckCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem cell(option);
    const bool focus = cell.state & QStyle::State_HasFocus;
    cell.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, cell, index);
    if (!focus) return;
    QStyleOptionViewItem box(option);
    // Fills in the check-box feature and state from the index; without them the style has no
    // indicator to locate in subElementRect.
    initStyleOption(&box, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    QStyleOptionFocusRect frame;
    frame.QStyleOption::operator=(option);
    // The frame stands 2 outside the box on each side: an indicator of 16 by 16 at (4, 4) gets a
    // frame of 20 by 20 at (2, 2).
    frame.rect = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &box, widget).adjusted(-2, -2, 2, 2);
    frame.backgroundColor = option.palette.color(QPalette::Base);
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, painter, widget);
  }
};

}  // namespace

TGrid::TGrid(QWidget* parent) : QTableWidget(parent) {
  verticalHeader()->setVisible(false);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // The signal comes before the setter's write returns, so the raised counter is still seen
    // here. A counter, unlike a flag, lets one guarded call run inside another.
    if (FProgramWrites == 0) Q_EMIT CellChangedByUser(item->row(), item->column());
  });
}

// FColumns is replaced before the Qt columns are touched because ShowColumnWidth reads it.
// Dropping the rows discards items made for the old kinds, and ItemAt creates new ones to match.
// Pick lists and their delegates are reset too, so SetPickList must be called again afterwards.
void TGrid::SetColumns(const std::vector<TGridColumn>& columns) {
  ++FProgramWrites;
  FColumns = columns;
  FPickLists.assign(columns.size(), QStringList());
  setRowCount(0);
  setColumnCount(int(columns.size()));
  QStringList captions;
  for (const TGridColumn& c : columns) captions << c.Caption;
  setHorizontalHeaderLabels(captions);
  for (int i = 0; i < int(columns.size()); ++i) {
    const bool check = columns[size_t(i)].Kind == TGridColumnKind::Check;
    // The view does not take ownership of a delegate, so the grid is made its parent. Null returns
    // the column to the default delegate.
    setItemDelegateForColumn(i, check ? new TCheckCellDelegate(this) : nullptr);
    setColumnHidden(i, !columns[size_t(i)].Visible);
    ShowColumnWidth(i);
  }
  --FProgramWrites;
}

int TGrid::HeaderWidth(int column) const {
  // Without a header no caption needs room, and 0 lets the declared width win. Unlike isVisible,
  // isHidden does not depend on a parent being shown yet.
  if (horizontalHeader()->isHidden()) return 0;
  const QHeaderView* header = horizontalHeader();
  QStyleOptionHeader option;
  option.initFrom(header);
  option.orientation = Qt::Horizontal;
  option.section = column;
  const QTableWidgetItem* caption = horizontalHeaderItem(column);
  option.text = caption ? caption->text() : QString();
  // The current column's caption is drawn bold: room for that.
  QFont bold = header->font();
  bold.setBold(true);
  option.fontMetrics = QFontMetrics(bold);
  return header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header).width();
}

// Shows the larger of the declared and caption widths without changing the declaration: declared
// 40 with a caption needing 62 shows 62, while ColumnWidth still answers 40. A hidden column is
// skipped and gets its width when SetColumnVisible shows it.
void TGrid::ShowColumnWidth(int column) {
  if (column < 0 || size_t(column) >= FColumns.size() || !FColumns[size_t(column)].Visible) return;
  QTableWidget::setColumnWidth(column, std::max(FColumns[size_t(column)].Width, HeaderWidth(column)));
}

void TGrid::changeEvent(QEvent* event) {
  QTableWidget::changeEvent(event);
  // Larger letters need wider headers.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
    for (int i = 0; i < int(FColumns.size()); ++i) ShowColumnWidth(i);
}

std::vector<std::string> TGrid::ColumnNames() const {
  std::vector<std::string> names;
  for (const TGridColumn& c : FColumns) names.push_back(c.Name);
  return names;
}

int TGrid::ColumnIndex(const std::string& name) const {
  for (size_t i = 0; i < FColumns.size(); ++i)
    if (SameText(FColumns[i].Name, name)) return int(i);
  return -1;
}

void TGrid::SetColumnVisible(int column, bool visible) {
  if (column < 0 || size_t(column) >= FColumns.size()) return;
  FColumns[size_t(column)].Visible = visible;
  setColumnHidden(column, !visible);
  // Qt forgets the width of a hidden column; the declared one is kept.
  ShowColumnWidth(column);
}

int TGrid::ColumnWidth(int column) const {
  if (column < 0 || size_t(column) >= FColumns.size()) return 0;
  return FColumns[size_t(column)].Width;
}

void TGrid::SetColumnWidth(int column, int width) {
  if (column < 0 || size_t(column) >= FColumns.size()) return;
  FColumns[size_t(column)].Width = width;
  ShowColumnWidth(column);
}

// Takes column before row, the reverse of Qt's item and setItem. Both callers raise FProgramWrites
// first, so creating a cell does not count as a user's edit.
QTableWidgetItem* TGrid::ItemAt(int column, int row) {
  QTableWidgetItem* it = item(row, column);
  if (!it) {
    it = new QTableWidgetItem();
    const bool check = column >= 0 && size_t(column) < FColumns.size() &&
                       FColumns[size_t(column)].Kind == TGridColumnKind::Check;
    if (check) it->setFlags((it->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
    // Qt draws a box just for items that hold a check state, so a new check cell needs one even
    // when unchecked.
    if (check) it->setCheckState(Qt::Unchecked);
    setItem(row, column, it);
  }
  return it;
}

QString TGrid::Cell(int column, int row) const {
  if (column >= 0 && size_t(column) < FColumns.size() && FColumns[size_t(column)].Kind == TGridColumnKind::Check)
    return Checked(column, row) ? "-1" : "0";
  QTableWidgetItem* it = item(row, column);
  return it ? it->text() : QString();
}

void TGrid::SetCell(int column, int row, const QString& text) {
  ++FProgramWrites;
  // The grid grows to reach the row: writing row 4 of a grid with 2 rows leaves 5.
  if (row >= rowCount()) setRowCount(row + 1);
  ItemAt(column, row)->setText(text);
  --FProgramWrites;
}

bool TGrid::Checked(int column, int row) const {
  QTableWidgetItem* it = item(row, column);
  return it && it->checkState() == Qt::Checked;
}

void TGrid::SetChecked(int column, int row, bool checked) {
  ++FProgramWrites;
  if (row >= rowCount()) setRowCount(row + 1);
  ItemAt(column, row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  --FProgramWrites;
}

void TGrid::SetPickList(int column, const QStringList& items) {
  if (column < 0 || size_t(column) >= FColumns.size()) return;
  FPickLists[size_t(column)] = items;
  // The PickList kind gets the text combo box; other kinds get a plain one, which is limited to
  // its items.
  const bool editable = FColumns[size_t(column)].Kind == TGridColumnKind::PickList;
  setItemDelegateForColumn(column, new TPickListDelegate(items, editable, this));
}

QStringList TGrid::PickList(int column) const {
  if (column < 0 || size_t(column) >= FPickLists.size()) return QStringList();
  return FPickLists[size_t(column)];
}
