// Video recorder natives: binding through global-object callbacks before and
// after the script declares them, argument counts, results and the native error.
#include <gtest/gtest.h>

#include "gs/kvl/gs_kvl_video_recorder.h"
#include "kvl/runtime/kvl_runtime.h"

namespace {

// The names scripts declare the natives with.
const char *const kNames[] = {"VideoRecorderStartRecording", "VideoRecorderSaveClip", "VideoRecorderHasPermission",
                              "VideoRecorderStopRecording", "VideoRecorderShowOverlay"};

class VideoRecorder : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(kvlSystemInit()); }
  void TearDown() override {
    vidnvrecRecorderDone();
    kvlSystemDone();
  }
  // Declares a native of __global with argc int parameters, as a script
  // module would.
  kvlNATIVE_FUNCTION *Declare(const char *name, int32_t argc, bool commit) {
    kvlSYSTEM *sys = kvlGetSystem();
    kvlNATIVE_FUNCTION *fn = nullptr;
    const uint32_t hash = kvlNameHash(name);
    sys->GetGlobalClass()->AddNativeFunction(name, hash, &fn);
    kvlFUNC_DECL *decl = new kvlFUNC_DECL(dsStrIdFromCStr(name));
    kvlTYPE_INFO intType;
    intType.InitInt();
    for (int32_t i = 0; i < argc; ++i) decl->AddArgument("a", intType);
    fn->SetDecl(decl);
    if (commit) {
      sys->AddPendingFunction(hash, fn, sys->GetPendingModule("recorder"));
      sys->CommitLinked();
    }
    return fn;
  }
};

}  // namespace

TEST_F(VideoRecorder, BindsWhenTheFunctionsAppearAndWhenTheyExist) {
  struct {
    const char *name;
    int32_t args;
    bool returnsFalse;
  } cases[] = {{kNames[0], 1, false}, {kNames[1], 1, true}, {kNames[2], 1, true},
               {kNames[3], 0, false}, {kNames[4], 0, false}};
  // The first one is declared before the start-up step: bound at once.
  kvlNATIVE_FUNCTION *early = Declare(cases[0].name, cases[0].args, false);
  EXPECT_TRUE(vidnvrecRecorderInit());
  EXPECT_EQ(early->thunk, vidnvrecRecorderNative(kvlNameHash(cases[0].name), nullptr));

  kvlSYSTEM *sys = kvlGetSystem();
  kvlCLASS *global = sys->GetGlobalClass();
  kvlOBJ_REF self = sys->GetMainContext()->GetGlobalObject();
  for (const auto &c : cases) {
    kvlNATIVE_FUNCTION *fn = c.name == cases[0].name ? early : Declare(c.name, c.args, true);
    int32_t expected = -1;
    ASSERT_EQ(fn->thunk, vidnvrecRecorderNative(kvlNameHash(c.name), &expected));
    EXPECT_EQ(expected, c.args);
    const int32_t index = global->FindMemberByHash(kvlNameHash(c.name));

    kvlVAL args[3];
    for (kvlVAL &a : args) a.SetInt(1);
    kvlVAL result;
    result.SetInt(9);
    kvlSetNativeError(5, "stale");
    EXPECT_FALSE(self->CallFunction(index, c.args, args, &result));  // the stale error is cleared
    EXPECT_EQ(kvlGetNativeError().code, 0);
    if (c.returnsFalse) {
      EXPECT_EQ(result.GetTag(), kvlVAL_BOOL);
      EXPECT_FALSE(result.GetBool());
    } else {
      EXPECT_EQ(result.GetTag(), kvlVAL_INVALID);  // the thunk stored nothing
    }

    EXPECT_TRUE(self->CallFunction(index, c.args + 2, args, &result));
    EXPECT_EQ(kvlGetNativeError().code, kvlERROR_RUNTIME);
    // Raised inside the call, so the text names the running function first.
    const dsSTRING want = dsSTRING::Format("{%s} : Arguments count mismatch while calling function __global.%s\n"
                                           "Arguments provided %d, expected %d",
                                           fn->GetName(), fn->GetDeclText().CStr(), c.args + 2, c.args);
    EXPECT_STREQ(kvlGetNativeError().message.CStr(), want.CStr());
  }
  EXPECT_EQ(vidnvrecRecorderNative(0x12345678u, nullptr), nullptr);
}

TEST_F(VideoRecorder, ADeclarationWithTheWrongCountIsReportedButBound) {
  kvlNATIVE_FUNCTION *fn = Declare(kNames[3], 2, false);  // the native takes none
  EXPECT_TRUE(vidnvrecRecorderInit());
  EXPECT_EQ(fn->thunk, vidnvrecRecorderNative(gsVIDREC_STOP_RECORDING_HASH, nullptr));
  EXPECT_EQ(kvlGetNativeError().code, 0);  // logged and cleared by the binding
}

TEST(VideoRecorderNoSystem, InitFailsWithoutTheScriptSystem) {
  ASSERT_EQ(kvlGetSystem(), nullptr);
  EXPECT_FALSE(vidnvrecRecorderInit());
  vidnvrecRecorderDone();
}
