// The "Log" section: handler factories of the built-in types, handler and
// logger creation with their error texts, plugins, start-up from the
// section, and the run-time change set.
#include "common/ap/log/ap_log_config.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/ap/log/ap_fast_log_handler.h"
#include "common/ap/log/ap_log.h"
#include "common/ap/log/ap_log_backup.h"
#include "common/ap/log/ap_log_delivery.h"
#include "common/ap/log/ap_log_line_format.h"
#include "common/ap/log/ap_log_state.h"
#include "common/ap/log/ap_log_text_handler.h"

namespace {

std::string Fmt(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  char local[512];
  va_list copy;
  va_copy(copy, args);
  int n = vsnprintf(local, sizeof(local), fmt, copy);
  va_end(copy);
  std::string out;
  if (n >= 0 && static_cast<size_t>(n) < sizeof(local)) {
    out.assign(local, static_cast<size_t>(n));
  } else if (n > 0) {
    out.resize(static_cast<size_t>(n) + 1);
    vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<size_t>(n));
  }
  va_end(args);
  return out;
}

std::string StringOf(const dsJSON &v) {
  dsSTRING s;
  v.GetString(s);
  return s.CStr();
}

// "Has elements": an object with members or a non-empty array.
bool HasElements(const dsJSON &v) {
  dsJSON_KIND k = v.GetKind();
  return (k == dsJSON_ARRAY || k == dsJSON_OBJECT) && v.Size() > 0;
}

std::string NormaliseCategory(const std::string &text) {
  if (text == "<root>") return std::string();
  if (text.compare(0, 7, "<root>/") == 0) return text.substr(7);
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Configuration tests of handlers, formatters and outputs
// ---------------------------------------------------------------------------

bool LogHandler::IsSameConfig(const dsJSON &entry) const {
  dsJSON type = entry.Get("type");
  return type.GetKind() == dsJSON_STRING && StringOf(type) == typeName;
}

bool apLOG_OUTPUT_HANDLER::IsSameConfig(const dsJSON &entry) const {
  return LogHandler::IsSameConfig(entry) && (!formatter || formatter->IsSameConfig(entry)) &&
         (!output || output->IsSameConfig(entry));
}

void apLOG_OUTPUT_HANDLER::Reconfigure(const dsJSON &entry) {
  if (formatter) formatter->Configure(entry);
  if (output) output->Reconfigure(entry);
}

bool apLOG_FILE_OUTPUT::IsSameConfig(const dsJSON &entry) const {
  dsJSON name = entry.Get("filename");
  return name.GetKind() == dsJSON_STRING && StringOf(name) == path_;
}

void apLOG_LINE_FORMATTER::Configure(const dsJSON &entry) {
  dsJSON format = entry.Get("format");
  std::string text = format.GetKind() == dsJSON_STRING ? StringOf(format) : std::string(kDefaultFormat);
  if (!ParseLineFormat(text.c_str()))
    apLOG(apLOG_LEVEL_ERROR, "log", "Log line format '%s' is invalid: its handler writes nothing", text.c_str());
}

// ---------------------------------------------------------------------------
// Built-in handler types
// ---------------------------------------------------------------------------

namespace {

LogHandler *MakeFileHandler(const char *type, const dsJSON &entry, std::string &error) {
  dsJSON name = entry.Get("filename");
  if (name.GetKind() != dsJSON_STRING) {
    error = "field filename must be string";
    return nullptr;
  }
  std::string format;
  dsJSON f = entry.Get("format");
  bool hasFormat = strcmp(type, "file") == 0 && f.GetKind() == dsJSON_STRING;
  if (hasFormat) format = StringOf(f);
  return apLogCreateFileHandler(type, StringOf(name).c_str(), hasFormat ? format.c_str() : nullptr, error);
}

}  // namespace

void apLogRegisterBuiltinHandlers() {
  for (const char *type : {"protobuf_stateless_file", "protobuf_file"}) {
    apLogRegisterHandlerFactory(type, [type](const dsJSON &entry, std::string &error) {
      return apFastLogCreateHandler(type, entry, error);
    });
  }
  for (const char *type : {"simple_file", "file"}) {
    apLogRegisterHandlerFactory(type, [type](const dsJSON &entry, std::string &error) {
      return MakeFileHandler(type, entry, error);
    });
  }
  // Types whose targets do not exist on this platform: the handlers are made
  // so that loggers naming them load, and write nothing.
  apLogRegisterHandlerFactory("stdout", [](const dsJSON &entry, std::string &) -> LogHandler * {
    dsJSON f = entry.Get("format");
    std::string format = f.GetKind() == dsJSON_STRING ? StringOf(f) : std::string();
    return apLogCreateStdoutHandler(format.empty() ? nullptr : format.c_str());
  });
  for (const char *type : {"dbgout", "crash_logs", "telemetry"}) {
    apLogRegisterHandlerFactory(type, [type](const dsJSON &, std::string &) -> LogHandler * {
      return new apLOG_NULL_HANDLER(type);
    });
  }
}

// ---------------------------------------------------------------------------
// Handlers, loggers, plugins
// ---------------------------------------------------------------------------

bool apCreateLogHandler(apLOGGER &logger, const char *name, const dsJSON &entry, std::string &error) {
  std::string type = StringOf(entry.Get("type"));
  const apLOG_HANDLER_FACTORY *factory = apLogFindHandlerFactory(type.c_str());
  if (!factory) return true;
  std::string why;
  LogHandler *handler = (*factory)(entry, why);
  if (handler && logger.AddHandler(name, handler, &why)) return true;
  error += Fmt("LogHandler '%s' failed to create: '%s'", name, why.c_str());
  return false;
}

bool apLoadLogger(apLOGGER &logger, const char *name, const dsJSON &entry, std::string &error) {
  bool result = true;
  std::vector<std::string> categories, excludes, handlerNames;

  dsJSON cats = entry.Get("categories");
  if (!HasElements(cats)) {
    categories.push_back(name);
  } else {
    if (cats.GetKind() != dsJSON_ARRAY) {
      error += "logger's categories field must be an array of strings.";
      return false;
    }
    for (int32_t i = 0; i < cats.Size(); ++i) {
      dsJSON c = cats.At(i);
      if (c.GetKind() != dsJSON_STRING) {
        error += Fmt("logger's category %d is not a string.", i);
        return false;
      }
      categories.push_back(NormaliseCategory(StringOf(c)));
    }
  }

  dsJSON ex = entry.Get("excludes");
  if (ex.GetKind() != dsJSON_UNDEFINED) {
    if (ex.GetKind() != dsJSON_ARRAY) {
      error += "logger's excludes field must be an array of strings.";
      return false;
    }
    for (int32_t i = 0; i < ex.Size(); ++i) {
      dsJSON c = ex.At(i);
      if (c.GetKind() != dsJSON_STRING) {
        error += Fmt("logger's exclude N%d is not a string.", i);
        return false;
      }
      excludes.push_back(NormaliseCategory(StringOf(c)));
    }
  }

  dsJSON lv = entry.Get("level");
  int32_t level = lv.GetKind() == dsJSON_STRING ? apLogLevelFromName(StringOf(lv).c_str()) : 0;
  if (!level) {
    error += "logger must have level";
    return false;
  }

  dsJSON priv = entry.Get("handler");
  if (HasElements(priv)) {
    std::string privateName = std::string("autoGeneratedHandlerForLogger") + name;
    if (!logger.FindHandler(privateName.c_str())) {
      std::string why;
      if (!apCreateLogHandler(logger, privateName.c_str(), priv, why)) {
        error += Fmt("Private handler of logger '%s' can't be loading", name);
        result = false;
      }
    }
    handlerNames.push_back(privateName);
  }

  dsJSON hs = entry.Get("handlers");
  if (HasElements(hs)) {
    if (hs.GetKind() != dsJSON_ARRAY) {
      error += "logger's handlers field must be an array of strings.";
      result = false;
    } else {
      for (int32_t i = 0; i < hs.Size(); ++i) {
        dsJSON h = hs.At(i);
        if (h.GetKind() == dsJSON_STRING) {
          handlerNames.push_back(StringOf(h));
        } else {
          error += Fmt("logger's handler %d is not a string.\n", i);
          result = false;
        }
      }
    }
  }
  if (handlerNames.empty()) {
    error += "logger has no handlers";
    return false;
  }

  auto *l = new apLOG_LOGGER;
  l->name = name;
  l->level = level;
  l->categories = std::move(categories);
  l->excludes = std::move(excludes);
  bool missing = false;
  for (const std::string &h : handlerNames) {
    if (LogHandler *handler = logger.FindHandler(h.c_str())) {
      l->handlers.push_back(handler);
      continue;
    }
    result = false;
    if (!missing && error.empty()) error += Fmt("Some handler '%s' hasn't been found", h.c_str());
    else error += ", " + h;
    missing = true;
  }

  dsJSON en = entry.Get("enable");
  if (en.GetKind() == dsJSON_UNDEFINED || en.GetKind() == dsJSON_NULL) {
    error += "logger has no parametr 'enable'";
    delete l;
    return false;
  }
  if (en.GetKind() != dsJSON_BOOL) {
    error += "parametr 'enable' must be Bool";
    delete l;
    return false;
  }
  l->enable = en.GetBool();
  if (l->handlers.empty()) delete l;
  else logger.AddLogger(l);
  return result;
}

bool apLoadLogPlugin(apLOGGER &logger, const dsJSON &entry, std::string &error) {
  dsJSON type = entry.Get("type");
  if (type.GetKind() != dsJSON_STRING) {
    dsSTRING text;
    dsJSON::Dump(entry, text, true, 3);
    error += std::string(text.CStr()) + " must have field 'type' and 'type' must be string";
    return false;
  }
  std::string name = StringOf(type);
  apLOG_PLUGIN *plugin = apLogCreateBackupPlugin(name.c_str());
  if (!plugin) {
    error += Fmt("Can't create plugin type '%s'", name.c_str());
    return false;
  }
  if (!plugin->Load(entry, error)) {
    delete plugin;
    return false;
  }
  logger.AddPlugin(plugin);
  return true;
}

bool apLoadLogConfig(apLOGGER &logger, const dsJSON &section, std::string &error) {
  if (section.GetKind() == dsJSON_UNDEFINED || section.GetKind() == dsJSON_NULL) return false;
  bool result = true;

  std::string plugins;
  dsJSON ps = section.Get("plugins");
  for (int32_t i = 0; i < ps.Size() && ps.GetKind() == dsJSON_ARRAY; ++i) {
    std::string why;
    if (!apLoadLogPlugin(logger, ps.At(i), why)) {
      plugins += "\n" + why;
      result = false;
    }
  }
  error += plugins;
  // Backups run before any handler opens (and truncates) its file.
  logger.RunPlugins();

  std::string handlers;
  for (dsJSON_ITERATOR it(section.Get("handlers")); !it.IsEnd(); it.Next()) {
    std::string why;
    if (!apCreateLogHandler(logger, it.KeyCStr(), it.Value(), why)) {
      if (handlers.empty()) handlers = "Loading of some handlers have been failed:";
      handlers += "\n" + why;
      result = false;
    }
  }
  if (!handlers.empty() && !error.empty()) error += "\n";
  error += handlers;

  std::string loggers;
  for (dsJSON_ITERATOR it(section.Get("loggers")); !it.IsEnd(); it.Next()) {
    std::string why;
    if (!apLoadLogger(logger, it.KeyCStr(), it.Value(), why)) {
      if (loggers.empty()) loggers = "Loading of some loggers have been failed:";
      loggers += "\n" + why;
      result = false;
    }
  }
  error += loggers;
  return result;
}

// ---------------------------------------------------------------------------
// Start-up from the section
// ---------------------------------------------------------------------------

bool apLogInitFromConfig(const dsJSON &logSection) {
  apLogRegisterBuiltinHandlers();
  apLOGGER &logger = apGetLogger();
  apLOG_SETTINGS settings;
  dsJSON crash = logSection.Get("crashOnInvalidLogFormat");
  if (crash.GetKind() == dsJSON_BOOL) settings.crashOnInvalidLogFormat = crash.GetBool();
  else if (crash.GetKind() != dsJSON_UNDEFINED)
    apLOG(apLOG_LEVEL_ERROR, "log", "Log.crashOnInvalidLogFormat must be a bool, not %s; using false",
          crash.GetKindName());
  dsJSON maxMsgs = logSection.Get("logMaxMsgsBeforeUpdate");
  if (maxMsgs.GetKind() == dsJSON_INT) settings.logMaxMsgsBeforeUpdate = static_cast<int32_t>(maxMsgs.GetInt());
  else if (maxMsgs.GetKind() != dsJSON_UNDEFINED)
    apLOG(apLOG_LEVEL_ERROR, "log", "Log.logMaxMsgsBeforeUpdate must be an int, not %s; using 1000",
          maxMsgs.GetKindName());

  std::string error;
  if (!apLoadLogConfig(logger, logSection, error) && !error.empty()) {
    // Goes through the early queue and reaches the handlers that did load.
    apLOG(apLOG_LEVEL_ERROR, "log", "Log configuration: %s", error.c_str());
  }
  return apLogInit(settings);
}

// ---------------------------------------------------------------------------
// Change set
// ---------------------------------------------------------------------------

void apLOG_CONFIG_UPDATE::DisableCategory(const char *category) {
  std::lock_guard<std::mutex> hold(lock_);
  disable_.emplace_back(category ? category : "");
}

void apLOG_CONFIG_UPDATE::EnableCategory(const char *category) {
  std::lock_guard<std::mutex> hold(lock_);
  enable_.emplace_back(category ? category : "");
}

void apLOG_CONFIG_UPDATE::AddFileOutput(const char *system, const char *level, const char *fileName) {
  dsJSON entry = dsJSON::MakeObjectFrom({{"type", dsJSON::MakeString("file")},
                                         {"filename", dsJSON::MakeString(fileName ? fileName : "")}});
  std::lock_guard<std::mutex> hold(lock_);
  outputs_.push_back({system ? system : "", level ? level : "", Fmt("autoGeneretedHandlerToFile%s", fileName),
                      Fmt("autoGeneratedLoggerSystem%sLevel%sFile%s", system, level, fileName), entry});
}

void apLOG_CONFIG_UPDATE::AddStdoutOutput(const char *system, const char *level) {
  dsJSON entry = dsJSON::MakeObjectFrom({{"type", dsJSON::MakeString("stdout")}});
  std::lock_guard<std::mutex> hold(lock_);
  outputs_.push_back({system ? system : "", level ? level : "", "autoGeneretedHandlerToStdout",
                      Fmt("autoGeneratedLoggerSystem%sLevel%sStdout", system, level), entry});
}

void apLOG_CONFIG_UPDATE::AddDbgoutOutput(const char *system, const char *level) {
  dsJSON entry = dsJSON::MakeObjectFrom({{"type", dsJSON::MakeString("dbgout")}});
  std::lock_guard<std::mutex> hold(lock_);
  outputs_.push_back({system ? system : "", level ? level : "", "autoGeneratedHandlerToDbgout",
                      Fmt("autoGeneratedLoggerSystem%sLevel%sDbgout", system, level), entry});
}

void apLOG_CONFIG_UPDATE::AddHandler(const char *name, const dsJSON &entry) {
  std::lock_guard<std::mutex> hold(lock_);
  handlers_.push_back({name ? name : "", entry});
}

void apLOG_CONFIG_UPDATE::AddLogger(const char *name, const dsJSON &entry) {
  std::lock_guard<std::mutex> hold(lock_);
  loggers_.push_back({name ? name : "", entry});
}

void apLOG_CONFIG_UPDATE::Apply(apLOGGER &logger) {
  std::lock_guard<std::mutex> hold(lock_);
  // Loggers change under the logger's own lock: masks are recomputed from
  // them on any thread that registers a call.
  std::lock_guard<std::recursive_mutex> holdLogger(logger.UpdateLock());
  bool pending = !disable_.empty() || !enable_.empty() || !outputs_.empty() || !handlers_.empty() ||
                 !loggers_.empty();
  bool ok = true;
  std::string error;
  for (const std::string &c : disable_)
    for (apLOG_LOGGER *l : logger.Loggers())
      if (std::find(l->excludes.begin(), l->excludes.end(), c) == l->excludes.end()) l->excludes.push_back(c);
  for (const std::string &c : enable_)
    for (apLOG_LOGGER *l : logger.Loggers()) {
      l->excludes.erase(std::remove(l->excludes.begin(), l->excludes.end(), c), l->excludes.end());
      if (std::find(l->categories.begin(), l->categories.end(), c) == l->categories.end())
        l->categories.push_back(c);
    }
  for (const NAMED &h : handlers_) ok = apCreateLogHandler(logger, h.name.c_str(), h.entry, error) && ok;
  for (const NAMED &l : loggers_) ok = apLoadLogger(logger, l.name.c_str(), l.entry, error) && ok;
  for (const OUTPUT &o : outputs_) {
    std::string handler = logger.FindHandlerByConfig(o.entry);
    if (handler.empty()) {
      handler = o.handlerName;
      if (!apCreateLogHandler(logger, handler.c_str(), o.entry, error)) {
        ok = false;
        continue;
      }
    }
    dsJSON handlers = dsJSON::MakeArray();
    handlers.Append(dsJSON::MakeString(handler.c_str()));
    dsJSON categories = dsJSON::MakeArray();
    categories.Append(dsJSON::MakeString(o.system.c_str()));
    dsJSON entry = dsJSON::MakeObjectFrom({{"level", dsJSON::MakeString(o.level.c_str())},
                                           {"enable", dsJSON::MakeBool(true)},
                                           {"handlers", handlers},
                                           {"categories", categories}});
    ok = apLoadLogger(logger, o.loggerName.c_str(), entry, error) && ok;
  }
  if (pending) {
    logger.RecomputeAllMasks();
    apLogResendStates();
  }
  disable_.clear();
  enable_.clear();
  outputs_.clear();
  handlers_.clear();
  loggers_.clear();
  if (!ok) apLOG(apLOG_LEVEL_ERROR, "log", "Can't update config. Reason: \"%s\"", error.c_str());
}
