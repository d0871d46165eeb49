// The call registry's vocabulary and its entries for dynamic callers: level
// and type names, the log-call descriptor, calls registered from a format
// alone, and the argument checks of callers that build messages at run time.
// The registry itself (ids, categories, the format check) is apLOGGER's:
// apLOGGER::RegisterLogCall in ap_logger.cpp.
#include <cstdio>
#include <cstring>
#include <string>

#include <zlib.h>

#include "common/ap/log/ap_log.h"

// ---------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------

namespace {
const char *const kLevelNames[] = {nullptr, "trace", "debug", "message", "warning", "error", "critical"};
const char *const kLevelAbbrevs[] = {"", "trc", "dbg", "msg", "wrn", "err", "crt"};
const char *const kArgTypeNames[] = {"bool", "char", "int", "INT64", "float", "double", "char*", "undefined"};
}  // namespace

const char *apLogLevelName(int32_t level) { return (level >= 1 && level <= 6) ? kLevelNames[level] : nullptr; }
const char *apLogLevelAbbrev(int32_t level) { return (level >= 1 && level <= 6) ? kLevelAbbrevs[level] : ""; }
int32_t apLogLevelFromName(const char *name) {
  if (!name) return 0;
  for (int32_t l = 1; l <= 6; ++l)
    if (strcmp(name, kLevelNames[l]) == 0) return l;
  return 0;
}
const char *apLogArgTypeName(int32_t code) { return (code >= 0 && code <= 7) ? kArgTypeNames[code] : "undefined"; }

uint32_t apLogCallKeyHashValue(const apLOG_CALL_KEY &key) {
  uint32_t h = dsHashMix32(uint32_t(key.level));
  h = h * 31u + dsHashMix32(uint32_t(key.category));
  h = h * 31u + dsHashKey(key.formatId);
  return h * 31u + dsHashKey(key.tagId);
}

bool apLOG_CALL::AddArgType(int32_t code) {
  if (argCount >= apLOG_MAX_ARGS) return false;
  argTypes[argCount++] = code;
  return true;
}

// ---------------------------------------------------------------------------
// Calls from a format
// ---------------------------------------------------------------------------

int32_t apLogCreateLogCallFromFormat(int32_t level, const char *category, const char *tag, const char *format) {
  apLOGGER &logger = apGetLogger();
  apLOG_CALL *call = logger.CreateLogCall(level, category, tag, format);
  const char *p = format ? format : "";
  while ((p = strchr(p, '%')) != nullptr) {
    const char *q = p + 1;
    while (*q >= '0' && *q <= '9') ++q;
    if (*q == '.') {
      ++q;
      while (*q >= '0' && *q <= '9') ++q;
    }
    switch (*q) {
      case '%': p = q + 1; continue;
      case 'd':
      case 'i':
      case 'x': call->AddArgType(apLOG_ARG_INT); p = q + 1; continue;
      case 'f': call->AddArgType(apLOG_ARG_DOUBLE); p = q + 1; continue;
      case 's': call->AddArgType(apLOG_ARG_STRING); p = q + 1; continue;
      default: p = p + 1; continue;
    }
  }
  return logger.RegisterLogCall(call);
}

// ---------------------------------------------------------------------------
// Calls of a fixed argument shape
// ---------------------------------------------------------------------------

namespace {

void RegisterShape(int32_t &id, int32_t level, const char *category, const char *tag, const char *format,
                   const int32_t *codes, int count) {
  id = apLOG_INVALID_ID;
  apLOGGER &logger = apGetLogger();
  apLOG_CALL *call = logger.CreateLogCall(level, category, tag, format);
  for (int i = 0; i < count; ++i) call->AddArgType(codes[i]);
  id = logger.RegisterLogCall(call);
}

}  // namespace

void apRegisterLogCall5(int32_t &id, int32_t level, const char *category, const char *tag, const char *format) {
  static const int32_t codes[] = {apLOG_ARG_INT, apLOG_ARG_STRING, apLOG_ARG_INT, apLOG_ARG_STRING, apLOG_ARG_STRING};
  RegisterShape(id, level, category, tag, format, codes, 5);
}

void apRegisterLogCallLD(int32_t &id, int32_t level, const char *category, const char *tag, const char *format) {
  static const int32_t codes[] = {apLOG_ARG_INT64, apLOG_ARG_DOUBLE};
  RegisterShape(id, level, category, tag, format, codes, 2);
}

// ---------------------------------------------------------------------------
// Checks for dynamic callers
// ---------------------------------------------------------------------------

bool apLogCheckArgCount(const apLOG_CALL *call, int n, std::string &error) {
  int expected = call ? call->argCount : 0;
  if (n == expected) return true;
  char buf[96];
  snprintf(buf, sizeof(buf), "Expects %d args. logCallArgsNum = %d", expected, n);
  error = buf;
  return false;
}

bool apLogCheckArgType(const apLOG_CALL *, int32_t valueCode, int32_t declaredCode, std::string &error) {
  if (valueCode == declaredCode) return true;
  char buf[128];
  snprintf(buf, sizeof(buf), "Missmatch args. Expected type '%s', Logcall type '%s'", apLogArgTypeName(declaredCode),
           apLogArgTypeName(valueCode));
  error = buf;
  return false;
}

void apLogReportLogCallError(const char *logcallText, const apLOG_CALL *call) {
  apLOG(apLOG_LEVEL_ERROR, "log", "Error due to logcall: '%s'. Logformat: '%s'", logcallText ? logcallText : "",
        call ? call->format.c_str() : "");
}

uint32_t apLogCrc32(uint32_t start, const void *bytes, size_t length) {
  uLong crc = start;
  const Bytef *p = static_cast<const Bytef *>(bytes);
  while (length > 0) {
    uInt chunk = length > 0x40000000u ? 0x40000000u : static_cast<uInt>(length);
    crc = crc32(crc, p, chunk);
    p += chunk;
    length -= chunk;
  }
  return static_cast<uint32_t>(crc);
}
