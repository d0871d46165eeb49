// The backend client's model records of the playlist statistics that the
// presence service reports per data centre: PlaylistStat and DataCenterStat.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

/*
  PlaylistStat: one playlist's counts in one data centre. Like every model
  record it opens with a reference count that construction and copy
  construction set to 1; assignment copies the fields and keeps the
  destination's own count.
*/
struct PlaylistStat {
  int32_t refCount = 1;
  dsSTRING Playlist;
  int32_t PlayersNumber = 0;
  int32_t PlayersInQueue = 0;
  int32_t PlayersInGame = 0;
  int32_t Sessions = 0;

  PlaylistStat() = default;
  PlaylistStat(const PlaylistStat &other);
  PlaylistStat &operator=(const PlaylistStat &other);
};

/*
  DataCenterStat: one data centre and the statistics of its playlists, the
  element of the GetPlaylistStat reply. Copies are deep: the playlist rows
  are copy-constructed in order, each starting with its own count of 1.
*/
struct DataCenterStat {
  int32_t refCount = 1;
  dsSTRING DataCenterId;
  dsARRAY<PlaylistStat> PlaylistStats;

  DataCenterStat() = default;
  DataCenterStat(const DataCenterStat &other);
  DataCenterStat &operator=(const DataCenterStat &other);
};
