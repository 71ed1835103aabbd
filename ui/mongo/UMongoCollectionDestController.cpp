/*
 * Keeps the destination page of one collection in step with its options. Typing restarts a timer;
 * its timeout, a pick or the end of editing leads to CollectionSettled, which passes a name on
 * when it differs from FReported. The controller then saves the view, has the options read the
 * collection from the server and calls its own OnChange. Names written by the program go through
 * SetCollection, which marks them as reported so that they do not come back as user changes.
 */
#include "ui/mongo/UMongoCollectionDestController.h"

#include <QLineEdit>

#include "core/UConvertSessionObjectFactory.h"
#include "core/URttiUtil.h"
#include "core/USysUtils.h"
#include "mongo/UMongoCollectionName.h"
#include "mongo/UMongoConvertApp.h"
#include "mongo/UMongoDictionary.h"
#include "mongo/UMongoObjectFactory.h"
#include "ui/framework/UBusyCursor.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/mongo/UMongoCollectionFieldMapController.h"
#include "ui/mongo/UMongoServerWait.h"
#include "ui/shell/UMongoQueryForm.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

void TMongoCollectionDestUIPackage::Bind(QWidget* page) {
  CollectionBox = FindControl<QComboBox>(page, "cbbDestCollection");
  LoadTypeBox = FindControl<QComboBox>(page, "cbbLoadType");
  // Stays null on a page without the label, and ShowRefused then does nothing.
  RefusedLabel = page->findChild<QLabel*>("lblCollectionRefused");
}

// ---- view

TMongoCollectionDestView::TMongoCollectionDestView(TMongoCollectionDestUIPackage& package) : Package(package) {
  QComboBox* box = Package.CollectionBox;
  FTypingTimer.setSingleShot(true);
  FTypingTimer.setInterval(TypingPauseMs);
  QObject::connect(&FTypingTimer, &QTimer::timeout, [this] { CollectionSettled(); });
  // Every pick or keystroke restarts the pause; a pick or the end of the
  // editing settles the name at once.
  SetControlEvent(box, "OnChange", [this](QObject*) { FTypingTimer.start(); });
  // The import type is reported at once, with its box as sender; DestViewChanged tells this change
  // from a collection change by that sender.
  SetControlEvent(Package.LoadTypeBox, "OnChange", [this](QObject* sender) { DoChange(sender); });
  RegisterEvent(box, "OnChange");
  RegisterEvent(Package.LoadTypeBox, "OnChange");
  FPicked = QObject::connect(box, &QComboBox::activated, [this](int) { CollectionSettled(); });
  // A combo box has a line edit only while it is editable.
  if (box->lineEdit())
    FFinished = QObject::connect(box->lineEdit(), &QLineEdit::editingFinished, [this] { CollectionSettled(); });
  if (TargetMongoObjectFactory) FDictionary = &TargetMongoObjectFactory->Dictionary();
  LoadCollectionNames();
}

// The two connections capture this view and belong to page widgets that can outlive it, so they
// are cut here.
TMongoCollectionDestView::~TMongoCollectionDestView() {
  QObject::disconnect(FPicked);
  QObject::disconnect(FFinished);
}

bool TMongoCollectionDestView::BoxEventsOn() const {
  return static_cast<bool>(GetControlEvent(Package.CollectionBox, "OnChange"));
}

void TMongoCollectionDestView::CollectionSettled() {
  FTypingTimer.stop();
  // Shown before the early returns, so the note under the box follows the text even when no change
  // is reported.
  ShowRefused();
  if (!BoxEventsOn()) return;
  const std::string name = GetCollection();
  if (name == FReported) return;
  // Recorded before DoChange for two reasons: a second signal for the same name, such as
  // editingFinished after a pick, finds nothing new, and a ForgetReported called during DoChange
  // is not overwritten afterwards.
  FReported = name;
  DoChange(Package.CollectionBox);
}

void TMongoCollectionDestView::CommitTyping() { CollectionSettled(); }

void TMongoCollectionDestView::ForgetReported() { FReported.clear(); }

void TMongoCollectionDestView::LoadCollectionNames() {
  QComboBox* box = Package.CollectionBox;
  // Clearing the list also clears the edit text, and the first item added becomes the current one,
  // so the text is kept here and written back on both paths.
  const QString text = box->currentText();
  box->clear();
  if (!FDictionary || !FDictionary->Connection() || !FDictionary->Connection()->Wire) {
    box->setEditText(text);
    return;
  }
  TStringList names;
  GuardServerWait(box, "Collections of " + FDictionary->GetDatabaseName(),
                  [&] { names = FDictionary->GetCollectionNames(); });
  for (const std::string& name : names) box->addItem(Q(name));
  box->setEditText(text);
}

std::string TMongoCollectionDestView::GetCollection() const {
  return Package.CollectionBox->currentText().toStdString();
}

void TMongoCollectionDestView::SetCollection(const std::string& name) {
  QComboBox* box = Package.CollectionBox;
  const QSignalBlocker block(box);
  // The match is case sensitive because "Orders" and "orders" are different collections. A name
  // that is not listed leaves the index alone and goes in as edit text.
  const int at = box->findText(Q(name), Qt::MatchFixedString | Qt::MatchCaseSensitive);
  if (at >= 0) box->setCurrentIndex(at);
  box->setEditText(Q(name));
  // A typing pause still running belongs to text that has just been replaced.
  FTypingTimer.stop();
  FReported = name;
  ShowRefused();
}

std::string TMongoCollectionDestView::GetLoadType() const {
  const int at = Package.LoadTypeBox->currentIndex();
  // No selected item, index -1, reads as an empty load type.
  return at < 0 ? std::string() : Package.LoadTypeBox->itemText(at).toStdString();
}

void TMongoCollectionDestView::SetLoadType(const std::string& text) {
  Package.LoadTypeBox->setCurrentIndex(Package.LoadTypeBox->findText(Q(text), Qt::MatchFixedString));
}

void TMongoCollectionDestView::ProposeCollection(const std::string& name) {
  SetCollection(name);
  // SetCollection has marked the name as reported, so settling would stay silent and the change is
  // raised directly. The null sender cannot be mistaken for the load type box, so the collection
  // is read.
  if (!GetCollection().empty()) DoChange(nullptr);
}

bool TMongoCollectionDestView::Validate() {
  // A name typed just before Next settles now, not later on another page
  // (where its field map would replace what the user set meanwhile).
  if (FTypingTimer.isActive()) CollectionSettled();
  // A name made of blanks alone counts as missing: three spaces trim to an empty text.
  if (Trim(GetCollection()).empty()) {
    QtUIServices().ShowMessage("Input collection name");
    Package.CollectionBox->setFocus();
    return false;
  }
  const std::string refused = RefusedText();
  ShowRefused();
  if (refused.empty()) return true;
  QtUIServices().ShowMessage(refused);
  Package.CollectionBox->setFocus();
  return false;
}

std::string TMongoCollectionDestView::RefusedText() const {
  const std::string name = GetCollection();
  const std::string database = FDictionary ? FDictionary->GetDatabaseName() : std::string();
  const std::string reason = CollectionNameRefusal(name, database);
  return reason.empty() ? std::string() : RefusedCollectionText(name, reason);
}

void TMongoCollectionDestView::ShowRefused() {
  QLabel* label = Package.RefusedLabel;
  if (!label) return;
  // A box left empty is said on Next, as before.
  const std::string text = GetCollection().empty() ? std::string() : RefusedText();
  label->setText(Q(text));
  label->setVisible(!text.empty());
}

// ---- controller

void TMongoCollectionDestController::SetOptions(TDataConvertModel* model) {
  TDestController::SetOptions(model);
  FDest = model ? &CheckedCast<TMongoCollectionDestOptions>(*model) : nullptr;
}

void TMongoCollectionDestController::InitUI() {
  FPackage = &CheckedCast<TMongoCollectionDestUIPackage>(*UIPart());
  auto view = std::make_unique<TMongoCollectionDestView>(*FPackage);
  // SetView takes over the view; this pointer is borrowed and valid while the base class keeps it.
  FDestView = view.get();
  SetView(std::move(view));
}

void TMongoCollectionDestController::InitUIForSubControllers() {
  // Runs after the view's change was hooked to ViewChanged: the page's own
  // handling takes its place.
  FDestView->OnChange = [this](QObject* sender) { DestViewChanged(sender); };
}

void TMongoCollectionDestController::DestViewChanged(QObject* sender) {
  if (Loading()) return;
  // The options must hold the new name before Refresh is called on them.
  SaveViewToOptions();
  if (!OnChange) return;
  // The import type names no other collection: the field map the user made
  // stays as it is.
  if (FPackage && sender == FPackage->LoadTypeBox) return;
  if (FDest) {
    // The server is asked off the window's thread. A failure is said and
    // goes no further; a wait given up (Back, Cancel) goes no further
    // either, and the name asks again when it settles next, even unchanged.
    bool read = false;
    if (!GuardUserInput("Collection " + FDest->Collection, [&] {
          read = TMongoServerWait::Run(FPackage ? FPackage->CollectionBox : nullptr, [&] { FDest->Refresh(); });
        }))
      return;
    // Reached with read still false when the wait was given up. A failure has already returned
    // above and leaves the name reported, so settling the same name again does not repeat the
    // request.
    if (!read) {
      FDestView->ForgetReported();
      return;
    }
  }
  OnChange(sender);
}

void TMongoCollectionDestController::LoadOptionsToView() {
  if (!FDest || !FDestView) return;
  TDataConvertView::TQuiet quiet(FDestView);
  FDestView->SetCollection(FDest->Collection);
  FDestView->SetLoadType(FDest->LoadType);
}

void TMongoCollectionDestController::SaveViewToOptions() {
  if (!FDest || !FDestView) return;
  FDest->Collection = FDestView->GetCollection();
  FDest->LoadType = FDestView->GetLoadType();
}

void TMongoCollectionDestController::SourceChanged() {
  if (!FDestView || !SourceOptions) return;
  FDestView->ProposeCollection(SourceOptions->ItemName);
}

void TMongoCollectionDestController::ViewData() {
  const std::string text = "db." + (FDest ? FDest->Collection : std::string()) + ".find()";
  TMongoQueryForm form;
  form.SetObjectFactory(TargetMongoObjectFactory);
  form.ShowModalQuery(text);
}

void RegisterMongoCollectionDestUIClasses() {
  TRttiUtil::RegisterClass<TMongoCollectionDestUIPackage>();
  TRttiUtil::RegisterClass<TMongoCollectionDestController>();
  TConvertSessionObjectFactory::RegisterCreator("TMongoCollectionFieldMapController", [](const TSessionObjectArgs&) {
    return std::make_unique<TMongoCollectionFieldMapController>();
  });
}
