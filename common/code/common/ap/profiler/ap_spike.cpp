// The spike monitor, its detectors and the phase timer.
#include "common/ap/profiler/ap_spike.h"

#include <cmath>

#include "common/ap/threads/ap_sync.h"
#include "common/ap/os/ap_time.h"
#include "common/ap/log/ap_log.h"
#include "common/ds/ds_array.h"

namespace {

struct apSPIKE_MONITOR {
  osCRITICAL_SECTION lock;
  dsARRAY<apSPIKE_COUNTER *> counters;
  dsARRAY<apSPIKE_DETECTOR *> detectors;
  dsCALLABLE<uint32_t()> source;
  uint32_t startTime = 0;
  uint32_t lastTime = 0;
  uint32_t lastValue = 0;
};

apSPIKE_MONITOR *gMonitor = nullptr;

}  // namespace

dsSTRING apSpikeCounterName(const apSPIKE_COUNTER &counter) {
  dsSTRING name;
  for (int32_t i = 0; i + 1 < counter.nameSize; ++i) name += char(uint8_t(counter.name[i]) ^ uint8_t(apSpikeNameKey + i));
  return name;
}

apSPIKE_THRESHOLD_DETECTOR::apSPIKE_THRESHOLD_DETECTOR(uint32_t threshold)
    : m_name(dsSTRING::Format("%u:", threshold)), m_threshold(threshold) {}

apSPIKE_ADAPTIVE_DETECTOR::apSPIKE_ADAPTIVE_DETECTOR(uint32_t reportPeriod, int32_t warmUp)
    : m_reportPeriod(reportPeriod), m_warmUp(warmUp < 0 ? 0 : warmUp) {}

uint64_t apSPIKE_ADAPTIVE_DETECTOR::Mean() const { return m_summed ? m_sum / m_summed : 0; }

double apSPIKE_ADAPTIVE_DETECTOR::Deviation() const {
  if (!m_summed) return 0;
  const double mean = double(Mean());
  const double variance = double(m_sumSquares) / double(m_summed) - mean * mean;
  return variance > 0 ? std::sqrt(variance) : 0;
}

bool apSPIKE_ADAPTIVE_DETECTOR::IsSpike(uint32_t value) {
  const uint64_t n = uint64_t(m_warmUp);
  if (m_samples < n) {
    ++m_samples;
    return false;
  }
  // The statistics divide by the values actually summed: counting the
  // warm-up calls too would bias the mean low by n values' worth.
  bool spike = false;
  uint64_t mean = 0;
  double deviation = 0;
  if (m_samples >= 2 * n && m_summed > 0) {
    mean = Mean();
    deviation = Deviation();
    spike = double(value) >= double(mean) + 2.0 * deviation;
  }
  if (!spike) {
    m_sum += value;
    m_sumSquares += uint64_t(value) * value;
    ++m_samples;
    ++m_summed;
  }
  if (m_reportPeriod && m_frames % m_reportPeriod == 0 && m_samples >= 2 * n)
    apLOG(apLOG_LEVEL_MESSAGE, "engine/spikes/adaptive", "%llu +- %.2f", (unsigned long long)mean, deviation);
  ++m_frames;
  return spike;
}

apSPIKE_TIMER::apSPIKE_TIMER(uint32_t *target) : m_target(target), m_start(osGetTimeMs()) {}

void apSPIKE_TIMER::Lap() {
  const uint32_t now = osGetTimeMs();
  m_last = now - m_start;
  if (m_target) *m_target = m_last;
  m_start = now;
}

void apSPIKE_TIMER::Restart() { m_start = osGetTimeMs(); }

void apSpikeCreate() {
  if (gMonitor) return;
  gMonitor = new apSPIKE_MONITOR;
  osInitCriticalSection(&gMonitor->lock);
  gMonitor->startTime = gMonitor->lastTime = osGetTimeMs();
  // The default value: milliseconds since the previous check.
  gMonitor->source = [] {
    const uint32_t now = osGetTimeMs();
    gMonitor->lastValue = now - gMonitor->lastTime;
    gMonitor->lastTime = now;
    return gMonitor->lastValue;
  };
}

void apSpikeDestroy() {
  if (!gMonitor) return;
  osDeleteCriticalSection(&gMonitor->lock);
  // Counters are static records of their owners: clear their flags so a
  // new monitor takes them again.
  for (apSPIKE_COUNTER *c : gMonitor->counters) c->registered = 0;
  delete gMonitor;
  gMonitor = nullptr;
}

void apSpikeRegisterCounter(apSPIKE_COUNTER *counter) {
  if (!gMonitor || !counter || counter->registered) return;
  osCRITICAL_SECTION_LOCK hold(&gMonitor->lock);
  if (counter->registered) return;
  gMonitor->counters.Add(counter);
  counter->registered = 1;
}

void apSpikeAddDetector(apSPIKE_DETECTOR *detector) {
  if (gMonitor && detector) gMonitor->detectors.Add(detector);
}

void apSpikeSetSource(const dsCALLABLE<uint32_t()> &source) {
  if (gMonitor) gMonitor->source = source;
}

void apSpikeCheck() {
  if (!gMonitor) return;
  const uint32_t value = gMonitor->source ? gMonitor->source() : 0;
  for (apSPIKE_DETECTOR *d : gMonitor->detectors)
    if (d->IsSpike(value)) apSpikeReport(d->GetName(), value);
}

dsSTRING apSpikeFormatReport(const dsSTRING &detectorName, uint32_t value) {
  dsSTRING text = dsSTRING::Format("%s [%u]: ", detectorName.CStr(), value);
  if (!gMonitor) return text;
  osCRITICAL_SECTION_LOCK hold(&gMonitor->lock);
  for (const apSPIKE_COUNTER *c : gMonitor->counters)
    text += dsSTRING::Format("%s [%u], ", apSpikeCounterName(*c).CStr(), c->value);
  return text;
}

void apSpikeReport(const dsSTRING &detectorName, uint32_t value) {
  const dsSTRING text = apSpikeFormatReport(detectorName, value);
  apLOG(apLOG_LEVEL_MESSAGE, "engine/spikes", "%s", text.CStr());
}
