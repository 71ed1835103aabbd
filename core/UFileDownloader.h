#pragma once
// HTTP and HTTPS download of a source file, reporting to a progress monitor.
//
// The body goes to a temporary file beside the target, which replaces the
// target only once the whole response has arrived; any failure (connection,
// TLS, an HTTP status of 400 or above, writing) leaves an earlier file as it
// was. Certificates and host names are verified; redirects are followed
// (to http and https only). What is downloaded is a data file: an answer
// that is a web page (an expired link's sign-in page: WebPageContentTypes)
// is refused, naming the URL and its type.
#include <atomic>
#include <cstdint>
#include <string>

#include "core/UObject.h"
#include "core/UProgressMonitor.h"

// The content types of web pages, which no data file has.
inline constexpr const char* WebPageContentTypes[] = {"text/html", "application/xhtml+xml"};

class TFileDownloader : public TObject {
 public:
  TFileDownloader();
  ~TFileDownloader() override;
  TFileDownloader(const TFileDownloader&) = delete;
  TFileDownloader& operator=(const TFileDownloader&) = delete;

  // Not owned; set before Download.
  void SetProgressMonitor(TProgressMonitor* monitor) { ProgressMonitor = monitor; }
  // Blocking. Raises Exception with the transfer's own message on failure.
  void Download(const std::string& url, const std::string& fileName);
  // Ends the progress report with "Download Stopped." at once; the transfer
  // is abandoned at its next progress point and Download then fails with
  // that text, leaving an earlier file as it was.
  void Stop();

  TProgressMonitor* ProgressMonitor = nullptr;
  // As announced by the response; -1 when it announced none.
  int64_t ContentLength = -1;
  int32_t PseudoProgress = 0;
  std::atomic<bool> Stopped{false};

 private:
  struct TTransfer;
  // The progress events of the transfer.
  void WorkBegin(TTransfer& t);
  void Work(TTransfer& t, int64_t count);
  void WorkEnd(TTransfer& t);
  // The HTTP client's callbacks; `user` is the TTransfer.
  static size_t WriteCallback(char* data, size_t size, size_t count, void* user);
  static size_t HeaderCallback(char* data, size_t size, size_t count, void* user);
  static int XferInfoCallback(void* user, int64_t, int64_t, int64_t, int64_t);

  void* FCurl = nullptr;  // the HTTP client (a libcurl easy handle)
};
