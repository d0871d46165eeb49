// Video recorder natives: binding through global-object callbacks, argument
// counts, results and the native error.
#include <gtest/gtest.h>

#include "common/ds/ds_kvl_class.h"
#include "common/ds/ds_kvl_system.h"
#include "common/ds/ds_video_recorder.h"

namespace {

const uint32_t kHashes[] = {0x039E7763u, 0xE09637A4u, 0x01CCA488u, 0x999DDEB4u, 0xD347CE7Du};

// The recorder's script class; its natives are declared by hash, as the
// script sources that name them are not part of this module.
class RecorderClass : public kvlCLASS {
public:
  RecorderClass() : kvlCLASS("VideoRecorder") {}
};

}  // namespace

TEST(VideoRecorder, NativesAnswerAndCheckTheirArguments) {
  struct {
    uint32_t hash;
    int32_t args;
    bool returnsFalse;
  } cases[] = {{0x039E7763u, 1, false}, {0xE09637A4u, 1, true}, {0x01CCA488u, 1, true},
               {0x999DDEB4u, 0, false}, {0xD347CE7Du, 0, false}};
  for (const auto &c : cases) {
    int32_t expected = -1;
    vidnvrecNATIVE thunk = vidnvrecRecorderNative(c.hash, &expected);
    ASSERT_NE(thunk, nullptr);
    EXPECT_EQ(expected, c.args);
    kvlCONTEXT ok;
    ok.argCount = c.args;
    ok.returnValue.tag = 9;
    kvlSetNativeError(5);
    EXPECT_FALSE(thunk(&ok));  // the stale error is cleared
    EXPECT_EQ(kvlGetNativeError(), 0);
    EXPECT_EQ(ok.returnValue.tag, c.returnsFalse ? 2 : 9);
    if (c.returnsFalse) {
      EXPECT_EQ(ok.returnValue.value, 0);
    }

    kvlCONTEXT wrong;
    wrong.className = "VideoRecorder";
    wrong.functionName = "f";
    wrong.argCount = c.args + 2;
    EXPECT_TRUE(thunk(&wrong));
    EXPECT_EQ(wrong.errorText, dsSTRING::Format("Arguments count mismatch while calling function VideoRecorder.f\n"
                                                "Arguments provided %d, expected %d",
                                                c.args + 2, c.args));
  }
  EXPECT_EQ(vidnvrecRecorderNative(0x12345678u, nullptr), nullptr);
}

TEST(VideoRecorder, BindsWhenTheGlobalsAppearAndWhenTheyExist) {
  kvlSYSTEM &system = kvlSYSTEM::Get();
  system.Reset();
  RecorderClass early, late;
  for (uint32_t h : kHashes) {
    early.DeclareHash(kvlCLASS::NATIVE_FUNCTION, h);
    late.DeclareHash(kvlCLASS::NATIVE_FUNCTION, h);
  }
  // One global exists before the start-up step: its binder runs at once.
  system.SetGlobalObject(kHashes[0], &early);
  EXPECT_TRUE(vidnvrecRecorderInit());
  EXPECT_NE(early.FunctionThunk(early.FindMember(kvlCLASS::NATIVE_FUNCTION, kHashes[0])), nullptr);
  EXPECT_EQ(early.FunctionThunk(early.FindMember(kvlCLASS::NATIVE_FUNCTION, kHashes[1])), nullptr);
  // The others bind as their globals appear.
  for (uint32_t h : kHashes) system.SetGlobalObject(h, &late);
  for (uint32_t h : kHashes) {
    int32_t args = 0;
    EXPECT_EQ(late.FunctionThunk(late.FindMember(kvlCLASS::NATIVE_FUNCTION, h)), vidnvrecRecorderNative(h, &args));
  }
  vidnvrecRecorderDone();
  system.Reset();
}
