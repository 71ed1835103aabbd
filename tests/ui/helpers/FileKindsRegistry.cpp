/*
 * Extends the session object factory so that conversions can write text files: "Table" stands for
 * one file and "TableSet" for a folder of them. The factory's constructor ties type names and
 * roles to class names, while its New... overrides build the pages, field map and item map parts
 * defined here and pass other types to the base factory. Controllers carry values between the
 * controls and the options, and the CSV options finally create and configure the writer. A
 * TFactoryScope makes such a factory the current one for as long as the scope lives.
 */
#include "FileKindsRegistry.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>

#include "core/UFileUtil.h"
#include "core/UIniFile.h"
#include "core/UMyIniFile.h"
#include "core/URttiUtil.h"
#include "core/UTxtWriter.h"
#include "ui/framework/UControlEvents.h"
#include "ui/framework/UDirectoryComboEdit.h"
#include "ui/framework/UFieldMapUIPackage.h"
#include "ui/framework/UNToNItemMapController.h"
#include "ui/framework/model/UItemMapDestColumnOptions.h"
#include "core/UStringUtil.h"
#include "ui/framework/UFilenameComboEdit.h"
#include "ui/framework/UPageLayout.h"
#include "ui/source/UOpenTxtDlg.h"

namespace {

// A text writer that keeps the destination's field names as its columns
// when it has them (the source's names otherwise).
class TCsvFileWriter : public TTxtWriter {
 public:
  // The base call may replace FColumns with the source's names, so columns set earlier are copied
  // before it and put back after. With columns id and title set and a source of a and b, the file
  // keeps id and title; an empty list leaves the base result alone.
  void InitBySourceTableStruct(TTableStruct& tableStruct) override {
    const TStringList keep = FColumns;
    TTxtWriter::InitBySourceTableStruct(tableStruct);
    if (!keep.empty()) FColumns = keep;
  }
};

const QStringList Encodings = {"ANSI", "UTF-8", "UTF-8 + BOM", "Unicode", "Unicode Big Endian"};

// The item texts are also the values stored in the options, so changing one means a session saved
// with the old text no longer finds its entry. "TAB" is a word here and becomes a real tab
// character only in ConfigWriter.
QComboBox* NewDelimiterBox(QWidget* w) {
  auto* box = NewControl<QComboBox>("cbbCsvDelimiter", w);
  box->addItems({",", ";", "|", "TAB"});
  return box;
}

// The test field map of "Table": one row per source column, its name as the
// field; the user may rename or leave out.
class TTestFileFieldMapView : public TFieldMapView {
 public:
  explicit TTestFileFieldMapView(TFieldMapUIPackage& package) : TFieldMapView(package) {}
  std::string GetDestField(int row) const override { return FGrid->Cell(fmcDest, row).toStdString(); }
  void SetDestField(int row, const std::string& name) override {
    FGrid->SetCell(fmcDest, row, QString::fromStdString(name));
  }
};

class TTestFileFieldMapController : public TFieldMapController {
 public:
  void InitUI() override {
    auto& part = CheckedCast<TFieldMapUIPackage>(*UIPart());
    auto view = std::make_unique<TTestFileFieldMapView>(part);
    // The raw pointer is taken before the move, because the base class owns the view afterwards
    // and the local pointer is then empty.
    FFileView = view.get();
    SetFieldMapView(std::move(view));
    QObject::connect(part.FieldsGrid, &TGrid::CellChangedByUser,
                     [this](int, int) { ViewChanged(FFileView ? FFileView->Grid() : nullptr); });
  }
  // Rebuilds the grid from the source columns and so discards earlier renames and exclusions.
  // Columns id and name give two included rows, id to id and name to name; without source options
  // the grid has no rows.
  void InitFieldRows() override {
    if (!FFileView) return;
    const int columns = SourceOptions ? int(SourceOptions->ColumnNames.size()) : 0;
    FFileView->SetRowCount(columns);
    for (int row = 0; row < columns; ++row) {
      FFileView->SetRowIncluded(row, true);
      FFileView->SetSourceName(row, SourceOptions->ColumnNames[size_t(row)]);
      FFileView->SetDestField(row, SourceOptions->ColumnNames[size_t(row)]);
    }
  }
  // Destination names come from the source columns in InitFieldRows, so there is no separate list
  // to fill.
  void FillDestFields() override {}
  // The rows are rebuilt first so that ViewChanged works on the new columns and not on those of
  // the previous source.
  void SourceChanged() override {
    InitFieldRows();
    ViewChanged(nullptr);
  }
  // A new destination leaves the rows alone, which keeps the names the user has typed.
  void DestChanged() override {}

 private:
  TTestFileFieldMapView* FFileView = nullptr;
};


// The destination column of "TableSet": one file per included item, named
// after the item unless the row names another. Key "TableMaps":
// include#source#dest joined by "|".
class TTableItemMapDestColumnOptions : public TItemMapDestColumnOptions {
 public:
  // An included item orders with destination o.csv and an excluded item users with none are
  // written as -1#orders#o.csv|0#users#. Excluded items are stored too, so their destination names
  // are not lost.
  void SaveToFile(const std::string& fileName, const std::string& section) override {
    TStringList parts;
    if (FItems)
      for (const auto& item : *FItems)
        parts.push_back(std::string(item->Include ? "-1" : "0") + "#" + item->SourceName + "#" + item->DestName);
    TIniFile(fileName).WriteString(section, "TableMaps", JoinStrings(parts, "|"));
  }
  void LoadFromFile(const std::string& fileName, const std::string& section) override {
    if (!FItems) return;
    const std::string text = TMyIniFile(ExpandFileName(fileName)).ReadString(section, "TableMaps", "");
    // A missing or empty key keeps the current items; the list is cleared only when there is
    // something to replace it.
    if (text.empty()) return;
    FItems->clear();
    for (const std::string& part : SplitString(text, "|")) {
      const TStringList f = SplitString(part, "#");
      // A part such as -1#orders has only two fields and is rejected. Fields after the third are
      // ignored, and an include mark other than -1 means excluded.
      if (f.size() < 3) throw Exception("TableMaps: bad item " + part);
      auto item = std::make_unique<TItemMapItem>();
      item->Include = f[0] == "-1";
      item->SourceName = f[1];
      item->DestName = f[2];
      FItems->push_back(std::move(item));
    }
  }
  // An empty string can be a stored destination name, so a missing list or an index out of range
  // is reported by an exception and not by an empty result.
  std::string GetDestName(int32_t index) override {
    if (!FItems || index < 0 || size_t(index) >= FItems->size()) throw Exception("TableMaps: no item " + std::to_string(index));
    return (*FItems)[size_t(index)]->DestName;
  }
};

class TTableItemMapDestColumnView : public TItemMapDestColumnView {
 public:
  explicit TTableItemMapDestColumnView(TItemMapUIPackage& package) : TItemMapDestColumnView(package) {
    // A base constructor cannot reach this class's override, so the column is set up here, once
    // the base part exists.
    InitColumn();
  }
  void InitColumn() override { DefaultDests(); }
  // Checks every row, even one the user had unchecked, but fills only blank destinations, so names
  // already entered survive a change of source.
  void DefaultDests() {
    for (int row = 0; row < RowCount(); ++row) {
      Grid()->SetChecked(IncludeColumn, row, true);
      if (Grid()->Cell(DestColumn, row).isEmpty()) Grid()->SetCell(DestColumn, row, "To Be Created");
    }
  }
};

class TTableItemMapDestColumnController : public TItemMapDestColumnController {
 public:
  void InitUI() override {
    auto& package = CheckedCast<TItemMapUIPackage>(*UIPart());
    auto view = std::make_unique<TTableItemMapDestColumnView>(package);
    FTableView = view.get();
    // The view is handed over before the base InitUI runs, so the base finds it in place.
    // FTableView stays a borrowed pointer.
    SetDestView(std::move(view));
    TItemMapDestColumnController::InitUI();
  }
  // Matches items by source name and not by position, so the rows may come in another order than
  // the saved items. A row without an item ends up unchecked with a blank destination, and of
  // several items with the same source name the last one wins.
  void LoadOptionsToView() override {
    if (!FTableView || !NToNItemMapOptions) return;
    for (int row = 0; row < FTableView->RowCount(); ++row) {
      const std::string source = FTableView->GetSourceName(row);
      bool included = false;
      std::string dest;
      for (const auto& item : NToNItemMapOptions->Items())
        if (item->SourceName == source) included = item->Include, dest = item->DestName;
      FTableView->Grid()->SetChecked(FTableView->IncludeColumn, row, included);
      FTableView->Grid()->SetCell(FTableView->DestColumn, row, QString::fromStdString(dest));
    }
  }
  // Rebuilds the whole list from the grid, so items whose source no longer has a row disappear.
  // Unchecked rows are kept with Include false, which lets LoadOptionsToView bring back their
  // destination names.
  void SaveViewToOptions() override {
    if (!FTableView || !NToNItemMapOptions) return;
    TItemMapItems& items = NToNItemMapOptions->Items();
    items.clear();
    for (int row = 0; row < FTableView->RowCount(); ++row) {
      auto item = std::make_unique<TItemMapItem>();
      item->Include = FTableView->IsRowIncluded(row);
      item->SourceName = FTableView->GetSourceName(row);
      item->DestName = FTableView->Grid()->Cell(FTableView->DestColumn, row).toStdString();
      items.push_back(std::move(item));
    }
  }
  void SourceChanged() override {
    if (FTableView) FTableView->DefaultDests();
  }
  // A new destination gets the same defaults as a new source: all rows checked and blank names
  // filled.
  void DestChanged() override { SourceChanged(); }
  void AfterConvert() override {}

 private:
  TTableItemMapDestColumnView* FTableView = nullptr;
};

class TTableItemMapFieldsColumnController : public TItemMapFiledsConfigColumnController {
 public:
  // Overrides the base refresh with nothing, so the fields column of a table destination stays as
  // it is.
  void Refresh() override {}
};

}  // namespace

// ---- TCsvExportOptions

void TCsvExportOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "CsvDelimiter", Delimiter);
  ini.WriteBool(section, "CsvHeader", Header);
}

// A key that is absent sets its default, comma or header on, and does not keep the value the
// object had before.
void TCsvExportOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  Delimiter = ini.ReadString(section, "CsvDelimiter", ",");
  Header = ini.ReadBool(section, "CsvHeader", true);
}

bool TCsvExportOptions::Equals(const TDataConvertModel& other) const {
  const auto& o = CastModel<TCsvExportOptions>(other);
  return Delimiter == o.Delimiter && Header == o.Header;
}

// Options of another file kind supply only the shared part; Delimiter and Header then keep their
// present values.
void TCsvExportOptions::Assign(const TFileExportOptions& other) {
  AssignBase(other);
  if (const auto* csv = dynamic_cast<const TCsvExportOptions*>(&other)) {
    Delimiter = csv->Delimiter;
    Header = csv->Header;
  }
}

// Uses the writer that preserves its columns, which the SetColumns call in ConfigWriter relies on.
void TCsvExportOptions::CreateWriter() { SetWriter(std::make_unique<TCsvFileWriter>()); }

// Needs CreateWriter to have run: the cast gives null for a missing writer as well as for one of
// another type, and both throw. TableStruct must be set by then too.
void TCsvExportOptions::ConfigWriter() {
  auto* writer = dynamic_cast<TTxtWriter*>(Writer);
  if (!writer) throw Exception("The Csv kind has no text writer");
  // The stored word TAB becomes a tab character, while a value such as ; goes to the writer
  // unchanged.
  writer->SetDelimiter(Delimiter == "TAB" ? std::string("\t") : Delimiter);
  writer->SetHasHeader(Header);
  writer->SetColumns(TableStruct->FieldNames);
}

// ---- UI part and controller

void TCsvExportUIPackage::Bind(QWidget* page) { DelimiterBox = FindControl<QComboBox>(page, "cbbCsvDelimiter"); }

// FCsv is a typed pointer to the same model, not a copy. Passing null clears it, after which
// loading and saving do nothing.
void TCsvExportController::SetOptions(TDataConvertModel* model) {
  TFileExportController::SetOptions(model);
  FCsv = model ? &CheckedCast<TCsvExportOptions>(*model) : nullptr;
}

void TCsvExportController::InitUI() {
  FPackage = &CheckedCast<TCsvExportUIPackage>(*UIPart());
  SetControlEvent(FPackage->DelimiterBox, "OnChange", [this](QObject* s) { ViewChanged(s); });
  // Comes last because the handlers it may reach need FPackage to be set.
  DoChange(nullptr);
}

void TCsvExportController::LoadOptionsToView() {
  if (!FCsv || !FPackage) return;
  // TAB selects index 3. A delimiter that is not in the list gives -1, which leaves the box with
  // no selection.
  FPackage->DelimiterBox->setCurrentIndex(FPackage->DelimiterBox->findText(QString::fromStdString(FCsv->Delimiter)));
}

void TCsvExportController::SaveViewToOptions() {
  if (FCsv && FPackage) FCsv->Delimiter = FPackage->DelimiterBox->currentText().toStdString();
}

// ---- pages

TTestFileDestDlg::TTestFileDestDlg(QWidget* parent) : TWizardDlg(parent) {
  NameForm("TTestFileDestDlg");
  AddStandardButtons();
  QWidget* w = WorkArea();
  QGridLayout* g = NewWorkGrid(w);
  g->addWidget(NewLabel("lblDataFile", "Data File", w), 0, 0);
  g->addWidget(NewControl<TFilenameComboEdit>("edtDataFile", w), 0, 1, 1, 3);
  g->addWidget(NewLabel("lblEncoding", "Encoding", w), 1, 0);
  auto* encoding = NewControl<QComboBox>("cbbEncoding", w);
  encoding->addItems(Encodings);
  g->addWidget(encoding, 1, 1);
  g->addWidget(NewLabel("lblCsvDelimiter", "Delimiter", w), 2, 0);
  g->addWidget(NewDelimiterBox(w), 2, 1);
  auto* fields = NewControl<TGrid>("grdFields", w);
  // Views address cells by column index, as fmcDest does in the field map view, so the order of
  // these columns must agree with those constants.
  fields->SetColumns({{"clmInclude", "Include", TGridColumnKind::Check, 60},
                      {"clmFileData", "File Column", TGridColumnKind::Text, 200},
                      {"clmFieldName", "File Field", TGridColumnKind::Text, 200},
                      {"clmDataFormat", "Date/Number Format", TGridColumnKind::PickList, 140},
                      {"clmNullIf", "NULLIF", TGridColumnKind::Text, 80}});
  g->addWidget(fields, 3, 0, 1, 4);
  g->addWidget(NewControl<QPushButton>("btnSelectAll", w, "Select All"), 4, 0);
  g->addWidget(NewControl<QPushButton>("btnSelectNone", w, "Select None"), 4, 1, Qt::AlignLeft);
  // Spare height goes to the grid's row and spare width to the last column, so the boxes for
  // encoding and delimiter stay compact.
  g->setRowStretch(3, 1);
  g->setColumnStretch(3, 1);
}

TTestFolderDestDlg::TTestFolderDestDlg(QWidget* parent) : TWizardDlg(parent) {
  NameForm("TTestFolderDestDlg");
  AddStandardButtons();
  QWidget* w = WorkArea();
  QGridLayout* g = NewWorkGrid(w);
  g->addWidget(NewLabel("lblDataFolder", "Data Folder", w), 0, 0);
  g->addWidget(NewControl<TDirectoryComboEdit>("edtDataFolder", w), 0, 1, 1, 3);
  g->addWidget(NewLabel("lblEncoding", "Encoding", w), 1, 0);
  auto* encoding = NewControl<QComboBox>("cbbEncoding", w);
  encoding->addItems(Encodings);
  g->addWidget(encoding, 1, 1);
  g->addWidget(NewLabel("lblCsvDelimiter", "Delimiter", w), 2, 0);
  g->addWidget(NewDelimiterBox(w), 2, 1);
  // Row 3 holds no control here; giving it the stretch keeps the three rows above together at the
  // top.
  g->setRowStretch(3, 1);
  g->setColumnStretch(3, 1);
}

// ---- the registry

TFileKindsSessionObjectFactory::TFileKindsSessionObjectFactory(bool wrapTextSources)
    : FWrapTextSources(wrapTextSources) {
  // The extension picks the session type, and the type picks the file settings below, so each
  // extension must match the one in its type's settings.
  RegisterFileExt(".mft", FileToTableType);
  RegisterFileExt(".mfs", FileSetToTableSetType);
  RegisterSessionFileSetting(FileToTableType,
                             {"FileToTableSessions", "File To Table Session(*.mft)|*.mft", "mft", "Import"});
  RegisterSessionFileSetting(FileSetToTableSetType, {"FilesToTablesSessions",
                                                     "Files To Tables Session(*.mfs)|*.mfs", "mfs", "Import"});
  // Each entry maps a type and a role to a class name, so the pair Table and FileExportOptions
  // leads to CsvExportOptions.
  const std::string table = "Table";
  RegisterDestTypeClass(table, "DestUIPackage", "FileDestUIPackage");
  RegisterDestTypeClass(table, "DestOptions", "FileDestOptions");
  RegisterDestTypeClass(table, "DestController", "FileDestController");
  RegisterDestTypeClass(table, "FileExportUIPackage", "CsvExportUIPackage");
  RegisterDestTypeClass(table, "FileExportOptions", "CsvExportOptions");
  RegisterDestTypeClass(table, "FileExportController", "CsvExportController");
  // The roles of the folder that holds a set are registered under the member type Table, not under
  // TableSet.
  RegisterDestTypeClass(table, "DestSetContainUIPackage", "FolderContainUIPackage");
  RegisterDestTypeClass(table, "DestSetContainOptions", "FolderContainOptions");
  RegisterDestTypeClass(table, "DestSetContainController", "FolderContainController");
  // A kind whose written files the desktop's program shows.
  RegisterDestTypeClass("Html", "DestOptions", "FileDestOptions");
  // Html shares the CSV export classes, so its files are produced by the same text writer.
  RegisterDestTypeClass("Html", "FileExportUIPackage", "CsvExportUIPackage");
  RegisterDestTypeClass("Html", "FileExportOptions", "CsvExportOptions");
  RegisterDestTypeClass("Html", "FileExportController", "CsvExportController");
  if (wrapTextSources) {
    // "Csv" and "Tsv" are read as "Txt"; the wrapped page is the text page.
    RegisterSourceTypeClass("Txt", "SourceUIPackage", "ShowDataSourceUIPackage");
    RegisterSourceTypeClass("Txt", "SourceController", "ShowDataSourceController");
    for (const char* kind : {"Txt", "Csv", "Tsv"}) {
      // The Txt entry now names the wrapper, so the text page's own classes are registered under
      // the origin name, where they can still be found.
      const std::string origin = GetOriginTypeName(kind);
      RegisterSourceTypeClass(origin, "SourceUIPackage", "TxtSourceUIPackage");
      RegisterSourceTypeClass(origin, "SourceController", "TxtSourceController");
    }
  }
}

std::unique_ptr<TObject> TFileKindsSessionObjectFactory::NewDlg(const std::string& itemType,
                                                               const std::string& pageKind) {
  if (pageKind == "Dest" && itemType == "Table") return std::make_unique<TTestFileDestDlg>();
  if (pageKind == "DestSet" && itemType == "TableSet") return std::make_unique<TTestFolderDestDlg>();
  std::unique_ptr<TObject> page = TBrindlecastSessionObjectFactory::NewDlg(itemType, pageKind);
  // Only source pages that really are text pages get the extra grid; any other page is returned as
  // the base factory built it.
  if (FWrapTextSources && pageKind == "Source")
    if (auto* text = dynamic_cast<TOpenTxtDlg*>(page.get())) {
      // The data grid under the text page's preview, across the page: the
      // page keeps its width, so it fits a small screen at large fonts.
      auto* grid = NewControl<TGrid>("grdData", text->WorkArea());
      // Room for four rows at the default row height: at 30 pixels a row the grid is at least 120
      // high.
      grid->setMinimumHeight(grid->verticalHeader()->defaultSectionSize() * 4);
      if (auto* layout = qobject_cast<QGridLayout*>(text->WorkArea()->layout())) {
        // Read before the grid is added, so it is the first free row: a layout with rows 0 to 4
        // reports 5, and the grid goes into row 5.
        const int row = layout->rowCount();
        layout->addWidget(grid, row, 0, 1, layout->columnCount());
        layout->setRowStretch(row, 1);
      }
    }
  return page;
}

std::unique_ptr<TObject> TFileKindsSessionObjectFactory::NewFieldMapController(const TConvertTypeOptions& options) {
  if (options.DestType == "Table") return std::make_unique<TTestFileFieldMapController>();
  return TBrindlecastSessionObjectFactory::NewFieldMapController(options);
}

std::unique_ptr<TDataConvertModel> TFileKindsSessionObjectFactory::NewItemMapDestColumnOptions() {
  // No destination type is passed in here, so the choice rests on TableColumns instead of a
  // comparison with "Table".
  if (TableColumns()) return std::make_unique<TTableItemMapDestColumnOptions>();
  return TBrindlecastSessionObjectFactory::NewItemMapDestColumnOptions();
}

std::unique_ptr<TObject> TFileKindsSessionObjectFactory::NewItemMapDestColumnController(const std::string& destType) {
  // A single file and a folder share one controller, since both keep their item names in the same
  // kind of grid column.
  if (destType == "Table" || destType == "TableSet") return std::make_unique<TTableItemMapDestColumnController>();
  return TBrindlecastSessionObjectFactory::NewItemMapDestColumnController(destType);
}

std::unique_ptr<TObject> TFileKindsSessionObjectFactory::NewItemMapFiledsConfigColumnController(
    const std::string& destType) {
  if (destType == "Table" || destType == "TableSet") return std::make_unique<TTableItemMapFieldsColumnController>();
  return TBrindlecastSessionObjectFactory::NewItemMapFiledsConfigColumnController(destType);
}

// The factory refers to these classes by name only, so they have to be registered before a session
// asks for them.
void RegisterFileKindsTestClasses() {
  TRttiUtil::RegisterClass<TCsvExportOptions>();
  TRttiUtil::RegisterClass<TCsvExportUIPackage>();
  TRttiUtil::RegisterClass<TCsvExportController>();
}

// The previous factory is saved in the initializer, before the body replaces it. The new one is
// only pointed to, so it must outlive the scope.
TFactoryScope::TFactoryScope(TConvertSessionObjectFactory& factory) : FPrevious(SessionObjectFactory()) {
  SetSessionObjectFactory(&factory);
}

// Scopes must end in reverse order: with B opened inside A, leaving B brings back A's factory, and
// leaving A the one before it.
TFactoryScope::~TFactoryScope() { SetSessionObjectFactory(FPrevious); }
