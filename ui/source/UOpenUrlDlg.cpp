/*
 * Runs the URL page: it derives a file name from the address, downloads the file and decides
 * whether Next may go on. An edited address passes through edtUrlChange, which renames the target
 * and resets the progress display; SaveFile, started by the button or by Validate, runs the
 * download that reports to this display. The progress bar doubles as the record of a finished
 * download, which DownloadComplete reads. FDownloading is the shared guard, tested by handlers
 * that can run while SaveFile is still inside the download.
 */
#include "ui/source/UOpenUrlDlg.h"

#include <QApplication>
#include <QTimer>
#include <filesystem>

#include "core/UException.h"
#include "core/UFileUtil.h"
#include "core/UStringUtil.h"
#include "core/USysUtils.h"
#include "core/USystemUtil.h"
#include "core/UUIServices.h"
#include "ui/framework/UControlEvents.h"
#include "ui/framework/UPageLayout.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/framework/UUIPackage.h"

std::string UrlLastSegment(const std::string& url) {
  const size_t slash = url.rfind('/');
  return slash == std::string::npos ? url : url.substr(slash + 1);
}

TOpenUrlDlg::TOpenUrlDlg(QWidget* parent) : TWizardDlg(parent) {
  NameForm("TOpenUrlDlg");
  AddStandardButtons();
  QWidget* w = WorkArea();
  QGridLayout* g = NewWorkGrid(w);
  g->addWidget(NewLabel("lblUrl", "Url:", w), 0, 0);
  FUrl = NewControl<QLineEdit>("edtUrl", w);
  g->addWidget(FUrl, 0, 1, 1, 2);
  g->addWidget(NewLabel("lblSaveToFile", "Save To: ", w), 1, 0);
  FSaveTo = NewControl<TFilenameComboEdit>("edtSaveToFileName", w);
  FSaveTo->Filter = "All files (*.*)|*.*";
  g->addWidget(FSaveTo, 1, 1, 1, 2);
  FSaveFile = NewControl<QPushButton>("btnSaveFile", w, "Save File");
  FStopSave = NewControl<QPushButton>("btnStopSave", w, "Stop");
  FStopSave->setToolTip("Stop Save");
  FStopSave->setEnabled(false);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(FSaveFile);
  buttons->addWidget(FStopSave);
  buttons->addStretch(1);
  g->addLayout(buttons, 2, 1, 1, 2);
  g->addWidget(NewControl<QLabel>("lblNotify", w), 3, 0, 1, 3);
  FBar = NewControl<QProgressBar>("pgSaveFile", w);
  FBar->setTextVisible(false);
  FBar->setRange(0, 100);
  FBar->setValue(0);
  g->addWidget(FBar, 4, 0, 1, 2);
  QLabel* percent = NewControl<QLabel>("lblPercent", w);
  percent->setMinimumWidth(48);
  g->addWidget(percent, 4, 2);
  g->addWidget(NewControl<QLabel>("lblMessage", w), 5, 0, 1, 3);
  g->setRowStretch(6, 1);
  g->setColumnStretch(1, 1);

  FMonitor = std::make_unique<TGUIProgressMonitor>();
  FMonitor->SetControls(FBar, FindControl<QLabel>(this, "lblMessage"), FindControl<QLabel>(this, "lblNotify"),
                        percent);
  FMonitor->UnitText = "bytes";
  FDownloader = std::make_unique<TFileDownloader>();
  FDownloader->SetProgressMonitor(FMonitor.get());

  // The handlers are connected last, since they use the monitor and the downloader created above.
  connect(FSaveFile, &QPushButton::clicked, this, [this] { btnSaveFileClick(); });
  connect(FStopSave, &QPushButton::clicked, this, [this] { btnStopSaveClick(); });
  connect(FUrl, &QLineEdit::textChanged, this, [this] { edtUrlChange(); });
  // Another Save To name asks for a new download.
  SetControlEvent(FSaveTo, "OnEditChange", [this](QObject*) {
    if (!FDownloading) FMonitor->Reset();
  });
}

TOpenUrlDlg::~TOpenUrlDlg() {
  // The downloader was given a plain pointer to the monitor, so it is detached before the members
  // are destroyed.
  FDownloader->SetProgressMonitor(nullptr);
}

std::string TOpenUrlDlg::GetUrl() const { return FUrl->text().toStdString(); }

void TOpenUrlDlg::SetUrl(const std::string& url) {
  // QLineEdit sends textChanged only when the text differs. For an unchanged address the handler
  // is called directly, so the Save To name and the progress are still set anew.
  if (GetUrl() == url) {
    edtUrlChange();
    return;
  }
  FUrl->setText(QString::fromStdString(url));
}

std::string TOpenUrlDlg::GetSaveToFileName() const { return FSaveTo->FileName(); }

void TOpenUrlDlg::SetSaveToFileName(const std::string& fileName) {
  FSaveTo->SetFileName(fileName);
  if (!FDownloading) FMonitor->Reset();
}

// Cuts the query off the last segment, so a/data.csv?x=1 leaves data.csv before the base name is
// taken. The extension comes from SourceType and not from the address.
std::string TOpenUrlDlg::SaveToNameOf(const std::string& url) const {
  std::string base = UrlLastSegment(url);
  const size_t q = base.find('?');
  if (q != std::string::npos) base = base.substr(0, q);
  // An address that is empty or ends in "/" leaves no name, so "a" stands in for it.
  if (base.empty()) base = "a";
  base = GetFileBaseName(base);
  const std::string ext = SourceType == "Excel" ? "xls" : LowerCase(SourceType);
  return GetAppDataDir("Brindlecast") + base + "." + ext;
}

void TOpenUrlDlg::edtUrlChange() {
  FSaveTo->SetFileName(SaveToNameOf(GetUrl()));
  // A full bar must never let Next pass with a file from another address.
  if (!FDownloading) FMonitor->Reset();
}

// Stops at the first empty field, so the user sees one message at a time, with the focus on the
// field it is about.
bool TOpenUrlDlg::CheckInput() {
  if (Trim(GetUrl()).empty()) {
    FUrl->setFocus();
    UIServices().ShowMessage("Please enter URL.");
    return false;
  }
  if (Trim(GetSaveToFileName()).empty()) {
    FSaveTo->setFocus();
    if (FSaveTo->LineEdit()) FSaveTo->LineEdit()->setFocus();
    UIServices().ShowMessage("Please enter \"Save To\" filename.");
    return false;
  }
  return true;
}

// The test for a maximum above 0 matters for a bar in its busy state, range 0 to 0, where value 0
// would otherwise count as complete. With the range 0 to 100, 99 is not complete and 100 is.
bool TOpenUrlDlg::DownloadComplete() const { return FBar->maximum() > 0 && FBar->value() >= FBar->maximum(); }

bool TOpenUrlDlg::SaveFile() {
  if (FDownloading) return false;
  // Set before the download starts, so a second click, Next or a close that arrives meanwhile sees
  // it and does not start another one.
  FDownloading = true;
  FSaveFile->setEnabled(false);
  FStopSave->setEnabled(true);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::string failure;
  bool stopped = false;
  try {
    FDownloader->Download(GetUrl(), GetSaveToFileName());
  } catch (const Exception& e) {
    failure = e.Message();
    // Tells a stop by the user from a real failure, as both arrive here as an exception.
    stopped = FDownloader->Stopped.load();
  }
  FSaveFile->setEnabled(true);
  FStopSave->setEnabled(false);
  QApplication::restoreOverrideCursor();
  FDownloading = false;
  if (FCloseWhenEnded) {
    // Closed during the download: the close goes on now that nothing runs,
    // once the handler that started the download has returned.
    FCloseWhenEnded = false;
    QTimer::singleShot(0, this, [this] { Close(); });
    // False even after a good download, so that Validate does not let Next go on from a page about
    // to close.
    return false;
  }
  if (failure.empty()) return true;
  // A stop shows only the stopped display.
  if (!stopped) QtUIServices().ShowError("Download " + GetUrl() + " failed: " + failure);
  return false;
}

void TOpenUrlDlg::btnSaveFileClick() {
  // The result is not needed here, because SaveFile reports a failure itself.
  if (FDownloading || !CheckInput()) return;
  SaveFile();
}

void TOpenUrlDlg::btnStopSaveClick() {
  if (FDownloading) FDownloader->Stop();
}

void TOpenUrlDlg::FormClose(TCloseAction& action) {
  if (!FDownloading) {
    TWizardDlg::FormClose(action);
    return;
  }
  // The page must not go under a running download: it is stopped, and the
  // page closes when it has ended.
  action = TCloseAction::caNone;
  // SaveFile reads this flag after the download has ended and then closes the page.
  FCloseWhenEnded = true;
  FDownloader->Stop();
}

bool TOpenUrlDlg::Validate() {
  if (FDownloading || !CheckInput()) return false;
  const std::string file = GetSaveToFileName();
  std::error_code ec;
  auto focusSaveTo = [this] {
    if (FSaveTo->LineEdit()) FSaveTo->LineEdit()->setFocus();
  };
  if (!std::filesystem::exists(file, ec)) {
    focusSaveTo();
    UIServices().ShowMessage("File " + file + " not exists.");
    return false;
  }
  // A full bar skips the download; otherwise Next fetches the file now and stays on the page if
  // that fails.
  if (!DownloadComplete() && !SaveFile()) return false;
  // Asked again because a download may return without an error and still leave the bar short of
  // its maximum.
  if (DownloadComplete()) return true;
  focusSaveTo();
  UIServices().ShowMessage("Download not complete, please try again.");
  return false;
}
