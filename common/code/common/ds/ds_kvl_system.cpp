// Global-object callbacks, call contexts and the pending native error.
#include "common/ds/ds_kvl_system.h"

#include "common/ds/ds_kvl_class.h"

namespace {
int32_t gNativeError = 0;
}

void kvlClearNativeError() { gNativeError = 0; }
int32_t kvlGetNativeError() { return gNativeError; }
void kvlSetNativeError(int32_t code) { gNativeError = code; }

bool kvlCONTEXT::ReportArgCountMismatch(int32_t provided, int32_t expected) {
  errorText = dsSTRING::Format("Arguments count mismatch while calling function %s.%s\nArguments provided %d, expected %d",
                               className, functionName, provided, expected);
  kvlSetNativeError(1);
  return true;
}

kvlSYSTEM &kvlSYSTEM::Get() {
  static kvlSYSTEM *system = new kvlSYSTEM;  // lives for the process
  return *system;
}

void kvlSYSTEM::AddGlobalObjectCallback(uint32_t nameHash, const CALLBACK &callback) {
  int32_t at = 0;
  while (at < m_callbacks.Length() && m_callbacks[at].hash <= nameHash) ++at;
  m_callbacks.Insert(at, ENTRY{nameHash, callback});
  if (kvlCLASS *existing = FindGlobalObject(nameHash)) callback(*existing);
}

void kvlSYSTEM::SetGlobalObject(uint32_t nameHash, kvlCLASS *scriptClass) {
  bool replaced = false;
  for (GLOBAL &g : m_globals) {
    if (g.hash == nameHash) {
      g.scriptClass = scriptClass;
      replaced = true;
    }
  }
  if (!replaced) m_globals.Add(GLOBAL{nameHash, scriptClass});
  if (!scriptClass) return;
  for (const ENTRY &e : m_callbacks)
    if (e.hash == nameHash) e.callback(*scriptClass);
}

kvlCLASS *kvlSYSTEM::FindGlobalObject(uint32_t nameHash) const {
  for (const GLOBAL &g : m_globals)
    if (g.hash == nameHash) return g.scriptClass;
  return nullptr;
}

void kvlSYSTEM::Reset() {
  m_callbacks.Clear();
  m_globals.Clear();
}
