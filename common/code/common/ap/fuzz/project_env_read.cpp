// Fuzzes the project environment: the input, cut at NUL bytes, gives the
// texts of a small project held in memory (".project", its "-local"
// override, a referenced folder's ".subproject" and its override, and a
// referenced file), found by the upward search from a sub-folder. A load
// must fail with a message or give the scope section; loading again with the
// same loader must give the same result, and every query over it must answer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/ap/paths/ap_project_env.h"
#include "common/ap/fuzz/ap_fuzz_support.h"

namespace {

const char *const kFiles[] = {"/proj/.project", "/proj/.project-local", "/proj/lib/.subproject",
                              "/proj/lib/.subproject-local", "/proj/tools.proj"};
constexpr int kFileCount = sizeof(kFiles) / sizeof(kFiles[0]);

// An empty text is a file that does not exist.
class MEMORY_FILES : public apPROJECT_ENV_FILES {
public:
  std::string texts[kFileCount];

  dsSTRING GetCurrentDir() override { return "/proj/sub"; }
  bool Exists(const char *path) override { return Find(path) != nullptr || IsDirectory(path); }
  bool IsDirectory(const char *path) override {
    for (const char *dir : {"/", "/proj", "/proj/sub", "/proj/lib"})
      if (strcmp(path, dir) == 0) return true;
    return false;
  }
  bool ReadAll(const char *path, dsSTRING &text) override {
    const std::string *found = Find(path);
    if (!found) return false;
    text = dsSTRING(found->c_str(), int32_t(found->size()));
    return true;
  }
  dsSTRING GetSearchLimit() override { return "/"; }

private:
  const std::string *Find(const char *path) const {
    for (int i = 0; i < kFileCount; ++i)
      if (strcmp(path, kFiles[i]) == 0 && !texts[i].empty()) return &texts[i];
    return nullptr;
  }
};

std::string Outcome(bool ok, const apPROJECT_ENV &env) {
  std::string out = ok ? "loaded " : "failed ";
  out += env.GetMessage().CStr();
  out += "\n" + apFuzzJsonText(env.GetEnv()) + "\n";
  for (const dsSTRING &path : env.GetLoadOrder()) out += std::string(path.CStr()) + ";";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  apFuzzQuietLog();
  if (size > 1 << 13) return 0;
  MEMORY_FILES files;
  const char *p = reinterpret_cast<const char *>(data), *end = p + size;
  for (int i = 0; i < kFileCount && p < end; ++i) {
    const char *stop = static_cast<const char *>(memchr(p, 0, size_t(end - p)));
    if (!stop) stop = end;
    files.texts[i].assign(p, size_t(stop - p));
    p = stop + 1;
  }

  apPROJECT_ENV env;
  const bool ok = env.Load("app", "", &files, nullptr);
  apFUZZ_CHECK(!ok || env.GetMessage().IsEmpty());
  const std::string first = Outcome(ok, env);
  const bool again = env.Load("app", "", &files, nullptr);
  const std::string second = Outcome(again, env);
  if (first != second) {
    fprintf(stderr, "a second load differs:\n%s\n---\n%s\n", first.c_str(), second.c_str());
    abort();
  }
  if (!ok) return 0;

  for (dsJSON_ITERATOR it(env.GetEnv()); !it.IsEnd(); it.Next()) {
    dsARRAY<dsSTRING> list;
    env.GetList(it.KeyCStr(), list);
    env.GetStrings(it.KeyCStr(), list);
    env.GetJoined(it.KeyCStr());
    env.GetFirst(it.KeyCStr());
  }
  return 0;
}
