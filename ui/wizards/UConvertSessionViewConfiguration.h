#pragma once
// The eight step controllers of a wizard: created in a fixed order, each
// given its option model of the session and its UI part, and wired so that
// a change of one step reaches the steps that depend on it. Saving and
// loading the session go through the controller list.
#include <memory>
#include <string>
#include <vector>

#include "core/UConvertSession.h"
#include "core/UConvertSessionSaveLoadAgent.h"
#include "core/USessionManager.h"
#include "ui/framework/UStepControllers.h"
#include "ui/wizards/UConvertSessionExecuteController.h"
#include "ui/wizards/UConvertUIPackage.h"

class TConvertSessionFormMapper : public TObject, public ISessionFormMapper {
 public:
  void AddController(TDataConvertController* controller) { FControllers.push_back(controller); }
  void LoadSessionOptions() override;
  void SaveSessionOptions() override;
  bool CheckSessionOptions() override;
  bool CheckSessionOptionsToSave() override;
  const std::vector<TDataConvertController*>& Controllers() const { return FControllers; }

 private:
  std::vector<TDataConvertController*> FControllers;  // not owned
};

class TConvertSessionViewConfiguration : public TObject {
 public:
  TConvertSessionViewConfiguration(TConvertSession& session, TConvertUIPackage& uiPackage);
  ~TConvertSessionViewConfiguration() override;

  void ViewDest();
  bool CloseQuery();
  bool SaveSession();
  void LoadSession(const std::string& fileName);
  void SaveSessionOptions();
  void Execute();
  void Stop();

  // A change of the source reaches the later steps, which propose again.
  // A set of many files that still reads the same folder with the same
  // columns keeps what the later steps hold (chosen, edited or loaded): only
  // files that are new to the item map get a proposal.
  void SourceSetChanged(QObject* sender);
  // The one file of the source was read again as it is now (fetched anew
  // from the same address): its page shows it with the settings it holds.
  // The same columns keep what the later steps hold; other columns are
  // proposed again.
  void SourceReadAgain();
  void DestSetChanged(QObject* sender);
  void FieldMapChanged(QObject* sender);

  TSourceSetController* SourceSetController = nullptr;
  TDestSetController* DestSetController = nullptr;
  TItemMapController* ItemMapController = nullptr;
  TFieldMapController* FieldMapController = nullptr;
  TPreviewController* PreviewController = nullptr;
  TConvertRowsSelectController* RowsSelectController = nullptr;
  TConvertSessionExecuteController* ExecuteController = nullptr;
  TConvertMiscController* MiscController = nullptr;

  TConvertSessionFormMapper& FormMapper() { return *FFormMapper; }
  TConvertSession& Session() { return FSession; }
  const std::vector<std::unique_ptr<TDataConvertController>>& Controllers() const { return FControllers; }

 private:
  template <class T>
  T* Add(std::unique_ptr<TObject> made, const char* base);
  template <class T>
  T* Add(std::unique_ptr<T> made);

  TConvertSession& FSession;
  TConvertUIPackage& FUIPackage;
  std::unique_ptr<TConvertSessionFormMapper> FFormMapper;
  std::unique_ptr<TSessionManager> FSessionManager;
  std::unique_ptr<TConvertSessionSaveLoadAgent> FAgent;
  std::vector<std::unique_ptr<TDataConvertController>> FControllers;

  // What the later steps last took of a set of many files: its folder, the
  // columns of the file it configures, its item names.
  struct TSourceSeen {
    bool Taken = false;
    std::string Folder;
    TStringList Columns;
    TStringList Items;
  };
  // The set's present state; false for a one-file source.
  bool SeeSource(TSourceSeen& seen) const;
  void TakeSource();
  TSourceSeen FSourceSeen;
};
