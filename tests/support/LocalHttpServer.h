#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for download tests, served by a
// thread of the test process. Each route answers with a status and a body,
// sent whole with a length, chunked, cut off in the middle of the body, or
// as a redirect, or slowly (small pieces with pauses, ending early when the
// client goes or the server stops). Every connection serves one request and is closed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace testhttp {

enum class Mode { Whole, Chunked, CutMidBody, Redirect, SlowBody };

struct Route {
  int status = 200;
  std::string body;
  Mode mode = Mode::Whole;
  std::string location;  // for Redirect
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
    addr.sin_port = 0;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_, 16) != 0) {
      ::close(listen_);
      throw std::runtime_error("bind/listen");
    }
    socklen_t len = sizeof addr;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }

  ~LocalHttpServer() {
    stop_ = true;
    thread_.join();
    ::close(listen_);
  }

  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  void Add(const std::string& path, Route route) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[path] = std::move(route);
  }

  std::string Url(const std::string& path, const std::string& scheme = "http") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
  }
  uint16_t Port() const { return port_; }

  int Requests(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return hits_[path];
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      Handle(fd);
      ::close(fd);
    }
  }

  static void SendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  void Handle(int fd) {
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) return;
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return;
      request.append(buf, static_cast<size_t>(n));
      // Not HTTP (a TLS handshake, say): hang up.
      if (!request.empty() && !(request[0] >= 'A' && request[0] <= 'Z')) return;
    }
    size_t sp1 = request.find(' ');
    size_t sp2 = request.find(' ', sp1 + 1);
    std::string path = request.substr(sp1 + 1, sp2 - sp1 - 1);
    Route route;
    bool found;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++hits_[path];
      auto it = routes_.find(path);
      found = it != routes_.end();
      if (found) route = it->second;
    }
    if (!found) {
      route.status = 404;
      route.body = "not here";
    }
    std::string head = "HTTP/1.1 " + std::to_string(route.status) + " " + Reason(route.status) + "\r\n";
    head += "Connection: close\r\nContent-Type: text/plain\r\n";
    switch (route.mode) {
      case Mode::Whole:
        SendAll(fd, head + "Content-Length: " + std::to_string(route.body.size()) + "\r\n\r\n" +
                        route.body);
        break;
      case Mode::SlowBody: {
        SendAll(fd, head + "Content-Length: " + std::to_string(route.body.size()) + "\r\n\r\n");
        const size_t piece = 512;
        for (size_t i = 0; i < route.body.size() && !stop_; i += piece) {
          const std::string part = route.body.substr(i, piece);
          if (::send(fd, part.data(), part.size(), MSG_NOSIGNAL) <= 0) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        break;
      }
      case Mode::Redirect:
        SendAll(fd, head + "Location: " + route.location + "\r\nContent-Length: 0\r\n\r\n");
        break;
      case Mode::CutMidBody:
        SendAll(fd, head + "Content-Length: " + std::to_string(route.body.size()) + "\r\n\r\n" +
                        route.body.substr(0, route.body.size() / 2));
        break;
      case Mode::Chunked: {
        std::string out = head + "Transfer-Encoding: chunked\r\n\r\n";
        const size_t piece = 1000;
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
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::map<std::string, int> hits_;
};

}  // namespace testhttp
