// Fuzzes the "Log" configuration section: hostile JSON loaded into a logger of
// its own (plugins, handlers of every built-in type, loggers). Every file name
// is resolved into a folder of the run's own, flattened to one name, so what a
// section names can only land there; a backup plugin must keep every path it
// works on inside that folder too (its suffix is joined after the resolver).
// Every handler made from an entry must report that entry as its own
// configuration, which is how a reload keeps it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "common/ap/log/ap_log_backup.h"
#include "common/ap/log/ap_log_config.h"
#include "common/ap/log/ap_log_delivery.h"
#include "common/ap/log/ap_log_text_handler.h"
#include "common/ap/log/ap_logger.h"
#include "common/ap/fuzz/ap_fuzz_support.h"

namespace {

const std::string &LogFolder() {
  static const std::string *folder = new std::string(apFuzzTempFolder() + "/logs");
  return *folder;
}

// One file name in the folder, whatever the path: separators and dots that
// could climb out become plain characters.
std::string Resolve(const char *path) {
  std::string name = "f_";
  for (const char *p = path; *p && name.size() < 80; ++p)
    name += (*p == '/' || *p == '\\' || *p == ':') ? '_' : *p;
  return LogFolder() + "/" + name;
}

// Inside the folder: under its prefix, with no separator and no ".." after.
bool Inside(const std::string &path) {
  const std::string &root = LogFolder();
  if (path.compare(0, root.size() + 1, root + "/") != 0) return false;
  const std::string rest = path.substr(root.size() + 1);
  return rest.find_first_of("/\\") == std::string::npos && rest != "." && rest != "..";
}

// The plugin's paths checked before anything runs: a path outside would
// rename or erase files that are not the log's.
void CheckPlugin(const dsJSON &entry) {
  dsSTRING typeText;
  entry.Get("type").GetString(typeText);
  apLOG_PLUGIN *plugin = apLogCreateBackupPlugin(typeText.CStr());
  if (!plugin) return;
  std::string error;
  if (plugin->Load(entry, error)) {
    if (auto *simple = dynamic_cast<apLOG_BACKUP_SIMPLE *>(plugin)) {
      apFUZZ_CHECK(Inside(simple->src));
      apFUZZ_CHECK(Inside(apLogNumberedName(simple->src, simple->suffix, 1)));
    } else if (auto *folder = dynamic_cast<apLOG_BACKUP_FOLDER *>(plugin)) {
      for (const std::string &src : folder->src) apFUZZ_CHECK(Inside(src));
      apFUZZ_CHECK(Inside(folder->backupPath));
      apFUZZ_CHECK(Inside(folder->folder));
    }
  }
  delete plugin;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  apFuzzQuietLog();
  static const bool ready = [] {
    osCreateDirectoryTree(LogFolder().c_str());
    apLogSetPathResolver(&Resolve);
    apLogRegisterBuiltinHandlers();
    return true;
  }();
  (void)ready;
  if (size > 1 << 13) return 0;
  std::string text(reinterpret_cast<const char *>(data), size);
  dsJSON_ERROR error;
  dsJSON section = dsJSON::Parse(text.c_str(), &error);
  if (error.failed) return 0;

  dsJSON plugins = section.Get("plugins");
  if (plugins.GetKind() == dsJSON_ARRAY)
    for (int32_t i = 0; i < plugins.Size(); ++i) CheckPlugin(plugins.At(i));

  {
    apLOGGER logger;
    std::string why;
    const bool ok = apLoadLogConfig(logger, section, why);
    apFUZZ_CHECK(ok || !why.empty() || section.GetKind() == dsJSON_UNDEFINED || section.GetKind() == dsJSON_NULL);

    std::set<std::string> names, twice;
    for (dsJSON_ITERATOR it(section.Get("handlers")); !it.IsEnd(); it.Next())
      if (!names.insert(it.KeyCStr()).second) twice.insert(it.KeyCStr());
    for (const auto &named : logger.Handlers()) {
      if (!names.count(named.first) || twice.count(named.first)) continue;
      dsJSON entry = section.Get("handlers").Get(named.first.c_str());
      if (!named.second->IsSameConfig(entry)) {
        fprintf(stderr, "handler '%s' does not know its own entry\n", named.first.c_str());
        abort();
      }
    }
  }
  // Whatever the section made is gone with its logger; the next input starts
  // from an empty folder.
  osEraseDirectory(LogFolder().c_str(), nullptr, nullptr, true);
  return 0;
}
