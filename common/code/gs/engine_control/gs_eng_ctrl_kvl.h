// Engine control's script side: the class "EngineControl", its native part
// (a counted engine control object, and the target of engine notifications),
// its natives, and the one global object "kvlEngineCtrl" made when the class
// loads.
#pragma once

#include <cstdint>

#include "common/ds/ds_name_hash.h"
#include "common/ds/ds_weak_ref.h"
#include "gs/engine_control/gs_eng_ctrl.h"
#include "kvl/runtime/kvl_object.h"

class kvlCLASS;

constexpr uint32_t gsENG_CTRL_CLASS_HASH = kvlNameHash("EngineControl");
// The name scripts find the global object by.
constexpr const char *gsENG_CTRL_OBJECT_NAME = "kvlEngineCtrl";

// Natives of the class.
constexpr uint32_t gsENG_CTRL_CAN_LOAD_LEVEL_HASH = kvlNameHash("CanLoadLevel");  // (string) : bool
constexpr uint32_t gsENG_CTRL_LOAD_LEVEL_HASH = kvlNameHash("LoadLevel");         // (string)
constexpr uint32_t gsENG_CTRL_RUN_COMMANDS_HASH = kvlNameHash("RunCommandList");  // (List<string>, bool)

/*
  gsKVL_ENG_CTRL: the native part of an engine-control object. Holds one
  count on the engine control object and turns its notifications into calls
  of the script members of those hashes (a member scripts do not define is
  skipped). Dies with the script object, which clears engine control's weak
  pointer to it.
*/
class gsKVL_ENG_CTRL : public kvlNATIVE_HOST, public gsENG_CTRL_SCRIPT {
public:
  gsKVL_ENG_CTRL(kvlOBJECT *owner, gsENG_CTRL *control);
  ~gsKVL_ENG_CTRL() override;
  void CallMember(uint32_t memberHash, const gsENG_CTRL_ARGS &args) override;

  kvlOBJECT *owner;
  gsENG_CTRL *control;
};

// The argument count of a notification member (-1 for a hash that is none).
int32_t gsEngCtrlMemberArgCount(uint32_t memberHash);

// Binder and object maker, registered by gsEngCtrlInit under the class hash
// in this order; done by gsEngCtrlDone.
void gsKvlEngCtrlBind(kvlCLASS &cls);
void gsKvlEngCtrlMakeObject(kvlCLASS &cls);
void gsKvlEngCtrlRegister();
void gsKvlEngCtrlUnregister();
// The global object, null until the class loaded.
const kvlOBJ_REF &gsKvlEngCtrlObject();
