#include "ui/framework/UComboEditBase.h"

#include <QEvent>
#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStyleOptionComboBox>
#include <algorithm>
#include <QMouseEvent>

#include "core/USysUtils.h"
#include "core/USystemUtil.h"
#include "ui/framework/UControlEvents.h"

TComboInnerEdit::TComboInnerEdit(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FEdit = new QLineEdit(this);
  FButton = new QToolButton(this);
  FButton->setText("...");
  FButton->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(FEdit, 1);
  layout->addWidget(FButton);
}

TComboEditBase::TComboEditBase(QWidget* parent) : QComboBox(parent) {
  setProperty("hasOnEditChange", true);
  FInner = new TComboInnerEdit(parentWidget() ? parentWidget() : this);
  FInner->Edit()->installEventFilter(this);
  connect(FInner->Edit(), &QLineEdit::editingFinished, this, [this] {
    if (Name() != FChosen) EditChange();
  });
  connect(FInner->Button(), &QToolButton::clicked, this, [this] {
    const std::string name = Browse();
    if (!name.empty()) SetName(name);
  });
  connect(this, &QComboBox::activated, this, &TComboEditBase::ComboChange);
  // The combo box lies hidden under the edit: whatever gives it the focus
  // (a window opening, Tab, a click on its arrow) gives it to the edit, so
  // typed keys land in the name.
  setFocusProxy(FInner->Edit());
  // The box's width never follows its items: a long recent path would widen
  // the page and the window with it. The list shows long names elided in
  // their middle (folder start and file name stay), each with its full name
  // as its tooltip; the edit shows its whole name as its tooltip.
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(MinimumContentsLength);
  view()->setTextElideMode(Qt::ElideMiddle);
  connect(FInner->Edit(), &QLineEdit::textChanged, FInner->Edit(),
          [edit = FInner->Edit()](const QString& text) { edit->setToolTip(text); });
  FScreenScale = GetScreenScale() > 0 ? GetScreenScale() : 1.0;
}

TComboEditBase::~TComboEditBase() {
  if (FInner && FInner->parent() != this) delete FInner.data();
}

void TComboEditBase::SetRegKey(const std::string& key) {
  FMRU.SetSubKey(key);
  clear();
  for (const std::string& name : FMRU.Items()) AddRecentItem(name);
  setCurrentIndex(-1);
}

QRect TComboEditBase::InnerEditBounds(const QRect& box, int arrowWidth) {
  // Qt places widgets in device-independent pixels: the box's own geometry
  // is already what the screen shows at any scale, so the edit takes it as
  // it is, less the arrow.
  const int width = box.width() > arrowWidth ? box.width() - arrowWidth : box.width();
  return QRect(box.left(), box.top(), width, box.height());
}

int TComboEditBase::ArrowWidth() const {
  // The style draws the arrow wider than 16 pixels at large fonts; it stays
  // uncovered all the same.
  QStyleOptionComboBox option;
  initStyleOption(&option);
  option.rect = QRect(QPoint(0, 0), size());
  const QRect arrow = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
  return std::max(16, width() - arrow.left());
}

void TComboEditBase::SetBounds(int left, int top, int width, int height) {
  setGeometry(left, top, width, height);
  PlaceInner();
}

void TComboEditBase::PlaceInner() {
  if (!FInner) return;
  AdoptParent();
  QRect box = geometry();
  if (FInner->parent() == this) box.moveTo(0, 0);
  FInner->setGeometry(InnerEditBounds(box, ArrowWidth()));
  FInner->raise();
}

void TComboEditBase::AdoptParent() {
  QWidget* target = parentWidget() ? parentWidget() : this;
  if (FInner->parent() != target) {
    FInner->setParent(target);
    FInner->setVisible(isVisible() || !isHidden());
  }
}

void TComboEditBase::moveEvent(QMoveEvent* e) {
  QComboBox::moveEvent(e);
  PlaceInner();
}

void TComboEditBase::resizeEvent(QResizeEvent* e) {
  QComboBox::resizeEvent(e);
  PlaceInner();
}

void TComboEditBase::changeEvent(QEvent* e) {
  QComboBox::changeEvent(e);
  if (!FInner) return;
  if (e->type() == QEvent::EnabledChange) FInner->setEnabled(isEnabled());
  if (e->type() == QEvent::ParentChange || e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
    PlaceInner();
}

void TComboEditBase::showEvent(QShowEvent* e) {
  QComboBox::showEvent(e);
  if (FInner) {
    PlaceInner();
    FInner->show();
  }
}

void TComboEditBase::hideEvent(QHideEvent* e) {
  QComboBox::hideEvent(e);
  if (FInner) FInner->hide();
}

bool TComboEditBase::eventFilter(QObject* watched, QEvent* event) {
  // The event type first: while the inner edit is being destroyed its events
  // still pass here, and FInner no longer points at a whole TComboInnerEdit.
  if (event->type() == QEvent::MouseButtonDblClick && FInner && watched == FInner->Edit()) {
    EditDblClick();
    return true;
  }
  // The keys that drop a combo box's list down do so from the edit, too.
  if (event->type() == QEvent::KeyPress && FInner && watched == FInner->Edit()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool altDown = (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) &&
                         (key->modifiers() & Qt::AltModifier);
    if ((altDown || key->key() == Qt::Key_F4) && count() > 0) {
      showPopup();
      return true;
    }
  }
  return QComboBox::eventFilter(watched, event);
}

std::string TComboEditBase::Name() const { return FInner ? FInner->Edit()->text().toStdString() : std::string(); }

void TComboEditBase::SetName(const std::string& name) {
  if (!FInner) return;
  FInner->Edit()->setText(QString::fromStdString(name));
  EditChange();
}

void TComboEditBase::EditChange() {
  const std::string name = Name();
  FChosen = name;
  FMRU.Add(name);
  bool listed = false;
  for (int i = 0; i < count() && !listed; ++i) listed = SameText(itemText(i).toStdString(), name);
  if (!listed && !name.empty()) AddRecentItem(name);
  FireControlEvent(this, "OnEditChange");
}

void TComboEditBase::EditDblClick() { showPopup(); }

void TComboEditBase::ComboChange(int index) {
  const std::string name = itemText(index).toStdString();
  if (name != Name()) SetName(name);
}

void TComboEditBase::AddRecentItem(const std::string& name) {
  const QString text = QString::fromStdString(name);
  addItem(text);
  setItemData(count() - 1, text, Qt::ToolTipRole);
}
