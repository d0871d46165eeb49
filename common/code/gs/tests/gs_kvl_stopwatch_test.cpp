// The script stopwatch through the runtime: readings, restarts and the name.
#include "gs/kvl/gs_kvl_stopwatch.h"

#include "common/ap/os/ap_time.h"
#include "gs_kvl_lib_fixture.h"

namespace {

constexpr uint32_t kStart = 0x2670932f, kRead = 0xee01a807, kLast = 0x4a0f12be;

class GsKvlStopwatchTest : public GsKvlLibFixture {
protected:
  void SetUp() override {
    GsKvlLibFixture::SetUp();
    ASSERT_TRUE(gsKvlStopwatchInit());
    kvlTYPE_INFO text;
    text.InitString();
    stopwatch = DeclareClass("Stopwatch", {{"Start", kStart}, {"Stop", kRead}, {"GetTime", kLast}}, {"name"}, text);
    ASSERT_FALSE(sys->MakeObj(sys->GetMainContext(), stopwatch, object));
  }
  void TearDown() override {
    object.Reset();
    gsKvlStopwatchDone();
    GsKvlLibFixture::TearDown();
  }
  float Call(uint32_t hash) {
    kvlVAL result;
    EXPECT_FALSE(CallMember(object, hash, {}, result)) << LastError();
    return result.GetTag() == kvlVAL_FLOAT ? result.GetFloat() : -1.0f;
  }

  kvlCLASS *stopwatch = nullptr;
  kvlOBJ_REF object;
};

TEST_F(GsKvlStopwatchTest, ReadingsGrowFromTheStartAndTheLastOneIsKept) {
  EXPECT_EQ(gsKvlStopwatchClass().Get(), stopwatch);
  EXPECT_EQ(Call(kLast), 0.0f);  // nothing read yet
  // The stopwatch started with its object: move its start 50 ms back.
  gsKVL_STOPWATCH *host = kvlGetNative<gsKVL_STOPWATCH>(object);
  ASSERT_NE(host, nullptr);
  host->startTick -= osGetPerfFrequency() / 20;
  const float first = Call(kRead);
  EXPECT_GE(first, 50.0f);
  EXPECT_LT(first, 5000.0f);
  EXPECT_EQ(Call(kLast), first);
  const float second = Call(kRead);  // still running from the same start
  EXPECT_GE(second, first);
  // A restart leaves the last reading alone; the next reading starts near 0.
  Call(kStart);
  EXPECT_EQ(Call(kLast), second);
  EXPECT_LT(Call(kRead), first);
}

TEST_F(GsKvlStopwatchTest, TheNameIsReadAndReplaced) {
  kvlVAL name;
  ASSERT_FALSE(object->GetVarByHash(kvlNameHash("name"), name));
  ASSERT_EQ(name.GetTag(), kvlVAL_STRING);
  EXPECT_STREQ(name.GetString().CStr(), "");
  kvlVAL text;
  text.SetString("physics step");
  ASSERT_FALSE(object->SetVarByHash(kvlNameHash("name"), text));
  ASSERT_FALSE(object->GetVarByHash(kvlNameHash("name"), name));
  EXPECT_STREQ(name.GetString().CStr(), "physics step");
}


TEST_F(GsKvlStopwatchTest, AWrongCountOrAMissingNativeIsReported) {
  kvlVAL result, extra;
  extra.SetInt(1);
  for (uint32_t hash : {kStart, kRead, kLast}) {
    EXPECT_TRUE(CallMember(object, hash, {extra}, result));
    EXPECT_NE(LastError().find("Arguments count mismatch while calling function Stopwatch."), std::string::npos)
        << LastError();
  }
  EXPECT_EQ(kvlGetNative<gsKVL_STOPWATCH>(object)->lastReading, 0.0f);  // the native did not run
  object->Dispose(true);
  EXPECT_TRUE(CallMember(object, kRead, {}, result));
  EXPECT_NE(LastError().find("Object of class 'Stopwatch' has null or disposed host"), std::string::npos) << LastError();
}

}  // namespace
