// The folders scripts may touch and the containment test over them.
#include "common/ap/paths/ap_script_paths.h"

#include <string>

#include "common/ap/os/ap_process_env.h"
#include "common/ap/paths/ap_sandbox_settings.h"
#include "common/ds/ds_array.h"
#include "platform/fs/plat_fs_path.h"

namespace {

dsARRAY<dsSTRING> &DataFolders() {
  static dsARRAY<dsSTRING> *folders = new dsARRAY<dsSTRING>();
  return *folders;
}

std::string Canonical(const char *path) {
  if (!path || !*path) return std::string();
  std::string sys = platFsSystemPath(path);
  if (sys[0] != '/') {
    dsSTRING cwd = osGetCurrentDirectoryString();
    sys = platFsSystemPath(cwd.CStr()) + "/" + sys;
  }
  // Walk up to the deepest part that exists; what lies below it is only
  // text until created, and may not climb.
  std::string rest;
  std::string head = sys;
  for (;;) {
    while (head.size() > 1 && head.back() == '/') head.pop_back();
    std::string real = platFsRealPath(head.c_str());
    if (!real.empty()) {
      if (real.back() != '/') real += '/';
      real += rest;
      while (real.size() > 1 && real.back() == '/') real.pop_back();
      return real;
    }
    const size_t slash = head.rfind('/');
    if (slash == std::string::npos) return std::string();
    const std::string name = head.substr(slash + 1);
    if (name == "..") return std::string();
    if (!name.empty() && name != ".") rest = rest.empty() ? name : name + "/" + rest;
    if (slash == 0 && head.size() == 1) return std::string();
    head.resize(slash == 0 ? 1 : slash);
  }
}

bool Inside(const std::string &path, const std::string &root) {
  if (path.empty() || root.empty() || root == "/") return false;
  if (path.compare(0, root.size(), root) != 0) return false;
  return path.size() == root.size() || path[root.size()] == '/';
}

}  // namespace

void apScriptPathsAddDataFolder(const char *folder) {
  if (folder && *folder) DataFolders().Add(dsSTRING(folder));
}

void apScriptPathsClearDataFolders() { DataFolders().Clear(); }

dsSTRING apScriptPathCanonical(const char *path) {
  const std::string c = Canonical(path);
  return dsSTRING(c.c_str(), int32_t(c.size()));
}

bool apScriptPathIsAllowed(const char *path) {
  const std::string target = Canonical(path);
  if (target.empty()) return false;
  if (Inside(target, Canonical(apSandboxGetFolder().CStr()))) return true;
  if (DataFolders().Length() == 0) return Inside(target, Canonical(osGetCurrentDirectoryString().CStr()));
  for (const dsSTRING &folder : DataFolders())
    if (Inside(target, Canonical(folder.CStr()))) return true;
  return false;
}

