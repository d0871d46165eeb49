// Path text helpers of the OS layer: the normalised key form, the executable's
// folder, copying files and the names of directory entries.
#include "common/ap/os/ap_os_file.h"

#include "common/ds/ds_string.h"
#include "platform/fs/plat_fs_file.h"
#include "platform/fs/plat_fs_path.h"
#include "platform/os/plat_os.h"
#include "platform/os/plat_process.h"

#include <cerrno>
#include <cstring>
#include <string>

dsSTRING osGetExecutableFolder() {
  char buffer[4096];
  if (platExecutablePath(buffer, sizeof(buffer)) <= 0) return dsSTRING(".");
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
    platFS_STAT st;
    std::string to = platFsStat(existing.c_str(), &st) ? existing : platFsResolve(newPath, -1, true);
    int32_t copyError = 0;
    ok = platFsCopyFile(from.c_str(), to.c_str(), &copyError);
    if (!ok) error = copyError;
  }
  if (!ok && errorText) {
    char text[1024];
    const char *message = platErrorText(error, text, sizeof(text));
    *errorText = dsSTRING(message, static_cast<int32_t>(strnlen(message, 1024)));
  }
  return ok;
}

dsSTRING osFindGetName(const osFIND_DATA *data) { return dsSTRING(data ? data->name : ""); }
