#pragma once
// Keeps the tab bar over the document area in step with the document
// windows: one tab per window, matched by a per-window id that both carry
// (never by position), a tab pop-up menu to close or rename, and the rename
// dialog.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QTabBar>
#include <functional>

#include "ui/shell/UTabRenameDlg.h"

class TMDIPager : public QObject {
  Q_OBJECT
 public:
  // The property of a document window holding its id; tabs hold it as data.
  static constexpr const char* FormIdProperty = "FormId";
  using TFormMaker = std::function<QWidget*()>;

  TMDIPager(QWidget* mainWindow, QMdiArea* area, QTabBar* tabBar);
  ~TMDIPager() override;

  // Makes a document window with `make`, maximised, and its tab with the
  // caption; shows the tab bar. When anything fails: the "System Error"
  // box, no window and no tab; answers null.
  QMdiSubWindow* AddForm(const TFormMaker& make, const QString& caption);
  // Brings the active tab's window to the front.
  void ShowActiveForm();
  void SetActivePageIndex(int index);
  // A right click on the tab bar: the tab under the mouse becomes active
  // and is the one the menu acts on.
  void PageContextPopup(const QPoint& position);
  void RenameClick();
  void CloseClick();
  // Closes every document window, from the last to the first.
  void CloseAll();
  int GetPageCount() const { return FTabBar->count(); }

  QMenu* PopupMenu() const { return FPopupMenu; }
  QAction* RenameItem() const { return FRenameItem; }
  QAction* CloseItem() const { return FCloseItem; }
  TTabRenameDlg* RenameDlg() const { return FRenameDlg; }
  QTabBar* TabBar() const { return FTabBar; }
  // The document window of a tab.
  QMdiSubWindow* FormOfTab(int index) const;

 Q_SIGNALS:
  // A document window came or went.
  void FormsChanged();

 private:
  void ChildFormClose(quint64 id);
  int TabOfId(quint64 id) const;

  QWidget* FMainWindow;
  QMdiArea* FArea;
  QPointer<QTabBar> FTabBar;  // a window may outlive it while its frame goes
  QMenu* FPopupMenu;
  QAction* FRenameItem;
  QAction* FCloseItem;
  TTabRenameDlg* FRenameDlg;
  int FPopupIndex = -1;
  quint64 FNextId = 1;
};
