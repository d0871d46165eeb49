// The handlers that write text: "file" (one formatted line per message) and
// "simple_file" (the message text only), their formatters and the file
// output they share with the binary-log handlers; and the null handler that
// stands for the types that write nothing here.
#pragma once

#include <cstdint>
#include <string>

#include "common/ap/ap_os_file.h"
#include "common/ap/log/ap_log_handler.h"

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

// apLOG_SIMPLE_FORMATTER: the message text and a newline.
class apLOG_SIMPLE_FORMATTER : public apLOG_FORMATTER {
public:
  void SetOutput(apLOG_OUTPUT *output) override { output_ = output; }
  void BeginThread(apLOG_RECORD_READER &) override {}
  bool Format(apLOGGER &logger, apLOG_RECORD_READER &reader) override;
  void EndThread() override {}
  void EndBatch() override {}

private:
  apLOG_OUTPUT *output_ = nullptr;
  std::string line_;
};

// apLOG_LINE_FORMATTER: one line per message from a compiled line format of
// tokens <system_time> <session_time> <level> <system> <msg>, each with an
// optional padding width ("<level:6>").
class apLOG_LINE_FORMATTER : public apLOG_FORMATTER {
public:
  static const char *const kDefaultFormat;

  void SetOutput(apLOG_OUTPUT *output) override { output_ = output; }
  void BeginThread(apLOG_RECORD_READER &) override {}
  bool Format(apLOGGER &logger, apLOG_RECORD_READER &reader) override;
  void EndThread() override {}
  void EndBatch() override {}
  // Compiles the entry's "format", or the default when it has none.
  void Configure(const dsJSON &entry) override;

  // Compiles a line format; a failed compile keeps the previous one (empty
  // for a new formatter, which then writes nothing).
  bool ParseLineFormat(const char *text);
  const std::string &CompiledFormat() const { return compiled_; }

private:
  apLOG_OUTPUT *output_ = nullptr;
  int widths_[5] = {};
  std::string compiled_;
  std::string tokens_[5];
  std::string line_;
  int64_t clockSecond_ = -1;
  std::string clockText_;
};

// Expands a compiled format: "%1".."%5" insert the token texts padded to
// their widths, "%%" gives '%'.
void apLogFormatPositional(std::string &out, const std::string &compiled, const std::string *tokens,
                           const int *widths);

// apLOG_NULL_HANDLER: accepts its entry and writes nothing.
class apLOG_NULL_HANDLER : public LogHandler {
public:
  using LogHandler::LogHandler;
  void Process(apLOGGER &, const apLOG_UPDATE_BATCH &) override {}
};

// A "file" or "simple_file" handler writing to path (format: line format of
// "file", null for the default). Null with error set when the file cannot
// be opened.
apLOG_OUTPUT_HANDLER *apLogCreateFileHandler(const char *typeName, const char *path, const char *format,
                                            std::string &error);
