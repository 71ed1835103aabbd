/*
 * Adds, activates, renames and closes document windows together with their tabs. AddForm stamps a
 * fresh id on the window and on its tab, and the lookups between the two go through that id. A
 * change of the current tab brings its window forward, and a window that closes reports its id so
 * that its tab is removed. Code that adds or removes tabs blocks the tab bar's signals meanwhile,
 * so that a half-updated bar activates nothing.
 */
#include "ui/shell/UMDIPager.h"

#include <QCloseEvent>
#include <QVariant>

#include "core/UException.h"
#include "core/ULog.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/shell/model/USiteSettings.h"

namespace {
// A document window that tells the pager as soon as it has closed (its
// deletion follows later).
class TDocumentWindow : public QMdiSubWindow {
 public:
  std::function<void()> OnClosed;

 protected:
  // The base class goes first because the form inside may refuse to close. A refused event is not
  // reported, so that window keeps its tab.
  void closeEvent(QCloseEvent* event) override {
    QMdiSubWindow::closeEvent(event);
    if (event->isAccepted() && OnClosed) OnClosed();
  }
};
}  // namespace

TMDIPager::TMDIPager(QWidget* mainWindow, QMdiArea* area, QTabBar* tabBar)
    : QObject(mainWindow), FMainWindow(mainWindow), FArea(area), FTabBar(tabBar) {
  connect(FTabBar, &QTabBar::currentChanged, this, [this](int) { ShowActiveForm(); });
  FTabBar->setContextMenuPolicy(Qt::CustomContextMenu);
  FPopupMenu = new QMenu(FMainWindow);
  FPopupMenu->setObjectName("pmPage");
  FCloseItem = FPopupMenu->addAction("Close");
  FCloseItem->setObjectName("mniClose");
  FRenameItem = FPopupMenu->addAction("Rename");
  FRenameItem->setObjectName("mniRename");
  connect(FCloseItem, &QAction::triggered, this, [this] { CloseClick(); });
  connect(FRenameItem, &QAction::triggered, this, [this] { RenameClick(); });
  connect(FTabBar, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
    PageContextPopup(position);
    if (FPopupIndex >= 0) FPopupMenu->popup(FTabBar->mapToGlobal(position));
  });
  FRenameDlg = new TTabRenameDlg(FMainWindow);
}

TMDIPager::~TMDIPager() = default;

int TMDIPager::TabOfId(quint64 id) const {
  for (int i = 0; i < FTabBar->count(); ++i)
    if (FTabBar->tabData(i).toULongLong() == id) return i;
  return -1;
}

QMdiSubWindow* TMDIPager::FormOfTab(int index) const {
  if (index < 0 || index >= FTabBar->count()) return nullptr;
  const quint64 id = FTabBar->tabData(index).toULongLong();
  for (QMdiSubWindow* w : FArea->subWindowList())
    if (w->property(FormIdProperty).toULongLong() == id) return w;
  return nullptr;
}

QMdiSubWindow* TMDIPager::AddForm(const TFormMaker& make, const QString& caption) {
  QWidget* form = nullptr;
  QMdiSubWindow* window = nullptr;
  try {
    form = make();
    if (!form) throw Exception("no window was made");
    auto* document = new TDocumentWindow();
    window = document;
    window->setWidget(form);
    form = nullptr;  // the sub-window owns it now
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(caption);
    const quint64 id = FNextId++;
    window->setProperty(FormIdProperty, id);
    // The id is reported on closing and again on destruction, because a window can also be deleted
    // without a close event.
    document->OnClosed = [this, id] { ChildFormClose(id); };
    connect(window, &QObject::destroyed, this, [this, id] { ChildFormClose(id); });
    FArea->addSubWindow(window);
    window->showMaximized();
    {
      // The first tab added to an empty bar becomes current at once and would emit currentChanged
      // before its id is set.
      const QSignalBlocker quiet(FTabBar);
      const int tab = FTabBar->addTab(caption);
      FTabBar->setTabData(tab, id);
      FTabBar->setCurrentIndex(tab);
    }
    FTabBar->setVisible(true);
    FArea->setActiveSubWindow(window);
  } catch (const std::exception& e) {
    TLog::GetGlobalLogger().Error(std::string("TMDIPager.AddForm: ") + e.what());
    // Before setWidget the form is still owned here; afterwards form is null and deleting the
    // window takes the form along. If the tab already has its id, the window's destroyed signal
    // removes it too.
    delete form;
    delete window;
    const std::string address = TSiteSettings::SupportEmail();
    QtUIServices().ShowSystemError(address.empty() ? std::string("Form create error!")
                                                   : "Form create error, please send mail to " + address + "!");
    return nullptr;
  }
  Q_EMIT FormsChanged();
  return window;
}

// The second report of a window finds no tab for its id and returns, so FormsChanged is not
// emitted twice.
void TMDIPager::ChildFormClose(quint64 id) {
  if (!FTabBar) return;
  const int tab = TabOfId(id);
  if (tab < 0) return;
  {
    const QSignalBlocker quiet(FTabBar);
    FTabBar->removeTab(tab);
    // The left neighbour becomes current: with four tabs, closing tab 2 selects 1, and closing tab
    // 0 selects the last one left, now index 2.
    if (FTabBar->count() > 0) FTabBar->setCurrentIndex(tab > 0 ? tab - 1 : FTabBar->count() - 1);
  }
  if (FTabBar->count() > 0) {
    ShowActiveForm();
  } else {
    FTabBar->setVisible(false);
  }
  Q_EMIT FormsChanged();
}

void TMDIPager::ShowActiveForm() {
  if (QMdiSubWindow* window = FormOfTab(FTabBar->currentIndex())) {
    FArea->setActiveSubWindow(window);
    window->raise();
  }
}

void TMDIPager::SetActivePageIndex(int index) {
  // Setting the index that is already current emits nothing, hence the direct call to
  // ShowActiveForm after it.
  FTabBar->setCurrentIndex(index);
  ShowActiveForm();
}

void TMDIPager::PageContextPopup(const QPoint& position) {
  FPopupIndex = FTabBar->tabAt(position);
  if (FPopupIndex < 0) return;
  FTabBar->setCurrentIndex(FPopupIndex);
  ShowActiveForm();
}

void TMDIPager::RenameClick() {
  if (FPopupIndex < 0 || FPopupIndex >= FTabBar->count()) return;
  const QString current = FTabBar->tabText(FPopupIndex);
  FRenameDlg->lblCurrentName->setText(current);
  FRenameDlg->edtNewName->setText(current);
  // The dialog object is reused, so a confirmation left from an earlier rename has to be cleared.
  FRenameDlg->Result = false;
  QtUIServices().RunModal(*FRenameDlg);
  const QString typed = FRenameDlg->edtNewName->text();
  if (!FRenameDlg->Result || typed.trimmed().isEmpty() || FPopupIndex >= FTabBar->count()) return;
  FTabBar->setTabText(FPopupIndex, typed);
  if (QMdiSubWindow* window = FormOfTab(FPopupIndex)) window->setWindowTitle(typed);
}

void TMDIPager::CloseClick() {
  if (QMdiSubWindow* window = FormOfTab(FPopupIndex)) window->close();
}

void TMDIPager::CloseAll() {
  // Backwards, because a closing window removes its tab at once and the tabs after it move down
  // one index.
  for (int i = FTabBar->count() - 1; i >= 0; --i)
    if (QMdiSubWindow* window = FormOfTab(i)) window->close();
}
