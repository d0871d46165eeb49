// Stream forms of strings and the value serializers of plain types and strings.
#include "common/ap/streams/ap_mem_stream.h"
#include "common/ds/ds_string_stream.h"
#include "common/ds/ds_strid.h"
#include "common/ds/ds_ps_value_serializer.h"
#include "common/ap/ps/ps_value.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
std::vector<uint8_t> Bytes(apMEM_STREAM &s) {
  return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}
}  // namespace

TEST(dsStringStream, LengthPrefixedForm) {
  apMEM_STREAM s;
  ASSERT_TRUE(s.Create(0, apSTREAM_WRITE));
  dsSTRING("abc").Write(s);
  dsSTRING().Write(s);
  dsSTRING_REF ref("xy");
  ref.Write(s);
  EXPECT_EQ(ref.length, 2);
  EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0, 2, 0, 0, 0, 'x', 'y'}));

  apMEM_STREAM r(s.GetBuffer(), static_cast<int32_t>(s.GetSize()), apSTREAM_READ);
  dsSTRING a("previous"), b("x"), c;
  EXPECT_TRUE(a.Read(r));
  EXPECT_TRUE(b.Read(r));
  EXPECT_TRUE(c.Read(r));
  EXPECT_EQ(a, "abc");
  EXPECT_EQ(b, "");
  EXPECT_EQ(c, "xy");

  // An embedded NUL ends the string.
  uint8_t nul[7] = {3, 0, 0, 0, 'a', 0, 'b'};
  apMEM_STREAM n(nul, sizeof(nul), apSTREAM_READ);
  dsSTRING d;
  EXPECT_TRUE(d.Read(n));
  EXPECT_EQ(d, "a");
  EXPECT_EQ(d.Length(), 1);
}

// Lengths come from files: negative ones and ones past the end of the data
// are refused without allocating or reading.
TEST(dsStringStream, DamagedLengthsAreRefused) {
  struct CASE {
    std::vector<uint8_t> bytes;
  } cases[] = {
      {{0xFF, 0xFF, 0xFF, 0xFF, 'a'}},        // -1
      {{0x00, 0x00, 0x00, 0x80, 'a'}},        // INT32_MIN
      {{0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'}},   // 2 GiB promised, 2 bytes there
      {{5, 0, 0, 0, 'a', 'b'}},               // just too long
  };
  for (auto &c : cases) {
    apMEM_STREAM r(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), apSTREAM_READ);
    dsSTRING s("keep?");
    EXPECT_FALSE(s.Read(r));
    EXPECT_EQ(s, "");
    EXPECT_TRUE(r.HasFlags(apSTREAM_ERR_EOF));
  }
}

TEST(dsStringStream, ZeroTerminatedForm) {
  apMEM_STREAM s;
  ASSERT_TRUE(s.Create(0, apSTREAM_WRITE));
  apStreamWriteStringZ("abc", s);
  apStreamWriteStringZ("", s);
  std::string longText(300, 'q');
  apStreamWriteStringZ(longText.c_str(), s);
  apStreamWriteStringZ("tail", s);
  EXPECT_EQ(s.GetSize(), 4 + 1 + 301 + 5);
  // The reader below sees the data without the last NUL.

  apMEM_STREAM r(s.GetBuffer(), static_cast<int32_t>(s.GetSize() - 1), apSTREAM_READ);
  dsSTRING a, b("old"), c, d;
  apStreamReadStringZ(a, r);
  EXPECT_EQ(a, "abc");
  EXPECT_EQ(a.Capacity(), 16);  // back inline after Compact
  apStreamReadStringZ(b, r);
  EXPECT_EQ(b, "");
  apStreamReadStringZ(c, r);
  EXPECT_EQ(c.Length(), 300);
  EXPECT_EQ(c.Capacity(), 301);
  apStreamReadStringZ(d, r);  // the end of the stream counts as the NUL
  EXPECT_EQ(d, "tail");
}

TEST(dsValueSerializer, ScalarsAndStrings) {
  std::unique_ptr<dsVALUE_SERIALIZER> a(dsNewScalarSerializer<int32_t>());
  std::unique_ptr<dsVALUE_SERIALIZER> b(dsNewScalarSerializer<int32_t>());
  std::unique_ptr<dsVALUE_SERIALIZER> f(dsNewScalarSerializer<float>());
  EXPECT_NE(a.get(), b.get());
  int32_t ida = -1, idb = -2, idf = -3;
  static_cast<dsPLAIN_SERIALIZER *>(a.get())->GetTypeId(&ida);
  static_cast<dsPLAIN_SERIALIZER *>(b.get())->GetTypeId(&idb);
  static_cast<dsPLAIN_SERIALIZER *>(f.get())->GetTypeId(&idf);
  EXPECT_EQ(ida, idb);
  EXPECT_NE(ida, idf);
  EXPECT_EQ(a->GetFlags(), dsSERIALIZER_PLAIN);
  int32_t zero = 0;
  EXPECT_TRUE(a->IsSet(&zero));

  const dsSTRING_SERIALIZER *str = dsGetStringSerializer();
  EXPECT_EQ(str, dsGetStringSerializer());
  EXPECT_EQ(str->GetFlags(), 9);
  dsSTRING empty, text("hi");
  EXPECT_FALSE(str->IsSet(&empty));
  EXPECT_TRUE(str->IsSet(&text));
}

TEST(dsValueSerializer, StringIdsRoundTripAsInternedText) {
  const dsSTRID_SERIALIZER *ids = dsGetStrIdSerializer();
  EXPECT_EQ(ids->GetFlags(), 9);
  dsSTRID empty, name = dsStrIdFromCStr("weapon_slot");
  EXPECT_FALSE(ids->IsSet(&empty));
  EXPECT_TRUE(ids->IsSet(&name));
  apMEM_STREAM s;
  ASSERT_TRUE(s.Create(0, apSTREAM_WRITE));
  ids->Write(&name, s);
  EXPECT_EQ(s.GetSize(), 4 + 11);
  apMEM_STREAM r(s.GetBuffer(), static_cast<int32_t>(s.GetSize()), apSTREAM_READ);
  dsSTRID back;
  ids->Read(&back, r);
  EXPECT_EQ(back, name);  // the same interned pointer
}

TEST(dsValueSerializer, PropertySheetValuesTravelAsText) {
  const dsPS_VALUE_SERIALIZER *ps = dsGetPsValueSerializer();
  psVALUE number = psMakeIntValue(42);
  EXPECT_TRUE(ps->IsSet(&number));
  apMEM_STREAM s;
  ASSERT_TRUE(s.Create(0, apSTREAM_WRITE));
  ps->Write(&number, s);
  EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{2, 0, 0, 0, '4', '2'}));
  apMEM_STREAM r(s.GetBuffer(), static_cast<int32_t>(s.GetSize()), apSTREAM_READ);
  psVALUE back;
  ps->Read(&back, r);
  dsSTRING text;
  EXPECT_TRUE(back.GetString(text));
  EXPECT_EQ(text, "42");
}
