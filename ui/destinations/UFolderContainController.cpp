/*
 * Connects the folder and encoding boxes, and the export kind's own page part, to the options of a
 * folder destination. The container controller splits its options and its UI package in two and
 * hands one half to the folder controller, the other to the export controller. The folder
 * controller builds its view in InitUI and then copies values between view and options in both
 * directions. Copying needs both sides, so it does nothing until the options are set and the view
 * exists.
 */
#include "ui/destinations/UFolderContainController.h"

#include "core/UFileUtil.h"
#include "core/URttiUtil.h"
#include "ui/framework/UControlEvents.h"

void TDestFolderUIPackage::Bind(QWidget* page) {
  FolderEdit = FindControl<TDirectoryComboEdit>(page, "edtDataFolder");
  EncodingBox = FindControl<QComboBox>(page, "cbbEncoding");
}

// The export part's class depends on destType, so the factory makes it; the folder part is the
// same for each type.
TFolderContainUIPackage::TFolderContainUIPackage(TConvertSessionObjectFactory& factory, const std::string& destType)
    : FFolderPackage(std::make_unique<TDestFolderUIPackage>()),
      FExportPackage(TRttiUtil::OwnedAs<TPartUIPackage>(factory.NewFileExportUIPackage(destType))) {}

TFolderContainUIPackage::~TFolderContainUIPackage() = default;

void TFolderContainUIPackage::Bind(QWidget* page) {
  FFolderPackage->Bind(page);
  FExportPackage->Bind(page);
}

// ---- TDestFolderView

TDestFolderView::TDestFolderView(TDestFolderUIPackage& package) : Package(package) {
  const std::string folder = TDestFolderOptions::DefaultFolder();
  if (!DirectoryExists(folder)) CreateDirectories(folder);
  // The starting folder is set before the change handlers are attached, so this first value
  // doesn't reach DoChange.
  Package.FolderEdit->SetDirectory(folder);
  SetControlEvent(Package.FolderEdit, "OnEditChange", [this](QObject* s) { DoChange(s); });
  SetControlEvent(Package.EncodingBox, "OnChange", [this](QObject* s) { DoChange(s); });
  RegisterEvent(Package.FolderEdit, "OnEditChange");
  RegisterEvent(Package.EncodingBox, "OnChange");
  Package.FolderEdit->SetRegKey(RecentListKey);
}

void TDestFolderView::SetEncoding(const std::string& encoding) {
  // findText gives -1 for a text that isn't in the list, and setCurrentIndex(-1) then leaves no
  // item selected.
  Package.EncodingBox->setCurrentIndex(Package.EncodingBox->findText(QString::fromStdString(encoding)));
}

// ---- TDestFolderController

void TDestFolderController::SetOptions(TDataConvertModel* model) {
  TDestController::SetOptions(model);
  // A null model detaches the controller: the pointer becomes null, and loading and saving return
  // early.
  FFolderOptions = model ? &CheckedCast<TDestFolderOptions>(*model) : nullptr;
}

void TDestFolderController::InitUI() {
  auto* package = dynamic_cast<TDestFolderUIPackage*>(UIPart());
  if (!package)
    throw EInvalidCast("Cast Error: TPartUIPackage to TDestFolderUIPackage, Real type: " +
                       (UIPart() ? UIPart()->ClassName() : std::string("nil")));
  auto view = std::make_unique<TDestFolderView>(*package);
  // SetView takes ownership, so the typed pointer has to be fetched before the move.
  FFolderView = view.get();
  SetView(std::move(view));
}

void TDestFolderController::LoadOptionsToView() {
  if (!FFolderView || !FFolderOptions) return;
  // Held while both boxes are filled, so that values coming from the options aren't handled as
  // edits by the user.
  TDataConvertView::TQuiet quiet(FFolderView);
  FFolderView->SetFolder(FFolderOptions->DestFolder);
  FFolderView->SetEncoding(FFolderOptions->Encoding);
}

void TDestFolderController::SaveViewToOptions() {
  if (!FFolderView || !FFolderOptions) return;
  FFolderOptions->DestFolder = FFolderView->GetFolder();
  FFolderOptions->Encoding = FFolderView->GetEncoding();
}

// ---- TFolderContainController

TFolderContainController::TFolderContainController(TConvertSessionObjectFactory& factory,
                                                   const std::string& destType)
    : DestType(destType),
      FFolderController(std::make_unique<TDestFolderController>()),
      FExportController(
          TRttiUtil::OwnedAs<TFileExportController>(factory.NewFileExportController(destType))) {
  // The base gets plain pointers here; the unique_ptr members remain the owners.
  AddSubController(FFolderController.get());
  AddSubController(FExportController.get());
}

// The members are destroyed before the base class part, so the base's list must be emptied first
// or it would hold dangling pointers.
TFolderContainController::~TFolderContainController() { ClearSubControllers(); }

void TFolderContainController::SetOptions(TDataConvertModel* model) {
  TDestSetContainController::SetOptions(model);
  auto* options = model ? &CheckedCast<TFolderContainOptions>(*model) : nullptr;
  FFolderController->SetOptions(options ? &options->FolderOptions() : nullptr);
  FExportController->SetOptions(options ? &options->ExportOptions() : nullptr);
}

void TFolderContainController::InitUIForSubControllers() {
  // Needs the UI part to be set already, since the pointer is dereferenced without a test.
  auto& package = CheckedCast<TFolderContainUIPackage>(*UIPart());
  FFolderController->Init(&package.FolderPackage());
  FExportController->Init(&package.ExportPackage());
}

void TFolderContainController::SourceChanged(TSourceOptions* sourceOptions) {
  FExportController->SourceChanged(sourceOptions);
}

void RegisterFolderContainUIClasses() {
  using F = TConvertSessionObjectFactory;
  // The factory finds a creator by this name. Passing on the factory and the type lets the new
  // object create its matching export part.
  F::RegisterCreator("TFolderContainUIPackage", [](const TSessionObjectArgs& a) {
    return std::make_unique<TFolderContainUIPackage>(*a.Factory, a.Type);
  });
  F::RegisterCreator("TFolderContainController", [](const TSessionObjectArgs& a) {
    return std::make_unique<TFolderContainController>(*a.Factory, a.Type);
  });
}
