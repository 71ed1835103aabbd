/*
 * Accepts and answers connections on a single background thread, which starts in the constructor
 * and ends in the destructor. Tests register answers with Add, build addresses with Url, and look
 * at what arrived through Requests and Log; one mutex guards what both sides touch. Handle reads a
 * request, logs it, copies its route and then sends the answer. Connections are served strictly
 * one after another, so a slow or silent route keeps later clients waiting.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for download tests, served by a
// thread of the test process. Each route answers with a status and a body,
// sent whole with a length, chunked, cut off in the middle of the body, or
// as a redirect, or slowly (small pieces with pauses, ending early when the
// client goes or the server stops), or never (the connection is held open
// without a word until the server stops). Every connection serves one request
// and is closed. Requests are logged with their method, target and body; a
// multipart form body is split into its parts.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testhttp {

enum class Mode { Whole, Chunked, CutMidBody, Redirect, SlowBody, Never };

// One part of a multipart/form-data body.
struct FormPart {
  std::string name;
  std::string filename;     // empty for a text part
  std::string contentType;  // as the part's header gave it
  // Begins with an added CR LF, without which HeaderValue would not see the first header.
  std::string headers;      // the part's header lines
  std::string value;
};

struct Request {
  std::string method;
  std::string target;  // path and query
  // Includes the request line and the blank line that ends the head.
  std::string headers;
  std::string body;
  std::vector<FormPart> parts;
};

struct Route {
  int status = 200;
  std::string body;
  Mode mode = Mode::Whole;
  std::string location;  // for Redirect
  std::string contentType = "text/plain";
};

class LocalHttpServer {
 public:
  LocalHttpServer() {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_ < 0) throw std::runtime_error("socket");
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname reads back below.
    addr.sin_port = 0;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_, 16) != 0) {
      ::close(listen_);
      throw std::runtime_error("bind/listen");
    }
    socklen_t len = sizeof addr;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, when the socket listens and every member is built, since Serve uses them at
    // once. Clients can connect as soon as the constructor returns.
    thread_ = std::thread([this] { Serve(); });
  }

  // The thread must be joined before the socket is closed, because Serve still polls it. An idle
  // server notices the stop within about 50 ms; a client that connects and sends nothing can delay
  // it by up to 2 s.
  ~LocalHttpServer() {
    stop_ = true;
    thread_.join();
    ::close(listen_);
  }

  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  // Replaces an earlier route for the same path. The key is compared with the whole request
  // target, so "/a" does not answer "/a?x=1".
  void Add(const std::string& path, Route route) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[path] = std::move(route);
  }

  std::string Url(const std::string& path, const std::string& scheme = "http") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
  }
  uint16_t Port() const { return port_; }

  // Counts requests for the exact target, including those answered with 404. A path not seen yet
  // gives 0, and the lookup adds an entry for it, so the method can't be const.
  int Requests(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return hits_[path];
  }

  // Every request so far, in order.
  std::vector<Request> Log() {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      // The timeout lets the loop look at stop_ again when no client comes.
      if (::poll(&p, 1, 50) <= 0) continue;
      int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // Handle may return early at several points; the descriptor is closed here in each case.
      Handle(fd);
      ::close(fd);
    }
  }

  static void SendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL keeps a client that has
      // gone from ending the test process with SIGPIPE.
      ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  void Handle(int fd) {
    std::string request;
    char buf[4096];
    // Reads up to the blank line after the headers. A client that is silent for 2 s or closes
    // first is dropped without being logged or counted.
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) return;
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return;
      request.append(buf, static_cast<size_t>(n));
      // Not HTTP (a TLS handshake, say): hang up.
      if (!request.empty() && !(request[0] >= 'A' && request[0] <= 'Z')) return;
    }
    // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the path is the 6 characters from
    // 4: "/a?b=1".
    size_t sp1 = request.find(' ');
    size_t sp2 = request.find(' ', sp1 + 1);
    std::string path = request.substr(sp1 + 1, sp2 - sp1 - 1);
    const size_t headEnd = request.find("\r\n\r\n") + 4;
    Request logged;
    logged.method = request.substr(0, sp1);
    logged.target = path;
    logged.headers = request.substr(0, headEnd);
    // The last read may already have brought part of the body, or all of it.
    logged.body = request.substr(headEnd);
    const std::string length = HeaderValue(logged.headers, "content-length");
    if (!length.empty()) {
      const size_t want = std::stoul(length);
      // A client that sent Expect may hold its body back until it gets this interim answer.
      if (logged.body.size() < want && !HeaderValue(logged.headers, "expect").empty())
        SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
      while (logged.body.size() < want) {
        pollfd p{fd, POLLIN, 0};
        // After 2 s of silence the body is logged as far as it came, and the request is still
        // answered.
        if (::poll(&p, 1, 2000) <= 0) break;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        logged.body.append(buf, static_cast<size_t>(n));
      }
    }
    const std::string type = HeaderValue(logged.headers, "content-type");
    const size_t b = type.find("boundary=");
    // 9 is the length of "boundary=".
    if (b != std::string::npos) logged.parts = SplitForm(logged.body, type.substr(b + 9));
    Route route;
    bool found;
    {
      // Logged before the answer goes out, so a test that has its response also finds the request
      // in Log. The route is copied, which lets Add replace it while this answer is being sent
      // without the lock.
      std::lock_guard<std::mutex> lock(mutex_);
      log_.push_back(logged);
      ++hits_[path];
      auto it = routes_.find(path);
      found = it != routes_.end();
      if (found) route = it->second;
    }
    // The untouched Route has mode Whole, so the 404 goes out as an ordinary answer.
    if (!found) {
      route.status = 404;
      route.body = "not here";
    }
    std::string head = "HTTP/1.1 " + std::to_string(route.status) + " " + Reason(route.status) + "\r\n";
    head += "Connection: close\r\nContent-Type: " + route.contentType + "\r\n";
    switch (route.mode) {
      // The head built above is not sent either. This keeps the only serving thread busy until the
      // destructor sets stop_.
      case Mode::Never:
        while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return;
      case Mode::Whole:
        SendAll(fd, head + "Content-Length: " + std::to_string(route.body.size()) + "\r\n\r\n" +
                        route.body);
        break;
      case Mode::SlowBody: {
        SendAll(fd, head + "Content-Length: " + std::to_string(route.body.size()) + "\r\n\r\n");
        const size_t piece = 512;
        for (size_t i = 0; i < route.body.size() && !stop_; i += piece) {
          const std::string part = route.body.substr(i, piece);
          // Sends directly, not through SendAll, to notice when the client has gone. A body of
          // 2048 bytes goes out as 4 pieces in about 80 ms.
          if (::send(fd, part.data(), part.size(), MSG_NOSIGNAL) <= 0) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        break;
      }
      case Mode::Redirect:
        // The status comes from the route, whose default is 200, so a redirect route must set its
        // own, such as 302.
        SendAll(fd, head + "Location: " + route.location + "\r\nContent-Length: 0\r\n\r\n");
        break;
      case Mode::CutMidBody:
        // Announces the full length but sends half, rounded down: 500 bytes of 1001. The close
        // that follows shows the client a broken transfer.
        SendAll(fd, head + "Content-Length: " + std::to_string(route.body.size()) + "\r\n\r\n" +
                        route.body.substr(0, route.body.size() / 2));
        break;
      case Mode::Chunked: {
        std::string out = head + "Transfer-Encoding: chunked\r\n\r\n";
        const size_t piece = 1000;
        // Chunk sizes are hexadecimal: a body of 2500 bytes becomes chunks of 3e8, 3e8 and 1f4. An
        // empty body has only the closing zero chunk.
        for (size_t i = 0; i < route.body.size(); i += piece) {
          std::string part = route.body.substr(i, piece);
          char size[32];
          std::snprintf(size, sizeof size, "%zx\r\n", part.size());
          out += size + part + "\r\n";
        }
        out += "0\r\n\r\n";
        SendAll(fd, out);
        break;
      }
    }
    ::shutdown(fd, SHUT_WR);
  }

  // The value of a header (name in lower case), trimmed; "" when absent.
  static std::string HeaderValue(const std::string& headers, const std::string& name) {
    size_t at = 0;
    // A header is looked for only after a CR LF, which skips the request line. The first match
    // wins, and lines without a colon are passed over.
    while ((at = headers.find("\r\n", at)) != std::string::npos) {
      at += 2;
      size_t colon = headers.find(':', at);
      size_t end = headers.find("\r\n", at);
      if (colon == std::string::npos || end == std::string::npos || colon > end) continue;
      std::string key = headers.substr(at, colon - at);
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (key != name) continue;
      std::string value = headers.substr(colon + 1, end - colon - 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.pop_back();
      return value;
    }
    return std::string();
  }

  // The parts of a multipart/form-data body.
  static std::vector<FormPart> SplitForm(const std::string& body, std::string boundary) {
    if (!boundary.empty() && boundary.front() == '"') boundary = boundary.substr(1, boundary.size() - 2);
    std::vector<FormPart> parts;
    const std::string delimiter = "--" + boundary;
    size_t at = body.find(delimiter);
    while (at != std::string::npos) {
      at += delimiter.size();
      // Two dashes after the delimiter mark the end of the form.
      if (body.compare(at, 2, "--") == 0) break;
      at += 2;  // CR LF
      const size_t headEnd = body.find("\r\n\r\n", at);
      // The CR LF before the next delimiter belongs to the delimiter, not to the value. A part
      // without an end stops the parsing, and the parts found so far are returned.
      const size_t next = body.find("\r\n" + delimiter, at);
      if (headEnd == std::string::npos || next == std::string::npos) break;
      FormPart part;
      // HeaderValue needs a CR LF on both sides of a line: one is put in front, and the + 2 keeps
      // the one after the last header.
      part.headers = "\r\n" + body.substr(at, headEnd - at + 2);
      part.value = body.substr(headEnd + 4, next - headEnd - 4);
      const std::string disposition = HeaderValue(part.headers, "content-disposition");
      // Returns the text between the quotes after key=, or an empty string when the key is
      // missing.
      auto attribute = [&disposition](const std::string& key) {
        const size_t k = disposition.find(key + "=\"");
        if (k == std::string::npos) return std::string();
        const size_t start = k + key.size() + 2;
        return disposition.substr(start, disposition.find('"', start) - start);
      };
      part.name = attribute("name");
      part.filename = attribute("filename");
      part.contentType = HeaderValue(part.headers, "content-type");
      parts.push_back(std::move(part));
      // Skips the CR LF, so that at points to the delimiter again, as the top of the loop expects.
      at = next + 2;
    }
    return parts;
  }

  static const char* Reason(int status) {
    switch (status) {
      case 200: return "OK";
      case 302: return "Found";
      case 404: return "Not Found";
      case 500: return "Internal Server Error";
      default: return "Status";
    }
  }

  int listen_ = -1;
  uint16_t port_ = 0;
  // Set by the destructor's thread and read by the serving one without the mutex.
  std::atomic<bool> stop_{false};
  std::thread thread_;
  // Guards routes_, hits_ and log_.
  std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::map<std::string, int> hits_;
  std::vector<Request> log_;
};

}  // namespace testhttp
