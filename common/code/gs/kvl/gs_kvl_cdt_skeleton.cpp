// The CdtSkeleton script class.
#include "gs/kvl/gs_kvl_cdt_skeleton.h"

#include <cstring>
#include <iterator>
#include <new>

#include "common/ap/log/ap_log.h"
#include "gs/kvl/gs_kvl_lib.h"
#include "kvl/runtime/kvl_array.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_runtime.h"
#include "kvl_game/binding/kvl_game_binding.h"

int32_t gsKVL_CDT_SKELETON::Nearest(const m3dV &point) const {
  float best = 2000000.0f;
  int32_t found = -1;
  for (int32_t i = 0; i < parts.Length(); ++i) {
    if (!parts[i].positionValid) continue;
    const float dx = parts[i].position.x - point.x, dy = parts[i].position.y - point.y,
                dz = parts[i].position.z - point.z;
    const float d = dx * dx + dy * dy + dz * dz;
    if (d < best) {
      best = d;
      found = i;
    }
  }
  return found;
}

int32_t gsKVL_CDT_SKELETON::Find(const char *name) const {
  for (int32_t i = 0; i < parts.Length(); ++i)
    if (strcmp(parts[i].name.CStr(), name ? name : "") == 0) return i;
  return -1;
}

dsWEAK_PTR<kvlCLASS> &gsKvlCdtSkeletonClass() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}

namespace {

#define gsKVL_THUNK_ARGS kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result
// The common start: the count, the host, the cleared error; `skeleton` is
// null once the entity is gone.
#define gsKVL_SKELETON_MEMBER(n)                                                                   \
  if (argc != (n)) return context->ReportArgCountMismatch(argc, (n));                              \
  gsKVL_CDT_SKELETON_HOST *host =                                                                  \
      self && !self->IsDisposed() ? kvlGetNative<gsKVL_CDT_SKELETON_HOST>(self) : nullptr;         \
  if (!host) return kvlReportNullHost(context, self);                                              \
  kvlClearNativeError();                                                                           \
  gsKVL_CDT_SKELETON *skeleton = host->skeleton.Get();                                             \
  (void)args;                                                                                      \
  (void)result

bool Done() { return kvlGetNativeError().code != 0; }
const char *Text(const kvlVAL &value) { return value.GetTag() == kvlVAL_STRING ? value.GetString().CStr() : ""; }
const gsKVL_CDT_PART *PartAt(const gsKVL_CDT_SKELETON *skeleton, int32_t index) {
  return skeleton && index >= 0 && index < skeleton->parts.Length() ? &skeleton->parts[index] : nullptr;
}
void SetPosition(kvlVAL *result, const gsKVL_CDT_PART *part) {
  result->SetObjRef(part ? gsKvlMakeVector3d(part->position) : kvlOBJ_REF());
}

bool NearestPart(gsKVL_THUNK_ARGS) {
  gsKVL_SKELETON_MEMBER(1);
  m3dV point;
  result->SetInt(skeleton && gsKvlReadVector3d(args[0], point) ? skeleton->Nearest(point) : -1);
  return Done();
}
bool PositionByName(gsKVL_THUNK_ARGS) {
  gsKVL_SKELETON_MEMBER(1);
  SetPosition(result, skeleton ? PartAt(skeleton, skeleton->Find(Text(args[0]))) : nullptr);
  return Done();
}
bool PositionByIndex(gsKVL_THUNK_ARGS) {
  gsKVL_SKELETON_MEMBER(1);
  SetPosition(result, PartAt(skeleton, args[0].GetInt()));
  return Done();
}
// A transform of the part's orientation at its current position; null without
// a part, or while its position can't be read.
void SetTransform(kvlVAL *result, const gsKVL_CDT_PART *part) {
  const auto make = gsKvlValueHooks().makeTransform;
  result->SetObjRef(part && part->positionValid && make ? make(part->axes, part->position) : kvlOBJ_REF());
}
bool TransformByIndex(gsKVL_THUNK_ARGS) {
  gsKVL_SKELETON_MEMBER(1);
  SetTransform(result, PartAt(skeleton, args[0].GetInt()));
  return Done();
}
bool TransformByName(gsKVL_THUNK_ARGS) {
  gsKVL_SKELETON_MEMBER(1);
  SetTransform(result, skeleton ? PartAt(skeleton, skeleton->Find(Text(args[0]))) : nullptr);
  return Done();
}
bool FlagBits(gsKVL_THUNK_ARGS) {
  gsKVL_SKELETON_MEMBER(1);
  int32_t bits[64];
  int32_t count = 0;
  if (const gsKVL_CDT_PART *part = PartAt(skeleton, args[0].GetInt()))
    for (int32_t b = 0; b < 64; ++b)
      if (part->flags & (uint64_t(1) << b)) bits[count++] = b;
  result->SetObjRef(gsKvlMakeIntArray(bits, count));
  return Done();
}
bool PartNames(gsKVL_THUNK_ARGS) {
  gsKVL_SKELETON_MEMBER(0);
  if (!skeleton) {
    result->SetObjRef(kvlOBJ_REF());
    return Done();
  }
  kvlTYPE_INFO text;
  text.InitString();
  kvlOBJ_REF array = kvlArrayCreateOfType(text);
  if (kvlARRAY *items = kvlArrayFromRef(array)) {
    items->Reserve(skeleton->parts.Length());
    for (const gsKVL_CDT_PART &part : skeleton->parts) {
      kvlVAL name;
      name.SetString(part.name.CStr());
      items->Append(name);
    }
  }
  result->SetObjRef(array);
  return Done();
}
bool SetScalar(gsKVL_THUNK_ARGS) {
  gsKVL_SKELETON_MEMBER(1);
  const float value = args[0].GetTag() == kvlVAL_INT ? float(args[0].GetInt()) : args[0].GetFloat();
  if (skeleton)
    for (gsKVL_CDT_PART &part : skeleton->parts) part.scalar = value;
  return Done();
}

const gsKVL_NATIVE kMembers[] = {
    {0xca0ef6c7, NearestPart, 1, "i:" gsKVL_SIG_VECTOR_3D},
    {0x499fc7f4, TransformByIndex, 1, gsKVL_SIG_TRANSFORM ":i"},
    {0x46ba2516, TransformByName, 1, gsKVL_SIG_TRANSFORM ":s"},
    {0x1e2b916f, PositionByName, 1, gsKVL_SIG_VECTOR_3D ":s"},
    {0xdae5278c, PositionByIndex, 1, gsKVL_SIG_VECTOR_3D ":i"},
    {0x975150f2, FlagBits, 1, gsKVL_SIG_ARRAY ":i"},
    {0xf66eb084, PartNames, 0, gsKVL_SIG_ARRAY},
    {0x0b072626, SetScalar, 1, "v:f"},
};

}  // namespace

void gsKvlCdtSkeletonBind(kvlCLASS &cls) {
  gsKvlCdtSkeletonClass().Set(&cls);
  kvlGameSetHostHooks<gsKVL_CDT_SKELETON_HOST>(cls);
  gsKvlBindMembers(cls, kMembers, int32_t(std::size(kMembers)));
  cls.CheckUnboundNatives();  // what the script declares and no table binds
}

bool gsKvlCdtSkeletonInit() {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) {
    apLOG(apLOG_LEVEL_ERROR, "kvl", "CdtSkeleton can't be registered: the script system is not running");
    return false;
  }
  system->AddClassLoadedCallback(gsKVL_CDT_SKELETON_CLASS_HASH, gsKvlCdtSkeletonBind);
  return true;
}

void gsKvlCdtSkeletonDone() {
  if (kvlSYSTEM *system = kvlGetSystem()) system->RemoveClassLoadedCallback(gsKVL_CDT_SKELETON_CLASS_HASH);
  gsKvlCdtSkeletonClass().Reset();
}

kvlOBJ_REF gsKvlMakeCdtSkeleton(gsKVL_CDT_SKELETON &skeleton) {
  gsKVL_CDT_SKELETON *target = &skeleton;
  return gsKvlMakeHosted(gsKvlCdtSkeletonClass(), [target](kvlCONTEXT *, kvlOBJECT *object) {
    gsKVL_CDT_SKELETON_HOST *host = new (object->GetHostBlock()) gsKVL_CDT_SKELETON_HOST;
    host->skeleton.Set(target);
    object->ChangeFlags(kvlOBJ_HAS_HOST, true);
    return false;
  });
}
