// The engine script library: the engine services scripts call directly, the
// value hooks through which it makes and reads the game library's value
// classes, and the helpers every native of the library shares.
#pragma once

#include <cstdint>

#include "common/ds/ds_callable.h"
#include "common/ds/ds_name_hash.h"
#include "common/ds/ds_string.h"
#include "common/ds/ds_weak_ref.h"
#include "common/m3d/m3d_v.h"
#include "gs/collision/cdt_scene.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_member.h"
#include "kvl/runtime/kvl_object.h"
#include "kvl/runtime/kvl_value.h"

class kvlCLASS;
class kvlCONTEXT;
class psSECTION;

// ---------------------------------------------------------------------------
// Value hooks
// ---------------------------------------------------------------------------

/*
  The value classes (Vector2d, Vector3d, Aabb, Color, Future) belong to the
  script game library; the engine's script system step installs the hooks
  over them (gs_kvl_value_hooks.h). A missing hook reads as "no object" and
  makes nothing.
*/
struct gsKVL_VALUE_HOOKS {
  // Reads a live Vector3d; false for a null or detached object.
  bool (*readVector3d)(const kvlOBJ_REF &object, m3dV &out) = nullptr;
  kvlOBJ_REF (*makeVector3d)(const m3dV &value) = nullptr;
  kvlOBJ_REF (*makeVector2d)(float x, float y) = nullptr;
  // Reads a live Vector2d; false for a null or detached object.
  bool (*readVector2d)(const kvlOBJ_REF &object, float &x, float &y) = nullptr;
  // Reads a live Aabb's corners.
  bool (*readAabb)(const kvlOBJ_REF &object, m3dV &boxMin, m3dV &boxMax) = nullptr;
  // Reads a live Color's components (a, r, g, b on a 0..255 scale).
  bool (*readColor)(const kvlOBJ_REF &object, float argb[4]) = nullptr;
  // Reads a live transform: its three axes and position.
  bool (*readTransform)(const kvlOBJ_REF &object, m3dV axes[3], m3dV &position) = nullptr;
  // A new transform with the three axes (right, up, forward) and position.
  kvlOBJ_REF (*makeTransform)(const m3dV axes[3], const m3dV &position) = nullptr;
  // Wraps a property-sheet section in a new PsSection object.
  kvlOBJ_REF (*makePsSection)(const psSECTION &section) = nullptr;
  // Completes or fails a future made by the promise maker (gs_kvl_water_query.h).
  bool (*completeFuture)(const kvlOBJ_REF &future, const kvlVAL &value) = nullptr;
  bool (*failFuture)(const kvlOBJ_REF &future, int32_t code, const char *message) = nullptr;
  // The script's side of a promise made by the promise maker: a new Future
  // that hears its outcome and asks cancel when a script cancels it. Without
  // it, scripts get the promise maker's object itself.
  kvlOBJ_REF (*makeFuture)(const kvlOBJ_REF &promise, const dsCALLABLE<bool(const kvlVAL &)> &cancel) = nullptr;
};
void gsKvlSetValueHooks(const gsKVL_VALUE_HOOKS &hooks);
const gsKVL_VALUE_HOOKS &gsKvlValueHooks();

// A live Vector3d's value; false for null, detached or without the hook.
bool gsKvlReadVector3d(const kvlOBJ_REF &object, m3dV &out);
bool gsKvlReadVector3d(const kvlVAL &value, m3dV &out);
kvlOBJ_REF gsKvlMakeVector3d(const m3dV &value);
// A new pending future from the installed promise maker; null without one.
kvlOBJ_REF gsKvlMakeFuture();

// ---------------------------------------------------------------------------
// Shared helpers
// ---------------------------------------------------------------------------

// The refusal of a native: logs the text at level error on "kvl/errors",
// raises it as the call's script error and makes it pending. Always true.
bool gsKvlFail(const char *format, ...) DS_PRINTF_FORMAT(1, 2);

/*
  The signature a native expects, as its declaration must match it: the
  result, ':' and one token per argument. Tokens: v void, i int (either
  integer kind), b bool, f float, s string, o any object (either
  object-reference kind), x a value of any kind, and a class or enumeration known by its name hash,
  written "<TYPE=hhhhhhhh>" (an object of the class whose name hashes to h)
  or "[TYPE=hhhhhhhh]" (the enumeration whose name hashes to h); TYPE is the
  native type's name, which only the mismatch message shows. Only the hash
  is compared: a class of another name is a mismatch even with the same
  layout.
*/
#define gsKVL_SIG_DATE_TIME "<kvlOBJ<gsKVL_DATE_TIME>=5313aa21>"
#define gsKVL_SIG_TIME_INTERVAL "<kvlOBJ<gsKVL_TIME_INTERVAL>=8d413722>"
#define gsKVL_SIG_VECTOR_3D "<kvlOBJ<kvlVECTOR_3D>=9995b10a>"    // "Vector3d"
#define gsKVL_SIG_TRANSFORM "<kvlOBJ<kvlTRANSFORM>=ca91fe1d>"    // "Transform3d"
#define gsKVL_SIG_VECTOR_2D "<kvlOBJ<kvlVECTOR_2D>=da47f25e>"    // "Vector2d"
#define gsKVL_SIG_DICT "<kvlOBJ<kvlDICT>=15a4b10f>"              // "dict"
#define gsKVL_SIG_MESH "<kvlOBJ<kvlMESH>=2a6e0aba>"              // "Mesh"
#define gsKVL_SIG_AABB "<kvlOBJ<kvlAABB>=fc25184b>"              // "Aabb"
#define gsKVL_SIG_ARRAY "<kvlOBJ<kvlARRAY>=40acadd9>"            // "array", whatever its element type
#define gsKVL_SIG_CDT_INFO "<kvlOBJ<kvlCDT_INFO>=cbe7b392>"
#define gsKVL_SIG_CDT_LAYERS "<kvlOBJ<kvlCDT_LAYERS>=7ab45c30>"
#define gsKVL_SIG_CDT_REFINE "<kvlOBJ<kvlCDT_REFINE>=b2eba124>"

// Runs the count, result and argument checks of a declaration against a
// native of argc arguments with the signature (null: the count alone), in
// that order; true on the first mismatch, which the runtime's check has
// logged and left pending.
bool gsKvlCheckSignature(kvlFUNC_SIGNATURE &function, int32_t argc, const char *signature);

// One native of a table: its name hash, thunk, declared argument count and
// the signature its declaration must have (null: only the count is checked).
struct gsKVL_NATIVE {
  uint32_t hash;
  kvlNATIVE_THUNK thunk;
  int32_t argc;
  const char *signature = nullptr;
};
// Binds the global functions of a table on the global class as their
// declarations appear (at once for those already loaded); Unbind removes the
// registrations. A declaration that fails its signature check is logged at
// critical level and left unbound, so calling it reports an unbound native.
void gsKvlBindGlobals(const gsKVL_NATIVE *natives, int32_t count);
void gsKvlUnbindGlobals(const gsKVL_NATIVE *natives, int32_t count);
// Binds a table of member functions on a class being loaded: every record is
// tried; one whose declaration fails its signature check is logged at
// critical level and left unbound. True when every declared member bound.
bool gsKvlBindMembers(kvlCLASS &cls, const gsKVL_NATIVE *natives, int32_t count);
// Makes an object of a bound class whose host block the init callable builds;
// null when the class is not loaded.
kvlOBJ_REF gsKvlMakeHosted(const dsWEAK_PTR<kvlCLASS> &cls, const kvlCONSTRUCT_HOOK &init);
// A new array object holding the integers.
kvlOBJ_REF gsKvlMakeIntArray(const int32_t *values, int32_t count);

// ---------------------------------------------------------------------------
// Collision classes and queries
// ---------------------------------------------------------------------------

constexpr uint32_t gsKVL_CDT_INFO_HASH = 0xcbe7b392u;    // "CdtInfo"
constexpr uint32_t gsKVL_CDT_LAYERS_HASH = 0x7ab45c30u;  // "CdtLayers"
constexpr uint32_t gsKVL_CDT_REFINE_HASH = 0xb2eba124u;  // "CdtRefine"

/*
  kvlCDT_INFO: the result of one query as scripts see it: the scene's hit and
  the position, normal and direction with their "unset" flags.
*/
struct kvlCDT_INFO {
  cdtINFO info;
  m3dV position{0, 0, 0};
  uint8_t positionUnset = 1;
  m3dV normal{0, 0, 0};
  uint8_t normalUnset = 1;
  m3dV direction{0, 0, 0};
  uint8_t directionUnset = 1;
};
// Fills a record from a scene hit; the direction is normalised ((0,1,0) for a
// zero one). The form without direction leaves it unset.
void cdtRayQueryInitDir(kvlCDT_INFO &record, const cdtINFO &info, const m3dV &direction);
void cdtRayQueryInit(kvlCDT_INFO &record, const cdtINFO &info);

// The native parts of the three classes.
class gsKVL_CDT_INFO_HOST : public kvlNATIVE_HOST {
public:
  kvlCDT_INFO record;
};

struct kvlCDT_LAYERS {
  cdtLAYER_SET *set = new cdtLAYER_SET;
  kvlOBJ_REF list;
  ~kvlCDT_LAYERS() { set->Release(); }
};
class gsKVL_CDT_LAYERS_HOST : public kvlNATIVE_HOST {
public:
  kvlCDT_LAYERS layers;
};

// The script filter: the scene's filter plus the script-side layer objects.
class kvlCDT_REFINE : public cdtREFINE {
public:
  kvlOBJ_REF layersObj;
  kvlOBJ_REF layerList;
  // A new CdtRefine object holding a copy of this filter (layersObj not copied).
  kvlOBJ_REF Clone() const;
};
class gsKVL_CDT_REFINE_HOST : public kvlNATIVE_HOST {
public:
  kvlCDT_REFINE refine;
};

// The filter of a live CdtRefine object; null otherwise.
kvlCDT_REFINE *gsKvlCdtRefineOf(const kvlOBJ_REF &object);
// A new CdtInfo object holding the record.
kvlOBJ_REF gsKvlMakeCdtInfo(const kvlCDT_INFO &record);

// The query operations, over the current scene (cdtGetScene).
bool gsKvlCdtCheckQueryArgs(const kvlOBJ_REF &refine, const kvlOBJ_REF &from, const kvlOBJ_REF &dir, float distance,
                            m3dV &outFrom, m3dV &outDir);
void gsKvlCdtCastRay(const m3dV &from, const m3dV &dir, float distance, cdtREFINE &refine, kvlCDT_INFO &out);
void gsKvlCdtCastSphere(const m3dV &from, const m3dV &dir, float distance, float radius, cdtREFINE &refine,
                        kvlCDT_INFO &out);
void ShootParabolicRay(const m3dV &from, const m3dV &velocity, const m3dV &acceleration, float step, float distance,
                       cdtREFINE &refine, kvlCDT_INFO &out);
void gsKvlCdtCastRayAll(const m3dV &from, const m3dV &dir, float distance, const cdtREFINE &refine, int32_t maxHits,
                        dsARRAY<kvlCDT_INFO> &out);
// The instance indices the box query hands out per call: the per-thread
// buffer of 8000 bytes holds this many.
constexpr int32_t gsKVL_BOX_QUERY_CAPACITY = 8000 / int32_t(sizeof(uint16_t));

// Start-up and shutdown of the collision classes and queries.
bool gsKvlLibEngineInit();
void gsKvlLibEngineDone();
// The loaded classes (empty while not loaded).
dsWEAK_PTR<kvlCLASS> &gsKvlCdtInfoClass();
dsWEAK_PTR<kvlCLASS> &gsKvlCdtLayersClass();
dsWEAK_PTR<kvlCLASS> &gsKvlCdtRefineClass();

// ---------------------------------------------------------------------------
// Metrics, loading markers, frame, clock, screen, window and console natives
// ---------------------------------------------------------------------------

/*
  What those natives read of the engine. The application installs it; until
  then the frame values read 0 and there is no camera.
*/
struct gsKVL_ENGINE_VIEW {
  virtual ~gsKVL_ENGINE_VIEW() = default;
  virtual int32_t FrameNumber() const { return 0; }
  virtual int32_t FrameRate() const { return 0; }
  virtual float RealFrameTime() const { return 0.0f; }
  virtual float GameFrameTime() const { return 0.0f; }
  virtual float GameTime() const { return 0.0f; }
  virtual void SetTimeScale(float) {}
  virtual void RequestQuit() {}
  virtual void RequestScriptRestart() {}
  virtual const char *LevelName() const { return ""; }
  // The main camera: false without one. Screen points map to a scene point
  // and a ray direction; scene points project to the screen (false behind
  // the camera or outside the viewport).
  virtual bool HasCamera() const { return false; }
  virtual void ScreenToRay(float, float, m3dV &origin, m3dV &dir) const {
    origin = dir = m3dV{0, 0, 0};
  }
  virtual bool ProjectToScreen(const m3dV &, float &x, float &y) const {
    x = y = 0.0f;
    return false;
  }
  virtual void ViewCenterOnScreen(float &x, float &y) const { x = y = 0.0f; }
  // The window: false without one (the console stands in).
  virtual bool HasWindow() const { return false; }
  virtual dsSTRING GetWindowTitle() const { return dsSTRING(); }
  virtual void SetWindowTitle(const char *) {}
  virtual bool GetWindowRect(int32_t &l, int32_t &t, int32_t &r, int32_t &b) const {
    l = t = r = b = 0;
    return false;
  }
  virtual void SetWindowSize(int32_t, int32_t) {}
};
void gsKvlSetEngineView(gsKVL_ENGINE_VIEW *view);
gsKVL_ENGINE_VIEW &gsKvlEngineView();

// The name of the entity class or brand that the named one derives from, in
// the entity class library; empty when the name is unknown or has no parent.
dsSTRING gsKvlEntityParentName(const char *name);

// The wall-clock texts.
dsSTRING gsKvlUptimeClock(uint64_t tickMs);
dsSTRING gsKvlTimeStamp();
int32_t gsKvlUtcOffset();
// The loading-marker line's text for a tick, from the first marker's tick.
dsSTRING gsKvlLoadingMarkerText(uint64_t now, uint64_t first, const char *level, const char *marker);
void gsKvlLoadingMarker(const char *marker);
// The view-sphere test over an origin and unit direction.
bool gsKvlRayHitsSphere(const m3dV &origin, const m3dV &unitDir, const m3dV &centre, float radius);

// The metrics, clock, screen and window natives.
bool gsKvlLibNativesInit();
void gsKvlLibNativesDone();

// ---------------------------------------------------------------------------
// Script-local save files
// ---------------------------------------------------------------------------

/*
  What the local save files need of the description layer (the ".kvo"
  description library and the description objects that carry script
  objects). The script game library installs it; without one LoadKvoLocal
  fails with its registration message.
*/
struct gsKVL_LOCAL_DESCS {
  virtual ~gsKVL_LOCAL_DESCS() = default;
  // Whether the script class of the module is loaded; may load and compile
  // its source when scripts do not come from the bundle.
  virtual bool FindClass(const char *module) = 0;
  virtual bool HasBrand(const char *brand) const = 0;
  virtual void RemoveBrand(const char *brand) = 0;
  // Registers brand under the class description named module from the tree.
  virtual bool RegisterBrand(const char *brand, const char *module, const psSECTION &tree) = 0;
  // The script object of the brand's description object; hasDesc false when
  // the brand has no description object.
  virtual kvlOBJ_REF BrandObject(const char *brand, bool &hasDesc) = 0;
  // The object's fields as a section (the description object writer).
  virtual bool WriteObjectFields(const kvlOBJ_REF &object, psSECTION &out) = 0;
};
void gsKvlSetLocalDescs(gsKVL_LOCAL_DESCS *descs);

// The profile folder (sandbox-resolved "Profile.Folder", then "Profile.Name",
// ending with a separator).
dsSTRING gsKvlProfileFolder();
// Load and save; the load refuses a name that is not a dotted name of
// identifiers, so the file stays in the profile folder.
kvlOBJ_REF gsKvlLoadKvoLocal(const char *name);
void gsKvlSaveKvoLocal(const kvlOBJ_REF &object);
bool gsKvlLocalSaveInit();
void gsKvlLocalSaveDone();

// The whole library: collision, date and time, asynchronous requests, the
// natives above, local save files and the mesh, in that order; Done undoes it.
bool gsKvlLibInit();
void gsKvlLibDone();
bool gsKvlLibStarted();
