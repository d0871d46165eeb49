// The formatters of the text handlers: "simple_file" writes the message text
// alone, "file" a line built from a line format of tokens. Both turn one
// record into bytes on an apLOG_OUTPUT.
#pragma once

#include <cstdint>
#include <string>

#include "common/ap/log/ap_log_delivery.h"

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
