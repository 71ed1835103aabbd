/*
 * Gives the tests their surroundings: server addresses from environment variables, a connection
 * probe, file helpers and objects that undo their own changes. TempDir, SmallFileSystem and
 * TEnvVar acquire in the constructor and give back in the destructor, so a test that ends early is
 * tidied up too. SmallFileSystem mounts on a TempDir it holds. The server functions share
 * ServerFromEnv, and the environment is read again at each call.
 */
#include "TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <cstring>
#include <stdexcept>

namespace testsupport {
namespace {

// An unset variable and an empty one both give an empty text, so callers cannot tell them apart.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// The port variable alone decides whether there is a server; the host falls back to loopback. A
// port text that does not start with a number makes std::stoi throw.
std::optional<ServerInfo> ServerFromEnv(const char* portVar, bool withUser) {
  std::string port = Env(portVar);
  if (port.empty()) return std::nullopt;
  ServerInfo info;
  info.host = Env("BRINDLECAST_TEST_HOST");
  if (info.host.empty()) info.host = "127.0.0.1";
  info.port = static_cast<uint16_t>(std::stoi(port));
  if (withUser) {
    info.user = Env("BRINDLECAST_TEST_USER");
    info.password = Env("BRINDLECAST_TEST_PASSWORD");
    info.database = Env("BRINDLECAST_TEST_AUTH_DB");
  }
  return info;
}

}  // namespace

std::optional<ServerInfo> PlainServer() { return ServerFromEnv("BRINDLECAST_TEST_PORT", false); }
std::optional<ServerInfo> AuthServer() { return ServerFromEnv("BRINDLECAST_TEST_AUTH_PORT", true); }
std::optional<ServerInfo> AdminAuthServer() {
  auto info = ServerFromEnv("BRINDLECAST_TEST_ADMIN_AUTH_PORT", true);
  if (info) info->database = "admin";
  return info;
}
bool ServersPromised() { return Env("BRINDLECAST_TEST_SERVERS") == "1"; }

// Tries the resolved addresses in turn until one accepts. The timeout applies to each address, so
// a name with two silent ones can take 2 × 3000 ms.
bool CanConnect(const std::string& host, uint16_t port, int timeoutMs) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0) return false;
  bool ok = false;
  for (addrinfo* ai = res; ai && !ok; ai = ai->ai_next) {
    // Non-blocking, so that connect() returns at once and the timeout of poll() limits the wait.
    int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK, ai->ai_protocol);
    if (fd < 0) continue;
    int rc = connect(fd, ai->ai_addr, ai->ai_addrlen);
    if (rc == 0) {
      ok = true;
    } else if (errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, timeoutMs) == 1) {
        // A refused connection makes the socket ready as well; only SO_ERROR tells it from an
        // accepted one.
        int err = 0;
        socklen_t len = sizeof err;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        ok = err == 0;
      }
    }
    close(fd);
  }
  freeaddrinfo(res);
  return ok;
}

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the six X's, so it needs a buffer it may change.
  std::string templ = (std::filesystem::temp_directory_path() / "brindlecast-test-XXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void WriteNumberedRows(const std::filesystem::path& file, int rows) {
  std::string text = "id,name,qty\n";
  // A guess that saves reallocations, not a limit: row 1000 is "1000,name 1000,3" and takes 17
  // bytes with its line end.
  text.reserve(static_cast<size_t>(rows) * 24);
  for (int i = 1; i <= rows; ++i)
    text += std::to_string(i) + ",name " + std::to_string(i) + "," + std::to_string(i % 997) + "\n";
  WriteFile(file, text);
}

SmallFileSystem::SmallFileSystem(size_t bytes, bool readOnly) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
  const unsigned long flags = MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0);
  // A refused mount does not throw: the object lives on with Mounted() false and the reason kept.
  if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", flags, options.c_str()) != 0) {
    reason_ = std::string("mount tmpfs: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

bool SmallFileSystem::MakeReadOnly() {
  // A remount replaces the flags, so MS_NOSUID and MS_NODEV are given again to keep them.
  return mounted_ && ::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                             nullptr) == 0;
}

SmallFileSystem::~SmallFileSystem() {
  // Runs before dir_ is destroyed, so the folder is unmounted before TempDir removes it.
  // MNT_DETACH works even while files in it are open.
  if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream ss;
  // An empty file sets the fail bit of ss, yet str() still gives the empty text.
  ss << in.rdbuf();
  return ss.str();
}

std::filesystem::path SourceDir() {
  std::string v = Env("BRINDLECAST_SOURCE_DIR");
  return v.empty() ? std::filesystem::path(BRINDLECAST_TEST_SOURCE_DIR) : std::filesystem::path(v);
}

std::filesystem::path BinaryDir() {
  std::string v = Env("BRINDLECAST_BINARY_DIR");
  return v.empty() ? std::filesystem::path(BRINDLECAST_TEST_BINARY_DIR) : std::filesystem::path(v);
}

// The counter separates names within a process, the process id and random part those of different
// processes. std::hex stays on for all three: process 500 may get "keptbox_3fa2c1_1f4_0" first.
std::string UniqueName(const std::string& prefix) {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  std::ostringstream ss;
  ss << prefix << "_" << std::hex << (rd() & 0xffffff) << "_" << getpid() << "_" << counter++;
  return ss.str();
}

TEnvVar::TEnvVar(const char* name, const std::string& value) : FName(name) {
  const char* old = std::getenv(name);
  FHad = old != nullptr;
  // Copied before setenv, which may invalidate the pointer from getenv.
  if (old) FOld = old;
  ::setenv(name, value.c_str(), 1);
}

// FHad tells a variable that was empty from one that was unset. Two objects for the same name must
// go in reverse order, as locals do.
TEnvVar::~TEnvVar() {
  if (FHad)
    ::setenv(FName.c_str(), FOld.c_str(), 1);
  else
    ::unsetenv(FName.c_str());
}

}  // namespace testsupport
