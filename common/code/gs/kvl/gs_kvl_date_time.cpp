// DateTime and TimeInterval: native parts, binders, members, global
// functions, start-up, the object makers and packing.
#include "gs/kvl/gs_kvl_date_time.h"

#include <climits>
#include <cmath>
#include <new>

#include "common/ap/log/ap_log.h"
#include "common/ap/os/ap_time.h"
#include "common/ds/ds_bit_serialization/ds_bit_serialization.h"
#include "gs/kvl/gs_kvl_lib.h"
#include "kvl/runtime/kvl_runtime.h"
#include "kvl_game/binding/kvl_game_binding.h"
#include "platform/os/plat_os.h"

static_assert(sizeof(gsKVL_DATE_TIME) == 16, "DateTime's host block is its table pointer and the time");
static_assert(sizeof(gsKVL_TIME_INTERVAL) == 16, "TimeInterval's host block is its table pointer and the span");

dsWEAK_PTR<kvlCLASS> &gsKvlTimeIntervalClass() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}

dsWEAK_PTR<kvlCLASS> &gsKvlDateTimeClass() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}

namespace {


#define gsKVL_THUNK_ARGS kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result
#define gsKVL_MEMBER(HOST, n)                                             \
  if (argc != (n)) return context->ReportArgCountMismatch(argc, (n));     \
  HOST *host = self && !self->IsDisposed() ? kvlGetNative<HOST>(self) : nullptr; \
  if (!host) return kvlReportNullHost(context, self);                     \
  kvlClearNativeError();                                                  \
  (void)args;                                                             \
  (void)result
#define gsKVL_GLOBAL(n)                                                   \
  if (argc != (n)) return context->ReportArgCountMismatch(argc, (n));     \
  kvlClearNativeError();                                                  \
  (void)self;                                                             \
  (void)args

bool Done() { return kvlGetNativeError().code != 0; }

// Object arguments are read without a class test beyond the host: the
// bind-time signatures fix their types.
int64_t IntervalOf(const kvlVAL &value) {
  const gsKVL_TIME_INTERVAL *span =
      value.GetTag() == kvlVAL_OBJECT ? kvlGetNative<gsKVL_TIME_INTERVAL>(kvlObjRefMake(value.GetObject())) : nullptr;
  return span ? span->ms : 0;
}
uint64_t TimeOf(const kvlVAL &value) {
  const gsKVL_DATE_TIME *time =
      value.GetTag() == kvlVAL_OBJECT ? kvlGetNative<gsKVL_DATE_TIME>(kvlObjRefMake(value.GetObject())) : nullptr;
  return time ? time->ms : 0;
}
template <typename T>
int32_t Compare(T a, T b) {
  return a < b ? -1 : a > b ? 1 : 0;
}
// Arithmetic wraps at 64 bits, as unsigned sums do.
int64_t Wrap(uint64_t v) { return static_cast<int64_t>(v); }

platCALENDAR Local(uint64_t ms) {
  platCALENDAR calendar;
  platLocalCalendar(static_cast<int64_t>(ms / 1000), &calendar);
  return calendar;
}

// DateTime members
bool DtAdd(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(gsKVL_DATE_TIME, 1);
  host->ms += static_cast<uint64_t>(IntervalOf(args[0]));
  return Done();
}
bool DtSub(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(gsKVL_DATE_TIME, 1);
  host->ms -= static_cast<uint64_t>(IntervalOf(args[0]));
  return Done();
}
bool DtIsEqualTo(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(gsKVL_DATE_TIME, 1);
  result->SetBool(host->ms == TimeOf(args[0]));
  return Done();
}
bool DtCmp(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(gsKVL_DATE_TIME, 1);
  result->SetInt(Compare(host->ms, TimeOf(args[0])));
  return Done();
}
template <int kField>
bool DtField(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(gsKVL_DATE_TIME, 0);
  const platCALENDAR c = Local(host->ms);
  const int32_t fields[] = {c.year, c.month, c.day, c.hour, c.minute, c.second, int32_t(host->ms % 1000)};
  result->SetInt(fields[kField]);
  return Done();
}
bool DtEpochSeconds(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(gsKVL_DATE_TIME, 0);
  result->SetInt(gsKvlDateTimeEpochSeconds(host->ms));
  return Done();
}
bool DtSet(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(gsKVL_DATE_TIME, 6);
  int32_t v[6];
  for (int32_t i = 0; i < 6; ++i) v[i] = args[i].GetInt();
  if (!gsKvlDateTimeSet(*host, v[0], v[1], v[2], v[3], v[4], v[5]))
    return gsKvlFail("DateTime.Set: %d-%d-%d %d:%d:%d is not a representable local time", v[0], v[1], v[2], v[3],
                     v[4], v[5]);
  return Done();
}

#define DT gsKVL_SIG_DATE_TIME
#define TI gsKVL_SIG_TIME_INTERVAL

const gsKVL_NATIVE kDateTimeMembers[] = {
    {0x97e85999, DtAdd, 1, "v:" TI},
    {0x65c6edbc, DtSub, 1, "v:" TI},
    {0x1574e16a, DtIsEqualTo, 1, "b:" DT},
    {0x6ccc1517, DtCmp, 1, "i:" DT},
    {0x78b8bdf6, DtField<0>, 0, "i"},
    {0xa6b6e08f, DtField<1>, 0, "i"},
    {0x4ddbed0c, DtField<2>, 0, "i"},
    {0xac00d60e, DtField<3>, 0, "i"},
    {0xcdf3fe70, DtField<4>, 0, "i"},
    {0x24f7763f, DtField<5>, 0, "i"},
    {0x31cdbc37, DtField<6>, 0, "i"},
    {0x62e5f948, DtEpochSeconds, 0, "i"},
    {0x5d0276e9, DtSet, 6, "v:iiiiii"},
};

// TimeInterval members
bool TiAdd(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(gsKVL_TIME_INTERVAL, 1);
  host->ms = Wrap(uint64_t(host->ms) + uint64_t(IntervalOf(args[0])));
  return Done();
}
bool TiSub(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(gsKVL_TIME_INTERVAL, 1);
  host->ms = Wrap(uint64_t(host->ms) - uint64_t(IntervalOf(args[0])));
  return Done();
}
bool TiCmp(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(gsKVL_TIME_INTERVAL, 1);
  result->SetInt(Compare(host->ms, IntervalOf(args[0])));
  return Done();
}
bool TiIsEqualTo(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(gsKVL_TIME_INTERVAL, 1);
  result->SetBool(host->ms == IntervalOf(args[0]));
  return Done();
}
template <int kUnit>
bool TiIn(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(gsKVL_TIME_INTERVAL, 0);
  const double scale[] = {1.0 / 86400000.0, 1.0 / 3600000.0, 1.0 / 60000.0, 0.001};
  result->SetFloat(static_cast<float>(double(host->ms) * scale[kUnit]));
  return Done();
}
bool TiMilliseconds(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(gsKVL_TIME_INTERVAL, 0);
  result->SetInt(static_cast<int32_t>(static_cast<uint32_t>(host->ms)));
  return Done();
}

const gsKVL_NATIVE kTimeIntervalMembers[] = {
    {0x97e85999, TiAdd, 1, "v:" TI},
    {0x65c6edbc, TiSub, 1, "v:" TI},
    {0x6ccc1517, TiCmp, 1, "i:" TI},
    {0x1574e16a, TiIsEqualTo, 1, "b:" TI},
    {0x8d5694d1, TiIn<0>, 0, "f"},
    {0x95fc4c8f, TiIn<1>, 0, "f"},
    {0x76e8a281, TiIn<2>, 0, "f"},
    {0x4c367a55, TiIn<3>, 0, "f"},
    {0x81a29e96, TiMilliseconds, 0, "i"},
};

// Global functions
void SetTime(kvlVAL *result, uint64_t ms) { result->SetObjRef(gsMakeTimeObject(static_cast<int64_t>(ms))); }
void SetSpan(kvlVAL *result, int64_t ms) { result->SetObjRef(gsMakeTimeIntervalObject(ms)); }

bool DateTimeNow(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(0);
  SetTime(result, static_cast<uint64_t>(osGetUtcTimeMs()));
  return Done();
}
bool DateTimeCompare(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(2);
  result->SetInt(Compare(TimeOf(args[0]), TimeOf(args[1])));
  return Done();
}
bool DateTimeEquals(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(2);
  result->SetBool(TimeOf(args[0]) == TimeOf(args[1]));
  return Done();
}
bool DateTimeAdd(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(2);
  SetTime(result, TimeOf(args[0]) + static_cast<uint64_t>(IntervalOf(args[1])));
  return Done();
}
bool DateTimeSub(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(2);
  SetTime(result, TimeOf(args[0]) - static_cast<uint64_t>(IntervalOf(args[1])));
  return Done();
}
bool DateTimeDiff(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(2);
  SetSpan(result, Wrap(TimeOf(args[0]) - TimeOf(args[1])));
  return Done();
}
// The float is scaled in float and cut toward zero; values past the 64-bit
// range (or not numbers) give 0 rather than an undefined conversion.
int64_t SpanFromFloat(float value, float scale) {
  const float ms = value * scale;
  if (!(std::fabs(ms) < 9.2e18f)) return 0;
  return static_cast<int64_t>(ms);
}
template <int kUnit>
bool FromUnit(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(1);
  const float scale[] = {86400000.0f, 3600000.0f, 60000.0f, 1000.0f};
  const float value = args[0].GetTag() == kvlVAL_INT ? float(args[0].GetInt()) : args[0].GetFloat();
  SetSpan(result, SpanFromFloat(value, scale[kUnit]));
  return Done();
}
bool FromMilliseconds(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(1);
  SetSpan(result, int64_t(args[0].GetInt()));
  return Done();
}
bool IntervalCompare(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(2);
  result->SetInt(Compare(IntervalOf(args[0]), IntervalOf(args[1])));
  return Done();
}
bool IntervalEquals(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(2);
  result->SetBool(IntervalOf(args[0]) == IntervalOf(args[1]));
  return Done();
}
bool IntervalAdd(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(2);
  SetSpan(result, Wrap(uint64_t(IntervalOf(args[0])) + uint64_t(IntervalOf(args[1]))));
  return Done();
}
bool IntervalSub(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(2);
  SetSpan(result, Wrap(uint64_t(IntervalOf(args[0])) - uint64_t(IntervalOf(args[1]))));
  return Done();
}

const gsKVL_NATIVE kGlobals[] = {
    {0xe15c2d0f, DateTimeNow, 0, DT},
    {0xce7a7fd2, DateTimeCompare, 2, "i:" DT DT},
    {0x94f0b04f, DateTimeEquals, 2, "b:" DT DT},
    {0x8f6c241c, DateTimeAdd, 2, DT ":" DT TI},
    {0xd39ff149, DateTimeSub, 2, DT ":" DT TI},
    {0x05dc9b69, DateTimeDiff, 2, TI ":" DT DT},
    {0x440ca602, FromUnit<0>, 1, TI ":f"},
    {0xfe086bf4, FromUnit<1>, 1, TI ":f"},
    {0x7012befd, FromUnit<2>, 1, TI ":f"},
    {0x6c8477ad, FromUnit<3>, 1, TI ":f"},
    {0x88739d83, FromMilliseconds, 1, TI ":i"},
    {0x71ceab07, IntervalCompare, 2, "i:" TI TI},
    {0x49acbefe, IntervalEquals, 2, "b:" TI TI},
    {0x5a9d98a1, IntervalAdd, 2, TI ":" TI TI},
    {0x6d3d36e7, IntervalSub, 2, TI ":" TI TI},
};

#undef DT
#undef TI

// Packing: the magnitude's whole bytes (0 counts as one bit, so one byte).
constexpr uint64_t kPackLimit = uint64_t(1) << 56;
constexpr dsBIT_STREAM_LABEL kStateLabel{kvlNameHash("state")};
constexpr dsBIT_STREAM_LABEL kIntervalLabel{kvlNameHash("interval")};

bool PackMagnitude(dsBIT_STREAM &stream, uint64_t magnitude, bool positive) {
  if (magnitude >= kPackLimit) {
    stream.SetWriteError("time value: a magnitude of 2^56 ms or more does not fit the packed form");
    return false;
  }
  int32_t bits = 1;
  while (bits < 64 && (magnitude >> bits) != 0) ++bits;
  const int32_t bytes = (bits + 7) / 8;
  const uint8_t state = static_cast<uint8_t>(bytes * 2 + (positive ? 1 : 0));
  return dsWriteNumber(kStateLabel, stream, 4, state) && dsWriteNumber(kIntervalLabel, stream, bytes * 8, magnitude);
}

bool UnpackMagnitude(dsBIT_STREAM &stream, uint64_t &magnitude, bool &positive) {
  uint8_t state = 0;
  magnitude = 0;
  if (!dsReadNumber(kStateLabel, stream, 4, state)) return false;
  positive = (state & 1) != 0;
  return dsReadNumber(kIntervalLabel, stream, (state >> 1) * 8, magnitude);
}

}  // namespace

void gsKvlDateTimeBind(kvlCLASS &cls) {
  gsKvlDateTimeClass().Set(&cls);
  kvlGameSetHostHooks<gsKVL_DATE_TIME>(cls);
  gsKvlBindMembers(cls, kDateTimeMembers, int32_t(std::size(kDateTimeMembers)));
  cls.CheckUnboundNatives();  // what the script declares and no table binds
}

void gsKvlTimeIntervalBind(kvlCLASS &cls) {
  gsKvlTimeIntervalClass().Set(&cls);
  kvlGameSetHostHooks<gsKVL_TIME_INTERVAL>(cls);
  gsKvlBindMembers(cls, kTimeIntervalMembers, int32_t(std::size(kTimeIntervalMembers)));
  cls.CheckUnboundNatives();  // what the script declares and no table binds
}

bool gsKvlDateTimeInit() {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) {
    apLOG(apLOG_LEVEL_ERROR, "kvl", "DateTime can't be registered: the script system is not running");
    return false;
  }
  system->AddClassLoadedCallback(gsKVL_DATE_TIME_CLASS_HASH, gsKvlDateTimeBind);
  system->AddClassLoadedCallback(gsKVL_TIME_INTERVAL_CLASS_HASH, gsKvlTimeIntervalBind);
  gsKvlBindGlobals(kGlobals, int32_t(std::size(kGlobals)));
  return true;
}

void gsKvlDateTimeDone() {
  // Without a system there is nothing to remove, and the weak pointers
  // already read null once the classes died with it.
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) return;
  gsKvlUnbindGlobals(kGlobals, int32_t(std::size(kGlobals)));
  system->RemoveClassLoadedCallback(gsKVL_DATE_TIME_CLASS_HASH);
  gsKvlDateTimeClass().Reset();
  system->RemoveClassLoadedCallback(gsKVL_TIME_INTERVAL_CLASS_HASH);
  gsKvlTimeIntervalClass().Reset();
}

void kvlDateTimeInit(kvlOBJECT_INIT &init, uint64_t ms) {
  init.nativeInit = [ms](kvlCONTEXT *, kvlOBJECT *object) {
    new (object->GetHostBlock()) gsKVL_DATE_TIME(ms);
    object->ChangeFlags(kvlOBJ_HAS_HOST, true);
    return false;
  };
}

kvlOBJ_REF gsMakeTimeObject(int64_t ms) {
  kvlOBJ_REF out;
  kvlSYSTEM *system = kvlGetSystem();
  kvlCLASS *cls = gsKvlDateTimeClass().Get();
  if (!system || !cls) return out;
  kvlCLASS *held = nullptr;
  kvlClassPtrAssign(held, cls);  // the class stays alive while the object is made
  kvlOBJECT_INIT init;
  kvlDateTimeInit(init, static_cast<uint64_t>(ms));
  system->CreateObject(system->GetCurrentContext(), held, init, out);
  kvlClassPtrRelease(held);
  return out;
}

kvlOBJ_REF gsMakeTimeIntervalObject(int64_t ms) {
  return gsKvlMakeHosted(gsKvlTimeIntervalClass(), [ms](kvlCONTEXT *, kvlOBJECT *object) {
    new (object->GetHostBlock()) gsKVL_TIME_INTERVAL(ms);
    object->ChangeFlags(kvlOBJ_HAS_HOST, true);
    return false;
  });
}

bool gsKvlDateTimeSet(gsKVL_DATE_TIME &time, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                      int32_t second) {
  const platCALENDAR calendar{year, month, day, hour, minute, second, 0};
  int64_t seconds = 0;
  if (!platLocalCalendarToSeconds(calendar, true, &seconds)) return false;
  time.ms = static_cast<uint64_t>(seconds) * 1000u;
  return true;
}

int32_t gsKvlDateTimeEpochSeconds(uint64_t ms) {
  const uint64_t seconds = ms / 1000;
  return seconds > uint64_t(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(seconds);
}

bool gsKvlTimeIntervalPack(dsBIT_STREAM &stream, int64_t value) {
  const bool positive = value >= 0;
  // The magnitude of INT64_MIN is 2^63, far past the limit; compute it unsigned.
  const uint64_t magnitude = positive ? uint64_t(value) : uint64_t(0) - uint64_t(value);
  return PackMagnitude(stream, magnitude, positive);
}

bool gsKvlTimeIntervalUnpack(dsBIT_STREAM &stream, int64_t &value) {
  uint64_t magnitude;
  bool positive;
  if (!UnpackMagnitude(stream, magnitude, positive)) return false;
  value = positive ? int64_t(magnitude) : int64_t(uint64_t(0) - magnitude);
  return true;
}

bool gsKvlDateTimePack(dsBIT_STREAM &stream, uint64_t value) { return PackMagnitude(stream, value, true); }

bool gsKvlDateTimeUnpack(dsBIT_STREAM &stream, uint64_t &value) {
  bool positive;
  return UnpackMagnitude(stream, value, positive);
}

bool gsKvlTimeIntervalPackValue(dsBIT_STREAM &stream, const kvlVAL &value) {
  const gsKVL_TIME_INTERVAL *span =
      value.GetTag() == kvlVAL_OBJECT ? kvlGetNative<gsKVL_TIME_INTERVAL>(kvlObjRefMake(value.GetObject())) : nullptr;
  if (!span) {
    stream.SetWriteError("TimeInterval: null object");
    return false;
  }
  return gsKvlTimeIntervalPack(stream, span->ms);
}

bool gsKvlTimeIntervalUnpackValue(dsBIT_STREAM &stream, kvlVAL &value) {
  gsKVL_TIME_INTERVAL *span =
      value.GetTag() == kvlVAL_OBJECT ? kvlGetNative<gsKVL_TIME_INTERVAL>(kvlObjRefMake(value.GetObject())) : nullptr;
  if (!span) return false;
  return gsKvlTimeIntervalUnpack(stream, span->ms);
}
