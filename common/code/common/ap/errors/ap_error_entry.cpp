// Error records: the section registry, the call-stack section and the texts
// of a record.
#include "common/ap/errors/ap_error_entry.h"

#include "common/ap/services/ap_hooks.h"
#include "common/ap/os/ap_process_env.h"
#include "common/ap/config/ap_config.h"
#include "common/ap/errors/ap_callstack.h"
#include "platform/os/plat_process.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

// ---------------------------------------------------------------------------
// Scratch context
// ---------------------------------------------------------------------------

apERROR_LOG_SCRATCH::~apERROR_LOG_SCRATCH() {
  for (ENTRY &entry : entries_) delete entry.object;
}

void apERROR_LOG_SCRATCH::Set(const char *name, apERROR_LOG_SCRATCH_OBJECT *object) {
  for (ENTRY &entry : entries_) {
    if (entry.name == name) {
      if (entry.object != object) delete entry.object;
      entry.object = object;
      return;
    }
  }
  entries_.Add(ENTRY{dsSTRING(name), object});
}

apERROR_LOG_SCRATCH_OBJECT *apERROR_LOG_SCRATCH::Get(const char *name) const {
  for (const ENTRY &entry : entries_)
    if (entry.name == name) return entry.object;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Registry
// ---------------------------------------------------------------------------

namespace {

struct REGISTERED {
  dsSTRING name;
  apERROR_LOG_SOURCE *source;
};

struct REGISTRY {
  std::mutex lock;
  dsARRAY<REGISTERED> entries;
  dsARRAY<apERROR_PRE_RAISE_HOOK> hooks;
};

// Made on first use: sources are added from start-up functions of modules
// that may run before this file's statics.
REGISTRY &Registry() {
  static REGISTRY *registry = new REGISTRY();
  return *registry;
}

std::atomic<bool> s_callstackResolved{false};

/*
  The native call stack. Walking and symbolising every frame can be slow, so
  by default ("ShowErrors.AssertCallstackOnDemand") the section holds hints
  and the stack is resolved when a report is written or the user asks.
*/
class CALLSTACK_SOURCE : public apERROR_LOG_SOURCE {
public:
  void Write(apERROR_LOG_SCRATCH &, dsARRAY<dsSTRING> &lines) override {
    if (!apErrorCfgBool("ShowErrors.AssertCallstackOnDemand", true)) {
      apCallstackGet(lines);
      return;
    }
    lines.Add("Click \"Resolve callstack\" button to show callstack\n");
    lines.Add("'Send' and 'Save' always resolve callstack\n");
    lines.Add("Warning! Resolving takes long time (around 30 seconds)\n");
    lines.Add("Set 'ShowErrors.AssertCallstackOnDemand' to 'false' in config if you want an old behavior\n");
  }
  dsSTRING GetTitle() const override { return "callstack"; }
  dsSTRING GetKey() const override { return "callstack"; }
  int32_t GetFlags() const override { return 35; }
};

}  // namespace

apERROR_REPORT_INFO &apGetErrorReportInfo() {
  static apERROR_REPORT_INFO *info = new apERROR_REPORT_INFO();
  return *info;
}

void apErrorLogAddSource(const char *name, apERROR_LOG_SOURCE *source) {
  REGISTRY &registry = Registry();
  std::lock_guard<std::mutex> guard(registry.lock);
  registry.entries.Add(REGISTERED{dsSTRING(name), source});
}

void apErrorLogRemoveSource(const char *name) {
  REGISTRY &registry = Registry();
  apERROR_LOG_SOURCE *gone = nullptr;
  {
    std::lock_guard<std::mutex> guard(registry.lock);
    for (int32_t i = 0; i < registry.entries.Length(); ++i) {
      if (registry.entries[i].name == name) {
        gone = registry.entries[i].source;
        registry.entries.RemoveAt(i);
        break;
      }
    }
  }
  delete gone;
}

// The sources are called outside the registry's lock: a source may take its
// own locks (the assertion history does), and may even raise an error.
static void SnapshotSources(dsARRAY<REGISTERED> &out) {
  REGISTRY &registry = Registry();
  std::lock_guard<std::mutex> guard(registry.lock);
  out = registry.entries;
}

void apErrorLogWriteSource(const char *name, dsARRAY<dsSTRING> &lines) {
  dsARRAY<REGISTERED> entries;
  SnapshotSources(entries);
  apERROR_LOG_SCRATCH scratch;
  for (REGISTERED &entry : entries)
    if (entry.name == name) entry.source->Write(scratch, lines);
}

void apErrorLogCollect(dsARRAY<apERROR_LOG_ENTRY> &out) {
  dsARRAY<REGISTERED> entries;
  SnapshotSources(entries);
  apERROR_LOG_SCRATCH scratch;
  for (REGISTERED &entry : entries) {
    apERROR_LOG_ENTRY collected;
    entry.source->Write(scratch, collected.lines);
    if (collected.lines.IsEmpty()) continue;
    collected.name = entry.name;
    collected.source = entry.source;
    out.Add(collected);
  }
}

void apErrorAddPreRaiseHook(apERROR_PRE_RAISE_HOOK hook) {
  REGISTRY &registry = Registry();
  std::lock_guard<std::mutex> guard(registry.lock);
  registry.hooks.Add(hook);
}

void apErrorReportPrepare(dsARRAY<apERROR_LOG_ENTRY> &entries) {
  apRunLogFlushHook();
  apErrorLogCollect(entries);
  dsARRAY<apERROR_PRE_RAISE_HOOK> hooks;
  {
    REGISTRY &registry = Registry();
    std::lock_guard<std::mutex> guard(registry.lock);
    hooks = registry.hooks;
  }
  for (apERROR_PRE_RAISE_HOOK hook : hooks) hook(entries);
}

void apErrorLogAddCallstackSource() {
  static std::once_flag once;
  std::call_once(once, [] { apErrorLogAddSource("callstack", new CALLSTACK_SOURCE()); });
}

apERROR_LOG_ENTRY *apResolveCallstackSection(apERROR_RECORD &record) {
  for (apERROR_LOG_ENTRY &section : record.sections) {
    if (section.name != "callstack") continue;
    if (!s_callstackResolved.exchange(true)) {
      section.lines.Clear();
      apCallstackGet(section.lines);
    }
    return &section;
  }
  return nullptr;
}

bool apFindErrorSection(const dsARRAY<apERROR_LOG_ENTRY> &sections, const char *name, dsARRAY<dsSTRING> &lines) {
  for (const apERROR_LOG_ENTRY &section : sections) {
    if (section.name != name) continue;
    lines = section.lines;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------

static uint32_t FlagsOf(const apERROR_LOG_ENTRY &section) {
  return section.source ? static_cast<uint32_t>(section.source->GetFlags()) : 0;
}

dsSTRING apFormatErrorSections(const dsARRAY<apERROR_LOG_ENTRY> &sections, uint32_t mode) {
  dsSTRING text;
  for (const apERROR_LOG_ENTRY &section : sections) {
    if (!(FlagsOf(section) & mode)) continue;
    if (section.lines.Length() == 1) {
      text += dsSTRING::Format("%s: %s\r\n", section.name.CStr(), section.lines[0].CStr());
      continue;
    }
    text += section.name;
    text += "\r\n";
    for (const dsSTRING &line : section.lines) {
      text += line;
      text += "\r\n";
    }
    text += "\r\n";
  }
  return text;
}

static void AppendPlace(dsSTRING &text, const apERROR_RECORD &record) {
  text += "Message: ";
  text += record.message;
  text += " \r\n";
  if (!record.file.IsEmpty()) {
    text += dsSTRING::Format("File: %s \r\n", record.file.CStr());
    text += dsSTRING::Format("Line: %d \r\n", record.line);
  }
  text += "Condition: ";
  text += record.condition;
  text += " \r\n";
}

dsSTRING apFormatErrorRecord(const apERROR_RECORD &record, uint32_t mode) {
  dsSTRING text;
  AppendPlace(text, record);
  text += apFormatErrorSections(record.sections, mode);
  return text;
}

void apErrorGetArguments(dsARRAY<dsSTRING> &arguments) {
  std::string all;
  if (!platReadCommandLine(&all)) return;
  // Words are separated by zero bytes; the first is the program.
  const char *p = all.data();
  const char *end = p + all.size();
  bool first = true;
  while (p < end) {
    size_t length = strnlen(p, static_cast<size_t>(end - p));
    if (!first) arguments.Add(dsSTRING(p, static_cast<int32_t>(length)));
    first = false;
    p += length + 1;
  }
}

dsSTRING apErrorGetWorkingDirectory() {
  dsSTRING folder = osGetCurrentDirectoryString();
  if (folder.IsEmpty() || folder.CStr()[folder.Length() - 1] != '/') folder += "/";
  return folder;
}

dsSTRING apFormatErrorDescription(const apERROR_REPORT_INFO &info, const apERROR_RECORD &record,
                                  const char *comment) {
  dsSTRING text;
  if (info.version.IsEmpty())
    text += dsSTRING::Format("Game: %s %s\r\n", info.appName.CStr(), info.buildLabel.CStr());
  else
    text += dsSTRING::Format("Game: %s %s (%s)\r\n", info.appName.CStr(), info.buildLabel.CStr(), info.version.CStr());
  text += dsSTRING::Format("Computer name: %s \r\n", osGetComputerName());
  AppendPlace(text, record);
  text += "Command arguments:";
  dsARRAY<dsSTRING> arguments;
  apErrorGetArguments(arguments);
  for (const dsSTRING &argument : arguments) {
    text += " ";
    text += argument;
    text += " ";
  }
  text += "\r\n";
  text += "Working directory: ";
  text += apErrorGetWorkingDirectory();
  text += " \r\n";
  text += "Comment: ";
  text += comment ? comment : "";
  text += " \r\n";
  text += apFormatErrorSections(record.sections, apERROR_SECTION_DIALOG);
  return text;
}

void apPrintErrorRecord(const apERROR_RECORD &record) {
  dsSTRING text = apFormatErrorRecord(record, apERROR_SECTION_CLIPBOARD);
  std::puts(text.CStr());
  std::fflush(stdout);
  std::fflush(stderr);
}

// Splits a frame line at '#' into its trimmed parts, dropping empty raw
// parts; a frame has exactly four.
static bool SplitFrame(const dsSTRING &line, dsSTRING parts[4]) {
  int32_t count = 0;
  const char *p = line.CStr();
  while (true) {
    const char *hash = std::strchr(p, '#');
    const char *end = hash ? hash : p + std::strlen(p);
    if (end > p) {
      if (count == 4) return false;
      const char *a = p, *b = end;
      while (a < b && std::isspace(static_cast<unsigned char>(*a))) ++a;
      while (b > a && std::isspace(static_cast<unsigned char>(b[-1]))) --b;
      parts[count++] = dsSTRING(a, static_cast<int32_t>(b - a));
    }
    if (!hash) break;
    p = hash + 1;
  }
  return count == 4;
}

dsJSON apErrorLogEntryToJson(const apERROR_REPORT_INFO &info, const char *workspace, const apERROR_RECORD &record,
                             const char *comment) {
  dsJSON object = dsJSON::MakeObject();
  auto setText = [&object](const char *key, const char *value) { object.Set(key, dsJSON::MakeString(value ? value : "")); };
  setText("user", osGetUserName());
  setText("app_name", info.appName.CStr());
  setText("platform", "x64");
  setText("workspace", workspace);
  setText("computer", osGetComputerName());
  setText("version", dsSTRING::Format("%s_%s", info.buildLabel.CStr(), info.version.CStr()).CStr());
  dsARRAY<dsSTRING> arguments;
  apErrorGetArguments(arguments);
  dsSTRING commandLine;
  for (int32_t i = 0; i < arguments.Length(); ++i) {
    if (i) commandLine += " ";
    commandLine += arguments[i];
  }
  setText("command_line", commandLine.CStr());
  setText("working_directory", apErrorGetWorkingDirectory().CStr());
  setText("comment", comment);
  setText("message", record.message.CStr());
  setText("condition", record.condition.CStr());
  if (!record.file.IsEmpty()) {
    setText("file", record.file.CStr());
    object.Set("line", dsJSON::MakeInt(record.line));
  }
  dsSTRING launchMode = apErrorCfgString("Debug.LaunchMode", "");
  if (!launchMode.IsEmpty()) setText("launch_mode", launchMode.CStr());
  for (const apERROR_LOG_ENTRY &section : record.sections) {
    uint32_t flags = FlagsOf(section);
    if (flags & apERROR_SECTION_JSON_FRAMES) {
      if (section.name != "callstack") continue;
      dsJSON frames = dsJSON::MakeArray();
      for (const dsSTRING &line : section.lines) {
        dsSTRING parts[4];
        if (!SplitFrame(line, parts)) continue;
        dsJSON frame = dsJSON::MakeObject();
        frame.Set("addr", dsJSON::MakeString(parts[0].CStr()));
        frame.Set("func", dsJSON::MakeString(parts[1].CStr()));
        frame.Set("file", dsJSON::MakeString(parts[2].CStr()));
        char *end = nullptr;
        long number = std::strtol(parts[3].CStr(), &end, 10);
        bool isNumber = !parts[3].IsEmpty() && end && *end == '\0';
        frame.Set("line", dsJSON::MakeInt(isNumber ? number : 0));
        frames.Append(frame);
      }
      object.Set("callstack", frames);
    } else if (flags & apERROR_SECTION_JSON_LINES) {
      dsJSON lines = dsJSON::MakeArray();
      for (const dsSTRING &line : section.lines) lines.Append(dsJSON::MakeString(line.CStr()));
      object.Set(section.source->GetKey().CStr(), lines);
    } else if (flags & apERROR_SECTION_JSON_STRING) {
      dsSTRING value;
      if (section.lines.Length() == 1) value = section.lines[0];
      else if (section.lines.IsEmpty()) value = "not defined yet";
      else value = dsSTRING::Format("error due apERROR_LOG_ENTRY '%s' parsing", section.name.CStr());
      object.Set(section.source->GetKey().CStr(), dsJSON::MakeString(value.CStr()));
    }
  }
  return object;
}

// ---------------------------------------------------------------------------
// Configuration reads
// ---------------------------------------------------------------------------

static bool CfgValue(const char *path, dsJSON &out) {
  apCONFIG *config = apGetConfig();
  if (!config || !apCfgHasValue(config, path)) return false;
  return apCfgTryGetValue(config, path, out);
}

bool apErrorCfgBool(const char *path, bool defaultValue) {
  dsJSON value;
  bool result = defaultValue;
  if (CfgValue(path, value) && value.TryGetBool(result)) return result;
  return defaultValue;
}

int32_t apErrorCfgInt(const char *path, int32_t defaultValue) {
  dsJSON value;
  int32_t result = defaultValue;
  if (CfgValue(path, value) && value.TryGetInt(result)) return result;
  return defaultValue;
}

dsSTRING apErrorCfgString(const char *path, const char *defaultValue) {
  dsJSON value;
  if (CfgValue(path, value) && value.GetKind() == dsJSON_STRING) return value.GetString();
  return dsSTRING(defaultValue);
}

void apErrorCfgStrings(const char *path, dsARRAY<dsSTRING> &out) {
  dsJSON value;
  if (!CfgValue(path, value) || value.GetKind() != dsJSON_ARRAY) return;
  for (int32_t i = 0; i < value.Size(); ++i) {
    dsJSON item = value.At(i);
    if (item.GetKind() == dsJSON_STRING) out.Add(item.GetString());
  }
}
