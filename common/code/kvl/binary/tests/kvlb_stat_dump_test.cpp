// The object statistics schema: its wire form where a producer and a reader
// written elsewhere must agree.
#include <gtest/gtest.h>

#include <string>

#include "kvl/binary/kvl_stat_objects_dump.pb.h"

namespace {

namespace sd = kvl_stat_objects_dump;

TEST(KvlbStatDump, WireFormOfTheSmallCases) {
  sd::StatObjectsDump empty;
  EXPECT_EQ(empty.SerializeAsString(), "");
  sd::StatObjectEntry entry;
  entry.set_id(1);
  EXPECT_EQ(entry.SerializeAsString(), std::string("\x08\x01", 2));
  sd::StatIdValue minus;
  minus.set_id(0);
  minus.set_value(-1);
  // id: two bytes; value: a tag and ten varint bytes, sign-extended.
  EXPECT_EQ(minus.ByteSizeLong(), 2u + 11u);
}

TEST(KvlbStatDump, PackedIdsAreReadAndWrittenBackUnpacked) {
  // Field 1 as one length-delimited run of the varints 1, 2, 300.
  const std::string packed("\x0a\x04\x01\x02\xac\x02", 6);
  sd::StatIdSet set;
  ASSERT_TRUE(set.ParseFromString(packed));
  ASSERT_EQ(set.ids_size(), 3);
  EXPECT_EQ(set.ids(2), 300u);
  EXPECT_EQ(set.SerializeAsString(), std::string("\x08\x01\x08\x02\x08\xac\x02", 7));
}

TEST(KvlbStatDump, MissingRequiredFieldsLeaveMessagesUninitialised) {
  sd::StatObjectsDump dump;
  sd::StatObjectEntry *entry = dump.add_entries();
  entry->set_name("no id");
  EXPECT_FALSE(entry->IsInitialized());
  EXPECT_FALSE(dump.IsInitialized());
  entry->set_id(4);
  sd::StatIdValue *half = entry->mutable_id_set()->add_id_values();
  half->set_id(9);
  EXPECT_FALSE(dump.IsInitialized());  // the value is missing, two levels down
  half->set_value(3);
  EXPECT_TRUE(dump.IsInitialized());
  // The partial parse keeps an entry without id; the checking one refuses it.
  sd::StatObjectEntry noId;
  noId.set_value(5);
  const std::string bytes = noId.SerializePartialAsString();
  sd::StatObjectEntry back;
  EXPECT_TRUE(back.ParsePartialFromString(bytes));
  EXPECT_EQ(back.value(), 5u);
  EXPECT_FALSE(back.ParseFromString(bytes));
}

TEST(KvlbStatDump, UnknownFieldsSurviveAReadAndAWrite) {
  sd::StatRecord record;
  record.set_key(2);
  // Field 9 (varint 7) is not in the schema.
  const std::string bytes = record.SerializeAsString() + std::string("\x48\x07", 2);
  sd::StatRecord back;
  ASSERT_TRUE(back.ParseFromString(bytes));
  EXPECT_EQ(back.key(), 2);
  EXPECT_EQ(back.SerializeAsString(), bytes);
}

}  // namespace
