// VfxSkeleton: the script class through which scripts switch the two per-bone
// switches of an effect skeleton's bones by bone tag.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_name_hash.h"
#include "common/ds/ds_weak_ref.h"
#include "kvl/runtime/kvl_object.h"

class kvlCLASS;

constexpr uint32_t gsKVL_VFX_SKELETON_CLASS_HASH = kvlNameHash("VfxSkeleton");

// One effect bone: its tag mask (bit t set when it carries tag t, 0 to 63) and
// its two switches, 0 or 1.
struct gsKVL_VFX_BONE {
  uint64_t tags = 0;
  uint8_t firstSwitch = 0;
  uint8_t secondSwitch = 0;
};

/*
  gsKVL_VFX_SKELETON: the bone list an effect that follows a skeleton keeps.
  Script objects observe it weakly, so the effect may die first.
*/
class gsKVL_VFX_SKELETON : public dsWEAK_TARGET {
public:
  dsARRAY<gsKVL_VFX_BONE> bones;
};

// Sets the switch to on (1) or off (0) on every bone carrying the tag, in list
// order; a tag outside 0..63 matches no bone.
void gsKvlVfxBonesSetFirstSwitch(gsKVL_VFX_SKELETON &skeleton, int32_t tag, bool on);
void gsKvlVfxBonesSetSecondSwitch(gsKVL_VFX_SKELETON &skeleton, int32_t tag, bool on);

// The native part of a VfxSkeleton object: the observed skeleton, empty for an
// object a script made itself.
class gsKVL_VFX_SKELETON_HOST : public kvlNATIVE_HOST {
public:
  dsWEAK_PTR<gsKVL_VFX_SKELETON> skeleton;
};

// Registers the binder with the live script system (false, logged, when there
// is none); shutdown removes it and forgets the class.
bool gsKvlVfxSkeletonInit();
void gsKvlVfxSkeletonDone();
void gsKvlVfxSkeletonBind(kvlCLASS &cls);
dsWEAK_PTR<kvlCLASS> &gsKvlVfxSkeletonClass();

// A new VfxSkeleton object observing the skeleton; null when the class is not
// loaded.
kvlOBJ_REF gsKvlMakeVfxSkeleton(gsKVL_VFX_SKELETON &skeleton);
