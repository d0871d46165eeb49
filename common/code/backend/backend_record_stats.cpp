// Binding of the playlist statistics record classes: native hooks, member
// tables and the field accessors scripts read and write through.
#include "backend/backend_record_stats.h"

#include <new>

#include "kvl/runtime/kvl_runtime.h"

// The host sizes the runtime reserves: table pointer, then the fields.
static_assert(sizeof(backendPLAYLIST_STAT) == 48, "playlist record host size");
static_assert(sizeof(backendDATA_CENTER_STAT) == 40, "data-centre record host size");

dsWEAK_PTR<kvlCLASS> &backendDataCenterStatClass() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}

dsWEAK_PTR<kvlCLASS> &backendPlaylistStatClass() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}

namespace {

// ---------------------------------------------------------------------------
// Field accessors
// ---------------------------------------------------------------------------

// Field access shared by both records; every accessor clears the pending
// error first and answers whether one is pending afterwards.
template <typename RECORD>
RECORD *HostOf(kvlCONTEXT *context, kvlOBJECT *object) {
  RECORD *record = kvlGetNative<RECORD>(object);
  if (!record) kvlReportNullHost(context, object);
  return record;
}

bool ErrorPending() { return kvlGetNativeError().code != kvlERROR_NONE; }

// Text and object fields read the value's payload as a string or an object
// pointer: a value of another kind is refused with a script error instead of
// being read as one.
bool RefuseValue(kvlOBJECT *object, int32_t memberIndex, const char *expected, const kvlVAL &value) {
  kvlCLASS *cls = object->GetClass();
  const char *tagName = kvlValTagName(value.GetTag());
  return kvlReportRuntimeErrorF("Native var '%s.%s' takes %s, not %s", cls->GetName(), cls->GetMemberName(memberIndex),
                                expected, tagName ? tagName : "an unknown value");
}

template <typename RECORD, int32_t RECORD::*FIELD>
bool GetInt(kvlCONTEXT *context, kvlOBJECT *object, int32_t, kvlVAL *out) {
  kvlClearNativeError();
  if (RECORD *record = HostOf<RECORD>(context, object)) out->SetInt(record->*FIELD);
  return ErrorPending();
}

template <typename RECORD, int32_t RECORD::*FIELD>
bool SetInt(kvlCONTEXT *context, kvlOBJECT *object, int32_t, kvlVAL *value) {
  kvlClearNativeError();
  if (RECORD *record = HostOf<RECORD>(context, object)) record->*FIELD = value->GetInt();
  return ErrorPending();
}

template <typename RECORD, dsSTRING RECORD::*FIELD>
bool GetText(kvlCONTEXT *context, kvlOBJECT *object, int32_t, kvlVAL *out) {
  kvlClearNativeError();
  if (RECORD *record = HostOf<RECORD>(context, object)) out->SetString(dsSTRING(record->*FIELD));
  return ErrorPending();
}

template <typename RECORD, dsSTRING RECORD::*FIELD>
bool SetText(kvlCONTEXT *context, kvlOBJECT *object, int32_t memberIndex, kvlVAL *value) {
  kvlClearNativeError();
  if (RECORD *record = HostOf<RECORD>(context, object)) {
    if (value->GetTag() == kvlVAL_STRING) {
      record->*FIELD = value->GetString();
    } else {
      RefuseValue(object, memberIndex, "a string", *value);
    }
  }
  return ErrorPending();
}

template <typename RECORD, kvlOBJ_REF RECORD::*FIELD>
bool GetObject(kvlCONTEXT *context, kvlOBJECT *object, int32_t, kvlVAL *out) {
  kvlClearNativeError();
  if (RECORD *record = HostOf<RECORD>(context, object)) out->SetObjRef(record->*FIELD);
  return ErrorPending();
}

template <typename RECORD, kvlOBJ_REF RECORD::*FIELD>
bool SetObject(kvlCONTEXT *context, kvlOBJECT *object, int32_t memberIndex, kvlVAL *value) {
  kvlClearNativeError();
  if (RECORD *record = HostOf<RECORD>(context, object)) {
    if (value->GetTag() == kvlVAL_OBJECT) {
      // The new object gains its count before the old one loses its own, so
      // storing the object already held never frees it.
      record->*FIELD = value->GetObjRef();
    } else {
      RefuseValue(object, memberIndex, "an object", *value);
    }
  }
  return ErrorPending();
}

// ---------------------------------------------------------------------------
// Member tables
// ---------------------------------------------------------------------------

constexpr int32_t kReadWrite = 1;

struct DATA_CENTER_STAT_MEMBERS : kvlMEMBER_TABLE {
  int32_t id = -1;
  int32_t playlists = -1;

  DATA_CENTER_STAT_MEMBERS() {
    typedef backendDATA_CENTER_STAT R;
    AddVar(kvlNameHash("id"), GetText<R, &R::id>, SetText<R, &R::id>, kReadWrite, SlotOffset(id));
    AddVar(kvlNameHash("playlists"), GetObject<R, &R::playlists>, SetObject<R, &R::playlists>, kReadWrite,
           SlotOffset(playlists));
  }
};

struct PLAYLIST_STAT_MEMBERS : kvlMEMBER_TABLE {
  int32_t playlist = -1;
  int32_t playersNumber = -1;
  int32_t playersInQueue = -1;
  int32_t PlayersInGame = -1;
  int32_t sessions = -1;

  PLAYLIST_STAT_MEMBERS() {
    typedef backendPLAYLIST_STAT R;
    AddVar(kvlNameHash("playlist"), GetText<R, &R::playlist>, SetText<R, &R::playlist>, kReadWrite,
           SlotOffset(playlist));
    AddVar(kvlNameHash("playersNumber"), GetInt<R, &R::playersNumber>, SetInt<R, &R::playersNumber>, kReadWrite,
           SlotOffset(playersNumber));
    AddVar(kvlNameHash("playersInQueue"), GetInt<R, &R::playersInQueue>, SetInt<R, &R::playersInQueue>, kReadWrite,
           SlotOffset(playersInQueue));
    AddVar(kvlNameHash("PlayersInGame"), GetInt<R, &R::PlayersInGame>, SetInt<R, &R::PlayersInGame>, kReadWrite,
           SlotOffset(PlayersInGame));
    AddVar(kvlNameHash("sessions"), GetInt<R, &R::sessions>, SetInt<R, &R::sessions>, kReadWrite,
           SlotOffset(sessions));
  }
};

// Built on first use (thread-safe statics), released at exit.
DATA_CENTER_STAT_MEMBERS &DataCenterStatMembers() {
  static DATA_CENTER_STAT_MEMBERS table;
  return table;
}

PLAYLIST_STAT_MEMBERS &PlaylistStatMembers() {
  static PLAYLIST_STAT_MEMBERS table;
  return table;
}

// ---------------------------------------------------------------------------
// Native hooks
// ---------------------------------------------------------------------------

template <typename RECORD>
bool ConstructDefault(kvlCONTEXT *, kvlOBJECT *object) {
  new (object->GetHostBlock()) RECORD();
  object->ChangeFlags(kvlOBJ_HAS_HOST, true);
  return false;
}

template <typename RECORD>
uint32_t HostSize() {
  return sizeof(RECORD);
}

uint32_t HostAlign() { return 8; }

// The record classes need nothing more at creation: the hook keeps the object
// alive while it runs and lets the runtime initialise the variables.
bool OnCreated(kvlOBJECT *object) {
  const kvlOBJ_REF hold = kvlObjRefMake(object);
  return false;
}

template <typename RECORD, typename TABLE>
void Bind(kvlCLASS &cls, dsWEAK_PTR<kvlCLASS> &classPtr, TABLE &table) {
  classPtr.Set(&cls);
  cls.SetNativeHooks(ConstructDefault<RECORD>, HostSize<RECORD>, HostAlign);
  cls.SetCreateHook(OnCreated);
  kvlBindMemberTable(table, cls);
}

void ReleaseClass(uint32_t classHash, dsWEAK_PTR<kvlCLASS> &classPtr) {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) return;
  system->RemoveClassLoadedCallback(classHash);
  classPtr.Reset();
}

}  // namespace

void backendBindDataCenterStat(kvlCLASS &cls) {
  Bind<backendDATA_CENTER_STAT>(cls, backendDataCenterStatClass(), DataCenterStatMembers());
}

void backendBindPlaylistStat(kvlCLASS &cls) {
  Bind<backendPLAYLIST_STAT>(cls, backendPlaylistStatClass(), PlaylistStatMembers());
}

void backendReleaseDataCenterStatClass() {
  ReleaseClass(backendDATA_CENTER_STAT_CLASS_HASH, backendDataCenterStatClass());
}

void backendReleasePlaylistStatClass() {
  ReleaseClass(backendPLAYLIST_STAT_CLASS_HASH, backendPlaylistStatClass());
}
