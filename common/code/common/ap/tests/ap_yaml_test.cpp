// The YAML reader and the JSON file helpers: scalar typing, refused
// constructs with their error texts, files and the layout recorder.
#include <gtest/gtest.h>

#include <string>

#include "common/ap/streams/ap_file_stream.h"
#include "common/ap/config/ap_yaml.h"
#include "common/ds/ds_json_file.h"
#include "testing/test_temp_dir.h"

namespace {

std::string Compact(const dsJSON &v) {
  dsSTRING s;
  dsJSON::Dump(v, s, false, 0);
  return s.CStr();
}

TEST(ApYaml, ScalarsAreTypedByJsonRules) {
  struct CASE {
    const char *yaml;
    const char *json;
  } cases[] = {
      {"a: 1", R"({"a":1})"},
      {"a: -5", R"({"a":-5})"},
      {"a: \"1\"", R"({"a":"1"})"},
      {"a: '1'", R"({"a":"1"})"},
      {"a: 1.50", R"({"a":1.5})"},
      {"a: true", R"({"a":true})"},
      {"a: null", R"({"a":null})"},
      {"a: ~", R"({"a":"~"})"},
      {"a: yes", R"({"a":"yes"})"},
      {"a: 0x10", R"({"a":"0x10"})"},
      {"a:", R"({"a":""})"},
      {"a: |\n  12\n", R"({"a":"12\n"})"},
      {"[1, two, \"3\"]", R"([1,"two","3"])"},
      {"12", "12"},
      {R"({"a": [1, 2], "b": {"c": null}})", R"({"a":[1,2],"b":{"c":null}})"},
      {"b: 2\na: 1\n", R"({"b":2,"a":1})"},
      {"x: {a: 1}\ny: {a: 2}\n", R"({"x":{"a":1},"y":{"a":2}})"},
  };
  for (const CASE &c : cases) {
    dsSTRING error = "untouched";
    dsJSON v = dsYamlLoadText(c.yaml, error);
    ASSERT_FALSE(v.IsNull()) << c.yaml << ": " << error.CStr();
    EXPECT_EQ(Compact(v), c.json) << c.yaml;
    EXPECT_STREQ(error.CStr(), "untouched");
  }
  dsSTRING error;
  EXPECT_EQ(dsYamlLoadText("a: 1e3", error).Get("a").GetKind(), dsJSON_FLOAT);
}

TEST(ApYaml, RefusedConstructsGiveTheirTexts) {
  struct CASE {
    const char *yaml;
    const char *error;
  } cases[] = {
      {"a: 1\na: 2\n", "): Duplicate key: a"},
      {"? [x]\n: 1\n", "Unexpected param type '7' for key in mapping. It must be scalar"},
      {"a: &anchor 1\nb: *anchor\n", "Unexpected node type '5'. It must be sequence, mapping or scalar"},
      {"", "(0, 0): expected YAML event type 3 but got event type 2"},
      {"a: 1\n---\nb: 2\n", "expected YAML event type 2 but got event type 3"},
      {"- [1, *x]\n", "Unexpected"},
  };
  for (const CASE &c : cases) {
    dsSTRING error;
    EXPECT_TRUE(dsYamlLoadText(c.yaml, error).IsNull()) << c.yaml;
    EXPECT_NE(std::string(error.CStr()).find(c.error), std::string::npos) << c.yaml << " gave " << error.CStr();
    EXPECT_EQ(error.CStr()[0], '(') << c.yaml;
  }
}

TEST(ApYaml, SyntaxErrorsCarryLibyamlTextAndPosition) {
  dsSTRING error;
  EXPECT_TRUE(dsYamlLoadText("a: 1\nb: \"open\n", error).IsNull());
  // The problem text is libyaml's own; the position is where it was found.
  EXPECT_NE(std::string(error.CStr()).find("found unexpected end of stream"), std::string::npos) << error.CStr();
  EXPECT_EQ(std::string(error.CStr()).rfind("(2, 0): ", 0), 0u) << error.CStr();
}

TEST(ApYaml, DeepNestingIsRefusedNotFollowed) {
  dsSTRING error;
  std::string deep(100000, '[');
  EXPECT_TRUE(dsYamlLoadText(deep.c_str(), error).IsNull());
  EXPECT_NE(std::string(error.CStr()).find("Nesting deeper than 512 levels"), std::string::npos) << error.CStr();
  std::string fine = std::string(500, '[') + std::string(500, ']');
  EXPECT_FALSE(dsYamlLoadText(fine.c_str(), error).IsNull());
}

TEST(ApYaml, FilesAndMissingFiles) {
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("a.yaml", "list:\n  - 1\n  - x\n"));
  dsSTRING error;
  EXPECT_EQ(Compact(dsYamlLoadFile(dir.File("a.yaml").c_str(), error)), R"({"list":[1,"x"]})");
  std::string missing = dir.File("none.yaml");
  EXPECT_TRUE(dsYamlLoadFile(missing.c_str(), error).IsNull());
  EXPECT_EQ(std::string(error.CStr()), "can't read file " + missing);
}

TEST(DsJsonFile, LoadParseAndSave) {
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("n.json", "42"));
  ASSERT_TRUE(dir.Write("nul.json", std::string("{\"a\": 1}\0garbage", 16)));
  dsSTRING error;
  EXPECT_EQ(dsJsonLoadFile(dir.File("n.json").c_str(), &error).GetInt(), 42);
  EXPECT_EQ(Compact(dsJsonLoadFile(dir.File("nul.json").c_str(), &error)), R"({"a":1})");

  std::string missing = dir.File("missing.json");
  EXPECT_TRUE(dsJsonLoadFile(missing.c_str(), &error).IsNull());
  EXPECT_EQ(std::string(error.CStr()), "can't read file " + missing);
  EXPECT_TRUE(dsJsonLoadFile(missing.c_str(), nullptr).IsNull());

  EXPECT_TRUE(dsJsonParseText("{\"a\": }", &error).IsNull());
  EXPECT_EQ(std::string(error.CStr()).rfind("(1, ", 0), 0u) << error.CStr();

  dsJSON value = dsJsonParseText(R"({"s":"x","l":[1,2.5,true],"o":{"k":-1}})", &error);
  std::string out = dir.File("out.json");
  ASSERT_TRUE(dsJsonSaveFile(value, out.c_str()));
  EXPECT_NE(dir.Read("out.json").find("\n   \"s\""), std::string::npos);  // indent of 3
  EXPECT_TRUE(dsJSON::Equals(dsJsonLoadFile(out.c_str(), &error), value));
  // A save that cannot open its file reports failure.
  EXPECT_FALSE(dsJsonSaveFile(value, dir.File("n.json/x.json").c_str()));
}

TEST(DsJsonFile, StreamNeedsReadAccess) {
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("s.json", "[1, 2]"));
  dsSTRING error;
  apFILE_STREAM in(dir.File("s.json").c_str(), apSTREAM_READ);
  EXPECT_EQ(Compact(dsJsonLoadStream(&in, &error)), "[1,2]");
  apFILE_STREAM out(dir.File("w.json").c_str(), apSTREAM_WRITE);
  EXPECT_TRUE(dsJsonLoadStream(&out, &error).IsNull());
  EXPECT_EQ(std::string(error.CStr()).rfind("can't read file ", 0), 0u);
}

TEST(DsJsonFile, LayoutRecorder) {
  dsARRAY<dsJSON> stack;
  dsJSON root = dsJSON::MakeObject();
  stack.Add(root);
  dsJsonLayoutBeginObject(stack, "a", 0);
  dsJsonLayoutBeginArray(stack, "b", 4);
  dsJsonLayoutEndArray(stack, 8);
  dsJsonLayoutEndObject(stack, 12);
  EXPECT_EQ(stack.Length(), 1);
  EXPECT_EQ(Compact(root), R"({"a":{"offset":0,"items":{"b":[4,8]},"end":12}})");
}

}  // namespace
