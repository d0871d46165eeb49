// Runtime error and assertion reports, each distinct problem once.
#include "kvl/host/kvl_error_report.h"

#include <string.h>

#include "common/ap/log/ap_log.h"
#include "common/ds/ds_array.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_system.h"

namespace {

// CRC-32 keys of the problems reported so far, sorted; kept for the life of
// the program and shared by errors and assertions. Only the script thread
// reports, so there is no lock.
dsARRAY<uint32_t> &Reported() {
  static dsARRAY<uint32_t> *reported = new dsARRAY<uint32_t>;
  return *reported;
}

// True the first time the key is seen.
bool FirstReport(uint32_t key) {
  dsARRAY<uint32_t> &set = Reported();
  int32_t low = 0, high = set.Length();
  while (low < high) {
    const int32_t mid = (low + high) / 2;
    if (set[mid] < key) low = mid + 1;
    else high = mid;
  }
  if (low < set.Length() && set[low] == key) return false;
  set.Insert(low, key);
  return true;
}

void Report(const char *heading, kvlCONTEXT *context, const kvlERROR &error) {
  dsSTRING callStack;
  if (context) context->PrintCallStack(callStack);
  // The key covers the message as well as the stack: one script line that
  // fails in two different ways has two problems, and both must be seen.
  uint32_t key = apLogCrc32(0, callStack.CStr(), size_t(callStack.Length()));
  key = apLogCrc32(key, "\n", 1);
  key = apLogCrc32(key, error.message.CStr(), size_t(error.message.Length()));
  if (!FirstReport(key)) return;
  const dsSTRING text = kvlFormatErrorReport(heading, error.message.CStr(), callStack);
  apLOG(apLOG_LEVEL_ERROR, "kvl/errors", "%s", text.CStr());
  kvlDefaultErrorHandler(context, error);
}

}  // namespace

dsSTRING kvlFormatErrorReport(const char *heading, const char *message, const dsSTRING &callStack) {
  const int32_t messageLength = message ? int32_t(strlen(message)) : 0;
  dsSTRING stack(callStack);
  if (stack.Length() >= 4095 - messageLength) {
    const int32_t keep = 4082 - messageLength;
    dsSTRING cut;
    if (keep > 0) stack.SubStr(cut, 0, keep);
    cut += "...Truncated";
    stack = cut;
  }
  return dsSTRING::Format("%s: %s\nCallstack:\n%s", heading, message ? message : "", stack.CStr());
}

void kvlReportRuntimeErrorOnce(kvlCONTEXT *context, const kvlERROR &error) {
  Report("KVL runtime error happened", context, error);
}

void kvlReportAssertionOnce(kvlCONTEXT *context, const kvlERROR &error) {
  Report("KVL assertion failed", context, error);
}

bool kvlInstallErrorHandlers() {
  if (kvlSYSTEM *system = kvlGetSystem()) system->SetErrorHandler(kvlERROR_HANDLER(&kvlReportRuntimeErrorOnce));
  return true;
}

void kvlResetReportedErrors() { Reported().Clear(); }
