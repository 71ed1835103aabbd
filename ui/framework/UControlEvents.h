#pragma once
// Named events of controls ("OnChange", "OnClick", "OnEditChange", ...): each
// (control, event name) holds at most one handler, which can be read, cleared
// and set again by name. A view switches events off while the program writes
// into its controls by taking the handler away and putting it back.
//
// Which control change fires which event:
//   edits, memos, spin edits  "OnChange"      on every change, typed or written by the program
//   check boxes               "OnClick"       on every change of the check state
//   radio groups              "OnClick"       on every change of the chosen item
//   tree views                "OnChange"      on every change of the current node
//   combo boxes               "OnChange"      only when the user picks or types
//   buttons                   "OnClick"       when clicked
//   file and folder boxes     "OnEditChange"  when a name was chosen
//   grids                     "OnCellChange"  when the user edits or checks a cell
#include <QObject>
#include <functional>
#include <string>

using TNotifyEvent = std::function<void(QObject* sender)>;

// Sets the handler of a control's event (an empty handler clears it). The
// first call for a (control, event) connects the control's signal; an event
// the control does not have raises Exception naming both.
void SetControlEvent(QObject* control, const std::string& event, TNotifyEvent handler);
// The handler now set (empty when none).
TNotifyEvent GetControlEvent(QObject* control, const std::string& event);
// Whether the control kind has that event.
bool HasControlEvent(QObject* control, const std::string& event);
// Fires the event as the control would (when a handler is set). Controls of
// the program's own use it for their events.
void FireControlEvent(QObject* control, const std::string& event);
