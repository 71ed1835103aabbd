#pragma once
// What a workbook says about itself rather than about one sheet: file
// version and properties (the 1904 date system among them), protection,
// window views, the sheet entries a reader turns into worksheets, defined
// names, calculation settings and the records kept so that a workbook could
// be written back. Each record holds the attributes of its SpreadsheetML
// element in the schema's order, starting at the schema's defaults.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/UObject.h"
#include "excel/model/XLSClassFactory5.h"
#include "excel/model/Xw12DataStyleSheet5.h"
#include "excel/model/Xw12SheetRecords5.h"
#include "excel/model/UXlsxServices.h"

class TXw12FileVersion {
 public:
  // Each setter stores only a non-empty text.
  void SetAppName(std::string_view v) { SetIfGiven(AppName, v); }
  void SetLastEdited(std::string_view v) { SetIfGiven(LastEdited, v); }
  void SetLowestEdited(std::string_view v) { SetIfGiven(LowestEdited, v); }
  void SetRupBuild(std::string_view v) { SetIfGiven(RupBuild, v); }
  void SetCodeName(std::string_view v) { SetIfGiven(CodeName, v); }
  void Clear() { *this = TXw12FileVersion(); }

  std::string AppName = "xl";
  std::string LastEdited = "4";
  std::string LowestEdited = "4";
  std::string RupBuild = "5246";
  std::string CodeName;

 private:
  static void SetIfGiven(std::string& field, std::string_view v) {
    if (!v.empty()) field = std::string(v);
  }
};

struct TXw12FileSharing {
  bool ReadOnlyRecommended = false;
  std::string UserName;
  uint32_t ReservationPassword = 0;
  void Clear() { *this = TXw12FileSharing(); }
};

struct TXw12WorkbookPr {
  bool Date1904 = false;
  uint8_t ShowObjects = 0;  // all
  bool ShowBorderUnselectedTables = true;
  bool FilterPrivacy = false;
  bool PromptedSolutions = false;
  bool ShowInkAnnotation = true;
  bool BackupFile = false;
  bool SaveExternalLinkValues = true;
  uint8_t UpdateLinks = 0;  // userSet
  std::string CodeName;
  bool HidePivotFieldList = false;
  bool ShowPivotChartFilter = false;
  bool AllowRefreshQuery = false;
  bool PublishItems = false;
  bool CheckCompatibility = false;
  bool AutoCompressPictures = true;
  bool RefreshAllConnections = false;
  uint32_t DefaultThemeVersion = 124226;
  void Clear() { *this = TXw12WorkbookPr(); }
};

struct TXw12WorkbookProtection {
  uint32_t WorkbookPassword = 0;
  uint32_t RevisionsPassword = 0;
  bool LockStructure = false;
  bool LockWindows = false;
  bool LockRevision = false;
  void Clear() { *this = TXw12WorkbookProtection(); }
};

struct TXw12BookView {
  uint8_t Visibility = 0;
  bool Minimized = false;
  bool ShowHorizontalScroll = true;
  bool ShowVerticalScroll = true;
  bool ShowSheetTabs = true;
  int32_t XWindow = 0;
  int32_t YWindow = 0;
  uint32_t WindowWidth = 0;
  uint32_t WindowHeight = 0;
  uint32_t TabRatio = 600;
  uint32_t FirstSheet = 0;
  uint32_t ActiveTab = 0;
  bool AutoFilterDateGrouping = true;
  void Clear() { *this = TXw12BookView(); }
};

class TXw12BookViews : public TXw12ObjectList<TXw12BookView> {
 public:
  TXw12BookViews() { Reset(true); }
  // Removes all views; with AddDefault one view with the defaults follows.
  void Reset(bool addDefault) {
    Clear();
    if (addDefault) Add();
  }
};

// A sheet entry of the workbook part.
struct TXw12Sheet {
  std::string Name;
  int32_t SheetId = -1;
  uint8_t State = 0;  // 0 visible, 1 hidden, 2 very hidden
  std::string RId;
  void Clear() { *this = TXw12Sheet(); }
};
class TXw12Sheets : public TXw12ObjectList<TXw12Sheet> {};

class TXw12FunctionGroups {
 public:
  void Add(std::string_view name) { Names.emplace_back(name); }
  void Clear() {
    Names.clear();
    BuiltInGroupCount = 16;
  }
  std::vector<std::string> Names;
  uint32_t BuiltInGroupCount = 16;
};

struct TXw12CalcPr {
  uint32_t CalcId = 125725;
  uint8_t CalcMode = 1;  // auto
  bool FullCalcOnLoad = false;
  uint8_t RefMode = 0;  // A1
  bool Iterate = false;
  uint32_t IterateCount = 100;
  double IterateDelta = 0.001;
  bool FullPrecision = true;
  bool CalcCompleted = true;
  bool CalcOnSave = true;
  bool ConcurrentCalc = true;
  uint32_t ConcurrentManualCount = 0;
  bool ForceFullCalc = false;
  void Clear() { *this = TXw12CalcPr(); }
};

struct TXw12CustomWorkbookView {
  std::string Name;
  std::string Guid;
  bool AutoUpdate = false;
  uint32_t MergeInterval = 0;
  bool ChangesSavedWin = false;
  bool OnlySync = false;
  bool PersonalView = false;
  bool IncludePrintSettings = true;
  bool IncludeHiddenRowCol = true;
  bool Maximized = false;
  bool Minimized = false;
  bool ShowHorizontalScroll = true;
  bool ShowVerticalScroll = true;
  bool ShowSheetTabs = true;
  int32_t XWindow = 0;
  int32_t YWindow = 0;
  uint32_t WindowWidth = 0;
  uint32_t WindowHeight = 0;
  uint32_t TabRatio = 600;
  uint32_t ActiveSheetId = 0;
  bool ShowFormulaBar = true;
  bool ShowStatusbar = true;
  uint8_t ShowComments = 1;  // indicator
  uint8_t ShowObjects = 0;   // all
  void Clear() { *this = TXw12CustomWorkbookView(); }
};
class TXw12CustomWorkbookViews : public TXw12ObjectList<TXw12CustomWorkbookView> {};

struct TXw12SmartTagPr {
  bool Embed = false;
  uint8_t Show = 0;  // all
  void Clear() { *this = TXw12SmartTagPr(); }
};

struct TXw12SmartTagType {
  std::string NamespaceUri;
  std::string Name;
  std::string Url;
  void Clear() { *this = TXw12SmartTagType(); }
};
class TXw12SmartTagTypes : public TXw12ObjectList<TXw12SmartTagType> {};

struct TXw12WebPublishing {
  bool Css = true;
  bool Thicket = true;
  bool LongFileNames = true;
  bool Vml = false;
  bool AllowPng = false;
  uint8_t TargetScreenSize = 3;  // 800x600
  uint32_t Dpi = 96;
  uint32_t CodePage = 0;
  void Clear() { *this = TXw12WebPublishing(); }
};

struct TXw12FileRecoveryPr {
  bool AutoRecover = true;
  bool CrashSave = false;
  bool DataExtractLoad = false;
  bool RepairLoad = false;
  void Clear() { *this = TXw12FileRecoveryPr(); }
};
class TXw12FileRecoveryPrs : public TXw12ObjectList<TXw12FileRecoveryPr> {};

struct TXw12WebPublishObject {
  uint32_t Id = 0;
  std::string DivId;
  std::string SourceObject;
  std::string DestinationFile;
  std::string Title;
  bool AutoRepublish = false;
  void Clear() { *this = TXw12WebPublishObject(); }
};
class TXw12WebPublishObjects : public TXw12ObjectList<TXw12WebPublishObject> {};

// --- defined names -----------------------------------------------------------

// The built-in kinds of "_xlnm." names; 8 is an ordinary name.
enum TXw12BuiltInName : uint8_t {
  bnConsolidateArea = 0,
  bnExtract = 1,
  bnDatabase = 2,
  bnCriteria = 3,
  bnPrintArea = 4,
  bnPrintTitles = 5,
  bnSheetTitle = 6,
  bnFilterDatabase = 7,
  bnNone = 8
};
// "_xlnm.Consolidate_Area" ... "_xlnm._FilterDatabase" by kind.
extern const std::array<const char*, 8> Xw12BuiltInNameTexts;

class TXw12DefinedName : public TObject {
 public:
  TXw12DefinedName() { Clear(); }
  // The formula of the name as written in the file.
  virtual std::string GetContent() const { return Content; }
  // Stores the name; a name starting with "_xlnm." selects its built-in kind
  // (exact spelling) and is not kept as text.
  void SetName(std::string_view text);
  void SetContent(std::string_view text) { Content = std::string(text); }
  void Clear();

  std::string Name;
  std::string Comment;
  std::string CustomMenu;
  std::string Description;
  std::string Help;
  std::string StatusBar;
  int32_t LocalSheetId = -1;
  bool Hidden = false;
  bool Function = false;
  bool VbProcedure = false;
  bool Xlm = false;
  int32_t FunctionGroupId = 0;
  std::string ShortcutKey;
  bool PublishToServer = false;
  bool WorkbookParameter = false;
  uint8_t BuiltIn = bnNone;
  std::string Content;
  std::vector<uint8_t> Ptgs;  // compiled tokens (formula engine only)
  bool Deleted = false;
};

class TXw12DefinedNames : public TObject {
 public:
  explicit TXw12DefinedNames(TXLSClassFactory* factory = nullptr) : Factory(factory) {}
  // A new (or reused deleted) item, cleared and named.
  TXw12DefinedName* Add(std::string_view name, int32_t localSheetId);
  // The XLS reader's form of a built-in name: kind and sheet only.
  TXw12DefinedName* AddBuiltIn(uint8_t kind, int32_t localSheetId);
  // The first deleted item, reused as it is, else a new item from the
  // factory (kind 1), appended.
  TXw12DefinedName* NewItem();
  // The first live item of that sheet whose name equals Name without regard
  // to case; -1 when none.
  int32_t FindLocal(std::string_view name, int32_t sheetIndex) const;
  // The sheet's own name first (SheetIndex 0 or more), else the
  // workbook-wide one; -1 when none.
  int32_t Find(std::string_view name, int32_t sheetIndex);
  void BuildLookup();
  // "List index out of bounds (i)" outside the list.
  TXw12DefinedName* GetItems(int index) const;
  TXw12DefinedName* operator[](int index) const { return GetItems(index); }
  int Count() const { return static_cast<int>(FItems.size()); }
  void Clear();

  // Case-folded name -> index, workbook-wide names only.
  std::unordered_map<std::string, int32_t> GlobalLookup;
  TXLSClassFactory* Factory;
  bool LookupValid = false;

 private:
  std::vector<std::unique_ptr<TXw12DefinedName>> FItems;
};

// --- the workbook ------------------------------------------------------------

class TXw12DataWorkbook : public TXw12Data {
 public:
  explicit TXw12DataWorkbook(TXLSClassFactory* factory);
  ~TXw12DataWorkbook() override;
  TXw12DataWorkbook(const TXw12DataWorkbook&) = delete;
  TXw12DataWorkbook& operator=(const TXw12DataWorkbook&) = delete;

  // Every record back to its defaults; one default book view.
  void Clear();

  std::unique_ptr<TXw12FileVersion> FileVersion;
  std::unique_ptr<TXw12FileSharing> FileSharing;
  std::unique_ptr<TXw12WorkbookPr> WorkbookPr;
  std::unique_ptr<TXw12WorkbookProtection> WorkbookProtection;
  std::unique_ptr<TXw12BookViews> BookViews;
  std::unique_ptr<TXw12Sheets> Sheets;
  std::unique_ptr<TXw12FunctionGroups> FunctionGroups;
  std::unique_ptr<TXw12DefinedNames> DefinedNames;
  std::unique_ptr<TXw12CalcPr> CalcPr;
  std::unique_ptr<TXw12CustomWorkbookViews> CustomWorkbookViews;
  // The area an embedding application shows (oleSize); none by default.
  TXLSAreaRec OleSize;
  std::unique_ptr<TXLSPivotCacheDefinitions> PivotCaches;
  std::unique_ptr<TXw12SmartTagPr> SmartTagPr;
  std::unique_ptr<TXw12SmartTagTypes> SmartTagTypes;
  std::unique_ptr<TXw12WebPublishing> WebPublishing;
  std::unique_ptr<TXw12FileRecoveryPrs> FileRecoveryPrs;
  std::unique_ptr<TXw12WebPublishObjects> WebPublishObjects;
  std::unique_ptr<TXbdSimpleDOM> Connections;
  std::string WriteAccessUser;
  TXLSClassFactory* Factory;
};
