// Reading stored records back: header fields, typed argument readers and the
// message text.
#include "common/ap/log/ap_log_record.h"

#include <cstring>

#include "common/ap/log/ap_log_format.h"
#include "common/ap/log/ap_logger.h"

namespace {
template <class T>
T Load(const uint8_t *p) {
  T v;
  memcpy(&v, p, sizeof(T));
  return v;
}
}  // namespace

apLOG_RECORD_READER::apLOG_RECORD_READER(const apLOGGER &logger, const uint8_t *record)
    : logger_(logger), record_(record), call_(logger.GetLogCall(Load<int32_t>(record + 20))),
      pos_(record + 24), end_(record + Load<uint32_t>(record)) {}

uint32_t apLOG_RECORD_READER::Length() const { return Load<uint32_t>(record_); }
uint32_t apLOG_RECORD_READER::HandlerMask() const { return Load<uint32_t>(record_ + 4); }
int64_t apLOG_RECORD_READER::Sequence() const { return Load<int64_t>(record_ + 8); }
uint32_t apLOG_RECORD_READER::Tick() const { return Load<uint32_t>(record_ + 16); }
int32_t apLOG_RECORD_READER::LogCallId() const { return Load<int32_t>(record_ + 20); }
uint32_t apLOG_RECORD_READER::SessionMs() const { return Tick() - logger_.StartTick(); }
int64_t apLOG_RECORD_READER::WallMs() const { return logger_.StartTime() + static_cast<int64_t>(SessionMs()); }

int32_t apLOG_RECORD_READER::NextType() const {
  if (!call_ || next_ >= call_->argCount) return -1;
  return call_->argTypes[next_];
}

// Every reader checks the bytes it needs against the record's own length,
// so a record is never read past its end whatever its call says.
#define apLOG_NEED(n)                                      \
  if (static_cast<size_t>(end_ - pos_) < (n)) return false

bool apLOG_RECORD_READER::ReadBool(bool &out) {
  if (NextType() != apLOG_ARG_BOOL) return false;
  apLOG_NEED(1);
  out = *pos_++ != 0;
  ++next_;
  return true;
}

bool apLOG_RECORD_READER::ReadChar(char &out) {
  if (NextType() != apLOG_ARG_CHAR) return false;
  apLOG_NEED(1);
  out = static_cast<char>(*pos_++);
  ++next_;
  return true;
}

bool apLOG_RECORD_READER::ReadInt(int32_t &out) {
  int32_t t = NextType();
  if (t == apLOG_ARG_CHAR) {
    apLOG_NEED(1);
    out = static_cast<signed char>(*pos_++);
  } else if (t == apLOG_ARG_INT) {
    apLOG_NEED(4);
    out = Load<int32_t>(pos_);
    pos_ += 4;
  } else {
    return false;
  }
  ++next_;
  return true;
}

bool apLOG_RECORD_READER::ReadInt64(int64_t &out) {
  int32_t t = NextType();
  if (t != apLOG_ARG_INT64 && t != apLOG_ARG_POINTER) return false;
  apLOG_NEED(8);
  out = Load<int64_t>(pos_);
  pos_ += 8;
  ++next_;
  return true;
}

bool apLOG_RECORD_READER::ReadFloat(float &out) {
  if (NextType() != apLOG_ARG_FLOAT) return false;
  apLOG_NEED(4);
  out = Load<float>(pos_);
  pos_ += 4;
  ++next_;
  return true;
}

bool apLOG_RECORD_READER::ReadDouble(double &out) {
  int32_t t = NextType();
  if (t == apLOG_ARG_FLOAT) {
    apLOG_NEED(4);
    out = Load<float>(pos_);
    pos_ += 4;
  } else if (t == apLOG_ARG_DOUBLE) {
    apLOG_NEED(8);
    out = Load<double>(pos_);
    pos_ += 8;
  } else {
    return false;
  }
  ++next_;
  return true;
}

bool apLOG_RECORD_READER::ReadString(const char *&out) {
  if (NextType() != apLOG_ARG_STRING) return false;
  apLOG_NEED(4);
  uint32_t len = Load<uint32_t>(pos_);
  if (len < 256) {
    apLOG_NEED(4 + static_cast<size_t>(len) + 1);
    out = reinterpret_cast<const char *>(pos_ + 4);
    pos_ += 4 + len + 1;
  } else {
    apLOG_NEED(12);
    out = Load<const char *>(pos_ + 4);
    pos_ += 12;
  }
  ++next_;
  return true;
}

#undef apLOG_NEED

int apLOG_RECORD_READER::ReadAll(apLOG_ARG *out, int max) {
  int n = 0;
  while (n < max) {
    int32_t t = NextType();
    if (t < 0) break;
    apLOG_ARG &a = out[n];
    a.type = t;
    bool ok = false;
    switch (t) {
      case apLOG_ARG_BOOL: ok = ReadBool(a.b); break;
      case apLOG_ARG_CHAR: ok = ReadChar(a.c); break;
      case apLOG_ARG_INT: ok = ReadInt(a.i); break;
      case apLOG_ARG_INT64:
      case apLOG_ARG_POINTER: ok = ReadInt64(a.i64); break;
      case apLOG_ARG_FLOAT: ok = ReadFloat(a.f); break;
      case apLOG_ARG_DOUBLE: ok = ReadDouble(a.d); break;
      case apLOG_ARG_STRING: ok = ReadString(a.s); break;
      default: break;
    }
    if (!ok) break;
    ++n;
  }
  return n;
}

void apLOG_RECORD_READER::FormatMessage(std::string &out) {
  if (!call_) return;
  apLOG_ARG args[apLOG_MAX_ARGS];
  int n = ReadAll(args, apLOG_MAX_ARGS);
  apLogFormatArgs(out, call_->format.c_str(), args, n);
}

void apLOG_RECORD_READER::CopyOut(std::vector<uint8_t> &bytes, std::deque<std::string> &longTexts) const {
  uint32_t length = Length();
  bytes.assign(record_, record_ + length);
  if (!call_) return;
  // Walk the arguments to find the long texts, whose pointers must move to
  // copies that outlive the block.
  size_t pos = 24;
  for (int i = 0; i < call_->argCount && pos <= length; ++i) {
    switch (call_->argTypes[i]) {
      case apLOG_ARG_BOOL:
      case apLOG_ARG_CHAR: pos += 1; break;
      case apLOG_ARG_INT:
      case apLOG_ARG_FLOAT: pos += 4; break;
      case apLOG_ARG_STRING: {
        if (pos + 4 > length) return;
        uint32_t len = Load<uint32_t>(record_ + pos);
        if (len < 256) {
          pos += 4 + static_cast<size_t>(len) + 1;
          break;
        }
        if (pos + 12 > length) return;
        longTexts.emplace_back(Load<const char *>(record_ + pos + 4), len);
        const char *copy = longTexts.back().c_str();
        memcpy(bytes.data() + pos + 4, &copy, 8);
        pos += 12;
        break;
      }
      default: pos += 8; break;
    }
  }
}
