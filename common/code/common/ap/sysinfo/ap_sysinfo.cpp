// Processor, memory and version facts read from the system (cpuid where the
// processor offers it, /proc and /sys under the system root otherwise), and
// the desktop services that wait for the window layer.
#include "common/ap/sysinfo/ap_sysinfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "common/ap/os/ap_time.h"
#include "common/ap/log/ap_log.h"
#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "common/ap/threads/ap_thread.h"
#include "platform/fs/plat_fs_file.h"
#include "platform/os/plat_process.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

dsSTRING gSystemRoot("/");
osDESKTOP_HOOKS gDesktopHooks;

// Reads a whole small file under the system root; false when unreadable.
bool ReadSystemFile(const char *relative, dsSTRING &out) {
  dsSTRING path = gSystemRoot;
  if (path.IsEmpty() || path.Last() != '/') path += '/';
  path += relative;
  const int fd = platFsOpen(path.CStr(), platFS_OPEN_READ);
  if (fd < 0) return false;
  out.Clear();
  char buffer[4096];
  for (;;) {
    const int64_t n = platFsReadOnce(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out += dsSTRING_REF(buffer, int32_t(n));
  }
  platFsClose(fd);
  return true;
}

// Calls fn(key, value) for each "key : value" line (cpuinfo and meminfo).
template <typename FN>
void ForEachKeyValue(const dsSTRING &text, FN fn) {
  int32_t start = 0;
  while (start < text.Length()) {
    int32_t end = text.Find('\n', start);
    if (end < 0) end = text.Length();
    dsSTRING line;
    text.SubStr(line, start, end - start);
    const int32_t colon = line.Find(':');
    if (colon >= 0) {
      dsSTRING key, value;
      line.SubStr(key, 0, colon);
      line.SubStr(value, colon + 1, -1);
      key.Trim();
      value.Trim();
      fn(key, value);
    } else {
      fn(dsSTRING(), dsSTRING());  // blank line: a record ends
    }
    start = end + 1;
  }
}

// A meminfo figure in KiB, -1 when absent.
int64_t MemInfoKb(const char *key) {
  dsSTRING text;
  if (!ReadSystemFile("proc/meminfo", text)) return -1;
  int64_t found = -1;
  ForEachKeyValue(text, [&](const dsSTRING &k, const dsSTRING &v) {
    if (found < 0 && k == key) found = strtoll(v.CStr(), nullptr, 10);
  });
  return found;
}

}  // namespace

void osSetSystemRoot(const char *root) { gSystemRoot = (root && *root) ? root : "/"; }
const char *osGetSystemRoot() { return gSystemRoot.CStr(); }

// ---------------------------------------------------------------------------
// Processor and memory
// ---------------------------------------------------------------------------

void osCpuBrandFromRaw(const char raw[48], char out[49]) {
  int32_t first = 0;
  while (first < 48 && raw[first] == ' ') ++first;
  int32_t n = 0;
  while (first + n < 48 && raw[first + n] != 0) ++n;
  std::memcpy(out, raw + first, size_t(n));
  out[n] = 0;
}

void osGetCpuBrand(char out[49]) {
  char raw[48] = {};
  bool have = false;
#if defined(__x86_64__) || defined(__i386__)
  // The identification leaves are the processor's own answer; a fake system
  // tree in tests asks for the cpuinfo text instead.
  unsigned regs[4];
  if (std::strcmp(gSystemRoot.CStr(), "/") == 0 && __get_cpuid(0x80000000u, &regs[0], &regs[1], &regs[2], &regs[3]) &&
      regs[0] >= 0x80000004u) {
    for (unsigned leaf = 0; leaf < 3; ++leaf) {
      __get_cpuid(0x80000002u + leaf, &regs[0], &regs[1], &regs[2], &regs[3]);
      std::memcpy(raw + 16 * leaf, regs, 16);
    }
    have = true;
  }
#endif
  if (!have) {
    dsSTRING text;
    if (ReadSystemFile("proc/cpuinfo", text)) {
      ForEachKeyValue(text, [&](const dsSTRING &k, const dsSTRING &v) {
        if (!have && k == "model name") {
          std::memcpy(raw, v.CStr(), size_t(v.Length() < 48 ? v.Length() : 48));
          have = true;
        }
      });
    }
  }
  osCpuBrandFromRaw(raw, out);
}

int32_t osGetCpuMhz() {
  // The maximum clock of each processor the system lists, in kHz.
  dsSTRING folder = gSystemRoot;
  if (folder.Last() != '/') folder += '/';
  folder += "sys/devices/system/cpu";
  int64_t sum = 0;
  int32_t count = 0;
  if (platFS_DIR dir = platFsDirOpen(folder.CStr())) {
    while (const char *n = platFsDirNext(dir, nullptr)) {
      if (std::strncmp(n, "cpu", 3) != 0 || n[3] < '0' || n[3] > '9') continue;
      dsSTRING file = dsSTRING::Format("sys/devices/system/cpu/%s/cpufreq/cpuinfo_max_freq", n);
      dsSTRING text;
      if (!ReadSystemFile(file.CStr(), text)) continue;
      const int64_t khz = strtoll(text.CStr(), nullptr, 10);
      if (khz <= 0) continue;
      sum += khz / 1000;
      ++count;
    }
    platFsDirClose(dir);
  }
  if (count > 0) return int32_t(sum / count);
  // Without frequency scaling information, the clocks cpuinfo reports.
  dsSTRING text;
  double mhz = 0;
  if (ReadSystemFile("proc/cpuinfo", text)) {
    ForEachKeyValue(text, [&](const dsSTRING &k, const dsSTRING &v) {
      if (k == "cpu MHz") {
        mhz += strtod(v.CStr(), nullptr);
        ++count;
      }
    });
  }
  return count > 0 ? int32_t(mhz / count) : 2000;
}

int32_t osGetPhysicalCoreCount() {
  dsSTRING text;
  int32_t logical = 0;
  // Distinct (physical id, core id) pairs; kept small, machines have few.
  int64_t pairs[1024];
  int32_t pairCount = 0;
  if (ReadSystemFile("proc/cpuinfo", text)) {
    int64_t package = 0, core = -1;
    auto endRecord = [&] {
      if (core < 0) return;
      const int64_t key = (package << 32) | core;
      bool seen = false;
      for (int32_t i = 0; i < pairCount && !seen; ++i) seen = pairs[i] == key;
      if (!seen && pairCount < 1024) pairs[pairCount++] = key;
      core = -1;
    };
    ForEachKeyValue(text, [&](const dsSTRING &k, const dsSTRING &v) {
      if (k.IsEmpty()) endRecord();
      else if (k == "processor") ++logical;
      else if (k == "physical id") package = strtoll(v.CStr(), nullptr, 10);
      else if (k == "core id") core = strtoll(v.CStr(), nullptr, 10);
    });
    endRecord();
  }
  if (pairCount > 0) return pairCount;
  if (logical > 0) return logical;
  return osGetProcessorCount();
}

float osCpuCoreWeight(int32_t cores) {
  static const float kWeights[4] = {1.0f, 0.4f, 0.2f, 0.1f};
  float sum = 0;
  for (int32_t i = 0; i < cores && i < 4; ++i) sum += kWeights[i];
  return sum;
}

float osMeasureCpuScore() {
  const int64_t frequency = osGetPerfFrequency();
  if (frequency <= 0) return 0;
  const int64_t start = osGetPerfCounter();
  constexpr int32_t kGroups = 200000;
  constexpr size_t kBytes = size_t(kGroups) * 4 * sizeof(float);
  for (int round = 0; round < 5; ++round) {
    float *a = static_cast<float *>(apMalloc(kBytes));
    for (int32_t i = 0; i < kGroups; ++i) {
      const float x = float(i % 1000) * 0.001f;
      a[4 * i] = x;
      a[4 * i + 1] = x + 1;
      a[4 * i + 2] = x + 2;
      a[4 * i + 3] = x + 3;
    }
    float *b = static_cast<float *>(apMalloc(kBytes));
    std::memcpy(b, a, kBytes);
    // Keep the copy observable so the work is not optimised away.
    asm volatile("" : : "r"(b) : "memory");
    apFree(a);
    apFree(b);
  }
  const int64_t elapsed = osGetPerfCounter() - start;
  const float speed = float(frequency) / float(elapsed > 0 ? elapsed : 1);
  return speed * osCpuCoreWeight(osGetPhysicalCoreCount());
}

void osGetMemoryStatus(int32_t *totalMb, int32_t *availableMb) {
  if (totalMb) {
    const int64_t kb = MemInfoKb("MemTotal");
    *totalMb = kb > 0 ? int32_t(kb >> 10) : 0;
  }
  if (availableMb) {
    int64_t kb = MemInfoKb("MemAvailable");
    if (kb < 0) kb = MemInfoKb("MemFree");
    *availableMb = kb > 0 ? int32_t(kb >> 10) : 0;
  }
}

int32_t osGetPageFileMb() {
  const int64_t kb = MemInfoKb("SwapTotal");
  return kb > 0 ? int32_t(kb >> 10) : 0;
}

bool osBitScanForward64(uint32_t *index, uint64_t mask, uint32_t defaultIndex) {
  *index = mask ? uint32_t(__builtin_ctzll(mask)) : defaultIndex;
  return mask != 0;
}

bool osBitScanReverse64(uint32_t *index, uint64_t mask, uint32_t defaultIndex) {
  *index = mask ? uint32_t(63 - __builtin_clzll(mask)) : defaultIndex;
  return mask != 0;
}

// ---------------------------------------------------------------------------
// Versions
// ---------------------------------------------------------------------------

bool osGetFileVersion(const char *, uint64_t *) { return false; }

bool osGetKernelVersion(uint64_t *version) {
  dsSTRING text;
  if (!ReadSystemFile("proc/sys/kernel/osrelease", text)) return false;
  uint32_t parts[3] = {0, 0, 0};
  const char *p = text.CStr();
  for (int i = 0; i < 3; ++i) {
    if (*p < '0' || *p > '9') {
      if (i == 0) return false;
      break;
    }
    parts[i] = uint32_t(strtoul(p, const_cast<char **>(&p), 10));
    if (*p != '.') break;
    ++p;
  }
  *version = osMakeVersion(parts[0], parts[1], parts[2], 0);
  return true;
}

dsSTRING osGetWindowsVersionName(uint64_t version) {
  static const struct {
    uint64_t version;
    const char *name;
  } kReleases[] = {
      {osMakeVersion(5, 1, 2600, 0), "Windows XP"},
      {osMakeVersion(5, 1, 2600, 1106), "Windows XP Service Pack 1"},
      {osMakeVersion(5, 1, 2600, 2180), "Windows XP Service Pack 2"},
      {osMakeVersion(5, 1, 2600, 5512), "Windows XP Service Pack 3"},
      {osMakeVersion(5, 2, 3790, 0), "Windows Server 2003"},
      {osMakeVersion(5, 2, 3790, 1830), "Windows Server 2003 Service Pack 1"},
      {osMakeVersion(5, 2, 3790, 3959), "Windows Server 2003 Service Pack 2"},
      {osMakeVersion(6, 0, 6000, 16386), "Windows Vista"},
      {osMakeVersion(6, 0, 6001, 18000), "Windows Vista Service Pack 1"},
      {osMakeVersion(6, 0, 6002, 18005), "Windows Vista Service Pack 2"},
      {osMakeVersion(6, 1, 7600, 16385), "Windows 7"},
      {osMakeVersion(6, 1, 7601, 17514), "Windows 7 Service Pack 1"},
      {osMakeVersion(6, 2, 9200, 16384), "Windows 8"},
      {osMakeVersion(6, 3, 9600, 16384), "Windows 8.1"},
      {osMakeVersion(6, 3, 9600, 17031), "Windows 8.1 Update"},
      {osMakeVersion(10, 0, 10240, 16384), "Windows 10"},
  };
  // The packed form orders by major, minor, build, revision as one number.
  const char *name = "Unknown";
  for (const auto &r : kReleases)
    if (r.version <= version) name = r.name;
  return dsSTRING(name);
}

osVERSION_STATE &osGetVersionState() {
  static osVERSION_STATE state;
  return state;
}

bool osVersionInit() {
  osVERSION_STATE &s = osGetVersionState();
  s = osVERSION_STATE();
  uint64_t v = 0;
  if (osGetKernelVersion(&v)) {
    s.major = uint32_t(v >> 48);
    s.minor = uint32_t(v >> 32) & 0xFFFF;
    s.build = uint32_t(v >> 16) & 0xFFFF;
  }
  s.platform = osPLATFORM_OTHER;
  s.initialised = true;
  return true;
}

const char *osWindowsKindName(osWINDOWS_KIND kind) {
  switch (kind) {
    case 1: return "Windows 95";
    case 2: return "Windows 95 SP1";
    case 3: return "Windows 95 OSR2";
    case 4: return "Windows 98";
    case 5: return "Windows 98 SP1";
    case 6: return "Windows 98 SE";
    case 7: return "Windows ME";
    case 101: return "Windows NT 3.51";
    case 102: return "Windows NT 4";
    case 103: return "Windows 2000";
    case 104: return "Windows XP";
    case 105: return "Windows Server 2003";
    case 106: return "Windows Vista";
    case 201: return "Windows CE";
    default: return "unknown Windows version";
  }
}

osWINDOWS_KIND osGetWindowsKind() {
  const osVERSION_STATE &s = osGetVersionState();
  if (s.platform == osPLATFORM_9X && s.major == 4) {
    if (s.minor < 10) return s.build == 950 ? 1 : (s.build >= 951 && s.build <= 1080) ? 2 : s.build > 1080 ? 3 : 0;
    if (s.minor == 10) return s.build == 1998 ? 4 : (s.build >= 1999 && s.build <= 2182) ? 5 : s.build > 2182 ? 6 : 0;
    if (s.minor == 90) return 7;
  }
  if (s.platform == osPLATFORM_NT) {
    if (s.major == 3 && s.minor == 51) return 101;
    if (s.major == 4 && s.minor == 0) return 102;
    if (s.major == 5 && s.minor <= 2) return 103 + int32_t(s.minor);
    if (s.major == 6 && s.minor == 0) {
      osGetProductType();
      return 106;
    }
  }
  if (s.platform == osPLATFORM_CE) return 201;
  return 0;
}

const char *osGetWindowsKindName() { return osWindowsKindName(osGetWindowsKind()); }

const char *osEditionName(uint32_t edition) {
  switch (edition) {
    case 0: return "An unknown product";
    case 1: case 28: return "Ultimate Edition";
    case 2: case 5: return "Home Basic Edition";
    case 3: case 26: return "Home Premium Edition";
    case 4: case 27: return "Enterprise Edition";
    case 6: case 16: return "Business Edition";
    case 7: return "Server Standard Edition (full installation)";
    case 8: return "Server Datacenter Edition (full installation)";
    case 9: return "Small Business Server";
    case 10: return "Server Enterprise Edition (full installation)";
    case 11: return "Starter Edition";
    case 12: return "Server Datacenter Edition (core installation)";
    case 13: return "Server Standard Edition (core installation)";
    case 14: return "Server Enterprise Edition (core installation)";
    case 15: return "Server Enterprise Edition for Itanium-based Systems";
    case 17: return "Web Server Edition";
    case 18: return "Cluster Server Edition";
    case 19: return "Home Server Edition";
    case 20: return "Storage Server Express Edition";
    case 21: return "Storage Server Standard Edition";
    case 22: return "Storage Server Workgroup Edition";
    case 23: return "Storage Server Enterprise Edition";
    case 24: return "Server for Small Business Edition";
    case 25: return "Small Business Server Premium Edition";
    default: return "";
  }
}

// No product-information query exists here, so the edition stays unknown.
uint32_t osGetProductType() { return osGetVersionState().edition; }
const char *osGetEditionName() { return osEditionName(osGetProductType()); }

int32_t osGetServicePack() {
  const char *t = osGetVersionState().servicePack;
  for (int32_t i = 0; i < 128 && t[i]; ++i) {
    if (t[i] < '0' || t[i] > '9') continue;
    int32_t n = 0;
    for (; i < 128 && t[i] >= '0' && t[i] <= '9'; ++i) n = n * 10 + (t[i] - '0');
    return n;
  }
  return 0;
}

namespace {
const osVERSION_STATE &V() { return osGetVersionState(); }
bool IsNt(uint32_t major, uint32_t minor) { return V().platform == osPLATFORM_NT && V().major == major && V().minor == minor; }
bool EditionIn(std::initializer_list<uint32_t> list) {
  const uint32_t e = osGetProductType();
  for (uint32_t x : list)
    if (x == e) return true;
  return false;
}
}  // namespace

bool osIsWindows95Family() { return V().platform == osPLATFORM_9X && V().major == 4 && V().minor < 10; }
bool osIsWindows98Family() { return V().platform == osPLATFORM_9X && V().major == 4 && V().minor > 9; }
bool osIsNt5OrLater() { return V().platform == osPLATFORM_NT && V().major > 4; }
bool osIsNt52() { return IsNt(5, 2); }
bool osIsWindowsCe() { return V().platform == osPLATFORM_CE; }
bool osIsWindowsXp() { return IsNt(5, 1); }
bool osIsXpOrLater() {
  return V().platform == osPLATFORM_NT && (V().major > 5 || (V().major == 5 && V().minor > 0));
}
bool osIsXpHome() { return osIsWindowsXp() && (V().suiteMask & 0x200) != 0; }
bool osIsXpProfessional() { return osIsWindowsXp() && V().productType == 1 && !osIsXpHome(); }
bool osIsXpSp2() { return osIsWindowsXp() && osGetServicePack() == 2; }
bool osIsMediaCenter() { return false; }
bool osIsVista() { return IsNt(6, 0); }
bool osIsVistaHome() { return osIsVista() && EditionIn({2, 3, 5, 19, 26}); }
bool osIsVistaBusiness() { return osIsVista() && EditionIn({6, 16}); }
bool osIsVistaEnterprise() { return osIsVista() && EditionIn({4, 10, 14, 15, 27}); }
bool osIsVistaUltimate() { return osIsVista() && EditionIn({1, 28}); }

bool osIsProcessElevated() { return platIsElevated(); }

osSID *osLookupAccountSid(const char *accountName) {
  if (!accountName || !accountName[0]) return nullptr;
  uint32_t uid = 0;
  if (!platUserIdOf(accountName, &uid)) return nullptr;
  osSID *sid = static_cast<osSID *>(apMalloc(sizeof(osSID)));
  sid->uid = uid;
  return sid;
}

void osFreeSid(osSID *sid) {
  if (sid) apFree(sid);
}

// ---------------------------------------------------------------------------
// Desktop services
// ---------------------------------------------------------------------------

void osSetDesktopHooks(const osDESKTOP_HOOKS &hooks) { gDesktopHooks = hooks; }

void osSetDpiAwareness() {}

void osClipboardSetText(const dsWSTRING &text) {
  if (!gDesktopHooks.setClipboardText) {
    apLOG(apLOG_LEVEL_WARNING, "ap_os/win32", "Clipboard is not available");
    return;
  }
  gDesktopHooks.setClipboardText(text);
}

dsWSTRING osClipboardGetText() {
  dsWSTRING text;
  if (!gDesktopHooks.getClipboardText) {
    apLOG(apLOG_LEVEL_WARNING, "ap_os/win32", "Clipboard is not available");
    return text;
  }
  if (!gDesktopHooks.getClipboardText(text)) text.Clear();
  return text;
}

const char *osOpenFileDialog(const char *, const char *, const char *title, uint32_t) {
  apLOG(apLOG_LEVEL_WARNING, "ap_os/win32", "Open-file dialog '%s' is not available", title ? title : "");
  return nullptr;
}

void osWarmExecutableFile() {
  const int fd = platFsOpen("/proc/self/exe", platFS_OPEN_READ);
  if (fd < 0) return;
  const int64_t bytes = platFsSizeOf(fd);
  if (bytes > 0) {
    const size_t size = size_t(bytes);
    if (const void *map = platFsMapRead(fd, size)) {
      void *copy = apMalloc(size);
      std::memcpy(copy, map, size);
      apFree(copy);
      platFsUnmap(map, size);
    }
  }
  platFsClose(fd);
}
