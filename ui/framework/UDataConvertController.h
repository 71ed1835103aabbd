#pragma once
// The step framework: a view listens to the controls of one step part and
// reports changes; a controller copies the view into its option model and
// back, checks the step before the wizard moves on, and passes changes to its
// owner. Controllers nest.
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/UDataConvertModel.h"
#include "core/UObject.h"
#include "ui/framework/UControlEvents.h"
#include "ui/framework/UUIPackage.h"

// Handlers saved by name; names may repeat and lookup gives the first.
class TNotifyEventMap {
 public:
  void Add(const std::string& name, TNotifyEvent handler) { FItems.emplace_back(name, std::move(handler)); }
  bool Contains(const std::string& name) const;
  // The first handler stored under the name; Exception when none.
  const TNotifyEvent& Get(const std::string& name) const;
  size_t Count() const { return FItems.size(); }

 private:
  std::vector<std::pair<std::string, TNotifyEvent>> FItems;
};

using TChangeEvent = std::function<void(QObject* sender)>;

class TDataConvertView : public TObject {
 public:
  TDataConvertView() = default;
  ~TDataConvertView() override = default;

  TChangeEvent OnChange;

  // The step's own check of its controls (shows its own message); True here.
  virtual bool Validate() { return true; }

  // While one lives, the checks are those of saving the session, not of a
  // run: a check of what only a run needs passes.
  class TSaveCheck {
   public:
    TSaveCheck() { ++FSaveChecks; }
    ~TSaveCheck() { --FSaveChecks; }
    TSaveCheck(const TSaveCheck&) = delete;
    TSaveCheck& operator=(const TSaveCheck&) = delete;
  };
  static bool CheckingToSave() { return FSaveChecks > 0; }

  // Appends control name + "." + event to the events loading switches off.
  void RegisterEvent(QObject* control, const std::string& event);
  // Keeps the control's handler of the event under name + "." + event and
  // clears it.
  void DisableEvent(QObject* control, const std::string& event);
  // Sets the handler kept under name + "." + event back (the first one kept).
  void RestoreEvent(QObject* control, const std::string& event);
  void DisableEvents();
  void EnableEvents();
  bool EventsOff() const { return FEventsOff; }
  void DoChange(QObject* sender);

  const std::vector<std::pair<std::string, QObject*>>& RegisteredEvents() const { return FRegistered; }

  // Switches the registered events off for its lifetime.
  class TQuiet {
   public:
    explicit TQuiet(TDataConvertView* view) : FView(view) {
      if (FView) FView->DisableEvents();
    }
    ~TQuiet() {
      if (FView) FView->EnableEvents();
    }
    TQuiet(const TQuiet&) = delete;
    TQuiet& operator=(const TQuiet&) = delete;

   private:
    TDataConvertView* FView;
  };

 private:
  std::vector<std::pair<std::string, QObject*>> FRegistered;
  bool FEventsOff = false;
  static inline int FSaveChecks = 0;
  TNotifyEventMap FSaved;
};

class TDataConvertController : public TObject {
 public:
  TDataConvertController() = default;
  ~TDataConvertController() override;

  TChangeEvent OnChange;

  // Slots in the order the wizards rely on.
  virtual void SaveViewToOptions() {}
  virtual void LoadOptionsToView() {}
  virtual void InitUI() {}
  virtual void InitUIForSubControllers();
  virtual bool Validate() { return true; }
  virtual void SetOptions(TDataConvertModel* model) { FOptions = model; }

  // Keeps the part, InitUI, hooks the view's OnChange to ViewChanged, then
  // InitUIForSubControllers.
  void Init(TPartUIPackage* uiPart);
  // SaveViewToOptions, then DoChange. While the controller loads a session
  // nothing is written back (the saved values are what the page shows).
  void ViewChanged(QObject* sender);
  // With OnChange set: the model's Refresh (RefreshOptions), then OnChange;
  // a refresh that failed or was given up goes no further.
  void DoChange(QObject* sender);
  // The model read again after a change (its Refresh). Controllers whose
  // model asks the server ask it off the window's thread; false: the
  // change goes no further.
  virtual bool RefreshOptions();
  // Own LoadOptionsToView, then every sub-controller's; a failure is logged
  // as "Class: " + class + ".LoadSessionOptions, " + message and raised again
  // as "Can not load session".
  void LoadSessionOptions();
  // Every sub-controller first, then its own SaveViewToOptions; failures as
  // above with ".SaveSessionOptions" and "Can not save session".
  void SaveSessionOptions();
  bool CheckSessionOptions();
  void CommitSessionOptions();

  TPartUIPackage* UIPart() const { return FUIPart; }
  TDataConvertModel* Options() const { return FOptions; }
  TDataConvertView* View() const { return FView.get(); }
  const std::vector<TDataConvertController*>& SubControllers() const { return FSubControllers; }
  bool Loading() const { return FLoading > 0; }

 protected:
  void SetView(std::unique_ptr<TDataConvertView> view) { FView = std::move(view); }
  // The sub-controller list (the controllers themselves belong to the
  // subclass that made them).
  void AddSubController(TDataConvertController* controller) { FSubControllers.push_back(controller); }
  void ClearSubControllers() { FSubControllers.clear(); }

 private:
  TPartUIPackage* FUIPart = nullptr;
  TDataConvertModel* FOptions = nullptr;
  std::unique_ptr<TDataConvertView> FView;
  std::vector<TDataConvertController*> FSubControllers;
  int FLoading = 0;
};
