// Description field tables: only changed members travel, the mask and keyed
// layouts, nested tables, and refused out-of-range data.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "common/ap/streams/ap_mem_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ds/ds_desc_field_table.h"

namespace {

// An int member whose default is 0.
class INT_FIELD final : public dsVALUE_SERIALIZER {
public:
  INT_FIELD() : dsVALUE_SERIALIZER(dsSERIALIZER_OPTIONAL) {}
  bool IsSet(const void *v) const override { return *static_cast<const int32_t *>(v) != 0; }
  void Write(const void *v, apSTREAM &s, void *) const override { apStreamWrite(*static_cast<const int32_t *>(v), &s); }
  void Read(void *v, apSTREAM &s, void *) const override { apStreamRead(*static_cast<int32_t *>(v), &s); }
};

// Always written.
class PLAIN_FIELD final : public dsVALUE_SERIALIZER {
public:
  PLAIN_FIELD() : dsVALUE_SERIALIZER(0) {}
  void Write(const void *v, apSTREAM &s, void *) const override { apStreamWrite(*static_cast<const int32_t *>(v), &s); }
  void Read(void *v, apSTREAM &s, void *) const override { apStreamRead(*static_cast<int32_t *>(v), &s); }
};

struct DESC {
  int32_t f[10] = {};
  int32_t keyed = 0;
};

const INT_FIELD kInt;

void Build(dsDESC_FIELD_TABLE &t) {
  for (int i = 0; i < 10; ++i) t.AddField(&kInt, static_cast<int32_t>(offsetof(DESC, f) + i * 4));
  t.AddField(&kInt, static_cast<int32_t>(offsetof(DESC, keyed)), 500);
  dsDescFinalizeFields(t);
}

std::vector<uint8_t> WriteOut(const dsDESC_FIELD_TABLE &t, const DESC &d) {
  apMEM_STREAM m;
  EXPECT_TRUE(m.Create(16, apSTREAM_READ | apSTREAM_WRITE));
  t.Write(&d, m);
  return std::vector<uint8_t>(m.GetBuffer(), m.GetBuffer() + m.GetSize());
}

TEST(DsDescFieldTable, OnlyChangedMembersTravel) {
  dsDESC_FIELD_TABLE t;
  Build(t);
  DESC d;
  EXPECT_FALSE(t.IsSet(&d));
  EXPECT_EQ(WriteOut(t, d), (std::vector<uint8_t>{0, 0, 0, 0}));

  d.f[9] = 7;  // field 9: header 10, two mask bytes, bit 1 of the second
  EXPECT_TRUE(t.IsSet(&d));
  EXPECT_EQ(WriteOut(t, d), (std::vector<uint8_t>{10, 0, 0, 0, 0x00, 0x02, 7, 0, 0, 0}));

  d.keyed = 3;  // keyed: count and index before the mask
  std::vector<uint8_t> bytes = WriteOut(t, d);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{10, 0, 1, 0, 1, 0, 10, 0, 3, 0, 0, 0, 0x00, 0x02, 7, 0, 0, 0}));

  DESC back;
  back.f[0] = 42;  // members not present keep what they held
  apMEM_STREAM in(bytes.data(), static_cast<int32_t>(bytes.size()), apSTREAM_READ);
  t.Read(&back, in);
  EXPECT_FALSE(in.HasError());
  EXPECT_EQ(back.f[0], 42);
  EXPECT_EQ(back.f[9], 7);
  EXPECT_EQ(back.keyed, 3);
}

TEST(DsDescFieldTable, VersionTypeIdNestingAndPlainFields) {
  dsDESC_FIELD_TABLE inner;
  Build(inner);
  struct OUTER {
    DESC inner;
    int32_t plain = 0;
  } o;
  static int32_t seenTypeId = -1;
  PLAIN_FIELD plain;
  dsDESC_FIELD_TABLE outer;
  outer.AddField(&inner, static_cast<int32_t>(offsetof(OUTER, inner)));
  outer.AddField(&plain, static_cast<int32_t>(offsetof(OUTER, plain)));
  outer.version = 2;
  outer.typeId = 5;
  outer.onTypeId = [](void *, int32_t id) { seenTypeId = id; };
  dsDescFinalizeFields(outer);
  EXPECT_TRUE(outer.IsSet(&o));  // a field without a default test is always set
  o.inner.f[1] = 9;
  o.plain = 4;
  apMEM_STREAM m;
  ASSERT_TRUE(m.Create(16, apSTREAM_READ | apSTREAM_WRITE));
  outer.Write(&o, m);
  m.SeekTo(0);
  OUTER back;
  outer.Read(&back, m);
  EXPECT_EQ(seenTypeId, 5);
  EXPECT_EQ(back.inner.f[1], 9);
  EXPECT_EQ(back.plain, 4);
  EXPECT_EQ(m.GetPosition(), m.GetSize());
}

TEST(DsDescFieldTable, OutOfRangeDataIsRefused) {
  dsDESC_FIELD_TABLE t;
  Build(t);
  struct Row {
    const char *name;
    std::vector<uint8_t> bytes;
  } rows[] = {
      {"keyed index past the fields", {0, 0, 1, 0, 1, 0, 40, 0, 1, 0, 0, 0}},
      {"mask longer than the fields", {12, 0, 0, 0, 0xFF, 0xFF}},
  };
  for (const Row &r : rows) {
    DESC d;
    apMEM_STREAM in(const_cast<uint8_t *>(r.bytes.data()), static_cast<int32_t>(r.bytes.size()), apSTREAM_READ);
    t.Read(&d, in);
    EXPECT_TRUE(in.HasError()) << r.name;
    EXPECT_EQ(d.f[0], 0) << r.name;
  }
}

}  // namespace
