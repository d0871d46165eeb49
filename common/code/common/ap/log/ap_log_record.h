// apLOG_RECORD_READER: the view of one stored message that handlers and
// formatters read. Record layout (little-endian, packed): u32 length, u32
// handler mask, i64 sequence, u32 tick, i32 log-call id, then the arguments
// in the encoding of their type codes.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "common/ap/log/ap_log_types.h"

class apLOGGER;

class apLOG_RECORD_READER {
public:
  apLOG_RECORD_READER(const apLOGGER &logger, const uint8_t *record);

  // Header
  uint32_t Length() const;
  uint32_t HandlerMask() const;
  int64_t Sequence() const;
  uint32_t Tick() const;
  int32_t LogCallId() const;
  const apLOG_CALL *Call() const { return call_; }
  // Milliseconds since the logger was built, and since 1970 (UTC).
  uint32_t SessionMs() const;
  int64_t WallMs() const;

  // Arguments, in order. Each reader consumes the next argument only when
  // its stored type fits the request; otherwise out is left unchanged and
  // false is returned.
  bool ReadBool(bool &out);
  bool ReadChar(char &out);
  bool ReadInt(int32_t &out);
  bool ReadInt64(int64_t &out);
  bool ReadFloat(float &out);
  bool ReadDouble(double &out);
  bool ReadString(const char *&out);
  // All arguments as typed values (the record's own types).
  int ReadAll(apLOG_ARG *out, int max);
  // The call's format applied to the arguments, appended to out.
  void FormatMessage(std::string &out);
  // Copies the whole record (header, then every argument in its encoding)
  // into bytes, so that a handler can keep it after the update recycles its
  // block. Texts of 256 bytes or more are copied into longTexts, which the
  // copy then points at; keep both together.
  void CopyOut(std::vector<uint8_t> &bytes, std::deque<std::string> &longTexts) const;

private:
  int32_t NextType() const;

  const apLOGGER &logger_;
  const uint8_t *record_;
  const apLOG_CALL *call_;
  const uint8_t *pos_;
  const uint8_t *end_;
  int next_ = 0;
};
