// Worker counts of the engine and misc job managers: the rule over a table of
// machines, and the configured counts read from the applied configuration.
#include "ap_cfg_test_util.h"
#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/jobs/ap_job_workers.h"
#include "common/ap/threads/ap_thread.h"

#include <gtest/gtest.h>

TEST(ApJobWorkers, DerivedFromTheMachine) {
  struct CASE {
    bool server;
    int32_t cores, logical, configuredEngine, configuredMisc;
    int32_t engine, misc;
  } cases[] = {
      // Clients with many physical cores: cores - 2, and half the cores.
      {false, 12, 24, 0, 0, 8, 6},
      {false, 7, 14, 0, 0, 5, 3},
      {false, 32, 64, 0, 0, 8, 8},
      // Fewer than 7 cores: the logical processors count.
      {false, 6, 6, 0, 0, 6, 3},
      {false, 4, 8, 0, 0, 8, 4},
      {false, 2, 2, 0, 0, 3, 1},
      {false, 1, 1, 0, 0, 3, 1},
      {false, 0, 5, 0, 0, 5, 2},  // core count unknown
      // A dedicated server never looks at the cores and has no misc manager.
      {true, 16, 16, 0, 0, 8, 0},
      {true, 12, 2, 0, 0, 3, 0},
      {true, 8, 8, 0, 5, 8, 0},
      // Configured counts win, even below the derived minimum.
      {false, 12, 24, 2, 0, 2, 6},
      {false, 4, 8, 0, 1, 8, 1},
      {false, 4, 8, 20, 12, 20, 12},
      {true, 16, 16, 2, 0, 2, 0},
  };
  for (const CASE &c : cases) {
    apJOB_WORKER_COUNTS counts =
        apJobWorkerCountsDerive(c.server, c.cores, c.logical, c.configuredEngine, c.configuredMisc);
    EXPECT_EQ(counts.engine, c.engine) << c.server << " " << c.cores << "/" << c.logical;
    EXPECT_EQ(counts.misc, c.misc) << c.server << " " << c.cores << "/" << c.logical;
  }
}

class ApJobWorkersConfig : public CfgFixture {
protected:
  void SetUp() override {
    CfgFixture::SetUp();
    apCfgRegisterEngineVars();
  }
  apJOB_WORKER_COUNTS Derived() {
    int32_t logical = 0, cores = 0, again = 0;
    osGetProcessorInfo(&logical, &cores, &again);
    return apJobWorkerCountsDerive(apCfgVars::Multiplayer_IsDedicatedServer.Get(), cores, logical, 0, 0);
  }
};

TEST_F(ApJobWorkersConfig, ReadsTheConfiguredCountsAndTheServerFlag) {
  apCfgApplyJson(CfgParse(R"({"CONFIG":{"Threads":{"EngineWorkersCount":2,"MiscWorkersCount":0}}})"), "game.cfg",
                 nullptr);
  apJOB_WORKER_COUNTS counts = apJobWorkerCounts();
  EXPECT_EQ(counts.engine, 2);
  EXPECT_EQ(counts.misc, Derived().misc);
  EXPECT_GE(counts.misc, 1);

  apCfgApplyJson(CfgParse(R"({"Multiplayer":{"IsDedicatedServer":true},"CONFIG":{"Threads":{"EngineWorkersCount":0}}})"),
                 "game.cfg", nullptr);
  counts = apJobWorkerCounts();
  EXPECT_EQ(counts.engine, Derived().engine);
  EXPECT_EQ(counts.misc, 0);
}

TEST_F(ApJobWorkersConfig, NegativeCountsAreReportedAndDerived) {
  apCfgApplyJson(CfgParse(R"({"CONFIG":{"Threads":{"EngineWorkersCount":-4,"MiscWorkersCount":-1}}})"), "game.cfg",
                 nullptr);
  apJOB_WORKER_COUNTS counts = apJobWorkerCounts();
  EXPECT_EQ(counts.engine, Derived().engine);
  EXPECT_EQ(counts.misc, Derived().misc);
  EXPECT_TRUE(WasLogged("CONFIG.Threads.EngineWorkersCount is -4: a worker count cannot be negative, the count is "
                        "derived"));
}
