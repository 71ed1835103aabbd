#include "ui/shell/UMongoInfoDlg.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "mongo/UMongoConvertApp.h"
#include "core/UException.h"
#include "ui/framework/UBusyCursor.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/shell/UShellWorker.h"

TMongoInfoDlg::TMongoInfoDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("MongoInfoDlg");
  setWindowTitle("Database Information");
  auto* layout = new QVBoxLayout(this);
  pgcInfo = new QTabWidget(this);
  pgcInfo->setObjectName("pgcInfo");
  auto* page = new QWidget(pgcInfo);
  page->setObjectName("tsInfo");
  auto* pageLayout = new QVBoxLayout(page);
  memInfo = new QPlainTextEdit(page);
  memInfo->setObjectName("memInfo");
  memInfo->setReadOnly(true);
  memInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memHide = new QPlainTextEdit(page);
  memHide->setObjectName("memHide");
  memHide->setVisible(false);
  pageLayout->addWidget(memInfo);
  pgcInfo->addTab(page, " Info");
  layout->addWidget(pgcInfo, 1);
  auto* bar = new QHBoxLayout();
  bar->addStretch(1);
  btnCopy = new QPushButton("Copy", this);
  btnCopy->setObjectName("btnCopy");
  btnClose = new QPushButton("Close", this);
  btnClose->setObjectName("btnClose");
  bar->addWidget(btnCopy);
  bar->addWidget(btnClose);
  layout->addLayout(bar);
  connect(btnCopy, &QPushButton::clicked, this, [this] { btnCopyClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
  setFixedSize(600, 420);
}

void TMongoInfoDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Once the dialog is up (and modal): it says that it waits meanwhile.
  memInfo->setPlainText(WaitingText);
  FWaiting = true;
  QTimer::singleShot(0, this, [this] {
    if (isVisible()) {
      FormShow();
    } else {
      FWaiting = false;
    }
  });
}

void TMongoInfoDlg::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (!FWaiting) return;
  FGivenUp = true;
  CancelShellServerWait();
}

void TMongoInfoDlg::FormShow() {
  // The servers' build information is asked off the window's thread; the
  // memo says that it waits meanwhile, and the dialog answers (Close too).
  memInfo->setPlainText(WaitingText);
  FWaiting = true;
  FGivenUp = false;
  // A server that did not tell its version (gone, silent) is said in a box;
  // the dialog shows the rest.
  std::string failure;
  std::string text;
  try {
    TBusyCursor busy;
    WaitOffUIThread([&] { text = TMongoConvertApp::Instance().SystemInfo(&failure); });
  } catch (const Exception& e) {
    failure = e.Message();
  }
  FWaiting = false;
  memInfo->clear();
  if (FGivenUp) return;
  if (!failure.empty()) QtUIServices().ShowError(failure);
  if (text.empty()) return;
  memInfo->setPlainText(QString::fromStdString(text) + "\n");
}

void TMongoInfoDlg::btnCopyClick() {
  memHide->clear();
  memHide->setPlainText(memInfo->toPlainText());
  memHide->selectAll();
  memHide->copy();
}
