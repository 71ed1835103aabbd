#include "ui/framework/UWizardHost.h"

#include <QCloseEvent>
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
  FollowTitle();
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
