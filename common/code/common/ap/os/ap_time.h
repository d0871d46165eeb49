// Clocks of the OS layer: wall-clock milliseconds since 1970, local calendar
// time, the performance counter and the millisecond clock with two small
// timers on them, the time-of-day text of log lines, and GUIDs.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Time
// ---------------------------------------------------------------------------

// Milliseconds since 1970-01-01 00:00 UTC.
int64_t osGetUtcTimeMs();
// The local calendar time; every output may be null.
void osGetLocalTime(int32_t *year, int32_t *month, int32_t *day, int32_t *hour, int32_t *minute, int32_t *second);
// Minutes to add to local time to get UTC; 0 when unknown.
int32_t osGetTimeZoneBias();
// Writes the UTC time of day of a time in ms since 1970 as HH:MM:SS.mmm
// (an empty text when the buffer is too small).
void osFormatTimeOfDay(int64_t ms, char *buffer, size_t bufferSize);

// The performance counter (monotonic, never jumps) and its ticks per second.
int64_t osGetPerfCounter();
int64_t osGetPerfFrequency();
uint64_t osReadTimeStampCounter();
// The millisecond clock (wraps after 49 days) and milliseconds since boot.
uint32_t osGetTimeMs();
uint64_t osGetTickCount64();
void osSleep(uint32_t ms);
// Seconds between two clicks that still make a double click.
float osGetDoubleClickTime();

// ---------------------------------------------------------------------------
// Timers
// ---------------------------------------------------------------------------

// Measures on the millisecond clock.
struct osINTERVAL_TIMER {
  uint32_t start;
  int32_t elapsed;  // ms measured by the last test

  explicit osINTERVAL_TIMER(bool startNow = true);
  // False while no more than ms have passed since the start; otherwise true,
  // restarting the timer when asked.
  bool Elapsed(int32_t ms, bool restart);
};

// Measures on the performance counter.
struct osSTOPWATCH {
  int64_t start;
  float elapsed;  // ms measured by the last test

  osSTOPWATCH();
  void Start();
  // Milliseconds since the start; the watch stops (start 0).
  float Stop();
  bool Elapsed(float ms, bool restart);
};

// ---------------------------------------------------------------------------
// GUIDs
// ---------------------------------------------------------------------------

struct osGUID {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
static_assert(sizeof(osGUID) == 16, "GUIDs are 16 bytes");

// "{0123ABCD-BEEF-cafe-0102-030405060708}": 38 characters and a zero.
struct osGUID_TEXT {
  char text[40];
};

// 0 (success) with a new random GUID; the output is untouched on failure.
int32_t osCreateGuid(osGUID *out);
// 0 with a new time- and adapter-based UUID whose time stamps increase from
// call to call; 1824 (made without an adapter address) still fills it.
int32_t osCreateSequentialUuid(osGUID *out);
osGUID_TEXT osGuidToString(const osGUID &guid);
// A new GUID's text; all zero when none could be made.
osGUID_TEXT osNewGuidString();
// True only when all 11 fields of the braced form were read.
bool osGuidFromString(const char *text, osGUID *out);
