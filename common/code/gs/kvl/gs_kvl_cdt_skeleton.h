// CdtSkeleton: the script view of an entity's collision skeleton, the named
// parts with a position and a 64-bit flag word each.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "common/ds/ds_weak_ref.h"
#include "common/m3d/m3d_v.h"
#include "kvl/runtime/kvl_object.h"

class kvlCLASS;

constexpr uint32_t gsKVL_CDT_SKELETON_CLASS_HASH = 0x76a645a4u;  // "CdtSkeleton"

// One collision part: its name, its orientation, its current position (positionValid false
// while it can't be read), its flag bits and the scalar setting scripts hand
// to every part.
struct gsKVL_CDT_PART {
  dsSTRING name;
  m3dV position{0, 0, 0};
  m3dV axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // the orientation: right, up, forward
  bool positionValid = true;
  uint64_t flags = 0;
  float scalar = 0.0f;
};

/*
  gsKVL_CDT_SKELETON: the parts of one entity's collision skeleton, in part
  order. Script objects observe it weakly: it dies with its entity.
*/
class gsKVL_CDT_SKELETON : public dsWEAK_TARGET {
public:
  dsARRAY<gsKVL_CDT_PART> parts;

  // The index of the part nearest to the point: the first of equal ones, and
  // none (-1) at a squared distance of 2,000,000 or more.
  int32_t Nearest(const m3dV &point) const;
  // The index of the part of that name, -1 when there is none.
  int32_t Find(const char *name) const;
};

class gsKVL_CDT_SKELETON_HOST : public kvlNATIVE_HOST {
public:
  dsWEAK_PTR<gsKVL_CDT_SKELETON> skeleton;
};

bool gsKvlCdtSkeletonInit();
void gsKvlCdtSkeletonDone();
void gsKvlCdtSkeletonBind(kvlCLASS &cls);
dsWEAK_PTR<kvlCLASS> &gsKvlCdtSkeletonClass();

// A new CdtSkeleton object observing the skeleton; null when the class is not
// loaded.
kvlOBJ_REF gsKvlMakeCdtSkeleton(gsKVL_CDT_SKELETON &skeleton);
