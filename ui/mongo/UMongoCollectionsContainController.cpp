/*
 * Fills a page with the collections of the connected database and carries the chosen load type
 * between the radio group and TMongoCollectionsContainOptions. The controller needs both
 * SetOptions and InitUI before its load and save methods do anything; until then they return
 * quietly. The collection list is read through GuardServerWait, so a failed read or a wait given
 * up comes back as false. The functions at the end work from a TConvertSession instead of the
 * page: they find the collections a Replace run would drop and word the question about them.
 */
#include "ui/mongo/UMongoCollectionsContainController.h"

#include <algorithm>


#include "core/UConvertSession.h"
#include "core/URttiUtil.h"
#include "core/UUnicodeCase.h"
#include "core/USysUtils.h"
#include "mongo/UMongoConvertApp.h"
#include "mongo/UMongoDictionary.h"
#include "mongo/UMongoObjectFactory.h"
#include "ui/framework/UBusyCursor.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/framework/model/UNItemDestSetOptions.h"
#include "ui/mongo/UMongoServerWait.h"
#include "ui/framework/model/UNItemSourceSetOptions.h"
#include "ui/framework/model/UNToNItemMapOptions.h"
#include "ui/mongo/model/UMongoCollectionItemMapDestColumnOptions.h"

// The view copies both pointers when it is constructed, so this must run before the controller's
// InitUI.
void TMongoCollectionsContainUIPackage::Bind(QWidget* page) {
  CollectionGrid = FindControl<TGrid>(page, "grdCollectionList");
  LoadTypeGroup = FindControl<TRadioGroup>(page, "rgConvertType");
}

// ---- view

TMongoCollectionsContainView::TMongoCollectionsContainView(TMongoCollectionsContainUIPackage& package)
    : LoadTypeGroup(package.LoadTypeGroup), CollectionGrid(package.CollectionGrid) {
  if (TargetMongoObjectFactory) FDictionary = &TargetMongoObjectFactory->Dictionary();
  LoadCollectionGrid();
}

void TMongoCollectionsContainView::LoadCollectionGrid() {
  // Each pointer is reached through the one before it, so the order of the tests matters. With any
  // of them null the grid is emptied and the server is not asked.
  if (!FDictionary || !FDictionary->Connection() || !FDictionary->Connection()->Wire) {
    CollectionGrid->setRowCount(0);
    return;
  }
  // The work runs off the window thread and must not touch controls, so it only fills this local
  // list; the grid is written after the wait has ended.
  TStringList names;
  if (!GuardServerWait(CollectionGrid, "Collections of " + FDictionary->GetDatabaseName(),
                       [&] { names = FDictionary->GetCollectionNames(); }))
    return;
  CollectionGrid->setRowCount(0);
  for (size_t row = 0; row < names.size(); ++row)
    CollectionGrid->SetCell(0, int(row), QString::fromStdString(names[row]));
}

std::string TMongoCollectionsContainView::GetLoadType() const {
  const int at = LoadTypeGroup->ItemIndex();
  const QStringList items = LoadTypeGroup->Items();
  // The index is negative when nothing is chosen. With two items, 0 and 1 give a caption, while -1
  // and 2 give an empty string.
  return at < 0 || at >= items.size() ? std::string() : items[at].toStdString();
}

void TMongoCollectionsContainView::SetLoadType(const std::string& text) {
  const QStringList items = LoadTypeGroup->Items();
  // Stays -1 when no caption matches, which leaves the group without a choice.
  int found = -1;
  for (int i = 0; i < items.size(); ++i)
    if (SameText(items[i].toStdString(), text)) {
      found = i;
      break;
    }
  LoadTypeGroup->SetItemIndex(found);
}

// ---- controller

void TMongoCollectionsContainController::SetOptions(TDataConvertModel* model) {
  TDestSetContainController::SetOptions(model);
  // A null model clears the pointer, which turns the load, save and refresh methods into no-ops.
  ContainOptions = model ? &CheckedCast<TMongoCollectionsContainOptions>(*model) : nullptr;
}

void TMongoCollectionsContainController::InitUI() {
  UIPackage = &CheckedCast<TMongoCollectionsContainUIPackage>(*UIPart());
  auto view = std::make_unique<TMongoCollectionsContainView>(*UIPackage);
  // Taken before the move below, which hands over ownership and leaves `view` null.
  FContainView = view.get();
  SetView(std::move(view));
  TDestSetContainController::InitUI();
}

void TMongoCollectionsContainController::LoadOptionsToView() {
  if (!ContainOptions || !FContainView) return;
  // Events are off while the choice is set, so that filling the page is not taken for a change by
  // the user.
  FContainView->DisableEvents();
  FContainView->SetLoadType(ContainOptions->LoadType);
  FContainView->EnableEvents();
}

void TMongoCollectionsContainController::SaveViewToOptions() {
  if (!ContainOptions || !FContainView) return;
  ContainOptions->LoadType = FContainView->GetLoadType();
}

bool TMongoCollectionsContainController::RefreshOptions() {
  if (!ContainOptions) return true;
  return GuardServerWait(UIPackage ? UIPackage->CollectionGrid : nullptr,
                         "Collections of " + ContainOptions->GetContainerName(), [&] { ContainOptions->Refresh(); });
}

// ---- the Replace question

bool ExistingCollectionsToReplace(TConvertSession& session, TStringList& names) {
  // Cleared before the early returns, so names from an earlier call never remain, whatever the
  // answer.
  names.clear();
  auto* destSet = dynamic_cast<TNItemDestSetOptions*>(session.DestSetOptions());
  auto* container = destSet ? dynamic_cast<TMongoCollectionsContainOptions*>(destSet->ContainOptions()) : nullptr;
  auto* itemMap = dynamic_cast<TNToNItemMapOptions*>(session.ItemMapOptions());
  auto* sourceSet = dynamic_cast<TNItemSourceSetOptions*>(session.SourceSetOptions());
  // True with an empty list means there is nothing to ask about; false is kept for a list that
  // could not be read.
  if (!container || !itemMap || !SameText(container->LoadType, "Replace")) return true;
  if (!GuardServerWait(nullptr, "Collections of " + container->GetContainerName(), [&] { container->Refresh(); }))
    return false;
  for (const auto& item : itemMap->Items()) {
    if (!item->Include) continue;
    std::string dest = item->DestName;
    // An item still on the placeholder names no collection yet, so its name comes from the source:
    // the display name, or the plain SourceName when the source set is of another kind.
    if (SameTextFold(dest, TMongoCollectionItemMapDestColumnOptions::ToBeCreated))
      dest = sourceSet ? sourceSet->GetItemDisplayName(item->SourceName) : item->SourceName;
    const std::string collection = container->GetItemName(dest);
    if (collection.empty() || container->IsNewItem(collection)) continue;
    // Two included items writing into "orders" list it once, at the place of the first.
    if (std::find(names.begin(), names.end(), collection) == names.end()) names.push_back(collection);
  }
  return true;
}

TStringList ContainerCollectionNames(TConvertSession& session) {
  auto* destSet = dynamic_cast<TNItemDestSetOptions*>(session.DestSetOptions());
  auto* container = destSet ? dynamic_cast<TMongoCollectionsContainOptions*>(destSet->ContainOptions()) : nullptr;
  return container ? container->CollectionNames : TStringList();
}

std::string ReplaceQuestion(const TStringList& names) {
  std::string text = "These existing collections will be dropped and replaced:\r\n";
  // The line break goes before each name but the first: "a" and "b" give "a", CR LF, "b". An empty
  // list would still produce a question, so callers check for names first.
  for (size_t i = 0; i < names.size(); ++i) text += (i ? "\r\n" : "") + names[i];
  return text + "\r\n\r\nContinue?";
}

void RegisterMongoCollectionsContainUIClasses() {
  TRttiUtil::RegisterClass<TMongoCollectionsContainUIPackage>();
  TRttiUtil::RegisterClass<TMongoCollectionsContainController>();
}
