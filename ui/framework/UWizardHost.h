#pragma once
// The one window of a wizard: its pages stacked, the current one shown with
// the focus in its work area, the title following the current page's
// caption. The pages belong to the
// wizard's page list: the host takes them out of its stack before it goes, so
// Qt never deletes a page.
#include <QDialog>
#include <QStackedWidget>

#include "ui/framework/UWizardDlg.h"

class TWizardHost : public QDialog {
  Q_OBJECT
 public:
  explicit TWizardHost(QWidget* parent = nullptr);
  ~TWizardHost() override;

  void AddPage(TWizardDlg* page);
  // Takes the page out of the stack (it is not freed).
  void RemovePage(TWizardDlg* page);
  void ShowPage(TWizardDlg* page);
  TWizardDlg* CurrentPage() const;
  // Enter presses the current page's Next once the window shows, too.
  void setVisible(bool visible) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void reject() override;

 private:
  void FollowTitle();
  void FollowNext(TWizardDlg* page);
  void FocusWorkArea(TWizardDlg* page);
  QStackedWidget* FStack;
  bool FCentred = false;
};
