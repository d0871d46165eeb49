// The client window on a render thread under a display (Xvfb in ctest):
// messages queued there and handled on the main thread, the resize clamp,
// Alt+Enter, focus and activation, and the loading pump with Alt+F4.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ap_cfg_test_util.h"
#include "common/ap/jobs/ap_job_manager.h"
#include "common/ap/os/ap_os_text.h"
#include "common/ap/sysinfo/ap_sysinfo.h"
#include "common/ap/services/ap_hooks.h"
#include "gs/app/gs_app_state.h"
#include "gs/app/gs_app_window.h"
#include "gs/app/gs_job_managers.h"
#include "gs/app/gs_loading_pump.h"
#include "gs/app/gs_video_request.h"
#include "gs/engine_control/gs_eng_ctrl.h"
#include "gs/startup/gs_app_state.h"
#include "platform/window/plat_window.h"
#include "testing/test_display.h"

namespace {

const char kConfig[] = R"({
  "CONFIG": {"enableWindow": true, "editor": false},
  "Video": {"MinWidth": 500, "MinHeight": 300, "OutputSizeX": 640, "OutputSizeY": 480, "WindowMode": 0},
  "Multiplayer": {"IsDedicatedServer": false}
})";

std::vector<std::pair<uint32_t, bool>> g_keys;
void KeyListener(uint32_t vk, bool pressed) { g_keys.push_back({vk, pressed}); }

std::atomic<int> g_hookCalls{0};
std::thread::id g_hookThread;
void ThreadHook(void *, uint32_t, uint64_t, uint64_t) {
  g_hookThread = std::this_thread::get_id();
  ++g_hookCalls;
}

// A base with a configuration and a logger only: the main-thread handler
// needs no window.
class GsWindowMessages : public CfgFixture {
protected:
  void SetUp() override {
    CfgFixture::SetUp();
    apCfgApplyJson(CfgParse(kConfig), "test", &storage);
    gsWindowStateFlags = 0;
    gsClearAppState(~0u);
    gsSetAppliedWindowMode(0);
    gsDisplayFlags() = gsDISPLAY_FLAGS();
  }
  void TearDown() override {
    gsClearAppState(~0u);
    CfgFixture::TearDown();
  }
  static void Handle(uint32_t id, uint64_t wParam, uint64_t lParam) {
    gsHandleWindowMessage({nullptr, id, wParam, lParam});
  }
  static uint64_t Size(int32_t w, int32_t h) { return (static_cast<uint64_t>(h & 0xFFFF) << 16) | (w & 0xFFFF); }
  MemoryStorage storage;
};

TEST_F(GsWindowMessages, ResizeIsClampedToTheMinimumAndOnlyChangesAreStored) {
  struct CASE {
    int32_t w, h;
    int32_t storedW, storedH;
    bool raised;
  };
  const CASE cases[] = {
      {300, 200, 500, 300, true},   // below the minimum
      {500, 300, 500, 300, false},  // the same size again: nothing new
      {640, 480, 640, 480, true},   // back to the previous size
      {450, 700, 500, 700, true},   // one side clamped
  };
  for (const CASE &c : cases) {
    gsDisplayFlags().resolutionChanged = false;
    Handle(platWM_SIZE, platSIZE_RESTORED, Size(c.w, c.h));
    const gsVIDEO_REQUEST r = gsReadVideoRequest();
    EXPECT_EQ(r.width, c.storedW) << c.w << "x" << c.h;
    EXPECT_EQ(r.height, c.storedH) << c.w << "x" << c.h;
    EXPECT_EQ(gsDisplayFlags().resolutionChanged, c.raised) << c.w << "x" << c.h;
  }
}

TEST_F(GsWindowMessages, MinimiseSetsTheWindowFlagAndRestoreClearsIt) {
  Handle(platWM_SIZE, platSIZE_MINIMIZED, 0);
  EXPECT_TRUE(gsWindowStateFlags & gsWINDOW_MINIMIZED);
  EXPECT_EQ(gsReadVideoRequest().width, 640);  // a minimised size is not a request
  Handle(platWM_SIZE, platSIZE_RESTORED, Size(640, 480));
  EXPECT_FALSE(gsWindowStateFlags & gsWINDOW_MINIMIZED);
  // In full screen the flag still follows, the request does not.
  gsSetAppliedWindowMode(2);
  Handle(platWM_SIZE, platSIZE_MINIMIZED, 0);
  EXPECT_TRUE(gsWindowStateFlags & gsWINDOW_MINIMIZED);
  Handle(platWM_SIZE, platSIZE_RESTORED, Size(300, 200));
  EXPECT_FALSE(gsWindowStateFlags & gsWINDOW_MINIMIZED);
  EXPECT_EQ(gsReadVideoRequest().width, 640);
}

TEST_F(GsWindowMessages, AltEnterTogglesBetweenWindowedAndExclusiveAndRaisesTheRendererFlags) {
  const int32_t expected[] = {2, 0, 2};
  for (int32_t mode : expected) {
    gsDisplayFlags() = gsDISPLAY_FLAGS();
    Handle(platWM_SYSKEYDOWN, platVK_RETURN, 0);
    EXPECT_EQ(gsReadVideoRequest().windowMode, mode);
    EXPECT_TRUE(gsDisplayFlags().fullscreenToggle);
    EXPECT_TRUE(gsDisplayFlags().displayReset);
  }
  // Alt with another key is no toggle; the toggle from mode 1 goes to 0.
  Handle(platWM_SYSKEYDOWN, 'A', 0);
  EXPECT_EQ(gsReadVideoRequest().windowMode, 2);
  apGetConfig()->SetInt("Video.WindowMode", 1);
  gsToggleWindowMode();
  EXPECT_EQ(gsReadVideoRequest().windowMode, 0);
}

TEST_F(GsWindowMessages, FocusActivationCloseAndInput) {
  Handle(platWM_SETFOCUS, 0, 0);
  EXPECT_TRUE(gsWindowStateFlags & gsWINDOW_FOCUS);
  Handle(platWM_ACTIVATEAPP, 1, 0);
  EXPECT_TRUE(gsWindowStateFlags & gsWINDOW_ACTIVATED);
  EXPECT_TRUE(gsTestAppState(GS_STA_ACTIVATE));
  Handle(platWM_ACTIVATEAPP, 0, 1);
  EXPECT_FALSE(gsWindowStateFlags & gsWINDOW_ACTIVATED);
  Handle(platWM_KILLFOCUS, 0, 0);
  EXPECT_FALSE(gsWindowStateFlags & gsWINDOW_FOCUS);

  struct BUTTON {
    uint32_t id;
    int32_t button;
    bool pressed;
  };
  static std::vector<std::pair<int32_t, bool>> buttons;
  buttons.clear();
  gsGetWindowListeners().mouseButton.Add([](int32_t b, bool p, uint8_t *handled) {
    EXPECT_EQ(*handled, 0);
    buttons.push_back({b, p});
  });
  const BUTTON table[] = {{platWM_LBUTTONDOWN, 1, true}, {platWM_LBUTTONUP, 1, false},
                          {platWM_RBUTTONDOWN, 2, true}, {platWM_RBUTTONUP, 2, false},
                          {platWM_MBUTTONDOWN, 3, true}, {platWM_MBUTTONUP, 3, false}};
  for (const BUTTON &b : table) Handle(b.id, 0, 0);
  ASSERT_EQ(buttons.size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(buttons[i], std::make_pair(table[i].button, table[i].pressed));
  gsGetWindowListeners().mouseButton.Clear();

  static std::vector<std::vector<int32_t>> moves;
  moves.clear();
  gsGetWindowListeners().mouseMove.Add([](int32_t x, int32_t y, int32_t dx, int32_t dy) {
    moves.push_back({x, y, dx, dy});
  });
  Handle(platWM_MOUSEMOVE, 0, Size(10, 20));
  Handle(platWM_MOUSEMOVE, 0, Size(-5, 25));
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[1], (std::vector<int32_t>{-5, 25, -15, 5}));
  gsGetWindowListeners().mouseMove.Clear();

  Handle(platWM_CLOSE, 0, 0);
  EXPECT_TRUE(gsIsQuitRequested());
}

// Engine control's script object as the window handler reaches it.
class ENG_CTRL_RECORDER : public gsENG_CTRL_SCRIPT {
public:
  void CallMember(uint32_t hash, const gsENG_CTRL_ARGS &args) override { calls.push_back({hash, args.a, args.b}); }
  std::vector<std::vector<int64_t>> calls;
};

TEST_F(GsWindowMessages, EngineControlHearsEachActivationChangeAndEachToggle) {
  ASSERT_TRUE(gsEngCtrlInit(dsSTRING("qdm")));
  ENG_CTRL_RECORDER script;
  gsGetEngCtrl()->SetScriptObject(&script);
  Handle(platWM_ACTIVATEAPP, 1, 0);
  Handle(platWM_ACTIVATEAPP, 0, 1);  // another application took the foreground
  Handle(platWM_ACTIVATEAPP, 0, 0);  // neither: not a change
  Handle(platWM_SYSKEYDOWN, platVK_RETURN, 0);
  Handle(platWM_SYSKEYDOWN, platVK_RETURN, 0);
  gsEngCtrlDone();
  EXPECT_EQ(gsReadVideoRequest().windowMode, 0);  // twice: back where it started
  const std::vector<std::vector<int64_t>> want = {{gsENG_CTRL_ON_ACTIVATE, 0, 0},
                                                  {gsENG_CTRL_ON_DEACTIVATE, 0, 0},
                                                  {gsENG_CTRL_ON_WINDOW_MODE, 0, 2},
                                                  {gsENG_CTRL_ON_WINDOW_MODE, 2, 0}};
  EXPECT_EQ(script.calls, want);
}

TEST_F(GsWindowMessages, WheelCharactersAndTheCursorVisibility) {
  static std::vector<int32_t> wheel;
  static std::vector<uint32_t> chars;
  static std::vector<bool> cursor;
  wheel.clear();
  chars.clear();
  cursor.clear();
  gsWINDOW_LISTENERS &l = gsGetWindowListeners();
  l.wheel.Add([](int32_t d) { wheel.push_back(d); });
  l.character.Add([](uint32_t c) { chars.push_back(c); });
  l.cursorVisibility.Add([](bool v) { cursor.push_back(v); });
  Handle(platWM_MOUSEWHEEL, static_cast<uint64_t>(static_cast<uint16_t>(-240)) << 16, 0);
  Handle(platWM_MOUSEWHEEL, 120u << 16, 0);
  Handle(platWM_CHAR, 0x20AC, 0);
  EXPECT_EQ(wheel, (std::vector<int32_t>{-240, 120}));
  EXPECT_EQ(chars, (std::vector<uint32_t>{0x20AC}));

  // Draining tells the listeners of a changed request only, and never when
  // the check is skipped. (No render manager here: the pump runs in place.)
  apSERVICE_REGISTRY registry;
  apWIN_APPLICATION app(registry, apAPP_DESC());
  gsSetCursorVisibleRequest(true);
  app.DrainMessages(false);  // the first check only learns the state
  gsSetCursorVisibleRequest(false);
  app.DrainMessages(true);
  EXPECT_TRUE(cursor.empty());
  app.DrainMessages(false);
  app.DrainMessages(false);
  gsSetCursorVisibleRequest(true);
  app.DrainMessages(false);
  EXPECT_EQ(cursor, (std::vector<bool>{false, true}));
  l.wheel.Clear();
  l.character.Clear();
  l.cursorVisibility.Clear();
}

TEST_F(GsWindowMessages, ModeAndAspectQueries) {
  struct CASE {
    int32_t mode, width, height;
    bool fullscreen, mode2, wider;
  } cases[] = {
      {0, 1280, 720, false, false, false},  // 16:9 itself is not wider
      {1, 2560, 1080, true, false, true},
      {2, 1920, 1200, true, true, false},
  };
  for (const CASE &c : cases) {
    apGetConfig()->SetInt("Video.WindowMode", c.mode);
    apGetConfig()->SetInt("Video.OutputSizeX", c.width);
    apGetConfig()->SetInt("Video.OutputSizeY", c.height);
    EXPECT_EQ(gsIsFullscreen(), c.fullscreen) << c.mode;
    EXPECT_EQ(gsIsWindowMode2(), c.mode2) << c.mode;
    EXPECT_EQ(gsIsWiderThan16By9(), c.wider) << c.width << "x" << c.height;
  }
  apCfgShutdown();
  EXPECT_FALSE(gsIsFullscreen());
  EXPECT_FALSE(gsIsWiderThan16By9());
}

TEST_F(GsWindowMessages, WithTheWindowDisabledNothingIsHandled) {
  apGetConfig()->SetBool("CONFIG.enableWindow", false);
  Handle(platWM_SETFOCUS, 0, 0);
  Handle(platWM_CLOSE, 0, 0);
  EXPECT_EQ(gsWindowStateFlags, 0u);
  EXPECT_FALSE(gsIsQuitRequested());
}

// ---------------------------------------------------------------------------
// A real window on a render thread
// ---------------------------------------------------------------------------

class GsAppWindow : public GsWindowMessages {
protected:
  void SetUp() override {
    GsWindowMessages::SetUp();
    QDM_REQUIRE_DISPLAY();
    gsRenderMng = new apJOB_MANAGER("render", 1);
    gsRenderMng->RunAndWait([this] { renderThread = std::this_thread::get_id(); });
    desc.windowTitle = "QDM";
    app = new apWIN_APPLICATION(registry, desc);
    g_keys.clear();
    gsGetWindowListeners().key.Add(&KeyListener);
  }
  void TearDown() override {
    if (app) {
      gsLoadingPumpStop();
      gsGetWindowListeners().key.Clear();
      app->DestroyAppWindow();
      delete app;
      delete gsRenderMng;
      gsRenderMng = nullptr;
    }
    GsWindowMessages::TearDown();
  }
  bool Create() {
    if (!app->CreateAppWindow()) return false;
    app->DrainMessages(true);  // the creation's own events
    return true;
  }
  // Pushes from the main thread; the render thread pumps them.
  void Push(const std::vector<std::pair<uint32_t, bool>> &keys) {
    for (const auto &k : keys) ASSERT_TRUE(platWindowPushKey(gsGetMainWindow(), k.first, k.second));
  }
  template <class PRED>
  bool WaitFor(PRED pred) {
    for (int i = 0; i < 200 && !pred(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return pred();
  }

  apSERVICE_REGISTRY registry;
  apAPP_DESC desc;
  apWIN_APPLICATION *app = nullptr;
  std::thread::id renderThread;
};

TEST_F(GsAppWindow, MessagesAreQueuedOnTheRenderThreadAndHandledOnDrain) {
  ASSERT_TRUE(Create()) << platWindowLastError();
  gsAddWindowThreadHook(&ThreadHook);
  g_hookCalls = 0;
  Push({{'A', true}, {'A', false}});
  app->DrainMessages(false);
  gsRemoveWindowThreadHook(&ThreadHook);
  EXPECT_EQ(g_hookCalls.load(), 2);
  EXPECT_EQ(g_hookThread, renderThread);
  EXPECT_NE(g_hookThread, std::this_thread::get_id());
  EXPECT_EQ(g_keys, (std::vector<std::pair<uint32_t, bool>>{{'A', true}, {'A', false}}));
  EXPECT_EQ(gsQueuedMessageCount(), 0);
}

TEST_F(GsAppWindow, AltEnterSwitchesTheRealWindowAndBack) {
  ASSERT_TRUE(Create());
  for (int32_t expected : {2, 0}) {
    Push({{platVK_MENU, true}, {platVK_RETURN, true}, {platVK_RETURN, false}, {platVK_MENU, false}});
    app->DrainMessages(true);  // handled: the mode request and the toggle flag
    app->DrainMessages(true);  // the next pump applies it on the render thread
    EXPECT_EQ(gsReadVideoRequest().windowMode, expected);
    EXPECT_EQ(gsGetAppliedWindowMode(), expected);
    int32_t mode = -1;
    gsRenderMng->RunAndWait([&] { mode = platWindowGetMode(gsGetMainWindow()); });
    EXPECT_EQ(mode, expected);
  }
  // Applied and done with: a resize in the window is a request again.
  {
    std::lock_guard<std::recursive_mutex> guard(gsDisplayLock());
    EXPECT_FALSE(gsDisplayFlags().fullscreenToggle);
    EXPECT_FALSE(gsDisplayFlags().windowModeChangePending);
  }
  Handle(platWM_SIZE, platSIZE_RESTORED, Size(700, 500));
  EXPECT_EQ(gsReadVideoRequest().width, 700);
}

TEST_F(GsAppWindow, ARealResizeBelowTheMinimumStoresTheMinimum) {
  ASSERT_TRUE(Create());
  gsRenderMng->RunAndWait([] { platWindowSetSize(gsGetMainWindow(), 320, 200); });
  EXPECT_TRUE(WaitFor([&] {
    app->DrainMessages(true);
    return gsDisplayFlags().resolutionChanged;
  }));
  EXPECT_EQ(gsReadVideoRequest().width, 500);
  EXPECT_EQ(gsReadVideoRequest().height, 300);
}

TEST_F(GsAppWindow, TheCursorClipFollowsTheRequestAndAMoveKeepsIt) {
  ASSERT_TRUE(Create());
  const auto clipped = [] {
    bool on = false;
    gsRenderMng->RunAndWait([&] { on = platWindowIsCursorClipped(gsGetMainWindow()); });
    return on;
  };
  gsSetCursorClip(true, false);
  EXPECT_TRUE(gsGetCursorClip());
  EXPECT_TRUE(clipped());
  gsHandleWindowMessage({gsGetMainWindow(), platWM_MOVE, 0, Size(40, 30)});
  EXPECT_TRUE(clipped());
  EXPECT_EQ(gsReadVideoRequest().x, 40);
  EXPECT_EQ(gsReadVideoRequest().y, 30);
  gsSetCursorClip(false, false);
  EXPECT_FALSE(clipped());
  gsSetCursorClip(false, false);
  EXPECT_FALSE(clipped());
}

TEST_F(GsAppWindow, TheCursorIsMovedAndReadInsideTheClientArea) {
  ASSERT_TRUE(Create());
  int32_t width = 0, height = 0;
  gsRenderMng->RunAndWait([&] { platWindowGetSize(gsGetMainWindow(), width, height); });
  const struct {
    float x, y;
    float readX, readY;
  } cases[] = {
      {100.7f, 50.2f, 100.0f, 50.0f},                        // truncated to whole pixels
      {-30.0f, 20.0f, 0.0f, 20.0f},                          // left of the area: the left edge
      {5000.0f, 5000.0f, float(width), float(height)},       // beyond: the far edges
  };
  for (const auto &c : cases) {
    gsSetCursorClientPosition(c.x, c.y);
    float x = -1.0f, y = -1.0f;
    ASSERT_TRUE(gsGetCursorClientPosition(x, y));
    EXPECT_EQ(x, c.readX) << c.x;
    EXPECT_EQ(y, c.readY) << c.y;
  }
  // A cursor that really is left of and above the window reads the corner.
  gsRenderMng->RunAndWait([] { platWindowWarpCursor(gsGetMainWindow(), -25, -10); });
  float x = -1.0f, y = -1.0f;
  ASSERT_TRUE(gsGetCursorClientPosition(x, y));
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
}

TEST_F(GsWindowMessages, WithoutAMainWindowTheCursorReadsZeroAndDoesNotMove) {
  ASSERT_EQ(gsGetMainWindow(), nullptr);
  float x = 7.0f, y = 7.0f;
  EXPECT_FALSE(gsGetCursorClientPosition(x, y));
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
  gsSetCursorClientPosition(10.0f, 10.0f);  // nothing to move, nothing to fail
  // The clamp keeps the edges and bounds from the smaller edge.
  const struct {
    int32_t w, h;
    float x, y, outX, outY;
  } cases[] = {{640, 480, 320, 240, 320, 240}, {640, 480, 640, 480, 640, 480},
               {640, 480, -1, 500, 0, 480},   {-10, 5, 3, -2, 0, 0}};
  for (const auto &c : cases) {
    float cx = c.x, cy = c.y;
    gsClampToClientArea(c.w, c.h, cx, cy);
    EXPECT_EQ(cx, c.outX);
    EXPECT_EQ(cy, c.outY);
  }
}

TEST_F(GsAppWindow, TheClipboardCarriesTextBothWaysAndServesTheOsLayerWhileTheWindowExists) {
  ASSERT_TRUE(Create());
  const char text[] = "cl\xC3\xA9 \xE2\x82\xAC 12";  // clé € 12
  ASSERT_TRUE(gsSetClipboardText(text));
  EXPECT_STREQ(gsGetClipboardText().CStr(), text);
  EXPECT_EQ(gsGetClipboardTextW(), dsUtf8ToWide(text));
  ASSERT_TRUE(gsSetClipboardTextW(dsUtf8ToWide("wide \xE2\x82\xAC")));
  EXPECT_STREQ(gsGetClipboardText().CStr(), "wide \xE2\x82\xAC");
  // The OS layer's clipboard is this one while the window lives...
  osClipboardSetText(dsUtf8ToWide("from os"));
  EXPECT_STREQ(gsGetClipboardText().CStr(), "from os");
  EXPECT_EQ(osClipboardGetText(), dsUtf8ToWide("from os"));
  // ...and reports itself unavailable once the window has gone.
  app->DestroyAppWindow();
  osClipboardSetText(dsUtf8ToWide("late"));
  EXPECT_TRUE(WasLogged("Clipboard is not available"));
}

TEST_F(GsAppWindow, ADisabledWindowIsHiddenAndTheApplicationActivatesAlone) {
  apGetConfig()->SetBool("CONFIG.enableWindow", false);
  ASSERT_TRUE(Create());
  EXPECT_TRUE(gsTestAppState(GS_STA_ACTIVATE));
  EXPECT_TRUE(gsWindowStateFlags & gsWINDOW_ACTIVATED);
  Push({{'A', true}});
  app->DrainMessages(false);
  EXPECT_TRUE(g_keys.empty());
  EXPECT_EQ(gsQueuedMessageCount(), 0);
}

// ---------------------------------------------------------------------------
// The loading pump
// ---------------------------------------------------------------------------

class FAKE_SCREEN : public gsLOADING_SCREEN {
public:
  bool WantsDraw() override { return true; }
  void SetVisible(bool v) override { visible = v; }
  void BeginUpdate() override { ++depth; }
  void EndUpdate() override { --depth; }
  void Key(uint32_t vk, bool down) override {
    EXPECT_EQ(depth, 1);
    keys.push_back({vk, down});
  }
  std::atomic<int> visible{-1};
  int depth = 0;
  std::vector<std::pair<uint32_t, bool>> keys;
};

std::atomic<int> g_drawnNotMinimized{-1};
void Drawer(bool notMinimized) { g_drawnNotMinimized = notMinimized ? 1 : 0; }

TEST_F(GsAppWindow, PumpStartsAndStopsOnceAndAnswersRenderWorkWhileRunning) {
  ASSERT_TRUE(Create());
  gsLoadingPumpStart();
  gsLoadingPumpStart();
  EXPECT_TRUE(gsLoadingPumpIsRunning());
  const uint64_t before = gsLoadingPumpPasses();
  // The pump holds the only render worker; work queued there still runs.
  std::thread::id ranOn;
  gsRenderMng->RunAndWait([&] { ranOn = std::this_thread::get_id(); });
  EXPECT_EQ(ranOn, renderThread);
  EXPECT_TRUE(WaitFor([&] { return gsLoadingPumpPasses() > before + 1; }));
  gsLoadingPumpStop();
  gsLoadingPumpStop();
  EXPECT_FALSE(gsLoadingPumpIsRunning());
}

std::atomic<int> g_logFlushes{0};
void CountLogFlush() { ++g_logFlushes; }

TEST_F(GsAppWindow, AltThenF4WithFocusQuitsThroughTheNormalPath) {
  ASSERT_TRUE(Create());
  const apLOG_FLUSH_HOOK flushBefore = apGetLogFlushHook();
  apSetLogFlushHook(&CountLogFlush);
  g_logFlushes = 0;
  ASSERT_TRUE(platWindowPushFocus(gsGetMainWindow(), true));
  gsLoadingPumpStart();
  struct CASE {
    const char *what;
    std::vector<std::pair<uint32_t, bool>> keys;
    bool focusFirst;
    bool quits;
  };
  const CASE cases[] = {
      {"F4 held first, then Alt", {{platVK_F4, true}, {platVK_MENU, true}}, true, false},
      {"Alt+F4 without the focus", {{platVK_MENU, true}, {platVK_F4, true}}, false, false},
      {"Alt held, then F4", {{platVK_MENU, true}, {platVK_F4, true}}, true, true},
  };
  for (const CASE &c : cases) {
    ASSERT_TRUE(platWindowPushFocus(gsGetMainWindow(), c.focusFirst));
    for (const auto &k : c.keys) {
      Push({k});
      // One pass at least between the presses, as a hand would leave.
      const uint64_t passes = gsLoadingPumpPasses();
      ASSERT_TRUE(WaitFor([&] { return gsLoadingPumpPasses() > passes + 1; }));
    }
    const uint64_t passes = gsLoadingPumpPasses();
    ASSERT_TRUE(WaitFor([&] { return gsLoadingPumpPasses() > passes + 2; }));
    EXPECT_EQ(gsIsQuitRequested(), c.quits) << c.what;
    // The log's tail is written before the quit: the process may not get
    // much further.
    EXPECT_EQ(g_logFlushes.load() > 0, c.quits) << c.what;
    Push({{platVK_F4, false}, {platVK_MENU, false}});
  }
  gsLoadingPumpStop();
  apSetLogFlushHook(flushBefore);
  EXPECT_TRUE(WasLogged("Alt+F4 while loading: quitting"));
}

TEST_F(GsAppWindow, TheLoadingScreenDrawsAndGetsKeysOnlyWhileSet) {
  ASSERT_TRUE(Create());
  FAKE_SCREEN screen;
  gsAddWindowThreadHook(&gsLoadingKeyHook);
  gsSetLoadingFrameDrawer(&Drawer);
  gsLoadingPumpStart();
  Push({{'B', true}});  // no screen yet: not forwarded
  const uint64_t p0 = gsLoadingPumpPasses();
  ASSERT_TRUE(WaitFor([&] { return gsLoadingPumpPasses() > p0 + 1; }));
  gsSetLoadingScreen(&screen);
  EXPECT_TRUE(gsWindowStateFlags & gsWINDOW_SKIP_RENDER);
  Push({{'C', true}, {'C', false}});
  EXPECT_TRUE(WaitFor([&] { return screen.visible == 1 && g_drawnNotMinimized == 1; }));
  ASSERT_TRUE(platWindowPushMinimize(gsGetMainWindow(), true));
  EXPECT_TRUE(WaitFor([&] { return screen.visible == 0 && g_drawnNotMinimized == 0; }));
  gsLoadingPumpStop();
  gsClearLoadingScreen();
  gsSetLoadingFrameDrawer(nullptr);
  gsRemoveWindowThreadHook(&gsLoadingKeyHook);
  EXPECT_EQ(screen.keys, (std::vector<std::pair<uint32_t, bool>>{{'C', true}, {'C', false}}));
}

TEST_F(GsAppWindow, ADedicatedServerNeverStartsThePump) {
  apGetConfig()->SetBool("Multiplayer.IsDedicatedServer", true);
  gsLoadingPumpStart();
  EXPECT_FALSE(gsLoadingPumpIsRunning());
}

}  // namespace
