// Array serialization: bulk blocks, value columns with masks, record columns
// with headers, versions and keyed members, and damaged data.
#include "common/ap/streams/ap_mem_stream.h"
#include "common/ds/ds_array_serialization.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(apMEM_STREAM &s) { return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize()); }

// An optional int32: set when not 0.
class OPTIONAL_INT final : public dsVALUE_SERIALIZER {
public:
  OPTIONAL_INT() : dsVALUE_SERIALIZER(dsSERIALIZER_OPTIONAL) {}
  bool IsSet(const void *v) const override { return *static_cast<const int32_t *>(v) != 0; }
  void Write(const void *v, apSTREAM &s, void *) const override { apStreamWrite(*static_cast<const int32_t *>(v), &s); }
  void Read(void *v, apSTREAM &s, void *) const override { apStreamRead(*static_cast<int32_t *>(v), &s); }
};
const OPTIONAL_INT kOptional;

struct REC {
  int32_t a, b, c, d;
};

class HOOK final : public dsRECORD_HOOK {
public:
  explicit HOOK(std::string *log, const char *tag, int32_t setD = 0) : log_(log), tag_(tag), setD_(setD) {}
  void Call(void *element, apSTREAM &, void *) override {
    *log_ += tag_;
    if (setD_) static_cast<REC *>(element)->d = setD_;
  }

private:
  std::string *log_;
  const char *tag_;
  int32_t setD_;
};

std::string *g_versionLog;
void OnVersion(void *, int32_t version) { *g_versionLog += "v" + std::to_string(version); }

// a: plain positional; b: keyed (7), optional; c, d: optional positional.
class REC_SERIALIZER final : public dsRECORD_SERIALIZER {
public:
  REC_SERIALIZER() {
    table[0] = {dsGetValueSerializer<int32_t>(), 0, -1};
    table[1] = {&kOptional, 4, 7};
    table[2] = {&kOptional, 8, -1};
    table[3] = {&kOptional, 12, -1};
    members = table;
    memberCount = 4;
    indexList = keyed;
    indexCount = 1;
  }
  void Write(const void *, apSTREAM &, void *) const override {}
  void Read(void *, apSTREAM &, void *) const override {}
  dsRECORD_MEMBER table[4];
  int32_t keyed[1] = {1};
};

}  // namespace

TEST(dsArraySerialization, PlainOptionalAndStringColumns) {
  apMEM_STREAM s;
  ASSERT_TRUE(s.Create(0, apSTREAM_WRITE));
  const dsARRAY_SERIALIZER *ints = dsGetArraySerializer<int32_t>();
  EXPECT_EQ(ints, dsGetArraySerializer<int32_t>());
  EXPECT_EQ(ints->GetFlags(), 9);
  dsARRAY<int32_t> empty;
  EXPECT_FALSE(ints->IsSet(&empty));
  ints->Write(&empty, s);
  EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{0, 0, 0, 0}));

  apMEM_STREAM o;
  ASSERT_TRUE(o.Create(0, apSTREAM_WRITE));
  dsTYPED_ARRAY_SERIALIZER<int32_t> optional(&kOptional);
  dsARRAY<int32_t> sparse;
  sparse.Add(0);
  sparse.Add(0x11);
  sparse.Add(0);
  optional.Write(&sparse, o);
  EXPECT_EQ(Bytes(o), (std::vector<uint8_t>{3, 0, 0, 0, 2, 0x02, 0x11, 0, 0, 0}));
  apMEM_STREAM ro(o.GetBuffer(), static_cast<int32_t>(o.GetSize()), apSTREAM_READ);
  dsARRAY<int32_t> back;
  back.Add(99);
  optional.Read(&back, ro);
  ASSERT_EQ(back.Length(), 3);
  EXPECT_EQ(back[0], 0);
  EXPECT_EQ(back[1], 0x11);

  apMEM_STREAM t;
  ASSERT_TRUE(t.Create(0, apSTREAM_WRITE));
  dsARRAY<dsSTRING> texts;
  texts.Add(dsSTRING("ab"));
  texts.Add(dsSTRING(""));
  dsGetArraySerializer<dsSTRING>()->Write(&texts, t);
  EXPECT_EQ(Bytes(t), (std::vector<uint8_t>{2, 0, 0, 0, 1, 2, 0, 0, 0, 'a', 'b', 0, 0, 0, 0}));
  apMEM_STREAM rt(t.GetBuffer(), static_cast<int32_t>(t.GetSize()), apSTREAM_READ);
  dsARRAY<dsSTRING> textsBack;
  dsGetArraySerializer<dsSTRING>()->Read(&textsBack, rt);
  ASSERT_EQ(textsBack.Length(), 2);
  EXPECT_EQ(textsBack[0], "ab");
}

TEST(dsArraySerialization, FixedArraysWriteTheirCount) {
  dsFIXED_ARRAY_SERIALIZER<float, 3> fixed(dsGetValueSerializer<float>());
  EXPECT_EQ(fixed.GetFlags(), 0);
  float xyz[3] = {1, 2, 3};
  apMEM_STREAM a, b;
  ASSERT_TRUE(a.Create(0, apSTREAM_WRITE));
  ASSERT_TRUE(b.Create(0, apSTREAM_WRITE));
  fixed.Write(xyz, a);
  dsARRAY<float> same;
  for (float f : xyz) same.Add(f);
  dsGetArraySerializer<float>()->Write(&same, b);
  EXPECT_EQ(Bytes(a), Bytes(b));
  EXPECT_EQ(a.GetBuffer()[0], 3);

  // Two elements do not fit a fixed array of three.
  dsARRAY<float> two;
  two.Add(5);
  two.Add(6);
  apMEM_STREAM c;
  ASSERT_TRUE(c.Create(0, apSTREAM_WRITE));
  dsGetArraySerializer<float>()->Write(&two, c);
  apMEM_STREAM rc(c.GetBuffer(), static_cast<int32_t>(c.GetSize()), apSTREAM_READ);
  fixed.Read(xyz, rc);
  EXPECT_TRUE(rc.HasFlags(apSTREAM_ERR_EOF));
}

TEST(dsArraySerialization, RecordsTrimUnsetTailsAndReadVersionsFirst) {
  REC_SERIALIZER desc;
  std::string log;
  g_versionLog = &log;
  HOOK beforeWrite(&log, "W"), beforeRead(&log, "R", 42);
  desc.beforeWrite = &beforeWrite;
  desc.beforeRead = &beforeRead;
  desc.version = 3;
  desc.versionCallback = &OnVersion;
  dsTYPED_ARRAY_SERIALIZER<REC> array(&desc);

  dsARRAY<REC> recs;
  recs.Add(REC{1, 0, 0, 0});
  recs.Add(REC{2, 5, 0, 0});
  apMEM_STREAM s;
  ASSERT_TRUE(s.Create(0, apSTREAM_WRITE));
  array.Write(&recs, s);
  EXPECT_EQ(log, "WW");
  std::vector<uint8_t> bytes = Bytes(s);
  // count 2; header: 1 positional slot (c and d trimmed, b keyed), keyed and version bits
  std::vector<uint8_t> head(bytes.begin(), bytes.begin() + 10);
  EXPECT_EQ(head, (std::vector<uint8_t>{2, 0, 0, 0, 0x01, 0x00, 0x03, 0x00, 3, 0}));

  log.clear();
  apMEM_STREAM r(s.GetBuffer(), static_cast<int32_t>(s.GetSize()), apSTREAM_READ);
  dsARRAY<REC> back;
  array.Read(&back, r);
  EXPECT_FALSE(r.HasError());
  EXPECT_EQ(log, "v3RR");  // the version before any element is read
  ASSERT_EQ(back.Length(), 2);
  EXPECT_EQ(back[1].a, 2);
  EXPECT_EQ(back[1].b, 5);
  EXPECT_EQ(back[0].c, 0);
  EXPECT_EQ(back[1].d, 42);  // left to the hook, not in the data
}

// Counts and positions from a damaged stream are refused, not followed.
TEST(dsArraySerialization, DamagedDataIsRefused) {
  struct CASE {
    const char *what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"negative count", {0xFF, 0xFF, 0xFF, 0xFF}},
      {"count past the data", {0x00, 0x00, 0x00, 0x10, 1, 2, 3}},
      {"slots past the description", {1, 0, 0, 0, 9, 0, 0, 0}},
      {"keyed position past the members", {1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 9, 0, 1, 1, 0, 0, 0}},
      {"keyed position without a serializer", {1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0xFF, 0xFF, 1}},
  };
  REC_SERIALIZER desc;
  dsTYPED_ARRAY_SERIALIZER<REC> recs(&desc);
  for (auto &c : cases) {
    apMEM_STREAM r(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), apSTREAM_READ);
    dsARRAY<REC> out;
    if (std::string(c.what).find("count") != std::string::npos) {
      dsARRAY<int32_t> ints;
      dsGetArraySerializer<int32_t>()->Read(&ints, r);
      EXPECT_EQ(ints.Length(), 0) << c.what;
    } else {
      recs.Read(&out, r);
    }
    EXPECT_TRUE(r.HasFlags(apSTREAM_ERR_EOF)) << c.what;
  }
}
