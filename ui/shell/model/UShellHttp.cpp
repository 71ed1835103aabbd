/*
 * Sends one blocking HTTP request per call over libcurl. A public function builds an easy handle
 * with the common options, adds its own method or form and passes the handle to Perform, which
 * drives the transfer and returns status and body. The body string lives in the public function,
 * is filled by the write callback while Perform runs and is moved into the reply at the end.
 * Handles sit in unique_ptrs, so an exception on the way still frees them.
 */
#include "UShellHttp.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "core/UException.h"

namespace {

// Requests can come from different worker threads, and libcurl's global set-up is not thread-safe
// in every build, so call_once lets it run once.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl hands over the body in pieces; a return other than the full byte count makes it abort
// the transfer.
size_t Collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

struct TEasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct TMultiDeleter {
  void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct TMimeDeleter {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};
using TEasy = std::unique_ptr<CURL, TEasyDeleter>;

TEasy NewEasy(const std::string& url, const THttpLimits& limits, std::string& body) {
  GlobalInit();
  TEasy easy(curl_easy_init());
  if (!easy) throw Exception("The HTTP client could not be started");
  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // Keeps libcurl from using signals for its time-outs, which would disturb a program with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, limits.ConnectTimeoutMs);
  // This limit spans the whole request, connecting included: with the defaults, 10 s of connecting
  // leave 20 s for the rest.
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, limits.TransferTimeoutMs);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  return easy;
}

// Runs the transfer through a multi handle so that the abandon flag is seen
// every 100 ms, also while the server says nothing.
THttpReply Perform(CURL* easy, std::string& body, const std::atomic<bool>* abandon) {
  std::unique_ptr<CURLM, TMultiDeleter> multi(curl_multi_init());
  if (!multi) throw Exception("The HTTP client could not be started");
  curl_multi_add_handle(multi.get(), easy);
  CURLcode result = CURLE_OK;
  bool done = false;
  while (!done) {
    if (abandon && abandon->load()) {
      // The easy handle belongs to the caller, so on each way out it leaves the multi handle
      // before that is cleaned up.
      curl_multi_remove_handle(multi.get(), easy);
      throw Exception("Request abandoned");
    }
    int running = 0;
    CURLMcode mc = curl_multi_perform(multi.get(), &running);
    if (mc != CURLM_OK) {
      curl_multi_remove_handle(multi.get(), easy);
      throw Exception(curl_multi_strerror(mc));
    }
    int queued = 0;
    // A failed transfer still leaves mc at CURLM_OK; its own result arrives as a message here.
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &queued)) {
      if (msg->msg == CURLMSG_DONE) {
        result = msg->data.result;
        done = true;
      }
    }
    if (!done) curl_multi_poll(multi.get(), nullptr, 0, 100, nullptr);
  }
  curl_multi_remove_handle(multi.get(), easy);
  if (result != CURLE_OK) throw Exception(curl_easy_strerror(result));
  THttpReply reply;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply.Status);
  reply.Body = std::move(body);
  return reply;
}

}  // namespace

THttpReply HttpGet(const std::string& url, const std::atomic<bool>* abandon, const THttpLimits& limits) {
  std::string body;
  TEasy easy = NewEasy(url, limits, body);
  curl_easy_setopt(easy.get(), CURLOPT_HTTPGET, 1L);
  return Perform(easy.get(), body, abandon);
}

THttpReply HttpPostForm(const std::string& url, const std::vector<THttpFormPart>& parts,
                        const std::atomic<bool>* abandon, const THttpLimits& limits) {
  std::string body;
  TEasy easy = NewEasy(url, limits, body);
  std::unique_ptr<curl_mime, TMimeDeleter> mime(curl_mime_init(easy.get()));
  for (const THttpFormPart& p : parts) {
    curl_mimepart* part = curl_mime_addpart(mime.get());
    curl_mime_name(part, p.Name.c_str());
    if (p.IsFile) {
      if (curl_mime_filedata(part, p.Value.c_str()) != CURLE_OK)
        throw Exception("Cannot read \"" + p.Value + "\"");
      if (!p.ContentType.empty()) curl_mime_type(part, p.ContentType.c_str());
    } else {
      curl_mime_data(part, p.Value.data(), p.Value.size());
      curl_mime_type(part, "text/plain; charset=UTF-8");
      curl_slist* headers = curl_slist_append(nullptr, "Content-Transfer-Encoding: 8bit");
      // The last argument gives the header list to the part, which frees it with the form.
      curl_mime_headers(part, headers, 1);
    }
  }
  curl_easy_setopt(easy.get(), CURLOPT_MIMEPOST, mime.get());
  return Perform(easy.get(), body, abandon);
}

std::string HttpGetText(const std::string& url) {
  THttpReply reply = HttpGet(url);
  return reply.Status == 200 ? reply.Body : std::string();
}
