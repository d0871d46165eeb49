// DateTime: binding, default objects and objects made from native times.
#include "gs/kvl/gs_kvl_date_time.h"

#include "kvl/tests/kvl_test_util.h"

namespace {

class GsKvlDateTimeTest : public KvlFixture {
protected:
  void SetUp() override {
    KvlFixture::SetUp();
    ASSERT_TRUE(gsKvlDateTimeInit());
    dateTime = Commit(NewClass("DateTime"));
  }
  void TearDown() override {
    gsKvlDateTimeDone();
    KvlFixture::TearDown();
  }

  static uint64_t TimeOf(const kvlOBJ_REF &object) {
    const gsKVL_DATE_TIME *time = kvlGetNative<gsKVL_DATE_TIME>(object);
    EXPECT_NE(time, nullptr);
    return time ? time->ms : ~uint64_t(0);
  }

  kvlCLASS *dateTime = nullptr;
};

TEST_F(GsKvlDateTimeTest, LoadingBindsTheClassAndNewObjectsHoldTheEpoch) {
  EXPECT_EQ(gsKvlDateTimeClass().Get(), dateTime);
  kvlOBJ_REF object;
  ASSERT_FALSE(sys->MakeObj(sys->GetMainContext(), dateTime, object));
  EXPECT_EQ(TimeOf(object), 0u);
  EXPECT_EQ(object->GetRefCount(), 1u);
}

TEST_F(GsKvlDateTimeTest, ObjectsMadeFromATimeHoldItWithOneReference) {
  const int64_t times[] = {0, 1234, 1767225600000, -1000};
  for (int64_t ms : times) {
    const kvlOBJ_REF object = gsMakeTimeObject(ms);
    ASSERT_FALSE(object.IsNull()) << ms;
    EXPECT_EQ(object->GetClass(), dateTime);
    EXPECT_EQ(object->GetRefCount(), 1u);
    // Times before 1970 wrap: DateTime counts unsigned.
    EXPECT_EQ(TimeOf(object), static_cast<uint64_t>(ms)) << ms;
  }
}

TEST_F(GsKvlDateTimeTest, ShutdownForgetsTheClassAndRegisteringAgainBindsAtOnce) {
  gsKvlDateTimeDone();
  EXPECT_EQ(gsKvlDateTimeClass().Get(), nullptr);
  EXPECT_TRUE(gsMakeTimeObject(5).IsNull());
  ASSERT_TRUE(gsKvlDateTimeInit());  // DateTime is loaded: bound before returning
  EXPECT_EQ(gsKvlDateTimeClass().Get(), dateTime);
  EXPECT_EQ(TimeOf(gsMakeTimeObject(5)), 5u);
}

}  // namespace
