// Frame spike detection: a process-wide monitor that reads one value per
// frame (the frame time by default), asks its detectors whether it is a
// spike, and logs the named frame-phase counters when one is.
#pragma once

#include <cstdint>

#include "common/ds/ds_callable.h"
#include "common/ds/ds_string.h"

// A named counter owned by the code that times itself. The name is stored
// scrambled: character i combined by XOR with apSpikeNameKey + i.
struct apSPIKE_COUNTER {
  uint32_t value;
  uint8_t registered;
  const char *name;
  int32_t nameSize;  // the name's length plus one
};

constexpr uint8_t apSpikeNameKey = 0x5B;

// A counter name scrambled at compile time:
//   static constexpr apSPIKE_NAME kName("Render");
//   static apSPIKE_COUNTER counter = {0, 0, kName.bytes, sizeof(kName.bytes)};
template <int N>
struct apSPIKE_NAME {
  char bytes[N];
  consteval apSPIKE_NAME(const char (&text)[N]) : bytes{} {
    for (int i = 0; i < N; ++i) bytes[i] = char(uint8_t(text[i]) ^ uint8_t(apSpikeNameKey + i));
  }
};

// The plain text of a counter's name.
dsSTRING apSpikeCounterName(const apSPIKE_COUNTER &counter);

// Detector interface.
class apSPIKE_DETECTOR {
public:
  virtual ~apSPIKE_DETECTOR() = default;
  virtual dsSTRING GetName() = 0;
  virtual bool IsSpike(uint32_t value) = 0;
};

// A spike is any value at or above the threshold; named "<threshold>:".
class apSPIKE_THRESHOLD_DETECTOR : public apSPIKE_DETECTOR {
public:
  explicit apSPIKE_THRESHOLD_DETECTOR(uint32_t threshold);
  dsSTRING GetName() override { return m_name; }
  bool IsSpike(uint32_t value) override { return value >= m_threshold; }

private:
  dsSTRING m_name;
  uint32_t m_threshold;
};

/*
  apSPIKE_ADAPTIVE_DETECTOR: learns the mean and spread of the value. The
  first n calls are a warm-up that only counts; once n values have entered
  the statistics, a value at or above mean + 2 deviations is a spike. Spikes
  do not enter the statistics. Every reportPeriod frames the mean and
  deviation are logged.
*/
class apSPIKE_ADAPTIVE_DETECTOR : public apSPIKE_DETECTOR {
public:
  apSPIKE_ADAPTIVE_DETECTOR(uint32_t reportPeriod, int32_t warmUp);
  dsSTRING GetName() override { return dsSTRING("adaptive:"); }
  bool IsSpike(uint32_t value) override;
  // Statistics of the summed values (0 before any).
  uint64_t Mean() const;
  double Deviation() const;

private:
  uint32_t m_reportPeriod;
  int32_t m_warmUp;
  uint64_t m_sumSquares = 0;
  uint64_t m_sum = 0;
  uint64_t m_samples = 0;  // warm-up calls plus summed values
  uint64_t m_summed = 0;   // values that entered the sums
  uint32_t m_frames = 0;
};

// Times one frame phase into a counter in multimedia-clock milliseconds.
class apSPIKE_TIMER {
public:
  explicit apSPIKE_TIMER(uint32_t *target);
  void Lap();
  void Restart();

private:
  uint32_t *m_target;
  uint32_t m_start;
  uint32_t m_last = 0;
};

// Platform start-up and shutdown make and free the one monitor.
void apSpikeCreate();
void apSpikeDestroy();

void apSpikeRegisterCounter(apSPIKE_COUNTER *counter);
void apSpikeAddDetector(apSPIKE_DETECTOR *detector);
// Replaces the value source; an empty callable leaves the monitor without one.
void apSpikeSetSource(const dsCALLABLE<uint32_t()> &source);
// Reads the value and reports it to every detector that calls it a spike.
void apSpikeCheck();
void apSpikeReport(const dsSTRING &detectorName, uint32_t value);
// The text apSpikeReport logs.
dsSTRING apSpikeFormatReport(const dsSTRING &detectorName, uint32_t value);
