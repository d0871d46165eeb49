// Script values of backend results, made when a backend request's result is
// handed to a script: bools, statistics records and arrays of them.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "kvl/runtime/kvl_value.h"

struct DataCenterStat;

// A bool script value holding the byte as it is (any non-zero byte stays
// what it was).
kvlVAL kvlValueFromBool(const uint8_t *value);

// An object value holding a new BackendDatacenterPlaylistStat object made
// from the record (the value holds its one reference); a null object value
// when the class is not loaded.
kvlVAL kvlValueFromBackendObject(const DataCenterStat &record);

// An object value holding a new script array whose element type is
// BackendDatacenterPlaylistStat, with one such object per record in order.
// An empty source gives an empty array of that element type.
kvlVAL kvlValueFromBackendArray(const dsARRAY<DataCenterStat> &records);
