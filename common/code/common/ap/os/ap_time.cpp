// Clocks, timers and GUIDs over the OS layer's clocks, calendar and random
// source.
#include "common/ap/os/ap_time.h"

#include "common/ap/threads/ap_sync.h"
#include "platform/os/plat_os.h"
#include "platform/os/plat_process.h"

#include <cstdio>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

// ---------------------------------------------------------------------------
// Time
// ---------------------------------------------------------------------------

int64_t osGetUtcTimeMs() { return static_cast<int64_t>(platUtcTimeMs()); }

void osGetLocalTime(int32_t *year, int32_t *month, int32_t *day, int32_t *hour, int32_t *minute, int32_t *second) {
  platCALENDAR local;
  platLocalCalendar(platWallClockSeconds(), &local);
  if (year) *year = local.year;
  if (month) *month = local.month;
  if (day) *day = local.day;
  if (hour) *hour = local.hour;
  if (minute) *minute = local.minute;
  if (second) *second = local.second;
}

int32_t osGetTimeZoneBias() {
  platCALENDAR local;
  if (!platLocalCalendar(platWallClockSeconds(), &local)) return 0;
  return static_cast<int32_t>(-local.utcOffsetSeconds / 60);
}

void osFormatTimeOfDay(int64_t ms, char *buffer, size_t bufferSize) {
  if (!buffer || bufferSize == 0) return;
  // Floor division, so that times before 1970 still give a valid time of day.
  int64_t seconds = ms / 1000;
  int64_t millis = ms % 1000;
  if (millis < 0) {
    millis += 1000;
    seconds -= 1;
  }
  platCALENDAR utc;
  // A text that does not fit whole is no text.
  if (!platUtcCalendar(seconds, &utc) ||
      std::snprintf(buffer, bufferSize, "%02d:%02d:%02d.%03d", static_cast<int>(utc.hour), static_cast<int>(utc.minute),
                    static_cast<int>(utc.second), static_cast<int>(millis)) >= static_cast<int>(bufferSize))
    buffer[0] = '\0';
}

int64_t osGetPerfCounter() { return static_cast<int64_t>(platMonotonicNs()); }
int64_t osGetPerfFrequency() { return 1000000000; }

uint64_t osReadTimeStampCounter() {
#if defined(__x86_64__) || defined(__i386__)
  return __rdtsc();
#else
  return platMonotonicNs();
#endif
}

uint32_t osGetTimeMs() { return static_cast<uint32_t>(platMonotonicNs() / 1000000u); }

uint64_t osGetTickCount64() {
  return platBootTimeMs();
}

void osSleep(uint32_t ms) { platSleepMs(ms); }

// The desktop's usual 500 ms: there is no system-wide setting to read here.
float osGetDoubleClickTime() { return 500 * 0.001f; }

// ---------------------------------------------------------------------------
// Timers
// ---------------------------------------------------------------------------

osINTERVAL_TIMER::osINTERVAL_TIMER(bool startNow) : start(startNow ? osGetTimeMs() : 0), elapsed(1) {}

bool osINTERVAL_TIMER::Elapsed(int32_t ms, bool restart) {
  const uint32_t now = osGetTimeMs();
  elapsed = static_cast<int32_t>(now - start);
  if (elapsed <= ms) return false;
  if (restart) start = now;
  return true;
}

osSTOPWATCH::osSTOPWATCH() : start(osGetPerfCounter()), elapsed(0) {}

void osSTOPWATCH::Start() { start = osGetPerfCounter(); }

float osSTOPWATCH::Stop() {
  elapsed = static_cast<float>(static_cast<double>(osGetPerfCounter() - start) * 1000.0 /
                               static_cast<double>(osGetPerfFrequency()));
  start = 0;
  return elapsed;
}

bool osSTOPWATCH::Elapsed(float ms, bool restart) {
  const int64_t now = osGetPerfCounter();
  elapsed = static_cast<float>(static_cast<double>(now - start) * 1000.0 / static_cast<double>(osGetPerfFrequency()));
  if (!(elapsed > ms)) return false;
  if (restart) start = now;
  return true;
}

// ---------------------------------------------------------------------------
// GUIDs
// ---------------------------------------------------------------------------

int32_t osCreateGuid(osGUID *out) {
  uint8_t bytes[16];
  if (!platRandomBytes(bytes, sizeof(bytes))) return static_cast<int32_t>(0x80004005);  // E_FAIL
  osGUID guid;
  std::memcpy(&guid, bytes, sizeof(guid));
  guid.data3 = static_cast<uint16_t>((guid.data3 & 0x0FFF) | 0x4000);  // version 4: random
  guid.data4[0] = static_cast<uint8_t>((guid.data4[0] & 0x3F) | 0x80);  // the standard variant
  *out = guid;
  return 0;
}

namespace {

// The first network adapter's hardware address, when one can be read.
bool ReadAdapterAddress(uint8_t node[6]) {
  static const char *const names[] = {"eth0", "enp0s3", "eno1", "wlan0", "ens3", "ens33"};
  for (const char *name : names) {
    char path[64];
    std::snprintf(path, sizeof(path), "/sys/class/net/%s/address", name);
    FILE *f = std::fopen(path, "r");
    if (!f) continue;
    unsigned v[6];
    const int n = std::fscanf(f, "%x:%x:%x:%x:%x:%x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    std::fclose(f);
    if (n == 6 && (v[0] | v[1] | v[2] | v[3] | v[4] | v[5]) != 0) {
      for (int i = 0; i < 6; ++i) node[i] = static_cast<uint8_t>(v[i]);
      return true;
    }
  }
  return false;
}

}  // namespace

int32_t osCreateSequentialUuid(osGUID *out) {
  // Time-based UUIDs: 100-ns intervals since 1582-10-15, kept strictly
  // increasing within the process so that ids sort in creation order.
  static uint64_t s_last;
  static uint16_t s_clockSeq;
  static uint8_t s_node[6];
  static int32_t s_status = -1;

  apGlobalLock(true);
  if (s_status < 0) {
    if (!platRandomBytes(&s_clockSeq, sizeof(s_clockSeq))) s_clockSeq = static_cast<uint16_t>(platProcessId());
    if (ReadAdapterAddress(s_node)) {
      s_status = 0;
    } else {
      if (!platRandomBytes(s_node, sizeof(s_node))) std::memset(s_node, 0x5A, sizeof(s_node));
      s_node[0] |= 0x01;  // multicast bit: not a real adapter address
      s_status = 1824;    // RPC_S_UUID_LOCAL_ONLY
    }
  }
  uint64_t stamp = platUtcTimeNs() / 100u + 0x01B21DD213814000ull;
  if (stamp <= s_last) stamp = s_last + 1;
  s_last = stamp;
  osGUID guid;
  guid.data1 = static_cast<uint32_t>(stamp);
  guid.data2 = static_cast<uint16_t>(stamp >> 32);
  guid.data3 = static_cast<uint16_t>(((stamp >> 48) & 0x0FFF) | 0x1000);  // version 1: time
  guid.data4[0] = static_cast<uint8_t>(((s_clockSeq >> 8) & 0x3F) | 0x80);
  guid.data4[1] = static_cast<uint8_t>(s_clockSeq);
  std::memcpy(guid.data4 + 2, s_node, 6);
  const int32_t status = s_status;
  apGlobalLock(false);
  *out = guid;
  return status;
}

static const char kGuidFormat[] = "{%08X-%04hX-%04hx-%02X%02X-%02X%02X%02X%02X%02X%02X}";

osGUID_TEXT osGuidToString(const osGUID &g) {
  osGUID_TEXT t;
  std::snprintf(t.text, sizeof(t.text), kGuidFormat, g.data1, g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2],
                g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return t;
}

osGUID_TEXT osNewGuidString() {
  osGUID guid{};
  if (osCreateGuid(&guid) != 0) std::memset(&guid, 0, sizeof(guid));
  return osGuidToString(guid);
}

bool osGuidFromString(const char *text, osGUID *out) {
  if (!text || !out) return false;
  unsigned int d1 = 0;
  unsigned short d2 = 0, d3 = 0;
  unsigned int b[8] = {};
  const int fields = std::sscanf(text, kGuidFormat, &d1, &d2, &d3, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]);
  if (fields != 11) return false;
  out->data1 = d1;
  out->data2 = d2;
  out->data3 = d3;
  for (int i = 0; i < 8; ++i) out->data4[i] = static_cast<uint8_t>(b[i]);
  return true;
}
