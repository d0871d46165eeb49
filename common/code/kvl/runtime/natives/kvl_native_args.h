// Small helpers shared by the global natives: the count check, argument
// reads that tolerate a native caller handing over another kind of value,
// and the pending-error answer.
#pragma once

#include <cstdint>

#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_value.h"

namespace kvlNativeArgs {

inline bool CountMismatch(kvlCONTEXT *context, int32_t argc, int32_t expected) {
  if (argc == expected) return false;
  if (context) return context->ReportArgCountMismatch(argc, expected);
  return kvlReportRuntimeErrorF("Arguments provided %d, expected %d", argc, expected);
}

// Script callers pass the declared kinds; an int where a float is due (or the
// other way round) is converted, anything else reads as zero.
inline float Float(const kvlVAL &v) {
  if (v.GetTag() == kvlVAL_FLOAT) return v.GetFloat();
  if (v.GetTag() == kvlVAL_INT) return float(v.GetInt());
  return 0.0f;
}

inline int32_t Int(const kvlVAL &v) {
  if (v.GetTag() == kvlVAL_INT) return v.GetInt();
  if (v.GetTag() == kvlVAL_BOOL) return v.GetBool() ? 1 : 0;
  // Only floats that fit: converting any other is undefined.
  if (v.GetTag() == kvlVAL_FLOAT && v.GetFloat() > -2147483649.0f && v.GetFloat() < 2147483648.0f)
    return int32_t(v.GetFloat());
  return 0;
}

inline const dsSTRING &String(const kvlVAL &v) {
  static const dsSTRING empty;
  return v.GetTag() == kvlVAL_STRING ? v.GetString() : empty;
}

inline bool PendingError() { return kvlGetNativeError().code != kvlERROR_NONE; }

}  // namespace kvlNativeArgs
