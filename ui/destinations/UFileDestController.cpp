/*
 * Lets the user choose a destination file with its encoding and keeps that choice in step with the
 * export settings. TDestFileView works on the widgets, TDestFileController copies values between
 * the view and the options, and TFileDestController joins it with an export controller that the
 * factory makes for the destination type. A new file name is passed on to the export side, and a
 * new file kind comes back as a new extension. Suggested names reach only the view, so
 * SaveViewToOptions has to run before DestFile is read from the options.
 */
#include "ui/destinations/UFileDestController.h"

#include "core/UFileUtil.h"
#include "core/URttiUtil.h"
#include "core/UFileSourceOptions.h"
#include "core/USysUtils.h"
#include "core/USystemUtil.h"
#include "sources/UBlockTextReader.h"
#include "ui/destinations/UFileViewerForm.h"
#include "ui/destinations/UFolderContainController.h"
#include "ui/framework/UControlEvents.h"
#include "ui/framework/UQtUIServices.h"

// ---- UI parts

void TDestFileUIPackage::Bind(QWidget* page) {
  // The file edit may be absent, and the view tests for that before each use; the encoding box is
  // used without a test, so a page must have it.
  FileEdit = FindControlOrNil<TFilenameComboEdit>(page, "edtDataFile");
  EncodingBox = FindControl<QComboBox>(page, "cbbEncoding");
}

TFileDestUIPackage::TFileDestUIPackage(TConvertSessionObjectFactory& factory, const std::string& destType)
    : FDestFilePackage(std::make_unique<TDestFileUIPackage>()),
      FExportPackage(TRttiUtil::OwnedAs<TPartUIPackage>(factory.NewFileExportUIPackage(destType))) {}

TFileDestUIPackage::~TFileDestUIPackage() = default;

void TFileDestUIPackage::Bind(QWidget* page) {
  FDestFilePackage->Bind(page);
  FExportPackage->Bind(page);
}

// ---- TDestFileView

TDestFileView::TDestFileView(TDestFileUIPackage& package) : Package(package) {
  SetControlEvent(Package.EncodingBox, "OnChange", [this](QObject* s) { DoChange(s); });
  RegisterEvent(Package.EncodingBox, "OnChange");
  if (Package.FileEdit) {
    SetControlEvent(Package.FileEdit, "OnEditChange", [this](QObject* s) { DoChange(s); });
    RegisterEvent(Package.FileEdit, "OnEditChange");
    Package.FileEdit->SetRegKey(RecentListKey);
  }
}

std::string TDestFileView::GetFileName() const {
  return Package.FileEdit ? Package.FileEdit->FileName() : std::string();
}

void TDestFileView::SetFileName(const std::string& name) {
  if (Package.FileEdit) Package.FileEdit->SetFileName(name);
}

std::string TDestFileView::GetEncoding() const { return Package.EncodingBox->currentText().toStdString(); }

void TDestFileView::SetEncoding(const std::string& encoding) {
  // An encoding that is not in the list makes findText return -1, which leaves the box with
  // nothing selected.
  Package.EncodingBox->setCurrentIndex(Package.EncodingBox->findText(QString::fromStdString(encoding)));
}

// A page without a file edit has nothing to check and passes. Otherwise an empty name is refused,
// an existing file is accepted untouched, and a new name has to survive a trial write; on refusal
// the user gets a message and the focus returns to the edit.
bool TDestFileView::Validate() {
  if (!Package.FileEdit) return true;
  const std::string name = GetFileName();
  if (name.empty()) {
    QtUIServices().ShowMessage("Please input data file name.");
    Package.FileEdit->setFocus();
    return false;
  }
  if (FileExists(name)) return true;
  std::string error = CheckFileCreatable(name);
  if (error.empty()) {
    try {
      // The check before this may miss a cause that only a real write shows, so its exception text
      // becomes the error. The written line break is not removed here.
      AppendFileBytes(name, "\r\n");
    } catch (const Exception& e) {
      error = e.Message();
    }
  }
  if (error.empty()) return true;
  QtUIServices().ShowMessage("Can not create data file \"" + name + "\" : " + error);
  Package.FileEdit->setFocus();
  return false;
}

void TDestFileView::SetFileKind(const std::string& kind) {
  if (!Package.FileEdit) return;
  Package.FileEdit->DefaultExt = GetFileKindExt(kind);
  Package.FileEdit->Filter = GetFileKindFilter(kind);
  const std::string name = GetFileName();
  const size_t dot = name.rfind('.');
  // The cut keeps the dot, so DefaultExt must come without one: "query.txt" with "csv" becomes
  // "query.csv". A name without a dot is left alone.
  if (dot != std::string::npos) SetFileName(name.substr(0, dot + 1) + Package.FileEdit->DefaultExt);
}

// Turns a table or item name into a file name in the folder already chosen, or in the documents
// folder if there is none. Quotes are dropped, the four replaced characters become underscores and
// the rest is lowered: Sales/"Q1" with extension "csv" ends as sales_q1.csv.
void TDestFileView::SuggestFileName(const std::string& name) {
  std::string safe;
  for (char c : name) {
    if (c == '"') continue;
    safe += (c == '*' || c == '\\' || c == '/' || c == '|') ? '_' : c;
  }
  safe = LowerCase(safe);
  std::string folder = ExtractFilePath(GetFileName());
  if (folder.empty()) folder = GetMyDocumentsPath() + "/";
  const std::string ext = Package.FileEdit ? Package.FileEdit->DefaultExt : std::string();
  SetFileName(folder + safe + "." + ext);
}

// ---- TDestFileController

void TDestFileController::SetOptions(TDataConvertModel* model) {
  TDataConvertController::SetOptions(model);
  FFileOptions = model ? &CheckedCast<TDestFileOptions>(*model) : nullptr;
}

void TDestFileController::InitUI() {
  auto& package = CheckedCast<TDestFileUIPackage>(*UIPart());
  auto view = std::make_unique<TDestFileView>(package);
  // Taken before the move, because SetView receives the ownership and the local pointer is empty
  // afterwards.
  FFileView = view.get();
  SetView(std::move(view));
  if (FFileOptions && FFileOptions->DestFile.empty()) TakeDefaultFile();
}

void TDestFileController::TakeDefaultFile() { FFileOptions->DestFile = FFileView->GetFileName(); }

void TDestFileController::LoadOptionsToView() {
  if (!FFileView || !FFileOptions) return;
  TDataConvertView::TQuiet quiet(FFileView);
  FFileView->SetFileName(FFileOptions->DestFile);
  FFileView->SetEncoding(FFileOptions->Encoding);
}

void TDestFileController::SaveViewToOptions() {
  if (!FFileView || !FFileOptions) return;
  FFileOptions->DestFile = FFileView->GetFileName();
  FFileOptions->Encoding = FFileView->GetEncoding();
}

void TDestFileController::SuggestFileName(const std::string& name) {
  if (FFileView) FFileView->SuggestFileName(name);
}

void TDestFileController::SetFileKind(const std::string& kind) {
  if (FFileView) FFileView->SetFileKind(kind);
}

// ---- TFileDestController

TFileDestController::TFileDestController(TConvertSessionObjectFactory& factory, const std::string& destType)
    : DestType(destType),
      FDataFileController(std::make_unique<TDestFileController>()),
      FExportController(
          TRttiUtil::OwnedAs<TFileExportController>(factory.NewFileExportController(destType))) {
  FDataFileController->OnChange = [this](QObject* s) { DataFileChanged(s); };
  FExportController->OnChange = [this](QObject* s) { ExportChanged(s); };
  AddSubController(FDataFileController.get());
  AddSubController(FExportController.get());
}

// The sub-controllers were added as plain pointers while the members own them. Members are
// destroyed before the base class, so the list is emptied first to leave it no dangling pointers.
TFileDestController::~TFileDestController() { ClearSubControllers(); }

void TFileDestController::SetOptions(TDataConvertModel* model) {
  TDestController::SetOptions(model);
  FFileDest = model ? &CheckedCast<TFileDestOptions>(*model) : nullptr;
  // Both sub-controllers get parts of the same model, or null together. The file controller keeps
  // a pointer to its part, so the model must live until SetOptions is called again.
  FDataFileController->SetOptions(FFileDest ? &FFileDest->DestFileOptions() : nullptr);
  FExportController->SetOptions(FFileDest ? &FFileDest->ExportOptions() : nullptr);
}

void TFileDestController::InitUIForSubControllers() {
  auto& package = CheckedCast<TFileDestUIPackage>(*UIPart());
  FDataFileController->Init(&package.DestFilePackage());
  FExportController->Init(&package.ExportPackage());
  // Comes after Init, since without a view the suggestion would do nothing.
  FDataFileController->SuggestFileName("query");
}

void TFileDestController::DataFileChanged(QObject*) {
  if (FFileDest) FExportController->DataFileChanged(FFileDest->DestFile());
  DoChange(nullptr);
}

void TFileDestController::ExportChanged(QObject* sender) {
  const std::string kind = FFileDest ? FFileDest->ExportOptions().GetFileKind() : std::string();
  if (!kind.empty())
    FDataFileController->SetFileKind(kind);
  else
    ViewChanged(sender);
}

// Suggests a file name from the new source, then makes sure the output would not overwrite the
// input, and tells the export side last so that it sees the final name.
void TFileDestController::SourceChanged() {
  if (!SourceOptions || !FFileDest) return;
  FDataFileController->SuggestFileName(FFileDest->SharedDest() ? SourceOptions->ItemName
                                                               : SourceOptions->SourceName);
  const std::string sourceFile = SourceOptions->GetSourceFile();
  FDataFileController->SaveViewToOptions();
  // Both paths are expanded so that a relative and a full spelling of one file compare equal. On a
  // clash, a source named orders yields orders_1, which is saved again because the options still
  // hold the clashing name.
  if (!sourceFile.empty() && ExpandFileName(FFileDest->DestFile()) == ExpandFileName(sourceFile)) {
    FDataFileController->SuggestFileName(StringReplaceAll(SourceOptions->SourceName, "*", "_") + "_1");
    FDataFileController->SaveViewToOptions();
  }
  FExportController->DataFileChanged(FFileDest->DestFile());
  FExportController->SourceChanged(SourceOptions);
}

void TFileDestController::ViewData() {
  if (!FFileDest) return;
  if (DestType == "Excel" || DestType == "Html")
    QtUIServices().OpenDocument(FFileDest->DestFile());
  else
    TFileViewerForm::ShowFile(FFileDest->DestFile());
}

void RegisterFileDestUIClasses() {
  using F = TConvertSessionObjectFactory;
  // The creators dereference Factory, so whoever asks for these classes by name must set it in the
  // arguments; Type carries the destination type.
  F::RegisterCreator("TFileDestUIPackage", [](const TSessionObjectArgs& a) {
    return std::make_unique<TFileDestUIPackage>(*a.Factory, a.Type);
  });
  F::RegisterCreator("TFileDestController", [](const TSessionObjectArgs& a) {
    return std::make_unique<TFileDestController>(*a.Factory, a.Type);
  });
  RegisterFolderContainUIClasses();
}
