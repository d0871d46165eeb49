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

// The members and global functions through the runtime, and packing.
#include <climits>
#include <cstdlib>
#include <ctime>

#include "common/ds/ds_bit_streams_impl/ds_bit_stream.h"
#include "gs_kvl_lib_fixture.h"

namespace {

constexpr uint32_t kFromDays = 0x440ca602, kFromSeconds = 0x6c8477ad, kFromMs = 0x88739d83,
                   kDateTimeSub = 0xd39ff149, kDateTimeCompare = 0xce7a7fd2, kDateTimeDiff = 0x05dc9b69,
                   kIntervalAdd = 0x5a9d98a1, kDateTimeNow = 0xe15c2d0f;
constexpr uint32_t kGetSeconds = 0x4c367a55, kGetMilliseconds = 0x81a29e96, kGetDays = 0x8d5694d1, kCmp = 0x6ccc1517,
                   kAdd = 0x97e85999, kSet = 0x5d0276e9, kGetYear = 0x78b8bdf6, kGetMonth = 0xa6b6e08f,
                   kGetHour = 0xac00d60e, kGetEpochSeconds = 0x62e5f948, kGetMillisecond = 0x31cdbc37;

class GsKvlTimeNatives : public GsKvlLibFixture {
protected:
  void SetUp() override {
    GsKvlLibFixture::SetUp();
    ASSERT_TRUE(gsKvlDateTimeInit());
    dateTime = DeclareClass("DateTime", {{"Add", kAdd}, {"Cmp", kCmp}, {"Set", kSet}, {"GetYear", kGetYear},
                                         {"GetMonth", kGetMonth}, {"GetHour", kGetHour},
                                         {"GetEpochSeconds", kGetEpochSeconds}, {"GetMillisecond", kGetMillisecond}});
    interval = DeclareClass("TimeInterval", {{"GetSeconds", kGetSeconds}, {"GetMilliseconds", kGetMilliseconds},
                                             {"GetDays", kGetDays}, {"Cmp", kCmp}, {"Add", kAdd}});
    for (auto g : {std::tuple{"TimeIntervalFromDays", kFromDays, 1}, {"TimeIntervalFromSeconds", kFromSeconds, 1},
                   {"TimeIntervalFromMilliseconds", kFromMs, 1}, {"DateTimeSub", kDateTimeSub, 2},
                   {"DateTimeCompare", kDateTimeCompare, 2}, {"DateTimeDiff", kDateTimeDiff, 2},
                   {"TimeIntervalAdd", kIntervalAdd, 2}, {"DateTimeNow", kDateTimeNow, 0}})
      DeclareGlobal(std::get<0>(g), std::get<1>(g));
    const char *tz = getenv("TZ");
    savedTz = tz ? tz : "";
    hadTz = tz != nullptr;
  }
  void TearDown() override {
    if (hadTz)
      setenv("TZ", savedTz.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    gsKvlDateTimeDone();
    GsKvlLibFixture::TearDown();
  }
  kvlVAL Global(uint32_t hash, std::initializer_list<kvlVAL> args) {
    kvlVAL result;
    EXPECT_FALSE(CallGlobal(hash, args, result)) << LastError();
    return result;
  }
  kvlVAL Member(const kvlVAL &object, uint32_t hash, std::initializer_list<kvlVAL> args = {}) {
    kvlVAL result;
    EXPECT_FALSE(CallMember(kvlObjRefMake(object.GetObject()), hash, args, result)) << LastError();
    return result;
  }
  static int64_t Span(const kvlVAL &v) { return kvlGetNative<gsKVL_TIME_INTERVAL>(v.GetObject())->ms; }
  static uint64_t Time(const kvlVAL &v) { return kvlGetNative<gsKVL_DATE_TIME>(v.GetObject())->ms; }

  kvlCLASS *dateTime = nullptr, *interval = nullptr;
  std::string savedTz;
  bool hadTz = false;
};

TEST_F(GsKvlTimeNatives, IntervalsFromUnitsAndBack) {
  EXPECT_EQ(Span(Global(kFromSeconds, {F(1.5f)})), 1500);
  EXPECT_EQ(Span(Global(kFromDays, {F(-0.5f)})), -43200000);
  EXPECT_EQ(Span(Global(kFromSeconds, {F(0.0019f)})), 1);  // cut toward zero
  EXPECT_EQ(Span(Global(kFromSeconds, {F(-0.0019f)})), -1);
  EXPECT_EQ(Span(Global(kFromDays, {F(INFINITY)})), 0);    // no undefined conversion

  const kvlVAL span = Global(kFromMs, {I(1500)});
  EXPECT_EQ(span.GetObject()->GetClass(), interval);
  EXPECT_FLOAT_EQ(Member(span, kGetSeconds).GetFloat(), 1.5f);
  EXPECT_FLOAT_EQ(Member(span, kGetDays).GetFloat(), float(1500.0 / 86400000.0));
  kvlGetNative<gsKVL_TIME_INTERVAL>(span.GetObject())->ms = (int64_t(1) << 32) + 5;
  EXPECT_EQ(Member(span, kGetMilliseconds).GetInt(), 5);
  const kvlVAL negative = Global(kFromMs, {I(-7)});
  EXPECT_EQ(Span(negative), -7);  // sign-extended
  EXPECT_EQ(Member(negative, kCmp, {span}).GetInt(), -1);  // signed
  EXPECT_EQ(Span(Global(kIntervalAdd, {span, negative})), (int64_t(1) << 32) - 2);
}

TEST_F(GsKvlTimeNatives, DatesCompareUnsignedAndReadLocalFields) {
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  const kvlOBJ_REF date = gsMakeTimeObject(0);
  const kvlVAL early = Global(kDateTimeSub, {O(date), Global(kFromMs, {I(1000)})});
  EXPECT_EQ(Time(early), uint64_t(0) - 1000);
  // A date before 1970 wraps and compares later than every normal date.
  EXPECT_EQ(Global(kDateTimeCompare, {early, O(date)}).GetInt(), 1);
  EXPECT_EQ(Span(Global(kDateTimeDiff, {O(date), early})), 1000);

  // Set reads the fields as winter time: 12:00 on 1 July is 11:00 UTC, which
  // reads back as 13:00 summer time.
  kvlVAL d = O(date);
  Member(d, kSet, {I(2020), I(7), I(1), I(12), I(0), I(0)});
  EXPECT_EQ(Time(d), 1593601200000u);
  EXPECT_EQ(Member(d, kGetHour).GetInt(), 13);
  EXPECT_EQ(Member(d, kGetMonth).GetInt(), 7);
  EXPECT_EQ(Member(d, kGetMillisecond).GetInt(), 0);

  // A calendar time that cannot be represented is refused and the date kept.
  kvlVAL ignored;
  EXPECT_TRUE(CallMember(date, kSet, {I(INT_MAX), I(INT_MAX), I(1), I(0), I(0), I(0)}, ignored));
  EXPECT_EQ(Time(d), 1593601200000u);
  EXPECT_NE(Logged("kvl/errors").back().find("is not a representable local time"), std::string::npos);

  // Past 2038 the calendar still reads right; the script int of seconds
  // saturates instead of wrapping negative.
  Member(d, kSet, {I(2100), I(1), I(15), I(0), I(0), I(0)});
  EXPECT_EQ(Member(d, kGetYear).GetInt(), 2100);
  EXPECT_EQ(Member(d, kGetEpochSeconds).GetInt(), INT32_MAX);
  kvlGetNative<gsKVL_DATE_TIME>(date)->ms = 1234567890123u;
  EXPECT_EQ(Member(d, kGetEpochSeconds).GetInt(), 1234567890);
  EXPECT_GT(Time(Global(kDateTimeNow, {})), 1600000000000u);
}

TEST_F(GsKvlTimeNatives, IntervalsPackByMagnitudeAndRefuseWhatDoesNotFit) {
  // Raw bits: the state (4 bits) then the magnitude's bytes.
  const struct {
    int64_t value;
    uint32_t state;
    int32_t bytes;
  } cases[] = {{0, 0b0011, 1}, {-1, 0b0010, 1}, {256, 0b0101, 2}, {(int64_t(1) << 56) - 1, 0b1111, 7},
               {-((int64_t(1) << 56) - 1), 0b1110, 7}};
  for (const auto &c : cases) {
    uint8_t buffer[16] = {};
    dsBIT_STREAM writer(buffer, sizeof(buffer));
    ASSERT_TRUE(gsKvlTimeIntervalPack(writer, c.value)) << c.value;
    EXPECT_EQ(writer.BitLength(), 4 + c.bytes * 8) << c.value;
    dsBIT_STREAM raw(buffer, sizeof(buffer));
    EXPECT_EQ(raw.ReadBits<uint32_t>(4), c.state) << c.value;
    dsBIT_STREAM reader(buffer, sizeof(buffer));
    int64_t back = 12345;
    ASSERT_TRUE(gsKvlTimeIntervalUnpack(reader, back));
    EXPECT_EQ(back, c.value);
  }
  for (int64_t tooBig : {int64_t(1) << 56, -(int64_t(1) << 56), INT64_MIN, INT64_MAX}) {
    uint8_t buffer[16] = {};
    dsBIT_STREAM writer(buffer, sizeof(buffer));
    EXPECT_FALSE(gsKvlTimeIntervalPack(writer, tooBig)) << tooBig;
    EXPECT_TRUE(writer.IsError());
  }
  uint8_t buffer[16] = {};
  dsBIT_STREAM writer(buffer, sizeof(buffer));
  EXPECT_FALSE(gsKvlDateTimePack(writer, uint64_t(0) - 1000));  // a wrapped date is refused too
  dsBIT_STREAM dateWriter(buffer, sizeof(buffer));
  ASSERT_TRUE(gsKvlDateTimePack(dateWriter, 1593601200000u));
  dsBIT_STREAM dateReader(buffer, sizeof(buffer));
  uint64_t date = 0;
  ASSERT_TRUE(gsKvlDateTimeUnpack(dateReader, date));
  EXPECT_EQ(date, 1593601200000u);

  // The script-value forms, and a short stream.
  kvlVAL span = Global(kFromMs, {I(-300)});
  uint8_t small[16] = {};
  dsBIT_STREAM valueWriter(small, sizeof(small));
  ASSERT_TRUE(gsKvlTimeIntervalPackValue(valueWriter, span));
  kvlVAL target = Global(kFromMs, {I(0)});
  dsBIT_STREAM valueReader(small, sizeof(small));
  ASSERT_TRUE(gsKvlTimeIntervalUnpackValue(valueReader, target));
  EXPECT_EQ(Span(target), -300);
  kvlVAL none;
  none.SetObjRef(kvlOBJ_REF());
  dsBIT_STREAM noneReader(small, sizeof(small));
  EXPECT_FALSE(gsKvlTimeIntervalUnpackValue(noneReader, none));
  dsBIT_STREAM shortReader(small, 1);
  int64_t v;
  EXPECT_FALSE(gsKvlTimeIntervalUnpack(shortReader, v));
  EXPECT_TRUE(shortReader.IsError());
}

}  // namespace
