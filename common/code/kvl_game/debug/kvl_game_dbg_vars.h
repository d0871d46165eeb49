// Script debug variables: DbgVarBase (a name and a tooltip) and its eight
// typed kinds. This build has no front end that shows or edits them, so the
// typed accessors are inert: Get answers the zero value of its kind, Set is
// accepted and forgotten, a trigger never fires. Scripts that declare debug
// variables still load and run.
#pragma once

#include <cstdint>

#include "common/ds/ds_name_hash.h"
#include "common/ds/ds_string.h"
#include "common/ds/ds_weak_ref.h"
#include "kvl/runtime/kvl_runtime.h"

// The host of every debug variable class: only the name and the tooltip are
// kept.
class kvlDBG_VAR : public kvlNATIVE_HOST {
public:
  static constexpr uint32_t CLASS_HASH = kvlNameHash("DbgVarBase");
  static constexpr const char *TYPE_NAME = "kvlOBJ<kvlDBG_VAR>";
  static dsWEAK_PTR<kvlCLASS> &Class();

  dsSTRING name;
  dsSTRING tooltip;
};

// DbgVarTrigger's host also knows its script object, which a front end
// would raise OnTriggered on.
class kvlDBG_VAR_TRIGGER : public kvlDBG_VAR {
public:
  dsWEAK_PTR<kvlOBJECT> owner;
};

// The class binders of the nine classes, then the step's two global
// functions; true. Without a script system it logs and answers false.
bool kvlGameDbgVarsInit();
// Removes the nine binders and empties the classes' weak handles.
void kvlGameDbgVarsDone();
