/*
 * Keeps a workbook's defined names and resets its workbook-level records. A name enters the list
 * through Add or AddBuiltIn, both of which take a slot from NewItem and mark the lookup map stale.
 * Find then scans for a name of the given sheet and falls back to a map of workbook-wide names,
 * rebuilt on demand. Deleted names stay in the list as flagged slots until reused, so the
 * positions of other names don't shift.
 */
#include "excel/model/Xw12DataWorkbook5.h"

#include "core/USysUtils.h"
#include "core/UUnicodeCase.h"

// The order must match TXw12BuiltInName, because SetName uses the position in this table as the
// kind.
const std::array<const char*, 8> Xw12BuiltInNameTexts = {
    "_xlnm.Consolidate_Area", "_xlnm.Extract",      "_xlnm.Database",    "_xlnm.Criteria",
    "_xlnm.Print_Area",       "_xlnm.Print_Titles", "_xlnm.Sheet_Title", "_xlnm._FilterDatabase"};

namespace {
constexpr std::string_view cBuiltInPrefix = "_xlnm.";
}

void TXw12DefinedName::SetName(std::string_view text) {
  Name = std::string(text);
  if (text.substr(0, cBuiltInPrefix.size()) != cBuiltInPrefix) {
    BuiltIn = bnNone;
    return;
  }
  for (size_t k = 0; k < Xw12BuiltInNameTexts.size(); ++k)
    if (text == Xw12BuiltInNameTexts[k]) {
      // For example "_xlnm.Print_Area" is found at k = 4, which is bnPrintArea.
      BuiltIn = static_cast<uint8_t>(k);
      break;
    }
  Name.clear();
}

// Add relies on this to strip a reused slot, so a new field must be reset here too or it would
// carry over from the deleted name.
void TXw12DefinedName::Clear() {
  Name.clear();
  Comment.clear();
  CustomMenu.clear();
  Description.clear();
  Help.clear();
  StatusBar.clear();
  LocalSheetId = -1;
  Hidden = Function = VbProcedure = Xlm = false;
  FunctionGroupId = 0;
  ShortcutKey.clear();
  PublishToServer = WorkbookParameter = false;
  BuiltIn = bnNone;
  Content.clear();
  Ptgs.clear();
  // Makes a reused slot live again; otherwise the searches would skip it and NewItem would hand it
  // out a second time.
  Deleted = false;
}

TXw12DefinedName* TXw12DefinedNames::NewItem() {
  for (auto& item : FItems)
    if (item->Deleted) return item.get();
  FItems.push_back(CreateFactoryObject<TXw12DefinedName>(Factory, xckDefinedName, this));
  return FItems.back().get();
}

TXw12DefinedName* TXw12DefinedNames::Add(std::string_view name, int32_t localSheetId) {
  TXw12DefinedName* item = NewItem();
  // Must come before SetName, whose Name and BuiltIn it would wipe.
  item->Clear();
  item->SetName(name);
  item->LocalSheetId = localSheetId;
  LookupValid = false;
  return item;
}

TXw12DefinedName* TXw12DefinedNames::AddBuiltIn(uint8_t kind, int32_t localSheetId) {
  TXw12DefinedName* item = NewItem();
  item->BuiltIn = kind;
  item->LocalSheetId = localSheetId;
  LookupValid = false;
  return item;
}

int32_t TXw12DefinedNames::FindLocal(std::string_view name, int32_t sheetIndex) const {
  for (size_t i = 0; i < FItems.size(); ++i) {
    const TXw12DefinedName& item = *FItems[i];
    if (!item.Deleted && item.LocalSheetId == sheetIndex && SameTextFold(item.Name, name))
      return static_cast<int32_t>(i);
  }
  return -1;
}

// Of several names that fold to the same key, emplace keeps the first, matching the first-match
// rule of FindLocal.
void TXw12DefinedNames::BuildLookup() {
  GlobalLookup.clear();
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->LocalSheetId == -1 && !FItems[i]->Deleted) GlobalLookup.emplace(FoldCase(FItems[i]->Name), static_cast<int32_t>(i));
  LookupValid = true;
}

int32_t TXw12DefinedNames::Find(std::string_view name, int32_t sheetIndex) {
  if (sheetIndex >= 0) {
    const int32_t local = FindLocal(name, sheetIndex);
    if (local >= 0) return local;
  }
  // A negative sheetIndex comes straight here, so names local to a sheet are not considered.
  if (!LookupValid) BuildLookup();
  const auto it = GlobalLookup.find(FoldCase(name));
  return it == GlobalLookup.end() ? -1 : it->second;
}

// Deleted slots count as well, so a caller walking the list has to check Deleted.
TXw12DefinedName* TXw12DefinedNames::GetItems(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return FItems[static_cast<size_t>(index)].get();
}

void TXw12DefinedNames::Clear() {
  FItems.clear();
  GlobalLookup.clear();
  LookupValid = false;
}

// Members are initialised in declaration order and Factory is declared last, so DefinedNames must
// use the parameter, not the member.
TXw12DataWorkbook::TXw12DataWorkbook(TXLSClassFactory* factory)
    : FileVersion(std::make_unique<TXw12FileVersion>()),
      FileSharing(std::make_unique<TXw12FileSharing>()),
      WorkbookPr(std::make_unique<TXw12WorkbookPr>()),
      WorkbookProtection(std::make_unique<TXw12WorkbookProtection>()),
      BookViews(std::make_unique<TXw12BookViews>()),
      Sheets(std::make_unique<TXw12Sheets>()),
      FunctionGroups(std::make_unique<TXw12FunctionGroups>()),
      DefinedNames(CreateFactoryObject<TXw12DefinedNames>(factory, xckDefinedNames, nullptr, factory)),
      CalcPr(std::make_unique<TXw12CalcPr>()),
      CustomWorkbookViews(std::make_unique<TXw12CustomWorkbookViews>()),
      PivotCaches(NewXLSPivotCacheDefinitions()),
      SmartTagPr(std::make_unique<TXw12SmartTagPr>()),
      SmartTagTypes(std::make_unique<TXw12SmartTagTypes>()),
      WebPublishing(std::make_unique<TXw12WebPublishing>()),
      FileRecoveryPrs(std::make_unique<TXw12FileRecoveryPrs>()),
      WebPublishObjects(std::make_unique<TXw12WebPublishObjects>()),
      Connections(NewXbdSimpleDOM()),
      Factory(factory) {}

TXw12DataWorkbook::~TXw12DataWorkbook() = default;

// Resets the records in place: the record objects and Factory survive.
void TXw12DataWorkbook::Clear() {
  WriteAccessUser.clear();
  FileVersion->Clear();
  FileSharing->Clear();
  WorkbookPr->Clear();
  WorkbookProtection->Clear();
  // A plain Clear would leave the list without a view.
  BookViews->Reset(true);
  Sheets->Clear();
  FunctionGroups->Clear();
  DefinedNames->Clear();
  CalcPr->Clear();
  CustomWorkbookViews->Clear();
  ClearCellArea(OleSize);
  PivotCaches->Clear();
  SmartTagPr->Clear();
  SmartTagTypes->Clear();
  WebPublishing->Clear();
  FileRecoveryPrs->Clear();
  WebPublishObjects->Clear();
  Connections->Clear();
}
