// Converters from the backend client's model records to the native records of
// the backend script classes.
#pragma once

class backendDATA_CENTER_STAT;
struct DataCenterStat;

// The statistics record: the data centre's id, and its playlists as a new
// script array of BackendPlaylistStat objects in source order (element type
// BackendPlaylistStat). The target's previous contents are replaced.
void gsBackendDataToScript(backendDATA_CENTER_STAT &target, const DataCenterStat &source);
