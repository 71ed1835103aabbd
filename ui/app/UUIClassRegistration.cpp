#include "ui/app/UUIClassRegistration.h"

#include <functional>
#include <memory>

#include "core/UConvertSessionObjectFactory.h"
#include "core/URttiUtil.h"
#include "mongo/UMongoLogon.h"
#include "ui/mongo/UMongoLogonForm.h"
#include "ui/framework/UItemSetControllers.h"
#include "ui/framework/UStepControllers.h"
#include "ui/mongo/UDestMongoCollectionListDlg.h"
#include "ui/mongo/UItemMapDlg.h"
#include "ui/mongo/USetMongoCollectionDlg.h"
#include "ui/source/UExcelSourceController.h"
#include "ui/source/UOpenExcelDlg.h"
#include "ui/source/UFolderChoiceController.h"
#include "ui/source/UOpenFolderDlg.h"
#include "ui/source/UOpenJsonDlg.h"
#include "ui/source/UOpenTxtDlg.h"
#include "ui/source/UOpenUrlDlg.h"
#include "ui/source/UOpenXmlDlg.h"
#include "ui/source/UTxtSourceController.h"
// The XML and JSON source pages.
#include "ui/source/UJsonSourceController.h"
#include "ui/source/UXmlSourceController.h"
#include "ui/framework/UFieldMapUIPackage.h"
#include "ui/mongo/UMongoCollectionDestController.h"
#include "ui/wizards/UConvertUIPackage.h"
#include "ui/wizards/UNItemConvertSessionExecuteController.h"
#include "ui/wizards/UOutputDlgs.h"
#include "ui/wizards/USummaryDlgs.h"
#include "ui/shell/ULogonBatchFileCreateDlg.h"
// Kinds a class registry may name beyond this product's tables.
#include "ui/destinations/UFileDestController.h"
#include "ui/framework/UGridPreviewController.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/shell/UExceptionReportDlg.h"
#include "ui/shell/UNotifyUpdateDlg.h"
// Many files into many collections.
#include "ui/framework/UNToNItemMapController.h"
#include "ui/mongo/UMongoCollectionItemMapController.h"
#include "ui/mongo/UMongoCollectionsContainController.h"
#include "ui/source/UFileItemMapSourceColumnController.h"

namespace {

using F = TConvertSessionObjectFactory;

template <class T>
void RegisterPage(const char* className) {
  F::RegisterCreator(className, [](const TSessionObjectArgs&) { return std::make_unique<T>(); });
}

template <class Base>
void RegisterKind(const char* kind) {
  F::RegisterKindBase(kind, TypeNameOf<Base>(),
                      [](const TObject& o) { return dynamic_cast<const Base*>(&o) != nullptr; });
}

}  // namespace

void RegisterBrindlecastUIClasses() {
  // The shell's report window and start-up update check.
  TQtUIServices::SetExceptionReportWindow([](std::string_view text) { TExceptionReportDlg::ShowExceptionReport(text); });
  TQtUIServices::SetUpdateCheck([] { TNotifyUpdateDlg::NotifyUpdate(); });
  // The logon dialog the MongoDB logon creates by name.
  TRttiUtil::RegisterClass(TMongoLogon::LogonFormClassName,
                           [] { return std::unique_ptr<TObject>(std::make_unique<TMongoLogonForm>()); });
  // Pages; the text page takes its flavour, the folder page its filters.
  F::RegisterCreator("TOpenTxtDlg", [](const TSessionObjectArgs& a) {
    auto page = std::make_unique<TOpenTxtDlg>();
    page->SetTextKind(a.Type);
    return page;
  });
  F::RegisterCreator("TOpenFolderDlg", [](const TSessionObjectArgs& a) {
    auto page = std::make_unique<TOpenFolderDlg>();
    page->SetFileFilters(a.SetType);
    return page;
  });
  RegisterPage<TOpenExcelDlg>("TOpenExcelDlg");
  RegisterPage<TOpenXmlDlg>("TOpenXmlDlg");
  RegisterPage<TOpenJsonDlg>("TOpenJsonDlg");
  RegisterPage<TOpenUrlDlg>("TOpenUrlDlg");
  RegisterPage<TSetMongoCollectionDlg>("TSetMongoCollectionDlg");
  RegisterPage<TDestMongoCollectionListDlg>("TDestMongoCollectionListDlg");
  RegisterPage<TItemMapDlg>("TItemMapDlg");
  RegisterPage<TSimpleSummaryDlg>("TSimpleSummaryDlg");
  RegisterPage<TPreviewSummaryDlg>("TPreviewSummaryDlg");
  RegisterPage<TOutputDlg>("TOutputDlg");
  RegisterPage<TOutputAllDlg>("TOutputAllDlg");

  // The empty part (preview and field map of the modes that have none).
  F::RegisterCreator("TPartUIPackage", [](const TSessionObjectArgs&) { return std::make_unique<TPartUIPackage>(); });
  RegisterItemSetUIClasses();
  RegisterConvertUIClasses();
  RegisterFieldMapUIClasses();
  RegisterTxtSourcePageClasses();
  // The Excel page ("Excel" and "ExcelSet").
  RegisterExcelSourcePageClasses();
  // The XML and JSON source pages (for "Xml", "XmlSet", "Json", "JsonSet").
  RegisterXmlSourcePageClasses();
  RegisterJsonSourcePageClasses();
  RegisterMongoCollectionDestUIClasses();
  // Previews, the file destination and the folder destination set: no table
  // of this product names them; other class registries may.
  RegisterPreviewUIClasses();
  RegisterFileDestUIClasses();
  // The many-file pages: the folder choice and the run parts with the
  // batch outputers.
  RegisterFolderChoicePageClasses();
  RegisterNItemExecuteUIClasses();
  // The batch-file dialog the batch-file creator opens by name.
  RegisterBatchFileCreateDlg();
  // Many files into many collections: collection list, Map Items columns.
  RegisterMongoCollectionsContainUIClasses();
  RegisterNToNItemMapUIClasses();
  RegisterFileItemMapSourceColumnUIClasses();
  RegisterMongoCollectionItemMapUIClasses();

  // What each UI class kind must be.
  for (const char* kind : {"SourceUIPackage", "SourceSetChoiceUIPackage", "DestUIPackage", "DestSetContainUIPackage",
                           "FileExportUIPackage"})
    RegisterKind<TPartUIPackage>(kind);
  RegisterKind<TSourceController>("SourceController");
  RegisterKind<TDestController>("DestController");
  RegisterKind<TDataConvertController>("SourceSetChoiceController");
  RegisterKind<TDataConvertController>("FileExportController");
  RegisterKind<TDestSetContainController>("DestSetContainController");
}
