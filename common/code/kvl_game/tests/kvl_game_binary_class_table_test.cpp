// The class tables of binary description files: reading, repeated classes,
// damaged counts, and the checked lookups the description reader uses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ap/streams/ap_mem_stream.h"
#include "common/ds/ds_hash.h"
#include "kvl_game/desc/kvl_game_binary_class_table.h"
#include "testing/log_capture.h"

namespace {

// Builds the block's bytes.
struct BYTES {
  std::string data;
  BYTES &U32(uint32_t v) {
    data.append(reinterpret_cast<const char *>(&v), 4);
    return *this;
  }
  BYTES &Name(const char *text) {
    U32(uint32_t(std::string(text).size()));
    data += text;
    return *this;
  }
  BYTES &List(std::vector<uint32_t> values) {
    U32(uint32_t(values.size()));
    for (uint32_t v : values) U32(v);
    return *this;
  }
};

class GsBinaryClassTable : public LogFixture {
protected:
  void SetUp() override { Start(); }
  bool ReadFrom(const BYTES &b, gsKVL_BINARY_CLASS_TABLE &table, int64_t *position = nullptr) {
    apMEM_STREAM stream(const_cast<char *>(b.data.data()), int32_t(b.data.size()), apSTREAM_READ);
    const bool ok = table.Read(stream);
    if (position) *position = stream.GetPosition();
    return ok;
  }
  static std::vector<uint32_t> Values(const dsARRAY<uint32_t> *a) {
    return a ? std::vector<uint32_t>(a->begin(), a->end()) : std::vector<uint32_t>{999};
  }
};

TEST_F(GsBinaryClassTable, ReadsBothListsPerClassAndALaterEntryWins) {
  BYTES b;
  b.U32(3).Name("Door").List({2, 0, 1}).List({4, 5}).Name("Lamp").List({0}).List({}).Name("Door").List({1}).List({3});
  b.U32(0xDEAD);  // what follows the block is not read
  gsKVL_BINARY_CLASS_TABLE table;
  int64_t position = 0;
  ASSERT_TRUE(ReadFrom(b, table, &position));
  EXPECT_EQ(position, int64_t(b.data.size()) - 4);
  EXPECT_EQ(table.GetClassCount(), 2);
  const dsSTRID door = dsStrIdFromCStr("Door");
  EXPECT_EQ(Values(table.FindMemberOrder(door)), (std::vector<uint32_t>{1}));
  EXPECT_EQ(Values(table.FindFlagPositions(door)), (std::vector<uint32_t>{3}));
  EXPECT_EQ(Values(table.FindMemberOrder(dsStrIdFromCStr("Lamp"))), (std::vector<uint32_t>{0}));
  EXPECT_EQ(table.FindMemberOrder(dsStrIdFromCStr("Window")), nullptr);
  table.Clear();
  EXPECT_EQ(table.GetClassCount(), 0);
  EXPECT_EQ(table.FindMemberOrder(door), nullptr);

  // A count of 0 reads nothing more.
  BYTES empty;
  empty.U32(0).U32(7);
  ASSERT_TRUE(ReadFrom(empty, table, &position));
  EXPECT_EQ(position, 4);
}

TEST_F(GsBinaryClassTable, CountsLargerThanTheDataEmptyTheTableAndFail) {
  const BYTES cases[] = {
      BYTES().U32(0x7FFFFFFF),                                    // classes
      BYTES().U32(1).Name("A").U32(0x40000000),                   // member indices
      BYTES().U32(2).Name("A").List({1}).List({0}).Name("B").List({1}).U32(5).U32(1),  // flag positions, cut
      BYTES().U32(1).U32(1000),                                   // name length
      BYTES().U32(1).Name("A").List({1}),                         // second list missing
  };
  for (const BYTES &b : cases) {
    gsKVL_BINARY_CLASS_TABLE table;
    EXPECT_FALSE(ReadFrom(b, table)) << b.data.size();
    EXPECT_EQ(table.GetClassCount(), 0) << b.data.size();
  }
  apLogUpdateIfReady();
  for (const CapturedRecord &r : capture->records)
    if (r.category == "kvl/desc") return;
  ADD_FAILURE() << "nothing logged on kvl/desc";
}

TEST_F(GsBinaryClassTable, LookupsCheckIndicesAndFlagPositionsAgainstWhatTheyIndex) {
  BYTES b;
  b.U32(1).Name("Crate").List({2, 0}).List({3, 0, 3});
  gsKVL_BINARY_CLASS_TABLE table;
  ASSERT_TRUE(ReadFrom(b, table));
  const dsSTRID crate = dsStrIdFromCStr("Crate");
  const dsARRAY<uint32_t> *order = nullptr;
  EXPECT_TRUE(table.GetMemberOrder(crate, 3, &order));
  EXPECT_EQ(Values(order), (std::vector<uint32_t>{2, 0}));
  EXPECT_FALSE(table.GetMemberOrder(crate, 2, &order));  // index 2 of 2 members
  EXPECT_EQ(order, nullptr);
  EXPECT_FALSE(table.GetMemberOrder(dsStrIdFromCStr("Other"), 10, &order));

  const uint8_t flags[4] = {10, 11, 12, 13};
  dsARRAY<uint8_t> out;
  ASSERT_TRUE(table.GatherDefaultFlags(crate, flags, 4, out));
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), (std::vector<uint8_t>{13, 10, 13}));
  EXPECT_FALSE(table.GatherDefaultFlags(crate, flags, 3, out));  // position 3 of 3 bytes
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_FALSE(table.GatherDefaultFlags(crate, nullptr, 0, out));

  gsKvlInstallBinaryClassTable(&table);
  EXPECT_EQ(gsKvlGetBinaryClassTable(), &table);
  gsKvlInstallBinaryClassTable(nullptr);
  EXPECT_EQ(gsKvlGetBinaryClassTable(), nullptr);
}

TEST(GsBinaryClassTableHash, ClassIdsHashToTheLowWordOfFmix64OfTheId) {
  EXPECT_EQ(dsHashMix64(0x0123456789abcdefull), 0x89022ceau);
  EXPECT_EQ(dsHashMix64(1), 0x34c2cb2cu);
  const dsSTRID id = dsStrIdFromCStr("Crate");
  EXPECT_EQ(dsHashKey(id), dsHashMix64(uint64_t(uintptr_t(id.CStr()))));
}

}  // namespace
