// The statistics record converter.
#include "backend/backend_record_converters.h"

#include "backend/backend_record_factory.h"
#include "backend/backend_record_stats.h"
#include "backend/client/skink_playlist_stats.h"
#include "kvl/runtime/kvl_runtime.h"

void gsBackendDataToScript(backendDATA_CENTER_STAT &target, const DataCenterStat &source) {
  target.id = source.DataCenterId;

  kvlTYPE_INFO elementType;
  elementType.InitClass(backendPlaylistStatClass().Get());
  kvlOBJ_REF playlists = kvlArrayCreateOfType(elementType);
  elementType.Destroy();

  if (kvlARRAY *array = kvlArrayFromRef(playlists)) {
    for (const PlaylistStat &stat : source.PlaylistStats) {
      backendPLAYLIST_STAT entry;
      entry.playlist = stat.Playlist;
      entry.playersNumber = stat.PlayersNumber;
      entry.playersInQueue = stat.PlayersInQueue;
      entry.PlayersInGame = stat.PlayersInGame;
      entry.sessions = stat.Sessions;
      kvlOBJ_REF object;
      kvlMakeRecordObj(object, entry);
      // A class that is not loaded gives a null element; it is pushed all
      // the same so the array keeps the source's positions.
      kvlVAL value;
      value.SetObjRef(object);
      array->PushBack(value);
    }
  }
  target.playlists = playlists;
}
