// Path text helpers of the OS layer: the normalised key form, the executable's
// folder, copying files and the names of directory entries.
#include "common/ap/os/ap_os_file.h"

#include "common/ds/ds_string.h"
#include "platform/fs/plat_fs_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

dsSTRING osGetExecutableFolder() {
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0) return dsSTRING(".");
  buffer[n] = 0;
  char *slash = std::strrchr(buffer, '/');
  if (slash) *slash = 0;
  return dsSTRING(buffer);
}

dsSTRING osPathNormalize(const char *path) {
  std::string text = path ? std::string(path, strnlen(path, 259)) : std::string();
  for (char &c : text) {
    if (c == '/') c = '\\';
  }
  if (text.size() >= 2 && text[0] == '.' && text[1] == '\\') {
    std::string folder = osGetExecutableFolder().CStr();
    for (char &c : folder) {
      if (c == '/') c = '\\';
    }
    text = folder + text.substr(1);
    if (text.size() > 259) text.resize(259);
  }
  while (text.size() > 1 && text.back() == '\\') text.pop_back();
  for (char &c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return dsSTRING(text.c_str());
}

bool osFileCopy(const char *path, const char *newPath, dsSTRING *errorText) {
  int error = EINVAL;
  bool ok = false;
  if (path && *path && newPath && *newPath) {
    std::string from = platFsResolve(path);
    std::string existing = platFsResolve(newPath);
    struct stat st;
    std::string to = ::stat(existing.c_str(), &st) == 0 ? existing : platFsResolve(newPath, -1, true);
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    int out = -1;
    struct stat src;
    if (in >= 0 && ::fstat(in, &src) == 0 && !S_ISDIR(src.st_mode)) {
      out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, src.st_mode & 0777);
    }
    if (in < 0 || out < 0) {
      error = errno ? errno : EISDIR;
    } else {
      ok = true;
      char buffer[65536];
      for (;;) {
        ssize_t n = ::read(in, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          if (n < 0) {
            ok = false;
            error = errno;
          }
          break;
        }
        for (ssize_t done = 0; done < n;) {
          ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
          if (w < 0 && errno == EINTR) continue;
          if (w <= 0) {
            ok = false;
            error = w < 0 ? errno : EIO;
            break;
          }
          done += w;
        }
        if (!ok) break;
      }
    }
    if (out >= 0 && ::close(out) != 0 && ok) {
      ok = false;
      error = errno;
    }
    if (in >= 0) ::close(in);
  }
  if (!ok && errorText) {
    char text[1024];
    const char *message = ::strerror_r(error, text, sizeof(text));
    *errorText = dsSTRING(message, static_cast<int32_t>(strnlen(message, 1024)));
  }
  return ok;
}

dsSTRING osFindGetName(const osFIND_DATA *data) { return dsSTRING(data ? data->name : ""); }
