// The profile events logger's rules on the native side: latency labels, the
// time-out, the filters of each step kind, the camera step, the hold on the
// script object while a run lasts, and steps dropped while they listen.
#include "gs/kvl/gs_profile_events.h"

#include <regex>
#include <string>

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/os/ap_time.h"
#include "common/ds/ds_json.h"
#include "gs/app/gs_app_state.h"
#include "gs/app/gs_frame.h"
#include "common/ds/ds_deferred_call.h"
#include "gs/kvl/gs_kvl_profile_classes.h"
#include "gs_kvl_lib_fixture.h"
#include "kvl/runtime/kvl_array.h"

namespace {

struct CAMERAS : gsPROFILE_CAMERA_SOURCE {
  void *MainCamera() override { return &mainCamera; }
  void *CameraOf(const kvlOBJ_REF &) override { return nullptr; }
  bool ReadCamera(void *camera, m3dV &position, m3dV &direction) override {
    if (camera != &mainCamera) return false;
    position = this->position;
    direction = this->direction;
    return true;
  }
  int mainCamera = 0;
  m3dV position{0, 0, 0};
  m3dV direction{0, 0, 1};
};

int g_presses = 0;

class GsProfileEventsTest : public GsKvlLibFixture {
protected:
  void SetUp() override {
    GsKvlLibFixture::SetUp();
    ASSERT_TRUE(gsKvlProfileClassesInit());
    // Loading the classes under their own names runs their binders.
    for (const char *name : {"ProfileEventsLogger", "ProfileEventHandlerBase", "ProfileEventHandlerCustomEvent",
                             "ProfileEventHandlerCreateActor", "ProfileEventHandlerPushInst",
                             "ProfileEventHandlerCameraPrepared", "ProfileEventHandlerCameraMove",
                             "ProfileEventHandlerSwapBuffers", "ProfileEventHandlerEmitterRender"}) {
      kvlCLASS *cls = NewClass(name);
      if (std::string(name) == "ProfileEventsLogger") cls->AddEvent("OnFinished");
      Commit(cls);
    }
    gsProfileEventsSetCallQueue(&queue);
    g_presses = 0;
    gsProfileEventsSetSignalHook([]() { ++g_presses; });
  }
  void TearDown() override {
    loggerObject.Reset();
    Settle();
    gsProfileEventsSetSignalHook(nullptr);
    gsProfileEventsSetCameraSource(nullptr);
    gsProfileEventsSetCallQueue(nullptr);
    gsKvlProfileClassesDone();
    GsKvlLibFixture::TearDown();
  }

  // What the script host does between frames: posted calls first, then the
  // deferred releases (a posted object stays alive until its call ran).
  void Settle() {
    {
      dsDEFERRED_CALL_GUARD guard;
      queue.Execute(guard);
    }
    sys->FlushDeferredDestruction();
  }

  // A new step object of a kind, and its record.
  kvlOBJ_REF Step(gsKVL_PROFILE_CLASS kind) { return Make(gsKvlProfileClass(kind)); }
  static gsPROFILE_EVENT_STEP *Record(const kvlOBJ_REF &step) {
    return kvlGetNative<gsKVL_PROFILE_STEP_HOST>(step)->step;
  }
  // A new logger over the steps, not started.
  gsPROFILE_EVENTS_LOGGER *Logger(std::initializer_list<kvlOBJ_REF> steps) {
    loggerObject = Make(gsKvlProfileClass(gsKVL_PROFILE_CLASS_LOGGER));
    kvlTYPE_INFO type;
    type.InitClass(gsKvlProfileClass(gsKVL_PROFILE_CLASS_STEP));
    kvlOBJ_REF array = kvlArrayCreateOfType(type);
    for (const kvlOBJ_REF &s : steps) {
      kvlVAL v;
      v.SetObjRef(s);
      kvlArrayFromRef(array)->Append(v);
    }
    gsPROFILE_EVENTS_LOGGER *logger = kvlGetNative<gsKVL_PROFILE_LOGGER_HOST>(loggerObject)->logger;
    logger->steps = array;
    return logger;
  }

  dsDEFERRED_CALL_QUEUE queue{1};
  kvlOBJ_REF loggerObject;
};

TEST_F(GsProfileEventsTest, LatencyBackDatesTheStepAndMarksTheLabel) {
  const struct {
    int32_t latency;
    const char *textEnd;
    const char *labelEnd;  // after the time: unknown mark, frame, given mark
  } cases[] = {
      {40, "key 7 latency: 40 ms", "  0\\?"},
      {-1, "key 7 latency: unknown", "\\? 0\\?"},
      {0, "key 7", "  0 "},
  };
  for (const auto &c : cases) {
    kvlOBJ_REF step = Step(gsKVL_PROFILE_CLASS_STEP);
    Record(step)->event = gsProfileEventIds().inputImpact;
    gsPROFILE_EVENTS_LOGGER *logger = Logger({step});
    logger->Start();
    const uint32_t before = osGetTimeMs();
    gsProfileEventReport(gsProfileEventIds().inputImpact, "key", "7", c.latency);
    const uint32_t after = osGetTimeMs();
    const gsPROFILE_EVENT_STEP &r = *Record(step);
    EXPECT_EQ(r.text, dsSTRING(c.textEnd)) << c.latency;
    EXPECT_TRUE(std::regex_match(r.label.CStr(), std::regex(std::string("\\d\\d:\\d\\d:\\d\\d\\.\\d{3}") + c.labelEnd)))
        << c.latency << ": '" << r.label.CStr() << "'";
    if (c.latency > 0) {  // back-dated by the latency
      EXPECT_LE(int32_t(before - r.completionTime), c.latency);
      EXPECT_GE(int32_t(after - r.completionTime), c.latency);
    }
    EXPECT_EQ(logger->state, 2);
  }
}

TEST_F(GsProfileEventsTest, TheTimeOutStartsAtTheFirstStepAndFinishesTheRun) {
  kvlOBJ_REF swap = Step(gsKVL_PROFILE_CLASS_SWAP_STEP), push = Step(gsKVL_PROFILE_CLASS_PUSH_INST_STEP);
  static_cast<gsPROFILE_PUSH_INST_STEP *>(Record(push))->filter = "never";
  gsPROFILE_EVENTS_LOGGER *logger = Logger({swap, push});
  logger->timeout = 1000;
  logger->Start();
  EXPECT_EQ(logger->deadline, 0u);  // counted from the first step
  gsProfileEventSwapBuffers();
  ASSERT_NE(logger->deadline, 0u);
  EXPECT_LE(int32_t(logger->deadline - osGetTimeMs()), 1000);
  gsProfileEventSwapBuffers();  // not yet due
  EXPECT_EQ(logger->state, 1);
  logger->deadline = osGetTimeMs() - 1;
  gsProfileEventSwapBuffers();
  EXPECT_EQ(logger->state, 2);
  EXPECT_EQ(gsProfileActiveStepCount(), 0);
  EXPECT_NE(logger->result.Find("\nPushInst not handled\nTOTAL: 0 ms 0 fr\n"), -1) << logger->result.CStr();

  // A restart while running leaves one listening step and one listed logger.
  logger->SetState(0);
  logger->Start();
  logger->Start();
  EXPECT_EQ(gsProfileActiveStepCount(), 1);
  EXPECT_EQ(gsProfileActiveLoggerCount(), 1);

  // With the count-from-start flag the deadline is armed by Start.
  logger->SetState(0);
  logger->countFromStart = true;
  logger->Start();
  EXPECT_NE(logger->deadline, 0u);
  logger->Cancel();
}

// The frame reports the swap only for a frame it presents: an inactive
// application renders nothing and completes no step.
TEST_F(GsProfileEventsTest, APresentedFrameIsTheSwapTheStepsCount) {
  kvlOBJ_REF first = Step(gsKVL_PROFILE_CLASS_SWAP_STEP), second = Step(gsKVL_PROFILE_CLASS_SWAP_STEP);
  gsPROFILE_EVENTS_LOGGER *logger = Logger({first, second});
  logger->Start();
  apCfgVars::Multiplayer_IsDedicatedServer.SetFromJson(dsJSON::MakeBool(false));
  apCfgVars::CONFIG_StartRenderFrameNmb.SetFromJson(dsJSON::MakeInt(0));
  ASSERT_TRUE(gsMsgInit());
  gsClearAppState(0xFFFFFFFFu);
  gsProcessFrame();
  EXPECT_FALSE(gsGetFrameDecision().present);
  EXPECT_EQ(logger->state, 1);
  EXPECT_EQ(gsProfileActiveStepCount(), 1);
  gsSetAppState(GS_STA_ACTIVE | GS_STA_LEVEL_LOADED);
  gsProcessFrame();
  EXPECT_TRUE(gsGetFrameDecision().present);
  gsProcessFrame();
  EXPECT_EQ(logger->state, 2);  // both steps done: the run finished
  gsClearAppState(0xFFFFFFFFu);
  gsMsgDone();
}

TEST_F(GsProfileEventsTest, AnActorsNameBecomesTheFilterOfAPushStep) {
  kvlOBJ_REF actor = Step(gsKVL_PROFILE_CLASS_ACTOR_STEP), push = Step(gsKVL_PROFILE_CLASS_PUSH_INST_STEP);
  static_cast<gsPROFILE_CREATE_ACTOR_STEP *>(Record(actor))->classFilter = "Crate";
  gsPROFILE_EVENTS_LOGGER *logger = Logger({actor, push});
  logger->Start();
  gsProfileEventCreateActor("tree_3", "Tree");  // class filter does not match
  gsProfileEventCreateActor("crate_9", "WoodenCrate");
  EXPECT_EQ(logger->tag, dsSTRING("crate_9"));
  EXPECT_EQ(Record(actor)->text, dsSTRING("crate_9/WoodenCrate"));
  gsProfileEventPushInst("crate_8");
  EXPECT_EQ(logger->state, 1);
  gsProfileEventPushInst("crate_9");
  EXPECT_EQ(logger->state, 2);
  // Going idle resets the steps, the push step's taken filter too.
  logger->Cancel();
  EXPECT_TRUE(static_cast<gsPROFILE_PUSH_INST_STEP *>(Record(push))->currentFilter.IsEmpty());
  EXPECT_EQ(Record(push)->completionTime, 0u);
  EXPECT_EQ(Record(push)->owner, nullptr);
}

TEST_F(GsProfileEventsTest, APushStepKeepsTheFilterItTookWhenActivated) {
  kvlOBJ_REF ready = Step(gsKVL_PROFILE_CLASS_CAMERA_READY_STEP), push = Step(gsKVL_PROFILE_CLASS_PUSH_INST_STEP);
  auto *step = static_cast<gsPROFILE_PUSH_INST_STEP *>(Record(push));
  step->filter = "door_a";
  gsPROFILE_EVENTS_LOGGER *logger = Logger({ready, push});
  logger->Start();
  gsProfileEventCameraPrepared();  // the first report after activation completes it
  EXPECT_NE(Record(ready)->completionTime, 0u);
  step->filter = "door_b";  // while active: waits for what it took
  gsProfileEventPushInst("door_b");
  EXPECT_EQ(logger->state, 1);
  gsProfileEventPushInst("door_a");
  EXPECT_EQ(logger->state, 2);
  logger->Cancel();
}

TEST_F(GsProfileEventsTest, EmitterAndCustomStepsMatchTheirTexts) {
  kvlOBJ_REF any = Step(gsKVL_PROFILE_CLASS_EMITTER_STEP), fx = Step(gsKVL_PROFILE_CLASS_EMITTER_STEP);
  static_cast<gsPROFILE_EMITTER_STEP *>(Record(fx))->nameFilter = "smoke";
  kvlOBJ_REF custom = Step(gsKVL_PROFILE_CLASS_CUSTOM_STEP);
  auto *c = static_cast<gsPROFILE_CUSTOM_EVENT_STEP *>(Record(custom));
  c->eventName = "Door";
  c->useTag = true;
  gsPROFILE_EVENTS_LOGGER *logger = Logger({any, fx, custom});
  logger->tag = "hall";
  logger->Start();
  gsProfileEventEmitterRender("sparks");  // an empty filter takes the first
  gsProfileEventEmitterRender("sparks");
  gsProfileEventEmitterRender("big_smoke_02");
  EXPECT_EQ(Record(fx)->text, dsSTRING("big_smoke_02"));
  gsProfileEventReport(gsProfileEventIds().customEvent, "Door", "kitchen opened", 0);  // no tag
  EXPECT_EQ(logger->state, 1);
  gsProfileEventReport(gsProfileEventIds().customEvent, "Door", "hall opened", 0);
  EXPECT_EQ(logger->state, 2);
}

TEST_F(GsProfileEventsTest, TheCameraStepCompletesOnItsCameraOnly) {
  CAMERAS cameras;
  gsProfileEventsSetCameraSource(&cameras);
  kvlOBJ_REF turn = Step(gsKVL_PROFILE_CLASS_CAMERA_STEP), move = Step(gsKVL_PROFILE_CLASS_CAMERA_STEP);
  auto *moveStep = static_cast<gsPROFILE_CAMERA_STEP *>(Record(move));
  moveStep->angleThreshold = 45.0f;
  moveStep->positionThreshold = 2.0f;
  gsPROFILE_EVENTS_LOGGER *logger = Logger({turn, move});
  logger->Start();
  EXPECT_TRUE(gsProfileCameraResetRequested());
  int other = 0;
  gsProfileEventCameraMove(&other);
  EXPECT_EQ(Record(turn)->completionTime, 0u);
  gsProfileEventCameraMove(&cameras.mainCamera);  // both thresholds 0: the angle test wins
  EXPECT_EQ(Record(turn)->text, dsSTRING("(dAngle 0.000000) "));
  cameras.position = m3dV{1, 0, 0};
  gsProfileEventCameraMove(&cameras.mainCamera);  // not far enough
  EXPECT_EQ(logger->state, 1);
  cameras.position = m3dV{3, 0, 0};
  gsProfileEventCameraMove(&cameras.mainCamera);
  EXPECT_EQ(Record(move)->text, dsSTRING("(dPos 3.000000)"));
  logger->Cancel();

  // Without a usable camera the step says so and never completes.
  gsProfileEventsSetCameraSource(nullptr);
  logger->Start();
  EXPECT_EQ(Record(turn)->text, dsSTRING("[incorrect camera]"));
  gsProfileEventCameraMove(&cameras.mainCamera);
  EXPECT_EQ(logger->state, 1);
  logger->Cancel();
}

TEST_F(GsProfileEventsTest, ARunningLoggerKeepsItsObjectAndSignalsOnCompletion) {
  kvlOBJ_REF step = Step(gsKVL_PROFILE_CLASS_SWAP_STEP), second = Step(gsKVL_PROFILE_CLASS_SWAP_STEP);
  Record(step)->signal = true;
  EXPECT_TRUE(gsProfileStepSignals(*Record(step)));
  EXPECT_FALSE(gsProfileStepSignals(*Record(second)));
  gsProfileEventsSetSignalHook(nullptr);  // headless: no keyboard to press
  EXPECT_FALSE(gsProfileStepSignals(*Record(step)));
  gsProfileEventsSetSignalHook([]() { ++g_presses; });
  gsPROFILE_EVENTS_LOGGER *logger = Logger({step, second});
  EXPECT_TRUE(loggerObject->TestFlags(kvlOBJ_DEFERRED));  // posted calls need it alive until they run
  dsWEAK_PTR<kvlOBJECT> watch(loggerObject.Get());
  logger->Start();
  loggerObject.Reset();
  Settle();
  EXPECT_NE(watch.Get(), nullptr);  // the run holds it
  gsProfileEventSwapBuffers();
  EXPECT_EQ(g_presses, 1);
  gsProfileEventSwapBuffers();
  EXPECT_EQ(g_presses, 1);
  logger->Cancel();  // gives the hold back
  Settle();
  EXPECT_EQ(watch.Get(), nullptr);
}

TEST_F(GsProfileEventsTest, ShutdownReturnsHeldLoggersToIdle) {
  gsPROFILE_EVENTS_LOGGER *logger = Logger({Step(gsKVL_PROFILE_CLASS_SWAP_STEP)});
  dsWEAK_PTR<kvlOBJECT> watch(loggerObject.Get());
  logger->Start();
  gsProfileEventSwapBuffers();  // finished: still holding until reset
  ASSERT_EQ(logger->state, 2);
  loggerObject.Reset();
  Settle();
  ASSERT_NE(watch.Get(), nullptr);
  gsProfileEventsResetAll();
  Settle();
  EXPECT_EQ(watch.Get(), nullptr);
}

TEST_F(GsProfileEventsTest, StepsDroppedWhileListeningAreNotReadAfterwards) {
  kvlOBJ_REF first = Step(gsKVL_PROFILE_CLASS_SWAP_STEP);
  gsPROFILE_EVENTS_LOGGER *logger = Logger({first, Step(gsKVL_PROFILE_CLASS_SWAP_STEP)});
  logger->Start();
  // The script replaces the steps mid-run and lets go of the old ones.
  logger->steps = kvlOBJ_REF();
  first.Reset();
  gsProfileEventSwapBuffers();  // the listening step is still counted by the list
  EXPECT_EQ(gsProfileActiveStepCount(), 0);
  EXPECT_EQ(logger->state, 1);  // not in the array any more: logged, no advance
  loggerObject.Reset();
  logger = nullptr;
  Settle();
  gsProfileEventSwapBuffers();
}

}  // namespace
