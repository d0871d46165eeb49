// The script tag manager, the current-manager list that scanners read, the
// level-destroyed cleanup, and the TagManager and TimeInfo classes.
#include "gs/kvl/gs_kvl_tag_manager.h"

#include <cstring>
#include <iterator>
#include <new>

#include "common/ap/log/ap_log.h"
#include "gs/kvl/gs_kvl_lib.h"
#include "gs/scene/lvl_destroy_callbacks.h"
#include "gs/scene/scn_inst.h"
#include "kvl/runtime/kvl_array.h"
#include "kvl/runtime/kvl_runtime.h"
#include "kvl_game/binding/kvl_game_binding.h"

namespace {

// ---------------------------------------------------------------------------
// The live managers
// ---------------------------------------------------------------------------

/*
  Every live manager in the order made; the last is current. A manager
  leaves the list when its script object dies, so destroying an older one
  never takes the current one away, and destroying the current one hands
  over to the one made before it. Acquire and leave both hold the list's
  lock, so a reader never counts a manager that is being freed.
*/
struct LIVE_MANAGERS {
  LIVE_MANAGERS() { osInitCriticalSection(&lock); }
  osCRITICAL_SECTION lock;
  dsARRAY<gsKVL_TAG_MANAGER *> managers;
};
LIVE_MANAGERS &Live() {
  static LIVE_MANAGERS live;
  return live;
}

void Join(gsKVL_TAG_MANAGER *manager) {
  osCRITICAL_SECTION_LOCK hold(&Live().lock);
  Live().managers.Add(manager);
}

void Leave(gsKVL_TAG_MANAGER *manager) {
  osCRITICAL_SECTION_LOCK hold(&Live().lock);
  dsARRAY<gsKVL_TAG_MANAGER *> &list = Live().managers;
  for (int32_t i = list.Length() - 1; i >= 0; --i)
    if (list[i] == manager) {
      list.RemoveAt(i);  // keeps the order of the others
      return;
    }
}

gsKVL_TAG_ACTORS g_actors;

int32_t CompareTags(const dsSTRING &a, const dsSTRING &b) { return std::strcmp(a.CStr(), b.CStr()); }

bool IsLiveObject(const kvlVAL &v) {
  return v.GetTag() == kvlVAL_OBJECT && v.GetObject() && !v.GetObject()->IsDisposed();
}

bool SameObject(const kvlVAL &v, const kvlOBJ_REF &object) {
  return v.GetTag() == kvlVAL_OBJECT && v.GetObject() == object.Get();
}

// Whether a tagged element outlives a level.
bool SurvivesLevel(const kvlVAL &v) {
  if (!IsLiveObject(v)) return false;
  kvlOBJECT *object = v.GetObject();
  if (!g_actors.isActor || !g_actors.isActor(object)) return true;
  const scnINST *instance = g_actors.actorInstance ? g_actors.actorInstance(object) : nullptr;
  return instance && (instance->flags & scnINST_KEEP_TAGS_ON_LEVEL_DESTROY);
}

}  // namespace

// ---------------------------------------------------------------------------
// gsKVL_TAG_MANAGER
// ---------------------------------------------------------------------------

gsKVL_TAG_MANAGER::gsKVL_TAG_MANAGER() { osInitCriticalSection(&lock); }

gsKVL_TAG_MANAGER::~gsKVL_TAG_MANAGER() { osDeleteCriticalSection(&lock); }

void gsKVL_TAG_MANAGER::Release() {
  if (count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

int32_t gsKVL_TAG_MANAGER::Find(const dsSTRING &tag, bool &found) const {
  int32_t low = 0, high = entries.Length();
  found = false;
  while (low != high) {
    const int32_t middle = (low + high) / 2;
    const int32_t order = CompareTags(entries[middle].tag, tag);
    if (order < 0) {
      low = middle + 1;
    } else if (order > 0) {
      high = middle;
    } else {
      found = true;
      return middle;
    }
  }
  return low;
}

void gsKVL_TAG_MANAGER::Add(const kvlOBJ_REF &object, const dsSTRING &tag) {
  osCRITICAL_SECTION_LOCK hold(&lock);
  bool found;
  const int32_t at = Find(tag, found);
  if (!found) entries.Insert(at, ENTRY{tag, kvlOBJ_REF()});
  ENTRY &entry = entries[at];
  if (entry.array.IsDead()) {
    kvlTYPE_INFO objectType;
    kvlSYSTEM *system = kvlGetSystem();
    objectType.InitClass(system ? system->GetObjectClass() : nullptr);
    entry.array = kvlArrayCreateOfType(objectType);
  }
  if (kvlARRAY *items = kvlArrayFromRef(entry.array)) {
    kvlVAL value;
    value.SetObjRef(object);
    items->Append(value);
  }
}

void gsKVL_TAG_MANAGER::Remove(const kvlOBJ_REF &object, const dsSTRING &tag) {
  osCRITICAL_SECTION_LOCK hold(&lock);
  bool found;
  const int32_t at = Find(tag, found);
  if (!found) return;
  kvlARRAY *items = kvlArrayFromRef(entries[at].array);
  if (!items) return;
  for (int32_t i = 0; i < items->Count(); ++i)
    if (SameObject(*items->At(i), object)) {
      items->RemoveRange(i, 1);
      return;
    }
}

kvlOBJ_REF gsKVL_TAG_MANAGER::GetArray(const dsSTRING &tag) {
  osCRITICAL_SECTION_LOCK hold(&lock);
  bool found;
  const int32_t at = Find(tag, found);
  return found ? entries[at].array : kvlOBJ_REF();
}

bool gsKVL_TAG_MANAGER::Has(const kvlOBJ_REF &object, const dsSTRING &tag) {
  osCRITICAL_SECTION_LOCK hold(&lock);
  bool found;
  const int32_t at = Find(tag, found);
  kvlARRAY *items = found ? kvlArrayFromRef(entries[at].array) : nullptr;
  if (!items) return false;
  for (int32_t i = 0; i < items->Count(); ++i)
    if (SameObject(*items->At(i), object)) return true;
  return false;
}

void gsKVL_TAG_MANAGER::Clear() {
  osCRITICAL_SECTION_LOCK hold(&lock);
  entries.Clear();
}

bool gsKVL_TAG_MANAGER::GetNatives(const dsSTRING &tag, dsARRAY<kvlNATIVE_HOST *> &out) {
  osCRITICAL_SECTION_LOCK hold(&lock);
  out.Clear();
  bool found;
  const int32_t at = Find(tag, found);
  if (!found) return false;
  // Read without taking counts: script objects are counted only on the
  // script thread, and the array's own references keep them alive while the
  // lock is held.
  kvlARRAY *items = entries[at].array.IsNull() ? nullptr : kvlGetNative<kvlARRAY>(entries[at].array.Get());
  if (!items) return true;
  out.Reserve(items->Count());
  for (int32_t i = 0; i < items->Count(); ++i) {
    const kvlVAL &v = *items->At(i);
    if (!IsLiveObject(v)) continue;
    kvlOBJECT *object = v.GetObject();
    if (!(object->GetFlags() & kvlOBJ_HAS_HOST)) continue;
    if (kvlNATIVE_HOST *host = object->GetHost()) out.Add(host);
  }
  return true;
}

void gsKVL_TAG_MANAGER::DropLevelObjects() {
  osCRITICAL_SECTION_LOCK hold(&lock);
  for (int32_t e = 0; e < entries.Length();) {
    kvlARRAY *items = kvlArrayFromRef(entries[e].array);
    if (items) {
      for (int32_t i = 0; i < items->Count();) {
        if (SurvivesLevel(*items->At(i))) {
          ++i;
          continue;
        }
        // The last element takes the dropped one's place and is examined next.
        const int32_t last = items->Count() - 1;
        if (i != last) {
          kvlVAL moved;
          moved.Assign(*items->At(last));
          items->SetAt(i, moved);
        }
        items->PopBack();
      }
    }
    if (!items || items->Count() == 0)
      entries.RemoveAt(e);
    else
      ++e;
  }
}

int32_t gsKVL_TAG_MANAGER::EntryCount() {
  osCRITICAL_SECTION_LOCK hold(&lock);
  return entries.Length();
}

dsSTRING gsKVL_TAG_MANAGER::TagAt(int32_t index) {
  osCRITICAL_SECTION_LOCK hold(&lock);
  return index >= 0 && index < entries.Length() ? entries[index].tag : dsSTRING();
}

gsKVL_TAG_MANAGER *gsKvlAcquireTagManager() {
  osCRITICAL_SECTION_LOCK hold(&Live().lock);
  const dsARRAY<gsKVL_TAG_MANAGER *> &list = Live().managers;
  if (list.Length() == 0) return nullptr;
  gsKVL_TAG_MANAGER *current = list[list.Length() - 1];
  current->AddRef();
  return current;
}

void gsKvlSetTagActors(const gsKVL_TAG_ACTORS &actors) { g_actors = actors; }

// ---------------------------------------------------------------------------
// The TagManager class
// ---------------------------------------------------------------------------

gsKVL_TAG_MANAGER_HOST::gsKVL_TAG_MANAGER_HOST() : record(new gsKVL_TAG_MANAGER) { Join(record); }

gsKVL_TAG_MANAGER_HOST::~gsKVL_TAG_MANAGER_HOST() {
  Leave(record);
  // The tagged objects are let go here, on the script thread; a reader that
  // still holds a count sees an empty table until it releases.
  record->Clear();
  record->Release();
}

dsWEAK_PTR<kvlCLASS> &gsKvlTagManagerClass() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}

dsWEAK_PTR<kvlCLASS> &gsKvlTimeInfoClass() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}

namespace {

#define gsKVL_TAG_THUNK(name, n)                                                            \
  bool name(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result) { \
    if (argc != (n)) return context->ReportArgCountMismatch(argc, (n));                     \
    gsKVL_TAG_MANAGER_HOST *host =                                                          \
        self && !self->IsDisposed() ? kvlGetNative<gsKVL_TAG_MANAGER_HOST>(self) : nullptr; \
    if (!host) return kvlReportNullHost(context, self);                                     \
    kvlClearNativeError();                                                                  \
    gsKVL_TAG_MANAGER &manager = *host->record;                                             \
    (void)args;                                                                             \
    (void)result;

#define gsKVL_TAG_THUNK_END                  \
  return kvlGetNativeError().code != 0; \
  }

kvlOBJ_REF ObjectArg(const kvlVAL &v) {
  return v.GetTag() == kvlVAL_OBJECT ? kvlObjRefMake(v.GetObject()) : kvlOBJ_REF();
}
dsSTRING TagArg(const kvlVAL &v) { return v.GetTag() == kvlVAL_STRING ? v.GetString() : dsSTRING(); }

gsKVL_TAG_THUNK(TagAdd, 2)
manager.Add(ObjectArg(args[0]), TagArg(args[1]));
gsKVL_TAG_THUNK_END

gsKVL_TAG_THUNK(TagRemove, 2)
manager.Remove(ObjectArg(args[0]), TagArg(args[1]));
gsKVL_TAG_THUNK_END

gsKVL_TAG_THUNK(TagGetArray, 1)
result->SetObjRef(manager.GetArray(TagArg(args[0])));
gsKVL_TAG_THUNK_END

gsKVL_TAG_THUNK(TagHas, 2)
result->SetBool(manager.Has(ObjectArg(args[0]), TagArg(args[1])));
gsKVL_TAG_THUNK_END

gsKVL_TAG_THUNK(TagClear, 0)
manager.Clear();
gsKVL_TAG_THUNK_END

const gsKVL_NATIVE kTagMembers[] = {
    {gsKVL_TAG_MANAGER_ADD_HASH, TagAdd, 2, "v:os"},
    {gsKVL_TAG_MANAGER_REMOVE_HASH, TagRemove, 2, "v:os"},
    {gsKVL_TAG_MANAGER_HAS_HASH, TagHas, 2, "b:os"},
    {gsKVL_TAG_MANAGER_GET_ARRAY_HASH, TagGetArray, 1, "o:s"},
    {gsKVL_TAG_MANAGER_CLEAR_HASH, TagClear, 0, "v"},
};

void BindTagManager(kvlCLASS &cls) {
  gsKvlTagManagerClass().Set(&cls);
  kvlGameSetHostHooks<gsKVL_TAG_MANAGER_HOST>(cls);
  gsKvlBindMembers(cls, kTagMembers, int32_t(std::size(kTagMembers)));
  cls.CheckUnboundNatives();  // what the script declares and no table binds
}

void BindTimeInfo(kvlCLASS &cls) {
  gsKvlTimeInfoClass().Set(&cls);
  kvlGameSetHostHooks<gsKVL_TIME_INFO_HOST>(cls);
}

void DropLevelObjectsOfCurrent() {
  if (gsKVL_TAG_MANAGER *current = gsKvlAcquireTagManager()) {
    current->DropLevelObjects();
    current->Release();
  }
}

int32_t g_levelCallback = 0;

}  // namespace

bool gsKvlTagManagerInit() {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) {
    apLOG(apLOG_LEVEL_ERROR, "kvl", "TagManager can't be registered: the script system is not running");
    return false;
  }
  system->AddClassLoadedCallback(gsKVL_TAG_MANAGER_CLASS_HASH, BindTagManager);
  if (!g_levelCallback) g_levelCallback = lvlRegisterOnDestroyLevel(DropLevelObjectsOfCurrent);
  return true;
}

void gsKvlTagManagerDone() {
  if (g_levelCallback) lvlUnregisterOnDestroyLevel(g_levelCallback);
  g_levelCallback = 0;
  kvlGameUnbindClass(gsKVL_TAG_MANAGER_CLASS_HASH, gsKvlTagManagerClass());
}

bool gsKvlTimeInfoInit() {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) {
    apLOG(apLOG_LEVEL_ERROR, "kvl", "TimeInfo can't be registered: the script system is not running");
    return false;
  }
  system->AddClassLoadedCallback(gsKVL_TIME_INFO_CLASS_HASH, BindTimeInfo);
  return true;
}

void gsKvlTimeInfoDone() { kvlGameUnbindClass(gsKVL_TIME_INFO_CLASS_HASH, gsKvlTimeInfoClass()); }
