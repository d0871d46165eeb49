// Reading the "Log" configuration section: plugins, handlers by type, and
// loggers; and the change set that adds outputs and toggles categories while
// the game runs.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "common/ds/ds_json.h"
#include "common/ap/log/ap_logger.h"

// Creates a handler from a "handlers" entry and stores it under name. An
// entry whose "type" has no factory is skipped (true, nothing created).
bool apCreateLogHandler(apLOGGER &logger, const char *name, const dsJSON &entry, std::string &error);
// Creates a logger from a "loggers" entry; error texts are appended.
bool apLoadLogger(apLOGGER &logger, const char *name, const dsJSON &entry, std::string &error);
// Creates and loads one "plugins" element.
bool apLoadLogPlugin(apLOGGER &logger, const dsJSON &entry, std::string &error);
// Plugins (loaded, then run), handlers, loggers. True when all loaded.
bool apLoadLogConfig(apLOGGER &logger, const dsJSON &section, std::string &error);

// apLOG_CONFIG_UPDATE: a pending change set, applied at once by Apply.
class apLOG_CONFIG_UPDATE {
public:
  void DisableCategory(const char *category);
  void EnableCategory(const char *category);
  void AddFileOutput(const char *system, const char *level, const char *fileName);
  void AddStdoutOutput(const char *system, const char *level);
  void AddDbgoutOutput(const char *system, const char *level);
  void AddHandler(const char *name, const dsJSON &entry);
  void AddLogger(const char *name, const dsJSON &entry);
  // Applies and empties the set; failures are logged on "log".
  void Apply(apLOGGER &logger);

private:
  struct OUTPUT {
    std::string system, level, handlerName, loggerName;
    dsJSON entry;
  };
  struct NAMED {
    std::string name;
    dsJSON entry;
  };
  std::mutex lock_;
  std::vector<std::string> disable_, enable_;
  std::vector<OUTPUT> outputs_;
  std::vector<NAMED> handlers_, loggers_;
};
