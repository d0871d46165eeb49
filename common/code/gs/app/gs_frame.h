// One frame of the engine on the main thread (gsProcessFrame), the frame
// mode words, the frame's callable lists and the timing step that caps the
// frame rate and produces the frame delta.
#pragma once

#include <cstdint>

#include "gs/app/gs_app_state.h"

class apCFG_VAR_FLOAT;
// "CONFIG.maxFpsValue": the frame-rate cap, 0 for none.
extern apCFG_VAR_FLOAT gsCfgMaxFpsValue;

// Bits of the frame mode.
enum : uint32_t {
  GS_FRAME_NO_CLOCK = 0x2,         // the game clock does not advance
  GS_FRAME_SUSPENDED = 0x4,        // update suspended
  GS_FRAME_UNLIMITED_DELTA = 0x10, // the delta is not limited to 0.05 s
  GS_FRAME_NO_SCENE = 0x20,        // no scene rendering, presentation allowed
  GS_FRAME_SUSPENDED_TASKS = 0x100 // the suspended frame still runs the per-frame tasks
};

// The frame mode is stable for a whole frame: changes go to the pending word,
// which the frame copies at its end.
uint32_t gsTestFrameMode(uint32_t mask);
inline bool gsIsUpdateSuspended() { return gsTestFrameMode(GS_FRAME_SUSPENDED) != 0; }
void gsSetFrameModePending(uint32_t bits);
void gsClearFrameModePending(uint32_t bits);
void gsClearFrameModeNow(uint32_t bits);
void gsApplyFrameMode();

// What the frame decided about rendering, rewritten every frame.
struct gsFRAME_DECISION {
  int32_t videoSuspended = 0;
  int32_t present = 0;
  int32_t render = 0;
  int32_t presentAllowed = 0;
  int32_t renderForcedByVideo = 0;
};
const gsFRAME_DECISION &gsGetFrameDecision();

// Callable lists of the frame.
gsCALLBACK_LIST &gsPreFrameCallables();
gsCALLBACK_LIST &gsUpdateCallables1();
gsCALLBACK_LIST &gsUpdateCallables2();

// Prepares the frame's own operations (the engine start-up's gsMsgInit).
// True.
bool gsMsgInit();
void gsMsgDone();
// Runs one frame.
void gsProcessFrame();
// The frame body the frame calls; gsUpdateFrame by default. There is no
// renderer yet, so no frame renders.
typedef void (*gsFRAME_BODY_FN)();
void gsSetFrameBody(gsFRAME_BODY_FN body);
// Runs the frame tasks on the job managers and waits for them.
void gsUpdateFrame();

// ---------------------------------------------------------------------------
// Timing
// ---------------------------------------------------------------------------

// The clock the timing step reads; tests replace it.
struct gsFRAME_CLOCK {
  int64_t (*counter)();
  int64_t (*frequency)();
  void (*sleepMs)(uint32_t ms);
  void (*yield)();
};
void gsSetFrameClock(const gsFRAME_CLOCK *clock);  // null: the system's

struct gsFRAME_TIMING {
  int64_t lastCounter = 0;
  float frameTime = 0.0f;   // seconds, after any waiting
  float frameDelta = 0.0f;  // seconds, what the game advances by
  float totalGameTime = 0.0f;
  float prevSmoothedDelta = 0.0f;
  float fpsRing[10] = {};
  float fpsSum = 0.0f;
  int32_t fpsFill = 0, fpsNext = 0;
  float jumpRing[40] = {};
  float jumpSum = 0.0f;
  int32_t jumpFill = 0, jumpNext = 0;
  int32_t displayedFps = 0;
  float networkTimeSpeed = 1.0f;
  float timeScale = 1.0f;
  float fixedDelta = 0.0f;  // 0: off
  bool minimized = false;
};
gsFRAME_TIMING &gsGetFrameTiming();
// Measures the frame, waits for the frame-rate cap, and sets the delta.
void gsFrameTimingStep();
void gsSetTimeScale(float scale);
void gsSetFixedFrameDelta(float delta);
void gsResetGameTime();
// The frame-rate cap in effect (0: none): CONFIG.maxFpsValueMinimized when
// minimised and set, else CONFIG.maxFpsValue when set.
float gsFrameRateCap();
