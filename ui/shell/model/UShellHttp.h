#pragma once
// The shell's two web requests, the update check's GET and the exception
// report's multipart POST, over libcurl. They block, so the windows run them
// on a worker thread; each has connect and transfer time-outs and can be
// abandoned through a flag that the caller sets (it is looked at every
// 100 ms, so an abandoned request ends at once).
#include <atomic>
#include <string>
#include <vector>

struct THttpReply {
  long Status = 0;
  std::string Body;
};

// One part of a multipart form: a text part (charset UTF-8, 8bit) or, with
// IsFile, the named file's content under its own name and ContentType.
struct THttpFormPart {
  std::string Name;
  std::string Value;  // the text, or the file's full name
  bool IsFile = false;
  std::string ContentType;
};

struct THttpLimits {
  long ConnectTimeoutMs = 10000;
  long TransferTimeoutMs = 30000;
};

// Raise Exception with the transport's message when no answer came (refused
// connection, time-out, abandoned: "Request abandoned"). An error status is
// an answer: it comes back in Status.
THttpReply HttpGet(const std::string& url, const std::atomic<bool>* abandon = nullptr,
                   const THttpLimits& limits = THttpLimits());
THttpReply HttpPostForm(const std::string& url, const std::vector<THttpFormPart>& parts,
                        const std::atomic<bool>* abandon = nullptr, const THttpLimits& limits = THttpLimits());

// The body of a 200 answer; "" for any other status. Transport failures raise.
std::string HttpGetText(const std::string& url);
