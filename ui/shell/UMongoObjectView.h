#pragma once
// The logged-on database as a tree: the database, a "Collections" folder
// and one node per collection; the tree's pop-up menu gets Refresh, Drop
// Collection and View Collection at its top.
#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

class TMongoObjectFactory;
class TMongoDictionary;

class TMongoObjectView : public QObject {
  Q_OBJECT
 public:
  // Node images: 0 database, 1 folder, 3 collection.
  TMongoObjectView(QTreeWidget* tree, const std::vector<QIcon>* images, QMenu* popupMenu);

  // "View Collection" and a double click.
  std::function<void()> OnViewCollection;

  // Keeps the factory and its dictionary, builds the tree and lists the
  // collections.
  void SetObjectFactory(TMongoObjectFactory* factory);
  void BuildTree();
  void CreatePopupItems();
  // Lists the collections again, asking the server off the window's
  // thread: the folder shows WaitingText and the busy cursor until the
  // answer is there, and the window answers meanwhile. Does nothing while
  // the window waits on the server already.
  void Refresh();
  static constexpr const char* WaitingText = "Waiting for the server...";
  void LoadCollections();
  // The selected node's text when it is a collection (level 2), else "".
  std::string GetSelectedCollection() const;
  void TreeChange();
  // Asks, drops the selected collection and lists again.
  void DropCollectionClick();
  // Drops the collection (no question) and refreshes the tree.
  void DropCollectionNamed(const std::string& name);
  // After a logoff: an empty tree and the three items disabled.
  void Clear();

  QAction* RefreshItem() const { return FRefreshItem; }
  QAction* DropItem() const { return FDropItem; }
  QAction* ViewItem() const { return FViewItem; }

 private:
  QTreeWidgetItem* CollectionsNode() const;
  QIcon Image(size_t index) const;

  QTreeWidget* FTree;
  const std::vector<QIcon>* FImages;
  QMenu* FPopupMenu;
  TMongoObjectFactory* FObjectFactory = nullptr;
  TMongoDictionary* FDictionary = nullptr;
  QAction* FRefreshItem = nullptr;
  QAction* FDropItem = nullptr;
  QAction* FViewItem = nullptr;
  bool FTreeEventsSet = false;
};
