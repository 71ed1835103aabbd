#pragma once
// The URL page of the one-file import: the address, the file it is saved
// to, and the download with its own progress display. Next moves on once
// the file has been fetched completely from the address shown.
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <memory>
#include <string>

#include "core/UFileDownloader.h"
#include "ui/framework/UFilenameComboEdit.h"
#include "ui/framework/UWizardDlg.h"
#include "ui/wizards/UGUIProgressMonitor.h"

// The text after the last "/" (the whole text when there is none).
std::string UrlLastSegment(const std::string& url);

class TOpenUrlDlg : public TWizardDlg {
  Q_OBJECT
 public:
  explicit TOpenUrlDlg(QWidget* parent = nullptr);
  ~TOpenUrlDlg() override;

  // "Csv", "Txt", "Tsv", "Excel", "Xml", "Json": the Save To name's
  // extension ("xls" for Excel).
  std::string SourceType;

  // Next's check; downloads when the file is not complete yet.
  bool Validate();
  std::string GetUrl() const;
  // Sets the URL as if typed: the Save To name follows it.
  void SetUrl(const std::string& url);
  std::string GetSaveToFileName() const;
  void SetSaveToFileName(const std::string& fileName);
  // The Save To name the URL gives: the data folder + base name + "." +
  // extension.
  std::string SaveToNameOf(const std::string& url) const;

  bool CheckInput();
  // Downloads the URL into the Save To file; false when it failed or was
  // stopped (a failure shows "Download Failed." and the error box).
  bool SaveFile();
  bool Downloading() const { return FDownloading; }
  bool DownloadComplete() const;

  void btnSaveFileClick();
  void btnStopSaveClick();
  void edtUrlChange();

  // The text Next shows while a download runs.
  static constexpr const char* DownloadRunningText = "A download is running. Wait until it is complete, or press Stop.";

  TGUIProgressMonitor& Monitor() { return *FMonitor; }
  TFileDownloader& Downloader() { return *FDownloader; }

 protected:
  // Cancel, Escape and the close box during a download stop it; the page
  // closes once the download has ended (its temporary file removed).
  void FormClose(TCloseAction& action) override;

 private:
  QLineEdit* FUrl;
  TFilenameComboEdit* FSaveTo;
  QPushButton* FSaveFile;
  QPushButton* FStopSave;
  QProgressBar* FBar;
  std::unique_ptr<TGUIProgressMonitor> FMonitor;
  std::unique_ptr<TFileDownloader> FDownloader;
  bool FDownloading = false;
  bool FCloseWhenEnded = false;
};
