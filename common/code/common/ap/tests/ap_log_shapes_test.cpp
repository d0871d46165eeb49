// Log calls of fixed argument shapes: registration shares ids by key, the
// record writers store values that format back (the MSVC "I" size prefix
// included), the key hash picks the map's bucket, and a descriptor holds at
// most sixteen argument types.
#include <gtest/gtest.h>

#include "testing/log_capture.h"

namespace {

using LogShapes = LogFixture;

TEST_F(LogShapes, AssertionShapeSharesItsIdAndFormatsBack) {
  Start();
  int32_t first = 99, second = 99;
  apRegisterLogCall5(first, apLOG_LEVEL_ERROR, "ap/assert", "", "[%u]: %s(%d): %s: %s");
  apRegisterLogCall5(second, apLOG_LEVEL_ERROR, "ap/assert", "", "[%u]: %s(%d): %s: %s");
  ASSERT_GE(first, 0);
  EXPECT_EQ(first, second);
  int32_t otherTag = -5;
  apRegisterLogCall5(otherTag, apLOG_LEVEL_ERROR, "ap/assert", "tagged", "[%u]: %s(%d): %s: %s");
  EXPECT_NE(otherTag, first);
  int32_t refused = 99;
  apRegisterLogCall5(refused, apLOG_LEVEL_ERROR, "ap/assert", "", "%s %s");  // shape and format disagree
  EXPECT_EQ(refused, apLOG_INVALID_ID);

  int32_t ld = -1;
  apRegisterLogCallLD(ld, apLOG_LEVEL_MESSAGE, "t", "", "%I64d bytes in %.1f s, %Iu left");
  EXPECT_EQ(ld, apLOG_INVALID_ID);  // three conversions, two values
  apRegisterLogCallLD(ld, apLOG_LEVEL_MESSAGE, "t", "", "%Iu bytes in %.1f s");
  ASSERT_GE(ld, 0);

  std::string file(300, 'f');  // long texts take the out-of-line path
  apGetLogger().Write5(first, 7, file.c_str(), 42, "x > 0", "it broke");
  apGetLogger().WriteLD(ld, (int64_t(1) << 40) + 5, 2.25);
  apLogUpdateIfReady();
  std::vector<CapturedRecord> written;  // without the two format-check reports
  for (const CapturedRecord &r : capture->records)
    if (r.category != "log") written.push_back(r);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0].text, "[7]: " + file + "(42): x > 0: it broke");
  // glibc would read "I" as a flag and print a truncated value.
  EXPECT_EQ(written[1].text, "1099511627781 bytes in 2.2 s");
  EXPECT_LT(written[0].sequence, written[1].sequence);
}

TEST_F(LogShapes, KeyHashPicksTheBucketAndArgumentTypesStopAtSixteen) {
  Start();
  int32_t id = -1;
  apRegisterLogCallLD(id, apLOG_LEVEL_WARNING, "cat", "t1", "%lld %f");
  ASSERT_GE(id, 0);
  apLOGGER &logger = apGetLogger();
  apLOG_CALL *probe = logger.CreateLogCall(apLOG_LEVEL_WARNING, "cat", "t1", "%lld %f");
  auto pos = logger.FindLogCall(*probe);
  ASSERT_TRUE(pos);
  EXPECT_EQ(pos.Value(), id);
  apLOG_CALL_KEY key{probe->level, probe->category, probe->formatId, probe->tagId};
  EXPECT_EQ(pos.bucket, apLogCallKeyHash(key, uint32_t(pos.map->BucketCount())));
  uint32_t mix = [](uint32_t v) {
    v ^= (v >> 12) ^ (v >> 20);
    return v ^ (v >> 7) ^ (v >> 4);
  }(uint32_t(apLOG_LEVEL_WARNING));
  apLOG_CALL_KEY zeroCategory = key;
  zeroCategory.category = 0;
  zeroCategory.formatId = dsSTRID();
  zeroCategory.tagId = dsSTRID();
  uint32_t empty = dsHashKey(dsSTRID());
  EXPECT_EQ(apLogCallKeyHashValue(zeroCategory), ((mix * 31u + 0u) * 31u + empty) * 31u + empty);
  probe->level = apLOG_LEVEL_ERROR;
  EXPECT_FALSE(logger.FindLogCall(*probe));

  for (int i = 0; i < apLOG_MAX_ARGS; ++i) EXPECT_TRUE(probe->AddArgType(apLOG_ARG_INT));
  EXPECT_FALSE(probe->AddArgType(apLOG_ARG_INT));
  EXPECT_EQ(probe->argCount, apLOG_MAX_ARGS);
  delete probe;
}

}  // namespace
