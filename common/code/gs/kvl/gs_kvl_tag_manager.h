// The script tag manager: scripts attach text tags to script objects and find
// the objects of a tag again; scanners on other threads read the tagged
// objects' native parts. Also the TimeInfo class registration.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_name_hash.h"
#include "common/ds/ds_string.h"
#include "common/ds/ds_weak_ref.h"
#include "kvl/runtime/kvl_object.h"

class kvlCLASS;
class scnINST;

constexpr uint32_t gsKVL_TAG_MANAGER_CLASS_HASH = kvlNameHash("TagManager");  // 0x53F4EBF4
constexpr uint32_t gsKVL_TIME_INFO_CLASS_HASH = kvlNameHash("TimeInfo");      // 0x18D527B3
// The tag manager's members as scripts know them: Add (object, tag),
// Remove (object, tag), Has (object, tag) -> bool, the array of a tag
// (tag) -> object, and Clear.
constexpr uint32_t gsKVL_TAG_MANAGER_ADD_HASH = 0xbfe08382u;
constexpr uint32_t gsKVL_TAG_MANAGER_REMOVE_HASH = 0x2c6397deu;
constexpr uint32_t gsKVL_TAG_MANAGER_HAS_HASH = 0x80524144u;
constexpr uint32_t gsKVL_TAG_MANAGER_GET_ARRAY_HASH = 0x5268e315u;
constexpr uint32_t gsKVL_TAG_MANAGER_CLEAR_HASH = kvlNameHash("Clear");

/*
  gsKVL_TAG_MANAGER: a table from tag to a script array of the tagged
  objects, kept sorted by tag (byte-wise) with one entry per tag. Every
  operation holds the record's lock for its whole run.

  Counted: the script object's holder owns one count, and a thread that
  acquired the current manager owns one while it reads. The holder empties
  the table on the script thread when its object dies (script objects are
  counted only on that thread), so a reader that outlives the object finds
  an empty table, never a freed one.
*/
class gsKVL_TAG_MANAGER {
public:
  gsKVL_TAG_MANAGER();
  gsKVL_TAG_MANAGER(const gsKVL_TAG_MANAGER &) = delete;
  gsKVL_TAG_MANAGER &operator=(const gsKVL_TAG_MANAGER &) = delete;

  void AddRef() { count.fetch_add(1, std::memory_order_relaxed); }
  void Release();

  // Script thread
  // Appends the object to the tag's array (made on first use; an object may
  // be added more than once).
  void Add(const kvlOBJ_REF &object, const dsSTRING &tag);
  // Removes the first occurrence of the object; the entry stays, even empty.
  void Remove(const kvlOBJ_REF &object, const dsSTRING &tag);
  // The tag's array, null when the tag has no entry.
  kvlOBJ_REF GetArray(const dsSTRING &tag);
  bool Has(const kvlOBJ_REF &object, const dsSTRING &tag);
  void Clear();
  // Drops what did not survive a level: disposed objects, and actors whose
  // scene instance is gone or lacks scnINST_KEEP_TAGS_ON_LEVEL_DESTROY;
  // entries left empty go. Survivors may change order.
  void DropLevelObjects();

  // Any thread
  // The native parts of the tag's live objects that have one, in array
  // order; false (out empty) when the tag has no entry.
  bool GetNatives(const dsSTRING &tag, dsARRAY<kvlNATIVE_HOST *> &out);

  // Inspection
  int32_t EntryCount();
  dsSTRING TagAt(int32_t index);

private:
  ~gsKVL_TAG_MANAGER();
  struct ENTRY {
    dsSTRING tag;
    kvlOBJ_REF array;
  };
  // The entry's index, or the insertion place with found false.
  int32_t Find(const dsSTRING &tag, bool &found) const;

  std::atomic<int32_t> count{1};
  dsARRAY<ENTRY> entries;
  osCRITICAL_SECTION lock;
};

// The current tag manager: the most recently made one that still lives.
// Acquire returns it with a count for the caller (who releases it), or null;
// safe from any thread while tag managers come and go.
gsKVL_TAG_MANAGER *gsKvlAcquireTagManager();

/*
  What the tag manager needs of the actor model to decide which tagged
  objects survive a level. The actor layer installs it; without one no
  object counts as an actor.
*/
struct gsKVL_TAG_ACTORS {
  // Whether the object is of the actor class (or derived from it).
  bool (*isActor)(kvlOBJECT *object) = nullptr;
  // The scene instance of the actor behind the object; null when gone.
  scnINST *(*actorInstance)(kvlOBJECT *object) = nullptr;
};
void gsKvlSetTagActors(const gsKVL_TAG_ACTORS &actors);

// The native part of a TagManager object.
class gsKVL_TAG_MANAGER_HOST : public kvlNATIVE_HOST {
public:
  gsKVL_TAG_MANAGER_HOST();
  ~gsKVL_TAG_MANAGER_HOST() override;
  gsKVL_TAG_MANAGER *record;
};

// Start-up steps: the class binders and, for the tag manager, the
// level-destroyed cleanup of the current manager.
bool gsKvlTagManagerInit();
void gsKvlTagManagerDone();
dsWEAK_PTR<kvlCLASS> &gsKvlTagManagerClass();

/*
  The native part of a TimeInfo object: a counted record of zeroed fields
  that the engine-facing bindings fill and read.
*/
struct gsKVL_TIME_INFO {
  std::atomic<int32_t> count{1};
  uint8_t fields[32] = {};
};
class gsKVL_TIME_INFO_HOST : public kvlNATIVE_HOST {
public:
  gsKVL_TIME_INFO_HOST() : record(new gsKVL_TIME_INFO) {}
  ~gsKVL_TIME_INFO_HOST() override {
    if (record->count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete record;
  }
  gsKVL_TIME_INFO *record;
};
bool gsKvlTimeInfoInit();
void gsKvlTimeInfoDone();
dsWEAK_PTR<kvlCLASS> &gsKvlTimeInfoClass();
