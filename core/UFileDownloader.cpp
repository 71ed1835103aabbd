/*
 * Fetches a URL into a temporary file and renames it over the target once the body is complete.
 * Download prepares the curl handle and blocks in curl_easy_perform, which calls the static
 * callbacks with the TTransfer on Download's stack. The first body chunk opens the progress
 * report, later ones advance it, and WorkEnd closes it after the rename. Stop only raises a flag
 * that the callbacks poll, so a stop reaches Download as a curl error.
 */
#include "core/UFileDownloader.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <unistd.h>

#include <curl/curl.h>

#include "core/UDateTimeUtil.h"
#include "core/UException.h"
#include "core/UFileUtil.h"
#include "core/URunStop.h"
#include "core/USysUtils.h"
#include "core/UUIServices.h"

namespace {

// The monitor's maximum when the size is unknown. Work's invented position peaks at 95, so it
// stays below this.
constexpr int32_t UnknownSizeMax = 100;

// curl's global set-up has to precede the first easy handle; call_once also makes constructors on
// other threads wait until it is done.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A name in the target's folder that no other file has yet, opened for
// writing (the process's umask applies to its mode).
int CreateTempBeside(const std::string& target, std::string& tempName) {
  static std::mt19937_64 rng{std::random_device{}()};
  static std::mutex rngLock;
  const std::string folder = ExtractFilePath(target);
  const std::string name = ExtractFileName(target);
  for (int attempt = 0;; ++attempt) {
    uint64_t r;
    {
      std::lock_guard<std::mutex> lock(rngLock);
      r = rng();
    }
    tempName = folder + "." + name + "." + Format("%016llx", static_cast<unsigned long long>(r)) +
               ".download";
    // O_EXCL checks and claims the name in one step. Only a taken name is worth another try; other
    // errors end the loop at once, as does the 17th collision.
    int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST || attempt >= 16) {
      // Saved first, because building the message can change errno.
      const int err = errno;
      throw Exception("Can not create file: " + tempName + ", " + SysErrorMessage(err));
    }
  }
}

// The media type of a Content-Type value ("text/html; charset=utf-8" is
// "text/html"), lower-cased.
std::string MediaType(std::string_view contentType) {
  // Without a ';' find returns npos and substr keeps the whole value.
  std::string type(Trim(contentType.substr(0, contentType.find(';'))));
  for (char& c : type)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return type;
}

bool IsWebPageType(std::string_view contentType) {
  const std::string type = MediaType(contentType);
  for (const char* webPage : WebPageContentTypes)
    if (type == webPage) return true;
  return false;
}

}  // namespace

// curl_easy_setopt is variadic, so the compiler can't check that XferInfoCallback's int64_t
// parameters match the curl_off_t values curl passes.
static_assert(sizeof(curl_off_t) == sizeof(int64_t));

// State of one Download call. The destructor closes and deletes whatever is still held here, which
// cleans up after each exception; success disarms it by setting Fd to -1 and clearing TempName.
struct TFileDownloader::TTransfer {
  TFileDownloader* Owner = nullptr;
  int Fd = -1;
  std::string TempName;
  int64_t Written = 0;
  bool Begun = false;
  bool Chunked = false;
  // Counts are divided by this so that they fit the monitor's 32-bit range.
  int64_t Scale = 1;
  bool SizeKnown = false;
  std::string WriteError;

  ~TTransfer() {
    if (Fd >= 0) ::close(Fd);
    if (!TempName.empty()) ::unlink(TempName.c_str());
  }
};

size_t TFileDownloader::HeaderCallback(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  if (StartsText("HTTP/", line)) {
    t->Chunked = false;  // a new response (after a redirect or a 100)
  } else if (StartsText("transfer-encoding:", line)) {
    // 18 is the length of "transfer-encoding:", so only the value is searched.
    if (ContainsText(line.substr(18), "chunked")) t->Chunked = true;
  }
  // A count other than the one received would make curl abort the transfer.
  return n;
}

int TFileDownloader::XferInfoCallback(void* user, int64_t, int64_t, int64_t, int64_t) {
  auto* t = static_cast<TTransfer*>(user);
  // A signal to a command-line run stops the download like the Stop button.
  if (!t->Owner->Stopped.load() && RunStopRequested()) t->Owner->Stop();
  // Nonzero makes curl abort. curl also calls this while no data arrives, so a stalled transfer
  // can still be stopped.
  return t->Owner->Stopped.load() ? 1 : 0;
}

TFileDownloader::TFileDownloader() {
  GlobalInit();
  FCurl = curl_easy_init();
  if (!FCurl) throw Exception("Can not create the HTTP client");
}

TFileDownloader::~TFileDownloader() {
  if (FCurl) curl_easy_cleanup(static_cast<CURL*>(FCurl));
}

void TFileDownloader::Stop() {
  Stopped = true;
  if (ProgressMonitor) {
    ProgressMonitor->Step(0);
    ProgressMonitor->SetMessage("Download Stopped.");
  }
}

void TFileDownloader::WorkBegin(TTransfer& t) {
  t.Begun = true;
  curl_off_t length = -1;
  // A response without a length leaves -1.
  curl_easy_getinfo(static_cast<CURL*>(FCurl), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  ContentLength = length;
  t.SizeKnown = !t.Chunked && ContentLength > 0;
  t.Scale = 1;
  // Rounds the divisor up past the 32-bit limit: 5,000,000,000 bytes give 2 + 1 = 3, and a maximum
  // of 1,666,666,666.
  if (t.SizeKnown && ContentLength > INT32_MAX) t.Scale = ContentLength / INT32_MAX + 1;
  if (ProgressMonitor) {
    ProgressMonitor->SetMax(t.SizeKnown ? static_cast<int32_t>(ContentLength / t.Scale) : UnknownSizeMax);
    ProgressMonitor->StartTick = GetTickCountMs();
  }
}

// The count is the total written so far, not the size of the latest chunk.
void TFileDownloader::Work(TTransfer& t, int64_t count) {
  if (ProgressMonitor) {
    if (t.SizeKnown) {
      ProgressMonitor->Step(static_cast<int32_t>(count / t.Scale));
    } else {
      // With no size to measure against, the position climbs 5, 10 and so on to 95, then cycles
      // through 85, 90 and 95 to show activity.
      if (PseudoProgress > 90) PseudoProgress = 80;
      PseudoProgress += 5;
      ProgressMonitor->Step(PseudoProgress);
    }
  }
  UIServices().ProcessMessages();
}

void TFileDownloader::WorkEnd(TTransfer& t) {
  if (!ProgressMonitor) return;
  if (Stopped) {
    ProgressMonitor->Step(0);
    ProgressMonitor->SetMessage("Download Stopped.");
  } else {
    ProgressMonitor->Finish(t.SizeKnown ? static_cast<int32_t>(ContentLength / t.Scale) : UnknownSizeMax);
    ProgressMonitor->SetMessage("Download Complete.");
  }
}

size_t TFileDownloader::WriteCallback(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  TFileDownloader& d = *t->Owner;
  // Returning less than was offered makes curl end with a write error; Download then picks the
  // message by looking at Stopped and WriteError.
  if (d.Stopped) return 0;
  if (!t->Begun) d.WorkBegin(*t);
  const size_t n = size * count;
  size_t done = 0;
  // write may take fewer bytes than asked, so the rest is offered again; an interrupted call is
  // repeated.
  while (done < n) {
    ssize_t w = ::write(t->Fd, data + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      t->WriteError = "Can not write file: " + t->TempName + ", " + SysErrorMessage(errno);
      return 0;
    }
    done += static_cast<size_t>(w);
  }
  t->Written += static_cast<int64_t>(n);
  d.Work(*t, t->Written);
  return n;
}

void TFileDownloader::Download(const std::string& url, const std::string& fileName) {
  Stopped = false;
  PseudoProgress = 0;
  ContentLength = -1;
  if (ProgressMonitor) ProgressMonitor->Reset();

  std::string message;
  try {
    if (fileName.empty()) throw Exception("No file to download " + url + " to");
    TTransfer t;
    t.Owner = this;
    t.Fd = CreateTempBeside(fileName, t.TempName);

    CURL* curl = static_cast<CURL*>(FCurl);
    // Drops the options of an earlier Download on the same handle, including pointers to its
    // finished TTransfer.
    curl_easy_reset(curl);
    char errorText[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    // The scheme is matched without regard to case, so "HTTPS://" gets TLS.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Turns a status of 400 or above into an error, so the error page's body is not taken for the
    // file.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // Keeps curl from using signals for its timeouts, which matters in a program with threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // A transfer that stalls for a minute is given up rather than hanging.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Brindlecast/" BRINDLECAST_VERSION);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &TFileDownloader::HeaderCallback);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &TFileDownloader::WriteCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    // Without this curl never calls the progress callback.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TFileDownloader::XferInfoCallback);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);

    const CURLcode rc = curl_easy_perform(curl);
    // The buffer is local while the handle lives on, so the handle must not keep its address.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    if (rc != CURLE_OK) {
      // Most specific cause first: a stop and a failed write both arrive as general curl errors.
      if (Stopped) throw Exception("Download Stopped.");
      if (!t.WriteError.empty()) throw Exception(t.WriteError);
      throw Exception(errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(rc)));
    }
    // A stop may come after the last callback, when curl still reports success.
    if (Stopped) throw Exception("Download Stopped.");
    // The last answer's type (after redirects): a web page is no data file.
    const char* contentType = nullptr;
    // The string belongs to the handle. It stays null when no type was sent, and such an answer is
    // accepted.
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
    if (contentType && IsWebPageType(contentType))
      throw Exception("The URL " + url + " answered with a web page (" + std::string(Trim(contentType)) +
                      "), not a data file: nothing was downloaded. A link that expired or needs a sign-in "
                      "answers so.");
    // An empty body may bring no chunk, so the report is opened here.
    if (!t.Begun) WorkBegin(t);

    const int fd = t.Fd;
    // Taken from the transfer so that its destructor doesn't close the descriptor a second time.
    t.Fd = -1;
    // Closed whatever fsync says: a failed flush must not leak the descriptor.
    int err = ::fsync(fd) != 0 ? errno : 0;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) throw Exception("Can not write file: " + t.TempName + ", " + SysErrorMessage(err));
    // Both names are in one folder, so the rename swaps the file in as a whole.
    if (::rename(t.TempName.c_str(), fileName.c_str()) != 0) {
      err = errno;
      throw Exception("Can not replace file: " + fileName + ", " + SysErrorMessage(err));
    }
    t.TempName.clear();
    WorkEnd(t);
    return;
  } catch (const Exception& e) {
    // By now the transfer is destroyed and its temporary file gone; the error is raised again
    // after the monitor is told.
    message = e.Message();
  }
  // After a stop the monitor already shows Stop's own text.
  if (ProgressMonitor && !Stopped) {
    ProgressMonitor->Step(0);
    ProgressMonitor->SetMessage("Download Failed.");
  }
  throw Exception(message);
}
