// Log backups: plugins of the "Log" section that run once at start-up,
// before any handler opens (and truncates) its file, and keep the previous
// runs' logs under numbered names.
#pragma once

#include <string>
#include <vector>

#include "common/ap/log/ap_log_delivery.h"

// The most backups a plugin keeps.
constexpr int apLOG_MAX_BACKUPS = 1000;

// Numbered name n of a base: base, suffix and n run together.
std::string apLogNumberedName(const std::string &base, const std::string &suffix, int n);
// Shifts numbers 1 .. max-2 up by one; the old number max-1 is removed.
void apLogRotateNumbered(const std::string &base, int maxBackups, const std::string &suffix);

// "backup_simple": renames one file to its number 1.
class apLOG_BACKUP_SIMPLE : public apLOG_PLUGIN {
public:
  bool Load(const dsJSON &entry, std::string &error) override;
  void Run() override;

  int maxBackups = 0;
  std::string suffix;
  std::string src;
};

// "backup_folder": moves every file matching its patterns into a fresh
// numbered folder.
class apLOG_BACKUP_FOLDER : public apLOG_PLUGIN {
public:
  bool Load(const dsJSON &entry, std::string &error) override;
  void Run() override;

  std::vector<std::string> src;
  std::string backupPath;
  std::string folder;
  std::string suffix;
  int maxBackups = 0;
};

// A new plugin of the given type, or null for an unknown type.
apLOG_PLUGIN *apLogCreateBackupPlugin(const char *type);
