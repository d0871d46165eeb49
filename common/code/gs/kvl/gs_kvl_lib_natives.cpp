// The engine script library's small natives: metrics and the screen log,
// loading markers, frame and clock values, wall-clock texts, the clipboard,
// screen and camera helpers, and the window and console natives.
#include <cmath>
#include <cstdio>

#include "common/ap/log/ap_log.h"
#include "common/ap/os/ap_time.h"
#include "gs/app/gs_app_window.h"
#include "gs/kvl/gs_kvl_lib.h"
#include "kvl/runtime/kvl_runtime.h"
#include "kvl_game/binding/kvl_game_binding.h"
#include "platform/os/plat_os.h"

namespace {

gsKVL_ENGINE_VIEW g_noEngine;
gsKVL_ENGINE_VIEW *g_engine = nullptr;

#define gsKVL_THUNK_ARGS kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result
#define gsKVL_GLOBAL(n)                                               \
  if (argc != (n)) return context->ReportArgCountMismatch(argc, (n)); \
  kvlClearNativeError();                                              \
  (void)self;                                                         \
  (void)args;                                                         \
  (void)result

bool Done() { return kvlGetNativeError().code != 0; }
const char *Text(const kvlVAL &value) { return value.GetTag() == kvlVAL_STRING ? value.GetString().CStr() : ""; }
kvlOBJ_REF ObjArg(const kvlVAL &value) {
  return value.GetTag() == kvlVAL_OBJECT ? kvlObjRefMake(value.GetObject()) : kvlOBJ_REF();
}

// ---------------------------------------------------------------------------
// Metrics and the screen log
// ---------------------------------------------------------------------------

// One metric parameter as the sink takes it: kind 1 float, 2 int, 3 string.
struct METRIC_PARAM {
  dsSTRING key;
  int32_t kind;
  float f;
  int64_t i;
  dsSTRING s;
};
constexpr int32_t kMaxMetricParams = 16;

const char *TagName(int32_t tag) {
  static const char *const names[] = {"invalid", "int", "bool", "float", "string", "object", "type-info"};
  return tag >= 0 && tag < 7 ? names[tag] : "invalid";
}

// The sink of this program takes metrics and drops them.
void SinkInt(const dsSTRING &, int64_t) {}
void SinkFloat(const dsSTRING &, float) {}
void SinkString(const dsSTRING &, const dsSTRING &) {}
void SinkList(const METRIC_PARAM *, int32_t) {}

bool Unsupported(const char *key, int32_t tag) {
  return gsKvlFail("key '%s' has unsupported parameter type '%s' passed to metric", key, TagName(tag));
}

bool MetricValueOf(const char *key, const kvlVAL &value, bool send) {
  switch (value.GetTag()) {
    case kvlVAL_INT:
      if (send) SinkInt(key, int64_t(value.GetInt()));
      return false;
    case kvlVAL_FLOAT:
      if (send) SinkFloat(key, value.GetFloat());
      return false;
    case kvlVAL_STRING:
      if (send) SinkString(key, value.GetString());
      return false;
    default: return Unsupported(key, value.GetTag());
  }
}

// Builds the list from a dictionary in bucket and chain order; on an
// unsupported value it reports and leaves no list (false).
bool BuildMetricList(const kvlVAL &dictValue, METRIC_PARAM *list, int32_t &count) {
  count = 0;
  kvlDICT *dict = kvlDictFromRef(ObjArg(dictValue));
  if (!dict) return true;  // nothing to report
  for (auto it = dict->GetMap().begin(); it != dict->GetMap().end(); ++it) {
    const kvlVAL &value = it.Value();
    const int32_t tag = value.GetTag();
    if (tag != kvlVAL_INT && tag != kvlVAL_FLOAT && tag != kvlVAL_STRING) {
      count = 0;
      Unsupported(it.Key().CStr(), tag);
      return false;
    }
    // The list holds 16 parameters; further ones are dropped.
    if (count == kMaxMetricParams) continue;
    METRIC_PARAM &p = list[count++];
    p.key = it.Key();
    p.kind = tag == kvlVAL_INT ? 2 : tag == kvlVAL_FLOAT ? 1 : 3;
    p.i = tag == kvlVAL_INT ? value.GetInt() : 0;
    p.f = tag == kvlVAL_FLOAT ? value.GetFloat() : 0.0f;
    p.s = tag == kvlVAL_STRING ? value.GetString() : dsSTRING();
  }
  return true;
}

bool MetricValue(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(2);
  MetricValueOf(Text(args[0]), args[1], true);
  return Done();
}
bool MetricNamedValue(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(3);
  MetricValueOf(Text(args[1]), args[2], false);
  return Done();
}
bool MetricParams(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(1);
  METRIC_PARAM list[kMaxMetricParams];
  int32_t count;
  if (BuildMetricList(args[0], list, count)) SinkList(list, count);
  return Done();
}
bool MetricNamedParams(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(2);
  METRIC_PARAM list[kMaxMetricParams];
  int32_t count;
  BuildMetricList(args[1], list, count);
  return Done();
}
// The screen log of this program shows nothing.
bool ScreenLogAdd(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(1);
  return Done();
}
bool ScreenLogClear(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(0);
  return Done();
}
bool ScreenLogTrigger(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(0);
  const dsSTRING line = dsSTRING::Format("%s : Triggered from kvl on frame %d", gsKvlEngineView().LevelName(),
                                         gsKvlEngineView().FrameNumber());
  (void)line;
  return Done();
}
bool LoadingMarker(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(1);
  gsKvlLoadingMarker(Text(args[0]));
  return Done();
}

// ---------------------------------------------------------------------------
// Frame, clock, texts
// ---------------------------------------------------------------------------

template <int kWhich>
bool FrameInt(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(0);
  result->SetInt(kWhich == 0 ? gsKvlEngineView().FrameNumber() : gsKvlEngineView().FrameRate());
  return Done();
}
template <int kWhich>
bool FrameFloat(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(0);
  const gsKVL_ENGINE_VIEW &e = gsKvlEngineView();
  result->SetFloat(kWhich == 0 ? e.RealFrameTime() : kWhich == 1 ? e.GameFrameTime() : e.GameTime());
  return Done();
}
bool SetTimeScale(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(1);
  gsKvlEngineView().SetTimeScale(args[0].GetTag() == kvlVAL_INT ? float(args[0].GetInt()) : args[0].GetFloat());
  return Done();
}
bool UptimeClock(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(0);
  result->SetString(gsKvlUptimeClock(osGetTickCount64()));
  return Done();
}
bool TimeStamp(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(0);
  result->SetString(gsKvlTimeStamp());
  return Done();
}
bool UtcOffset(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(0);
  result->SetInt(gsKvlUtcOffset());
  return Done();
}
bool RequestQuit(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(0);
  gsKvlEngineView().RequestQuit();
  return Done();
}
bool SetClipboardText(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(1);
  gsSetClipboardText(Text(args[0]));
  return Done();
}
bool GetClipboardText(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(0);
  result->SetString(gsGetClipboardText());
  return Done();
}
bool FreeMemoryText(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(0);
  result->SetString(dsSTRING::Format("Free mem: %4.2f", 0.0));
  return Done();
}

// ---------------------------------------------------------------------------
// Screen and camera
// ---------------------------------------------------------------------------

bool PickInstanceAtScreen(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(1);
  result->SetObjRef(kvlOBJ_REF());
  m3dV screen;
  const gsKVL_ENGINE_VIEW &e = gsKvlEngineView();
  const cdtSCENE *scene = cdtGetScene();
  if (!e.HasCamera() || !scene || !gsKvlReadVector3d(args[0], screen)) return Done();
  m3dV origin, dir;
  e.ScreenToRay(screen.x, screen.y, origin, dir);
  if (!m3dVecNormalizeSafe(dir)) return Done();
  cdtREFINE refine(0, 0xffffff, cdtSTATIC_CATEGORIES | cdtCategoryOnCamera() | cdtCategoryOnAbilityProjectile(), -1);
  cdtINFO info;
  if (scene->CastSegment(origin, origin + dir * 200.0f, refine, info) && info.IsHit() && info.instIndex >= 0)
    result->SetObjRef(scene->GetInstObject(info.instIndex));
  return Done();
}
bool ViewCenterOnScreen(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(0);
  m3dV v{0, 0, 0};
  if (gsKvlEngineView().HasCamera()) gsKvlEngineView().ViewCenterOnScreen(v.x, v.y);
  result->SetObjRef(gsKvlMakeVector3d(v));
  return Done();
}
bool ViewHitsSphere(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(2);
  result->SetBool(false);
  const gsKVL_ENGINE_VIEW &e = gsKvlEngineView();
  m3dV centre;
  if (!e.HasCamera() || !gsKvlReadVector3d(args[0], centre)) return Done();
  float x, y;
  e.ViewCenterOnScreen(x, y);
  m3dV origin, dir;
  e.ScreenToRay(x, y, origin, dir);
  if (!m3dVecNormalizeSafe(dir)) return Done();
  const float radius = args[1].GetTag() == kvlVAL_INT ? float(args[1].GetInt()) : args[1].GetFloat();
  result->SetBool(gsKvlRayHitsSphere(origin, dir, centre, radius));
  return Done();
}
bool PointToScreen(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(1);
  m3dV point, out{0, 0, 0};
  const gsKVL_ENGINE_VIEW &e = gsKvlEngineView();
  if (e.HasCamera() && gsKvlReadVector3d(args[0], point) && !e.ProjectToScreen(point, out.x, out.y))
    out = m3dV{0, 0, 0};
  result->SetObjRef(gsKvlMakeVector3d(out));
  return Done();
}

// Bound so that scripts calling them run; they have no effect here.
template <int kArgs>
bool Nothing(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(kArgs);
  return Done();
}
bool GetParentBrand(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(1);
  const char *name = args[0].GetTag() == kvlVAL_STRING ? args[0].GetString().CStr() : "";
  result->SetString(gsKvlEntityParentName(name));
  return Done();
}
bool EmptyTextOf(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(1);
  result->SetString("");
  return Done();
}
bool FalseOf(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(1);
  result->SetBool(false);
  return Done();
}

// ---------------------------------------------------------------------------
// Window and console
// ---------------------------------------------------------------------------

constexpr size_t kTitleChars = 259;  // the title buffer is 260 bytes with its zero

bool GetWindowTitle(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(0);
  dsSTRING title = gsKvlEngineView().HasWindow() ? gsKvlEngineView().GetWindowTitle() : dsSTRING();
  if (!gsKvlEngineView().HasWindow()) {
    char buffer[kTitleChars + 1] = {};
    platConsoleGetTitle(buffer, sizeof(buffer));
    title = buffer;
  }
  if (size_t(title.Length()) > kTitleChars) title = dsSTRING::Format("%.*s", int(kTitleChars), title.CStr());
  result->SetString(static_cast<dsSTRING &&>(title));
  return Done();
}
bool SetWindowTitle(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(1);
  if (gsKvlEngineView().HasWindow())
    gsKvlEngineView().SetWindowTitle(Text(args[0]));
  else
    platConsoleSetTitle(Text(args[0]));
  return Done();
}
template <int kCorner>
bool WindowCorner(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(0);
  int32_t l, t, r, b;
  gsKvlEngineView().GetWindowRect(l, t, r, b);
  const gsKVL_VALUE_HOOKS &hooks = gsKvlValueHooks();
  result->SetObjRef(!hooks.makeVector2d ? kvlOBJ_REF()
                    : kCorner == 0      ? hooks.makeVector2d(float(l), float(t))
                                        : hooks.makeVector2d(float(r), float(b)));
  return Done();
}
bool SetWindowSize(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(2);
  gsKvlEngineView().SetWindowSize(args[0].GetInt(), args[1].GetInt());
  return Done();
}
// The cursor in the main window's client area; (0, 0) without a window.
bool GetCursorPosition(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(0);
  float x = 0.0f, y = 0.0f;
  gsGetCursorClientPosition(x, y);
  const gsKVL_VALUE_HOOKS &hooks = gsKvlValueHooks();
  result->SetObjRef(hooks.makeVector2d ? hooks.makeVector2d(x, y) : kvlOBJ_REF());
  return Done();
}
bool SetCursorPosition(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(1);
  if (!gsGetMainWindow()) return Done();
  float x = 0.0f, y = 0.0f;
  const kvlOBJ_REF point = ObjArg(args[0]);
  const gsKVL_VALUE_HOOKS &hooks = gsKvlValueHooks();
  if (point.IsDead() || !hooks.readVector2d || !hooks.readVector2d(point, x, y))
    return kvlReportRuntimeError("Argument 'position' is null");
  gsSetCursorClientPosition(x, y);
  return Done();
}
bool RequestScriptRestart(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(0);
  gsKvlEngineView().RequestScriptRestart();
  return Done();
}

const gsKVL_NATIVE kNatives[] = {
    // Metrics, screen log, loading markers
    {0x00c7a33a, MetricValue, 2, "v:sx"}, {0xec7e1a2f, MetricParams, 1, "v:" gsKVL_SIG_DICT}, {0x3356bc78, MetricNamedValue, 3, "v:ssx"},
    {0xcfc1793c, MetricNamedParams, 2, "v:s" gsKVL_SIG_DICT}, {0xb5ea30e2, ScreenLogAdd, 1, "v:s"}, {0x46b1cab0, ScreenLogClear, 0, "v"},
    {0x2ad10926, ScreenLogTrigger, 0, "v"}, {0x8b2bb302, LoadingMarker, 1, "v:s"},
    // Frame and clock
    {0xc1e53c23, FrameInt<0>, 0, "i"}, {0x8abb72b5, FrameInt<1>, 0, "i"}, {0x2321b0a6, FrameFloat<0>, 0, "f"},
    {0x712fe26f, FrameFloat<1>, 0, "f"}, {0x668a3a3e, FrameFloat<2>, 0, "f"}, {0x1974cd4f, SetTimeScale, 1, "v:f"},
    {0xcba786f6, UptimeClock, 0, "s"}, {0x87e82991, TimeStamp, 0, "s"}, {0xd5a87080, UtcOffset, 0, "i"},
    {0x35aa38b4, RequestQuit, 0, "v"},
    // Clipboard and texts
    {0x7ef3eacb, SetClipboardText, 1, "v:s"}, {0x63e57f1d, GetClipboardText, 0, "s"}, {0x6c383a57, FreeMemoryText, 0, "s"},
    {kvlNameHash("GetParentBrand"), GetParentBrand, 1, "s:s"},
    // Screen and camera
    {0x20487128, PickInstanceAtScreen, 1, "o:" gsKVL_SIG_VECTOR_3D}, {0x52425cb5, ViewCenterOnScreen, 0, gsKVL_SIG_VECTOR_3D}, {0x42273810, ViewHitsSphere, 2, "b:" gsKVL_SIG_VECTOR_3D "f"},
    {0x2478e59f, PointToScreen, 1, gsKVL_SIG_VECTOR_3D ":" gsKVL_SIG_VECTOR_3D},
    // Without effect
    {0x98661c48, Nothing<1>, 1, "v:s"}, {0x4b9405d0, Nothing<1>, 1, "v:s"}, {0x04385952, Nothing<1>, 1, "v:s"},
    {0x15c78e94, Nothing<1>, 1, "v:s"}, {0xa18a946d, Nothing<1>, 1, "v:o"}, {0xadb4cdb5, Nothing<1>, 1, "v:b"},
    {0xedbfe41f, EmptyTextOf, 1, "s:o"}, {0xae26ec63, FalseOf, 1, "b:s"},
    // Window and console
    {0x4f313fe5, GetWindowTitle, 0, "s"}, {0x961b4165, SetWindowTitle, 1, "v:s"}, {0x214779b7, WindowCorner<0>, 0, gsKVL_SIG_VECTOR_2D},
    {0xcc1f7aa3, WindowCorner<1>, 0, gsKVL_SIG_VECTOR_2D}, {0xff1a0a45, SetWindowSize, 2, "v:ii"}, {0xac5b4059, RequestScriptRestart, 0, "v"},
    {0x9997218a, Nothing<1>, 1, "v:b"}, {0xc4897dff, Nothing<1>, 1, "v:b"},
    {kvlGameKey("GetMousePos", 0x34c73a8fu), GetCursorPosition, 0, gsKVL_SIG_VECTOR_2D},
    {kvlGameKey("SetMousePos", 0xaa3deca5u), SetCursorPosition, 1, "v:" gsKVL_SIG_VECTOR_2D},
};

}  // namespace

void gsKvlSetEngineView(gsKVL_ENGINE_VIEW *view) { g_engine = view; }
gsKVL_ENGINE_VIEW &gsKvlEngineView() { return g_engine ? *g_engine : g_noEngine; }

dsSTRING gsKvlUptimeClock(uint64_t tickMs) {
  char buffer[80];
  // The time of day of the uptime: it wraps every 24 hours.
  osFormatTimeOfDay(static_cast<int64_t>(tickMs % 86400000u), buffer, sizeof(buffer));
  return dsSTRING(buffer);
}

dsSTRING gsKvlTimeStamp() {
  int32_t year, month, day, hour, minute, second;
  osGetLocalTime(&year, &month, &day, &hour, &minute, &second);
  return dsSTRING::Format("_%.2i_%.2i_%.2i_%.2i_%.2i_%.2i", year, month, day, hour, minute, second);
}

int32_t gsKvlUtcOffset() {
  platCALENDAR calendar;
  platLocalCalendar(platWallClockSeconds(), &calendar);
  return static_cast<int32_t>(calendar.utcOffsetSeconds);
}

dsSTRING gsKvlLoadingMarkerText(uint64_t now, uint64_t first, const char *level, const char *marker) {
  const double seconds = static_cast<float>(now - first) * 0.001f;
  return dsSTRING::Format("%llu,%f,%s,%s", static_cast<unsigned long long>(now), seconds, level, marker);
}

void gsKvlLoadingMarker(const char *marker) {
  static const uint64_t first = osGetTickCount64();
  const uint64_t now = osGetTickCount64();
  const double seconds = static_cast<float>(now - first) * 0.001f;
  apLOG(1, "memory/stats/loading_markers", "%llu,%f,%s,%s", static_cast<unsigned long long>(now), seconds,
        gsKvlEngineView().LevelName(), marker ? marker : "");
}

bool gsKvlRayHitsSphere(const m3dV &origin, const m3dV &unitDir, const m3dV &centre, float radius) {
  const m3dV oc = origin - centre;
  const float b = m3dDot(unitDir, oc);
  const float disc = b * b - (m3dLengthSq(oc) - radius * radius);
  if (disc < 0.0f) return false;
  const float root = std::sqrt(disc);
  const float t1 = -b - root, t2 = root - b;
  float nearest = -1.0f;
  for (float t : {t1, t2})
    if (t >= 0.0f && (nearest < 0.0f || t < nearest)) nearest = t;
  return nearest >= 0.0f && nearest != 0.0f;
}

bool gsKvlLibNativesInit() {
  if (!kvlGetSystem()) return false;
  gsKvlBindGlobals(kNatives, int32_t(std::size(kNatives)));
  return true;
}

void gsKvlLibNativesDone() { gsKvlUnbindGlobals(kNatives, int32_t(std::size(kNatives))); }
