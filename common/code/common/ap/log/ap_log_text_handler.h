// The handlers that write text: "file" (one formatted line per message) and
// "simple_file" (the message text only), built from a formatter of
// ap_log_line_format.h and the file output they share with the binary-log
// handlers; and the null handler that stands for the types that write
// nothing here.
#pragma once

#include <cstdint>
#include <string>

#include "common/ap/os/ap_os_file.h"
#include "common/ap/log/ap_log_delivery.h"

// Resolves a configured log file name to the path that is opened, by the
// same rule as the backups and the crash report's copy of the logs: by
// default a relative name is a file of the sandbox folder and an absolute
// one is kept. Tests and tools may install their own resolver.
using apLOG_PATH_RESOLVER = std::string (*)(const char *path);
void apLogSetPathResolver(apLOG_PATH_RESOLVER resolver);
std::string apLogResolvePath(const char *path);

// apLOG_FILE_OUTPUT: a log file open for writing. The file is locked for
// writing while open, so a second writer of the same name (another handler
// or another process) moves on to name_01.ext .. name_99.ext instead of
// truncating a log that is in use.
class apLOG_FILE_OUTPUT : public apLOG_OUTPUT {
public:
  ~apLOG_FILE_OUTPUT() override;
  // Opens the configured path; null with error set ("Can't open file '%s'").
  static apLOG_FILE_OUTPUT *FromPath(const char *path, std::string &error);

  void Write(const void *bytes, size_t n) override;
  void Flush() override;
  // True when the entry's "filename" is our configured name.
  bool IsSameConfig(const dsJSON &entry) const override;

  // The name as configured, and the file actually opened.
  const std::string &Path() const { return path_; }
  const std::string &OpenedPath() const { return opened_; }
  bool HasWriteError() const { return writeError_; }

private:
  apLOG_FILE_OUTPUT() = default;
  std::string path_;
  std::string opened_;
  osFILE_HANDLE file_ = nullptr;
  bool writeError_ = false;
  std::string buffer_;
};

// apLOG_NULL_HANDLER: accepts its entry and writes nothing.
class apLOG_NULL_HANDLER : public LogHandler {
public:
  using LogHandler::LogHandler;
  void Process(apLOGGER &, const apLOG_UPDATE_BATCH &) override {}
};

// A "stdout" handler: the "file" handler's lines on the process's standard
// output (a dedicated server's console, a service manager's journal).
apLOG_OUTPUT_HANDLER *apLogCreateStdoutHandler(const char *format);

// A "file" or "simple_file" handler writing to path (format: line format of
// "file", null for the default). Null with error set when the file cannot
// be opened.
apLOG_OUTPUT_HANDLER *apLogCreateFileHandler(const char *typeName, const char *path, const char *format,
                                            std::string &error);
