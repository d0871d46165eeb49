// The script profiling entry points.
#include "gs/kvl/gs_kvl_profile.h"

#include <iterator>

#include "gs/kvl/gs_kvl_lib.h"
#include "gs/kvl/gs_kvl_profile_classes.h"
#include "gs/kvl/gs_kvl_stopwatch.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_runtime.h"

namespace {

// The common shape: the count checked, nothing recorded, the fixed answer.
template <int32_t kArgc>
bool Nothing(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *, kvlVAL *) {
  if (argc != kArgc) return context->ReportArgCountMismatch(argc, kArgc);
  kvlClearNativeError();
  return false;
}
template <int32_t kArgc>
bool AnswerTrue(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *, kvlVAL *result) {
  if (argc != kArgc) return context->ReportArgCountMismatch(argc, kArgc);
  kvlClearNativeError();
  result->SetBool(true);
  return false;
}
bool AnswerZero(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *, kvlVAL *result) {
  if (argc != 1) return context->ReportArgCountMismatch(argc, 1);
  kvlClearNativeError();
  result->SetInt(0);
  return false;
}

// Each hash once: a repeated registration would only bind the same thunk
// again.
const gsKVL_NATIVE kEntryPoints[] = {
    {0x7f8aebf5, Nothing<1>, 1, "v:s"},    // (string)
    {0x740d2ada, Nothing<2>, 2, "v:sf"},    // (string, float)
    {0xbb8ee283, Nothing<3>, 3, "v:sss"},    // (string, string, string)
    {0xf61b412f, AnswerTrue<1>, 1, "b:s"}, // (string) -> bool
    {0x3321a36c, AnswerTrue<0>, 0, "b"}, // () -> bool
    {0x2052b62b, Nothing<1>, 1, "v:s"},    // (string)
    {0x40e634bc, AnswerZero, 1, "i:s"},    // (string) -> int
    {0xb37f2dca, Nothing<1>, 1, "v:i"},    // (int)
};

}  // namespace

bool gsKvlProfileInit() {
  if (!gsKvlProfileClassesInit() || !gsKvlStopwatchInit()) return false;
  gsKvlBindGlobals(kEntryPoints, int32_t(std::size(kEntryPoints)));
  return true;
}

void gsKvlProfileDone() {
  gsKvlUnbindGlobals(kEntryPoints, int32_t(std::size(kEntryPoints)));
  gsKvlStopwatchDone();
  gsKvlProfileClassesDone();
}
