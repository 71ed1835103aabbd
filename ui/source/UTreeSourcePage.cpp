/*
 * Fills a source page from one data file. LoadFile clears the page, has the subclass read the file
 * on another thread, then adds the root, selects it, reads its children and opens it; deeper nodes
 * are read when they open. Choosing a node sets the data item path, and node and sub-level changes
 * both go through ShowData to the subclass's ReadPreview before DoChange reports them. FQuietTree
 * mutes the tree's events, FLoadingFile holds reports back during a load, and FLoadAgain remembers
 * a file given while another is being read. Data is shown only while FLoadedFile is set and
 * FFileFailed is clear.
 */
#include "ui/source/UTreeSourcePage.h"

#include <malloc.h>


#include "core/UFileUtil.h"
#include "core/USysUtils.h"
#include "sources/UBlockTextReader.h"
#include "sources/UFileReader.h"
#include "ui/framework/UBusyCursor.h"
#include "ui/framework/UPageRead.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/framework/UUIPackage.h"
#include "ui/framework/UWizardDlg.h"
#include "ui/source/USourcePageShape.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
// Set on a node once its children were read.
constexpr int LoadedRole = Qt::UserRole + 1;
// Counts a scope in (the tree's own signals are ignored while it is).
struct TCount {
  // A count, not a flag, so that scopes can nest: when an inner one ends, N falls from 2 to 1 and
  // the outer one still holds.
  int& N;
  explicit TCount(int& n) : N(n) { ++N; }
  ~TCount() { --N; }
};
}  // namespace

// ---- package

void TTreeSourceUIPackage::BindTree(QWidget* page, bool valueNode) {
  DataFileLabel = FindControl<QLabel>(page, "lblDataFile");
  DataFile = BindFileBox(page, TFileBoxPage::Tree, SetType).DataFile;
  ShowAs = FindControl<QComboBox>(page, "cbbShowAs");
  FileContent = FindControl<QPlainTextEdit>(page, "edtFileContent");
  Nodes = FindControl<QTreeWidget>(page, "tvNodes");
  SubLevel = FindControl<QComboBox>(page, "cbbSublevel");
  // Stays null on a page without this label, which is why ClearPreview tests it.
  if (valueNode) ValueNode = FindControl<QLabel>(page, "lblValueNode");
  Rows = FindControl<QLabel>(page, "lblRows");
  Grid = FindControl<QTableWidget>(page, "grdSheet");
}

// ---- view

TTreeSourceView::TTreeSourceView(TTreeSourceUIPackage& package) : Package(package) {
  TTreeSourceUIPackage& p = Package;
  SetControlEvent(p.DataFile, "OnEditChange", [this](QObject*) { FileChosen(); });
  SetControlEvent(p.ShowAs, "OnChange", [this](QObject*) { ShowAsChanged(); });
  SetControlEvent(p.Nodes, "OnChange", [this](QObject*) { NodeChanged(); });
  SetControlEvent(p.SubLevel, "OnChange", [this](QObject*) { SublevelChanged(); });
  // A node opens: its children are read then (the tree's own signal; this
  // event is never switched off).
  QObject::connect(p.Nodes, &QTreeWidget::itemExpanded, p.Nodes, [this](QTreeWidgetItem* node) { NodeExpanded(node); });
  RegisterEvent(p.DataFile, "OnEditChange");
  RegisterEvent(p.Nodes, "OnChange");
  RegisterEvent(p.SubLevel, "OnChange");
  if (p.ShowAs->currentIndex() < 0 && p.ShowAs->count() > 0) p.ShowAs->setCurrentIndex(0);
  if (p.SubLevel->currentIndex() < 0 && p.SubLevel->count() > 0) p.SubLevel->setCurrentIndex(0);
  // Called directly because the combo fires nothing when its entry was already chosen, and the
  // tree and the text must match it from the start.
  ShowAsChanged();
}

std::string TTreeSourceView::FileName() const { return Package.DataFile ? Package.DataFile->FileName() : ""; }

// Goes by the entry's text, not its index: " 3 " gives 3, while an empty text, "abc", "0" and "-2"
// all give 1.
int32_t TTreeSourceView::Sublevel() const {
  bool ok = false;
  const int n = Package.SubLevel->currentText().trimmed().toInt(&ok);
  return ok && n > 0 ? n : 1;
}

QTreeWidgetItem* TTreeSourceView::Root() const { return Package.Nodes->topLevelItem(0); }

// Climbs to the root, whose text starts the path, and adds one ChildPath step per level on the way
// back. For root, a, b that is ChildPath(ChildPath(root, a), b), so the subclass decides how the
// steps are joined.
std::string TTreeSourceView::NodePath(QTreeWidgetItem* node) const {
  if (!node) return std::string();
  QTreeWidgetItem* parent = node->parent();
  if (!parent) return S(node->text(0));
  return ChildPath(NodePath(parent), node);
}

// Finds only children that were already read, so LoadChildren has to run on the node first. Of
// several children with the same text the first one wins.
QTreeWidgetItem* TTreeSourceView::ChildByText(QTreeWidgetItem* node, const std::string& text) {
  if (!node) return nullptr;
  const QString t = Q(text);
  for (int i = 0; i < node->childCount(); ++i)
    if (node->child(i)->text(0) == t) return node->child(i);
  return nullptr;
}

void TTreeSourceView::FocusFileBox() {
  if (!Package.DataFile) return;
  if (QLineEdit* edit = Package.DataFile->LineEdit()) edit->setFocus();
  else Package.DataFile->setFocus();
}

void TTreeSourceView::ClearPreview() {
  Package.Grid->clear();
  // The grid's clear() drops cells and headers but keeps the dimensions, so both counts are set to
  // 0 too.
  Package.Grid->setRowCount(0);
  Package.Grid->setColumnCount(0);
  Package.Rows->clear();
  if (Package.ValueNode) Package.ValueNode->clear();
  if (Package.LeftOut) {
    Package.LeftOut->clear();
    Package.LeftOut->hide();
  }
}

// A failure marks the whole file as failed: ShowData and SetDataItem then show nothing until
// LoadFile resets the flag.
bool TTreeSourceView::Guard(const std::function<void()>& work) {
  if (GuardUserInput(FLoadedFile, work)) return true;
  FFileFailed = true;
  ClearPreview();
  return false;
}

void TTreeSourceView::SetFileName(const std::string& name) {
  if (Package.DataFile) {
    // The box's own event would load the file a second time.
    const TNotifyEvent chosen = GetControlEvent(Package.DataFile, "OnEditChange");
    SetControlEvent(Package.DataFile, "OnEditChange", {});
    Package.DataFile->SetFileName(name);
    SetControlEvent(Package.DataFile, "OnEditChange", chosen);
  }
  // Unlike in FileChosen, an empty name is passed on too; LoadFile then just clears the page.
  LoadFile();
}

void TTreeSourceView::FileChosen() {
  if (Trim(FileName()).empty()) return;
  LoadFile();
  // A file that is missing or cannot be read changes nothing in the model
  // (its reading would fail there again).
  if (FiresChangeOnFileChosen() && !FLoadedFile.empty() && !FFileFailed) DoChange(Package.DataFile);
}

TTreeSourceView::~TTreeSourceView() {
  // The subclass's readers and what it read ahead are gone by now; the
  // allocator keeps freed pages of a big parse unless asked to return them.
  malloc_trim(0);
}

QString TTreeSourceView::ReadingText(int percent) { return TPageRead::ProgressText(percent); }

// Ends in one of three ways: true with rootText set, false with FReadStopped set, or an exception
// passed on to the Guard in LoadFile. Only the first keeps what ReadAhead gathered. The work
// captures file and text by reference, which relies on Run returning only after its thread has
// ended.
bool TTreeSourceView::ReadOffThread(const std::string& file, std::string& rootText) {
  DropReadAhead();
  FReadStopped = false;
  std::string text;
  bool read = false;
  try {
    read = FRead.Run(Package.Nodes, Package.Rows, {Package.DataFile, Package.Nodes, Package.SubLevel},
                     [this, &file, &text](TReadWatch& watch) {
                       // The file view's line count, so that showing it later reads nothing.
                       (void)TFileLineCountCache::GetLineCount(file);
                       watch.Step(0);
                       ReadAhead(file, watch);
                       text = ReadRootText();
                     });
  } catch (...) {
    DropReadAhead();
    throw;
  }
  if (!read) {
    FReadStopped = true;
    DropReadAhead();
    return false;
  }
  rootText = text;
  return true;
}

void TTreeSourceView::ReleaseFile() {
  {
    TCount quiet(FQuietTree);
    Package.Nodes->clear();
  }
  Package.FileContent->clear();
  ClearPreview();
  FLoadedFile.clear();
  FDataItem.clear();
  FShownColumns = -1;
  DropReadAhead();
  ReleaseReaders();
  // Comes last, since only memory freed by the steps above can be handed back.
  malloc_trim(0);
}

void TTreeSourceView::ShowFileText(const std::string& file) {
  const int64_t lines = TFileLineCountCache::GetLineCount(file);
  Package.FileContent->setPlainText(Q(GetFilePreviewText(file, lines)));
}

// Can be entered again while it runs, because window events go on during the read. The inner call
// only sets FLoadAgain and stops the read; the outer call then starts over with the name in the
// box. If B and then C are given while A is read, only C is loaded.
void TTreeSourceView::LoadFile() {
  if (FRead.Reading()) {
    // Read once the current read, stopped now, has ended.
    FLoadAgain = true;
    FRead.Stop();
    return;
  }
  FLoadAgain = false;
  const std::string name = Trim(FileName());
  {
    TCount quiet(FQuietTree);
    Package.Nodes->clear();
  }
  Package.FileContent->clear();
  ClearPreview();
  FFileFailed = false;
  FShownColumns = -1;
  FLoadedFile.clear();
  FDataItem.clear();
  if (name.empty()) return;
  if (!FileExists(name)) {
    if (MissingFileFocus()) FocusFileBox();
    QtUIServices().ShowMessage(MissingFileText(name));
    return;
  }
  TBusyCursor busy;
  // Set before the read, because Guard passes this name on for the error box.
  FLoadedFile = name;
  auto failed = [this] {
    {
      TCount quiet(FQuietTree);
      Package.Nodes->clear();
    }
    ClearPreview();
    FDataItem.clear();
  };
  std::string rootText;
  bool read = false;
  // If the read raised, readOk is false; if it was stopped, readOk is true and read stays false.
  const bool readOk = Guard([&] { read = ReadOffThread(name, rootText); });
  if (FLoadAgain) {
    // Another file came meanwhile: only its read fills the page.
    FReadStopped = false;
    DropReadAhead();
    return LoadFile();
  }
  if (readOk && !read) {
    // Stopped by Back or Cancel: the page holds no file.
    FLoadedFile.clear();
    return failed();
  }
  // The text is shown even when the read failed, and the failed lambda leaves it in place, so only
  // the tree and the preview end up empty.
  if (!Guard([&] { ShowFileText(name); }) || !readOk) return failed();
  auto* root = new QTreeWidgetItem(QStringList{Q(rootText)});
  // Shows the expander although no child exists yet; without it an unread node would offer nothing
  // to open.
  root->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  {
    TCount quiet(FQuietTree);
    Package.Nodes->addTopLevelItem(root);
  }
  FDataItem = rootText;
  FChangePending = false;
  {
    // SelectNode runs with the tree's events on, so NodeChanged shows the preview but only notes
    // the change in FChangePending. If that preview fails, FFileFailed is set and the expansion is
    // skipped.
    TCount loading(FLoadingFile);
    SelectNode(root);
    if (!FFileFailed && Guard([&] { LoadChildren(root); })) {
      {
        TCount quiet(FQuietTree);
        root->setExpanded(true);
      }
      RootExpanded(root);
    }
  }
  if (FFileFailed) return failed();
  Package.Nodes->scrollToTop();
  if (FChangePending) DoChange(Package.Nodes);
  FChangePending = false;
}

void TTreeSourceView::LoadChildren(QTreeWidgetItem* node) {
  // The role is needed beside the child count: a node that was read and has no children would
  // otherwise be read again at each opening.
  if (!node || node->childCount() > 0 || node->data(0, LoadedRole).toBool()) return;
  ++FChildReads;
  const TStringList texts = ReadChildTexts(NodePath(node));
  // Marked only after the read returned, so a node whose read raised can be tried again.
  node->setData(0, LoadedRole, true);
  if (texts.empty()) {
    node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    return;
  }
  TCount quiet(FQuietTree);
  for (const std::string& text : texts) {
    auto* child = new QTreeWidgetItem(node, QStringList{Q(text)});
    child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }
}

void TTreeSourceView::ExpandNode(QTreeWidgetItem* node) {
  if (!node) return;
  // Must come before the quiet expansion, during which NodeExpanded does nothing and would not
  // read the children.
  LoadChildren(node);
  TCount quiet(FQuietTree);
  node->setExpanded(true);
}

void TTreeSourceView::SelectQuietly(QTreeWidgetItem* node) {
  TCount quiet(FQuietTree);
  Package.Nodes->setCurrentItem(node);
}

void TTreeSourceView::SelectNode(QTreeWidgetItem* node) {
  if (Package.Nodes->currentItem() == node) return;
  // The tree's change event runs when it is on.
  Package.Nodes->setCurrentItem(node);
}

void TTreeSourceView::NodeChanged() {
  if (FQuietTree) return;
  QTreeWidgetItem* node = Package.Nodes->currentItem();
  if (!node) return;
  // Set before ShowData, because the preview is read at this path. If the preview fails, no change
  // is reported.
  FDataItem = NodePath(node);
  if (!ShowData()) return;
  // While a file loads, the choices it makes (the root, then maybe its only
  // child) are reported once, at the end.
  if (FLoadingFile) FChangePending = true;
  else DoChange(Package.Nodes);
}

void TTreeSourceView::NodeExpanded(QTreeWidgetItem* node) {
  if (FQuietTree || !node) return;
  // Uses GuardUserInput and not Guard, so one node that cannot be read leaves the rest of the tree
  // and the preview standing.
  if (!GuardUserInput(FLoadedFile, [&] { LoadChildren(node); })) return;
  // That a node has no children is known only after the read, so it is folded again.
  if (node->childCount() == 0) node->setExpanded(false);
  SelectNode(node);
}

bool TTreeSourceView::ShowData() {
  if (FLoadedFile.empty() || FFileFailed) return false;
  return Guard([&] { ReadPreview(); });
}

void TTreeSourceView::ShowAsChanged() {
  // Any other entry, or none, shows the file's text.
  const bool structure = Package.ShowAs->currentText() == "Struct";
  Package.Nodes->setVisible(structure);
  Package.FileContent->setVisible(!structure);
}

void TTreeSourceView::SublevelChanged() {
  if (Trim(FileName()).empty()) return;
  if (ShowData()) DoChange(Package.SubLevel);
}

void TTreeSourceView::SelectSublevel(int32_t level) {
  QComboBox* box = Package.SubLevel;
  const QString text = QString::number(level);
  int at = box->findText(text, Qt::MatchExactly);
  if (at < 0) {
    // A saved level the list lacks joins it, so the page, the session and a
    // run agree on one level.
    box->addItem(text);
    // The new entry is the last one: with "1" to "5" in the list, level 7 lands at index 5.
    at = box->count() - 1;
  }
  box->setCurrentIndex(at);
}

void TTreeSourceView::SetSublevel(int32_t level) {
  SelectSublevel(level);
  ShowData();
}

void TTreeSourceView::SetDataItem(const std::string& path) {
  // Kept even when no file is loaded, so saving the page gives back the path it was given.
  FDataItem = path;
  if (FLoadedFile.empty() || FFileFailed) return;
  QTreeWidgetItem* root = Root();
  if (root) {
    if (!Guard([&] { ExpandNode(root); })) return;
    if (!Guard([&] { WalkPath(Trim(path)); })) return;
  }
  // Set again because WalkPath may select a node, and NodeChanged would then have put that node's
  // path here.
  FDataItem = path;
  ShowData();
}

bool TTreeSourceView::Validate() {
  if (!Package.DataFile || !Package.DataFile->isEnabled()) return true;
  const std::string name = Trim(FileName());
  if (name.empty()) {
    FocusFileBox();
    QtUIServices().ShowMessage("Please select data file.");
    return false;
  }
  if (!FileExists(name)) {
    if (MissingFileFocus()) FocusFileBox();
    QtUIServices().ShowMessage(MissingFileText(name));
    return false;
  }
  return true;
}
