// Fuzzes "sandbox.json": hostile text in the file of a sandbox folder of the
// run's own, then a configuration name after a NUL. The loaded document
// always has an integer version and a text config. What the sandbox writes
// (for the version read, and for another) must read back as written, and the
// start-up step must leave the file holding the setting's version.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/ap/os/ap_os_text.h"
#include "common/ap/paths/ap_sandbox_settings.h"
#include "common/ap/streams/ap_file_stream.h"
#include "common/ap/fuzz/ap_fuzz_support.h"

namespace {

void CheckShape(const dsJSON &doc) {
  apFUZZ_CHECK(doc.GetKind() == dsJSON_OBJECT);
  apFUZZ_CHECK(doc.Get("version").GetKind() == dsJSON_INT);
  apFUZZ_CHECK(doc.Get("config").GetKind() == dsJSON_STRING);
}

std::string CurrentFolder() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  apFuzzQuietLog();
  if (size > 1 << 14) return 0;
  static const std::string folder = [] {
    std::string f = apFuzzTempFolder() + "/sandbox";
    apSandboxSetFolder(f.c_str());
    apSandboxSetEnabled(true);
    return f;
  }();
  const char *text = reinterpret_cast<const char *>(data);
  const char *nul = static_cast<const char *>(memchr(text, 0, size));
  const size_t textSize = nul ? size_t(nul - text) : size;
  const std::string configName = nul ? std::string(nul + 1, size - textSize - 1).c_str() : "client.json";

  osCreateDirectoryTree(folder.c_str());
  apFUZZ_CHECK(apFileWriteAllText((folder + "/sandbox.json").c_str(), dsSTRING_REF(text, int32_t(textSize))));
  dsJSON doc = apSandboxLoad();
  CheckShape(doc);

  // The version read, written back with the configuration's name.
  const int32_t version = int32_t(doc.Get("version").GetInt());
  apSandboxSetVersionSetting(version);
  apSandboxSetConfigName(configName.c_str());
  apSandboxSave();
  dsJSON back = apSandboxLoad();
  CheckShape(back);
  apFUZZ_CHECK(back.Get("version").GetInt() == version);
  // A name that is UTF-8 comes back as it is; any other is repaired.
  const std::string expected = CurrentFolder() + "/" + configName;
  const std::string config = back.Get("config").GetString().CStr();
  if (dsUtf8ToWide(expected.c_str()).Length() > 0 || expected.empty()) apFUZZ_CHECK(config == expected);
  apFUZZ_CHECK(config.compare(0, CurrentFolder().size() + 1, CurrentFolder() + "/") == 0);

  // A matching version keeps the folder; another one empties it and writes
  // the new version.
  apFUZZ_CHECK(apSandboxPrepare());
  const int32_t other = int32_t(uint32_t(version) + 1);
  apSandboxSetVersionSetting(other);
  apFUZZ_CHECK(apSandboxPrepare());
  apFUZZ_CHECK(apSandboxLoad().Get("version").GetInt() == other);
  return 0;
}
