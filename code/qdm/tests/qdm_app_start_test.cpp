// The game executable's start: its command line, the start-up list's shape,
// and the exit code of a run whose start-up fails.
#include "qdm/qdm_app_start.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "gs/app/gs_app_state.h"
#include "gs/app/gs_startup_steps.h"
#include "qdm/auto_qdm_init_components.h"
#include "testing/log_capture.h"

namespace {
qdmCOMMAND_LINE Line(std::vector<const char *> args) {
  args.insert(args.begin(), "qdm");
  return qdmMakeCommandLine(static_cast<int>(args.size()), args.data());
}
}  // namespace

TEST(QdmCommandLine, VersionQueryMatchesAnywhereInAnyCase) {
  struct CASE {
    std::vector<const char *> args;
    bool version;
  };
  const CASE cases[] = {
      {{"-version"}, true},         {{"--version"}, true},      {{"-dedicated", "-VERSION"}, true},
      {{"-versionInfo"}, true},     {{"-frames", "3"}, false},  {{}, false},
      {{"version"}, false},         {{"-ver", "sion"}, false},
  };
  for (const CASE &c : cases) {
    const qdmCOMMAND_LINE line = Line(c.args);
    EXPECT_EQ(qdmIsVersionQuery(line), c.version) << line.text.CStr();
  }
}

TEST(QdmCommandLine, RunOptionsAndTheirErrors) {
  struct CASE {
    std::vector<const char *> args;
    bool ok;
    bool dedicated;
    int32_t frames;
    double seconds;
  };
  const CASE cases[] = {
      {{"-dedicated", "-frames", "5"}, true, true, 5, 0},
      {{"--seconds", "2.5", "-set", "x", "1"}, true, false, 0, 2.5},
      {{"-frames"}, false, false, 0, 0},
      {{"-frames", "five"}, false, false, 0, 0},
      {{"-seconds", "-1"}, false, false, 0, 0},
      {{"-frames", "3x"}, false, false, 0, 0},
  };
  for (const CASE &c : cases) {
    const qdmCOMMAND_LINE line = Line(c.args);
    SCOPED_TRACE(line.text.CStr());
    qdmRUN_OPTIONS options;
    dsSTRING error;
    ASSERT_EQ(qdmParseRunOptions(line, options, error), c.ok);
    if (!c.ok) {
      EXPECT_TRUE(error.NotEmpty());
      continue;
    }
    EXPECT_EQ(options.dedicated, c.dedicated);
    EXPECT_EQ(options.maxFrames, c.frames);
    EXPECT_DOUBLE_EQ(options.maxSeconds, c.seconds);
  }
}

TEST(QdmStartupList, FortyNineUniqueStepsFromCommonInitToQdmInit) {
  int32_t count = 0;
  const gsSTARTUP_STEP *steps = qdmStartupSteps(&count);
  ASSERT_EQ(count, 49);
  std::set<std::string> names;
  for (int32_t i = 0; i < count; ++i) names.insert(steps[i].name);
  EXPECT_EQ(names.size(), 49u);
  EXPECT_STREQ(steps[0].name, "commonInit");
  EXPECT_STREQ(steps[8].name, "engineInit");
  EXPECT_STREQ(steps[14].name, "gsInit");
  EXPECT_STREQ(steps[42].name, "vidnvrecRecorderInit");
  EXPECT_STREQ(steps[48].name, "qdmInit");
}

namespace {
std::vector<std::string> g_calls;
bool StepOk(apSERVICE_REGISTRY &) { return g_calls.push_back("+ok"), true; }
bool StepFails(apSERVICE_REGISTRY &) { return g_calls.push_back("+fail"), false; }
void StepDone(apSERVICE_REGISTRY &) { g_calls.push_back("-"); }

class QdmRun : public StartedLogFixture {};
}  // namespace

TEST_F(QdmRun, AFailingStepEndsTheRunWithANonZeroExitCodeAfterTheWholeTeardown) {
  const gsSTARTUP_STEP steps[] = {
      {"firstStep", StepOk, StepDone},
      {"brokenStep", StepFails, StepDone},
      {"neverStarted", StepOk, StepDone},
  };
  qdmSetStartupSteps(steps, 3);
  g_calls.clear();
  const int32_t code = qdmApplicationStart(Line({"-dedicated"}), qdmRUN_OPTIONS());
  qdmSetStartupSteps(nullptr, 0);
  gsClearAppState(0xFFFFFFFFu);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"+ok", "+fail", "-", "-", "-"}));
  EXPECT_EQ(CountAt(apLOG_LEVEL_CRITICAL, "fatal errors"), 1);
}

// A SIGTERM while the program runs (raised here from the pre-loop callbacks)
// ends the main loop through the quit flag: teardown in full, exit code 0.
#include "gs/app/gs_frame_tasks.h"
#include "platform/os/plat_signal.h"

TEST_F(QdmRun, SigtermEndsTheMainLoopCleanlyWithExitCodeZero) {
  const gsSTARTUP_STEP steps[] = {
      {"firstStep", StepOk, StepDone},
      {"secondStep", StepOk, StepDone},
  };
  qdmSetStartupSteps(steps, 2);
  g_calls.clear();
  gsClearAppState(0xFFFFFFFFu);
  const int32_t pre = gsPreLoopCallbacks().Add([] { platRaiseQuitSignal(true); });
  const int32_t code = qdmApplicationStart(Line({"-dedicated"}), qdmRUN_OPTIONS());
  gsPreLoopCallbacks().Remove(pre);
  qdmSetStartupSteps(nullptr, 0);
  const bool quit = gsIsQuitRequested();
  gsClearAppState(0xFFFFFFFFu);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(quit);
  EXPECT_EQ(gsGetFrameCounter(), 0);  // the loop saw the flag before its first frame
  EXPECT_EQ(g_calls, (std::vector<std::string>{"+ok", "+ok", "-", "-"}));
}
