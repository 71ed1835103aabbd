// The settings of a worksheet part besides its cells, copied from the parsed
// element objects into the worksheet data object after the sheet data was
// streamed: sheet properties, views, format and calculation properties,
// protection, scenarios, filters and sorting, consolidation, custom views,
// conditional formats, validations, print settings, page breaks, custom
// properties, cell watches, ignored errors, smart tags, OLE objects,
// controls and web publishing. Nothing here changes the cells.
#include <string>

#include "xbdDocXLSX.h"
#include "XLSReadXLSX5.h"

namespace {

// ReadSheetSettings drives the work: it walks the parsed worksheet once, fills the single-valued
// settings of the Worksheet member in place and adds an entry per parsed list item. Larger
// elements go to Read methods; those for panes, selections, filters, breaks, margins and page
// setup take their target as a parameter, which lets the sheet and its custom views share them.
// Apart from the sheet views, lists are appended to without being emptied, so the code expects a
// worksheet object that has not been through it before. Worksheet must be set and the style
// sheet's differential formats loaded beforehand, because DxfOf looks indexes up in that table.
// ReadWorksheetParts comes last, once these settings are in place.
bool On(uint8_t flag) { return flag != 0; }
// Reinterprets rather than clamps: 5 stays 5, but -1 becomes 4294967295. A negative number in the
// parsed object therefore arrives as a very large one.
uint32_t Unsigned(int32_t value) { return static_cast<uint32_t>(value); }

// A list of areas as the attribute wrote it (areas separated by blanks).
void ReadAreas(const TXbdTextList& source, TCellAreas& areas) { areas.AddAreasText(source.GetDelimitedText()); }

// Also used for attributes that name a single cell, such as topLeftCell and activeCell, which is
// why those are stored in area records as well.
void ReadArea(std::string_view text, TXLSAreaRec& area) { RefStrToArea(text, area); }

}  // namespace

// Turns a differential format index into a pointer from the workbook-wide style sheet table. A
// negative index means that no format was given and yields null silently; an index past the end is
// reported and yields null too. With 3 formats, 0 to 2 resolve, 3 is reported and -1 is not.
// Callers must accept null.
TXw12DXF* TXLSReadXLSX::DxfOf(int32_t index, std::string_view what) {
  if (index < 0) return nullptr;
  TXw12DXFs& dxfs = *Manager->StyleSheet->DXFs;
  if (index < dxfs.Count()) return dxfs.GetItems(index);
  // The callback captures index, what and dxfs by reference, so it has to run before this method
  // returns; keeping it for later would leave it with dangling references.
  Skips.Skip("dxfId", FPart, [&] {
    return std::string(what) + " dxfId " + std::to_string(index) + " names none of the " +
           std::to_string(dxfs.Count()) + " differential formats (kept without one)";
  });
  return nullptr;
}

// Most blocks are independent of each other. Those guarded by Present leave the target's existing
// values alone when the element is missing, while plain list loops need no guard because an empty
// list adds nothing.
void TXLSReadXLSX::ReadSheetSettings(TCT_Worksheet& ws) {
  TXw12DataWorksheet& sheet = *Worksheet;
  if (ws.sheetPr.Present()) {
    const TCT_SheetPr& p = ws.sheetPr;
    TXw12SheetPr& r = *sheet.SheetPr;
    r.SyncHorizontal = On(p.syncHorizontal);
    r.SyncVertical = On(p.syncVertical);
    ReadArea(p.syncRef, r.SyncRef);
    r.TransitionEvaluation = On(p.transitionEvaluation);
    r.TransitionEntry = On(p.transitionEntry);
    r.Published = On(p.published);
    r.CodeName = p.codeName;
    r.FilterMode = On(p.filterMode);
    r.EnableFormatConditionsCalculation = On(p.enableFormatConditionsCalculation);
    ReadColor(p.tabColor, r.TabColor);
    // The nested elements have their own presence flags: a sheetPr without outlinePr must not
    // overwrite the outline settings that the target already has.
    if (p.outlinePr.Present()) {
      r.OutlinePr.ApplyStyles = On(p.outlinePr.applyStyles);
      r.OutlinePr.SummaryBelow = On(p.outlinePr.summaryBelow);
      r.OutlinePr.SummaryRight = On(p.outlinePr.summaryRight);
      r.OutlinePr.ShowOutlineSymbols = On(p.outlinePr.showOutlineSymbols);
    }
    if (p.pageSetUpPr.Present()) {
      r.PageSetUpPr.AutoPageBreaks = On(p.pageSetUpPr.autoPageBreaks);
      r.PageSetUpPr.FitToPage = On(p.pageSetUpPr.fitToPage);
    }
  }
  // The dimension (step 2) is set with the cells.
  if (ws.sheetViews.Present()) ReadSheetViews(ws.sheetViews);
  {
    // Copied without a presence check, as are the calculation and protection settings below. When
    // the element is missing, the values held by the parsed object still replace those of the
    // target, so the defaults of the parsed classes matter here.
    const TCT_SheetFormatPr& p = ws.sheetFormatPr;
    TXw12SheetFormatPr& r = *sheet.SheetFormatPr;
    r.BaseColWidth = Unsigned(p.baseColWidth);
    r.DefaultColWidth = p.defaultColWidth;
    // The file gives the height in points and the data object holds twentieths of a point: 15
    // becomes 300. The column widths above are not scaled.
    r.DefaultRowHeight = p.defaultRowHeight * 20;
    r.CustomHeight = On(p.customHeight);
    r.ZeroHeight = On(p.zeroHeight);
    r.ThickTop = On(p.thickTop);
    r.ThickBottom = On(p.thickBottom);
    r.OutlineLevelRow = p.outlineLevelRow;
    r.OutlineLevelCol = p.outlineLevelCol;
  }
  sheet.SheetCalcPr->FullCalcOnLoad = On(ws.sheetCalcPr.fullCalcOnLoad);
  {
    const TCT_SheetProtection& p = ws.sheetProtection;
    TXw12SheetProtection& r = *sheet.SheetProtection;
    // Keeps the low 16 bits only, so 0x1CC1A would be stored as 0xCC1A. The password of a
    // protected range further down is kept at 32 bits.
    r.Password = static_cast<uint16_t>(p.password);
    // The flags are copied without inverting them. In SpreadsheetML a set flag such as formatCells
    // means that the action is locked while the sheet is protected, not that it is allowed.
    r.Sheet = On(p.sheet);
    r.Objects = On(p.objects);
    r.Scenarios = On(p.scenarios);
    r.FormatCells = On(p.formatCells);
    r.FormatColumns = On(p.formatColumns);
    r.FormatRows = On(p.formatRows);
    r.InsertColumns = On(p.insertColumns);
    r.InsertRows = On(p.insertRows);
    r.InsertHyperlinks = On(p.insertHyperlinks);
    r.DeleteColumns = On(p.deleteColumns);
    r.DeleteRows = On(p.deleteRows);
    r.SelectLockedCells = On(p.selectLockedCells);
    r.Sort = On(p.sort);
    r.AutoFilter = On(p.autoFilter);
    r.PivotTables = On(p.pivotTables);
    r.SelectUnlockedCells = On(p.selectUnlockedCells);
  }
  for (int i = 0; i < ws.protectedRanges.protectedRange.Count(); ++i) {
    const TCT_ProtectedRange& p = *ws.protectedRanges.protectedRange.Items(i);
    TXw12ProtectedRange& r = *sheet.ProtectedRanges->Add();
    r.Password = Unsigned(p.password);
    ReadAreas(p.sqref, r.Sqref);
    r.Name = p.name;
    r.SecurityDescriptor = p.securityDescriptor;
  }
  // The test is on the number of scenarios, not on the presence of the element: current, show and
  // sqref describe the list and are left out when it is empty.
  if (ws.scenarios.scenario.Count() > 0) {
    TXw12Scenarios& r = *sheet.Scenarios;
    r.Current = ws.scenarios.current;
    r.Show = ws.scenarios.show;
    ReadAreas(ws.scenarios.sqref, r.Sqref);
    for (int i = 0; i < ws.scenarios.scenario.Count(); ++i) {
      const TCT_Scenario& p = *ws.scenarios.scenario.Items(i);
      TXw12Scenario& s = *r.Add();
      s.Name = p.name;
      s.Locked = On(p.locked);
      s.Hidden = On(p.hidden);
      // This is the count attribute as parsed. The input cells below are added from the actual
      // list, so the two numbers agree only if the file was consistent.
      s.Count = p.count;
      s.User = p.user;
      s.Comment = p.comment;
      for (int j = 0; j < p.inputCells.Count(); ++j) {
        const TCT_InputCells& c = *p.inputCells.Items(j);
        TXw12InputCell& cell = *s.InputCells.AddRef(c.r);
        cell.Deleted = On(c.deleted);
        cell.Undone = On(c.undone);
        cell.Val = c.val;
        cell.NumFmtId = Unsigned(c.numFmtId);
      }
    }
  }
  if (ws.autoFilter.Present()) ReadAutoFilter(ws.autoFilter, *sheet.AutoFilter);
  // This is the sort state of the sheet itself. One nested inside the auto filter is read by
  // ReadAutoFilter into the filter's own object, and a sheet can have both.
  if (ws.sortState.Present()) ReadSortState(ws.sortState, *sheet.SortState);
  if (ws.dataConsolidate.Present()) {
    const TCT_DataConsolidate& p = ws.dataConsolidate;
    TXw12DataConsolidate& r = *sheet.DataConsolidate;
    r.Function = p.function;
    r.LeftLabels = On(p.leftLabels);
    r.TopLabels = On(p.topLabels);
    r.Link = On(p.link);
    for (int i = 0; i < p.dataRefs.dataRef.Count(); ++i) {
      const TCT_DataRef& d = *p.dataRefs.dataRef.Items(i);
      TXw12DataRef& ref = *r.DataRefs.Add();
      ReadArea(d.ref, ref.Ref);
      ref.Name = d.name;
      ref.Sheet = d.sheet;
      // The relationship id is stored as it stands and not resolved here; the same goes for the
      // ids of custom properties, OLE objects and controls below.
      ref.RId = d.r_id;
    }
  }
  if (ws.customSheetViews.customSheetView.Count() > 0) ReadCustomSheetViews(ws.customSheetViews);
  if (ws.phoneticPr.Present()) {
    sheet.PhoneticPr->FontId = Unsigned(ws.phoneticPr.fontId);
    sheet.PhoneticPr->Type = ws.phoneticPr.type;
    sheet.PhoneticPr->Alignment = ws.phoneticPr.alignment;
  }
  // Each parsed element becomes an entry of its own, in file order. Elements that cover the same
  // cells are not merged; their rules are ranked by Priority instead.
  for (int i = 0; i < ws.conditionalFormatting.Count(); ++i)
    ReadConditionalFormatting(*ws.conditionalFormatting.Items(i), *sheet.ConditionalFormats->Add());
  if (ws.dataValidations.Present()) {
    const TCT_DataValidations& p = ws.dataValidations;
    TXw12DataValidations& r = *sheet.DataValidations;
    r.DisablePrompts = On(p.disablePrompts);
    r.XWindow = Unsigned(p.xWindow);
    r.YWindow = Unsigned(p.yWindow);
    for (int i = 0; i < p.dataValidation.Count(); ++i) {
      const TCT_DataValidation& d = *p.dataValidation.Items(i);
      TXw12DataValidation& v = *r.Add();
      v.Type = d.type;
      v.ErrorStyle = d.errorStyle;
      v.ImeMode = d.imeMode;
      v.Operator = d.operator_;
      v.AllowBlank = On(d.allowBlank);
      // Copied as written. In SpreadsheetML this flag works against its name: when it is set, the
      // in-cell arrow of a list validation is hidden.
      v.ShowDropDown = On(d.showDropDown);
      v.ShowInputMessage = On(d.showInputMessage);
      v.ShowErrorMessage = On(d.showErrorMessage);
      v.ErrorTitle = d.errorTitle;
      v.Error = d.error;
      v.PromptTitle = d.promptTitle;
      v.Prompt = d.prompt;
      ReadAreas(d.sqref, v.Sqref);
      v.Formula1 = d.formula1;
      v.Formula2 = d.formula2;
    }
  }
  // The Present checks are made here and not in the readers, which copy unconditionally.
  // ReadCustomSheetViews makes the same checks before it calls them, and a new caller has to do so
  // too.
  if (ws.printOptions.Present()) ReadPrintOptions(ws.printOptions, *sheet.PrintOptions);
  if (ws.pageMargins.Present()) ReadPageMargins(ws.pageMargins, *sheet.PageMargins);
  if (ws.pageSetup.Present()) ReadPageSetup(ws.pageSetup, *sheet.PageSetup);
  if (ws.headerFooter.Present()) ReadHeaderFooter(ws.headerFooter, *sheet.HeaderFooter);
  if (ws.rowBreaks.Present()) ReadPageBreaks(ws.rowBreaks, *sheet.RowBreaks);
  if (ws.colBreaks.Present()) ReadPageBreaks(ws.colBreaks, *sheet.ColBreaks);
  for (int i = 0; i < ws.customProperties.customPr.Count(); ++i) {
    const TCT_CustomProperty& p = *ws.customProperties.customPr.Items(i);
    TXw12CustomProperty& r = *sheet.CustomProperties->Add();
    r.Name = p.name;
    r.RId = p.r_id;
  }
  for (int i = 0; i < ws.cellWatches.cellWatch.Count(); ++i)
    sheet.CellWatches->Add()->SetRef(ws.cellWatches.cellWatch.Items(i)->r);
  for (int i = 0; i < ws.ignoredErrors.ignoredError.Count(); ++i) {
    const TCT_IgnoredError& p = *ws.ignoredErrors.ignoredError.Items(i);
    TXw12IgnoredError& r = *sheet.IgnoredErrors->Add();
    ReadAreas(p.sqref, r.Sqref);
    r.EvalError = On(p.evalError);
    r.TwoDigitTextYear = On(p.twoDigitTextYear);
    r.NumberStoredAsText = On(p.numberStoredAsText);
    r.Formula = On(p.formula);
    r.FormulaRange = On(p.formulaRange);
    r.UnlockedFormula = On(p.unlockedFormula);
    r.EmptyCellReference = On(p.emptyCellReference);
    r.ListDataValidation = On(p.listDataValidation);
    r.CalculatedColumn = On(p.calculatedColumn);
  }
  if (ws.smartTags.cellSmartTags.Count() > 0) ReadSmartTags(ws.smartTags);
  for (int i = 0; i < ws.oleObjects.oleObject.Count(); ++i) {
    const TCT_OleObject& p = *ws.oleObjects.oleObject.Items(i);
    TXw12OleObject& r = *sheet.OleObjects->Add();
    r.ProgId = p.progId;
    r.DvAspect = p.dvAspect;
    r.Link = p.link;
    r.OleUpdate = p.oleUpdate;
    r.AutoLoad = On(p.autoLoad);
    r.ShapeId = Unsigned(p.shapeId);
    r.RId = p.r_id;
  }
  for (int i = 0; i < ws.controls.control.Count(); ++i) {
    const TCT_Control& p = *ws.controls.control.Items(i);
    TXw12Control& r = *sheet.Controls->Add();
    r.ShapeId = Unsigned(p.shapeId);
    r.RId = p.r_id;
    r.Name = p.name;
  }
  // Needs no presence check, since the method only loops over the items and does nothing for an
  // empty list.
  ReadWebPublishItems(ws.webPublishItems);
  // Has to stay last: by now the entries and relationship ids stored above exist, and the parsed
  // worksheet is passed along as well.
  ReadWorksheetParts(ws);
}

void TXLSReadXLSX::ReadWebPublishItems(TCT_WebPublishItems& items) {
  for (int i = 0; i < items.webPublishItem.Count(); ++i) {
    const TCT_WebPublishItem& p = *items.webPublishItem.Items(i);
    TXw12WebPublishItem& r = *Worksheet->WebPublishItems->Add();
    r.Id = Unsigned(p.id);
    r.DivId = p.divId;
    r.SourceType = p.sourceType;
    r.SourceRef.SetRef(p.sourceRef);
    r.SourceObject = p.sourceObject;
    r.DestinationFile = p.destinationFile;
    r.Title = p.title;
    r.AutoRepublish = On(p.autoRepublish);
  }
}

void TXLSReadXLSX::ReadSheetViews(TCT_SheetViews& views) {
  TXw12SheetViews& target = *Worksheet->SheetViews;
  // Without this, views already in the worksheet object would stay in front of those from the
  // file. As the method is only called when sheetViews is present, a file without that element
  // keeps the existing views.
  target.Clear();
  for (int i = 0; i < views.sheetView.Count(); ++i) {
    TCT_SheetView& v = *views.sheetView.Items(i);
    TXw12SheetView& r = *target.Add();
    r.WindowProtection = On(v.windowProtection);
    r.ShowFormulas = On(v.showFormulas);
    r.ShowGridLines = On(v.showGridLines);
    r.ShowRowColHeaders = On(v.showRowColHeaders);
    r.ShowZeros = On(v.showZeros);
    r.RightToLeft = On(v.rightToLeft);
    r.TabSelected = On(v.tabSelected);
    r.ShowRuler = On(v.showRuler);
    r.ShowOutlineSymbols = On(v.showOutlineSymbols);
    r.DefaultGridColor = On(v.defaultGridColor);
    r.ShowWhiteSpace = On(v.showWhiteSpace);
    r.View = v.view;
    ReadArea(v.topLeftCell, r.TopLeftCell);
    r.ColorId = Unsigned(v.colorId);
    r.ZoomScale = Unsigned(v.zoomScale);
    r.ZoomScaleNormal = Unsigned(v.zoomScaleNormal);
    r.ZoomScaleSheetLayoutView = Unsigned(v.zoomScaleSheetLayoutView);
    r.ZoomScalePageLayoutView = Unsigned(v.zoomScalePageLayoutView);
    r.WorkbookViewId = Unsigned(v.workbookViewId);
    // A missing pane leaves r.Pane as Add created it, which matters because the pane's values
    // alone do not tell whether one was read.
    if (v.pane.Present()) ReadPane(v.pane, r.Pane);
    for (int j = 0; j < v.selection.Count(); ++j) ReadSelection(*v.selection.Items(j), *r.Selections.Add());
    for (int j = 0; j < v.pivotSelection.Count(); ++j) {
      const TCT_PivotSelection& p = *v.pivotSelection.Items(j);
      TXw12PivotSelection& s = *r.PivotSelections.Add();
      s.Pane = p.pane;
      s.ShowHeader = On(p.showHeader);
      s.Label = On(p.label);
      s.Data = On(p.data);
      s.Extendable = On(p.extendable);
      s.Count = Unsigned(p.count);
      s.Axis = p.axis;
      s.Dimension = Unsigned(p.dimension);
      s.Start = Unsigned(p.start);
      s.Min = Unsigned(p.min);
      s.Max = Unsigned(p.max);
      s.ActiveRow = Unsigned(p.activeRow);
      s.ActiveCol = Unsigned(p.activeCol);
      s.PreviousRow = Unsigned(p.previousRow);
      s.PreviousCol = Unsigned(p.previousCol);
      s.Click = Unsigned(p.click);
      s.RId = p.r_id;
      // The pivot area is a member of the parsed selection and is copied without a presence check,
      // so its parsed defaults are taken over when the element is missing.
      const TCT_PivotArea& a = p.pivotArea;
      TXw12PivotArea& area = s.PivotArea;
      area.Field = a.field;
      area.Type = a.type;
      area.DataOnly = On(a.dataOnly);
      area.LabelOnly = On(a.labelOnly);
      area.GrandRow = On(a.grandRow);
      area.GrandCol = On(a.grandCol);
      area.CacheIndex = On(a.cacheIndex);
      area.Outline = On(a.outline);
      ReadArea(a.offset, area.Offset);
      area.CollapsedLevelsAreSubtotals = On(a.collapsedLevelsAreSubtotals);
      area.Axis = a.axis;
      area.FieldPosition = Unsigned(a.fieldPosition);
      for (int k = 0; k < a.references.reference.Count(); ++k) {
        const TCT_PivotAreaReference& f = *a.references.reference.Items(k);
        TXw12PivotAreaReference& ref = *area.References.Add();
        // Goes through Unsigned, whereas area.Field above is assigned as parsed: a -2 is stored
        // here as 4294967294. Compare the two only after bringing them to the same type.
        ref.Field = Unsigned(f.field);
        ref.Selected = On(f.selected);
        ref.ByPosition = On(f.byPosition);
        ref.Relative = On(f.relative);
        ref.DefaultSubtotal = On(f.defaultSubtotal);
        ref.SumSubtotal = On(f.sumSubtotal);
        ref.CountASubtotal = On(f.countASubtotal);
        ref.AvgSubtotal = On(f.avgSubtotal);
        ref.MaxSubtotal = On(f.maxSubtotal);
        ref.MinSubtotal = On(f.minSubtotal);
        ref.ProductSubtotal = On(f.productSubtotal);
        ref.CountSubtotal = On(f.countSubtotal);
        ref.StdDevSubtotal = On(f.stdDevSubtotal);
        ref.StdDevPSubtotal = On(f.stdDevPSubtotal);
        ref.VarSubtotal = On(f.varSubtotal);
        ref.VarPSubtotal = On(f.varPSubtotal);
        // Flattens the child elements into a plain list of their values, keeping the file order.
        for (int x = 0; x < f.x.Count(); ++x) ref.Indexes.Add(f.x.Items(x)->v);
      }
    }
  }
}

// Copies the split positions without converting them. Their unit depends on State: in a frozen
// pane they count columns and rows, in a plain split they are twentieths of a point, so code that
// uses them has to look at State first.
void TXLSReadXLSX::ReadPane(const TCT_Pane& source, TXw12Pane& pane) {
  pane.XSplit = source.xSplit;
  pane.YSplit = source.ySplit;
  ReadArea(source.topLeftCell, pane.TopLeftCell);
  pane.ActivePane = source.activePane;
  pane.State = source.state;
}

void TXLSReadXLSX::ReadSelection(const TCT_Selection& source, TXw12Selection& selection) {
  selection.Pane = source.pane;
  ReadArea(source.activeCell, selection.ActiveCell);
  selection.ActiveCellId = Unsigned(source.activeCellId);
  // An empty list is not passed on, so the selection keeps the areas it was created with. The
  // other callers of ReadAreas have no such check.
  if (source.sqref.Count() > 0) ReadAreas(source.sqref, selection.Sqref);
}

// Appends to the list without clearing it, unlike ReadSheetViews. The nested settings land in
// objects belonging to the custom view, so they stay apart from the sheet's own.
void TXLSReadXLSX::ReadCustomSheetViews(TCT_CustomSheetViews& views) {
  for (int i = 0; i < views.customSheetView.Count(); ++i) {
    TCT_CustomSheetView& v = *views.customSheetView.Items(i);
    TXw12CustomSheetView& r = *Worksheet->CustomSheetViews->Add();
    r.Guid = v.guid;
    r.Scale = Unsigned(v.scale);
    r.ColorId = Unsigned(v.colorId);
    r.ShowPageBreaks = On(v.showPageBreaks);
    r.ShowFormulas = On(v.showFormulas);
    r.ShowGridLines = On(v.showGridLines);
    r.ShowRowCol = On(v.showRowCol);
    r.OutlineSymbols = On(v.outlineSymbols);
    r.ZeroValues = On(v.zeroValues);
    r.FitToPage = On(v.fitToPage);
    r.PrintArea = On(v.printArea);
    r.Filter = On(v.filter);
    r.ShowAutoFilter = On(v.showAutoFilter);
    r.HiddenRows = On(v.hiddenRows);
    r.HiddenColumns = On(v.hiddenColumns);
    r.State = v.state;
    r.FilterUnique = On(v.filterUnique);
    r.View = v.view;
    r.ShowRuler = On(v.showRuler);
    ReadArea(v.topLeftCell, r.TopLeftCell);
    if (v.pane.Present()) ReadPane(v.pane, r.Pane);
    if (v.selection.Present()) ReadSelection(v.selection, r.Selection);
    // Breaks are tested by number rather than presence, so an element without any break is treated
    // like a missing one.
    if (v.rowBreaks.brk.Count() > 0) ReadPageBreaks(v.rowBreaks, r.RowBreaks);
    if (v.colBreaks.brk.Count() > 0) ReadPageBreaks(v.colBreaks, r.ColBreaks);
    if (v.pageMargins.Present()) ReadPageMargins(v.pageMargins, r.PageMargins);
    if (v.printOptions.Present()) ReadPrintOptions(v.printOptions, r.PrintOptions);
    if (v.pageSetup.Present()) ReadPageSetup(v.pageSetup, r.PageSetup);
    if (v.headerFooter.Present()) ReadHeaderFooter(v.headerFooter, r.HeaderFooter);
    // The filter is reached through a pointer, unlike the other nested settings, so the view must
    // already own a filter object when Add returns it.
    if (v.autoFilter.Present()) ReadAutoFilter(v.autoFilter, *r.AutoFilter);
  }
}

// Adds a column entry per filterColumn and then tests the filter kinds one after the other, not as
// alternatives; if a column carries several, they are all copied.
void TXLSReadXLSX::ReadAutoFilter(TCT_AutoFilter& source, TXw12AutoFilter& filter) {
  ReadArea(source.ref, filter.Ref);
  for (int i = 0; i < source.filterColumn.Count(); ++i) {
    TCT_FilterColumn& c = *source.filterColumn.Items(i);
    TXw12AutoFilterColumn& r = *filter.AddColumn();
    // The number counts from the left edge of the filter's range, not of the sheet, and starts at
    // zero: in a filter on C1:F20, 1 means column D.
    r.ColId = Unsigned(c.colId);
    r.HiddenButton = On(c.hiddenButton);
    r.ShowButton = On(c.showButton);
    // Value filters have no Present flag in the target. If the filters element is missing, the
    // parsed defaults are copied and both loops below add nothing.
    r.Blank = On(c.filters.blank);
    r.CalendarType = c.filters.calendarType;
    for (int j = 0; j < c.filters.filter.Count(); ++j) r.Filters.push_back(c.filters.filter.Items(j)->val);
    for (int j = 0; j < c.filters.dateGroupItem.Count(); ++j) {
      const TCT_DateGroupItem& d = *c.filters.dateGroupItem.Items(j);
      TXw12DateGroupItem& g = *r.DateGroupItems.Add();
      g.Year = Unsigned(d.year);
      g.Month = Unsigned(d.month);
      g.Day = Unsigned(d.day);
      g.Hour = Unsigned(d.hour);
      g.Minute = Unsigned(d.minute);
      g.Second = Unsigned(d.second);
      // The grouping tells which of the parts above count: when grouping by month, only year and
      // month matter. All of them are copied regardless, so readers have to check it.
      g.DateTimeGrouping = d.dateTimeGrouping;
    }
    if (c.top10.Present()) {
      // Present is only ever switched on, here and for the custom, colour and icon filters, so a
      // column fresh from AddColumn must start with it off.
      r.Top10.Present = true;
      r.Top10.Top = On(c.top10.top);
      r.Top10.Percent = On(c.top10.percent);
      r.Top10.Val = c.top10.val;
      r.Top10.FilterVal = c.top10.filterVal;
    }
    if (c.customFilters.customFilter.Count() > 0) {
      TXw12CustomFilters& f = r.CustomFilters;
      f.Present = true;
      f.And = On(c.customFilters.and_);
      // Limits the number to the two conditions a column can combine: 1 stays 1, while 2 or more
      // give 2. The test above rules out 0, so the loop stays within the parsed list.
      f.Count = c.customFilters.customFilter.Count() > 1 ? 2 : 1;
      for (int j = 0; j < f.Count; ++j) {
        f.Filters[static_cast<size_t>(j)].Operator = c.customFilters.customFilter.Items(j)->operator_;
        f.Filters[static_cast<size_t>(j)].Val = c.customFilters.customFilter.Items(j)->val;
      }
    }
    if (c.dynamicFilter.Present()) {
      r.DynamicFilter.Type = c.dynamicFilter.type;
      r.DynamicFilter.Val = c.dynamicFilter.val;
      r.DynamicFilter.MaxVal = c.dynamicFilter.maxVal;
    } else {
      // The dynamic filter has no Present flag; type 255 marks its absence. Without this branch a
      // column with no dynamic filter could not be told from one that has the default type.
      r.DynamicFilter.Type = 255;
    }
    if (c.colorFilter.Present()) {
      r.ColorFilter.Present = true;
      // If the index is out of range, DxfOf reports it and returns null, but Present stays true.
      // Code using the filter has to cope with a colour filter that has no format.
      r.ColorFilter.DXF = DxfOf(c.colorFilter.dxfId, "colour filter");
      r.ColorFilter.CellColor = On(c.colorFilter.cellColor);
    }
    if (c.iconFilter.Present()) {
      r.IconFilter.Present = true;
      r.IconFilter.IconSet = c.iconFilter.iconSet;
      r.IconFilter.IconId = Unsigned(c.iconFilter.iconId);
    }
  }
  if (source.sortState.Present()) ReadSortState(source.sortState, filter.SortState);
}

void TXLSReadXLSX::ReadSortState(TCT_SortState& source, TXw12SortState& state) {
  state.ColumnSort = On(source.columnSort);
  state.CaseSensitive = On(source.caseSensitive);
  state.SortMethod = source.sortMethod;
  ReadArea(source.ref, state.Ref);
  // File order is kept because it is the order of precedence: the first condition is the main key
  // and later ones break ties.
  for (int i = 0; i < source.sortCondition.Count(); ++i) {
    const TCT_SortCondition& c = *source.sortCondition.Items(i);
    TXw12SortCondition& r = *state.Conditions.Add();
    r.Descending = On(c.descending);
    r.SortBy = c.sortBy;
    ReadArea(c.ref, r.Ref);
    r.CustomList = c.customList;
    // Stays a plain index, while colour filters and conditional format rules resolve theirs to a
    // pointer through DxfOf. Whoever uses it has to do the lookup and the range check.
    r.DxfId = c.dxfId;
    r.IconSet = c.iconSet;
    r.IconId = Unsigned(c.iconId);
  }
}

void TXLSReadXLSX::ReadConditionalFormatting(TCT_ConditionalFormatting& source, TXw12ConditionalFormatting& format) {
  format.Pivot = On(source.pivot);
  ReadAreas(source.sqref, format.Sqref);
  for (int i = 0; i < source.cfRule.Count(); ++i) {
    TCT_CfRule& c = *source.cfRule.Items(i);
    TXw12CfRule& r = *format.Rules.Add();
    // 255 in the parsed rule means that the attribute was not given. Skipping it keeps the default
    // of the new rule; Operator and TimePeriod are handled the same way.
    if (c.type != 255) r.Type = c.type;
    // A rule without a format, as is usual for colour scales, data bars and icon sets, has a
    // negative index and gets null without a report.
    r.DXF = DxfOf(c.dxfId, "conditional format rule");
    // Lower numbers come first, and the ranking runs across all conditional formats of the sheet,
    // not just the rules of this one.
    r.Priority = c.priority;
    r.StopIfTrue = On(c.stopIfTrue);
    r.AboveAverage = On(c.aboveAverage);
    r.Percent = On(c.percent);
    r.Bottom = On(c.bottom);
    if (c.operator_ != 255) r.Operator = c.operator_;
    r.Text = c.text;
    if (c.timePeriod != 255) r.TimePeriod = c.timePeriod;
    r.Rank = Unsigned(c.rank);
    r.StdDev = c.stdDev;
    r.EqualAverage = On(c.equalAverage);
    // A rule has three formula slots, numbered 0 to 2; a fourth formula would be ignored. Slots
    // without a parsed formula are not touched.
    for (int j = 0; j < c.formula.Count() && j < 3; ++j) r.SerFormulas(j, c.formula.GetItems(j));
    if (c.colorScale.Present()) {
      // Thresholds and colours are separate lists matched by position, so both must keep file
      // order: the second threshold belongs to the second colour.
      for (int j = 0; j < c.colorScale.cfvo.Count(); ++j)
        ReadCfvo(*c.colorScale.cfvo.Items(j), *r.ColorScale.Cfvos.Add());
      ReadColorList(c.colorScale.color, r.ColorScale.Colors);
    }
    if (c.dataBar.Present()) {
      r.DataBar.MinLength = Unsigned(c.dataBar.minLength);
      r.DataBar.MaxLength = Unsigned(c.dataBar.maxLength);
      r.DataBar.ShowValue = On(c.dataBar.showValue);
      // A data bar has two fixed thresholds, the first for the shortest bar and the second for the
      // longest. Each is checked separately, so with only one in the file Cfvo2 keeps its default.
      if (c.dataBar.cfvo.Count() > 0) ReadCfvo(*c.dataBar.cfvo.Items(0), r.DataBar.Cfvo1);
      if (c.dataBar.cfvo.Count() > 1) ReadCfvo(*c.dataBar.cfvo.Items(1), r.DataBar.Cfvo2);
      if (c.dataBar.color.Present()) ReadColor(c.dataBar.color, r.DataBar.Color);
    }
    if (c.iconSet.Present()) {
      r.IconSet.IconSet = c.iconSet.iconSet;
      r.IconSet.ShowValue = On(c.iconSet.showValue);
      r.IconSet.Percent = On(c.iconSet.percent);
      r.IconSet.Reverse = On(c.iconSet.reverse);
      for (int j = 0; j < c.iconSet.cfvo.Count(); ++j) ReadCfvo(*c.iconSet.cfvo.Items(j), *r.IconSet.Cfvos.Add());
    }
  }
}

void TXLSReadXLSX::ReadCfvo(const TCT_Cfvo& source, TXw12Cfvo& cfvo) {
  cfvo.Type = source.type;
  cfvo.Val = source.val;
  // Decides whether the threshold itself counts: with a value of 67, a cell holding exactly 67
  // qualifies when this is set, and otherwise it has to be above 67.
  cfvo.Gte = On(source.gte);
}

void TXLSReadXLSX::ReadColorList(TCT_ColorXbdList& source, TXw12Colors& colors) {
  for (int i = 0; i < source.Count(); ++i) {
    // Declared inside the loop so that each colour starts from defaults; anything ReadColor leaves
    // unset would otherwise carry over from the previous colour.
    TXw12Color color;
    ReadColor(*source.Items(i), color);
    colors.Add(color);
  }
}

void TXLSReadXLSX::ReadPrintOptions(const TCT_PrintOptions& source, TXw12PrintOptions& options) {
  options.HorizontalCentered = On(source.horizontalCentered);
  options.VerticalCentered = On(source.verticalCentered);
  options.Headings = On(source.headings);
  options.GridLines = On(source.gridLines);
  // Belongs with GridLines: in SpreadsheetML grid lines are printed only when both flags are set,
  // so the two have to be kept together.
  options.GridLinesSet = On(source.gridLinesSet);
}

// Margins are in inches in the file and are passed on unscaled, unlike the default row height.
void TXLSReadXLSX::ReadPageMargins(const TCT_PageMargins& source, TXw12PageMargins& margins) {
  margins.Left = source.left;
  margins.Right = source.right;
  margins.Top = source.top;
  margins.Bottom = source.bottom;
  margins.Header = source.header;
  margins.Footer = source.footer;
}

void TXLSReadXLSX::ReadPageSetup(const TCT_PageSetup& source, TXw12PageSetup& setup) {
  setup.PaperSize = Unsigned(source.paperSize);
  setup.Scale = Unsigned(source.scale);
  setup.FirstPageNumber = Unsigned(source.firstPageNumber);
  // The two fit values take effect only when FitToPage is set in the sheet properties; otherwise
  // Scale applies. They are copied in either case, so no information is lost here.
  setup.FitToWidth = Unsigned(source.fitToWidth);
  setup.FitToHeight = Unsigned(source.fitToHeight);
  setup.PageOrder = source.pageOrder;
  setup.Orientation = source.orientation;
  setup.UsePrinterDefaults = On(source.usePrinterDefaults);
  setup.BlackAndWhite = On(source.blackAndWhite);
  setup.Draft = On(source.draft);
  setup.CellComments = source.cellComments;
  setup.UseFirstPageNumber = On(source.useFirstPageNumber);
  setup.Errors = source.errors;
  setup.HorizontalDpi = Unsigned(source.horizontalDpi);
  setup.VerticalDpi = Unsigned(source.verticalDpi);
  setup.Copies = Unsigned(source.copies);
  // Without a relationship id there is no printer settings part to look for. The target is passed
  // on, so settings of a custom view go to that view and not to the sheet.
  if (!source.r_id.empty()) ReadPrinterSettings(source.r_id, setup);
}

// Copies all six texts whatever the flags say. The even texts are used only with DifferentOddEven
// and the first-page texts only with DifferentFirst; otherwise the odd ones serve for all pages.
void TXLSReadXLSX::ReadHeaderFooter(const TCT_HeaderFooter& source, TXw12HeaderFooter& headerFooter) {
  headerFooter.DifferentOddEven = On(source.differentOddEven);
  headerFooter.DifferentFirst = On(source.differentFirst);
  headerFooter.ScaleWithDoc = On(source.scaleWithDoc);
  headerFooter.AlignWithMargins = On(source.alignWithMargins);
  headerFooter.OddHeader = source.oddHeader;
  headerFooter.OddFooter = source.oddFooter;
  headerFooter.EvenHeader = source.evenHeader;
  headerFooter.EvenFooter = source.evenFooter;
  headerFooter.FirstHeader = source.firstHeader;
  headerFooter.FirstFooter = source.firstFooter;
}

// Serves both directions, and the meaning of the numbers follows from the list passed in: for row
// breaks Id is a row and Min to Max span columns, for column breaks it is the reverse.
void TXLSReadXLSX::ReadPageBreaks(TCT_PageBreak& source, TXw12PageBreaks& breaks) {
  for (int i = 0; i < source.brk.Count(); ++i) {
    const TCT_Break& b = *source.brk.Items(i);
    TXw12Break& r = *breaks.Add();
    r.Id = Unsigned(b.id);
    r.Min = Unsigned(b.min);
    r.Max = Unsigned(b.max);
    r.Man = On(b.man);
    r.Pt = On(b.pt);
  }
}

// Builds three nested levels: an entry per cell, the tags of that cell, and the key and value
// pairs of each tag. Each level is added to its parent before its children are filled in, so a tag
// without properties is still kept.
void TXLSReadXLSX::ReadSmartTags(TCT_SmartTags& tags) {
  for (int i = 0; i < tags.cellSmartTags.Count(); ++i) {
    const TCT_CellSmartTags& cell = *tags.cellSmartTags.Items(i);
    TXw12CellSmartTags& r = *Worksheet->SmartTags->Add();
    r.R.SetRef(cell.r);
    for (int j = 0; j < cell.cellSmartTag.Count(); ++j) {
      const TCT_CellSmartTag& t = *cell.cellSmartTag.Items(j);
      TXw12CellSmartTag& tag = *r.Add();
      tag.Type = Unsigned(t.type);
      tag.Deleted = On(t.deleted);
      tag.XmlBased = On(t.xmlBased);
      for (int k = 0; k < t.cellSmartTagPr.Count(); ++k) {
        TXw12CellSmartTagPr& pr = *tag.Add();
        pr.Key = t.cellSmartTagPr.Items(k)->key;
        pr.Val = t.cellSmartTagPr.Items(k)->val;
      }
    }
  }
}
