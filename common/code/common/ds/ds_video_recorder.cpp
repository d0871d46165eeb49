// The recorder natives and their binding.
#include "common/ds/ds_video_recorder.h"

#include <iterator>

#include "common/ds/ds_kvl_class.h"
#include "common/ds/ds_kvl_system.h"

namespace {

// Every thunk: check the argument count, clear the native error, do its
// (empty) work, and report whether an error is pending.
template <int32_t kArgs, bool kReturnsFalse>
bool Native(void *raw) {
  kvlCONTEXT *context = static_cast<kvlCONTEXT *>(raw);
  if (context->argCount != kArgs) return context->ReportArgCountMismatch(context->argCount, kArgs);
  kvlClearNativeError();
  if (kReturnsFalse) context->returnValue.SetBool(false);
  return kvlGetNativeError() != 0;
}

// The script declares the function; the checker accepts the binding when it
// is declared there as a native function.
bool CheckDeclared(const kvlCLASS &scriptClass, uint32_t nameHash) {
  return scriptClass.FindMember(kvlCLASS::NATIVE_FUNCTION, nameHash) >= 0;
}

const struct {
  uint32_t hash;
  int32_t args;
  vidnvrecNATIVE thunk;
} kNatives[] = {
    {0x039E7763u, 1, Native<1, false>}, {0xE09637A4u, 1, Native<1, true>}, {0x01CCA488u, 1, Native<1, true>},
    {0x999DDEB4u, 0, Native<0, false>}, {0xD347CE7Du, 0, Native<0, false>},
};

}  // namespace

vidnvrecNATIVE vidnvrecRecorderNative(uint32_t nameHash, int32_t *expectedArgs) {
  for (const auto &n : kNatives) {
    if (n.hash != nameHash) continue;
    if (expectedArgs) *expectedArgs = n.args;
    return n.thunk;
  }
  return nullptr;
}

bool vidnvrecRecorderInit() {
  for (const auto &n : kNatives) {
    const uint32_t hash = n.hash;
    const vidnvrecNATIVE thunk = n.thunk;
    kvlSYSTEM::Get().AddGlobalObjectCallback(hash, [hash, thunk](kvlCLASS &scriptClass) {
      scriptClass.BindFunction(hash, thunk, CheckDeclared, nullptr);
    });
  }
  return true;
}

void vidnvrecRecorderDone() {}
