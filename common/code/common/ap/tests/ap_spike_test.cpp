// Frame spike detection: detectors, the report line and counter names.
#include <gtest/gtest.h>

#include <cmath>

#include "testing/log_capture.h"
#include "common/ap/profiler/ap_spike.h"

namespace {

class SpikeTest : public LogFixture {
protected:
  void SetUp() override {
    Start();
    apSpikeCreate();
  }
  void TearDown() override {
    apSpikeDestroy();
    LogFixture::TearDown();
  }
  std::vector<std::string> Lines(const char *category) {
    apLogUpdateIfReady();
    std::vector<std::string> out;
    for (const auto &r : capture->records)
      if (r.category == category) out.push_back(r.text);
    return out;
  }
};

}  // namespace

TEST_F(SpikeTest, ThresholdDetectorReportsAtAndAboveItsThreshold) {
  apSPIKE_THRESHOLD_DETECTOR d(100);
  EXPECT_EQ(d.GetName(), "100:");
  EXPECT_TRUE(d.IsSpike(100));
  EXPECT_FALSE(d.IsSpike(99));

  apSpikeAddDetector(&d);
  static uint32_t value;
  apSpikeSetSource([] { return value; });
  value = 250;
  apSpikeCheck();
  value = 20;
  apSpikeCheck();
  EXPECT_EQ(Lines("engine/spikes"), std::vector<std::string>{"100: [250]: "});
}

TEST_F(SpikeTest, ReportListsCountersInRegistrationOrder) {
  static constexpr apSPIKE_NAME kRender("Render");
  static constexpr apSPIKE_NAME kPhysics("Physics");
  static apSPIKE_COUNTER render = {0, 0, kRender.bytes, int32_t(sizeof kRender.bytes)};
  static apSPIKE_COUNTER physics = {0, 0, kPhysics.bytes, int32_t(sizeof kPhysics.bytes)};
  EXPECT_NE(std::string(kRender.bytes, 6), "Render");  // stored scrambled
  apSpikeRegisterCounter(&render);
  apSpikeRegisterCounter(&physics);
  apSpikeRegisterCounter(&render);  // once only
  render.value = 12;
  physics.value = 7;
  EXPECT_EQ(apSpikeFormatReport("100:", 250), "100: [250]: Render [12], Physics [7], ");
  apSPIKE_TIMER timer(&physics.value);
  timer.Lap();
  EXPECT_LT(physics.value, 1000u);
}

TEST_F(SpikeTest, AdaptiveDetectorLearnsAndIgnoresSpikes) {
  apSPIKE_ADAPTIVE_DETECTOR d(1000, 10);
  // Warm-up and learning: nothing is a spike during the first 2n calls.
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(d.IsSpike(i < 10 ? 5000 : (i % 2 ? 10 : 20))) << i;
  // The statistics hold only the ten summed values: mean 15, deviation 5.
  EXPECT_EQ(d.Mean(), 15u);
  EXPECT_NEAR(d.Deviation(), 5.0, 1e-9);
  EXPECT_FALSE(d.IsSpike(24));
  EXPECT_TRUE(d.IsSpike(1000));
  // The spike did not move the mean.
  const uint64_t mean = d.Mean();
  EXPECT_TRUE(d.IsSpike(5000));
  EXPECT_EQ(d.Mean(), mean);
}

TEST_F(SpikeTest, AdaptiveDetectorLogsItsStatisticsEveryPeriod) {
  apSPIKE_ADAPTIVE_DETECTOR d(4, 2);
  for (int i = 0; i < 12; ++i) d.IsSpike(10);
  // Frames count from the end of the warm-up; frames 0, 4 and 8 fall on the
  // period, and only 4 and 8 come after the learning calls.
  EXPECT_EQ(Lines("engine/spikes/adaptive"), (std::vector<std::string>{"10 +- 0.00", "10 +- 0.00"}));
}
