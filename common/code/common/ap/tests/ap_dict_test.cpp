// apCFG_INI: value typing, the text file and its dictionary, and both binary
// forms, including records that do not fit the dictionary or the stream.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "testing/log_capture.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "common/ap/config/ap_dict.h"
#include "testing/test_temp_dir.h"

namespace {

std::string TextOf(const apCFG_INI &ini, const char *key) {
  const apCFG_INI_ITEM *item = ini.Find(key);
  return item ? std::string(item->value.ToText().CStr()) : std::string("<none>");
}

// Writes with one store, reads back into another through a fresh stream.
std::vector<uint8_t> Save(const apCFG_INI &ini, bool keyed) {
  apMEM_STREAM s;
  EXPECT_TRUE(s.Create(0, apSTREAM_WRITE));
  EXPECT_TRUE(ini.SaveBinary(s, keyed));
  return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

bool Load(apCFG_INI &ini, std::vector<uint8_t> bytes, bool keyed) {
  apMEM_STREAM r(bytes.data(), static_cast<int32_t>(bytes.size()), apSTREAM_READ);
  return ini.LoadBinary(r, keyed);
}

void PutInt(std::vector<uint8_t> &b, int32_t v) {
  uint8_t raw[4];
  std::memcpy(raw, &v, 4);
  b.insert(b.end(), raw, raw + 4);
}

TEST(ApDict, ValueTexts) {
  struct CASE {
    const char *text;
    apCFG_INI_TYPE type;
    const char *written;
  } cases[] = {
      {"Yes", apCFG_INI_BOOL, "yes"},      {"FALSE", apCFG_INI_BOOL, "no"},
      {"1.5", apCFG_INI_FLOAT, "1.500000"}, {"1,5", apCFG_INI_FLOAT, "1.000000"},
      {"0x1F", apCFG_INI_UINT, "0x1f"},    {"0X10", apCFG_INI_UINT, "0x10"},
      {"\"a b\"", apCFG_INI_STRING, "\"a b\""}, {"-12", apCFG_INI_INT, "-12"},
      {"12abc", apCFG_INI_INT, "12"},
  };
  for (const CASE &c : cases) {
    apCFG_INI ini;
    ini.SetFromText("k", c.text);
    EXPECT_EQ(ini.Find("k")->value.type, c.type) << c.text;
    EXPECT_EQ(TextOf(ini, "k"), c.written) << c.text;
  }
}

TEST(ApDict, TextFileAndDictionary) {
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("user.ini",
                        "; comment\r\n[Video]\r\nwidth = 1920\r\n// note\r\nname = \"me\"\r\n[Audio]\r\nwidth=800\r\n"
                        "no equals here\r\nversion = 3\nlf = yes\n"));
  ASSERT_TRUE(dir.Write("user.ini.dict", "width\r\nkey with blanks\r\n; skipped\r\nname\r\n"));
  apCFG_INI ini(dir.File("user.ini").c_str(), true, nullptr);
  ASSERT_EQ(ini.GetItems().Length(), 4);
  EXPECT_EQ(ini.GetMainCount(), 4);
  // Sections vanish: the second "width" replaces the first, in its place.
  EXPECT_STREQ(ini.GetItems()[0].key.CStr(), "width");
  EXPECT_EQ(TextOf(ini, "width"), "800");
  EXPECT_EQ(TextOf(ini, "name"), "\"me\"");
  EXPECT_EQ(TextOf(ini, "lf"), "yes");  // lines ended by a bare line feed too
  ASSERT_EQ(ini.GetDictionary().Length(), 3);
  EXPECT_STREQ(ini.GetDictionary()[1].CStr(), "key with blanks");

  ASSERT_TRUE(ini.SaveText(dir.File("out.ini").c_str()));
  EXPECT_EQ(dir.Read("out.ini"), "width = 800\r\nname = \"me\"\r\nversion = 3\r\nlf = yes\r\n\r\n");

  apCFG_INI missing;
  EXPECT_FALSE(missing.Load(dir.File("none.ini").c_str(), true, nullptr));
  ASSERT_TRUE(dir.Write("empty.ini", ""));
  EXPECT_FALSE(missing.Load(dir.File("empty.ini").c_str(), false, nullptr));
}

TEST(ApDict, KeyedBinaryRoundTrip) {
  apCFG_INI ini;
  ini.ParseText("version = 2\r\nwidth = 5\r\ngamma = 1.5\r\nnick = \"x\"\r\n", false);
  ini.ParseText("width\r\nnick\r\n", true);
  std::vector<uint8_t> bytes = Save(ini, false);  // the dictionary makes it keyed

  // The reader has the same text file: dictionary records take their types
  // from its items; records by text bring their own.
  apCFG_INI back;
  back.ParseText("version = 2\r\nwidth = 0\r\nnick = \"\"\r\n", false);
  back.ParseText("width\r\nnick\r\n", true);
  ASSERT_TRUE(Load(back, bytes, false));
  EXPECT_EQ(TextOf(back, "width"), "5");
  EXPECT_EQ(TextOf(back, "gamma"), "1.500000");
  EXPECT_EQ(TextOf(back, "nick"), "\"x\"");

  apCFG_INI otherVersion;
  otherVersion.ParseText("version = 3\r\n", false);
  otherVersion.ParseText("width\r\nnick\r\n", true);
  EXPECT_FALSE(Load(otherVersion, bytes, true));
  EXPECT_EQ(TextOf(otherVersion, "width"), "<none>");
}

TEST(ApDict, OutOfRangeNumbersSaturate) {
  // "version" decides whether a keyed binary form is accepted, so its int32
  // value must be defined for any text a user.ini can hold.
  struct CASE {
    const char *text;
    int32_t version;
  } cases[] = {
      {"3000000000.5", INT32_MAX},   {"-3000000000.5", INT32_MIN}, {"2147483647.0", INT32_MAX},
      {"1e999.0", INT32_MAX},        {"-1e999.0", INT32_MIN},      {"inf.0", INT32_MAX},
      {"nan.0", 0},                  {"-nan.5", 0},                {"99999999999", INT32_MAX},
      {"-99999999999", INT32_MIN},   {"\"99999999999\"", INT32_MAX}, {"-2147483648", INT32_MIN},
      {"-7.9", -7},                  {"inf", 0},                   {"nan", 0},
  };
  for (const CASE &c : cases) {
    apCFG_INI ini;
    ini.ParseText((std::string("version = ") + c.text + "\r\n").c_str(), false);
    EXPECT_EQ(ini.Find("version")->value.AsInt(), c.version) << c.text;
    // The keyed form leads with that value.
    std::vector<uint8_t> bytes = Save(ini, true);
    ASSERT_GE(bytes.size(), 4u);
    int32_t lead;
    std::memcpy(&lead, bytes.data(), 4);
    EXPECT_EQ(lead, c.version) << c.text;
  }

  // Float bits read from a binary form are just as untrusted.
  const uint32_t bits[] = {0x7FC00000u, 0x7F800000u, 0xFF800000u, 0x4F800000u};
  const int32_t expected[] = {0, INT32_MAX, INT32_MIN, INT32_MAX};
  for (int k = 0; k < 4; ++k) {
    // version 0, a record by text: key "g", float, the bits, end.
    std::vector<uint8_t> bytes;
    for (int32_t v : {0, -1, 1}) PutInt(bytes, v);
    bytes.push_back('g');
    for (int32_t v : {int32_t(apCFG_INI_FLOAT), static_cast<int32_t>(bits[k]), -2}) PutInt(bytes, v);
    apCFG_INI ini;
    ASSERT_TRUE(Load(ini, bytes, true));
    ASSERT_NE(ini.Find("g"), nullptr);
    EXPECT_EQ(ini.Find("g")->value.AsInt(), expected[k]) << std::hex << bits[k];
  }
}

class ApDictLog : public LogFixture {};

TEST_F(ApDictLog, BadRecordsAreRefused) {
  Start();
  apCFG_INI ini;
  ini.ParseText("width\r\n", true);
  struct CASE {
    std::vector<int32_t> ints;
    const char *why;
  } cases[] = {
      {{0, 7, 1}, "dictionary index past the end"},
      {{0, -3, 1}, "index below the markers"},
      {{0, 0, 1}, "dictionary key without an item has no type"},
      {{0, -1, 1000, 6}, "key text longer than the stream"},
      {{0, -1, 0, 99, 1}, "unknown type code"},
      {{0, -1, 0, 6}, "value missing"},
  };
  for (const CASE &c : cases) {
    std::vector<uint8_t> bytes;
    for (int32_t v : c.ints) PutInt(bytes, v);
    EXPECT_FALSE(Load(ini, bytes, true)) << c.why;
  }
}

TEST(ApDict, ValuesFormFollowsTheMainItems) {
  apCFG_INI ini;
  ini.ParseText("a = 1\r\nb = \"t\"\r\nc = 0x2\r\n", false);
  ASSERT_TRUE(ini.Load("unused", false, [](const char *, dsSTRING &text) {
    text = "a = 1\r\nb = \"t\"\r\nc = 0x2\r\n";
    return true;
  }));
  std::vector<uint8_t> bytes = Save(ini, false);
  EXPECT_EQ(bytes.size(), 4u + 4u + 1u + 4u);

  apCFG_INI back;
  back.Load("unused", false, [](const char *, dsSTRING &text) {
    text = "a = 0\r\nb = \"\"\r\nc = 0x0\r\n";
    return true;
  });
  ASSERT_TRUE(Load(back, bytes, false));
  EXPECT_EQ(TextOf(back, "b"), "\"t\"");
  EXPECT_EQ(TextOf(back, "c"), "0x2");
  bytes.resize(6);
  EXPECT_FALSE(Load(back, bytes, false));
}

}  // namespace
