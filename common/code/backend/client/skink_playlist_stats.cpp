// Copies of the playlist statistics records.
#include "backend/client/skink_playlist_stats.h"

PlaylistStat::PlaylistStat(const PlaylistStat &other)
    : refCount(1),
      Playlist(other.Playlist),
      PlayersNumber(other.PlayersNumber),
      PlayersInQueue(other.PlayersInQueue),
      PlayersInGame(other.PlayersInGame),
      Sessions(other.Sessions) {}

PlaylistStat &PlaylistStat::operator=(const PlaylistStat &other) {
  if (this == &other) return *this;
  Playlist = other.Playlist;
  PlayersNumber = other.PlayersNumber;
  PlayersInQueue = other.PlayersInQueue;
  PlayersInGame = other.PlayersInGame;
  Sessions = other.Sessions;
  return *this;
}

DataCenterStat::DataCenterStat(const DataCenterStat &other)
    : refCount(1), DataCenterId(other.DataCenterId), PlaylistStats(other.PlaylistStats) {}

DataCenterStat &DataCenterStat::operator=(const DataCenterStat &other) {
  if (this == &other) return *this;
  DataCenterId = other.DataCenterId;
  PlaylistStats = other.PlaylistStats;
  return *this;
}
