// Tagged state messages: the last value logged under a tag ("FRAME_ID",
// "TIMEZERO", "PROJECT_NAME"), kept so that the current states can be written
// again when handlers are added at run time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/ap/log/ap_log.h"

// apLOG_VALUE: one stored state value.
struct apLOG_VALUE {
  enum { kInt = 0, kInt64 = 1, kFloat = 2, kText = 3 };
  int32_t kind = kInt;
  int32_t i = 0;
  int64_t i64 = 0;
  float f = 0.0f;
  std::string text;
};

// apLOG_STATE: a tag, the call that last logged it and its values.
struct apLOG_STATE {
  std::string tag;
  int32_t logCallId = -1;
  std::vector<apLOG_VALUE> values;
  // Writes one message of the entry's call with its values.
  void Emit() const;
};

void apLogCreateStateTable();
void apLogDestroyStateTable();
// Index of the entry for the tag, inserted at its byte-wise sorted place.
int apLogUpsertState(const char *tag);
void apLogSetState(int32_t id, const char *tag, const char *value);
void apLogSetState(int32_t id, const char *tag, int64_t value);
void apLogSetState(int32_t id, const char *tag, int32_t value);
// Increments the generation and emits every entry in tag order.
void apLogResendStates();
void apLogClearStates();
// The table's entries and generation (null table: empty, 0).
const std::vector<apLOG_STATE> *apLogStates();
uint32_t apLogStateGeneration();

// A state site: registers like any site (before start-up the message is
// queued with the state flag and never replayed), then records the value.
template <class T>
inline void apLogStateSite(apLOG_SITE &site, int32_t level, const char *category, const char *tag,
                           const char *format, const T &value) {
  if (!apLogIsInitialized()) {
    apLogBeforeInit(apLOG_EARLY_STATE, level, category, tag, format, value);
    return;
  }
  static constexpr int32_t types[1] = {apLogArgCode<T>()};
  int32_t id = apLogSiteId(site, level, category, tag, format, types, 1);
  if constexpr (apLogArgCode<T>() == apLOG_ARG_STRING) apLogSetState(id, tag, apLogMakeArg(value).s);
  else if constexpr (apLogArgCode<T>() == apLOG_ARG_INT64) apLogSetState(id, tag, static_cast<int64_t>(value));
  else apLogSetState(id, tag, static_cast<int32_t>(value));
}

#define apLOG_SET_STATE(category, tag, format, value)                                   \
  do {                                                                                  \
    static apLOG_SITE apLogSite_;                                                       \
    apLogStateSite(apLogSite_, apLOG_LEVEL_MESSAGE, (category), (tag), (format), (value));    \
  } while (0)
