// Script log calls: the script functions Log, LogTrace, ... take a category,
// a format and up to ten values; each distinct (level, category, format)
// becomes one registered log call of the engine logger on the channel
// "scripts/<category>", and every message then carries only typed values.
#pragma once

#include <cstdint>

#include "common/ap/log/ap_log_types.h"

class kvlSYSTEM;
class kvlVAL;

constexpr int32_t kvlLOG_SCRIPT_ARGS = 10;

/*
 * gsKVL_LOG_CALL_CACHE
 *
 * Process-wide, created on first use, entries never removed (a logger
 * restart empties it: ids belong to one logger run). The argument kinds of a
 * call are checked on every call, not only on the one that registered it.
 */
class gsKVL_LOG_CALL_CACHE {
public:
  // The id for this call, or apLOG_INVALID_ID (reported on "log") when an
  // argument has no log kind, the kinds differ from the registered call's,
  // or the logger refused the format.
  static int32_t Get(int32_t level, const char *category, const char *format, const kvlVAL *args, int32_t count);
};

// The argument count of a script call: trailing null or disposed objects
// are the values a script left out.
int32_t kvlLogArgCount(const kvlVAL *args, int32_t count);
// Registers a call over the arguments' kinds; apLOG_INVALID_ID when one has none.
int32_t gsKvlLogCallRegister(int32_t level, const char *logCategory, const char *format, const kvlVAL *args,
                             int32_t count);
// Writes one message of the registered call from the values.
void gsKvlLogCallWrite(int32_t id, const kvlVAL *args, int32_t count);

// Binds LogTrace, LogDebug, Log, LogWarning, LogError, LogCritical (levels 1
// to 6), each also under a second key, and the inert StrongAssert and
// object no-op hook.
void kvlLogNativesRegister(kvlSYSTEM &system);
void kvlLogNativesUnregister(kvlSYSTEM &system);
