/*
 * Makes the UI parts of an import wizard, drives the two small summary page parts and registers
 * creators for wizards and their pieces by name. A package is constructed first and bound to its
 * pages second; InitUI needs the controls that Bind finds. LoadOptionsToView then fills the
 * controls from the model and SaveViewToOptions writes them back; both do nothing until the model
 * is set and InitUI has run. Controllers borrow models and parts, so those must outlive them.
 */
#include "ui/wizards/UConvertUIPackage.h"

#include <cmath>

#include "core/UConvertSessionObjectFactory.h"
#include <QDate>

#include "core/USysUtils.h"
#include "core/USystemUtil.h"
#include "core/UUIServices.h"
#include "sources/UBlockTextReader.h"
#include "ui/framework/UItemMapUIPackage.h"
#include "ui/wizards/UNItemConvertExecuteUIPackage.h"

namespace {
// Hands ownership over under the wanted type. The cast is tried while the argument still owns the
// object, so an object of a wrong type is freed when the exception unwinds. A null object fails
// the cast too, and the message then carries the given part name.
template <class T>
std::unique_ptr<T> As(std::unique_ptr<TObject> object, const char* what) {
  if (auto* typed = dynamic_cast<T*>(object.get())) {
    (void)object.release();
    return std::unique_ptr<T>(typed);
  }
  throw EInvalidCast(std::string("Cast Error: TObject to TPartUIPackage, Real type: ") +
                     (object ? object->ClassName() : std::string(what)));
}
}  // namespace

// ---- parts

void TConvertRowsSelectUIPackage::Bind(QWidget* page) {
  cbbConvertRows = FindControl<QComboBox>(page, "cbbConvertRows");
  edtConvertRows = FindControl<QSpinBox>(page, "edtConvertRows");
  edtSkipRows = FindControl<QSpinBox>(page, "edtSkipRows");
  lblSkipRows = FindControl<QLabel>(page, "lblSkipRows");
}

void TConvertMiscUIPackage::Bind(QWidget* page) {
  edtErrorsToAllow = FindControl<QSpinBox>(page, "edtErrorsToAllow");
  edtLogFile = FindControl<TFilenameComboEdit>(page, "edtLogFile");
}

// ---- rows selection

TConvertRowsSelectView::TConvertRowsSelectView(TConvertRowsSelectUIPackage& part) : Part(part) {
  SetControlEvent(Part.cbbConvertRows, "OnChange", [this](QObject* s) { ConvertRowsChange(s); });
  SetControlEvent(Part.edtConvertRows, "OnChange", [this](QObject* s) { ValueChange(s); });
  SetControlEvent(Part.edtSkipRows, "OnChange", [this](QObject* s) { ValueChange(s); });
  RegisterEvent(Part.cbbConvertRows, "OnChange");
  RegisterEvent(Part.edtConvertRows, "OnChange");
  TQuiet quiet(this);
  Part.cbbConvertRows->setCurrentIndex(0);
  Part.edtConvertRows->setVisible(false);
  Part.edtSkipRows->setVisible(false);
  Part.lblSkipRows->setVisible(false);
}

// Index 0 must stay the "All" entry: visibility goes by position here, while saving and loading go
// by the entry's text. DoChange comes last, so whoever it notifies finds the page already
// arranged.
void TConvertRowsSelectView::ConvertRowsChange(QObject* sender) {
  const bool part = Part.cbbConvertRows->currentIndex() != 0;
  Part.edtConvertRows->setVisible(part);
  Part.edtSkipRows->setVisible(part);
  Part.lblSkipRows->setVisible(part);
  DoChange(sender);
}

void TConvertRowsSelectView::ValueChange(QObject* sender) { DoChange(sender); }

void TConvertRowsSelectController::InitUI() {
  auto& part = CheckedCast<TConvertRowsSelectUIPackage>(*UIPart());
  SetView(std::make_unique<TConvertRowsSelectView>(part));
}

void TConvertRowsSelectController::SetOptions(TDataConvertModel* model) {
  TDataConvertController::SetOptions(model);
  // A null model clears the typed pointer too, which turns saving and loading into no-ops instead
  // of leaving them the former model.
  RowsOptions = model ? &CheckedCast<TConvertRowsSelectOptions>(*model) : nullptr;
}

void TConvertRowsSelectController::SaveViewToOptions() {
  if (!RowsOptions || !RowsView()) return;
  TConvertRowsSelectUIPackage& p = RowsView()->Part;
  RowsOptions->LoadRowsType = p.cbbConvertRows->currentText().toStdString();
  // "All" is stored as a count of 0 whatever the hidden edit still holds: with 100 in the edit,
  // "All" saves 0 and another entry saves 100. The comparison is case-sensitive, so the combo box
  // entry must be spelled exactly this way.
  RowsOptions->LoadRows = RowsOptions->LoadRowsType == "All" ? 0 : p.edtConvertRows->value();
  RowsOptions->SkipRows = p.edtSkipRows->value();
}

void TConvertRowsSelectController::LoadOptionsToView() {
  if (!RowsOptions || !RowsView()) return;
  TConvertRowsSelectView& v = *RowsView();
  TDataConvertView::TQuiet quiet(&v);
  // By default findText compares the whole text with case. A type the box does not offer gives -1
  // and leaves the choice and the visibility as they are, but both numbers below are still loaded.
  const int index = v.Part.cbbConvertRows->findText(QString::fromStdString(RowsOptions->LoadRowsType));
  if (index >= 0) {
    v.Part.cbbConvertRows->setCurrentIndex(index);
    if (LowerCase(RowsOptions->LoadRowsType) == "part") {
      v.Part.edtConvertRows->setVisible(true);
      v.Part.edtSkipRows->setVisible(true);
      v.Part.lblSkipRows->setVisible(true);
    }
  }
  // A spin box clamps to its range, so a stored number outside it shows as the nearest limit, and
  // the next save writes that limit into the model.
  v.Part.edtConvertRows->setValue(RowsOptions->LoadRows);
  v.Part.edtSkipRows->setValue(RowsOptions->SkipRows);
}

// ---- run settings

void TConvertMiscController::InitUI() {
  Part = &CheckedCast<TConvertMiscUIPackage>(*UIPart());
  Part->edtLogFile->SetDirectInput(false);
  if (Part->edtLogFile->Filter.empty()) Part->edtLogFile->Filter = "Log files (*.log)|*.log|All files (*.*)|*.*";
  Part->edtLogFile->DefaultExt = "log";
  SetControlEvent(Part->edtLogFile, "OnEditChange", [this](QObject* s) { LogFileChange(s); });
  // A new session shows its model's errors to allow (the run saves what is
  // shown).
  if (MiscOptions) Part->edtErrorsToAllow->setValue(MiscOptions->ErrorsToAllow);
  // The name holds the day but no time, so wizards opened on the same day propose the same file.
  // Loading a session replaces the proposal with the stored name.
  Part->edtLogFile->SetFileName(GetAppDataDir("Brindlecast") + QDate::currentDate().toString("yyyyMMdd").toStdString() + ".log");
}

void TConvertMiscController::SetOptions(TDataConvertModel* model) {
  TDataConvertController::SetOptions(model);
  MiscOptions = model ? &CheckedCast<TConvertMiscOptions>(*model) : nullptr;
}

void TConvertMiscController::SaveViewToOptions() {
  if (!MiscOptions || !Part) return;
  MiscOptions->ErrorsToAllow = Part->edtErrorsToAllow->value();
  MiscOptions->LogFile = Part->edtLogFile->FileName();
}

void TConvertMiscController::LoadOptionsToView() {
  if (!MiscOptions || !Part) return;
  Part->edtErrorsToAllow->setValue(MiscOptions->ErrorsToAllow);
  Part->edtLogFile->SetFileName(MiscOptions->LogFile);
}

void TConvertMiscController::LogFileChange(QObject*) {
  const std::string file = Part->edtLogFile->FileName();
  // Emptying the name below may raise this event again; the empty name then ends here without a
  // second message.
  if (file.empty()) return;
  const std::string failure = CheckFileCreatable(file);
  if (failure.empty()) return;
  UIServices().ShowMessage("Can not create log file \"" + file + "\": " + failure + ", please select another file.");
  Part->edtLogFile->SetFileName("");
}

// ---- the convert package

TConvertUIPackage::TConvertUIPackage(TConvertSessionObjectFactory& factory, const TConvertTypeOptions& options)
    : ConvertTypeOptions(options) {
  // ConvertTypeOptions is a reference, so the caller's options must outlive the package. Six parts
  // come from the factory, which is given the options; the rows and run settings parts need none
  // and are made directly. If a creation throws, the parts already made are freed with the
  // members.
  SourceAreaPackage = As<TPartUIPackage>(factory.NewSourceAreaUIPackage(options), "source area");
  DestAreaPackage = As<TPartUIPackage>(factory.NewDestAreaUIPackage(options), "destination area");
  ItemMapPackage = As<TPartUIPackage>(factory.NewItemMapUIPackage(options), "item map");
  FieldMapPackage = As<TPartUIPackage>(factory.NewFieldMapUIPackage(options), "field map");
  PreviewPackage = As<TPartUIPackage>(factory.NewPreviewUIPackage(options), "preview");
  RowsSelectPackage = std::make_unique<TConvertRowsSelectUIPackage>();
  ExecutePackage = As<TPartUIPackage>(factory.NewExecuteUIPackage(options), "execute");
  MiscPackage = std::make_unique<TConvertMiscUIPackage>();
}

TConvertUIPackage::~TConvertUIPackage() = default;

void TConvertUIPackage::Bind(QWidget* page) {
  SourceAreaPackage->Bind(page);
  DestAreaPackage->Bind(page);
  ItemMapPackage->Bind(page);
  FieldMapPackage->Bind(page);
  PreviewPackage->Bind(page);
  RowsSelectPackage->Bind(page);
  ExecutePackage->Bind(page);
  MiscPackage->Bind(page);
}

// ---- the many-to-many package

void ShareItemMapColumnConfig(TPartUIPackage* executePart, TPartUIPackage* itemMapPart) {
  auto* execute = dynamic_cast<TNItemConvertExecuteUIPackage*>(executePart);
  auto* itemMap = dynamic_cast<TItemMapUIPackage*>(itemMapPart);
  // A part of another kind, or a null one, makes its cast null, and nothing is shared.
  if (!execute || !itemMap || !execute->GridBatchOutputPackage) return;
  // The grid gets a bare pointer while the item map part keeps the layout. ExecutePackage is
  // declared after ItemMapPackage and so destroyed before it, which keeps the layout alive as long
  // as the run part.
  execute->GridBatchOutputPackage->SetColumnConfig(itemMap->ColumnConfig.get());
}

TBatchConvertUIPackage::TBatchConvertUIPackage(TConvertSessionObjectFactory& factory,
                                               const TConvertTypeOptions& options)
    : TConvertUIPackage(factory, options) {
  ShareItemMapColumnConfig(ExecutePackage.get(), ItemMapPackage.get());
}

// ---- registration

#include "ui/framework/UItemMapUIPackage.h"
#include "ui/shell/USessionSaveDlg.h"
#include "ui/wizards/U1To1Wizard.h"
#include "ui/wizards/UConvertSessionViewConfiguration.h"
#include "ui/wizards/UNTo1Wizard.h"
#include "ui/wizards/UNToNWizard.h"

namespace {
// Each wizard gets its own clone of the options. Create is a separate step because it calls
// virtual methods the subclasses implement, which the base constructor could not reach. Factory is
// set before it, or Create would fall back to the process's factory.
template <class W>
std::unique_ptr<TObject> NewWizardOf(const TSessionObjectArgs& a) {
  if (!a.ConvertTypeOptions) throw Exception("No convert type options for the wizard");
  auto wizard = std::make_unique<W>(TConvertTypeOptions::Clone(*a.ConvertTypeOptions));
  wizard->Factory = a.Factory;
  wizard->Create();
  return wizard;
}
}  // namespace

void RegisterConvertUIClasses() {
  using F = TConvertSessionObjectFactory;
  F::RegisterCreator("T1To1Wizard", NewWizardOf<T1To1Wizard>);
  F::RegisterCreator("TNTo1Wizard", NewWizardOf<TNTo1Wizard>);
  F::RegisterCreator("TNToNWizard", NewWizardOf<TNToNWizard>);
  F::RegisterCreator("TConvertUIPackage", [](const TSessionObjectArgs& a) -> std::unique_ptr<TObject> {
    if (!a.Factory || !a.ConvertTypeOptions) throw Exception("No convert type options for the UI package");
    return std::make_unique<TConvertUIPackage>(*a.Factory, *a.ConvertTypeOptions);
  });
  F::RegisterCreator("TBatchConvertUIPackage", [](const TSessionObjectArgs& a) -> std::unique_ptr<TObject> {
    if (!a.Factory || !a.ConvertTypeOptions) throw Exception("No convert type options for the UI package");
    return std::make_unique<TBatchConvertUIPackage>(*a.Factory, *a.ConvertTypeOptions);
  });
  F::RegisterCreator("TConvertSessionViewConfiguration", [](const TSessionObjectArgs& a) -> std::unique_ptr<TObject> {
    // dynamic_cast of a null pointer gives null, so a missing session or package and one of the
    // wrong type end in the same exception. The configuration borrows both objects.
    auto* session = dynamic_cast<TConvertSession*>(a.Session);
    auto* package = dynamic_cast<TConvertUIPackage*>(a.UIPackage);
    if (!session || !package) throw Exception("No session or UI package for the view configuration");
    return std::make_unique<TConvertSessionViewConfiguration>(*session, *package);
  });
  F::RegisterCreator("TConvertExecuteUIPackage",
                     [](const TSessionObjectArgs&) { return std::make_unique<TConvertExecuteUIPackage>(); });
  F::RegisterCreator("TConvertSessionExecuteController",
                     [](const TSessionObjectArgs&) { return std::make_unique<TConvertSessionExecuteController>(); });
  F::RegisterCreator("TNullItemMapUIPackage",
                     [](const TSessionObjectArgs&) { return std::make_unique<TNullItemMapUIPackage>(); });
  F::RegisterCreator("TItemMapUIPackage",
                     [](const TSessionObjectArgs&) { return std::make_unique<TItemMapUIPackage>(); });
  F::RegisterCreator("TNullItemMapController",
                     [](const TSessionObjectArgs&) { return std::make_unique<TNullItemMapController>(); });
  F::RegisterCreator("TNullPreviewController",
                     [](const TSessionObjectArgs&) { return std::make_unique<TNullPreviewController>(); });
  RegisterSessionSaveDlg();
}
