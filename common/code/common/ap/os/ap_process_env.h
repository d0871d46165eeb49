// Process environment: the platform start-up and shutdown steps, titles,
// current and executable folders, machine and user names, the local
// application-data folder and process memory figures.
#pragma once

#include <cstdint>

#include "common/ds/ds_string.h"

// Process memory figures; the mask says which values are filled.
struct osPROCESS_MEMORY {
  uint64_t pageFileUsage;      // bit 0: committed virtual memory, bytes
  uint64_t unused1;            // bit 1: not filled here
  uint64_t peakPageFileUsage;  // bit 2: its peak, bytes
  uint64_t unused3;            // bit 3: not filled here
  uint32_t mask;
};

// Start-up steps: processor count, time-zone and time locale, warming the
// executable in the file cache. Always true.
bool osPlatformStartup();
// The counterpart of the start-up; there is no timer period to end here.
void osPlatformShutdown();

// The window layer installs what it can answer; without it titles go to the
// terminal and no key reads as held.
struct osPROCESS_HOOKS {
  bool (*setWindowTitle)(const dsSTRING &title) = nullptr;
  bool (*isKeyDown)(int32_t virtualKey) = nullptr;
};
void osSetProcessHooks(const osPROCESS_HOOKS &hooks);

void osSetTitle(const dsSTRING &title);
void osDebugOutput(const char *text);
void osDebugPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
bool osIsKeyDown(int32_t virtualKey);

// The current folder with a trailing '/'; false (and an empty buffer) when it
// does not fit the buffer with its terminator.
bool osGetCurrentDirectory(char *buffer, int32_t bufferSize);
// The same as a string; empty when longer than 260 bytes.
dsSTRING osGetCurrentDirectoryString();
// Sets the current folder; false for text that is not valid UTF-8 or a
// folder that cannot be entered.
bool osSetCurrentDirectory(const char *path);
// The executable's folder with its trailing '/', in a 260-byte buffer; empty
// when the path cannot be read or does not fit.
void osGetModuleDirectory(char buffer[260]);
// The machine's name, read once successfully and kept.
const char *osGetComputerName();
// The user's name, read on every call into a shared buffer.
const char *osGetUserName();
// $XDG_DATA_HOME, else ~/.local/share; empty when neither is known.
dsSTRING osGetLocalAppDataPath();
// The file that holds the platform code (this program or its library).
dsSTRING osGetOwnModulePath();
void osGetProcessMemory(osPROCESS_MEMORY *out);
// "Free mem: %4.2f" with the available physical memory in MiB.
dsSTRING osGetFreeMemText();
