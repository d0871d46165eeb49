// System information and desktop services: processor brand, clock and a
// quick speed score, memory figures, version and edition names, elevation,
// bit scans, and the desktop services (clipboard, file dialog) that the
// window layer provides once it exists.
#pragma once

#include <cstdint>

#include "common/ds/ds_string.h"
#include "common/ds/ds_wstring.h"

// ---------------------------------------------------------------------------
// Where machine facts are read
// ---------------------------------------------------------------------------

// The folder under which "proc/..." and "sys/..." are read; "/" unless a
// test points it at a fake tree. Null restores "/".
void osSetSystemRoot(const char *root);
const char *osGetSystemRoot();

// ---------------------------------------------------------------------------
// Processor and memory
// ---------------------------------------------------------------------------

// The processor brand (48 characters at most) without leading spaces.
void osGetCpuBrand(char out[49]);
// The 48 raw brand bytes as the identification leaves give them, trimmed.
void osCpuBrandFromRaw(const char raw[48], char out[49]);
// Average of the processors' maximum clock in MHz; 2,000 when unknown.
int32_t osGetCpuMhz();
// Physical cores (distinct package/core pairs); the logical count when the
// system does not say.
int32_t osGetPhysicalCoreCount();
// Weight of the core count in the speed score: the first min(cores, 4) of
// {1.0, 0.4, 0.2, 0.1} summed.
float osCpuCoreWeight(int32_t cores);
// Memory-copy speed (1 / seconds for a fixed workload) times the core
// weight; 0 when the performance counter is unavailable.
float osMeasureCpuScore();
// Physical memory in MiB; either output may be null.
void osGetMemoryStatus(int32_t *totalMb, int32_t *availableMb);
// Size of the swap space in MiB; 0 when unknown.
int32_t osGetPageFileMb();

bool osBitScanForward64(uint32_t *index, uint64_t mask, uint32_t defaultIndex);
bool osBitScanReverse64(uint32_t *index, uint64_t mask, uint32_t defaultIndex);

// ---------------------------------------------------------------------------
// Versions
// ---------------------------------------------------------------------------

// major << 48 | minor << 32 | build << 16 | revision.
constexpr uint64_t osMakeVersion(uint32_t major, uint32_t minor, uint32_t build, uint32_t revision) {
  return (uint64_t(major & 0xFFFF) << 48) | (uint64_t(minor & 0xFFFF) << 32) | (uint64_t(build & 0xFFFF) << 16) |
         uint64_t(revision & 0xFFFF);
}
// Executables here carry no version record: always false.
bool osGetFileVersion(const char *path, uint64_t *version);
// The running kernel's release (major.minor.patch.0).
bool osGetKernelVersion(uint64_t *version);
// The newest known Windows release not newer than the version; "Unknown".
dsSTRING osGetWindowsVersionName(uint64_t version);

enum osPLATFORM_ID : int32_t {
  osPLATFORM_WIN32S = 0,
  osPLATFORM_9X = 1,
  osPLATFORM_NT = 2,
  osPLATFORM_CE = 3,
  osPLATFORM_OTHER = 4,  // the system we run on now
};

// The legacy version record, filled by osVersionInit.
struct osVERSION_STATE {
  uint32_t major = 0, minor = 0, build = 0;
  int32_t platform = osPLATFORM_OTHER;
  char servicePack[128] = {};
  uint32_t suiteMask = 0;
  uint32_t productType = 0;  // 1 workstation, 2 domain controller, 3 server
  bool initialised = false;
  uint32_t edition = 0;  // product-information type, 0 until queried
};
osVERSION_STATE &osGetVersionState();

typedef int32_t osWINDOWS_KIND;
bool osVersionInit();
osWINDOWS_KIND osGetWindowsKind();
const char *osGetWindowsKindName();
const char *osGetEditionName();
// Names of a kind code and of an edition (product-information type).
const char *osWindowsKindName(osWINDOWS_KIND kind);
const char *osEditionName(uint32_t edition);
uint32_t osGetProductType();
int32_t osGetServicePack();
bool osIsWindows95Family();
bool osIsWindows98Family();
bool osIsNt5OrLater();
bool osIsNt52();
bool osIsWindowsCe();
bool osIsWindowsXp();
bool osIsXpOrLater();
bool osIsXpHome();
bool osIsXpProfessional();
bool osIsXpSp2();
bool osIsMediaCenter();
bool osIsVista();
bool osIsVistaHome();
bool osIsVistaBusiness();
bool osIsVistaEnterprise();
bool osIsVistaUltimate();

bool osIsProcessElevated();

// An account's security identity here is its numeric user id.
struct osSID {
  uint32_t uid;
};
// The identity of a named account, or null when there is no such account;
// the caller releases it with osFreeSid.
osSID *osLookupAccountSid(const char *accountName);
void osFreeSid(osSID *sid);

// ---------------------------------------------------------------------------
// Desktop services
// ---------------------------------------------------------------------------

// The window layer installs these when its window exists; until then the
// services log that they are not available and do nothing.
struct osDESKTOP_HOOKS {
  bool (*setClipboardText)(const dsWSTRING &text) = nullptr;
  bool (*getClipboardText)(dsWSTRING &text) = nullptr;
};
void osSetDesktopHooks(const osDESKTOP_HOOKS &hooks);

// DPI scaling is the window layer's business here: nothing to request.
void osSetDpiAwareness();
void osClipboardSetText(const dsWSTRING &text);
dsWSTRING osClipboardGetText();
// There is no system file dialog: logs that and returns null.
const char *osOpenFileDialog(const char *filter, const char *defaultExtension, const char *title, uint32_t flags);
// Points the first import slot of moduleName (null: the program) that holds
// libraryName's functionName at replacement; the function's address, or null
// when the module, library, function or a slot holding it is missing.
void *osPatchImport(const char *moduleName, const char *libraryName, const char *functionName, void *replacement);
// Reads the program's own executable once so that it sits in the file cache.
void osWarmExecutableFile();
