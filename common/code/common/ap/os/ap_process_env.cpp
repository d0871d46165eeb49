// Process environment queries over POSIX.
#include "common/ap/os/ap_process_env.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/ap/sysinfo/ap_sysinfo.h"
#include "common/ap/threads/ap_thread.h"
#include "platform/fs/plat_fs_file.h"
#include "platform/os/plat_os.h"
#include "platform/os/plat_process.h"

namespace {

osPROCESS_HOOKS gHooks;
char gComputerName[64];
char gUserName[257];

bool IsValidUtf8(const char *s) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(s);
  while (*p) {
    int extra = 0;
    uint32_t cp = 0;
    if (*p < 0x80) {
      ++p;
      continue;
    } else if ((*p & 0xE0) == 0xC0) {
      extra = 1;
      cp = *p & 0x1F;
    } else if ((*p & 0xF0) == 0xE0) {
      extra = 2;
      cp = *p & 0x0F;
    } else if ((*p & 0xF8) == 0xF0) {
      extra = 3;
      cp = *p & 0x07;
    } else {
      return false;
    }
    ++p;
    for (int i = 0; i < extra; ++i, ++p) {
      if ((*p & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (*p & 0x3F);
    }
    static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  }
  return true;
}

// A /proc/self/status figure in KiB, -1 when absent.
int64_t StatusKb(const char *key) {
  FILE *f = std::fopen("/proc/self/status", "re");
  if (!f) return -1;
  char line[256];
  int64_t found = -1;
  const size_t n = std::strlen(key);
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, key, n) == 0 && line[n] == ':') {
      found = std::strtoll(line + n + 1, nullptr, 10);
      break;
    }
  }
  std::fclose(f);
  return found;
}

}  // namespace

// The stored count before start-up, given back at shutdown.
static int32_t s_storedCountBefore = -1;

bool osPlatformStartup() {
  osSetDpiAwareness();
  if (s_storedCountBefore < 0) s_storedCountBefore = osGetStoredProcessorCount();
  osSetStoredProcessorCount(osGetProcessorCount());
  platLoadTimeZone();
  std::setlocale(LC_TIME, "");
  osWarmExecutableFile();
  return true;
}

void osPlatformShutdown() {
  if (s_storedCountBefore < 0) return;
  osSetStoredProcessorCount(s_storedCountBefore);
  s_storedCountBefore = -1;
}

void osSetProcessHooks(const osPROCESS_HOOKS &hooks) { gHooks = hooks; }

void osSetTitle(const dsSTRING &title) {
  if (gHooks.setWindowTitle && gHooks.setWindowTitle(title)) return;
  if (!platStandardOutputIsTerminal()) return;
  // Control characters would end the terminal's title sequence early and be
  // read as commands; they are left out.
  dsSTRING text("\033]0;");
  for (int32_t i = 0; i < title.Length(); ++i)
    if ((unsigned char)title[i] >= 0x20 && title[i] != 0x7F) text += title[i];
  text += '\007';
  platWriteStandardOutput(text.CStr(), size_t(text.Length()));
}

void osDebugOutput(const char *) {}

void osDebugPrintf(const char *format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
}

bool osIsKeyDown(int32_t virtualKey) { return gHooks.isKeyDown && gHooks.isKeyDown(virtualKey); }

bool osGetCurrentDirectory(char *buffer, int32_t bufferSize) {
  if (!buffer || bufferSize <= 0) return false;
  buffer[0] = 0;
  char path[4096];
  if (!platFsGetCurrentDirectory(path, sizeof path)) return false;
  size_t n = std::strlen(path);
  const bool addSlash = n == 0 || path[n - 1] != '/';
  if (n + (addSlash ? 1 : 0) + 1 > size_t(bufferSize)) return false;
  std::memcpy(buffer, path, n);
  if (addSlash) buffer[n++] = '/';
  buffer[n] = 0;
  return true;
}

dsSTRING osGetCurrentDirectoryString() {
  char buffer[260];
  return osGetCurrentDirectory(buffer, int32_t(sizeof buffer)) ? dsSTRING(buffer) : dsSTRING();
}

bool osSetCurrentDirectory(const char *path) {
  if (!path || !IsValidUtf8(path)) return false;
  dsSTRING native(path);
  native.Replace('\\', '/');
  return platFsSetCurrentDirectory(native.CStr());
}

void osGetModuleDirectory(char buffer[260]) {
  buffer[0] = 0;
  char path[4096];
  if (platExecutablePath(path, sizeof path) <= 0) return;
  char *slash = std::strrchr(path, '/');
  if (!slash) return;
  slash[1] = 0;
  const size_t len = size_t(slash + 1 - path);
  if (len + 1 > 260) return;
  std::memcpy(buffer, path, len + 1);
}

const char *osGetComputerName() {
  if (!gComputerName[0]) {
    char name[64] = {};
    if (platHostName(name, sizeof name - 1)) std::memcpy(gComputerName, name, sizeof name);
  }
  return gComputerName;
}

const char *osGetUserName() {
  gUserName[0] = 0;
  if (!platUserName(gUserName, sizeof gUserName)) {
    if (const char *user = std::getenv("USER")) std::snprintf(gUserName, sizeof gUserName, "%s", user);
  }
  return gUserName;
}

dsSTRING osGetLocalAppDataPath() {
  const char *xdg = std::getenv("XDG_DATA_HOME");
  // Only an absolute path is valid here; a relative one is ignored as the
  // base-directory rules say.
  if (xdg && xdg[0] == '/') return dsSTRING(xdg);
  const char *home = std::getenv("HOME");
  if (home && home[0]) return dsSTRING(home) + "/.local/share";
  return dsSTRING();
}

dsSTRING osGetOwnModulePath() {
  char path[4096];
  if (!platModulePathOf(reinterpret_cast<const void *>(&osGetOwnModulePath), path, sizeof path)) return dsSTRING();
  return dsSTRING(path);
}

void osGetProcessMemory(osPROCESS_MEMORY *out) {
  std::memset(out, 0, sizeof *out);
  const int64_t size = StatusKb("VmSize");
  const int64_t peak = StatusKb("VmPeak");
  if (size < 0 || peak < 0) return;
  out->pageFileUsage = uint64_t(size) << 10;
  out->peakPageFileUsage = uint64_t(peak) << 10;
  out->mask = 1u | 4u;
}

dsSTRING osGetFreeMemText() {
  int32_t available = 0;
  osGetMemoryStatus(nullptr, &available);
  return dsSTRING::Format("Free mem: %4.2f", double(available));
}
