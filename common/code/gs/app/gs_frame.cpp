// The frame, its mode words and its timing step.
#include "gs/app/gs_frame.h"

#include <atomic>
#include <cmath>

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/config/ap_cfg_var.h"
#include "common/ap/jobs/ap_job_manager.h"
#include "common/ap/log/ap_log.h"
#include "common/ap/os/ap_time.h"
#include "common/ap/threads/ap_atomic.h"
#include "gs/app/gs_driver.h"
#include "gs/app/gs_frame_tasks.h"
#include "gs/app/gs_job_managers.h"
#include "gs/kvl/gs_profile_events.h"

// 0 leaves the frame rate free; the dedicated server runs at a fixed rate.
apCFG_VAR_FLOAT gsCfgMaxFpsValue("CONFIG.maxFpsValue", 0.0f);

static std::atomic<uint32_t> g_frameMode{0};
static std::atomic<uint32_t> g_frameModePending{0};
static gsFRAME_DECISION g_decision;
static gsFRAME_BODY_FN g_frameBody = gsUpdateFrame;

uint32_t gsTestFrameMode(uint32_t mask) { return g_frameMode.load(std::memory_order_acquire) & mask; }
void gsSetFrameModePending(uint32_t bits) {
  if (bits) g_frameModePending.fetch_or(bits, std::memory_order_acq_rel);
}
void gsClearFrameModePending(uint32_t bits) { g_frameModePending.fetch_and(~bits, std::memory_order_acq_rel); }
void gsClearFrameModeNow(uint32_t bits) {
  gsClearFrameModePending(bits);
  gsApplyFrameMode();
}
void gsApplyFrameMode() { g_frameMode.store(g_frameModePending.load(std::memory_order_acquire), std::memory_order_release); }

const gsFRAME_DECISION &gsGetFrameDecision() { return g_decision; }

gsCALLBACK_LIST &gsPreFrameCallables() {
  static gsCALLBACK_LIST list;
  return list;
}
gsCALLBACK_LIST &gsUpdateCallables1() {
  static gsCALLBACK_LIST list;
  return list;
}
gsCALLBACK_LIST &gsUpdateCallables2() {
  static gsCALLBACK_LIST list;
  return list;
}

void gsSetFrameBody(gsFRAME_BODY_FN body) { g_frameBody = body ? body : gsUpdateFrame; }

// ---------------------------------------------------------------------------
// Update frame
// ---------------------------------------------------------------------------

namespace {
class JOIN_OP : public apASYNC_OP {
public:
  void Run() override {}
};

struct UPDATE_JOINS {
  JOIN_OP update, postUpdate, lateStart, late;
};
UPDATE_JOINS *g_joins = nullptr;
}  // namespace

// Scripts ask for a restart through the state word; it happens at the start
// of the next frame, where no script code runs.
static void RestartScriptsWhenAsked() {
  if (!gsTestAppState(GS_STA_KVL_RESTART_REQ)) return;
  gsClearAppState(GS_STA_KVL_RESTART_REQ);
  gsKvlRestart();
}

bool gsMsgInit() {
  if (!g_joins) g_joins = new UPDATE_JOINS();
  static bool restartCheckAdded = false;
  if (!restartCheckAdded) {
    gsPreFrameCallables().Add(gsCALLBACK_LIST::CALL(RestartScriptsWhenAsked));
    restartCheckAdded = true;
  }
  gsGetFrameTiming().lastCounter = 0;
  return true;
}

void gsMsgDone() {
  delete g_joins;
  g_joins = nullptr;
}

static apJOB_MANAGER *ManagerOf(int32_t kind) {
  if (kind == GS_TASK_MAIN_THREAD) return gsMainThread;
  if (kind >= GS_TASK_UPDATE && kind <= GS_TASK_LATE) return engJobMng;
  return nullptr;
}

// Wires the tasks of list by their thread kind between the phase joins,
// submits them and waits on the main thread, running its tasks meanwhile.
static void RunTaskGraph(dsARRAY<gsFRAME_TASK *> &list) {
  if (!g_joins || !gsMainThread || !engJobMng) return;
  UPDATE_JOINS &j = *g_joins;
  j.update.Reset();
  j.postUpdate.Reset();
  j.lateStart.Reset();
  j.late.Reset();
  apASYNC_OP::AddWaiter(&j.postUpdate, &j.update);
  apASYNC_OP::AddWaiter(&j.lateStart, &j.postUpdate);
  apASYNC_OP::AddWaiter(&j.late, &j.lateStart);
  // Every task is reset before any is wired: a task's per-frame reset may
  // make it wait for another task of the list.
  for (gsFRAME_TASK *task : list) task->Reset();
  for (gsFRAME_TASK *task : list) {
    task->ResetForFrame();
    switch (task->threadKind) {
      case GS_TASK_MAIN_THREAD:
      case GS_TASK_UPDATE:
        apASYNC_OP::AddWaiter(&j.update, task);
        break;
      case GS_TASK_POST_UPDATE:
        apASYNC_OP::AddWaiter(task, &j.update);
        apASYNC_OP::AddWaiter(&j.postUpdate, task);
        break;
      case GS_TASK_LATE:
        apASYNC_OP::AddWaiter(task, &j.lateStart);
        apASYNC_OP::AddWaiter(&j.late, task);
        break;
      default:
        break;
    }
  }
  for (gsFRAME_TASK *task : list)
    if (apJOB_MANAGER *m = ManagerOf(task->threadKind)) apASYNC_OP::Submit(m, task);
  apASYNC_OP::Submit(gsMainThread, &j.update);
  apASYNC_OP::Submit(gsMainThread, &j.postUpdate);
  apASYNC_OP::Submit(gsMainThread, &j.lateStart);
  apASYNC_OP::Submit(gsMainThread, &j.late);
  gsMainThread->RunUntil(&j.late);
}

void gsUpdateFrame() {
  gsFRAME_HUB &hub = gsGetFrameHub();
  if (gsTestFrameMode(GS_FRAME_SUSPENDED | GS_FRAME_SUSPENDED_TASKS)) {
    if (gsTestFrameMode(GS_FRAME_SUSPENDED_TASKS)) {
      gsSetAppState(GS_STA_FRAME_UPDATE);
      RunTaskGraph(gsPerFrameTasks());
      gsClearAppState(GS_STA_FRAME_UPDATE);
    }
    hub.suspendedFrame.Run();
    return;
  }
  hub.beforeUpdate.Run();
  gsSetAppState(GS_STA_FRAME_UPDATE);
  RunTaskGraph(gsGlobalFrameTasks());
  gsClearAppState(GS_STA_FRAME_UPDATE);
  hub.processFrame.Run();
  hub.afterGraph.Run();
}

// ---------------------------------------------------------------------------
// The frame
// ---------------------------------------------------------------------------

void gsProcessFrame() {
  gsFRAME_HUB &hub = gsGetFrameHub();
  apLogUpdateIfReady();
  gsPreFrameCallables().Run();
  gsFrameTimingStep();

  gsFRAME_DECISION d;
  d.render = 1;
  d.presentAllowed = 1;
  int32_t presentCandidate = 1;
  if (!gsIsUpdateSuspended()) {
    gsUpdateCallables1().Run();
    hub.ProcessDeferred();
    hub.RemoveStopped();
    gsUpdateCallables2().Run();
  }
  // Nothing renders yet: there is no video driver. The decision is still
  // kept in its order, so that the renderer only has to add its own checks.
  if (!gsTestAppState(GS_STA_LEVEL_LOADED)) d.render = d.presentAllowed = 0;
  if (gsTestFrameMode(GS_FRAME_NO_SCENE)) {
    d.render = 0;
    d.presentAllowed = 1;
  }
  if (apCfgVars::Multiplayer_IsDedicatedServer.Get()) d.render = d.presentAllowed = presentCandidate = 0;
  if (hub.FrameCounter() < apCfgVars::CONFIG_StartRenderFrameNmb.Get()) d.render = presentCandidate = 0;
  if (!gsTestAppState(GS_STA_ACTIVE)) d.render = d.presentAllowed = presentCandidate = 0;
  if (!d.presentAllowed) presentCandidate = 0;
  hub.RunFrameFunctions();

  gsSetAppState(GS_STA_FRAME_BODY);
  g_frameBody();
  gsClearAppState(GS_STA_FRAME_BODY);
  hub.RunPostFrameFunctions();
  d.present = presentCandidate;
  g_decision = d;
  // A presented frame is the buffer swap the profile-event loggers count and
  // time out on.
  if (d.present) gsProfileEventSwapBuffers();

  if (!gsIsUpdateSuspended()) {
    hub.StepFrameCounter();
    apLOG_TAGGED(apLOG_LEVEL_MESSAGE, "diag/frame_id", "FRAME_ID", "Current frame: %d", hub.FrameCounter());
  }
  gsApplyFrameMode();
}

// ---------------------------------------------------------------------------
// Timing
// ---------------------------------------------------------------------------

static void SystemSleep(uint32_t ms) { osSleep(ms); }
static const gsFRAME_CLOCK kSystemClock = {osGetPerfCounter, osGetPerfFrequency, SystemSleep, osYield};
static const gsFRAME_CLOCK *g_clock = &kSystemClock;

void gsSetFrameClock(const gsFRAME_CLOCK *clock) { g_clock = clock ? clock : &kSystemClock; }

gsFRAME_TIMING &gsGetFrameTiming() {
  static gsFRAME_TIMING timing;
  return timing;
}

void gsSetTimeScale(float scale) { gsGetFrameTiming().timeScale = scale; }
void gsSetFixedFrameDelta(float delta) { gsGetFrameTiming().fixedDelta = delta; }
void gsResetGameTime() { gsGetFrameTiming().totalGameTime = 0.0f; }

float gsFrameRateCap() {
  const float minimizedCap = apCfgVars::CONFIG_maxFpsValueMinimized.Get();
  if (gsGetFrameTiming().minimized && minimizedCap > 0.000001f) return minimizedCap;
  const float cap = gsCfgMaxFpsValue.Get();
  return cap > 0.000001f ? cap : 0.0f;
}

static double Elapsed(const gsFRAME_TIMING &t, int64_t now) {
  const int64_t frequency = g_clock->frequency();
  return frequency > 0 ? static_cast<double>(now - t.lastCounter) / static_cast<double>(frequency) : 0.0;
}

// Sleeps whole milliseconds towards target, then spins for the rest.
static double WaitUntil(const gsFRAME_TIMING &t, double target, double elapsed, bool yieldWhenNoSleep, int64_t &now) {
  bool slept = false;
  for (;;) {
    const int32_t ms = static_cast<int32_t>((target - elapsed) * 1000.0);
    if (ms <= 0) break;
    g_clock->sleepMs(static_cast<uint32_t>(ms));
    slept = true;
    now = g_clock->counter();
    elapsed = Elapsed(t, now);
  }
  if (!slept && yieldWhenNoSleep) g_clock->yield();
  while (elapsed < target) {
    now = g_clock->counter();
    elapsed = Elapsed(t, now);
  }
  return elapsed;
}

void gsFrameTimingStep() {
  gsFRAME_TIMING &t = gsGetFrameTiming();
  int64_t now = g_clock->counter();
  // The first frame has nothing to measure against.
  if (t.lastCounter == 0) t.lastCounter = now;
  double elapsed = Elapsed(t, now);

  const float cap = gsFrameRateCap();
  if (cap > 0.0f)
    elapsed = WaitUntil(t, 1.0 / cap, elapsed, apCfgVars::Multiplayer_IsDedicatedServer.Get(), now);
  const double measured = elapsed;

  // Displayed frame rate: the average of the last ten.
  const float fps = static_cast<float>(1.0 / std::max(measured, 0.001));
  if (t.fpsFill == 10) t.fpsSum -= t.fpsRing[t.fpsNext];
  else ++t.fpsFill;
  t.fpsRing[t.fpsNext] = fps;
  t.fpsSum += fps;
  t.fpsNext = (t.fpsNext + 1) % 10;
  t.displayedFps = static_cast<int32_t>(std::ceil(t.fpsSum / static_cast<float>(t.fpsFill)));

  if (apCfgVars::CONFIG_enableFpsJumpsSmooth.Get()) {
    const float threshold = apCfgVars::CONFIG_fpsJumpsSmoothThreshold.Get();
    const float limit = threshold != 0.0f ? 1.0f / threshold : 0.0f;
    const float m = std::min(static_cast<float>(measured), limit);
    if (t.jumpFill == 40) t.jumpSum -= t.jumpRing[t.jumpNext];
    else ++t.jumpFill;
    t.jumpRing[t.jumpNext] = m;
    t.jumpSum += m;
    t.jumpNext = (t.jumpNext + 1) % 40;
    const double target = t.jumpSum * 0.025;
    if (m < target) elapsed = WaitUntil(t, target, elapsed, false, now);
  }
  t.frameTime = static_cast<float>(elapsed);
  t.lastCounter = now;

  float d = static_cast<float>(measured) * std::max(t.networkTimeSpeed, 0.001f) * t.timeScale;
  if (t.fixedDelta > 0.0f) d = t.fixedDelta;
  if (apCfgVars::CONFIG_enableFpsSmooth.Get() && std::fabs(d) >= 0.000001f) d = (d + t.prevSmoothedDelta) * 0.5f;
  t.prevSmoothedDelta = d;
  if (!gsTestFrameMode(GS_FRAME_UNLIMITED_DELTA) && d > 0.05f) d = 0.05f;
  if (std::fabs(d) >= 0.000001f && d < 0.0001f) d = 0.0001f;
  t.frameDelta = d;
  if (!gsTestFrameMode(GS_FRAME_SUSPENDED | GS_FRAME_NO_CLOCK)) t.totalGameTime += d;
}
