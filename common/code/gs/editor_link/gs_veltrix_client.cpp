// The editor-tool link: its script class and its report panel.
#include "gs/editor_link/gs_veltrix_client.h"

#include "common/ap/log/ap_log.h"
#include "common/ds/ds_weak_ref.h"
#include "gs/kvl/gs_kvl_lib.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_runtime.h"
#include "kvl_game/binding/kvl_game_binding.h"

namespace {

dsWEAK_PTR<kvlCLASS> g_class;

// A request to the tool: nothing listens on this platform, so after the
// checks it has no effect.
bool Send(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *, kvlVAL *) {
  if (argc != 1) return context->ReportArgCountMismatch(argc, 1);
  if (!self || !kvlGetNative<gsKVL_VELTRIX>(self)) return kvlReportNullHost(context, self);
  return false;
}

const gsKVL_NATIVE kMembers[] = {
    {gsVELTRIX_SEND_HASH, Send, 1},
};

apREPORT_SECTION_PANEL *MakePanel() { return new gsVELTRIX_PANEL(); }

}  // namespace

void gsVeltrixBind(kvlCLASS &cls) {
  g_class.Set(&cls);
  kvlGameSetHostHooks<gsKVL_VELTRIX>(cls);
  gsKvlBindMembers(cls, kMembers, int32_t(std::size(kMembers)));
}

bool veltrixClientInit() {
  if (kvlSYSTEM *system = kvlGetSystem()) system->AddClassLoadedCallback(gsVELTRIX_CLASS_HASH, gsVeltrixBind);
  apReportRegisterPanel(gsVELTRIX_PANEL_SECTION, &MakePanel);
  return true;
}

void veltrixClientDone() {
  apReportUnregisterPanel(gsVELTRIX_PANEL_SECTION);
  if (kvlSYSTEM *system = kvlGetSystem()) system->RemoveClassLoadedCallback(gsVELTRIX_CLASS_HASH);
  g_class.Reset();
}
