#pragma once
// Helpers shared by the test programs: the local MongoDB-compatible servers
// started by scripts/test.sh, temporary folders and fixture paths.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace testsupport {

// One running server as scripts/test.sh describes it in the environment.
struct ServerInfo {
  std::string host;
  uint16_t port = 0;
  std::string user;      // empty for the instance without authentication
  std::string password;
  std::string database;  // the database the set-up user is stored in
};

// The server without authentication; nullopt when the test script did not
// start one (a developer running a test program by hand).
std::optional<ServerInfo> PlainServer();
// The server with authentication and its set-up user.
std::optional<ServerInfo> AuthServer();
// A server with authentication whose set-up user (the same user and
// password) is stored in "admin"; database is "admin".
std::optional<ServerInfo> AdminAuthServer();

// True when scripts/test.sh said the servers are running
// (BRINDLECAST_TEST_SERVERS=1): a server test must then fail, not skip,
// when its server does not answer.
bool ServersPromised();

// True when something accepts a TCP connection at host:port within the timeout.
bool CanConnect(const std::string& host, uint16_t port, int timeoutMs = 3000);

// A fresh, empty folder under the system's temporary folder, removed when
// the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// An environment variable set for the object's life, then as it was.
class TEnvVar {
 public:
  TEnvVar(const char* name, const std::string& value);
  ~TEnvVar();
  TEnvVar(const TEnvVar&) = delete;
  TEnvVar& operator=(const TEnvVar&) = delete;

 private:
  std::string FName, FOld;
  bool FHad = false;
};

// A file system of its own holding a few KiB (a tmpfs mounted on a fresh
// folder): writes into it fail as on a full disk ("No space left on device")
// once it holds `bytes` (whole pages of 4 KiB), or as on a read-only disk
// ("Read-only file system") when made read-only. Unmounted when the object
// goes. Mounting needs root: Reason() says why there is none, and the test
// skips with it.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(size_t bytes, bool readOnly = false);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool Mounted() const { return mounted_; }
  const std::string& Reason() const { return reason_; }
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }
  // Makes the mounted file system read-only (what is in it stays readable).
  bool MakeReadOnly();

 private:
  TempDir dir_;
  bool mounted_ = false;
  std::string reason_;
};

// Skips a test that needs a SmallFileSystem when none can be mounted.
#define REQUIRE_SMALL_FILE_SYSTEM(fs)                                        \
  if (!(fs).Mounted()) GTEST_SKIP() << "no small file system: " << (fs).Reason()

// Writes bytes to a file (binary), creating parent folders.
void WriteFile(const std::filesystem::path& file, const std::string& bytes);
// A CSV headed id,name,qty with `rows` rows: i, "name i", i % 997.
void WriteNumberedRows(const std::filesystem::path& file, int rows);
// Reads a whole file as bytes.
std::string ReadFile(const std::filesystem::path& file);

// The repository root and the build tree: as CTest passes them, else those
// the test program was built from.
std::filesystem::path SourceDir();
std::filesystem::path BinaryDir();

// A unique name for collections and databases of one test run.
std::string UniqueName(const std::string& prefix);

}  // namespace testsupport

// Skips a server test when no server was promised; fails it when one was
// promised but does not answer.
#define REQUIRE_SERVER(info_expr, var)                                        \
  auto var##_opt = (info_expr);                                               \
  if (!var##_opt) {                                                           \
    if (::testsupport::ServersPromised())                                     \
      FAIL() << "the test script promised a server but gave no address";      \
    GTEST_SKIP() << "no test server (run scripts/test.sh)";                   \
  }                                                                           \
  const ::testsupport::ServerInfo var = *var##_opt;                           \
  if (!::testsupport::CanConnect(var.host, var.port))                         \
    FAIL() << "test server " << var.host << ":" << var.port << " does not answer"
