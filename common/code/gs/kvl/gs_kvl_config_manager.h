// The script class ConfigManager: its natives (GetVariable, SetVariable,
// SaveSettings, SaveSettingsSync, GetValueJson) and the hook through which the
// script system binds them. The natives see script values only through a
// gsCFG_SCRIPT_CALL: whoever runs scripts installs a gsCFG_SCRIPT_BINDER at
// its start-up and presents each native call (the arguments of its
// kvlNATIVE_THUNK) that way, so the natives are tested without an interpreter.
#pragma once

#include <cstdint>

#include "common/ds/ds_json.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_name_hash.h"
#include "common/ds/ds_string.h"

class kvlCLASS;
class kvlCONTEXT;
class kvlFUNC_SIGNATURE;
class kvlOBJECT;
class kvlVAL;

// Name hashes of the script classes met here.
constexpr uint32_t gsCONFIG_MANAGER_CLASS_HASH = kvlNameHash("ConfigManager");
constexpr uint32_t gsKVL_JSON_CLASS_HASH = kvlNameHash("Json");
constexpr uint32_t gsKVL_JSON_ARRAY_CLASS_HASH = kvlNameHash("JsonArray");
constexpr uint32_t gsKVL_JSON_OBJ_CLASS_HASH = kvlNameHash("JsonObj");

// Tags of script values.
enum gsCFG_VAL_TAG : int32_t {
  gsCFG_VAL_INVALID = 0,
  gsCFG_VAL_INT = 1,
  gsCFG_VAL_BOOL = 2,
  gsCFG_VAL_FLOAT = 3,
  gsCFG_VAL_STRING = 4,
  gsCFG_VAL_OBJECT = 5,
  gsCFG_VAL_TYPE_INFO = 6,
};

// Kinds of script type descriptors.
enum gsCFG_TYPE_KIND : int32_t {
  gsCFG_TYPE_INT,
  gsCFG_TYPE_BOOL,
  gsCFG_TYPE_FLOAT,
  gsCFG_TYPE_STRING,
  gsCFG_TYPE_CLASS,
  gsCFG_TYPE_OTHER,
};

// One script value as a native sees it. An object carries its class's name
// hash (0 for a null or destroyed object) and, for the JSON classes, its value.
struct gsCFG_SCRIPT_VALUE {
  int32_t tag = gsCFG_VAL_INVALID;
  int32_t i = 0;
  bool b = false;
  float f = 0.0f;
  dsSTRING text;
  uint32_t classHash = 0;
  dsJSON json;
  dsSTRING typeName;  // for messages
};

// A script type descriptor (GetVariable's first argument).
struct gsCFG_SCRIPT_TYPE {
  gsCFG_TYPE_KIND kind = gsCFG_TYPE_OTHER;
  bool validDataType = false;  // the descriptor's valid-data-type mark
  dsSTRING name;
  bool isArrayClass = false;   // the class is the script array class
  gsCFG_TYPE_KIND elementKind = gsCFG_TYPE_OTHER;
  dsSTRING elementName;
};

/*
 * gsCFG_SCRIPT_CALL
 *
 * One native call as the script runtime presents it: arguments, results and
 * the runtime's error reports.
 */
class gsCFG_SCRIPT_CALL {
public:
  virtual ~gsCFG_SCRIPT_CALL() = default;

  // Arguments
  virtual int32_t ArgCount() const = 0;
  virtual bool HasNativePart() const = 0;
  virtual gsCFG_SCRIPT_VALUE Arg(int32_t index) const = 0;
  virtual gsCFG_SCRIPT_TYPE TypeArg(int32_t index) const = 0;

  // Results
  virtual void ReturnInt(int32_t value) = 0;
  virtual void ReturnBool(bool value) = 0;
  virtual void ReturnFloat(float value) = 0;
  virtual void ReturnString(const char *value) = 0;
  // A new script array whose element type is elementKind.
  virtual void ReturnArray(gsCFG_TYPE_KIND elementKind, const dsARRAY<gsCFG_SCRIPT_VALUE> &elements) = 0;
  // A new object of the JSON class holding value; an empty handle gives a null object.
  virtual void ReturnJson(const dsJSON &value) = 0;

  // Errors
  virtual void SetNativeError(const char *text) = 0;
  virtual void ReportArgCountMismatch(int32_t expected) = 0;
  virtual void ReportMissingNativePart() = 0;
};

// A declaration check: the argument count (-1: any declaration passes), the
// result type and the argument types, as the script runtime names them.
struct gsCFG_DECLARATION {
  int32_t argCount;
  const char *result;
  const char *args[3];
};

// What a native thunk receives.
struct gsCFG_THUNK_ARGS {
  kvlCONTEXT *context;
  kvlOBJECT *object;
  int32_t argc;
  kvlVAL *args;
  kvlVAL *result;
};

/*
 * gsCFG_SCRIPT_BINDER
 *
 * What the script system lends the configuration natives. addClassLoaded calls
 * onLoaded at once when the class is loaded already and again at every load.
 */
struct gsCFG_SCRIPT_BINDER {
  void (*addClassLoaded)(uint32_t classHash, void (*onLoaded)(kvlCLASS &scriptClass));
  void (*removeClassLoaded)(uint32_t classHash, void (*onLoaded)(kvlCLASS &scriptClass));
  // Attaches the (empty) native part to every object of the class.
  void (*setNativeHooks)(kvlCLASS &scriptClass);
  // The call behind the arguments a native thunk receives.
  gsCFG_SCRIPT_CALL *(*callFromThunk)(const gsCFG_THUNK_ARGS &args);
  // Compares a bound function's script declaration with decl; false on a
  // mismatch, which it reports through the function's checks.
  bool (*checkDeclaration)(kvlFUNC_SIGNATURE &function, const gsCFG_DECLARATION &decl);
};

// Installed by the script system's start-up (null removes it).
void gsConfigManagerSetBinder(const gsCFG_SCRIPT_BINDER *binder);

// Start-up step: asks to be told when ConfigManager loads, then binds it.
// Without a binder there is nothing to bind to; still true.
bool gsConfigManagerInit();
void gsConfigManagerDone();
// The class bound last, or null.
kvlCLASS *gsConfigManagerBoundClass();

// The natives; each returns true when it raised a script error.
bool gsCfgNativeGetVariable(gsCFG_SCRIPT_CALL &call);
bool gsCfgNativeSetVariable(gsCFG_SCRIPT_CALL &call);
bool gsCfgNativeSaveSettings(gsCFG_SCRIPT_CALL &call);
bool gsCfgNativeSaveSettingsSync(gsCFG_SCRIPT_CALL &call);
bool gsCfgNativeGetValueJson(gsCFG_SCRIPT_CALL &call);

// Array builders of GetVariable: the array at section.key read by the matching
// reader; empty when reading fails.
void gsCfgKvlArrayInt(const char *section, const char *key, dsARRAY<gsCFG_SCRIPT_VALUE> &out);
void gsCfgKvlArrayFloat(const char *section, const char *key, dsARRAY<gsCFG_SCRIPT_VALUE> &out);
void gsCfgKvlArrayString(const char *section, const char *key, dsARRAY<gsCFG_SCRIPT_VALUE> &out);
void gsCfgKvlArrayBool(const char *section, const char *key, dsARRAY<gsCFG_SCRIPT_VALUE> &out);
