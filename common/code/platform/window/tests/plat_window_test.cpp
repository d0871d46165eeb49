// The SDL2 window and its pump under a display (Xvfb in ctest): events become
// the engine's window messages with the right ids and packed parameters.
#include "platform/window/plat_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "testing/test_display.h"

namespace {

struct RECORDER {
  std::vector<platWINDOW_MSG> messages;
  static void Proc(const platWINDOW_MSG &m, void *user) { static_cast<RECORDER *>(user)->messages.push_back(m); }
  // Pumps until a message with that id arrives (or a second passes).
  bool PumpUntil(uint32_t id) {
    for (int i = 0; i < 100; ++i) {
      platWindowPump(&Proc, this);
      for (const platWINDOW_MSG &m : messages)
        if (m.id == id) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  const platWINDOW_MSG *Find(uint32_t id) const {
    for (const platWINDOW_MSG &m : messages)
      if (m.id == id) return &m;
    return nullptr;
  }
};

class PlatWindow : public ::testing::Test {
protected:
  void SetUp() override {
    QDM_REQUIRE_DISPLAY();
    platWINDOW_DESC desc;
    desc.title = "QDM";
    desc.width = 640;
    desc.height = 480;
    desc.minWidth = 500;
    desc.minHeight = 300;
    window = platWindowCreate(desc);
    ASSERT_NE(window, nullptr) << platWindowLastError();
    rec.PumpUntil(0xFFFFFFFF);  // let the creation's own events pass
    rec.messages.clear();
  }
  void TearDown() override { platWindowDestroy(window); }

  platWINDOW *window = nullptr;
  RECORDER rec;
};

TEST_F(PlatWindow, ARealResizeArrivesAsSizeWithPackedDimensions) {
  platWindowSetSize(window, 800, 600);
  ASSERT_TRUE(rec.PumpUntil(platWM_SIZE));
  const platWINDOW_MSG *m = rec.Find(platWM_SIZE);
  EXPECT_EQ(m->window, window);
  EXPECT_EQ(m->wParam, platSIZE_RESTORED);
  EXPECT_EQ(m->lParam & 0xFFFF, 800u);
  EXPECT_EQ(m->lParam >> 16, 600u);
}

TEST_F(PlatWindow, KeysWithAltBecomeSystemKeysAndTheKeyStateFollows) {
  ASSERT_TRUE(platWindowPushKey(window, 'A', true));
  ASSERT_TRUE(platWindowPushKey(window, 'A', false));
  ASSERT_TRUE(platWindowPushKey(window, platVK_MENU, true));
  ASSERT_TRUE(platWindowPushKey(window, platVK_RETURN, true));
  platWindowPump(&RECORDER::Proc, &rec);
  ASSERT_EQ(rec.messages.size(), 4u);
  const uint32_t ids[] = {platWM_KEYDOWN, platWM_KEYUP, platWM_SYSKEYDOWN, platWM_SYSKEYDOWN};
  const uint64_t keys[] = {'A', 'A', platVK_MENU, platVK_RETURN};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(rec.messages[i].id, ids[i]) << i;
    EXPECT_EQ(rec.messages[i].wParam, keys[i]) << i;
  }
  EXPECT_TRUE(platKeyIsDown(platVK_MENU));
  EXPECT_FALSE(platKeyIsDown('A'));
  // Losing the focus releases every key as far as the game knows.
  ASSERT_TRUE(platWindowPushFocus(window, false));
  platWindowPump(&RECORDER::Proc, &rec);
  EXPECT_FALSE(platKeyIsDown(platVK_MENU));
  EXPECT_FALSE(platWindowHasFocus(window));
}

TEST_F(PlatWindow, FocusMinimiseAndCloseMessages) {
  struct CASE {
    bool (*push)(platWINDOW *);
    std::vector<uint32_t> ids;
    std::vector<uint64_t> wParams;
  };
  const CASE cases[] = {
      {[](platWINDOW *w) { return platWindowPushFocus(w, true); },
       {platWM_ACTIVATEAPP, platWM_ACTIVATE, platWM_SETFOCUS}, {1, platWA_ACTIVE, 0}},
      {[](platWINDOW *w) { return platWindowPushFocus(w, false); },
       {platWM_ACTIVATE, platWM_ACTIVATEAPP, platWM_KILLFOCUS}, {platWA_INACTIVE, 0, 0}},
      {[](platWINDOW *w) { return platWindowPushMinimize(w, true); }, {platWM_SIZE}, {platSIZE_MINIMIZED}},
      {[](platWINDOW *w) { return platWindowPushMinimize(w, false); }, {platWM_SIZE}, {platSIZE_RESTORED}},
      {[](platWINDOW *w) { return platWindowPushClose(w); }, {platWM_CLOSE}, {0}},
  };
  for (const CASE &c : cases) {
    rec.messages.clear();
    ASSERT_TRUE(c.push(window));
    platWindowPump(&RECORDER::Proc, &rec);
    ASSERT_EQ(rec.messages.size(), c.ids.size());
    for (size_t i = 0; i < c.ids.size(); ++i) {
      EXPECT_EQ(rec.messages[i].id, c.ids[i]);
      EXPECT_EQ(rec.messages[i].wParam, c.wParams[i]);
    }
  }
  // Deactivation carries a non-zero lParam, as the handler expects.
  ASSERT_TRUE(platWindowPushFocus(window, false));
  rec.messages.clear();
  platWindowPump(&RECORDER::Proc, &rec);
  EXPECT_NE(rec.Find(platWM_ACTIVATEAPP)->lParam, 0u);
}

TEST_F(PlatWindow, MouseWheelAndTextBecomeMessagesWithPackedParameters) {
  const auto packed = [](int32_t x, int32_t y) {
    return (static_cast<uint64_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x);
  };
  ASSERT_TRUE(platWindowPushMouseMove(window, 12, 34));
  ASSERT_TRUE(platWindowPushMouseMove(window, -3, 7));  // off the left edge while captured
  const uint32_t downs[] = {platWM_LBUTTONDOWN, platWM_RBUTTONDOWN, platWM_MBUTTONDOWN};
  const uint32_t ups[] = {platWM_LBUTTONUP, platWM_RBUTTONUP, platWM_MBUTTONUP};
  for (int32_t b = 1; b <= 3; ++b) {
    ASSERT_TRUE(platWindowPushMouseButton(window, b, true, b, 2 * b));
    ASSERT_TRUE(platWindowPushMouseButton(window, b, false, b, 2 * b));
  }
  ASSERT_TRUE(platWindowPushWheel(window, 1));
  ASSERT_TRUE(platWindowPushWheel(window, -2));
  ASSERT_TRUE(platWindowPushText(window, "a\xE2\x82\xAC\xF0\x9F\x98\x80"));  // a, euro, a smiley beyond 16 bits
  platWindowPump(&RECORDER::Proc, &rec);

  std::vector<platWINDOW_MSG> want = {{window, platWM_MOUSEMOVE, 0, packed(12, 34)},
                                      {window, platWM_MOUSEMOVE, 0, packed(-3, 7)}};
  for (int32_t b = 1; b <= 3; ++b) {
    want.push_back({window, downs[b - 1], 0, packed(b, 2 * b)});
    want.push_back({window, ups[b - 1], 0, packed(b, 2 * b)});
  }
  want.push_back({window, platWM_MOUSEWHEEL, static_cast<uint64_t>(120) << 16, 0});
  want.push_back({window, platWM_MOUSEWHEEL, static_cast<uint64_t>(static_cast<uint16_t>(-240)) << 16, 0});
  for (uint64_t unit : {0x61u, 0x20ACu, 0xD83Du, 0xDE00u}) want.push_back({window, platWM_CHAR, unit, 0});
  ASSERT_EQ(rec.messages.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(rec.messages[i].window, want[i].window) << i;
    EXPECT_EQ(rec.messages[i].id, want[i].id) << i;
    EXPECT_EQ(rec.messages[i].wParam, want[i].wParam) << i;
    EXPECT_EQ(rec.messages[i].lParam, want[i].lParam) << i;
  }
  EXPECT_FALSE(platWindowPushMouseButton(window, 4, true, 0, 0));
}

TEST_F(PlatWindow, ModeSwitchesBetweenWindowedAndFullScreen) {
  EXPECT_EQ(platWindowGetMode(window), 0);
  ASSERT_TRUE(platWindowSetMode(window, 2)) << platWindowLastError();
  EXPECT_EQ(platWindowGetMode(window), 2);
  ASSERT_TRUE(platWindowSetMode(window, 0));
  EXPECT_EQ(platWindowGetMode(window), 0);
}

}  // namespace

namespace {

// The cursor is read back in client coordinates wherever it is, also left
// of the client area, where SDL's own mouse state no longer follows it.
TEST_F(PlatWindow, CursorWarpsAndReadsInClientCoordinates) {
  const struct {
    int32_t x, y;
  } points[] = {{100, 50}, {639, 479}, {-20, 10}};
  for (const auto &p : points) {
    ASSERT_TRUE(platWindowWarpCursor(window, p.x, p.y));
    platWindowPump(&RECORDER::Proc, &rec);
    int32_t x = -1, y = -1;
    ASSERT_TRUE(platWindowGetCursorPosition(window, x, y));
    EXPECT_EQ(x, p.x);
    EXPECT_EQ(y, p.y);
  }
}

TEST(PlatWindowCursor, WithoutAWindowNothingIsReadOrMoved) {
  int32_t x = 5, y = 5;
  EXPECT_FALSE(platWindowGetCursorPosition(nullptr, x, y));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_FALSE(platWindowWarpCursor(nullptr, 1, 1));
}

}  // namespace
