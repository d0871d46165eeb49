// Configuration sources: embedded resources in every mode and their failures,
// files, the tagged-key selection, the component and reloading, and the tree
// written to a file.
#include <zip.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ap_cfg_test_util.h"
#include "common/ap/config/ap_cfg_source.h"
#include "common/ap/config/ap_cfg_var.h"
#include "testing/test_temp_dir.h"

namespace {

using SourceTest = CfgFixture;

std::vector<unsigned char> Deflate(const std::string &text) {
  uLongf n = compressBound(uLong(text.size()));
  std::vector<unsigned char> out(n);
  EXPECT_EQ(compress2(out.data(), &n, reinterpret_cast<const Bytef *>(text.data()), uLong(text.size()), 6), Z_OK);
  out.resize(n);
  return out;
}

std::vector<unsigned char> Zip(const qdmtest::TempDir &dir, const char *entry, const std::string &text) {
  std::string path = dir.File("pack.zip");
  int err = 0;
  zip_t *z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  EXPECT_NE(z, nullptr);
  zip_source_t *src = zip_source_buffer(z, text.data(), text.size(), 0);
  EXPECT_GE(zip_file_add(z, entry, src, ZIP_FL_OVERWRITE), 0);
  EXPECT_EQ(zip_close(z), 0);
  std::string bytes = dir.Read("pack.zip");
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// From the absolute data folder the build passes in: __FILE__ is relative when
// the build folder lies inside the tree.
std::string RepoRoot() {
  std::string here = QDM_TEST_DATA_DIR;
  return here.substr(0, here.rfind("common/code/common/ap/tests/"));
}

std::string ReadText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct LOADED {
  bool ok;
  std::string doc;
};

LOADED LoadResource(const std::vector<unsigned char> &bytes, int32_t mode, const char *name = "game.cfg") {
  apCFG_RESOURCE table[] = {{7, bytes.data(), int32_t(bytes.size())}};
  apCFG_SOURCE_RESOURCE source(7, mode, table, 1);
  dsJSON doc;
  dsARRAY<dsSTRING> tags;
  bool ok = source.Load(doc, name, tags);
  return {ok, CfgDump(doc)};
}

TEST_F(SourceTest, ResourceModes) {
  const std::string text = R"({"A":{"b":1}})";
  std::vector<unsigned char> plain(text.begin(), text.end());
  LOADED r = LoadResource(plain, apCFG_ENCRYPTION_UNENCRYPTED);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.doc, text);
  EXPECT_TRUE(WasLogged("CONFIG_ENCRYPTION_UNENCRYPTED ignore filename of config"));

  r = LoadResource(Deflate(text), apCFG_ENCRYPTION_ZLIB);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.doc, text);
  EXPECT_TRUE(WasLogged("CONFIG_ENCRYPTION_ZLIB ignore filename of config"));

  qdmtest::TempDir dir;
  std::vector<unsigned char> zip = Zip(dir, "game.cfg", text);
  r = LoadResource(zip, apCFG_ENCRYPTION_ZIP);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.doc, text);
}

TEST_F(SourceTest, ResourceFailuresAreReportedAndGiveAnEmptyObject) {
  const std::string text = R"({"A":1})";
  qdmtest::TempDir dir;
  std::vector<unsigned char> zip = Zip(dir, "other.cfg", text);
  std::vector<unsigned char> packed = Deflate(text);
  std::vector<unsigned char> cut(packed.begin(), packed.begin() + packed.size() / 2);
  std::vector<unsigned char> garbage = {1, 2, 3, 4, 5, 6};
  std::string big = "{\"pad\":\"" + std::string(apCFG_MAX_INFLATED_BYTES, 'x') + "\"}";
  std::string broken = "{\"A\": [1, 2}";
  std::vector<unsigned char> brokenBytes(broken.begin(), broken.end());
  std::string list = "[1]";
  std::vector<unsigned char> listBytes(list.begin(), list.end());
  struct {
    std::vector<unsigned char> bytes;
    int32_t mode;
    const char *message;
  } cases[] = {
      {zip, apCFG_ENCRYPTION_ZIP, "Configuration resource 7 has no readable entry 'game.cfg'"},
      {garbage, apCFG_ENCRYPTION_ZIP, "Configuration resource 7 is not a readable zip package"},
      {cut, apCFG_ENCRYPTION_ZLIB, "Configuration resource 7 is not a valid zlib stream (-5)"},
      {garbage, apCFG_ENCRYPTION_ZLIB, "Configuration resource 7 is not a valid zlib stream (-3)"},
      {Deflate(big), apCFG_ENCRYPTION_ZLIB, "Configuration resource 7 inflates to more than 131072 bytes"},
      {std::vector<unsigned char>(text.begin(), text.end()), 3, "Configuration resource 7 has the unknown mode 3"},
      {brokenBytes, apCFG_ENCRYPTION_UNENCRYPTED,
       "Configuration 'resource 7' cannot be parsed: ']' expected near '}' (line 1, column 12)"},
      {listBytes, apCFG_ENCRYPTION_UNENCRYPTED, "Configuration 'resource 7' is a array, not an object"},
  };
  for (const auto &c : cases) {
    LOADED r = LoadResource(c.bytes, c.mode);
    EXPECT_FALSE(r.ok) << c.message;
    EXPECT_EQ(r.doc, "{}") << c.message;
    EXPECT_TRUE(WasLogged(c.message)) << c.message;
  }

  apCFG_SOURCE_RESOURCE missing(99, apCFG_ENCRYPTION_ZLIB);
  dsJSON doc;
  dsARRAY<dsSTRING> tags;
  EXPECT_FALSE(missing.Load(doc, "game.cfg", tags));
  EXPECT_EQ(CfgDump(doc), "{}");
  EXPECT_TRUE(WasLogged("Configuration resource 99 is missing"));
}

TEST_F(SourceTest, EmbeddedDocumentsDecodeToTheDataFiles) {
  struct {
    int32_t id;
    const char *file;
  } docs[] = {{apCFG_RESOURCE_CLIENT, "client.json"}, {apCFG_RESOURCE_SERVER, "server.json"}};
  for (const auto &d : docs) {
    apCFG_SOURCE_RESOURCE source(d.id, apCFG_ENCRYPTION_ZLIB);
    dsSTRING text;
    ASSERT_TRUE(source.Decode("game.cfg", text));
    std::string onDisk = ReadText(RepoRoot() + "data/config/" + d.file);
    ASSERT_FALSE(onDisk.empty()) << d.file;
    EXPECT_EQ(std::string(text.CStr()), onDisk) << d.file;
  }
}

dsARRAY<dsSTRING> PlatformTags() {
  dsARRAY<dsSTRING> tags;
  for (const char *t : {"retail", "pc", "ferrox"}) tags.Add(dsSTRING(t));
  return tags;
}

TEST_F(SourceTest, TaggedKeys) {
  struct {
    const char *in, *out;
  } cases[] = {
      {R"({"Scale#pc":2,"Scale#pc+retail":3,"x":1})", R"({"x":1,"Scale":3})"},
      {R"({"Scale#pc":2,"Scale#retail":3,"x":1})", R"({})"},
      {R"({"Scale#console":5,"x":1})", R"({})"},
      {R"({"Scale":1,"Scale#console":5})", R"({"Scale":1})"},
      {R"({"Scale":1,"Scale#PC":4})", R"({"Scale":4})"},
      {R"({"#pc":1,"a#":2,"b# ":3,"c#+pc":4})", R"({"#pc":1,"a#":2,"b# ":3,"c":4})"},
      {R"({"S":{"v#pc":1},"L":[{"w#FERROX":2},[{"q#x":1}]]})", R"({"S":{"v":1},"L":[{"w":2},[{}]]})"},
  };
  dsARRAY<dsSTRING> tags = PlatformTags();
  for (const auto &c : cases) {
    dsJSON doc = CfgParse(c.in);
    apCfgSelectTaggedKeys(doc, tags);
    EXPECT_EQ(CfgDump(doc), c.out) << c.in;
  }
}

TEST_F(SourceTest, FileSourcesAndTheRetailOverride) {
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("game.cfg", R"({"A":{"v#pc":1}})"));
  ASSERT_TRUE(dir.Write("bad.cfg", R"({"A":)"));
  dsARRAY<dsSTRING> tags = PlatformTags();
  dsJSON doc;

  apCFG_SOURCE_FILE plain(dir.Path().c_str());
  EXPECT_TRUE(plain.Load(doc, "game.cfg", tags));
  EXPECT_EQ(CfgDump(doc), R"({"A":{"v#pc":1}})");
  EXPECT_TRUE(plain.Load(doc, dir.File("game.cfg").c_str(), tags));  // absolute stands as it is
  EXPECT_FALSE(plain.Load(doc, "missing.cfg", tags));
  EXPECT_EQ(CfgDump(doc), "{}");
  EXPECT_TRUE(WasLogged("Configuration file '" + dir.Path() + "\\missing.cfg' cannot be read"));
  EXPECT_FALSE(plain.Load(doc, "bad.cfg", tags));
  EXPECT_FALSE(plain.Load(doc, "", tags));

  apCFG_FILE component;
  component.SetupWithRetailFile("game.cfg", nullptr, dir.Path().c_str());
  EXPECT_STREQ(component.name.CStr(), "game.cfg");
  ASSERT_EQ(component.tags.Length(), 3);
  EXPECT_STREQ(component.tags[2].CStr(), "ferrox");
  ASSERT_TRUE(apCfgReload(component, nullptr));
  EXPECT_EQ(CfgDump(Value("A")), R"({"v":1})");

  ASSERT_TRUE(dir.Write("game.retail.cfg", R"({"A":{"v":2}})"));
  apCFG_FILE retail;
  retail.SetupWithRetailFile("game.cfg", nullptr, dir.Path().c_str());
  EXPECT_STREQ(retail.name.CStr(), "game.retail.cfg");
}

TEST_F(SourceTest, AFailedReloadKeepsTheRunningConfiguration) {
  apCFG_VAR_INT var("A.v", 0);
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("game.cfg", R"({"A":{"v":5}})"));
  ASSERT_TRUE(dir.Write("broken.cfg", "{"));
  MemoryStorage *storage = new MemoryStorage;
  apCFG_FILE component;
  component.Setup("game.cfg", new apCFG_SOURCE_FILE(dir.Path().c_str()), storage);
  storage->Release();  // the component holds it now
  ASSERT_TRUE(apCfgReload(component, nullptr));
  EXPECT_EQ(var.Get(), 5);
  EXPECT_EQ(apGetConfig()->header.storage, storage);

  EXPECT_FALSE(apCfgReload(component, "broken.cfg"));
  EXPECT_STREQ(component.name.CStr(), "broken.cfg");
  EXPECT_TRUE(WasLogged("Failed to load config 'broken.cfg'"));
  EXPECT_EQ(var.Get(), 5);
  EXPECT_STREQ(apGetConfig()->configName.CStr(), "game.cfg");
  EXPECT_EQ(CfgDump(Value("A")), R"({"v":5})");
}

TEST_F(SourceTest, TreeDumpLeavesSecretsOut) {
  apCfgApplyJson(CfgParse(R"({"EpicLoginConfig":{"provider":"epic","password":"hunter2"},"A":1})"), "g", nullptr);
  qdmtest::TempDir dir;
  ASSERT_TRUE(apCfgWriteJsonFile(apGetConfig()->tree, dir.File("cfg.json").c_str()));
  EXPECT_EQ(dir.Read("cfg.json"), "{\n   \"EpicLoginConfig\": {\n      \"provider\": \"epic\"\n   },\n   \"A\": 1\n}");
  // The running value is untouched.
  EXPECT_EQ(CfgDump(Value("EpicLoginConfig.password")), R"("hunter2")");
  EXPECT_FALSE(apCfgWriteJsonFile(apGetConfig()->tree, dir.File("no/such/dir/cfg.json").c_str()));
}

}  // namespace
