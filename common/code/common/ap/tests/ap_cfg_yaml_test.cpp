// Configuration file helpers: YAML streams that always give an object, and
// dotted-path removal that prunes what it empties.
#include <gtest/gtest.h>

#include <string>

#include "common/ap/streams/ap_file_stream.h"
#include "common/ap/config/ap_cfg_yaml.h"
#include "testing/test_temp_dir.h"

namespace {

std::string Dump(const dsJSON &v) {
  dsSTRING s;
  dsJSON::Dump(v, s, false, 0);
  return s.CStr();
}

dsARRAY<dsSTRING> Parts(std::initializer_list<const char *> parts) {
  dsARRAY<dsSTRING> out;
  for (const char *p : parts) out.Add(dsSTRING(p));
  return out;
}

TEST(ApCfgYaml, StreamsAlwaysGiveAnObject) {
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("good.cfg", "a: {b: 1}\n"));
  ASSERT_TRUE(dir.Write("bad.cfg", "a: [1\n"));
  auto *good = new apFILE_STREAM(dir.File("good.cfg").c_str(), apSTREAM_READ);
  EXPECT_EQ(Dump(apCfgReadYamlStream(good)), R"({"a":{"b":1}})");
  auto *bad = new apFILE_STREAM(dir.File("bad.cfg").c_str(), apSTREAM_READ);
  EXPECT_EQ(Dump(apCfgReadYamlStream(bad)), "{}");
  auto *writing = new apFILE_STREAM(dir.File("w.cfg").c_str(), apSTREAM_WRITE);
  EXPECT_EQ(Dump(apCfgReadYamlStream(writing)), "{}");
  EXPECT_EQ(Dump(apCfgReadYamlStream(nullptr)), "{}");
}

TEST(ApCfgYaml, RemovingPaths) {
  struct CASE {
    const char *tree;
    std::initializer_list<const char *> path;
    const char *after;
  } cases[] = {
      {R"({"A":{"B":1}})", {"A", "B"}, "{}"},
      {R"({"A":{"B":1,"C":2}})", {"A", "B"}, R"({"A":{"C":2}})"},
      {R"({"A":5,"D":1})", {"A", "B"}, R"({"D":1})"},
      {R"({"X":1})", {"A", "B"}, R"({"X":1})"},
      {R"({"A":{"B":{"C":1}},"E":1})", {"A", "B", "C"}, R"({"E":1})"},
  };
  for (const CASE &c : cases) {
    dsJSON_ERROR error;
    dsJSON tree = dsJSON::Parse(c.tree, &error);
    apCfgJsonRemovePath(0, Parts(c.path), tree);
    EXPECT_EQ(Dump(tree), c.after) << c.tree;
  }
}

}  // namespace
