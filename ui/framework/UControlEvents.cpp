/*
 * Keeps one replaceable handler per control and event name in a table object that hangs as a child
 * on the control. The first SetControlEvent for a pair connects the Qt signal, and the connected
 * lambda carries just the control and the event name, so each firing looks up the handler that is
 * current then. Swapping or clearing a handler afterwards leaves the signal connection alone.
 */
#include "ui/framework/UControlEvents.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextEdit>
#include <QTreeWidget>
#include <map>

#include "core/UException.h"
#include "ui/framework/UGrid.h"
#include "ui/framework/URadioGroup.h"

namespace {

// The handlers of one control, a child of it (freed with it).
class TEventTable : public QObject {
 public:
  explicit TEventTable(QObject* control) : QObject(control) { setObjectName("__events"); }
  std::map<std::string, TNotifyEvent> Handlers;
  std::map<std::string, bool> Connected;
};

// The table is found by its type among the direct children, so a control needs no member for it.
// Without create, a control that has none gives null, and reading or firing leaves no table
// behind.
TEventTable* TableOf(QObject* control, bool create) {
  for (QObject* child : control->children())
    if (auto* table = dynamic_cast<TEventTable*>(child)) return table;
  return create ? new TEventTable(control) : nullptr;
}

// Connects the control's signal of the event to FireControlEvent; false when
// the control kind has no such event.
bool Connect(QObject* control, const std::string& event, bool dryRun) {
  auto fire = [control, event] { FireControlEvent(control, event); };
  auto link = [&](auto* sender, auto signal) {
    // A dry run answers from the control kind and connects nothing; HasControlEvent asks this way.
    if (!dryRun) QObject::connect(sender, signal, control, fire);
    return true;
  };
  if (event == "OnChange") {
    if (auto* c = qobject_cast<QComboBox*>(control)) {
      if (!dryRun) {
        // Neither signal is emitted when code sets the index or the text, unlike textChanged
        // below. The line edit is linked only if the box is editable at this moment.
        QObject::connect(c, &QComboBox::activated, control, fire);
        if (c->isEditable() && c->lineEdit()) QObject::connect(c->lineEdit(), &QLineEdit::textEdited, control, fire);
      }
      return true;
    }
    if (auto* c = qobject_cast<QLineEdit*>(control)) return link(c, &QLineEdit::textChanged);
    if (auto* c = qobject_cast<QPlainTextEdit*>(control)) return link(c, &QPlainTextEdit::textChanged);
    if (auto* c = qobject_cast<QTextEdit*>(control)) return link(c, &QTextEdit::textChanged);
    if (auto* c = qobject_cast<QAbstractSpinBox*>(control)) {
      if (auto* s = qobject_cast<QSpinBox*>(control)) return link(s, &QSpinBox::valueChanged);
      if (auto* d = qobject_cast<QDoubleSpinBox*>(control)) return link(d, &QDoubleSpinBox::valueChanged);
      return false;
    }
    if (auto* c = qobject_cast<QTreeWidget*>(control)) return link(c, &QTreeWidget::currentItemChanged);
    return false;
  }
  if (event == "OnClick") {
    // A check box is a QAbstractButton too, so it has to be tested before that cast, or it would
    // report clicks instead of state changes.
    if (auto* c = qobject_cast<QCheckBox*>(control)) return link(c, &QCheckBox::toggled);
    if (auto* c = qobject_cast<TRadioGroup*>(control)) return link(c, &TRadioGroup::ItemIndexChanged);
    if (auto* c = qobject_cast<QAbstractButton*>(control)) return link(c, &QAbstractButton::clicked);
    return false;
  }
  if (event == "OnCellChange") {
    if (auto* c = qobject_cast<TGrid*>(control)) return link(c, &TGrid::CellChangedByUser);
    return false;
  }
  // The program's own controls fire their events themselves.
  return control->property(("has" + event).c_str()).toBool();
}

}  // namespace

bool HasControlEvent(QObject* control, const std::string& event) {
  return control && Connect(control, event, true);
}

void SetControlEvent(QObject* control, const std::string& event, TNotifyEvent handler) {
  TEventTable* table = TableOf(control, true);
  // operator[] enters a new event as false, and it turns true only after Connect succeeded.
  // Without this mark a second handler would connect the signal again and run twice per change.
  if (!table->Connected[event]) {
    if (!Connect(control, event, false))
      throw Exception("The control '" + control->objectName().toStdString() + "' has no event " + event);
    table->Connected[event] = true;
  }
  table->Handlers[event] = std::move(handler);
}

TNotifyEvent GetControlEvent(QObject* control, const std::string& event) {
  TEventTable* table = TableOf(control, false);
  if (!table) return {};
  auto it = table->Handlers.find(event);
  return it == table->Handlers.end() ? TNotifyEvent() : it->second;
}

void FireControlEvent(QObject* control, const std::string& event) {
  TEventTable* table = TableOf(control, false);
  if (!table) return;
  auto it = table->Handlers.find(event);
  // A cleared handler stays in the map as an empty function, and calling that would throw.
  if (it == table->Handlers.end() || !it->second) return;
  // A copy: the handler may replace itself.
  TNotifyEvent handler = it->second;
  handler(control);
}
