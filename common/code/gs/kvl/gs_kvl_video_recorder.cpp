// The recorder natives and their binding.
#include "gs/kvl/gs_kvl_video_recorder.h"

#include "common/ap/log/ap_log.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_system.h"

namespace {

// Every thunk: check the argument count, clear the native error, do its
// (empty) work, and report whether an error is pending.
template <int32_t kArgs, bool kReturnsFalse>
bool Native(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *, kvlVAL *result) {
  if (argc != kArgs) return context->ReportArgCountMismatch(argc, kArgs);
  kvlClearNativeError();
  if (kReturnsFalse) result->SetBool(false);
  return kvlGetNativeError().code != 0;
}

// The script's declaration must take as many arguments as the native reads.
template <int32_t kArgs>
bool CheckArgs(kvlFUNC_SIGNATURE &function) {
  return function.CheckArgCount(kArgs);
}

const struct {
  uint32_t hash;
  int32_t args;
  kvlNATIVE_THUNK thunk;
  kvlSIGNATURE_CHECKER checker;
} kNatives[] = {
    {gsVIDREC_START_RECORDING_HASH, 1, Native<1, false>, CheckArgs<1>},
    {gsVIDREC_SAVE_CLIP_HASH, 1, Native<1, true>, CheckArgs<1>},
    {gsVIDREC_HAS_PERMISSION_HASH, 1, Native<1, true>, CheckArgs<1>},
    {gsVIDREC_STOP_RECORDING_HASH, 0, Native<0, false>, CheckArgs<0>},
    {gsVIDREC_SHOW_OVERLAY_HASH, 0, Native<0, false>, CheckArgs<0>},
};

}  // namespace

kvlNATIVE_THUNK vidnvrecRecorderNative(uint32_t nameHash, int32_t *expectedArgs) {
  for (const auto &n : kNatives) {
    if (n.hash != nameHash) continue;
    if (expectedArgs) *expectedArgs = n.args;
    return n.thunk;
  }
  return nullptr;
}

bool vidnvrecRecorderInit() {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) {
    apLOG(apLOG_LEVEL_ERROR, "kvl", "%s", "video recorder natives: the script system is not started");
    return false;
  }
  for (const auto &n : kNatives) {
    const uint32_t hash = n.hash;
    const kvlNATIVE_THUNK thunk = n.thunk;
    const kvlSIGNATURE_CHECKER checker = n.checker;
    system->AddGlobalObjectCallback(hash, [hash, thunk, checker](kvlFUNC_SIGNATURE &function) {
      function.GetOwner()->BindFunction(hash, thunk, checker, nullptr);
    });
  }
  return true;
}

void vidnvrecRecorderDone() {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) return;
  for (const auto &n : kNatives) system->RemoveGlobalObjectCallback(n.hash);
}
