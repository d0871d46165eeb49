// The script runtime's side of native calls that native modules bind
// against: global-object callbacks keyed by name hash, the call context a
// native thunk receives (arguments, return slot, argument-count errors) and
// the pending native error.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_callable.h"
#include "common/ds/ds_string.h"

class kvlCLASS;

// A script value slot. Tags: 0 none, 2 boolean, others owned by the runtime.
struct kvlVAL {
  int32_t tag = 0;
  int64_t value = 0;
  dsSTRING text;  // payload of a string value
  void SetBool(bool b) {
    text.Clear();  // the previous payload is released
    tag = 2;
    value = b ? 1 : 0;
  }
};

// What a native thunk is called with.
struct kvlCONTEXT {
  const char *className = "";
  const char *functionName = "";
  int32_t argCount = 0;
  kvlVAL returnValue;
  dsSTRING errorText;
  // Raises the mismatch error and returns the thunk's result (error pending).
  bool ReportArgCountMismatch(int32_t provided, int32_t expected);
};

void kvlClearNativeError();
int32_t kvlGetNativeError();
void kvlSetNativeError(int32_t code);

/*
  kvlSYSTEM: the table of global-object callbacks, sorted by name hash. A
  callback runs when the global of its hash is registered, or at once when
  it already exists.
*/
class kvlSYSTEM {
public:
  typedef dsCALLABLE<void(kvlCLASS &)> CALLBACK;
  static kvlSYSTEM &Get();
  void AddGlobalObjectCallback(uint32_t nameHash, const CALLBACK &callback);
  // A global of the script system becomes available under its name hash.
  void SetGlobalObject(uint32_t nameHash, kvlCLASS *scriptClass);
  kvlCLASS *FindGlobalObject(uint32_t nameHash) const;
  // Forgets every global and callback (tests and shutdown).
  void Reset();

private:
  struct ENTRY {
    uint32_t hash;
    CALLBACK callback;
  };
  struct GLOBAL {
    uint32_t hash;
    kvlCLASS *scriptClass;
  };
  dsARRAY<ENTRY> m_callbacks;
  dsARRAY<GLOBAL> m_globals;
};
