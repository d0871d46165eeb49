// Resource file headers: both forms written and read back, the exact binary
// layout, the dispatch on the first four bytes, the headerless file types,
// and damaged headers that must end in the empty header with an error.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/ap/streams/ap_mem_stream.h"
#include "engine/resources/loading/res_resource_header.h"
#include "testing/log_capture.h"
#include "testing/test_temp_dir.h"

namespace {

const uint8_t kGuidA[16] = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE, 1, 2, 3, 4, 5, 6, 7, 8};
const uint8_t kGuidB[16] = {0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x11};

std::vector<uint8_t> Bytes(apMEM_STREAM &s) {
  return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

std::vector<uint8_t> WrittenBinary(const resRESOURCE &h) {
  apMEM_STREAM s;
  s.Create(256, apSTREAM_WRITE);
  EXPECT_TRUE(h.WriteBinary(&s));
  return Bytes(s);
}

std::string WrittenText(const resRESOURCE &h) {
  apMEM_STREAM s;
  s.Create(256, apSTREAM_WRITE);
  EXPECT_TRUE(h.WriteText(&s));
  std::vector<uint8_t> b = Bytes(s);
  return std::string(b.begin(), b.end());
}

// Reads a header from a copy of the bytes; also reports where the stream was left.
resRESOURCE ReadFrom(const void *data, size_t size, int64_t *position = nullptr) {
  std::vector<uint8_t> copy(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + size);
  apMEM_STREAM s;
  s.Attach(copy.empty() ? nullptr : copy.data(), int32_t(copy.size()), apSTREAM_READ);
  resRESOURCE h = resReadHeader(&s);
  if (position) *position = s.GetPosition();
  return h;
}
resRESOURCE ReadFrom(const std::vector<uint8_t> &b, int64_t *position = nullptr) {
  return ReadFrom(b.data(), b.size(), position);
}
resRESOURCE ReadFrom(const std::string &t) { return ReadFrom(t.data(), t.size()); }

uint32_t U32At(const std::vector<uint8_t> &b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
void PutU32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

void ExpectSameLinks(const resRESOURCE &a, const resRESOURCE &b, bool kinds) {
  ASSERT_EQ(a.links.Length(), b.links.Length());
  for (int32_t i = 0; i < a.links.Length(); ++i) {
    EXPECT_STREQ(a.links[i].tag.CStr(), b.links[i].tag.CStr()) << i;
    EXPECT_EQ(a.links[i].hasGuid, b.links[i].hasGuid) << i;
    EXPECT_EQ(0, memcmp(a.links[i].guid, b.links[i].guid, 16)) << i;
    if (kinds) {
      EXPECT_EQ(a.links[i].kind, b.links[i].kind) << i;
    }
  }
}

// A header with a 31-character type and tags whose lengths hit each padding case.
resRESOURCE Sample() {
  resRESOURCE h(kGuidA, "abcdefghijklmnopqrstuvwxyz01234", 77);
  h.AddLink("abc", 0);                      // 3 characters: a 4-byte field
  h.AddLink("abcd", kGuidB, 5);             // 4 characters: 8 bytes; word 0x05000001
  h.AddLink("", 2);                         // empty: 4 bytes
  h.AddLink("<scene>\\lvl\\a b.tpl", kGuidA, 255);
  return h;
}

}  // namespace

TEST(ResResourceHeader, ConstructorsGiveTheirGuids) {
  resRESOURCE empty;
  EXPECT_TRUE(empty.IsEmpty());
  uint8_t zero[16] = {};
  EXPECT_EQ(0, memcmp(empty.guid, zero, 16));
  resRESOURCE named("pak", 3);
  EXPECT_STREQ(named.type.CStr(), "pak");
  EXPECT_EQ(named.toolVersion, 3);
  EXPECT_EQ(0, memcmp(named.guid, "QVXRESOURCE     ", 16));
  resRESOURCE given(zero, "pak", 0);
  EXPECT_EQ(0, memcmp(given.guid, zero, 16));
  resRESOURCE copy = Sample();
  resRESOURCE assigned;
  assigned = copy;
  EXPECT_STREQ(assigned.type.CStr(), copy.type.CStr());
  ExpectSameLinks(assigned, Sample(), true);
}

TEST(ResResourceHeader, BinaryLayoutIsExact) {
  std::vector<uint8_t> b = WrittenBinary(Sample());
  // 64-byte block, then records of 24 + 4, 24 + 8, 24 + 4 and 24 + 20 bytes.
  ASSERT_EQ(b.size(), 64u + 28 + 32 + 28 + 44);
  EXPECT_EQ(U32At(b, 0), resRESOURCE_MAGIC);
  EXPECT_EQ(0, memcmp(b.data(), "1SER", 4));
  EXPECT_EQ(0, memcmp(b.data() + 4, "abcdefghijklmnopqrstuvwxyz01234", 32));  // with its single NUL
  EXPECT_EQ(0, memcmp(b.data() + 36, kGuidA, 16));
  EXPECT_EQ(U32At(b, 52), 77u);
  EXPECT_EQ(U32At(b, 56), 4u);
  EXPECT_EQ(U32At(b, 60), uint32_t(b.size() - 64));
  // First record: kind 0 without guid, tag "abc" in 4 bytes.
  EXPECT_EQ(U32At(b, 64), 0u);
  EXPECT_EQ(U32At(b, 64 + 20), 4u);
  EXPECT_EQ(0, memcmp(b.data() + 64 + 24, "abc", 4));
  // Second: kind 5 with a guid.
  size_t second = 64 + 28;
  EXPECT_EQ(U32At(b, second), 0x05000001u);
  EXPECT_EQ(0, memcmp(b.data() + second + 4, kGuidB, 16));
  EXPECT_EQ(U32At(b, second + 20), 8u);
  EXPECT_EQ(0, memcmp(b.data() + second + 24, "abcd\0\0\0\0", 8));
  // Third: the empty tag still takes 4 zero bytes.
  EXPECT_EQ(U32At(b, second + 32 + 20), 4u);
  EXPECT_EQ(U32At(b, second + 32 + 24), 0u);

  resRESOURCE none("td", 0);
  std::vector<uint8_t> bare = WrittenBinary(none);
  ASSERT_EQ(bare.size(), 64u);
  EXPECT_EQ(U32At(bare, 60), 0u);
}

TEST(ResResourceHeader, BinaryRoundTrip) {
  resRESOURCE written = Sample();
  int64_t position = 0;
  std::vector<uint8_t> b = WrittenBinary(written);
  b.push_back('X');  // the resource's own data follows the header
  resRESOURCE read = ReadFrom(b, &position);
  EXPECT_EQ(position, int64_t(b.size() - 1));
  EXPECT_STREQ(read.type.CStr(), written.type.CStr());
  EXPECT_EQ(0, memcmp(read.guid, kGuidA, 16));
  EXPECT_EQ(read.toolVersion, 77);
  EXPECT_EQ(read.textVersion, 0);
  ExpectSameLinks(read, written, true);
}

TEST(ResResourceHeader, TextRoundTripDropsKinds) {
  resRESOURCE written = Sample();
  std::string text = WrittenText(written);
  ASSERT_EQ(text.rfind("/* QVX_RESOURCE, VERSION 1000\n", 0), 0u) << text;
  ASSERT_GE(text.size(), 3u);
  EXPECT_EQ(text.substr(text.size() - 3), "*/\n");
  EXPECT_NE(text.find("{12345678-9ABC-def0-0102-030405060708}"), std::string::npos) << text;

  resRESOURCE read = ReadFrom(text);
  EXPECT_EQ(read.textVersion, 1000);
  EXPECT_STREQ(read.type.CStr(), written.type.CStr());
  EXPECT_EQ(0, memcmp(read.guid, kGuidA, 16));
  EXPECT_EQ(read.toolVersion, 77);
  ExpectSameLinks(read, written, false);
  for (const resRESOURCE_LINK &link : read.links) EXPECT_EQ(link.kind, 0);
}

TEST(ResResourceHeader, HandWrittenTextHeaders) {
  // No links key; a link without guid; a guid that does not parse still counts as present.
  resRESOURCE bare = ReadFrom(std::string("/* QVX_RESOURCE, VERSION 7\r\n  type = \"mat\"  \r\n*/\nrest"));
  EXPECT_EQ(bare.textVersion, 7);
  EXPECT_STREQ(bare.type.CStr(), "mat");
  EXPECT_EQ(bare.toolVersion, 0);
  EXPECT_EQ(bare.links.Length(), 0);

  resRESOURCE linked = ReadFrom(std::string(
      "/* QVX_RESOURCE, VERSION 1000\ntype = \"x\"\nlinks = [\n{ tag = \"a\" }\n{ tag = \"b\"; guid = \"nonsense\" }\n]\n*/\n"));
  ASSERT_EQ(linked.links.Length(), 2);
  EXPECT_STREQ(linked.links[0].tag.CStr(), "a");
  EXPECT_EQ(linked.links[0].hasGuid, 0);
  EXPECT_STREQ(linked.links[1].tag.CStr(), "b");
  EXPECT_EQ(linked.links[1].hasGuid, 1);
  uint8_t zero[16] = {};
  EXPECT_EQ(0, memcmp(linked.links[1].guid, zero, 16));
}

TEST(ResResourceHeader, StreamsWithoutAHeaderAreLeftWhereTheyWere) {
  const char *shortOnes[] = {"", "1", "1S", "1SE"};
  for (const char *s : shortOnes) {
    int64_t position = -1;
    EXPECT_TRUE(ReadFrom(s, strlen(s), &position).IsEmpty()) << s;
    EXPECT_EQ(position, 0) << s;
  }
  int64_t position = -1;
  EXPECT_TRUE(ReadFrom("PK\3\4 zip data", 13, &position).IsEmpty());
  EXPECT_EQ(position, 0);
  EXPECT_TRUE(resReadHeader(nullptr).IsEmpty());
}

TEST(ResResourceHeader, WritersRefuseWhatTheFieldsCannotHold) {
  apMEM_STREAM s;
  s.Create(64, apSTREAM_WRITE);
  resRESOURCE longType("abcdefghijklmnopqrstuvwxyz012345", 0);  // 32 characters
  EXPECT_FALSE(longType.WriteBinary(&s));
  resRESOURCE badKind("x", 0);
  badKind.AddLink("t", 256);
  EXPECT_FALSE(badKind.WriteBinary(&s));
  EXPECT_EQ(s.GetSize(), 0);
}

TEST(ResResourceHeader, HeaderlessTypesComeFromTheExtension) {
  std::vector<uint8_t> b = WrittenBinary(Sample());
  apMEM_STREAM s;
  s.Attach(b.data(), int32_t(b.size()), apSTREAM_READ);
  resRESOURCE pct = resReadHeaderForFile("textures\\Wall.PCT", &s, false);
  EXPECT_STREQ(pct.type.CStr(), "PCT");
  EXPECT_EQ(0, memcmp(pct.guid, resRESOURCE::kDefaultGuid, 16));
  EXPECT_EQ(s.GetPosition(), 0);  // not read
  EXPECT_STREQ(resReadHeaderForFile("a.dir\\b.td", &s, false).type.CStr(), "td");

  resRESOURCE read = resReadHeaderForFile("x.mat", &s, true);
  EXPECT_STREQ(read.type.CStr(), Sample().type.CStr());

  const char plain[] = "plain data";
  apMEM_STREAM p;
  p.Attach(const_cast<char *>(plain), int32_t(sizeof(plain)), apSTREAM_READ);
  EXPECT_STREQ(resReadHeaderForFile("dir.v2\\x.bundle", &p, true).type.CStr(), "bundle");
  p.SeekTo(0);
  EXPECT_TRUE(resReadHeaderForFile("x.bundle", &p, false).IsEmpty());
}

TEST(ResResourceHeader, FilesOnDiskAndFixtures) {
  qdmtest::TempDir dir;
  std::vector<uint8_t> b = WrittenBinary(Sample());
  ASSERT_TRUE(dir.Write("a.res", std::string(b.begin(), b.end())));
  resRESOURCE read = resReadHeaderOfFile(dir.File("a.res").c_str());
  ExpectSameLinks(read, Sample(), true);
  EXPECT_TRUE(resReadHeaderOfFile(dir.File("missing.res").c_str()).IsEmpty());

  // The checked-in text header, as a tool would have written it.
  resRESOURCE fixture = resReadHeaderOfFile(QDM_TEST_DATA("text_header.mat").c_str());
  EXPECT_STREQ(fixture.type.CStr(), "mat");
  EXPECT_EQ(fixture.toolVersion, 12);
  ASSERT_EQ(fixture.links.Length(), 2);
  EXPECT_STREQ(fixture.links[0].tag.CStr(), "<tex>\\walls\\brick.td");
  EXPECT_EQ(fixture.links[1].hasGuid, 1);
}

class ResResourceHeaderDamage : public StartedLogFixture {};

TEST_F(ResResourceHeaderDamage, DamagedHeadersGiveTheEmptyHeaderAndAnError) {
  const std::vector<uint8_t> good = WrittenBinary(Sample());
  struct CASE {
    const char *name;
    std::vector<uint8_t> bytes;
  };
  std::vector<CASE> cases;
  cases.push_back({"block cut short", std::vector<uint8_t>(good.begin(), good.begin() + 40)});
  cases.push_back({"links cut short", std::vector<uint8_t>(good.begin(), good.end() - 5)});
  {
    std::vector<uint8_t> b = good;
    PutU32(b, 60, 0xFFFFFFF0u);  // link block of 4 GB
    cases.push_back({"huge link block", b});
  }
  {
    std::vector<uint8_t> b = good;
    PutU32(b, 64 + 20, 0x7FFFFFFCu);  // first tag claims 2 GB
    cases.push_back({"tag past the block", b});
  }
  {
    std::vector<uint8_t> b = good;
    memset(b.data() + 64 + 24, 'x', 4);  // first tag loses its NUL
    cases.push_back({"unterminated tag", b});
  }
  {
    std::vector<uint8_t> b = good;
    b[35] = 'x';  // type field full, no NUL
    cases.push_back({"unterminated type", b});
  }
  {
    std::vector<uint8_t> b = good;
    PutU32(b, 60, 20);  // block smaller than one record
    b.resize(64 + 20);
    cases.push_back({"record cut short", b});
  }
  auto text = [](const char *t) { return std::vector<uint8_t>(t, t + strlen(t)); };
  cases.push_back({"text without label", text("/* QVX something else\ntype = \"a\"\n*/\n")});
  cases.push_back({"text version overflow", text("/* QVX_RESOURCE, VERSION 99999999999\n*/\n")});
  cases.push_back({"text that does not parse", text("/* QVX_RESOURCE, VERSION 1000\ntype = \"open\n*/\n")});

  for (const CASE &c : cases) {
    size_t before = Logged().size();
    EXPECT_TRUE(ReadFrom(c.bytes).IsEmpty()) << c.name;
    const std::vector<CapturedRecord> &after = Logged();
    ASSERT_EQ(after.size(), before + 1) << c.name;
    EXPECT_EQ(after.back().level, apLOG_LEVEL_ERROR) << c.name;
    EXPECT_EQ(after.back().category, "res/loading") << c.name;
    EXPECT_NE(after.back().text.find("Damaged resource header"), std::string::npos) << c.name << after.back().text;
  }

  // A huge count over a small block only limits the reservation.
  std::vector<uint8_t> b = good;
  PutU32(b, 56, 0xFFFFFFFFu);
  EXPECT_EQ(ReadFrom(b).links.Length(), 4);
}
