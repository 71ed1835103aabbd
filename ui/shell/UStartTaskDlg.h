#pragma once
// The start-task launcher: the three imports, the three kinds of saved
// session (each with a menu of its recently used files) and "Do not show on
// start". Every choice runs the main window's command, then closes the
// launcher.
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <functional>
#include <string>

#include "core/UMRUList.h"
#include "ui/shell/UHyperLink.h"

class TMainForm;

class TStartTaskDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TStartTaskDlg(TMainForm& mainForm, QWidget* parent = nullptr);

  void lblFileToCollectionClick();
  void lblFolderToCollectionClick();
  void lblFolderToCollectionsClick();
  void lblSessionFileToCollectionClick();
  void lblSessionFolderToCollectionClick();
  void lblSessionFolderToCollectionsClick();
  // Recent-session entries: the session's wizard, then the launcher closes;
  // an entry that cannot be opened leaves the launcher open.
  void OpenFileToCollectionSession(const std::string& fileName);
  void OpenFolderToCollectionSession(const std::string& fileName);
  void OpenFolderToCollectionsSession(const std::string& fileName);
  void chkNotShowClick();
  void btnCloseClick();

  THyperLink* lblFileToCollection;
  THyperLink* lblFolderToCollection;
  THyperLink* lblFolderToCollections;
  THyperLink* lblSessionFileToCollection;
  THyperLink* lblSessionFolderToCollection;
  THyperLink* lblSessionFolderToCollections;
  QToolButton* btnCollectionSessions;
  QToolButton* btnQuerySessions;
  QToolButton* btnAllSessions;
  QMenu* pmFileToCollectionSessions;
  QMenu* pmFolderToCollectionSessions;
  QMenu* pmFolderToCollectionsSessions;
  QCheckBox* chkNotShow;
  QPushButton* btnClose;
  TMRUList mlFileToCollectionSessions;
  TMRUList mlFolderToCollectionSessions;
  TMRUList mlFolderToCollectionsSessions;

 protected:
  // A click on an image does what its link does.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Runs a main-window command (a modal wizard runs to its end), then
  // closes the launcher.
  void RunAndClose(std::function<void()> command);
  TMainForm& FMainForm;
};
