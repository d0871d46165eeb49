// Engine path translation and case-insensitive resolution over POSIX.
#include "platform/fs/plat_fs_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

static bool PathExists(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

static char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool platFsNameEqualNoCase(const char *a, const char *b) {
  for (;; ++a, ++b) {
    if (LowerAscii(*a) != LowerAscii(*b)) return false;
    if (*a == '\0') return true;
  }
}

std::string platFsSystemPath(const char *path, int32_t length) {
  if (!path) return std::string();
  size_t n = length < 0 ? std::strlen(path) : static_cast<size_t>(length);
  std::string out(path, strnlen(path, n));
  for (char &c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

// Finds the entry of dir whose name equals name ignoring case; empty when none.
static std::string FindNoCase(const std::string &dir, const std::string &name) {
  DIR *d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::string();
  std::string found;
  while (dirent *e = ::readdir(d)) {
    if (platFsNameEqualNoCase(e->d_name, name.c_str())) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

std::string platFsResolve(const char *path, int32_t length, bool forCreate) {
  std::string exact = platFsSystemPath(path, length);
  if (exact.empty()) return exact;
  if (!forCreate && PathExists(exact)) return exact;

  // Split into components; keep the root and empty components (doubled
  // separators) so the rebuilt path has the caller's shape.
  std::string resolved;
  size_t pos = 0;
  if (exact[0] == '/') {
    resolved = "/";
    pos = 1;
  }
  while (pos <= exact.size()) {
    size_t next = exact.find('/', pos);
    if (next == std::string::npos) next = exact.size();
    std::string part = exact.substr(pos, next - pos);
    bool last = next >= exact.size();
    if (!part.empty() && part != "." && part != ".." && !(last && forCreate)) {
      std::string candidate = resolved + part;
      if (!PathExists(candidate)) {
        std::string match = FindNoCase(resolved, part);
        if (match.empty()) return exact;
        part = match;
      }
    }
    resolved += part;
    if (!last) resolved += '/';
    pos = next + 1;
  }
  return resolved;
}

std::string platFsRealPath(const char *path) {
  if (!path || !*path) return std::string();
  std::string resolved = platFsResolve(path);
  char *real = ::realpath(resolved.c_str(), nullptr);
  if (!real) return std::string();
  std::string out(real);
  ::free(real);
  return out;
}
