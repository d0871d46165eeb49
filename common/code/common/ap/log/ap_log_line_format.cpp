// The simple and line formatters, and the expansion of a compiled line
// format.
#include "common/ap/log/ap_log_line_format.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/ap/log/ap_log_record.h"
#include "common/ap/log/ap_logger.h"

// ---------------------------------------------------------------------------
// Formatters
// ---------------------------------------------------------------------------

bool apLOG_SIMPLE_FORMATTER::Format(apLOGGER &, apLOG_RECORD_READER &reader) {
  line_.clear();
  reader.FormatMessage(line_);
  line_ += '\n';
  if (output_) output_->Write(line_.data(), line_.size());
  return true;
}

const char *const apLOG_LINE_FORMATTER::kDefaultFormat =
    "<system_time> <session_time> <level:6> <system:35> <msg>";

namespace {
const char *const kTokenNames[5] = {"system_time", "session_time", "level", "system", "msg"};
}

bool apLOG_LINE_FORMATTER::ParseLineFormat(const char *text) {
  if (!text) return false;
  std::string out;
  int widths[5];
  memcpy(widths, widths_, sizeof(widths));
  bool open = false;
  std::string token;
  for (const char *p = text; *p; ++p) {
    char c = *p;
    if (c == '<') {
      if (open) return false;
      open = true;
      token.clear();
      continue;
    }
    if (c == '>') {
      if (!open || token.empty()) return false;
      open = false;
      size_t colon = token.find(':');
      std::string name = token.substr(0, colon);
      int width = colon == std::string::npos ? 0 : atoi(token.c_str() + colon + 1);
      int number = 0;
      for (int i = 0; i < 5; ++i)
        if (name == kTokenNames[i]) number = i + 1;
      if (!number) return false;
      out += '%';
      out += static_cast<char>('0' + number);
      widths[number - 1] = width;
      continue;
    }
    if (open) token += c;
    else out += c;
  }
  out += '\n';
  compiled_ = out;
  memcpy(widths_, widths, sizeof(widths));
  return true;
}

void apLogFormatPositional(std::string &out, const std::string &compiled, const std::string *tokens,
                           const int *widths) {
  for (size_t i = 0; i < compiled.size(); ++i) {
    char c = compiled[i];
    if (c == '\0') return;
    if (c != '%' || i + 1 >= compiled.size()) {
      // Copy the literal run up to the next '%' (or a NUL, which ends the line).
      size_t end = i + 1;
      while (end < compiled.size() && compiled[end] != '%' && compiled[end] != '\0') ++end;
      out.append(compiled, i, end - i);
      i = end - 1;
      continue;
    }
    char d = compiled[++i];
    if (d >= '1' && d <= '5') {
      const std::string &t = tokens[d - '1'];
      out += t;
      int width = widths[d - '1'];
      if (width > 0 && t.size() < static_cast<size_t>(width)) out.append(static_cast<size_t>(width) - t.size(), ' ');
    } else if (d == '%') {
      out += '%';
    } else {
      out += '%';
      out += d;
    }
  }
}

bool apLOG_LINE_FORMATTER::Format(apLOGGER &logger, apLOG_RECORD_READER &reader) {
  if (compiled_.empty() || !output_) return true;

  // hh:mm:ss changes once a second; only the milliseconds are new per line.
  int64_t wall = reader.WallMs();
  int64_t second = wall / 1000;
  if (second != clockSecond_) {
    time_t seconds = static_cast<time_t>(second);
    struct tm utc;
    gmtime_r(&seconds, &utc);
    char clock[80];
    size_t n = strftime(clock, sizeof(clock), "%H:%M:%S", &utc);
    clockText_.assign(clock, n);
    clockSecond_ = second;
  }
  int ms = static_cast<int>(wall % 1000);
  tokens_[0] = clockText_;
  tokens_[0] += '.';
  tokens_[0] += static_cast<char>('0' + ms / 100);
  tokens_[0] += static_cast<char>('0' + ms / 10 % 10);
  tokens_[0] += static_cast<char>('0' + ms % 10);

  // Seconds in single precision, "%8.3f". Below about an hour the float
  // product always rounds to the exact millisecond, so the digits can be
  // written straight from the integer.
  uint32_t sessionMs = reader.SessionMs();
  char session[64];
  if (sessionMs < 3600000u) {
    uint32_t secs = sessionMs / 1000u, frac = sessionMs % 1000u;
    char *p = session;
    *p++ = secs >= 1000 ? static_cast<char>('0' + secs / 1000) : ' ';
    *p++ = secs >= 100 ? static_cast<char>('0' + secs / 100 % 10) : ' ';
    *p++ = secs >= 10 ? static_cast<char>('0' + secs / 10 % 10) : ' ';
    *p++ = static_cast<char>('0' + secs % 10);
    *p++ = '.';
    *p++ = static_cast<char>('0' + frac / 100);
    *p++ = static_cast<char>('0' + frac / 10 % 10);
    *p++ = static_cast<char>('0' + frac % 10);
    *p = '\0';
  } else {
    float secs = static_cast<float>(sessionMs) * 0.001f;
    snprintf(session, sizeof(session), "%8.3f", static_cast<double>(secs));
  }
  tokens_[1] = session;

  const apLOG_CALL *call = reader.Call();
  tokens_[2] = apLogLevelAbbrev(call ? call->level : 0);
  tokens_[3] = call ? logger.GetCategoryText(call->category) : "";
  tokens_[4].clear();
  reader.FormatMessage(tokens_[4]);

  line_.clear();
  apLogFormatPositional(line_, compiled_, tokens_, widths_);
  output_->Write(line_.data(), line_.size());
  return true;
}
