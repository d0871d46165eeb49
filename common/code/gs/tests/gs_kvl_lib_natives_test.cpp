// The small natives through the runtime: metrics, loading markers, frame and
// clock values, wall-clock texts, the clipboard, camera helpers and the
// window and console natives.
#include <cstdlib>
#include <ctime>
#include <cctype>

#include "gs/collision/cdt_standin_world.h"
#include "gs_kvl_lib_fixture.h"

namespace {

struct TEST_ENGINE : gsKVL_ENGINE_VIEW {
  int32_t FrameNumber() const override { return 42; }
  int32_t FrameRate() const override { return 60; }
  float RealFrameTime() const override { return 0.016f; }
  float GameTime() const override { return 12.5f; }
  void SetTimeScale(float s) override { scale = s; }
  void RequestQuit() override { ++quits; }
  void RequestScriptRestart() override { ++restarts; }
  const char *LevelName() const override { return "harbour"; }
  // A camera at the origin looking down +z; screen (x, y) maps to the ray
  // through (x, y, 1), and a point projects to (x / z, y / z).
  bool HasCamera() const override { return camera; }
  void ScreenToRay(float x, float y, m3dV &origin, m3dV &dir) const override {
    origin = cameraPos;
    dir = m3dV{x, y, 1};
  }
  bool ProjectToScreen(const m3dV &p, float &x, float &y) const override {
    if (p.z < 1e-6f) return false;
    x = p.x / p.z;
    y = p.y / p.z;
    return true;
  }
  bool HasWindow() const override { return window; }
  dsSTRING GetWindowTitle() const override { return title; }
  void SetWindowTitle(const char *t) override { title = t; }
  bool GetWindowRect(int32_t &l, int32_t &t, int32_t &r, int32_t &b) const override {
    l = 10, t = 20, r = 810, b = 620;
    return true;
  }
  void SetWindowSize(int32_t x, int32_t y) override { size[0] = x, size[1] = y; }

  float scale = 1.0f;
  int quits = 0, restarts = 0;
  bool camera = true, window = true;
  m3dV cameraPos{0, 0, 0};
  dsSTRING title;
  int32_t size[2] = {0, 0};
};

const struct {
  const char *label;
  uint32_t hash;
  int32_t argc;
} kGlobals[] = {{"MetricValue", 0x00c7a33a, 2},        {"MetricParams", 0xec7e1a2f, 1},
                {"MetricNamedValue", 0x3356bc78, 3},   {"ScreenLogAdd", 0xb5ea30e2, 1},
                {"ScreenLogTrigger", 0x2ad10926, 0},   {"LoadingMarker", 0x8b2bb302, 1},
                {"GetFrameNumber", 0xc1e53c23, 0},     {"GetFrameRate", 0x8abb72b5, 0},
                {"GetRealFrameTime", 0x2321b0a6, 0},   {"GetGameTime", 0x668a3a3e, 0},
                {"SetTimeScale", 0x1974cd4f, 1},       {"GetUptimeClock", 0xcba786f6, 0},
                {"GetTimeStamp", 0x87e82991, 0},       {"GetUtcOffset", 0xd5a87080, 0},
                {"RequestQuit", 0x35aa38b4, 0},        {"SetClipboardText", 0x7ef3eacb, 1},
                {"GetClipboardText", 0x63e57f1d, 0},   {"GetFreeMemoryText", 0x6c383a57, 0},
                {"PickInstanceAtScreen", 0x20487128, 1}, {"GetViewCenterOnScreen", 0x52425cb5, 0},
                {"ViewHitsSphere", 0x42273810, 2},     {"PointToScreen", 0x2478e59f, 1},
                {"EmptyTextOf", 0xedbfe41f, 1},        {"FalseOf", 0xae26ec63, 1},
                {"IgnoreBool", 0xadb4cdb5, 1},         {"GetWindowTitle", 0x4f313fe5, 0},
                {"SetWindowTitle", 0x961b4165, 1},     {"GetWindowTopLeft", 0x214779b7, 0},
                {"GetWindowBottomRight", 0xcc1f7aa3, 0}, {"SetWindowSize", 0xff1a0a45, 2},
                {"RequestScriptRestart", 0xac5b4059, 0}, {"IgnoredBoolSwitch1", 0x9997218a, 1},
                {"GetCursorPosition", 0x34c73a8f, 0},   {"SetCursorPosition", 0xaa3deca5, 1}};

// Whether text has the shape: '9' stands for one digit, '+' after it for one
// or more, every other character for itself.
bool Shaped(const std::string &text, const std::string &shape) {
  size_t t = 0;
  for (size_t p = 0; p < shape.size(); ++p) {
    if (shape[p] == '9') {
      const bool many = p + 1 < shape.size() && shape[p + 1] == '+';
      if (t >= text.size() || !isdigit(static_cast<unsigned char>(text[t]))) return false;
      ++t;
      if (many) {
        while (t < text.size() && isdigit(static_cast<unsigned char>(text[t]))) ++t;
        ++p;
      }
    } else if (t >= text.size() || text[t++] != shape[p]) {
      return false;
    }
  }
  return t == text.size();
}

uint32_t Hash(const char *label) {
  for (const auto &g : kGlobals)
    if (std::string(g.label) == label) return g.hash;
  ADD_FAILURE() << label;
  return 0;
}

class GsKvlNativesTest : public GsKvlLibFixture {
protected:
  void SetUp() override {
    GsKvlLibFixture::SetUp();
    ASSERT_TRUE(gsKvlLibNativesInit());
    for (const auto &g : kGlobals) DeclareGlobal(g.label, g.hash, g.argc);
    gsKvlSetEngineView(&engine);
  }
  void TearDown() override {
    gsKvlSetEngineView(nullptr);
    cdtSetScene(nullptr);
    gsKvlLibNativesDone();
    GsKvlLibFixture::TearDown();
  }
  kvlVAL Call(const char *label, std::initializer_list<kvlVAL> args = {}, bool expectError = false) {
    kvlVAL result;
    EXPECT_EQ(CallGlobal(Hash(label), args, result), expectError) << label << " " << LastError();
    return result;
  }
  static std::string Str(const kvlVAL &v) { return v.GetTag() == kvlVAL_STRING ? v.GetString().CStr() : "<none>"; }

  TEST_ENGINE engine;
};

TEST_F(GsKvlNativesTest, MetricsTakeNumbersAndTextsOnly) {
  Call("MetricValue", {S("kills"), I(3)});
  Call("MetricValue", {S("ratio"), F(0.5f)});
  Call("MetricNamedValue", {S("match"), S("map"), S("harbour")});
  Call("MetricValue", {S("alive"), B(true)}, true);
  EXPECT_EQ(Logged("kvl/errors").back(), "key 'alive' has unsupported parameter type 'bool' passed to metric");
  Call("MetricNamedValue", {S("match"), S("who"), O(Make(vec3))}, true);
  EXPECT_EQ(Logged("kvl/errors").back(), "key 'who' has unsupported parameter type 'object' passed to metric");

  kvlTYPE_INFO variant;
  variant.InitVariant();
  kvlOBJ_REF dict = kvlDictCreateOfType(variant);
  Call("MetricParams", {O(dict)});  // an empty dictionary is fine
  kvlDICT *entries = kvlDictFromRef(dict);
  ASSERT_NE(entries, nullptr);
  entries->Set("score", I(10));
  entries->Set("name", S("x"));
  Call("MetricParams", {O(dict)});
  entries->Set("flag", B(false));
  Call("MetricParams", {O(dict)}, true);
  EXPECT_EQ(Logged("kvl/errors").back(), "key 'flag' has unsupported parameter type 'bool' passed to metric");

  // The screen log shows nothing and fails nothing.
  Call("ScreenLogAdd", {S("hello")});
  Call("ScreenLogTrigger");
}

TEST_F(GsKvlNativesTest, LoadingMarkersStartAtZero) {
  EXPECT_EQ(std::string(gsKvlLoadingMarkerText(5000, 5000, "", "boot").CStr()), "5000,0.000000,,boot");
  EXPECT_EQ(std::string(gsKvlLoadingMarkerText(7250, 5000, "harbour", "level").CStr()), "7250,2.250000,harbour,level");
  Call("LoadingMarker", {S("first")});
  Call("LoadingMarker", {S("second")});
  const std::vector<std::string> lines = Logged("memory/stats/loading_markers");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(Shaped(lines[0], "9+,0.000000,harbour,first")) << lines[0];
  EXPECT_TRUE(Shaped(lines[1], "9+,9+.999999,harbour,second")) << lines[1];
}

TEST_F(GsKvlNativesTest, FrameClockAndTexts) {
  EXPECT_EQ(Call("GetFrameNumber").GetInt(), 42);
  EXPECT_EQ(Call("GetFrameRate").GetInt(), 60);
  EXPECT_FLOAT_EQ(Call("GetRealFrameTime").GetFloat(), 0.016f);
  EXPECT_FLOAT_EQ(Call("GetGameTime").GetFloat(), 12.5f);
  Call("SetTimeScale", {F(0.25f)});
  EXPECT_EQ(engine.scale, 0.25f);
  Call("RequestQuit");
  EXPECT_EQ(engine.quits, 1);

  EXPECT_EQ(std::string(gsKvlUptimeClock(25ull * 3600 * 1000 + 61 * 1000 + 7).CStr()), "01:01:01.007");
  EXPECT_TRUE(Shaped(Str(Call("GetUptimeClock")), "99:99:99.999"));
  EXPECT_TRUE(Shaped(Str(Call("GetTimeStamp")), "_9999_99_99_99_99_99"));
  const char *tz = getenv("TZ");
  const std::string saved = tz ? tz : "";
  setenv("TZ", "XXX-1", 1);  // one hour east of UTC, no summer time
  tzset();
  EXPECT_EQ(Call("GetUtcOffset").GetInt(), 3600);
  if (tz)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  EXPECT_EQ(Str(Call("GetFreeMemoryText")), "Free mem: 0.00");
  EXPECT_EQ(Str(Call("EmptyTextOf", {O(kvlOBJ_REF())})), "");
  EXPECT_FALSE(Call("FalseOf", {S("x")}).GetBool());
  Call("IgnoreBool", {B(true)});

  // No video subsystem here: the clipboard reads empty and writing is harmless.
  Call("SetClipboardText", {S("copied")});
  EXPECT_EQ(Str(Call("GetClipboardText")), "");
  Call("SetClipboardText", {S("")});
}

TEST_F(GsKvlNativesTest, CameraHelpers) {
  cdtSTANDIN_WORLD world;
  const kvlOBJ_REF actor = Make(vec3);
  world.AddInstSphere({0, 0, 150}, 1.0f, 1, 1, actor);
  const kvlOBJ_REF farActor = Make(vec3);
  world.AddInstSphere({5, 0, 250}, 1.0f, 1, 1, farActor);
  cdtSetScene(&world);
  EXPECT_EQ(Call("PickInstanceAtScreen", {O(Vec({0, 0, 99}))}).GetObject(), actor.Get());  // z is ignored
  EXPECT_EQ(Call("PickInstanceAtScreen", {O(Vec({0.02f, 0, 0}))}).GetObject(), nullptr);  // farther than 200

  EXPECT_EQ(VecOf(Call("PointToScreen", {O(Vec({2, 4, 2}))})).x, 1.0f);
  const m3dV behind = VecOf(Call("PointToScreen", {O(Vec({2, 4, -2}))}));
  EXPECT_TRUE(behind.x == 0 && behind.y == 0 && behind.z == 0);

  EXPECT_TRUE(Call("ViewHitsSphere", {O(Vec({0, 0, 10})), F(1.0f)}).GetBool());
  EXPECT_TRUE(Call("ViewHitsSphere", {O(Vec({0, 0, 0.5f})), F(1.0f)}).GetBool());  // inside the sphere
  EXPECT_FALSE(Call("ViewHitsSphere", {O(Vec({0, 0, -1})), F(1.0f)}).GetBool());   // on its surface, behind
  EXPECT_FALSE(Call("ViewHitsSphere", {O(Vec({5, 0, 10})), F(1.0f)}).GetBool());

  engine.camera = false;
  EXPECT_EQ(Call("PickInstanceAtScreen", {O(Vec({0, 0, 0}))}).GetObject(), nullptr);
  const m3dV none = VecOf(Call("PointToScreen", {O(Vec({2, 4, 2}))}));
  EXPECT_EQ(none.x, 0.0f);
  EXPECT_FALSE(Call("ViewHitsSphere", {O(Vec({0, 0, 10})), F(1.0f)}).GetBool());
  EXPECT_EQ(VecOf(Call("GetViewCenterOnScreen")).x, 0.0f);
}

TEST_F(GsKvlNativesTest, WindowAndConsole) {
  const std::string longTitle(300, 't');
  Call("SetWindowTitle", {S(longTitle.c_str())});
  EXPECT_EQ(Str(Call("GetWindowTitle")), std::string(259, 't'));
  engine.window = false;  // the console stands in
  Call("SetWindowTitle", {S("console title")});
  EXPECT_EQ(Str(Call("GetWindowTitle")), "console title");
  EXPECT_EQ(std::string(engine.title.CStr()), longTitle);

  const m3dV topLeft = VecOf(Call("GetWindowTopLeft"));
  const m3dV bottomRight = VecOf(Call("GetWindowBottomRight"));
  EXPECT_EQ(topLeft.x, 10.0f);
  EXPECT_EQ(topLeft.y, 20.0f);
  EXPECT_EQ(bottomRight.x, 810.0f);
  EXPECT_EQ(bottomRight.y, 620.0f);
  Call("SetWindowSize", {I(1280), I(720)});
  EXPECT_EQ(engine.size[0], 1280);
  EXPECT_EQ(engine.size[1], 720);
  Call("RequestScriptRestart");
  EXPECT_EQ(engine.restarts, 1);
  Call("IgnoredBoolSwitch1", {B(true)});
  kvlVAL result;
  EXPECT_TRUE(CallGlobal(Hash("SetWindowSize"), {I(1)}, result));  // argument count
}

// Headless (no main window; the window tests move and read the real cursor):
// the position reads as a (0, 0) vector and moving it does nothing, even
// with a null point.
TEST_F(GsKvlNativesTest, WithoutAMainWindowTheCursorIsZeroAndStays) {
  const kvlVAL position = Call("GetCursorPosition");
  ASSERT_EQ(position.GetTag(), kvlVAL_OBJECT);
  const m3dV v = VecOf(position);
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.y, 0.0f);
  kvlOBJ_REF point = Make(vec2);
  kvlGetNative<TEST_VEC_HOST>(point)->v = m3dV{40, 30, 0};
  Call("SetCursorPosition", {O(point)});
  Call("SetCursorPosition", {O(kvlOBJ_REF())});
  EXPECT_EQ(VecOf(Call("GetCursorPosition")).x, 0.0f);
  kvlVAL result;
  EXPECT_TRUE(CallGlobal(Hash("SetCursorPosition"), {}, result));  // argument count
}

}  // namespace
