#include "FileKindsRegistry.h"

#include <QGridLayout>
#include <QLabel>

#include "core/UFileUtil.h"
#include "core/UIniFile.h"
#include "core/UMyIniFile.h"
#include "core/URttiUtil.h"
#include "core/UTxtWriter.h"
#include "ui/framework/UControlEvents.h"
#include "ui/framework/UDirectoryComboEdit.h"
#include "ui/framework/UFieldMapUIPackage.h"
#include "ui/framework/UFilenameComboEdit.h"
#include "ui/framework/UPageLayout.h"
#include "ui/source/UOpenTxtDlg.h"

namespace {

// A text writer that keeps the destination's field names as its columns
// when it has them (the source's names otherwise).
class TCsvFileWriter : public TTxtWriter {
 public:
  void InitBySourceTableStruct(TTableStruct& tableStruct) override {
    const TStringList keep = FColumns;
    TTxtWriter::InitBySourceTableStruct(tableStruct);
    if (!keep.empty()) FColumns = keep;
  }
};

const QStringList Encodings = {"ANSI", "UTF-8", "UTF-8 + BOM", "Unicode", "Unicode Big Endian"};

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
    FFileView = view.get();
    SetFieldMapView(std::move(view));
    QObject::connect(part.FieldsGrid, &TGrid::CellChangedByUser,
                     [this](int, int) { ViewChanged(FFileView ? FFileView->Grid() : nullptr); });
  }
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
  void FillDestFields() override {}
  void SourceChanged() override {
    InitFieldRows();
    ViewChanged(nullptr);
  }
  void DestChanged() override {}

 private:
  TTestFileFieldMapView* FFileView = nullptr;
};

}  // namespace

// ---- TCsvExportOptions

void TCsvExportOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "CsvDelimiter", Delimiter);
  ini.WriteBool(section, "CsvHeader", Header);
}

void TCsvExportOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  Delimiter = ini.ReadString(section, "CsvDelimiter", ",");
  Header = ini.ReadBool(section, "CsvHeader", true);
}

bool TCsvExportOptions::Equals(const TDataConvertModel& other) const {
  const auto& o = CastModel<TCsvExportOptions>(other);
  return Delimiter == o.Delimiter && Header == o.Header;
}

void TCsvExportOptions::Assign(const TFileExportOptions& other) {
  AssignBase(other);
  if (const auto* csv = dynamic_cast<const TCsvExportOptions*>(&other)) {
    Delimiter = csv->Delimiter;
    Header = csv->Header;
  }
}

void TCsvExportOptions::CreateWriter() { SetWriter(std::make_unique<TCsvFileWriter>()); }

void TCsvExportOptions::ConfigWriter() {
  auto* writer = dynamic_cast<TTxtWriter*>(Writer);
  if (!writer) throw Exception("The Csv kind has no text writer");
  writer->SetDelimiter(Delimiter == "TAB" ? std::string("\t") : Delimiter);
  writer->SetHasHeader(Header);
  writer->SetColumns(TableStruct->FieldNames);
}

// ---- UI part and controller

void TCsvExportUIPackage::Bind(QWidget* page) { DelimiterBox = FindControl<QComboBox>(page, "cbbCsvDelimiter"); }

void TCsvExportController::SetOptions(TDataConvertModel* model) {
  TFileExportController::SetOptions(model);
  FCsv = model ? &CheckedCast<TCsvExportOptions>(*model) : nullptr;
}

void TCsvExportController::InitUI() {
  FPackage = &CheckedCast<TCsvExportUIPackage>(*UIPart());
  SetControlEvent(FPackage->DelimiterBox, "OnChange", [this](QObject* s) { ViewChanged(s); });
  DoChange(nullptr);
}

void TCsvExportController::LoadOptionsToView() {
  if (!FCsv || !FPackage) return;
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
  fields->SetColumns({{"clmInclude", "Include", TGridColumnKind::Check, 60},
                      {"clmFileData", "File Column", TGridColumnKind::Text, 200},
                      {"clmFieldName", "File Field", TGridColumnKind::Text, 200},
                      {"clmDataFormat", "Date/Number Format", TGridColumnKind::PickList, 140},
                      {"clmNullIf", "NULLIF", TGridColumnKind::Text, 80}});
  g->addWidget(fields, 3, 0, 1, 4);
  g->addWidget(NewControl<QPushButton>("btnSelectAll", w, "Select All"), 4, 0);
  g->addWidget(NewControl<QPushButton>("btnSelectNone", w, "Select None"), 4, 1, Qt::AlignLeft);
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
  g->setRowStretch(3, 1);
  g->setColumnStretch(3, 1);
}

// ---- the registry

TFileKindsSessionObjectFactory::TFileKindsSessionObjectFactory(bool wrapTextSources)
    : FWrapTextSources(wrapTextSources) {
  RegisterFileExt(".mft", FileToTableType);
  RegisterFileExt(".mfs", FileSetToTableSetType);
  RegisterSessionFileSetting(FileToTableType,
                             {"FileToTableSessions", "File To Table Session(*.mft)|*.mft", "mft", "Import"});
  RegisterSessionFileSetting(FileSetToTableSetType, {"FilesToTablesSessions",
                                                     "Files To Tables Session(*.mfs)|*.mfs", "mfs", "Import"});
  const std::string table = "Table";
  RegisterDestTypeClass(table, "DestUIPackage", "FileDestUIPackage");
  RegisterDestTypeClass(table, "DestOptions", "FileDestOptions");
  RegisterDestTypeClass(table, "DestController", "FileDestController");
  RegisterDestTypeClass(table, "FileExportUIPackage", "CsvExportUIPackage");
  RegisterDestTypeClass(table, "FileExportOptions", "CsvExportOptions");
  RegisterDestTypeClass(table, "FileExportController", "CsvExportController");
  RegisterDestTypeClass(table, "DestSetContainUIPackage", "FolderContainUIPackage");
  RegisterDestTypeClass(table, "DestSetContainOptions", "FolderContainOptions");
  RegisterDestTypeClass(table, "DestSetContainController", "FolderContainController");
  if (wrapTextSources) {
    // "Csv" and "Tsv" are read as "Txt"; the wrapped page is the text page.
    RegisterSourceTypeClass("Txt", "SourceUIPackage", "ShowDataSourceUIPackage");
    RegisterSourceTypeClass("Txt", "SourceController", "ShowDataSourceController");
    for (const char* kind : {"Txt", "Csv", "Tsv"}) {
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
  if (FWrapTextSources && pageKind == "Source")
    if (auto* text = dynamic_cast<TOpenTxtDlg*>(page.get())) {
      // The data grid beside the text page's settings.
      auto* grid = NewControl<TGrid>("grdData", text->WorkArea());
      grid->setMinimumWidth(260);
      if (auto* layout = qobject_cast<QGridLayout*>(text->WorkArea()->layout()))
        layout->addWidget(grid, 0, layout->columnCount(), layout->rowCount(), 1);
    }
  return page;
}

std::unique_ptr<TObject> TFileKindsSessionObjectFactory::NewFieldMapController(const TConvertTypeOptions& options) {
  if (options.DestType == "Table") return std::make_unique<TTestFileFieldMapController>();
  return TBrindlecastSessionObjectFactory::NewFieldMapController(options);
}

void RegisterFileKindsTestClasses() {
  TRttiUtil::RegisterClass<TCsvExportOptions>();
  TRttiUtil::RegisterClass<TCsvExportUIPackage>();
  TRttiUtil::RegisterClass<TCsvExportController>();
}

TFactoryScope::TFactoryScope(TConvertSessionObjectFactory& factory) : FPrevious(SessionObjectFactory()) {
  SetSessionObjectFactory(&factory);
}

TFactoryScope::~TFactoryScope() { SetSessionObjectFactory(FPrevious); }
