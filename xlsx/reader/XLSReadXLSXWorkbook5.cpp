// The workbook part into the model's workbook data: file version, sharing,
// properties (the 1904 date system among them), protection, views, function
// groups, calculation settings, custom views, smart tags, web publishing,
// recovery settings, defined names (streamed) and the sheet entries the
// sheet passes turn into worksheets.
#include <string>

#include "xbdDocXLSX.h"
#include "XLSReadXLSX5.h"

// Defined names reach the model during the load, through the callback, and the rest afterwards
// from the finished tree in ReadWorkbook. FPart keeps the workbook's path after the return, and
// ReadSheets starts its sheet paths from it.
void TXLSReadXLSX::ReadWorkbookPart(TStream& stream, std::string_view partPath) {
  FPart = std::string(partPath);
  TXBDDocXLSX doc;
  doc.Errors().SetOnError([this](TXbdPErrors& errors) { XmlError(errors); });
  // Must be set before LoadFromStream, since the names are handed over while the part is parsed.
  // ReadWorkbook does not go through them again, so a name missed here would be lost.
  doc.Workbook().definedNames.OnDefinedName = [this](TCT_DefinedName& name) { ReadDefinedName(name); };
  doc.LoadFromStream(stream);
  ReadWorkbook(doc.Workbook());
  Skips.EndPart(FPart);
}

void TXLSReadXLSX::ReadDefinedName(TCT_DefinedName& source) {
  // The name is added together with its localSheetId, so that the same text can be told apart
  // between sheets.
  TXw12DefinedName* name = Manager->Workbook->DefinedNames->Add(source.name, source.localSheetId);
  name->SetContent(source.Text);
  name->Comment = source.comment;
  name->CustomMenu = source.customMenu;
  name->Description = source.description;
  name->Help = source.help;
  name->StatusBar = source.statusBar;
  name->LocalSheetId = source.localSheetId;
  name->FunctionGroupId = source.functionGroupId;
  name->ShortcutKey = source.shortcutKey;
  name->Hidden = source.hidden != 0;
  name->Function = source.function != 0;
  name->VbProcedure = source.vbProcedure != 0;
  name->Xlm = source.xlm != 0;
  name->PublishToServer = source.publishToServer != 0;
  name->WorkbookParameter = source.workbookParameter != 0;
}

// Single elements are copied only when present, so an absent one leaves the model's defaults in
// place; lists are copied item by item, and an empty list adds nothing. External links and pivot
// caches are read from inside this method, at the point where their references come up.
void TXLSReadXLSX::ReadWorkbook(TCT_Workbook& wb) {
  TXw12DataWorkbook& book = *Manager->Workbook;
  if (wb.fileVersion.Present()) {
    book.FileVersion->SetAppName(wb.fileVersion.appName);
    book.FileVersion->SetLastEdited(wb.fileVersion.lastEdited);
    book.FileVersion->SetLowestEdited(wb.fileVersion.lowestEdited);
    book.FileVersion->SetRupBuild(wb.fileVersion.rupBuild);
    book.FileVersion->SetCodeName(wb.fileVersion.codeName);
  }
  if (wb.fileSharing.Present()) {
    book.FileSharing->ReadOnlyRecommended = wb.fileSharing.readOnlyRecommended != 0;
    book.FileSharing->UserName = wb.fileSharing.userName;
    book.FileSharing->ReservationPassword = static_cast<uint32_t>(wb.fileSharing.reservationPassword);
  }
  if (wb.workbookPr.Present()) {
    const TCT_WorkbookPr& p = wb.workbookPr;
    TXw12WorkbookPr& r = *book.WorkbookPr;
    // Selects the date system for the whole workbook: serial numbers count from 1904 when set,
    // otherwise from 1900.
    r.Date1904 = p.date1904 != 0;
    r.ShowObjects = p.showObjects;
    r.ShowBorderUnselectedTables = p.showBorderUnselectedTables != 0;
    r.FilterPrivacy = p.filterPrivacy != 0;
    r.PromptedSolutions = p.promptedSolutions != 0;
    r.ShowInkAnnotation = p.showInkAnnotation != 0;
    r.BackupFile = p.backupFile != 0;
    r.SaveExternalLinkValues = p.saveExternalLinkValues != 0;
    r.UpdateLinks = p.updateLinks;
    r.CodeName = p.codeName;
    r.HidePivotFieldList = p.hidePivotFieldList != 0;
    r.ShowPivotChartFilter = p.showPivotChartFilter != 0;
    r.AllowRefreshQuery = p.allowRefreshQuery != 0;
    r.PublishItems = p.publishItems != 0;
    r.CheckCompatibility = p.checkCompatibility != 0;
    r.AutoCompressPictures = p.autoCompressPictures != 0;
    r.RefreshAllConnections = p.refreshAllConnections != 0;
    r.DefaultThemeVersion = static_cast<uint32_t>(p.defaultThemeVersion);
  }
  if (wb.workbookProtection.Present()) {
    const TCT_WorkbookProtection& p = wb.workbookProtection;
    TXw12WorkbookProtection& r = *book.WorkbookProtection;
    r.WorkbookPassword = static_cast<uint32_t>(p.workbookPassword);
    r.RevisionsPassword = static_cast<uint32_t>(p.revisionsPassword);
    r.LockStructure = p.lockStructure != 0;
    r.LockWindows = p.lockWindows != 0;
    r.LockRevision = p.lockRevision != 0;
  }
  // The model's own views are reset only when the file brings at least one view. The file's views
  // then stand alone instead of following the default ones, and a file without views keeps the
  // defaults.
  if (wb.bookViews.workbookView.Count() > 0) {
    book.BookViews->Reset(false);
    for (int i = 0; i < wb.bookViews.workbookView.Count(); ++i) {
      const TCT_BookView& v = *wb.bookViews.workbookView.Items(i);
      TXw12BookView& r = *book.BookViews->Add();
      r.Visibility = v.visibility;
      r.Minimized = v.minimized != 0;
      r.ShowHorizontalScroll = v.showHorizontalScroll != 0;
      r.ShowVerticalScroll = v.showVerticalScroll != 0;
      r.ShowSheetTabs = v.showSheetTabs != 0;
      r.XWindow = v.xWindow;
      r.YWindow = v.yWindow;
      r.WindowWidth = static_cast<uint32_t>(v.windowWidth);
      r.WindowHeight = static_cast<uint32_t>(v.windowHeight);
      r.TabRatio = static_cast<uint32_t>(v.tabRatio);
      r.FirstSheet = static_cast<uint32_t>(v.firstSheet);
      r.ActiveTab = static_cast<uint32_t>(v.activeTab);
      r.AutoFilterDateGrouping = v.autoFilterDateGrouping != 0;
    }
  }
  if (wb.functionGroups.Present()) {
    book.FunctionGroups->BuiltInGroupCount = static_cast<uint32_t>(wb.functionGroups.builtInGroupCount);
    // Groups are added after whatever the model already holds; nothing is cleared first.
    for (int i = 0; i < wb.functionGroups.functionGroup.Count(); ++i) {
      book.FunctionGroups->Add(wb.functionGroups.functionGroup.Items(i)->name);
    }
  }
  // External links are parts of their own, reached by relationship id through the package. Without
  // a package there is nothing to resolve the ids against, so the references are passed over.
  if (Package) {
    for (int i = 0; i < wb.externalReferences.externalReference.Count(); ++i)
      ReadExternalLinks(wb.externalReferences.externalReference.Items(i)->r_id);
  }
  if (wb.calcPr.Present()) {
    const TCT_CalcPr& p = wb.calcPr;
    TXw12CalcPr& r = *book.CalcPr;
    r.CalcId = static_cast<uint32_t>(p.calcId);
    r.CalcMode = p.calcMode;
    r.FullCalcOnLoad = p.fullCalcOnLoad != 0;
    r.RefMode = p.refMode;
    r.Iterate = p.iterate != 0;
    r.IterateCount = static_cast<uint32_t>(p.iterateCount);
    r.IterateDelta = p.iterateDelta;
    r.FullPrecision = p.fullPrecision != 0;
    r.CalcCompleted = p.calcCompleted != 0;
    r.CalcOnSave = p.calcOnSave != 0;
    r.ConcurrentCalc = p.concurrentCalc != 0;
    r.ConcurrentManualCount = static_cast<uint32_t>(p.concurrentManualCount);
    r.ForceFullCalc = p.forceFullCalc != 0;
  }
  // The reference arrives as text, such as A1:C5, and is parsed into the area's row and column
  // numbers.
  if (wb.oleSize.Present()) RefStrToArea(wb.oleSize.ref, book.OleSize);
  // Custom views are appended without a reset, unlike the book views above.
  for (int i = 0; i < wb.customWorkbookViews.customWorkbookView.Count(); ++i) {
    const TCT_CustomWorkbookView& v = *wb.customWorkbookViews.customWorkbookView.Items(i);
    TXw12CustomWorkbookView& r = *book.CustomWorkbookViews->Add();
    r.Name = v.name;
    r.Guid = v.guid;
    r.AutoUpdate = v.autoUpdate != 0;
    r.MergeInterval = static_cast<uint32_t>(v.mergeInterval);
    r.ChangesSavedWin = v.changesSavedWin != 0;
    r.OnlySync = v.onlySync != 0;
    r.PersonalView = v.personalView != 0;
    r.IncludePrintSettings = v.includePrintSettings != 0;
    r.IncludeHiddenRowCol = v.includeHiddenRowCol != 0;
    r.Maximized = v.maximized != 0;
    r.Minimized = v.minimized != 0;
    r.ShowHorizontalScroll = v.showHorizontalScroll != 0;
    r.ShowVerticalScroll = v.showVerticalScroll != 0;
    r.ShowSheetTabs = v.showSheetTabs != 0;
    r.XWindow = v.xWindow;
    r.YWindow = v.yWindow;
    r.WindowWidth = static_cast<uint32_t>(v.windowWidth);
    r.WindowHeight = static_cast<uint32_t>(v.windowHeight);
    r.TabRatio = static_cast<uint32_t>(v.tabRatio);
    r.ActiveSheetId = static_cast<uint32_t>(v.activeSheetId);
    r.ShowFormulaBar = v.showFormulaBar != 0;
    r.ShowStatusbar = v.showStatusbar != 0;
    r.ShowComments = v.showComments;
    r.ShowObjects = v.showObjects;
  }
  // As with external links, the cache is a separate part found by its relationship id; the cacheId
  // goes along with it so that the cache can be identified.
  if (Package) {
    for (int i = 0; i < wb.pivotCaches.pivotCache.Count(); ++i) {
      const TCT_PivotCache& c = *wb.pivotCaches.pivotCache.Items(i);
      ReadPivotCache(c.cacheId, c.r_id);
    }
  }
  if (wb.smartTagPr.Present()) {
    book.SmartTagPr->Embed = wb.smartTagPr.embed != 0;
    book.SmartTagPr->Show = wb.smartTagPr.show;
  }
  for (int i = 0; i < wb.smartTagTypes.smartTagType.Count(); ++i) {
    const TCT_SmartTagType& t = *wb.smartTagTypes.smartTagType.Items(i);
    TXw12SmartTagType& r = *book.SmartTagTypes->Add();
    r.NamespaceUri = t.namespaceUri;
    r.Name = t.name;
    r.Url = t.url;
  }
  if (wb.webPublishing.Present()) {
    const TCT_WebPublishing& p = wb.webPublishing;
    TXw12WebPublishing& r = *book.WebPublishing;
    r.Css = p.css != 0;
    r.Thicket = p.thicket != 0;
    r.LongFileNames = p.longFileNames != 0;
    r.Vml = p.vml != 0;
    r.AllowPng = p.allowPng != 0;
    r.TargetScreenSize = p.targetScreenSize;
    r.Dpi = static_cast<uint32_t>(p.dpi);
    r.CodePage = static_cast<uint32_t>(p.codePage);
  }
  // This element may occur more than once, so it is read as a list and each occurrence gets its
  // own record.
  for (int i = 0; i < wb.fileRecoveryPr.Count(); ++i) {
    const TCT_FileRecoveryPr& p = *wb.fileRecoveryPr.Items(i);
    TXw12FileRecoveryPr& r = *book.FileRecoveryPrs->Add();
    r.AutoRecover = p.autoRecover != 0;
    r.CrashSave = p.crashSave != 0;
    r.DataExtractLoad = p.dataExtractLoad != 0;
    r.RepairLoad = p.repairLoad != 0;
  }
  for (int i = 0; i < wb.webPublishObjects.webPublishObject.Count(); ++i) {
    const TCT_WebPublishObject& o = *wb.webPublishObjects.webPublishObject.Items(i);
    TXw12WebPublishObject& r = *book.WebPublishObjects->Add();
    r.Id = static_cast<uint32_t>(o.id);
    r.DivId = o.divId;
    r.SourceObject = o.sourceObject;
    r.DestinationFile = o.destinationFile;
    r.Title = o.title;
    r.AutoRepublish = o.autoRepublish != 0;
  }
  // Only the entries are noted here. The worksheets come later, when ReadSheets walks this list,
  // so entry order becomes sheet order.
  for (int i = 0; i < wb.sheets.sheet.Count(); ++i) {
    const TCT_Sheet& s = *wb.sheets.sheet.Items(i);
    TXw12Sheet& r = *book.Sheets->Add();
    r.Name = s.name;
    r.SheetId = s.sheetId;
    r.State = s.state;
    // The relationship id is what later leads to the sheet's part and its kind; SheetId does not
    // serve for that.
    r.RId = s.r_id;
  }
}

// First pass: one worksheet data object per entry, in entry order. Second
// pass: each entry's kind from its relationship; a dialog or macro sheet
// keeps its data object without cells and with no used area, and the sheets
// after it are read.
void TXLSReadXLSX::ReadSheets(const std::function<int(std::string_view rId, std::string& partPath)>& sheetKind,
                              const std::function<void(TXw12DataWorksheet& sheet, int kind)>& readSheet) {
  TXw12Sheets& entries = *Manager->Workbook->Sheets;
  TXw12DataWorksheets& sheets = *Manager->Worksheets;
  // Worksheets may already be there, so entry i belongs to item first + i: with 2 sheets present
  // beforehand, entry 0 is item 2.
  const int first = sheets.Count();
  for (int i = 0; i < entries.Count(); ++i) {
    const TXw12Sheet& e = *entries.GetItems(i);
    // Sheet ids in the file count from 1 and Add is given a number counting from 0, so SheetId 3
    // is passed as 2.
    TXw12DataWorksheet* ws = sheets.Add(e.SheetId - 1);
    ws->Name = e.Name;
    ws->State = e.State;
    ws->RId = e.RId;
  }
  // A loop of its own, so that all sheets exist with their names and states before the first one
  // is read.
  for (int i = 0; i < entries.Count(); ++i) {
    TXw12DataWorksheet* ws = sheets.GetItems(first + i);
    // The member marks the sheet being worked on, so it has to be set before the callbacks run.
    Worksheet = ws;
    // Starts as the workbook's path; sheetKind can replace it with the sheet's own, and the skip
    // report uses whichever it then holds.
    std::string path = FPart;
    const int kind = sheetKind(ws->RId, path);
    ws->IsChartSheet = kind == 2;
    if (kind == 0) {
      // A default-constructed area stands for no used cells.
      TXLSAreaRec none;
      ws->SetDimension(none);
      Skips.Skip("sheet kind", path, [&] {
        return "sheet \"" + ws->Name + "\" (" + ws->RId + "), neither a worksheet nor a chartsheet";
      });
      continue;
    }
    // An empty std::function throws when called, so a caller may leave readSheet out and get only
    // the data objects and their kinds.
    if (readSheet) readSheet(*ws, kind);
  }
  // No sheet is current once the loop is over.
  Worksheet = nullptr;
  // The entries have become worksheets; clearing them keeps a second call from adding the same
  // sheets again.
  entries.Clear();
}
