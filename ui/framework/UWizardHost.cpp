#include "ui/framework/UWizardHost.h"

#include <QCloseEvent>
#include <QPushButton>

#include "ui/framework/UApplication.h"
#include "ui/framework/UUIPackage.h"
#include <QScreen>
#include <QVBoxLayout>

TWizardHost::TWizardHost(QWidget* parent) : QDialog(parent) {
  setObjectName("WizardHost");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FStack = new QStackedWidget(this);
  layout->addWidget(FStack);
  connect(FStack, &QStackedWidget::currentChanged, this, [this] { FollowTitle(); });
  resize(780, 540);
}

TWizardHost::~TWizardHost() {
  while (FStack->count() > 0) {
    QWidget* page = FStack->widget(0);
    FStack->removeWidget(page);
    page->setParent(nullptr);
  }
}

void TWizardHost::AddPage(TWizardDlg* page) {
  FStack->addWidget(page);
  connect(page, &QWidget::windowTitleChanged, this, [this] { FollowTitle(); });
  connect(page, &TWizardDlg::PageClosed, this, [this, page] {
    if (page == CurrentPage()) QDialog::reject();
  });
  FollowTitle();
}

void TWizardHost::RemovePage(TWizardDlg* page) {
  if (FStack->indexOf(page) < 0) return;
  disconnect(page, nullptr, this, nullptr);
  FStack->removeWidget(page);
  page->setParent(nullptr);
}

void TWizardHost::ShowPage(TWizardDlg* page) {
  if (FStack->indexOf(page) < 0) AddPage(page);
  FStack->setCurrentWidget(page);
  FollowNext(page);
  FollowTitle();
  FocusWorkArea(page);
}

void TWizardHost::FocusWorkArea(TWizardDlg* page) {
  // A page opens with the focus on the first control of its work area (the
  // file box of a source page), so that what the user types at once lands
  // there; the focus stays where it is when it is in that area already.
  QWidget* work = page->WorkArea();
  if (!work) return;
  QWidget* focus = page->window()->focusWidget();
  if (focus && work->isAncestorOf(focus) && focus->isVisibleTo(page) && focus->isEnabled()) return;
  QWidget* w = work;
  while ((w = w->nextInFocusChain()) != work) {
    const bool takesTab = (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
    if (takesTab && !w->focusProxy() && work->isAncestorOf(w) && w->isVisibleTo(page) && w->isEnabled()) {
      w->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

void TWizardHost::FollowNext(TWizardDlg* page) {
  // Enter presses Next on every page that has one. Qt makes a focused
  // auto-default button the dialog's default (after Next the focus lands on
  // Back), and a focused auto-default button elsewhere in the dialog takes
  // the default from every other: so no button of such a page is
  // auto-default, and Next is the default again whenever its page shows. A
  // page without Next (the run page) keeps its own default.
  auto* next = FindControlOrNil<QPushButton>(page, "btnNext");
  if (!next) return;
  for (QPushButton* button : page->findChildren<QPushButton*>()) button->setAutoDefault(false);
  // Set again, so that the dialog takes it for its main default.
  next->setDefault(false);
  next->setDefault(true);
}

void TWizardHost::setVisible(bool visible) {
  QDialog::setVisible(visible);
  // Showing makes the first auto-default button in the focus chain the
  // default when the dialog has none: the current page's Next again.
  if (visible)
    if (TWizardDlg* page = CurrentPage()) {
      FollowNext(page);
      FocusWorkArea(page);
    }
}

TWizardDlg* TWizardHost::CurrentPage() const { return qobject_cast<TWizardDlg*>(FStack->currentWidget()); }

void TWizardHost::FollowTitle() {
  if (TWizardDlg* page = CurrentPage()) setWindowTitle(page->Caption());
}

void TWizardHost::closeEvent(QCloseEvent* event) {
  // The close box closes the current page, whose OnClose decides.
  if (TWizardDlg* page = CurrentPage()) {
    event->ignore();
    page->Close();
    return;
  }
  QDialog::closeEvent(event);
}

void TWizardHost::showEvent(QShowEvent* event) {
  // Centred on the screen when first shown.
  if (!FCentred && !parentWidget()) {
    FCentred = true;
    if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    // Larger than the screen (large fonts on a small one): within it all the same.
    FitWindowToScreen(*this);
  }
  QDialog::showEvent(event);
}

void TWizardHost::reject() {
  if (TWizardDlg* page = CurrentPage()) {
    page->Close();
    return;
  }
  QDialog::reject();
}
