/*
 * Builds the controllers for one session, connects them to the session's options and the pages' UI
 * packages, and passes changes in earlier steps on to later ones. The constructor creates the
 * controllers, hands them their options and then calls Init; FControllers owns them, while the
 * named members and the form mapper hold plain pointers. Loading, saving and checking run through
 * the mapper. Source and destination changes arrive through OnChange, and FSourceSeen, the folder,
 * columns and items last seen, decides whether the later steps start over or keep their choices.
 */
#include "ui/wizards/UConvertSessionViewConfiguration.h"

#include <algorithm>

#include "core/UConvertApp.h"
#include "core/UConvertSessionObjectFactory.h"
#include "core/ULogonBatchFileCreator.h"
#include "core/USourceSetOptions.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/framework/model/UNItemSourceSetOptions.h"

// ---- form mapper

void TConvertSessionFormMapper::LoadSessionOptions() {
  for (TDataConvertController* c : FControllers) c->LoadSessionOptions();
}

void TConvertSessionFormMapper::SaveSessionOptions() {
  for (TDataConvertController* c : FControllers) c->SaveSessionOptions();
}

// Stops at the first refusal, so the controllers after it are not asked.
bool TConvertSessionFormMapper::CheckSessionOptions() {
  for (TDataConvertController* c : FControllers)
    if (!c->CheckSessionOptions()) return false;
  return true;
}

bool TConvertSessionFormMapper::CheckSessionOptionsToSave() {
  // This object lives until the check has returned, also when a controller throws.
  TDataConvertView::TSaveCheck saving;
  return CheckSessionOptions();
}

// ---- view configuration

template <class T>
T* TConvertSessionViewConfiguration::Add(std::unique_ptr<TObject> made, const char* base) {
  // The unique_ptr keeps ownership until the cast has succeeded, so an object of the wrong type is
  // freed when the exception leaves.
  auto* typed = dynamic_cast<T*>(made.get());
  if (!typed)
    throw EInvalidCast(std::string("Cast Error: TObject to ") + base +
                       ", Real type: " + (made ? made->ClassName() : std::string("nil")));
  (void)made.release();
  FControllers.emplace_back(typed);
  return typed;
}

template <class T>
T* TConvertSessionViewConfiguration::Add(std::unique_ptr<T> made) {
  T* typed = made.get();
  FControllers.emplace_back(std::move(made));
  return typed;
}

TConvertSessionViewConfiguration::TConvertSessionViewConfiguration(TConvertSession& session,
                                                                   TConvertUIPackage& uiPackage)
    : FSession(session), FUIPackage(uiPackage) {
  FFormMapper = std::make_unique<TConvertSessionFormMapper>();
  // "Save && Make Batch File" opens the application's batch-file dialog.
  IBatchFileCreator* batchFileCreator = nullptr;
  // A dynamic_cast of null gives null, so without a TConvertApp the session manager gets a null
  // creator.
  if (auto* app = dynamic_cast<TConvertApp*>(TApp::InstanceOrNull())) batchFileCreator = app->BatchFileCreator.get();
  FSessionManager = std::make_unique<TSessionManager>(batchFileCreator);
  FAgent = std::make_unique<TConvertSessionSaveLoadAgent>(session, *FFormMapper, *FSessionManager);

  TConvertSessionObjectFactory& factory = session.Factory();
  const TConvertTypeOptions& options = *session.ConvertTypeOptions();
  SourceSetController = Add<TSourceSetController>(factory.NewSourceSetController(options), "TSourceSetController");
  SourceSetController->OnChange = [this](QObject* s) { SourceSetChanged(s); };
  DestSetController = Add<TDestSetController>(factory.NewDestSetController(options), "TDestSetController");
  DestSetController->OnChange = [this](QObject* s) { DestSetChanged(s); };
  ItemMapController = Add<TItemMapController>(factory.NewItemMapController(options), "TItemMapController");
  FieldMapController = Add<TFieldMapController>(factory.NewFieldMapController(options), "TFieldMapController");
  FieldMapController->OnChange = [this](QObject* s) { FieldMapChanged(s); };
  PreviewController = Add<TPreviewController>(factory.NewPreviewController(options), "TPreviewController");
  RowsSelectController = Add(std::make_unique<TConvertRowsSelectController>());
  ExecuteController = Add<TConvertSessionExecuteController>(factory.NewExcuteController(options),
                                                            "TConvertSessionExecuteController");
  MiscController = Add(std::make_unique<TConvertMiscController>());

  // The creation order above becomes the order in which the mapper loads, saves and checks: source
  // before destination, the maps after both.
  for (auto& c : FControllers) FFormMapper->AddController(c.get());

  TSourceSetOptions* sourceSet = session.SourceSetOptions();
  TDestSetOptions* destSet = session.DestSetOptions();
  SourceSetController->SetOptions(sourceSet);
  DestSetController->SetOptions(destSet);
  DestSetController->SetSourceSetOptions(sourceSet);
  ItemMapController->SetOptions(session.ItemMapOptions());
  TSourceOptions* source = sourceSet ? sourceSet->SourceOptions() : nullptr;
  TDestOptions* dest = destSet ? destSet->DestOptions() : nullptr;
  FieldMapController->SetSourceOptions(source);
  FieldMapController->SetDestOptions(dest);
  PreviewController->SetSourceOptions(source);
  PreviewController->SetDestOptions(dest);
  RowsSelectController->SetOptions(session.ConvertRowsSelectOptions());
  ExecuteController->SetSession(&session);
  MiscController->SetOptions(session.ConvertMiscOptions());

  // Init starts once the options above have been handed out, so a controller that reports a change
  // during Init finds the others already supplied.
  SourceSetController->Init(uiPackage.SourceAreaPackage.get());
  DestSetController->Init(uiPackage.DestAreaPackage.get());
  ItemMapController->Init(uiPackage.ItemMapPackage.get());
  FieldMapController->Init(uiPackage.FieldMapPackage.get());
  PreviewController->Init(uiPackage.PreviewPackage.get());
  RowsSelectController->Init(uiPackage.RowsSelectPackage.get());
  ShareItemMapColumnConfig(uiPackage.ExecutePackage.get(), uiPackage.ItemMapPackage.get());
  ExecuteController->Init(uiPackage.ExecutePackage.get());
  MiscController->Init(uiPackage.MiscPackage.get());
}

TConvertSessionViewConfiguration::~TConvertSessionViewConfiguration() {
  // The mapper holds plain pointers to the controllers and so goes before them.
  FFormMapper.reset();
  FAgent.reset();
  // The controllers go in reverse creation order; the sets first refer to
  // nothing the later ones own.
  while (!FControllers.empty()) FControllers.pop_back();
}

void TConvertSessionViewConfiguration::ViewDest() { DestSetController->ViewData(); }
bool TConvertSessionViewConfiguration::CloseQuery() { return FAgent->CloseQuery(); }
bool TConvertSessionViewConfiguration::SaveSession() { return FAgent->SaveSession(); }
void TConvertSessionViewConfiguration::LoadSession(const std::string& fileName) {
  FAgent->LoadSession(fileName);
  // The steps hold the session's choices for the folder it names.
  TakeSource();
}
void TConvertSessionViewConfiguration::SaveSessionOptions() { FFormMapper->SaveSessionOptions(); }
void TConvertSessionViewConfiguration::Execute() { ExecuteController->Execute(); }
void TConvertSessionViewConfiguration::Stop() { ExecuteController->Stop(); }

bool TConvertSessionViewConfiguration::SeeSource(TSourceSeen& seen) const {
  auto* set = dynamic_cast<TNItemSourceSetOptions*>(FSession.SourceSetOptions());
  // A source without choice options gives no snapshot, and SourceSetChanged then tells all the
  // later steps.
  if (!set || !set->ChoiceOptions()) return false;
  seen.Folder = set->GetItemDesc();
  seen.Columns = set->SourceOptions() ? set->SourceOptions()->ColumnNames : TStringList();
  // Listing the items may throw; the snapshot still counts, with no items, so that folder and
  // columns can be compared.
  try {
    seen.Items = set->GetItemNames();
  } catch (const std::exception&) {
    seen.Items.clear();
  }
  seen.Taken = true;
  return true;
}

void TConvertSessionViewConfiguration::TakeSource() {
  TSourceSeen now;
  // Recorded without telling a controller, so the next change is compared with what was just
  // loaded.
  FSourceSeen = SeeSource(now) ? now : TSourceSeen();
}

void TConvertSessionViewConfiguration::SourceSetChanged(QObject*) {
  TSourceSeen now;
  // SeeSource has to run first, as it fills the new snapshot. Say a folder gave x.csv and y.csv
  // with columns Id and Name: if z.csv appears, just the items differ, so the item map and the
  // preview are told; if the columns become Id and Total, the test fails and the destination, both
  // maps and the preview are told.
  if (SeeSource(now) && FSourceSeen.Taken && now.Folder == FSourceSeen.Folder && now.Columns == FSourceSeen.Columns) {
    // The same folder read the same way: the collection, the field map and
    // every file's row and map stay; files new to the folder are proposed.
    if (now.Items != FSourceSeen.Items) ItemMapController->SourceItemsChanged();
    FSourceSeen = now;
    PreviewController->SourceChanged();
    return;
  }
  FSourceSeen = now;
  DestSetController->SourceChanged();
  ItemMapController->SourceChanged();
  FieldMapController->SourceChanged();
  PreviewController->SourceChanged();
}

void TConvertSessionViewConfiguration::SourceReadAgain() {
  TSourceSetOptions* set = FSession.SourceSetOptions();
  TSourceOptions* source = set ? set->SourceOptions() : nullptr;
  if (!source) return;
  // The columns the later steps were made for: those read before, or, where
  // the file was not there when the session was opened, the names the
  // session keeps (its rows are then built for the file read now).
  const bool wasRead = !source->ColumnNames.empty();
  // A copy, taken before the load and refresh below can replace the column names.
  TStringList known = wasRead ? source->ColumnNames : source->SourceFields;
  if (!wasRead) known.insert(known.end(), source->ExcludedSourceFields.begin(), source->ExcludedSourceFields.end());
  // As a session loads: the page reads the file with its own settings, none
  // detected afresh, nothing proposed.
  SourceSetController->LoadSessionOptions();
  if (!GuardUserInput(source->GetSourceFile(), [&] { source->Refresh(); })) source->ClearSample();
  TStringList now = source->ColumnNames;
  if (!wasRead) {
    // The kept names come from two lists and so not in file order. Fields Name and Age with Id
    // excluded give Name, Age, Id; a file with Id, Name, Age sorts to the same Age, Id, Name and
    // counts as unchanged. Where the file had been read before, nothing is sorted, and a new
    // column order counts as a change.
    std::sort(known.begin(), known.end());
    std::sort(now.begin(), now.end());
  }
  // A file that gave no columns (it could not be read: said) changes no
  // choice either.
  if (source->ColumnNames.empty() || (!known.empty() && now == known)) {
    if (!wasRead) FieldMapController->LoadSessionOptions();
    PreviewController->SourceChanged();
    return;
  }
  // Also reached when no names were known at all: there is nothing to compare with, so a file that
  // gave columns counts as changed.
  SourceSetChanged(nullptr);
}

// The preview is not told here; it is told through FieldMapChanged when the field map reports a
// change.
void TConvertSessionViewConfiguration::DestSetChanged(QObject*) {
  ItemMapController->DestChanged();
  FieldMapController->DestChanged();
}

void TConvertSessionViewConfiguration::FieldMapChanged(QObject*) { PreviewController->FieldMapChanged(); }
