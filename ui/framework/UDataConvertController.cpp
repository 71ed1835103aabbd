/*
 * Carries values between the controls of a step and its option model and passes changes to the
 * owner. A change in the view reaches ViewChanged, which saves the view into the model, refreshes
 * the model and then calls OnChange, unless a load is under way. Init hooks the view after InitUI,
 * so the view has to be set by then for its changes to arrive.
 */
#include "ui/framework/UDataConvertController.h"

#include "core/UExceptionStat.h"
#include "core/ULog.h"

bool TNotifyEventMap::Contains(const std::string& name) const {
  for (const auto& item : FItems)
    if (item.first == name) return true;
  return false;
}

// The reference points into FItems, and a later Add may move the items; copy the handler before
// keeping more.
const TNotifyEvent& TNotifyEventMap::Get(const std::string& name) const {
  for (const auto& item : FItems)
    if (item.first == name) return item.second;
  throw Exception("No event handler was kept under " + name);
}

namespace {
std::string EventKey(QObject* control, const std::string& event) {
  return control->objectName().toStdString() + "." + event;
}
}  // namespace

void TDataConvertView::RegisterEvent(QObject* control, const std::string& event) {
  FRegistered.emplace_back(EventKey(control, event), control);
}

// A repeated call keeps an empty handler behind the real one under the same key. As Get returns
// the first, RestoreEvent still finds the real one.
void TDataConvertView::DisableEvent(QObject* control, const std::string& event) {
  FSaved.Add(EventKey(control, event), GetControlEvent(control, event));
  SetControlEvent(control, event, TNotifyEvent());
}

void TDataConvertView::RestoreEvent(QObject* control, const std::string& event) {
  SetControlEvent(control, event, FSaved.Get(EventKey(control, event)));
}

namespace {
// The entry "cbSave.OnClick" of a control named cbSave gives "OnClick"; an entry without the
// control's present name comes back whole.
std::string EventOfEntry(const std::string& entry, QObject* control) {
  const std::string prefix = control->objectName().toStdString() + ".";
  std::string event = entry;
  size_t at = event.find(prefix);
  if (at != std::string::npos) event.erase(at, prefix.size());
  return event;
}
}  // namespace

void TDataConvertView::DisableEvents() {
  for (const auto& [entry, control] : FRegistered) DisableEvent(control, EventOfEntry(entry, control));
  FEventsOff = true;
}

void TDataConvertView::EnableEvents() {
  for (const auto& [entry, control] : FRegistered) RestoreEvent(control, EventOfEntry(entry, control));
  FEventsOff = false;
}

void TDataConvertView::DoChange(QObject* sender) {
  if (OnChange) OnChange(sender);
}

TDataConvertController::~TDataConvertController() = default;

// A controller that has sub-controllers by the time Init gets here must override this; with an
// empty list there is nothing to do.
void TDataConvertController::InitUIForSubControllers() {
  if (!FSubControllers.empty()) throw Exception("Should inherited InitUIForSubControllers for " + ClassName());
}

void TDataConvertController::Init(TPartUIPackage* uiPart) {
  FUIPart = uiPart;
  InitUI();
  if (FView) FView->OnChange = [this](QObject* sender) { ViewChanged(sender); };
  InitUIForSubControllers();
}

void TDataConvertController::ViewChanged(QObject* sender) {
  if (FLoading > 0) return;
  SaveViewToOptions();
  DoChange(sender);
}

void TDataConvertController::DoChange(QObject* sender) {
  if (!OnChange) return;
  if (!RefreshOptions()) return;
  OnChange(sender);
}

bool TDataConvertController::RefreshOptions() {
  if (FOptions) FOptions->Refresh();
  return true;
}

void TDataConvertController::LoadSessionOptions() {
  // Both the normal end and the catch below lower the count again; left raised, it would keep
  // ViewChanged from saving anything.
  ++FLoading;
  try {
    LoadOptionsToView();
    for (TDataConvertController* sub : FSubControllers) sub->LoadSessionOptions();
  } catch (const std::exception& e) {
    --FLoading;
    TExceptionStat::LogFailure(e, "Class: " + ClassName() + ".LoadSessionOptions, " + e.what());
    // A fault of the program stays one, for the report.
    if (TExceptionStat::IsProgramFault(e)) throw;
    throw Exception("Can not load session");
  }
  --FLoading;
}

void TDataConvertController::SaveSessionOptions() {
  try {
    for (TDataConvertController* sub : FSubControllers) sub->SaveSessionOptions();
    SaveViewToOptions();
  } catch (const std::exception& e) {
    TLog::GetGlobalLogger().Error("Class: " + ClassName() + ".SaveSessionOptions, " + e.what());
    throw Exception("Can not save session");
  }
}

// Stops at the first refusal, so the checks after it do not run and show no further messages.
bool TDataConvertController::CheckSessionOptions() {
  if (FView && !FView->Validate()) return false;
  if (!Validate()) return false;
  for (TDataConvertController* sub : FSubControllers)
    if (!sub->CheckSessionOptions()) return false;
  return true;
}

void TDataConvertController::CommitSessionOptions() {
  SaveSessionOptions();
  // Reached only when the save did not throw; the null sender says that no control caused the
  // change.
  DoChange(nullptr);
}
