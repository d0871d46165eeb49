// The start-up list: its eleven steps in order, steps of parts not in this
// build, a failing step reported by name, and a teardown that is safe after
// a start-up stopped at any step.
#include "kvl_game/schedulers/kvl_async_scheduler.h"
#include "kvl_game/startup/kvl_game_module.h"
#include "kvl_game_runtime_test_util.h"

namespace {

using KvlGameInit = LogFixture;

bool Fails() { return false; }

TEST_F(KvlGameInit, ElevenStepsInOrderWithThePartsNotInThisBuildSkipped) {
  Start();
  int32_t count = 0;
  const kvlGAME_STEP *steps = kvlGameSteps(&count);
  const char *expected[] = {"kvlGameSystemInit",     "gsMathSplinesInit",  "gsKvlLibMathInit",
                            "kvlFutureInit",         "kvlAsyncSchedulerInit", "gsKvlLibDbgVarInit",
                            "gsKvlLibConfigVarInit", "kvlGameLibInit",     "gsKvlDescObjectInit",
                            "kvlPsInit",             "kvlGameProfileCountersInit"};
  ASSERT_EQ(count, 11);
  for (int32_t i = 0; i < count; ++i) EXPECT_STREQ(steps[i].name, expected[i]);

  ASSERT_TRUE(kvlGameInit());
  EXPECT_NE(kvlGetSystem(), nullptr);
  EXPECT_NE(kvlGetGameModule(), nullptr);
  EXPECT_NE(kvlGetGameScheduler(), nullptr);
  EXPECT_NE(kvlGetSystemScheduler(), nullptr);
  apLogUpdateIfReady();
  std::vector<std::string> absent;
  for (const CapturedRecord &r : capture->records)
    if (r.category == "engine/startup") absent.push_back(r.text);
  // Every step of the list is built: none reports itself absent.
  EXPECT_EQ(absent, std::vector<std::string>{});
  kvlGameDone();
  EXPECT_EQ(kvlGetSystem(), nullptr);
  EXPECT_EQ(kvlGetGameModule(), nullptr);
  EXPECT_EQ(kvlGetGameScheduler(), nullptr);
}

TEST_F(KvlGameInit, AFailingTestedStepIsReportedByNameAndStopsTheList) {
  Start();
  struct CASE {
    const char *step;
    bool stops;
    bool systemExists;
  } cases[] = {
      {"kvlGameSystemInit", true, false},
      {"kvlGameProfileCountersInit", true, true},
      {"kvlFutureInit", false, true},  // cannot fail: its result is not tested
  };
  for (const CASE &c : cases) {
    capture->records.clear();
    ASSERT_TRUE(kvlGameOverrideStep(c.step, &Fails));
    EXPECT_EQ(kvlGameInit(), !c.stops) << c.step;
    apLogUpdateIfReady();
    std::vector<std::string> fatal;
    for (const CapturedRecord &r : capture->records)
      if (r.category == "fatal errors") fatal.push_back(r.text);
    if (c.stops) {
      EXPECT_EQ(fatal, std::vector<std::string>{c.step});
    } else {
      EXPECT_TRUE(fatal.empty());
    }
    EXPECT_EQ(kvlGetSystem() != nullptr, c.systemExists) << c.step;
    // No later step ran when the first one failed.
    if (c.step == std::string("kvlGameSystemInit")) {
      EXPECT_EQ(kvlGetGameScheduler(), nullptr);
    }
    kvlGameOverrideStep(c.step, nullptr);
    kvlGameDone();  // safe whatever ran
    EXPECT_EQ(kvlGetSystem(), nullptr);
  }
  EXPECT_FALSE(kvlGameOverrideStep("noSuchStep", &Fails));
}

int g_hookCalls = 0;
void Hook() { ++g_hookCalls; }

TEST_F(KvlGameInit, TheFrameRunsHooksThenTicksBothSchedulers) {
  Start();
  ASSERT_TRUE(kvlGameInit());
  g_hookCalls = 0;
  kvlGameFrameHooksAdd(&Hook);
  kvlGameFrameHooksAdd(&Hook);
  kvlGetGameModule()->Frame(0.016f, 2.5f);
  EXPECT_EQ(g_hookCalls, 2);
  EXPECT_FLOAT_EQ(kvlGetGameScheduler()->Now(), 2.5f);
  EXPECT_FLOAT_EQ(kvlGetSystemScheduler()->Now(), 2.5f);
  kvlGameFrameHooksRemove(&Hook);
  kvlGetGameModule()->FrameReduced(3.0f);  // the system scheduler only
  EXPECT_FLOAT_EQ(kvlGetGameScheduler()->Now(), 2.5f);
  EXPECT_FLOAT_EQ(kvlGetSystemScheduler()->Now(), 3.0f);
  kvlGetGameModule()->Frame(0.016f, 4.0f);
  EXPECT_EQ(g_hookCalls, 3);
  kvlGameFrameHooksRemove(&Hook);
  kvlGameDone();
}

}  // namespace
