/*
 * Runs the main window: its actions, menus and toolbar, the database tree beside the tabbed
 * documents, and the commands behind them. The first showing queues the logon, which is followed
 * by the start task. Logon, logoff, imports and session opening do nothing while a server wait
 * runs, and logon and logoff first let query fetches stop. A logon, a logoff or a lost link
 * switches the database commands as one group. Imports and session files meet in RunWizard, which
 * makes the wizard, runs it and then refreshes the tree.
 */
#include "ui/shell/UMainForm.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QComboBox>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>

#include "core/UConvertSessionObjectFactory.h"
#include "core/UConvertTypeOptions.h"
#include "core/UExceptionStat.h"
#include "core/ULogonBatchFileCreator.h"
#include "core/UFileUtil.h"
#include "core/URttiUtil.h"
#include "core/USysUtils.h"
#include "core/USystemUtil.h"
#include "mongo/UMongoConvertApp.h"
#include "mongo/UMongoLogon.h"
#include "mongo/UMongoObjectFactory.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/mongo/UMongoServerWait.h"
#include "ui/shell/UMongoInfoDlg.h"
#include "ui/shell/UMongoQueryForm.h"
#include "ui/shell/UNotifyUpdateDlg.h"
#include "ui/shell/UShellWorker.h"
#include "ui/shell/model/USiteSettings.h"
#include "ui/wizards/UConvertWizard.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("MainForm");
  // The order counts: menus and toolbar place the actions, BuildMenus fills the pmObjectTree menu
  // that BuildLayout makes, and BuildToolBar hangs pmImport and pmSession from BuildMenus on its
  // buttons.
  BuildActions();
  BuildLayout();
  BuildMenus();
  BuildToolBar();

  // Creation, in this order: the logon, the form manager over the document
  // area and its tab bar, the workspace, the database tree, the captions,
  // the source type dialog.
  FLogon = TargetMongoObjectFactory ? &TargetMongoObjectFactory->Logon() : nullptr;
  // Without a target factory FLogon stays null. The window still opens, but StartUp skips the
  // logon and the logon and logoff commands return at once.
  if (FLogon) {
    FLogon->Connection().SetReceiveTimeout(ServerTimeoutMs);
    // The callback may arrive on another thread, and LostLink moves itself to the window's thread.
    // It captures this window, so the destructor has to clear it.
    FLogon->Connection().OnLostLink = [this](const std::string& text, bool reconnected) {
      LostLink(text, reconnected);
    };
  }
  FFormManager = std::make_unique<TMongoConvertFormManager>(this, mdiArea, pgcChild);
  FWorkspace = std::make_unique<TWorkspace>(FFormManager.get());
  FObjectView = new TMongoObjectView(tvDB, &FImages, pmObjectTree);
  FObjectView->OnViewCollection = [this] { actViewCollectionExecute(); };
  About1->setText("About Brindlecast");
  setWindowTitle("Brindlecast");
  FSourceTypeDlg = new TSelectSourceFileTypeDlg(this);
  // The launcher after the first logon of the run; the answers of network
  // work started before the window existed (the start-up update check).
  FDialogFactory = std::make_unique<TDialogFactory>(*this);
  OnStartTask = [this] { FDialogFactory->ShowStartTaskOnce(); };
  // The start-up update notice waits for the logon and the launcher.
  TNotifyUpdateDlg::HoldStartupNotice();
  StartShellWorkers();
  // A call to the server waiting off the window's thread: the status bar
  // says so until it has ended.
  SetShellServerWaitHook([this](bool waiting) { ServerWaitChanged(waiting); });

  connect(&FFormManager->Pager(), &TMDIPager::FormsChanged, this, [this] { UpdateWindowActions(); });
  connect(mdiArea, &QMdiArea::subWindowActivated, this, [this] { UpdateWindowActions(); });
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FocusChanged(now); });
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { UpdateEditActions(); });
  // The window starts as logged off. The signals connected above report later changes, so the
  // first state of the window and edit actions is worked out here.
  DisableDatabaseActions();
  UpdateWindowActions();
  UpdateEditActions();
  resize(1100, 720);
}

TMainForm::~TMainForm() {
  // The hook and the callback both capture this window, so they are cleared before the teardown
  // below can set them off.
  SetShellServerWaitHook(nullptr);
  if (FLogon) FLogon->Connection().OnLostLink = nullptr;
  // An update check or a report still on its way is abandoned.
  TNotifyUpdateDlg::ReleaseStartupNotice(nullptr);
  AbandonShellWork();
  // Qt would cut these connections in the QObject destructor, after the members of TMainForm are
  // gone. A focus change caused by a dying child widget would then run UpdateEditActions on
  // members that no longer exist.
  disconnect(qApp, nullptr, this, nullptr);
  disconnect(QApplication::clipboard(), nullptr, this, nullptr);
  for (const auto& c : FEditorConnections) disconnect(c);
  // The document windows go first, while their tabs still exist; the tree,
  // the form manager and the workspace after them.
  // (closed ones waiting for their deletion included).
  qDeleteAll(mdiArea->findChildren<QMdiSubWindow*>());
}

// Makes an action owned by the window. The object name is the key that Action() searches for, and
// the tooltip is the caption without its mnemonic mark, so "Cu&t" gives "Cut".
QAction* TMainForm::NewAction(const char* name, const QString& caption, const std::function<void()>& execute) {
  auto* action = new QAction(caption, this);
  action->setObjectName(name);
  action->setToolTip(QString(caption).remove('&'));
  // The lambda copies execute, because the reference parameter ends with this call while the
  // connection lives on.
  connect(action, &QAction::triggered, this, [execute] { execute(); });
  addAction(action);
  return action;
}

void TMainForm::BuildActions() {
  actLogon = NewAction("actLogon", "Logon", [this] { actLogonExecute(); });
  actLogoff = NewAction("actLogoff", "Logoff", [this] { actLogoffExecute(); });
  actExit = NewAction("actExit", "Exit", [this] { close(); });
  actQuery = NewAction("actQuery", "Mongo Query", [this] { actQueryExecute(); });
  actImportFileToCollection = NewAction("actImportFileToCollection", "Import from 1 File to 1 Collection",
                                        [this] { ImportFileToCollection(); });
  actImportFolderToCollection = NewAction("actImportFolderToCollection", "Import form N Files to 1 Collection",
                                          [this] { ImportFolderToCollection(); });
  actImportFolderToCollections = NewAction("actImportFolderToCollections", "Import from N Files to N Collections",
                                           [this] { ImportFolderToCollections(); });
  // The three session actions differ in the extension they pass; OpenSessionOfKind picks the file
  // dialog's filter by it.
  actOpenFileToCollectionSession = NewAction("actOpenFileToCollectionSession", "Import from 1 File to 1 Collection",
                                             [this] { OpenSessionOfKind("mlf"); });
  actOpenFolderToCollectionSession = NewAction("actOpenFolderToCollectionSession",
                                               "Import from N Files To 1 Collection",
                                               [this] { OpenSessionOfKind("mlm"); });
  actOpenFolderToCollectionsSession = NewAction("actOpenFolderToCollectionsSession",
                                                "Import from N Files to N Collections",
                                                [this] { OpenSessionOfKind("mla"); });
  actCreateBatchFile = NewAction("actCreateBatchFile", "Create Batch File", [this] { actCreateBatchFileExecute(); });
  actViewCollection = NewAction("actViewCollection", "View Collection Data", [this] { actViewCollectionExecute(); });

  // Builds an edit action that works on FEditor, the text control FocusChanged noted last; with
  // none it does nothing but refresh the states. The handlers try three editor classes, and a
  // widget matches at most one of them, so one branch acts.
  auto edit = [this](const char* name, const char* caption, QKeySequence key, const std::function<void(QWidget*)>& act) {
    QAction* a = NewAction(name, caption, [this, act] {
      if (FEditor) act(FEditor);
      UpdateEditActions();
    });
    a->setShortcut(key);
    return a;
  };
  actEditCut = edit("actEditCut", "Cu&t", QKeySequence::Cut, [](QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->cut();
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) e->cut();
    if (auto* e = qobject_cast<QTextEdit*>(w)) e->cut();
  });
  actEditCopy = edit("actEditCopy", "&Copy", QKeySequence::Copy, [](QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->copy();
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) e->copy();
    if (auto* e = qobject_cast<QTextEdit*>(w)) e->copy();
  });
  actEditPaste = edit("actEditPaste", "&Paste", QKeySequence::Paste, [](QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->paste();
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) e->paste();
    if (auto* e = qobject_cast<QTextEdit*>(w)) e->paste();
  });
  actEditSelectAll = edit("actEditSelectAll", "Select &All", QKeySequence::SelectAll, [](QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->selectAll();
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) e->selectAll();
    if (auto* e = qobject_cast<QTextEdit*>(w)) e->selectAll();
  });
  actEditUndo = edit("actEditUndo", "&Undo", QKeySequence::Undo, [](QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->undo();
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) e->undo();
    if (auto* e = qobject_cast<QTextEdit*>(w)) e->undo();
  });
  // QLineEdit::del() would delete the next character if nothing were selected, but
  // UpdateEditActions enables the action only with a selection. The other two editors have no such
  // call; their textCursor() is a copy, yet removing text through it changes the document itself.
  actEditDelete = edit("actEditDelete", "&Delete", QKeySequence::Delete, [](QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->del();
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) e->textCursor().removeSelectedText();
    if (auto* e = qobject_cast<QTextEdit*>(w)) e->textCursor().removeSelectedText();
  });
  // The keys stay with the focused control, which handles them itself; the
  // actions serve the menus and toolbars that show them.
  for (QAction* a : {actEditCut, actEditCopy, actEditPaste, actEditSelectAll, actEditUndo, actEditDelete})
    a->setShortcutContext(Qt::WidgetShortcut);

  actWindowArrange = NewAction("actWindowArrange", "&Arrange", [this] { ArrangeMinimized(); });
  actWindowCascade = NewAction("actWindowCascade", "&Cascade", [this] { mdiArea->cascadeSubWindows(); });
  actWindowClose = NewAction("actWindowClose", "C&lose", [this] {
    if (QMdiSubWindow* w = mdiArea->activeSubWindow()) w->close();
  });
  actWindowMinimizeAll = NewAction("actWindowMinimizeAll", "&Minimize All", [this] { MinimizeAll(); });
  // Horizontally: the windows one above another, each as wide as the area;
  // vertically: side by side, each as high as the area.
  actWindowTileHorizontal =
      NewAction("actWindowTileHorizontal", "Tile &Horizontally", [this] { TileInOneColumn(); });
  actWindowTileVertical = NewAction("actWindowTileVertical", "&Tile Vertically", [this] { TileInOneRow(); });
}

void TMainForm::BuildLayout() {
  QStyle* style = this->style();
  setWindowIcon(style->standardIcon(QStyle::SP_DriveNetIcon));
  // Node images: database, folder, (unused), collection.
  FImages = {style->standardIcon(QStyle::SP_DriveHDIcon), style->standardIcon(QStyle::SP_DirIcon),
             style->standardIcon(QStyle::SP_DirOpenIcon), style->standardIcon(QStyle::SP_FileIcon)};
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName("splMain");
  pnlBg = new QWidget(splitter);
  pnlBg->setObjectName("pnlBg");
  auto* left = new QVBoxLayout(pnlBg);
  left->setContentsMargins(0, 0, 0, 0);
  tvDB = new QTreeWidget(pnlBg);
  tvDB->setObjectName("tvDB");
  tvDB->setHeaderHidden(true);
  tvDB->setColumnCount(1);
  left->addWidget(tvDB);
  auto* right = new QWidget(splitter);
  right->setObjectName("pnlDocuments");
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(0);
  pgcChild = new QTabBar(right);
  pgcChild->setObjectName("pgcChild");
  pgcChild->setExpanding(false);
  pgcChild->setDocumentMode(true);
  // The bar stays hidden while there are no documents: TMDIPager shows it with the first tab and
  // hides it when the last one goes.
  pgcChild->setVisible(false);
  mdiArea = new QMdiArea(right);
  mdiArea->setObjectName("mdiArea");
  mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  rightLayout->addWidget(pgcChild);
  rightLayout->addWidget(mdiArea, 1);
  splitter->addWidget(pnlBg);
  splitter->addWidget(right);
  // Stretch goes to index 1, the document side, so the tree keeps its width when the window grows.
  // The start sizes 240 + 860 make up the 1100 pixels the constructor asks for.
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({240, 860});
  setCentralWidget(splitter);
  // Notes of the connection (a lost server logged on to again); a label of
  // the bar, which passing over menus and buttons does not wipe.
  statusBar()->setObjectName("MainStatusBar");
  lblConnection = new QLabel(statusBar());
  lblConnection->setObjectName("lblConnection");
  statusBar()->addWidget(lblConnection, 1);
  // Created empty, because the tree view takes the menu in the constructor; BuildMenus puts the
  // import actions in.
  pmObjectTree = new QMenu(this);
  pmObjectTree->setObjectName("pmObjectTree");
}

void TMainForm::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("mmMain");
  // A null parent puts the menu on the menu bar. The name is set on the menu and on its action
  // too, so that Action() can find a menu by name.
  auto menu = [this](QMenu* parent, const char* name, const QString& title) {
    QMenu* m = parent ? parent->addMenu(title) : menuBar()->addMenu(title);
    m->setObjectName(name);
    m->menuAction()->setObjectName(name);
    return m;
  };
  mniFile = menu(nullptr, "mniFile", "File");
  mniFile->addActions({actImportFileToCollection, actImportFolderToCollection, actImportFolderToCollections});
  mniFile->addAction(actQuery);
  mniOpenSession = menu(mniFile, "mniOpenSession", "Open Session");
  mniOpenSession->addActions(
      {actOpenFileToCollectionSession, actOpenFolderToCollectionsSession, actOpenFolderToCollectionSession});
  mniSaveSession = mniFile->addAction("Save Session");
  mniSaveSession->setObjectName("mniSaveSession");
  mniSaveSession->setEnabled(false);
  mniFile->addAction(actExit);

  mniDatabase = menu(nullptr, "mniDatabase", "Database");
  mniDatabase->addActions({actLogon, actLogoff});
  mniMongoDBInformation = mniDatabase->addAction("MongoDB Information");
  mniMongoDBInformation->setObjectName("mniMongoDBInformation");
  connect(mniMongoDBInformation, &QAction::triggered, this, [this] { mniMongoDBInformationClick(); });

  mniTools = menu(nullptr, "mniTools", "Tools");
  mniTools->addAction(actCreateBatchFile);
  QAction* tasks = mniTools->addAction("Scheduled Tasks");
  tasks->setObjectName("ScheduledTasks1");
  connect(tasks, &QAction::triggered, this, [this] { ScheduledTasks1Click(); });

  mniWindow = menu(nullptr, "mniWindow", "Window");
  mniWindow->addActions({actWindowArrange, actWindowCascade, actWindowClose, actWindowMinimizeAll,
                         actWindowTileHorizontal, actWindowTileVertical});

  mniHelp = menu(nullptr, "mniHelp", "Help");
  // Adds a Help item. As in NewAction, click is copied into the connection, since the parameter
  // does not outlive the call.
  auto item = [this](const char* name, const char* caption, const std::function<void()>& click) {
    QAction* a = mniHelp->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [click] { click(); });
    return a;
  };
  item("Content1", "Content", [this] { Content1Click(); });
  mniHelp->addSeparator();
  item("ShowLog1", "Show Log", [this] { ShowLog1Click(); });
  item("OpenExceptionFile1", "Open Exception File", [this] { OpenExceptionFile1Click(); });
  mniHelp->addSeparator();
  item("Home1", "Homepage", [this] { Home1Click(); });
  item("SupportEmail1", "Support Email", [this] { SupportEmail1Click(); });
  mniHelp->addSeparator();
  // FDialogFactory is still null while the menus are built. The lambda reads the member at the
  // time of the click, when the constructor has long filled it.
  item("mniCheckUpdate1", "Check Update", [this] { FDialogFactory->CheckUpdate(); });
  About1 = item("About1", "About", [this] { FDialogFactory->ShowAbout(); });

  pmImport = new QMenu(this);
  pmImport->setObjectName("pmImport");
  pmImport->addActions({actImportFileToCollection, actImportFolderToCollection, actImportFolderToCollections});
  pmSession = new QMenu(this);
  pmSession->setObjectName("pmSession");
  pmSession->addActions(
      {actOpenFileToCollectionSession, actOpenFolderToCollectionSession, actOpenFolderToCollectionsSession});
  pmObjectTree->addActions({actImportFileToCollection, actImportFolderToCollection, actImportFolderToCollections});
}

void TMainForm::BuildToolBar() {
  tlbMain = addToolBar("Main");
  tlbMain->setObjectName("tlbMain");
  tlbMain->setMovable(false);
  tlbMain->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  QStyle* style = this->style();
  auto button = [this](const char* name, QAction* action) {
    auto* b = new QToolButton(tlbMain);
    b->setObjectName(name);
    // With a default action the button takes over that action's text, icon and enabled state and
    // follows later changes. A button made with a null action follows nothing, so
    // EnableDatabaseActions and DisableDatabaseActions switch those by hand.
    if (action) b->setDefaultAction(action);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tlbMain->addWidget(b);
    return b;
  };
  actLogon->setIcon(style->standardIcon(QStyle::SP_DialogYesButton));
  actLogoff->setIcon(style->standardIcon(QStyle::SP_DialogNoButton));
  actQuery->setIcon(style->standardIcon(QStyle::SP_FileDialogContentsView));
  btnLogon = button("btnLogon", actLogon);
  btnLogoff = button("btnLogoff", actLogoff);
  tlbMain->addSeparator();
  btnExport = button("btnExport", nullptr);
  btnExport->setText("Import Excel");
  btnExport->setToolTip("Export");
  btnExport->setIcon(style->standardIcon(QStyle::SP_ArrowDown));
  btnExport->setMenu(pmImport);
  // The button has no command of its own, so a press opens its menu straight away.
  btnExport->setPopupMode(QToolButton::InstantPopup);
  btnSessions = button("btnSessions", nullptr);
  btnSessions->setText("Open Session");
  btnSessions->setToolTip("Open Session");
  btnSessions->setIcon(style->standardIcon(QStyle::SP_DialogOpenButton));
  btnSessions->setMenu(pmSession);
  btnSessions->setPopupMode(QToolButton::InstantPopup);
  btnQuery = button("btnQuery", actQuery);
  tlbMain->addSeparator();
  btnTaskList = button("btnTaskList", nullptr);
  btnTaskList->setText("Select Task");
  btnTaskList->setToolTip("Select Task");
  btnTaskList->setIcon(style->standardIcon(QStyle::SP_FileDialogListView));
  connect(btnTaskList, &QToolButton::clicked, this, [this] { FDialogFactory->ShowStartTask(); });
}

// Searches all descendants, so items created by the menus are found as well as the window's own
// actions. An unknown name gives null.
QAction* TMainForm::Action(const std::string& name) const {
  const QString n = Q(name);
  for (QAction* a : findChildren<QAction*>())
    if (a->objectName() == n) return a;
  return nullptr;
}

// A show event can come again, for instance after a hide, and FShown keeps centring and start-up
// to the first one. The move shifts the window by the distance between the two centres: with the
// screen's centre at x 960, the frame's at 600 and pos() at 50, it goes to 410.
void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (FShown) return;
  FShown = true;
  // Centred on the desktop.
  if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - frameGeometry().center() + pos());
  // Once the window is on the screen: the logon, then the launcher.
  QTimer::singleShot(0, this, [this] { StartUp(); });
}

// A server wait or a running query fetch puts the close off: the event is ignored and close() is
// called again later. That second close goes through both checks afresh, so a wait or fetch begun
// meanwhile is still respected.
void TMainForm::closeEvent(QCloseEvent* event) {
  if (ShellServerWaiting()) {
    // The wait is given up, and the window closes once it has unwound.
    event->ignore();
    // Set before the cancel, because the wait may end, and ServerWaitChanged read the flag, before
    // CancelShellServerWait returns.
    FCloseAfterWait = true;
    CancelShellServerWait();
    return;
  }
  if (TMongoQueryForm::AnyFetching()) {
    event->ignore();
    TMongoQueryForm::AfterFetchesStopped(this, [this] { close(); });
    return;
  }
  QMainWindow::closeEvent(event);
}

// Called through the shell's wait hook at the start and at the end of a wait. The message has no
// time limit and stays until clearMessage. At the end, a close that closeEvent put off is tried
// again.
void TMainForm::ServerWaitChanged(bool waiting) {
  if (waiting) {
    statusBar()->showMessage(
        "Waiting for the server " + Q(FLogon ? FLogon->Connection().ServerText() : std::string()) + "...");
    return;
  }
  statusBar()->clearMessage();
  if (FCloseAfterWait) {
    // The flag is cleared first, so one postponed close leads to one retry. The retry is queued
    // because the call that waited may still be on the stack.
    FCloseAfterWait = false;
    QTimer::singleShot(0, this, [this] { close(); });
  }
}

// There are two kinds of wait, the shell's own and that of TMongoServerWait; either one holds new
// server commands back.
bool TMainForm::ServerBusy() const { return ShellServerWaiting() || TMongoServerWait::Waiting(); }

// Without an open link the answer is false and no wait starts. Otherwise this really asks the
// connection, off the window's thread, so it can take a while; a check that fails with an
// Exception counts as not logged on. Code that must not wait tests Connection().Wire instead.
bool TMainForm::LoggedOn() {
  if (!FLogon || !FLogon->Connection().Wire) return false;
  bool connected = false;
  try {
    WaitOffUIThread([&] { connected = FLogon->IsConnected(); });
  } catch (const Exception&) {
    return false;
  }
  return connected;
}

// FLogon must not be null here; actLogonExecute and actLogoffExecute check it before they lead to
// this call.
void TMainForm::LogOffServer() {
  if (!FLogon->Connection().Wire) return;
  WaitOffUIThread([&] { FLogon->Logoff(); });
}

// The first check skips the logon when a connection already exists, the second keeps the start
// task back when the logon was cancelled or failed. The start-up notice held since the constructor
// is released after either outcome, and also without FLogon.
void TMainForm::StartUp() {
  if (FLogon) {
    if (!LoggedOn()) actLogon->trigger();
    if (LoggedOn() && OnStartTask) OnStartTask();
  }
  TNotifyUpdateDlg::ReleaseStartupNotice(this);
}

// ---- logon

void TMainForm::actLogonExecute() {
  // A second logon during a wait would replace the connection that the waiting call is using.
  if (!FLogon || ServerBusy()) return;
  // A fetch reads from the connection the logon replaces.
  TMongoQueryForm::AfterFetchesStopped(this, [this] { Logon(); });
}

// Whether the dialog succeeded is read from the connection through LoggedOn(). After a success the
// note of an earlier lost link is wiped, the commands are enabled and the tree gets the factory it
// reads from.
void TMainForm::Logon() {
  if (LoggedOn()) LogOffServer();
  FLogon->LogonDialog();
  if (!LoggedOn()) return;
  lblConnection->clear();
  lblConnection->setToolTip(QString());
  EnableDatabaseActions();
  FObjectView->SetObjectFactory(TargetMongoObjectFactory);
  setWindowTitle("Brindlecast");
}

void TMainForm::actLogoffExecute() {
  if (!FLogon || ServerBusy()) return;
  // A fetch reads from the connection the logoff frees.
  TMongoQueryForm::AfterFetchesStopped(this, [this] { Logoff(); });
}

void TMainForm::Logoff() {
  // The link goes whether or not the server answers now (a wait given up
  // left it to be opened again): asking first would wait on a busy server.
  LogOffServer();
  // If the link is still up after the logoff, the window stays in its logged-on state.
  if (LoggedOn()) return;
  DisableDatabaseActions();
  FObjectView->Clear();
  setWindowTitle("Brindlecast -- Not Logged On");
  // The documents are closed as well, unlike after a lost link, where LostLink clears the tree but
  // leaves them open.
  FFormManager->CloseAll();
}

// Reports a dropped connection in the status bar. If it was restored, the note is all that changes
// and the commands stay enabled. Otherwise the note appears at once and the switch to the
// logged-off state follows in a queued step. A call from another thread is posted to the window's
// thread; the lambda copies the text, since the reference may be gone when it runs.
void TMainForm::LostLink(const std::string& text, bool reconnected) {
  if (QThread::currentThread() != thread()) {
    // A call of another thread found the link lost: said by the window's.
    QMetaObject::invokeMethod(this, [this, text, reconnected] { LostLink(text, reconnected); }, Qt::QueuedConnection);
    return;
  }
  lblConnection->setToolTip(Q(text));
  if (reconnected) {
    lblConnection->setText(Q(text));
    return;
  }
  // Short enough for the bar at large fonts; the whole story in the box of
  // the action and the tooltip.
  lblConnection->setText("Logged off: the server " + Q(FLogon->Connection().ServerText()) +
                         " could not be reached again. Log on again.");
  // After the call that found the server gone has unwound (it may be
  // filling the tree).
  QTimer::singleShot(0, this, [this] {
    if (FLogon && FLogon->Connection().Wire) return;  // logged on again meanwhile
    DisableDatabaseActions();
    FObjectView->Clear();
    setWindowTitle("Brindlecast -- Not Logged On");
  });
}

// The lists here and in DisableDatabaseActions have to match: a command added to one of them would
// keep its old state after the opposite change. Open Session is a menu and is switched through its
// menuAction(), and the three buttons are named because they have no default action to follow.
void TMainForm::EnableDatabaseActions() {
  actLogon->setEnabled(false);
  actLogoff->setEnabled(true);
  for (QAction* a : {actQuery, actImportFileToCollection, actImportFolderToCollection, actImportFolderToCollections,
                     actOpenFileToCollectionSession, actOpenFolderToCollectionSession,
                     actOpenFolderToCollectionsSession, actCreateBatchFile, mniOpenSession->menuAction(),
                     mniMongoDBInformation})
    a->setEnabled(true);
  for (QToolButton* b : {btnExport, btnSessions, btnTaskList}) b->setEnabled(true);
}

// Sets the logged-off state for the constructor, for Logoff and for LostLink. actLogon is enabled
// here, which StartUp relies on, because trigger() does nothing on a disabled action.
void TMainForm::DisableDatabaseActions() {
  actLogon->setEnabled(true);
  actLogoff->setEnabled(false);
  for (QAction* a : {actQuery, actImportFileToCollection, actImportFolderToCollection, actImportFolderToCollections,
                     actOpenFileToCollectionSession, actOpenFolderToCollectionSession,
                     actOpenFolderToCollectionsSession, actCreateBatchFile, mniOpenSession->menuAction(),
                     mniMongoDBInformation})
    a->setEnabled(false);
  for (QToolButton* b : {btnExport, btnSessions, btnTaskList}) b->setEnabled(false);
}

// ---- documents

void TMainForm::actQueryExecute() { FFormManager->OpenQuery(""); }

void TMainForm::actViewCollectionExecute() {
  const std::string collection = FObjectView->GetSelectedCollection();
  if (collection.empty()) {
    QtUIServices().ShowMessage("Please select a collection.");
    return;
  }
  // For a collection named "orders" the query is db.orders.find().limit(20), so opening a large
  // collection brings back at most 20 documents.
  FFormManager->OpenQueryAndRun("db." + collection + ".find().limit(20)", "");
}

// ---- imports and sessions

void TMainForm::ImportFileToCollection() { RunImport("FileToMongoCollection", "MongoCollection", false); }
void TMainForm::ImportFolderToCollection() { RunImport("FileSetToMongoCollection", "MongoCollection", true); }
void TMainForm::ImportFolderToCollections() {
  RunImport("FileSetToMongoCollectionSet", "MongoCollectionSet", true);
}

// Asks for the kind of source and starts a new wizard for it. With setSource true the source is a
// set of files: the dialog hides the choice of where it comes from, and "Set" is appended, so a
// type "Excel" becomes "ExcelSet". With false the type is used as it is and the chosen origin goes
// into SourceStoreType.
void TMainForm::RunImport(const std::string& convertType, const std::string& destType, bool setSource) {
  if (ServerBusy()) return;
  TConvertTypeOptions options;
  options.ConvertType = convertType;
  options.DestType = destType;
  // The dialog is kept between imports, so a confirmation from the last one would make a cancelled
  // dialog look accepted.
  FSourceTypeDlg->Confirmed = false;
  if (setSource) {
    FSourceTypeDlg->HideSourceFrom();
  } else {
    FSourceTypeDlg->ShowSourceFrom();
  }
  QtUIServices().RunModal(*FSourceTypeDlg);
  if (!FSourceTypeDlg->Confirmed) return;
  if (setSource) {
    options.SourceType = FSourceTypeDlg->GetSourceType() + "Set";
  } else {
    options.SourceType = FSourceTypeDlg->GetSourceType();
    options.SourceStoreType = FSourceTypeDlg->GetSourceFrom();
  }
  RunWizard(options, std::string());
}

// Makes the wizard for the options and either runs it as a new import, when sessionFile is empty,
// or loads the session into it. False means that the opening was given up or that a class it needs
// is not there; true means that the wizard call came back without an exception. Other exceptions
// go to the caller.
bool TMainForm::RunWizard(const TConvertTypeOptions& options, const std::string& sessionFile) {
  TConvertSessionObjectFactory* factory = SessionObjectFactory();
  if (!factory) throw Exception("No session object factory");
  std::unique_ptr<TObject> made;
  // Remembered so that the EClassNotFound handler clears the error record only if it was empty
  // before; errors recorded earlier are kept for the report.
  const bool hadErrors = TExceptionStat::HasErrors();
  try {
    // Making the pages may read the target's collections: a wait the user
    // gives up (the waiting box's Cancel) gives the opening up, and no
    // wizard opens once the logon it needs has ended meanwhile.
    const bool loggedOn = FLogon && FLogon->Connection().Wire;
    {
      // Stands before NewWizard so that a wait given up while the pages are made is noticed. The
      // block ends the step before the wizard itself runs.
      TServerWaitStep opening;
      made = factory->NewWizard(options);
      // loggedOn was read before the pages were made, so this stops an opening whose link went
      // away meanwhile, but not one that began without a link.
      if (opening.GivenUp() || (loggedOn && !FLogon->Connection().Wire)) return false;
    }
    auto* wizard = dynamic_cast<TConvertWizard*>(made.get());
    // A null result and an object of another class both end here; the message gives "nil" for the
    // first and the real class name for the second.
    if (!wizard)
      throw EInvalidCast("Cast Error: TObject to TConvertWizard, Real type: " +
                         (made ? made->ClassName() : std::string("nil")));
    if (sessionFile.empty()) {
      wizard->Run();
    } else {
      wizard->LoadSession(sessionFile);
    }
  } catch (const EClassNotFound&) {
    // A mode or source kind whose pages this build does not have (the
    // wizard builds its pages as it starts): said as for the other commands
    // it lacks, and not kept for the exception report.
    if (!hadErrors) TExceptionStat::ClearErrors();
    NotInThisBuild(CommandText(options));
    return false;
  }
  // raise() changes the stacking order alone; activateWindow() is what asks for the keyboard
  // focus.
  raise();
  activateWindow();
  // Frees the wizard now; it would otherwise live on through the refresh of the tree.
  made.reset();
  // The tree's refresh finds a lost server itself; nothing waits on the
  // server here.
  if (FLogon && FLogon->Connection().Wire) FObjectView->Refresh();
  return true;
}

// Names the command for the "not in this build" message: the action's caption with the source kind
// in brackets. "ExcelSet" is cut back to "Excel", undoing what RunImport appended, and a store
// type "X" adds " from X". A convert type other than the two compared here gets the single-file
// caption.
std::string TMainForm::CommandText(const TConvertTypeOptions& options) const {
  QAction* command = actImportFileToCollection;
  if (options.ConvertType == "FileSetToMongoCollection") command = actImportFolderToCollection;
  if (options.ConvertType == "FileSetToMongoCollectionSet") command = actImportFolderToCollections;
  std::string kind = options.SourceType;
  if (kind.size() > 3 && kind.ends_with("Set")) kind.erase(kind.size() - 3);
  if (!options.SourceStoreType.empty()) kind += " from " + options.SourceStoreType;
  return command->text().toStdString() + " (" + kind + ")";
}

bool TMainForm::OpenSessionOfKind(const std::string& extension) {
  // An opening that waits for the server takes no second one meanwhile.
  if (ServerBusy()) return false;
  static const std::pair<const char*, const char*> filters[] = {
      {"mlf", "File To Collection Session(*.mlf)|*.mlf"},
      {"mlm", "Files To Collection Session(*.mlm)|*.mlm"},
      {"mla", "Files To Collections Session(*.mla)|*.mla"}};
  for (const auto& [ext, filter] : filters) {
    if (extension != ext) continue;
    const std::string file = QtUIServices().OpenFileDialog(filter, ext, "");
    // A cancelled dialog gives an empty name and counts as not opened, as does an extension
    // missing from the table.
    return !file.empty() && OpenSession(file);
  }
  return false;
}

bool TMainForm::OpenSession(const std::string& fileName) {
  if (ServerBusy()) return false;
  // A recent-session entry may name a file that is gone.
  if (!FileExists(fileName)) {
    QtUIServices().ShowError("session file: " + fileName + " not exists.");
    return false;
  }
  TConvertSessionObjectFactory* factory = SessionObjectFactory();
  if (!factory) throw Exception("No session object factory");
  // A file that cannot be read (damaged, hand-edited, naming a source that
  // cannot be read) is the user's data: its error box, no report.
  try {
    // What is wrong with the file itself is said before any page is made.
    std::unique_ptr<TConvertTypeOptions> options = factory->CheckSessionFile(fileName);
    // The wizard runs inside the try, so an error while it loads or works on the session reaches
    // the handlers below too.
    return RunWizard(*options, fileName);
  } catch (const ESessionFileError& e) {
    // This exception's message is shown as it stands, whereas the general handler below puts the
    // file name in front.
    TExceptionStat::LogFailure(e, e.Message());
    QtUIServices().ShowError(e.Message());
  } catch (const std::exception& e) {
    // What counts as a program fault is passed on unchanged, so that it is not blamed on the
    // user's file.
    if (TExceptionStat::IsProgramFault(e)) throw;
    TExceptionStat::LogFailure(e, "Load session file " + fileName + ": " + e.what());
    QtUIServices().ShowError("session file: " + fileName + " can not be opened: " + e.what());
  }
  return false;
}

// ---- tools and help

void TMainForm::NotInThisBuild(const std::string& command) {
  QtUIServices().ShowError("\"" + command + "\" is not in this build.");
}

void TMainForm::actCreateBatchFileExecute() {
  TMongoConvertApp& app = TMongoConvertApp::Instance();
  // The dialog is found by class name at run time. RegisterBatchFileCreateDlg puts it under this
  // name, so both the creator and the registration are checked before Execute.
  if (!app.BatchFileCreator || !TRttiUtil::IsRegistered(TLogonBatchFileCreator::DialogClassName)) {
    NotInThisBuild("Create Batch File");
    return;
  }
  app.BatchFileCreator->Execute();
}

void TMainForm::mniMongoDBInformationClick() {
  // Refused during another server wait, like the imports and the opening of sessions.
  if (ServerBusy()) return;
  TMongoInfoDlg dialog(this);
  QtUIServices().RunModal(dialog);
}

void TMainForm::ScheduledTasks1Click() { FFormManager->ShowTaskList(); }
void TMainForm::ShowLog1Click() { FFormManager->ShowLog(); }

void TMainForm::OpenTarget(const std::string& target) {
  QtUIServices().OpenDocument(target);
}

void TMainForm::Content1Click() {
  const std::string help = ExtractFilePath(GetAppExeFile()) + "Help.html";
  // Help.html is looked for in the program's own folder. With the error_code argument an
  // unreadable path answers false instead of throwing, and the user gets the message below.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(help, ec)) {
    QtUIServices().ShowError("The help file \"" + help + "\" is missing.");
    return;
  }
  OpenTarget(help);
}

void TMainForm::OpenExceptionFile1Click() { OpenTarget(TApp::ExceptionLogFile()); }

void TMainForm::Home1Click() {
  const std::string url = TSiteSettings::HomepageUrl();
  if (url.empty()) {
    QtUIServices().ShowMessage("No web site is configured in this build.");
    return;
  }
  OpenTarget(url);
}

void TMainForm::SupportEmail1Click() {
  const std::string mailto = TSiteSettings::SupportMailto();
  if (mailto.empty()) {
    QtUIServices().ShowMessage("No support address is configured in this build.");
    return;
  }
  OpenTarget(mailto);
}

// ---- window menu

QList<QMdiSubWindow*> TMainForm::DocumentWindows() const {
  // A closed window stays in subWindowList() until its deferred deletion, though hidden. Leaving
  // hidden windows out keeps it from being tiled or from holding the window commands enabled.
  QList<QMdiSubWindow*> windows;
  for (QMdiSubWindow* w : mdiArea->subWindowList())
    if (w->isVisible() || w->isMinimized()) windows << w;
  return windows;
}

void TMainForm::UpdateWindowActions() {
  const bool any = !DocumentWindows().isEmpty();
  for (QAction* a : {actWindowArrange, actWindowCascade, actWindowClose, actWindowMinimizeAll,
                     actWindowTileHorizontal, actWindowTileVertical})
    a->setEnabled(any);
}

// The order matters, because ArrangeMinimized skips windows that are not minimised yet.
void TMainForm::MinimizeAll() {
  for (QMdiSubWindow* w : DocumentWindows()) w->showMinimized();
  ArrangeMinimized();
}

// Lines the minimised windows up from left to right, in rows that grow upwards from the bottom
// edge; other windows are left where they are. With windows 160 wide in an area of 500, three fill
// 480, and the fourth would reach 640 and starts the next row.
void TMainForm::ArrangeMinimized() {
  const QRect area = mdiArea->viewport()->rect();
  int x = 0;
  // The lower edge of the current row. QRect::bottom() is the last pixel inside, 599 for a height
  // of 600, so one is added to get the edge itself.
  int y = area.bottom() + 1;
  for (QMdiSubWindow* w : DocumentWindows()) {
    if (!w->isMinimized()) continue;
    const QSize size = w->size();
    // Without the x > 0 test, a window wider than the whole area would leave the bottom row empty.
    // The new row lies higher by the height of the window that opens it, which suits title bars of
    // equal height.
    if (x > 0 && x + size.width() > area.width()) {
      x = 0;
      y -= size.height();
    }
    w->move(x, y - size.height());
    x += size.width();
  }
}

void TMainForm::TileInOneRow() {
  const QList<QMdiSubWindow*> windows = DocumentWindows();
  if (windows.isEmpty()) return;
  const QRect area = mdiArea->viewport()->rect();
  // The check for an empty list above also prevents a division by zero. The division rounds down:
  // 1000 pixels for three windows gives 333 each and leaves one pixel free at the right.
  const int width = area.width() / int(windows.size());
  for (int i = 0; i < windows.size(); ++i) {
    // AddForm opens documents maximised, and a maximised or minimised window has to return to the
    // normal state before a tile geometry makes sense.
    windows[i]->showNormal();
    windows[i]->setGeometry(i * width, 0, width, area.height());
  }
}

void TMainForm::TileInOneColumn() {
  const QList<QMdiSubWindow*> windows = DocumentWindows();
  if (windows.isEmpty()) return;
  const QRect area = mdiArea->viewport()->rect();
  // The same rounding applies to the height: 700 pixels for three windows gives 233 each, at 0,
  // 233 and 466, with one pixel free at the bottom.
  const int height = area.height() / int(windows.size());
  for (int i = 0; i < windows.size(); ++i) {
    windows[i]->showNormal();
    windows[i]->setGeometry(0, i * height, area.width(), height);
  }
}

// ---- edit actions

void TMainForm::FocusChanged(QWidget* now) {
  if (!now) return;  // the application lost the focus: keep the control
  // Stays null when the focus moves to a control that is not a text editor, and the edit actions
  // are then disabled. A combo box counts through its inner line edit, which is null if the box is
  // not editable.
  QWidget* editor = nullptr;
  if (auto* combo = qobject_cast<QComboBox*>(now)) {
    editor = combo->lineEdit();
  } else if (qobject_cast<QLineEdit*>(now) || qobject_cast<QPlainTextEdit*>(now) || qobject_cast<QTextEdit*>(now)) {
    editor = now;
  }
  if (editor != FEditor) {
    // The old connections are cut before the new editor is noted. Otherwise the former editor
    // would go on causing updates, and the connections would pile up each time the focus came back
    // to it.
    for (const auto& c : FEditorConnections) disconnect(c);
    FEditorConnections.clear();
    FEditor = editor;
    auto update = [this] { UpdateEditActions(); };
    if (auto* e = qobject_cast<QLineEdit*>(editor)) {
      // QLineEdit has no undoAvailable signal, so its undo state is read again on each text
      // change; the two document editors below report theirs directly.
      FEditorConnections = {connect(e, &QLineEdit::selectionChanged, this, update),
                            connect(e, &QLineEdit::textChanged, this, update)};
    } else if (auto* e = qobject_cast<QPlainTextEdit*>(editor)) {
      FEditorConnections = {connect(e, &QPlainTextEdit::selectionChanged, this, update),
                            connect(e, &QPlainTextEdit::textChanged, this, update),
                            connect(e, &QPlainTextEdit::undoAvailable, this, update)};
    } else if (auto* e = qobject_cast<QTextEdit*>(editor)) {
      FEditorConnections = {connect(e, &QTextEdit::selectionChanged, this, update),
                            connect(e, &QTextEdit::textChanged, this, update),
                            connect(e, &QTextEdit::undoAvailable, this, update)};
    }
  }
  // Runs for an unchanged editor too, since a change of its read-only state is not among the
  // connected signals.
  UpdateEditActions();
}

void TMainForm::UpdateEditActions() {
  // These defaults describe having no editor: if none of the three casts matches, they stand and
  // all six actions end up disabled.
  bool readOnly = true, selection = false, hasText = false, undo = false, maskedText = false;
  if (auto* e = qobject_cast<QLineEdit*>(FEditor.data())) {
    readOnly = e->isReadOnly();
    selection = e->hasSelectedText();
    hasText = !e->text().isEmpty();
    undo = e->isUndoAvailable();
    // An echo mode other than Normal, as in a password box, marks text that is not shown as typed.
    // It blocks Cut and Copy, which would put that text on the clipboard, but not Delete, which
    // copies nothing.
    maskedText = e->echoMode() != QLineEdit::Normal;
  } else if (auto* e = qobject_cast<QPlainTextEdit*>(FEditor.data())) {
    readOnly = e->isReadOnly();
    selection = e->textCursor().hasSelection();
    hasText = !e->document()->isEmpty();
    undo = e->document()->isUndoAvailable();
  } else if (auto* e = qobject_cast<QTextEdit*>(FEditor.data())) {
    readOnly = e->isReadOnly();
    selection = e->textCursor().hasSelection();
    hasText = !e->document()->isEmpty();
    undo = e->document()->isUndoAvailable();
  }
  const bool editor = FEditor != nullptr;
  // mimeData() can be null, so it is tested before hasText(). Paste needs text on the clipboard
  // and an editor that can be changed.
  const QMimeData* clip = QApplication::clipboard()->mimeData();
  const bool clipboardText = clip && clip->hasText();
  actEditCut->setEnabled(editor && selection && !readOnly && !maskedText);
  // Copy and Select All leave the text as it is, so unlike the other four they stay available in a
  // read-only editor.
  actEditCopy->setEnabled(editor && selection && !maskedText);
  actEditPaste->setEnabled(editor && !readOnly && clipboardText);
  actEditSelectAll->setEnabled(editor && hasText);
  actEditUndo->setEnabled(editor && !readOnly && undo);
  actEditDelete->setEnabled(editor && selection && !readOnly);
}
