// The profile events logger from compiled scripts: a module declares the
// logger and step classes natively, builds a logger in script and starts it;
// engine reports then complete its steps (scripts make objects of classes
// derived from the native ones, which share their native parts), and the script reads the summary
// and hears the finished event.
#include <regex>
#include <string>

#include "common/ds/ds_deferred_call.h"
#include "gs/kvl/gs_kvl_profile.h"
#include "gs/kvl/gs_kvl_profile_classes.h"
#include "gs/kvl/gs_profile_events.h"
#include "gs_kvl_lib_fixture.h"
#include "kvl/pipeline/kvlp_codegen.h"
#include "kvl/pipeline/tests/kvlp_test_script.h"
#include "kvl/runtime/kvl_context.h"

namespace {

// The frame counter the completions read.
struct FRAMES : gsKVL_ENGINE_VIEW {
  int32_t FrameNumber() const override { return frame; }
  int32_t frame = 100;
};

constexpr const char *kDeclarations = R"(
native class ProfileEventsLogger
  native func Start()
  native func InProgress() : bool
  native func Cancel()
  native func Finished()
  native var profileEventHandlers : array<ProfileEventHandlerBase>
  native var name : string
  native var timeOut : int
  native var counterEvents : string
  native var counterSummary : string
  native var lastSummary : string
  event OnFinished()
end
native class ProfileEventHandlerBase
  native func GetOwner() : ProfileEventsLogger
end
native class ProfileEventHandlerSwapBuffers : ProfileEventHandlerBase
end
native class ProfileEventHandlerPushInst : ProfileEventHandlerBase
  native var actorName : string
end
native class ProfileEventHandlerCustomEvent : ProfileEventHandlerBase
  native var eventName : string
  native var filter : string
end
class SwapStep : ProfileEventHandlerSwapBuffers
end
class PushStep : ProfileEventHandlerPushInst
end
class CustomStep : ProfileEventHandlerCustomEvent
end
class FrameLogger : ProfileEventsLogger
  var finishedCount : int
  handle OnFinished()
    finishedCount += 1
  end
end
)";

class GsKvlProfileEventsScriptTest : public GsKvlLibFixture {
protected:
  void SetUp() override {
    GsKvlLibFixture::SetUp();
    gsKvlSetEngineView(&frames);
    gsProfileEventsSetCallQueue(&queue);
    ASSERT_TRUE(gsKvlProfileInit());
  }
  void TearDown() override {
    program.Reset();
    RunQueue();
    sys->FlushDeferredDestruction();
    gsKvlProfileDone();
    gsProfileEventsSetCallQueue(nullptr);
    gsKvlSetEngineView(nullptr);
    GsKvlLibFixture::TearDown();
  }

  void Compile(const std::string &source) {
    ASSERT_TRUE(
        kvlTestMakeProgram(sys, sys->GetMainContext(), "profiling", std::string(kDeclarations) + source, program));
  }
  kvlVAL Run(const char *function) {
    kvlVAL result;
    const int32_t index = program->GetClass()->FindMemberByName(function);
    EXPECT_GE(index, 0) << function;
    kvlClearNativeError();
    EXPECT_FALSE(program->CallFunction(index, 0, nullptr, &result)) << function << ": " << LastError();
    return result;
  }
  void RunQueue() {
    dsDEFERRED_CALL_GUARD guard;
    queue.Execute(guard);
    guard.Leave();
  }

  FRAMES frames;
  dsDEFERRED_CALL_QUEUE queue{1};
  kvlOBJ_REF program;
};

TEST_F(GsKvlProfileEventsScriptTest, ThreeSwapBufferStepsMakeTheSummary) {
  Compile(R"(
class Program
  var logger : FrameLogger
  var first : SwapStep
  func Begin() : bool
    logger = new FrameLogger
    logger.name = "frames"
    var steps = new array<ProfileEventHandlerBase>
    first = new SwapStep
    steps.Add(first)
    steps.Add(new SwapStep)
    steps.Add(new SwapStep)
    logger.profileEventHandlers = steps
    logger.Start()
    return logger.InProgress()
  end
  func OwnedByTheLogger() : bool
    return first.GetOwner() == logger
  end
  func Summary() : string
    return logger.lastSummary
  end
  func Finishes() : int
    return logger.finishedCount
  end
end
)");
  ASSERT_TRUE(Run("Begin").GetBool());
  EXPECT_TRUE(Run("OwnedByTheLogger").GetBool());
  // Only the first step listens after the start; each report completes one.
  EXPECT_EQ(gsProfileActiveStepCount(), 1);
  for (int32_t frame : {107, 108, 110}) {
    frames.frame = frame;
    gsProfileEventSwapBuffers();
  }
  EXPECT_EQ(gsProfileActiveStepCount(), 0);
  EXPECT_EQ(gsProfileActiveLoggerCount(), 0);
  EXPECT_EQ(Run("Finishes").GetInt(), 0);  // the event waits for the queue
  RunQueue();
  EXPECT_EQ(Run("Finishes").GetInt(), 1);
  RunQueue();
  EXPECT_EQ(Run("Finishes").GetInt(), 1);  // raised once

  const std::string summary = Run("Summary").GetString().CStr();
  const std::regex shape(
      "Profile Events Summary \\[frames\\]\n"
      "\\d\\d:\\d\\d:\\d\\d\\.\\d{3}  107  SwapBuffers 0 ms 0 fr\n"
      "\\d\\d:\\d\\d:\\d\\d\\.\\d{3}  108  SwapBuffers \\d+ ms 1 fr\n"
      "\\d\\d:\\d\\d:\\d\\d\\.\\d{3}  110  SwapBuffers \\d+ ms 2 fr\n"
      "TOTAL: \\d+ ms 3 fr\n");
  EXPECT_TRUE(std::regex_match(summary, shape)) << summary;

  // The log shows the start line, one line per step and the summary.
  const std::vector<std::string> lines = Logged("game/profile_events");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "ProfileEventsLogger started: SwapBuffers -> SwapBuffers -> SwapBuffers [frames]");
  EXPECT_TRUE(std::regex_match(lines[2], std::regex("\\d\\d:\\d\\d:\\d\\d\\.\\d{3}  108  SwapBuffers \\[frames\\]")))
      << lines[2];
  EXPECT_EQ(lines[4], summary);
}

TEST_F(GsKvlProfileEventsScriptTest, CancelLogsTheSummaryAndLeavesNoResult) {
  Compile(R"(
class Program
  var logger : FrameLogger
  func Begin() : bool
    logger = new FrameLogger
    var steps = new array<ProfileEventHandlerBase>
    steps.Add(new SwapStep)
    steps.Add(new SwapStep)
    logger.profileEventHandlers = steps
    logger.Start()
    return logger.InProgress()
  end
  func CancelNow() : bool
    logger.Cancel()
    return logger.InProgress()
  end
  func Summary() : string
    return logger.lastSummary
  end
end
)");
  // Idle: nothing is logged.
  ASSERT_TRUE(Run("Begin").GetBool());
  gsProfileEventSwapBuffers();
  EXPECT_FALSE(Run("CancelNow").GetBool());
  EXPECT_STREQ(Run("Summary").GetString().CStr(), "");
  EXPECT_EQ(gsProfileActiveStepCount(), 0);
  const std::vector<std::string> lines = Logged("game/profile_events");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2].rfind("[CANCELLED]\nProfile Events Summary\n", 0), 0u) << lines[2];
  EXPECT_NE(lines[2].find("SwapBuffers not handled\nTOTAL: "), std::string::npos) << lines[2];
  EXPECT_FALSE(Run("CancelNow").GetBool());  // idle: nothing more logged
  EXPECT_EQ(Logged("game/profile_events").size(), 3u);
}

TEST_F(GsKvlProfileEventsScriptTest, PushAndCustomStepsFollowTheirFilters) {
  Compile(R"(
class Program
  var logger : FrameLogger
  func Begin() : bool
    logger = new FrameLogger
    var steps = new array<ProfileEventHandlerBase>
    var custom = new CustomStep
    custom.eventName = "Loaded"
    steps.Add(custom)
    var push = new PushStep
    push.actorName = "crate_01"
    steps.Add(push)
    logger.profileEventHandlers = steps
    logger.Start()
    return logger.InProgress()
  end
  func Summary() : string
    return logger.lastSummary
  end
end
)");
  ASSERT_TRUE(Run("Begin").GetBool());
  const dsSTRID custom = gsProfileEventIds().customEvent;
  gsProfileEventReport(custom, "Other", "anything", 0);  // another name: ignored
  gsProfileEventPushInst("crate_01");                   // the push step is not listening yet
  gsProfileEventReport(custom, "Loaded", "level one", 0);
  gsProfileEventPushInst("crate_02");
  EXPECT_EQ(gsProfileActiveStepCount(), 1);
  gsProfileEventPushInst("crate_01");
  EXPECT_EQ(gsProfileActiveStepCount(), 0);
  const std::string summary = Run("Summary").GetString().CStr();
  EXPECT_NE(summary.find("KvlCustomEvent 0 ms 0 fr // Loaded/level one\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("PushInst "), std::string::npos) << summary;
  EXPECT_NE(summary.find(" // crate_01\n"), std::string::npos) << summary;
}

TEST_F(GsKvlProfileEventsScriptTest, NewObjectsStartEmptyAndFinishedRaisesTheEventAtOnce) {
  Compile(R"(
class Program
  var logger : FrameLogger
  func Defaults() : string
    logger = new FrameLogger
    var step = new SwapStep
    var text = logger.counterEvents + "|" + logger.counterSummary + "|" + logger.name + "|" + logger.lastSummary
    if logger.InProgress() or logger.timeOut != 0 or logger.profileEventHandlers != null or step.GetOwner() != null
      text = "not empty"
    end
    return text
  end
  func StopNow() : int
    var steps = new array<ProfileEventHandlerBase>
    steps.Add(new SwapStep)
    logger.profileEventHandlers = steps
    steps = null
    logger.profileEventHandlers = logger.profileEventHandlers
    if logger.profileEventHandlers == null or logger.profileEventHandlers.Count() != 1
      return -2
    end
    logger.Start()
    logger.Finished()
    if logger.InProgress()
      return -1
    end
    return logger.finishedCount
  end
end
)");
  EXPECT_STREQ(Run("Defaults").GetString().CStr(), "gs/events/event|gs/events/summary||");
  EXPECT_EQ(Run("StopNow").GetInt(), 1);
  RunQueue();
  EXPECT_EQ(gsProfileActiveStepCount(), 0);
}

}  // namespace
