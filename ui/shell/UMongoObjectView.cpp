/*
 * Shows one database as a tree, with its name at the root, a Collections folder below and a node
 * for each collection, and offers refresh, drop and view on it. SetObjectFactory rebuilds the tree
 * and loads the names, and a successful drop loads them again through Refresh. Server calls run
 * off the window's thread while the window still answers, so the tree can change during a call and
 * its nodes are looked up again afterwards. TreeChange derives the state of the drop and view
 * items from the selection.
 */
#include "ui/shell/UMongoObjectView.h"

#include <exception>

#include "core/UException.h"
#include "mongo/UMongoDictionary.h"
#include "mongo/UMongoObjectFactory.h"
#include "mongo/UMongoUtil.h"
#include "ui/framework/UBusyCursor.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/shell/UMongoQueryForm.h"
#include "ui/shell/UShellWorker.h"

namespace {
// Depth is the number of ancestors: the database has 0, the Collections folder 1 and a collection
// 2.
constexpr int CollectionLevel = 2;

int LevelOf(const QTreeWidgetItem* item) {
  int level = 0;
  for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent()) ++level;
  return level;
}
}  // namespace

TMongoObjectView::TMongoObjectView(QTreeWidget* tree, const std::vector<QIcon>* images, QMenu* popupMenu)
    : QObject(tree), FTree(tree), FImages(images), FPopupMenu(popupMenu) {}

// An index beyond the list, or no list at all, gives an empty icon, so the node merely lacks its
// picture.
QIcon TMongoObjectView::Image(size_t index) const {
  return FImages && index < FImages->size() ? (*FImages)[index] : QIcon();
}

// With a null factory the root has an empty caption and LoadCollections stops once the folder is
// emptied, without asking a server.
void TMongoObjectView::SetObjectFactory(TMongoObjectFactory* factory) {
  FObjectFactory = factory;
  FDictionary = factory ? &factory->Dictionary() : nullptr;
  BuildTree();
  Refresh();
}

void TMongoObjectView::BuildTree() {
  // The tree is rebuilt for each factory, but its signals are connected once; a second connection
  // would run OnViewCollection twice for one double click.
  if (!FTreeEventsSet) {
    FTreeEventsSet = true;
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this] { TreeChange(); });
    connect(FTree, &QTreeWidget::itemSelectionChanged, this, [this] { TreeChange(); });
    connect(FTree, &QTreeWidget::itemDoubleClicked, this, [this] {
      if (OnViewCollection) OnViewCollection();
    });
    FTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
      // A right click first makes the node under the pointer current, so the menu's commands act
      // on that node and not on the one chosen before.
      if (QTreeWidgetItem* item = FTree->itemAt(position)) FTree->setCurrentItem(item);
      FPopupMenu->popup(FTree->viewport()->mapToGlobal(position));
    });
  }
  CreatePopupItems();
  // A logoff disabled Refresh; a new logon has a tree to refresh again.
  FRefreshItem->setEnabled(true);
  FTree->clear();
  auto* root = new QTreeWidgetItem(FTree, {QString::fromStdString(FDictionary ? FDictionary->GetDatabaseName() : "")});
  root->setIcon(0, Image(0));
  auto* folder = new QTreeWidgetItem(root, {"Collections"});
  folder->setIcon(0, Image(1));
  folder->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  TreeChange();
}

void TMongoObjectView::CreatePopupItems() {
  if (FRefreshItem) return;
  // The new items go before what the menu already holds, in the order they are added; with an
  // empty menu first is null and insertAction appends.
  QAction* first = FPopupMenu->actions().isEmpty() ? nullptr : FPopupMenu->actions().first();
  auto add = [&](const char* name, const QString& caption) {
    auto* item = new QAction(caption, FPopupMenu);
    item->setObjectName(name);
    item->setToolTip(caption);
    FPopupMenu->insertAction(first, item);
    return item;
  };
  FRefreshItem = add("mniRefresh", "Refresh");
  FRefreshItem->setToolTip("Refresh Object Tree");
  FDropItem = add("mniDropCollection", "Drop Collection");
  FViewItem = add("mniViewCollection", "View Collection");
  connect(FRefreshItem, &QAction::triggered, this, [this] { Refresh(); });
  connect(FDropItem, &QAction::triggered, this, [this] { DropCollectionClick(); });
  connect(FViewItem, &QAction::triggered, this, [this] {
    if (OnViewCollection) OnViewCollection();
  });
}

void TMongoObjectView::Refresh() {
  // The list is on its way already (the window waits on the server).
  if (ShellServerWaiting()) return;
  try {
    LoadCollections();
  } catch (const Exception& e) {
    // A server that is gone or does not answer in time: said in a box, and
    // the window goes on.
    QtUIServices().ShowError(e.Message());
  }
  FTree->scrollToTop();
}

QTreeWidgetItem* TMongoObjectView::CollectionsNode() const {
  QTreeWidgetItem* root = FTree->topLevelItemCount() > 0 ? FTree->topLevelItem(0) : nullptr;
  if (!root) return nullptr;
  for (int i = 0; i < root->childCount(); ++i)
    if (root->child(i)->text(0) == "Collections") return root->child(i);
  return nullptr;
}

void TMongoObjectView::LoadCollections() {
  QTreeWidgetItem* folder = CollectionsNode();
  if (!folder) return;
  qDeleteAll(folder->takeChildren());
  TreeChange();
  if (!FDictionary) return;
  // The server is asked off the window's thread; meanwhile the folder says
  // that it waits, and the window answers.
  auto* waiting = new QTreeWidgetItem(folder, {QString::fromStdString(WaitingText)});
  // The waiting row sits at the collection level; without flags it cannot be selected, so
  // GetSelectedCollection never returns its text as a name.
  waiting->setFlags(Qt::NoItemFlags);
  FTree->expandAll();
  TStringList names;
  // The worker uses the dictionary that was current when the load began, even if the member is set
  // anew during the wait.
  TMongoDictionary* dictionary = FDictionary;
  std::exception_ptr failure;
  {
    TBusyCursor busy;
    try {
      WaitOffUIThread([&] { names = dictionary->GetCollectionNames(); });
    } catch (...) {
      // The failure is held back until the waiting row is gone, then rethrown for Refresh to show;
      // the folder is left empty.
      failure = std::current_exception();
    }
  }
  // The tree may have been cleared meanwhile (the server found gone).
  folder = CollectionsNode();
  const QList<QTreeWidgetItem*> shownBefore = folder ? folder->takeChildren() : QList<QTreeWidgetItem*>();
  if (folder && !failure) {
    QList<QTreeWidgetItem*> nodes;
    nodes.reserve(qsizetype(names.size()));
    for (const std::string& name : names) {
      auto* node = new QTreeWidgetItem({QString::fromStdString(name)});
      node->setIcon(0, Image(3));
      nodes << node;
    }
    folder->addChildren(nodes);
    FTree->expandAll();
  }
  qDeleteAll(shownBefore);
  if (failure) std::rethrow_exception(failure);
}

// The current item can be unselected, so both are checked; the folder, at depth 1, gives an empty
// string like no selection does.
std::string TMongoObjectView::GetSelectedCollection() const {
  QTreeWidgetItem* item = FTree->currentItem();
  if (!item || !item->isSelected() || LevelOf(item) != CollectionLevel) return std::string();
  return item->text(0).toStdString();
}

void TMongoObjectView::TreeChange() {
  if (!FDropItem) return;
  const bool collection = !GetSelectedCollection().empty();
  FDropItem->setEnabled(collection);
  FViewItem->setEnabled(collection);
}

void TMongoObjectView::DropCollectionClick() {
  // The name is taken before the question and the stopping of fetches, so a later change of
  // selection cannot change which collection is dropped.
  const std::string name = GetSelectedCollection();
  if (name.empty()) {
    QtUIServices().ShowMessage("Please select a collection.");
    return;
  }
  if (ShellServerWaiting()) return;
  if (!QtUIServices().ConfirmOk("Drop collection " + name + "?")) return;
  // A query window may be fetching from the collection: it stops first.
  TMongoQueryForm::AfterFetchesStopped(this, [this, name] { DropCollectionNamed(name); });
}

void TMongoObjectView::DropCollectionNamed(const std::string& name) {
  const bool dropped = GuardUserInput("Drop collection " + name, [&] {
    // Checked when the drop actually starts, since the connection may have changed after the
    // click.
    if (!FObjectFactory || !FObjectFactory->Connection().Wire) throw Exception("Not connected to a MongoDB server.");
    TMongoConnection& connection = FObjectFactory->Connection();
    TBusyCursor busy;
    WaitOffUIThread([&] { DropCollection(connection.LiveWire(), name); });
  });
  if (dropped) Refresh();
}

void TMongoObjectView::Clear() {
  FTree->clear();
  for (QAction* item : {FRefreshItem, FDropItem, FViewItem})
    if (item) item->setEnabled(false);
}
