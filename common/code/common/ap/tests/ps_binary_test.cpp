// Binary form of property-sheet trees: exact bytes, both key layouts, dropped
// entries, refused corrupt streams, and the conversion to JSON.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/ap/streams/ap_mem_stream.h"
#include "common/ds/ds_json.h"
#include "common/ap/ps/ps_binary.h"
#include "common/ap/ps/ps_loader.h"
#include "testing/test_ps_sheet.h"

namespace {

using qdmtest::ParseSheet;

// Little byte builder for expected streams.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes &I(int32_t v) {
    uint8_t x[4];
    memcpy(x, &v, 4);
    b.insert(b.end(), x, x + 4);
    return *this;
  }
  Bytes &F(float f) {
    uint8_t x[4];
    memcpy(x, &f, 4);
    b.insert(b.end(), x, x + 4);
    return *this;
  }
  Bytes &U8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Bytes &S(const char *s) {  // length-prefixed text
    I(static_cast<int32_t>(strlen(s)));
    b.insert(b.end(), s, s + strlen(s));
    return *this;
  }
  Bytes &Z(const char *s) {  // NUL-terminated text
    b.insert(b.end(), s, s + strlen(s) + 1);
    return *this;
  }
};

std::vector<uint8_t> Write(const psSECTION &s, bool lengthPrefixed) {
  apMEM_STREAM m;
  EXPECT_TRUE(m.Create(16, apSTREAM_READ | apSTREAM_WRITE));
  psWriteBinarySection(s, m, lengthPrefixed);
  return std::vector<uint8_t>(m.GetBuffer(), m.GetBuffer() + m.GetSize());
}

psSECTION Read(std::vector<uint8_t> bytes, bool lengthPrefixed, psLOADER *loader = nullptr) {
  apMEM_STREAM m(bytes.data(), static_cast<int32_t>(bytes.size()), apSTREAM_READ);
  return psReadBinarySection(loader, m, lengthPrefixed);
}

std::string Text(const psSECTION &s) {
  dsSTRING out;
  s.ToText(out, true);
  return out.CStr();
}

TEST(PsBinary, LengthPrefixedBytesAreExactAndReadBack) {
  psSECTION s = ParseSheet("a = 1; b = [2.5, \"x\"]; c { d = true }");
  Bytes e;
  e.I(3);
  e.S("a").I(1).I(1);
  e.S("b").I(6).I(2).I(2).F(2.5f).I(4).S("x");
  e.S("c").I(7).I(1).S("d").I(3).U8(1);
  EXPECT_EQ(Write(s, true), e.b);
  psSECTION back = Read(e.b, true);
  EXPECT_EQ(Text(back), Text(s));
  EXPECT_TRUE(back.Find("c.d").IsType(psTypePsBool()));
}

TEST(PsBinary, TerminatedKeysCarryTheKeyOrder) {
  psSECTION s = ParseSheet("zz = 1; aa = 2; mm = 3");
  // Slot n names the entry that comes n-th by key id.
  const char *keys[] = {"zz", "aa", "mm"};
  int32_t order[] = {0, 1, 2};
  std::stable_sort(order, order + 3, [&](int32_t x, int32_t y) {
    return dsStrIdFromCStr(keys[x]).CStr() < dsStrIdFromCStr(keys[y]).CStr();
  });
  Bytes e;
  e.I(3);
  for (int i = 0; i < 3; ++i) e.Z(keys[i]).I(order[i]).I(1).I(i + 1);
  EXPECT_EQ(Write(s, false), e.b);
  EXPECT_EQ(Text(Read(e.b, false)), Text(s));
}

TEST(PsBinary, EntriesThatReadAsNothingAreDropped) {
  psSECTION s;
  s.SetValue("id", psVALUE(psTypeStrId()));   // a type without kind code
  s.SetValue("none", psVALUE::FromValueList(nullptr, 0));
  s.SetValue("keep", psMakeIntValue(4));
  s.SetValue("old", psMakeOldValue("legacy"));
  std::vector<uint8_t> bytes = Write(s, true);
  Bytes head;
  head.I(4).S("id").I(-1);
  ASSERT_GE(bytes.size(), head.b.size());
  EXPECT_TRUE(std::equal(head.b.begin(), head.b.end(), bytes.begin()));
  psSECTION back = Read(bytes, true);
  ASSERT_EQ(back.GetCount(), 2);
  EXPECT_EQ(back.GetInt("keep", 0), 4);
  EXPECT_TRUE(back.Find("old").IsType(psTypePsOld()));

  Bytes unknown;
  unknown.I(2).S("x").I(99).S("y").I(1).I(5);
  psSECTION u = Read(unknown.b, true);
  ASSERT_EQ(u.GetCount(), 1);
  EXPECT_EQ(u.GetInt("y", 0), 5);
  EXPECT_TRUE(Read(Bytes().I(0).b, true).IsNull());
}

TEST(PsBinary, CorruptStreamsAreRefusedWithAnError) {
  ASSERT_TRUE(psLoaderInit());
  struct Row {
    const char *name;
    std::vector<uint8_t> bytes;
    const char *error;
  } rows[] = {
      {"huge count", Bytes().I(0x7FFFFFFF).b, "entry count out of range"},
      {"negative count", Bytes().I(-3).b, "entry count out of range"},
      {"key past the end", Bytes().I(1).I(1000).b, "entry count out of range"},
      {"text past the end", Bytes().I(1).S("k").I(4).I(500).U8('a').U8('b').U8('c').U8('d').b,
       "text length out of range"},
      {"array count past the end", Bytes().I(1).S("k").I(6).I(1000000).I(0).b, "element count out of range"},
      {"truncated value", Bytes().I(1).S("k").I(1).U8(1).U8(2).b, "data ends early"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    psGetLoader()->SetError(dsSTRING());
    EXPECT_TRUE(Read(r.bytes, true, psGetLoader()).IsNull());
    EXPECT_NE(std::string(psGetLoader()->GetError().CStr()).find(r.error), std::string::npos)
        << psGetLoader()->GetError().CStr();
  }
  // A key that never ends, in the terminated layout.
  EXPECT_TRUE(Read(Bytes().I(1).U8('a').U8('b').U8('c').U8('d').U8('e').U8('f').U8('g').U8('h').b, false,
                   psGetLoader())
                  .IsNull());
  // Nesting deeper than any sheet is refused before the stack runs out.
  Bytes deep;
  for (int i = 0; i < 1000; ++i) deep.I(1).S("k").I(7);
  deep.I(0);
  EXPECT_TRUE(Read(deep.b, true, psGetLoader()).IsNull());
  EXPECT_NE(std::string(psGetLoader()->GetError().CStr()).find("nested too deeply"), std::string::npos);
  psLoaderShutdown();
}

TEST(PsBinary, JsonConversion) {
  psSECTION s = ParseSheet("a = 1\nf = 0.5\nb = yes\ns = \"t\"\nl = [1, [2], { k = 3 }]\nsub { x = 1 }\n");
  s.SetValue("old", psMakeOldValue("x"));
  s.SetValue("a", psMakeIntValue(9), psSTORE_APPEND);  // a later entry of the same name wins
  dsSTRING text;
  dsJSON::Dump(psSectionToJson(s), text, false, 0);
  EXPECT_STREQ(text.CStr(), "{\"a\":9,\"f\":0.5,\"b\":true,\"s\":\"t\",\"l\":[1,[2],{\"k\":3}],\"sub\":{\"x\":1}}");
  dsJSON::Dump(psSectionToJson(psSECTION()), text, false, 0);
  EXPECT_STREQ(text.CStr(), "{}");
  EXPECT_TRUE(psValueToJson(psMakeOldValue("x")).IsNull());
  EXPECT_TRUE(psValueToJson(psVALUE()).IsNull());
}

}  // namespace
