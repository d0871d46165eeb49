// Reading a fast binary log (".flg") back into messages: level, category,
// format, tag, sequence, wall-clock time and typed values, in sequence order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class apSTREAM;

// apFAST_LOG_VALUE: one decoded argument. type: -1 none, 0 bool, 1 char,
// 2 int, 3 INT64, 4 float (held as double), 5 double, 6 string, 7 other
// 64-bit values.
struct apFAST_LOG_VALUE {
  int32_t type = -1;
  int32_t i32 = 0;
  int64_t i64 = 0;
  double d = 0.0;
  std::string text;
};

// apFAST_LOG_ENTRY: one decoded message.
struct apFAST_LOG_ENTRY {
  int32_t level = 0;
  std::string category;
  std::string format;
  std::string tag;
  int64_t sequence = 0;
  int64_t time = 0;  // ms since 1970, rebuilt from the group's span
  std::vector<apFAST_LOG_VALUE> values;
};

// apFAST_LOG_READER: keeps the descriptors of every block read, so a file
// of either handler type reads from its first frame.
class apFAST_LOG_READER {
public:
  explicit apFAST_LOG_READER(apSTREAM *stream);
  ~apFAST_LOG_READER();

  // Reads the next frame into entries. False at the end of the stream (no
  // error) or when the frame cannot be decoded (one error appended).
  bool ReadBlock(std::vector<apFAST_LOG_ENTRY> &entries);
  const std::vector<std::string> &Errors() const { return errors_; }

private:
  struct STATE;
  bool Fail(std::string text);

  apSTREAM *stream_;
  std::unique_ptr<STATE> state_;
  std::vector<std::string> errors_;
};

// The value as text: "true"/"false", "%d", "%lld", "%f", the string, or
// "0x%08llx" for other 64-bit values.
std::string apFastLogValueText(const apFAST_LOG_VALUE &value);
// The entry's format applied to its values.
std::string apFastLogFormatEntry(const apFAST_LOG_ENTRY &entry);
