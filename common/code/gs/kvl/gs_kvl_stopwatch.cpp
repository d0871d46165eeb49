// The script stopwatch class.
#include "gs/kvl/gs_kvl_stopwatch.h"

#include "common/ap/log/ap_log.h"
#include "common/ap/os/ap_time.h"
#include "gs/kvl/gs_kvl_lib.h"
#include "kvl/runtime/kvl_runtime.h"
#include "kvl_game/binding/kvl_game_binding.h"

gsKVL_STOPWATCH::gsKVL_STOPWATCH() : startTick(osGetPerfCounter()) {}

void gsKVL_STOPWATCH::Start() { startTick = osGetPerfCounter(); }

float gsKVL_STOPWATCH::Read() {
  const int64_t frequency = osGetPerfFrequency();
  // A counter without a frequency can't be converted: it reads as no time.
  lastReading = frequency > 0 ? float(osGetPerfCounter() - startTick) * 1000.0f / float(frequency) : 0.0f;
  return lastReading;
}

dsWEAK_PTR<kvlCLASS> &gsKvlStopwatchClass() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}

namespace {

gsKVL_STOPWATCH *Host(kvlOBJECT *self) { return self ? kvlGetNative<gsKVL_STOPWATCH>(self) : nullptr; }

// The common thunk shape: the count, the host, then the work with the native
// error cleared; the result is the native error flag.
template <void (*kWork)(gsKVL_STOPWATCH &, kvlVAL *)>
bool Member(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *, kvlVAL *result) {
  if (argc != 0) return context->ReportArgCountMismatch(argc, 0);
  gsKVL_STOPWATCH *host = Host(self);
  if (!host) return kvlReportNullHost(context, self);
  kvlClearNativeError();
  kWork(*host, result);
  return kvlGetNativeError().code != 0;
}

void Restart(gsKVL_STOPWATCH &host, kvlVAL *) { host.Start(); }
void Read(gsKVL_STOPWATCH &host, kvlVAL *result) { result->SetFloat(host.Read()); }
void Last(gsKVL_STOPWATCH &host, kvlVAL *result) { result->SetFloat(host.lastReading); }

bool NameGet(kvlCONTEXT *context, kvlOBJECT *self, int32_t, kvlVAL *out) {
  gsKVL_STOPWATCH *host = Host(self);
  if (!host) return kvlReportNullHost(context, self);
  out->SetString(host->name.CStr());
  return false;
}

bool NameSet(kvlCONTEXT *context, kvlOBJECT *self, int32_t, kvlVAL *value) {
  gsKVL_STOPWATCH *host = Host(self);
  if (!host) return kvlReportNullHost(context, self);
  const char *text = value->GetTag() == kvlVAL_STRING ? value->GetString().CStr() : "";
  host->name = text;
  return false;
}

const gsKVL_NATIVE kMembers[] = {
    {0x2670932f, Member<Restart>, 0, "v"},  // Start
    {0xee01a807, Member<Read>, 0, "f"},     // Stop: reads, keeps running
    {0x4a0f12be, Member<Last>, 0, "f"},     // GetTime
};
constexpr uint32_t kNameHash = 0xc3634219u;  // name

}  // namespace

void gsKvlStopwatchBind(kvlCLASS &cls) {
  gsKvlStopwatchClass().Set(&cls);
  kvlGameSetHostHooks<gsKVL_STOPWATCH>(cls);
  gsKvlBindMembers(cls, kMembers, int32_t(std::size(kMembers)));
  cls.BindVar(kNameHash, NameGet, NameSet, 1, nullptr);
  cls.CheckUnboundNatives();  // what the script declares and no table binds
}

bool gsKvlStopwatchInit() {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) {
    apLOG(apLOG_LEVEL_ERROR, "kvl", "the stopwatch class can't be registered: the script system is not running");
    return false;
  }
  system->AddClassLoadedCallback(gsKVL_STOPWATCH_CLASS_HASH, gsKvlStopwatchBind);
  system->AddClassLoadedCallback(gsKVL_STOPWATCH_NAME_HASH, gsKvlStopwatchBind);
  return true;
}

void gsKvlStopwatchDone() {
  if (kvlSYSTEM *system = kvlGetSystem()) {
    system->RemoveClassLoadedCallback(gsKVL_STOPWATCH_NAME_HASH);
    system->RemoveClassLoadedCallback(gsKVL_STOPWATCH_CLASS_HASH);
  }
  gsKvlStopwatchClass().Reset();
}
