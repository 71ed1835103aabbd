#pragma once
// The main window: menu bar, toolbar, the database tree on the left and the
// document area with its tab bar, in which query tabs open. It logs on and
// off, starts the three import wizards and opens saved sessions, and gives
// access to the database information, the log and help.
#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QPointer>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/shell/UDialogFactory.h"
#include "ui/shell/UMongoConvertFormManager.h"
#include "ui/shell/UMongoObjectView.h"
#include "ui/shell/USelectSourceFileTypeDlg.h"
#include "ui/shell/UWorkspace.h"

class TMongoLogon;
class TConvertTypeOptions;

class TMainForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // The start-task launcher, called once per run after the first logon
  // when it succeeded (the launcher fills it).
  std::function<void()> OnStartTask;

  // ---- commands
  void actLogonExecute();
  // How long a call the windows make waits for the server's answer (logon,
  // lists, tree, drop, field names, information); a query tab waits as long as
  // its query takes, and an import as long as BRINDLECAST_SOCKET_TIMEOUT_MS
  // says. Tests shorten it.
  static inline int32_t ServerTimeoutMs = 30000;
  void actLogoffExecute();
  void actQueryExecute();
  void actViewCollectionExecute();
  void ImportFileToCollection();
  void ImportFolderToCollection();
  void ImportFolderToCollections();
  // The open dialog for the session kind ("mlf", "mlm" or "mla"), then
  // OpenSession; false when none was chosen (the dialog cancelled) or the
  // chosen session could not be opened.
  bool OpenSessionOfKind(const std::string& extension);
  // The session's wizard, opened at what a loaded session shows; false (after
  // an error box naming the file and what is wrong with it) when the file is
  // gone or cannot be opened.
  bool OpenSession(const std::string& fileName);
  void actCreateBatchFileExecute();
  void mniMongoDBInformationClick();
  void ScheduledTasks1Click();
  void ShowLog1Click();
  void Content1Click();
  void OpenExceptionFile1Click();
  void Home1Click();
  void SupportEmail1Click();
  void EnableDatabaseActions();
  void DisableDatabaseActions();
  // Window menu.
  void ArrangeMinimized();
  void TileInOneRow();
  void TileInOneColumn();
  void MinimizeAll();

  TMongoConvertFormManager& FormManager() const { return *FFormManager; }
  TMongoObjectView& ObjectView() const { return *FObjectView; }
  TSelectSourceFileTypeDlg& SourceTypeDlg() const { return *FSourceTypeDlg; }
  TDialogFactory& DialogFactory() const { return *FDialogFactory; }
  QMdiArea* DocumentArea() const { return mdiArea; }
  // The action, menu item or toolbar button with this name.
  QAction* Action(const std::string& name) const;

  // Layout.
  QToolBar* tlbMain;
  QToolButton* btnLogon;
  QToolButton* btnLogoff;
  QToolButton* btnExport;
  QToolButton* btnSessions;
  QToolButton* btnQuery;
  QToolButton* btnTaskList;
  QWidget* pnlBg;
  QTreeWidget* tvDB;
  QTabBar* pgcChild;
  QMdiArea* mdiArea;
  QMenu* mniFile;
  QMenu* mniOpenSession;
  QAction* mniSaveSession;
  QMenu* mniDatabase;
  QAction* mniMongoDBInformation;
  QMenu* mniTools;
  QMenu* mniWindow;
  QMenu* mniHelp;
  QAction* About1;
  // The status bar's note of the connection.
  QLabel* lblConnection;
  QMenu* pmImport;
  QMenu* pmSession;
  QMenu* pmObjectTree;

  QAction* actLogon;
  QAction* actLogoff;
  QAction* actExit;
  QAction* actQuery;
  QAction* actImportFileToCollection;
  QAction* actImportFolderToCollection;
  QAction* actImportFolderToCollections;
  QAction* actOpenFileToCollectionSession;
  QAction* actOpenFolderToCollectionSession;
  QAction* actOpenFolderToCollectionsSession;
  QAction* actCreateBatchFile;
  QAction* actViewCollection;
  // Edit: act on the focused text control.
  QAction* actEditCut;
  QAction* actEditCopy;
  QAction* actEditPaste;
  QAction* actEditSelectAll;
  QAction* actEditUndo;
  QAction* actEditDelete;
  // Window: enabled while document windows exist.
  QAction* actWindowArrange;
  QAction* actWindowCascade;
  QAction* actWindowClose;
  QAction* actWindowMinimizeAll;
  QAction* actWindowTileHorizontal;
  QAction* actWindowTileVertical;

 protected:
  void showEvent(QShowEvent* event) override;
  // Closing while a query window fetches: the fetches stop first.
  void closeEvent(QCloseEvent* event) override;

 private:
  QAction* NewAction(const char* name, const QString& caption, const std::function<void()>& execute);
  void BuildActions();
  void BuildMenus();
  void BuildToolBar();
  void BuildLayout();
  void StartUp();
  // A call of the windows waits on the server off the window's thread
  // (UShellWorker): shown in the status bar; the commands that would call
  // the server meanwhile do nothing (ServerBusy), and a close waits for the
  // wait to be given up.
  void ServerWaitChanged(bool waiting);
  bool ServerBusy() const;
  // Whether the logon's connection answers, and its logout: asked off the
  // window's thread.
  bool LoggedOn();
  void LogOffServer();
  // The connection was lost and opened again (said in the status bar), or
  // could not be (said there too, and the window is logged off).
  void LostLink(const std::string& text, bool reconnected);
  void Logon();
  void Logoff();
  // An import: the source type dialog, then the wizard of the options.
  void RunImport(const std::string& convertType, const std::string& destType, bool setSource);
  // False when this build has no wizard for the options (said in a box).
  bool RunWizard(const TConvertTypeOptions& options, const std::string& sessionFile);
  void NotInThisBuild(const std::string& command);
  // The import command and source kind of the options, as the user chose them.
  std::string CommandText(const TConvertTypeOptions& options) const;
  void OpenTarget(const std::string& target);
  // Edit actions: the focused text control and what it allows.
  void FocusChanged(QWidget* now);
  void UpdateEditActions();
  void UpdateWindowActions();
  QList<QMdiSubWindow*> DocumentWindows() const;

  TMongoLogon* FLogon = nullptr;
  TMongoObjectView* FObjectView = nullptr;
  std::unique_ptr<TMongoConvertFormManager> FFormManager;
  std::unique_ptr<TWorkspace> FWorkspace;
  TSelectSourceFileTypeDlg* FSourceTypeDlg = nullptr;
  std::unique_ptr<TDialogFactory> FDialogFactory;
  std::vector<QIcon> FImages;
  QPointer<QWidget> FEditor;
  std::vector<QMetaObject::Connection> FEditorConnections;
  bool FShown = false;
  bool FCloseAfterWait = false;
};
