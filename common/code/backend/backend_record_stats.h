// The playlist statistics record classes of the backend script interface:
// BackendDatacenterPlaylistStat (one data centre and its playlists) and
// BackendPlaylistStat (one playlist's counts). Their native records, class
// pointers, binders and class release.
#pragma once

#include <cstdint>

#include "common/ds/ds_name_hash.h"
#include "common/ds/ds_string.h"
#include "common/ds/ds_weak_ref.h"
#include "kvl/runtime/kvl_object.h"

class kvlCLASS;

constexpr uint32_t backendDATA_CENTER_STAT_CLASS_HASH = kvlNameHash("BackendDatacenterPlaylistStat");
constexpr uint32_t backendPLAYLIST_STAT_CLASS_HASH = kvlNameHash("BackendPlaylistStat");

/*
  backendPLAYLIST_STAT: native part of a BackendPlaylistStat object. Script
  members of the same names; PlayersInGame keeps its capital letter because
  that is the name scripts bind.
*/
class backendPLAYLIST_STAT : public kvlNATIVE_HOST {
public:
  dsSTRING playlist;
  int32_t playersNumber = 0;
  int32_t playersInQueue = 0;
  int32_t PlayersInGame = 0;
  int32_t sessions = 0;
};

/*
  backendDATA_CENTER_STAT: native part of a BackendDatacenterPlaylistStat
  object: the data centre's id and a script array of BackendPlaylistStat
  objects (null until set), on which it holds one reference.
*/
class backendDATA_CENTER_STAT : public kvlNATIVE_HOST {
public:
  dsSTRING id;
  kvlOBJ_REF playlists;
};

// The loaded classes, empty while a class is not loaded.
dsWEAK_PTR<kvlCLASS> &backendDataCenterStatClass();
dsWEAK_PTR<kvlCLASS> &backendPlaylistStatClass();

// Binders, run when the script class of that hash loads: keep the class,
// install the native hooks (the record's defaults) and the object-created
// hook, and bind the fields as native variables.
void backendBindDataCenterStat(kvlCLASS &cls);
void backendBindPlaylistStat(kvlCLASS &cls);

// Class release: while the script system lives, removes the class-loaded
// callbacks of the class and empties its class pointer; without a system
// nothing happens.
void backendReleaseDataCenterStatClass();
void backendReleasePlaylistStatClass();
