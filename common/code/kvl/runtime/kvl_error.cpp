// Native errors: making, raising and reporting errors, and the one pending
// error of the process.
#include "kvl/runtime/kvl_error.h"

#include <cstdarg>

#include "common/ap/log/ap_log.h"
#include "kvl/runtime/kvl_system.h"

namespace {

// Made on first use and kept for the life of the process: natives may test
// it from static destructors.
kvlERROR &Pending() {
  static kvlERROR *pending = new kvlERROR;
  return *pending;
}

}  // namespace

kvlERROR kvlMakeError(int32_t code, const char *message) {
  kvlERROR error;
  error.code = code;
  error.message = message;
  if (code != 0 && code < 8) apLOG(apLOG_LEVEL_ERROR, "kvl", "%s", error.message.CStr());
  return error;
}

kvlERROR kvlMakeFormattedError(const char *message) {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) return kvlMakeError(kvlERROR_RUNTIME, message);
  return kvlMakeError(kvlERROR_RUNTIME, system->FormatError(message).CStr());
}

kvlERROR kvlRaiseError(const char *format, ...) {
  va_list args;
  va_start(args, format);
  dsSTRING text = dsSTRING::VFormat(format, args);
  va_end(args);
  kvlERROR error = kvlMakeFormattedError(text.CStr());
  if (kvlSYSTEM *system = kvlGetSystem()) system->CallErrorHandler(error);
  // Callers test the pending error after a raise (every thunk returns its
  // code), so a raised error is made pending here as well: one left only in
  // the returned record would let the native report success.
  kvlSetNativeError(error);
  return error;
}

void kvlSetNativeError(const kvlERROR &error) {
  kvlERROR &pending = Pending();
  if (&pending == &error) return;
  pending.code = error.code;
  pending.message = error.message;
}

void kvlSetNativeError(int32_t code, const char *message) {
  kvlERROR &pending = Pending();
  pending.code = code;
  pending.message = message;
}

const kvlERROR &kvlGetNativeError() { return Pending(); }

void kvlClearNativeError() { Pending().code = kvlERROR_NONE; }

bool kvlReportRuntimeError(const char *message) {
  apLOG(apLOG_LEVEL_ERROR, "kvl/errors", "%s", message);
  kvlERROR error = kvlMakeFormattedError(message);
  if (kvlSYSTEM *system = kvlGetSystem()) system->CallErrorHandler(error);
  kvlSetNativeError(error);
  return true;
}

bool kvlReportRuntimeErrorF(const char *format, ...) {
  va_list args;
  va_start(args, format);
  dsSTRING text = dsSTRING::VFormat(format, args);
  va_end(args);
  return kvlReportRuntimeError(text.CStr());
}
