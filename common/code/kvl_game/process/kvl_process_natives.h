// Process, operating-system and file natives for scripts: the ProcessInfo
// class and SysExecute (a program and its arguments as a vector, never a
// shell command line), the process list, sleeping, affinity masks, the
// current folder, GUIDs, folder listings and CRC-32; and kvlKeepNewestFiles,
// which prunes a folder to its newest files.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_name_hash.h"
#include "common/ds/ds_string.h"
#include "kvl/runtime/kvl_object.h"

class kvlSYSTEM;

constexpr uint32_t kvlPROCESS_INFO_CLASS_HASH = kvlNameHash("ProcessInfo");

/*
 * kvlPROCESS_INFO: the native of ProcessInfo, a process to start.
 */
class kvlPROCESS_INFO : public kvlNATIVE_HOST {
public:
  dsSTRING cmd;
  dsARRAY<dsSTRING> args;
  dsSTRING workingDir;
  uint32_t flags = 0;  // bit 0 show normally, bit 1 no console, bit 2 kept only
  bool wait = false;
  int32_t waitTimeout = -1;
};

// Starts the process: cmd and workingDir are taken relative to the current
// folder; 0 on success, else the system's error code (logged).
int32_t kvlSysExecute(const kvlPROCESS_INFO &info);

// Keeps the keepCount newest files of the folder whose extension is exactly
// extension and deletes the others, oldest first. Files of equal time are
// all counted (the one with the smaller name counts as older). The number
// of files deleted.
int32_t kvlKeepNewestFiles(const char *folder, const char *extension, int32_t keepCount);

// The current folder, ending in a separator.
dsSTRING kvlGetCurrentDir();

// Binds ProcessInfo and the global process, folder and file natives.
void kvlProcessNativesRegister(kvlSYSTEM &system);
void kvlProcessNativesUnregister(kvlSYSTEM &system);
