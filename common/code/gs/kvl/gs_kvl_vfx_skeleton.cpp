// The VfxSkeleton script class and the bone switches behind it.
#include "gs/kvl/gs_kvl_vfx_skeleton.h"

#include <iterator>
#include <new>

#include "common/ap/log/ap_log.h"
#include "gs/kvl/gs_kvl_lib.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_runtime.h"
#include "kvl_game/binding/kvl_game_binding.h"

namespace {

void SetSwitch(gsKVL_VFX_SKELETON &skeleton, int32_t tag, bool on, uint8_t gsKVL_VFX_BONE::*which) {
  if (tag < 0 || tag > 63) return;
  const uint64_t bit = uint64_t(1) << tag;
  for (gsKVL_VFX_BONE &bone : skeleton.bones)
    if (bone.tags & bit) bone.*which = on ? 1 : 0;
}

}  // namespace

void gsKvlVfxBonesSetFirstSwitch(gsKVL_VFX_SKELETON &skeleton, int32_t tag, bool on) {
  SetSwitch(skeleton, tag, on, &gsKVL_VFX_BONE::firstSwitch);
}

void gsKvlVfxBonesSetSecondSwitch(gsKVL_VFX_SKELETON &skeleton, int32_t tag, bool on) {
  SetSwitch(skeleton, tag, on, &gsKVL_VFX_BONE::secondSwitch);
}

dsWEAK_PTR<kvlCLASS> &gsKvlVfxSkeletonClass() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}

namespace {

template <bool kSecond, bool kOn>
bool Switch(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *) {
  if (argc != 1) return context->ReportArgCountMismatch(argc, 1);
  gsKVL_VFX_SKELETON_HOST *host =
      self && !self->IsDisposed() ? kvlGetNative<gsKVL_VFX_SKELETON_HOST>(self) : nullptr;
  if (!host) return kvlReportNullHost(context, self);
  kvlClearNativeError();
  gsKVL_VFX_SKELETON *skeleton = host->skeleton.Get();
  if (!skeleton) return false;  // the effect is gone: nothing to switch
  const int32_t tag = args[0].GetInt();
  if (kSecond) gsKvlVfxBonesSetSecondSwitch(*skeleton, tag, kOn);
  else gsKvlVfxBonesSetFirstSwitch(*skeleton, tag, kOn);
  return kvlGetNativeError().code != 0;
}

// The tag is the bone-tag enumeration ("cdtBONE_TAG"), checked by its name.
#define BONE_TAG "v:[cdtBONE_TAG=f4267819]"
const gsKVL_NATIVE kMembers[] = {
    {0x1f14b246, Switch<false, true>, 1, BONE_TAG},
    {0xbabf9411, Switch<false, false>, 1, BONE_TAG},
    {0x79ffd148, Switch<true, true>, 1, BONE_TAG},
    {0xe5ac2689, Switch<true, false>, 1, BONE_TAG},
};
#undef BONE_TAG

}  // namespace

void gsKvlVfxSkeletonBind(kvlCLASS &cls) {
  gsKvlVfxSkeletonClass().Set(&cls);
  kvlGameSetHostHooks<gsKVL_VFX_SKELETON_HOST>(cls);
  gsKvlBindMembers(cls, kMembers, int32_t(std::size(kMembers)));
  cls.CheckUnboundNatives();  // what the script declares and no table binds
}

bool gsKvlVfxSkeletonInit() {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) {
    apLOG(apLOG_LEVEL_ERROR, "kvl", "VfxSkeleton can't be registered: the script system is not running");
    return false;
  }
  system->AddClassLoadedCallback(gsKVL_VFX_SKELETON_CLASS_HASH, gsKvlVfxSkeletonBind);
  return true;
}

void gsKvlVfxSkeletonDone() {
  if (kvlSYSTEM *system = kvlGetSystem()) system->RemoveClassLoadedCallback(gsKVL_VFX_SKELETON_CLASS_HASH);
  gsKvlVfxSkeletonClass().Reset();
}

kvlOBJ_REF gsKvlMakeVfxSkeleton(gsKVL_VFX_SKELETON &skeleton) {
  gsKVL_VFX_SKELETON *target = &skeleton;
  return gsKvlMakeHosted(gsKvlVfxSkeletonClass(), [target](kvlCONTEXT *, kvlOBJECT *object) {
    gsKVL_VFX_SKELETON_HOST *host = new (object->GetHostBlock()) gsKVL_VFX_SKELETON_HOST;
    host->skeleton.Set(target);
    object->ChangeFlags(kvlOBJ_HAS_HOST, true);
    return false;
  });
}
