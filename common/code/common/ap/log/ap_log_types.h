// The small vocabulary every part of the logger shares: levels, argument type
// codes, the registered log-call descriptor and a typed argument value.
#pragma once

#include <cstdint>
#include <string>

#include "common/ap/services/ap_hooks.h"
#include "common/ds/ds_strid.h"

// Severity of a message: apLOG_LEVEL_TRACE (1) .. apLOG_LEVEL_CRITICAL (6),
// numbered once for the whole platform in ap_hooks.h. 0 means "no level" and
// is never registered.
typedef int32_t apLOG_LEVEL;
constexpr int32_t apLOG_LEVEL_NONE = 0;

// Type code of one stored argument. The stored width follows the code, not
// the C type, so a record can be read back without the call site.
enum apLOG_ARG_TYPE : int32_t {
  apLOG_ARG_BOOL = 0,     // 1 byte
  apLOG_ARG_CHAR = 1,     // 1 byte
  apLOG_ARG_INT = 2,      // 4 bytes
  apLOG_ARG_INT64 = 3,    // 8 bytes
  apLOG_ARG_FLOAT = 4,    // 4 bytes
  apLOG_ARG_DOUBLE = 5,   // 8 bytes
  apLOG_ARG_STRING = 6,   // length-prefixed
  apLOG_ARG_POINTER = 7,  // 8 bytes
};

constexpr int apLOG_MAX_ARGS = 16;
constexpr int32_t apLOG_INVALID_ID = -1;

// "trace" .. "critical" as the configuration spells them; null outside 1..6.
const char *apLogLevelName(int32_t level);
// "trc" .. "crt" as text lines print them; "" outside 1..6.
const char *apLogLevelAbbrev(int32_t level);
// Level of a configuration name, 0 when the text names none.
int32_t apLogLevelFromName(const char *name);
// Name of a type code as argument-check messages quote it.
const char *apLogArgTypeName(int32_t code);

// apLOG_CALL: the immutable description of one log site, owned by the logger
// once registered. Its id is its index in the logger's id table.
struct apLOG_CALL {
  int32_t level = 0;
  int32_t category = -1;  // category index, -1 until set
  std::string tag;
  std::string format;
  // The interned tag and format: the registry's key compares and hashes
  // these ids, not the texts.
  dsSTRID tagId;
  dsSTRID formatId;
  int32_t argTypes[apLOG_MAX_ARGS] = {};
  int32_t argCount = 0;
  // Bit n set: the handler holding bit n wants this call. Rewritten while
  // other threads read it, so it is accessed atomically.
  uint32_t handlerMask = 0;

  // Appends one argument type; false (and nothing stored) past 16.
  bool AddArgType(int32_t code);
  uint32_t Mask() const { return __atomic_load_n(&handlerMask, __ATOMIC_ACQUIRE); }
  void SetMask(uint32_t m) { __atomic_store_n(&handlerMask, m, __ATOMIC_RELEASE); }
};

// One argument value with its type code. Used where values travel without a
// record: the early queue and the formatter.
struct apLOG_ARG {
  int32_t type = apLOG_ARG_INT;
  union {
    bool b;
    char c;
    int32_t i;
    int64_t i64;
    float f;
    double d;
    const char *s;
    const void *p;
  };
  apLOG_ARG() : i64(0) {}
};

// Key of the logger's map of calls: two calls are one when level, category,
// format and tag agree (argument types are not part of the key).
struct apLOG_CALL_KEY {
  int32_t level = 0;
  int32_t category = -1;
  dsSTRID formatId;
  dsSTRID tagId;
  bool operator==(const apLOG_CALL_KEY &o) const {
    return level == o.level && category == o.category && formatId == o.formatId && tagId == o.tagId;
  }
};
// ((level' x 31 + category') x 31 + format') x 31 + tag', each 32-bit field
// mixed by the integer mix and each id by the 64-bit finaliser of its
// pointer (32-bit wrapping arithmetic).
uint32_t apLogCallKeyHashValue(const apLOG_CALL_KEY &key);
// The bucket of key among bucketCount buckets.
inline uint32_t apLogCallKeyHash(const apLOG_CALL_KEY &key, uint32_t bucketCount) {
  return bucketCount ? apLogCallKeyHashValue(key) % bucketCount : 0;
}
inline uint32_t dsHashKey(const apLOG_CALL_KEY &key) { return apLogCallKeyHashValue(key); }
