#include "platform/UFileLinks.h"

#include <sys/stat.h>
#include <unistd.h>

std::string FinalLinkTarget(std::string_view path) {
  std::string name(path);
  // As many hops as the system follows; a loop is left to the open to report.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    std::string target(size_t(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(name.c_str(), target.data(), target.size());
    if (n < 0 || size_t(n) >= target.size()) return name;
    target.resize(size_t(n));
    if (target.empty() || target[0] != '/') {
      const size_t slash = name.rfind('/');
      target = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + target;
    }
    name = std::move(target);
  }
  return name;
}
