// Loading rules: reading a rules file (YAML and JSON), which files are
// refused, matching by mask and flags, function selection, and the refusal of
// a fifth loader or match.
#include "engine/resources/loading/rules/res_loading_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ap/config/ap_yaml.h"
#include "engine/resources/loading/paths/res_loading_cfg_vars.h"
#include "engine/resources/loading/registry/res_loading_environment.h"
#include "testing/log_capture.h"
#include "testing/test_temp_dir.h"

namespace {

dsJSON Yaml(const std::string &text) {
  dsSTRING error;
  dsJSON doc = dsYamlLoadText(dsSTRING(text.c_str()), error);
  EXPECT_FALSE(doc.IsNull()) << error.CStr() << "\n" << text;
  return doc;
}

// A rules file with steps A and B and the given rules and functions (YAML flow text).
std::string File(const std::string &rules, const std::string &functions = "[]") {
  return "steps: [A, {name: B}]\nrules: " + rules + "\nfunctions: " + functions + "\n";
}

std::vector<std::string> Loaders(const resRULE_MATCH &m) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < m.loaderCount; ++i) out.push_back(m.loaders[i].CStr());
  return out;
}

class RulesTest : public StartedLogFixture {
protected:
  void TearDown() override {
    resLoadingCfgVars::Preload_usePaks.SetFromJson(dsJSON::MakeBool(false));
    resLoadingCfgVars::Level_pathCommonConfig.SetFromJson(dsJSON::MakeString(""));
    StartedLogFixture::TearDown();
  }
};

class FAKE_OBJECT : public resRESOURCE_OBJECT {
public:
  explicit FAKE_OBJECT(const char *c) : className(c) {}
  const char *GetClassName() const override { return className; }
  const char *className;
};

}  // namespace

TEST_F(RulesTest, ParsesStepsRulesAndFunctionsFromYaml) {
  resLOADING_RULES rules;
  ASSERT_TRUE(rules.Parse(Yaml(R"(
steps:
  - PROJECT
  - name: LEVEL
rules:
  - name: textures
    on: [{mask: "*.pct"}]
    step: LEVEL
    loaders: [pct_loader]
    use_default_loader: true
functions:
  - name: load_res3_resources
    params: {config: res3.cfg}
    on: [{step: LEVEL}]
)")));
  ASSERT_EQ(rules.steps.Length(), 2);
  EXPECT_STREQ(rules.steps[1].CStr(), "LEVEL");
  int32_t step = -7;
  EXPECT_TRUE(rules.FindStep("LEVEL", step));
  EXPECT_EQ(step, 1);
  EXPECT_FALSE(rules.FindStep("level", step));  // case-sensitive, index untouched
  EXPECT_EQ(step, 1);
  ASSERT_EQ(rules.rules.Length(), 1);
  EXPECT_EQ(rules.rules[0]->step, 1);
  EXPECT_TRUE(rules.rules[0]->useDefaultLoader);

  dsARRAY<resFUNCTION_CALL> calls;
  rules.GetFunctionsForStep(0, calls);
  EXPECT_EQ(calls.Length(), 0);
  rules.GetFunctionsForStep(1, calls);
  ASSERT_EQ(calls.Length(), 1);
  EXPECT_STREQ(calls[0].name.CStr(), "load_res3_resources");
  EXPECT_STREQ(calls[0].params.Get("config").GetString().CStr(), "res3.cfg");
}

TEST_F(RulesTest, RefusesMalformedFiles) {
  struct CASE {
    const char *what;
    std::string text;
    bool ok;
  };
  const CASE cases[] = {
      {"empty rules", File("[]"), true},
      {"no functions", "steps: [A]\nrules: []\n", false},
      {"exclude with a step", File("[{name: x, exclude: true, step: A}]"), false},
      {"exclude alone", File("[{name: x, exclude: true, on: [{mask: a}]}]"), true},
      {"step without loaders", File("[{name: x, step: A, use_default_loader: false}]"), false},
      {"default loader only", File("[{name: x, step: A, use_default_loader: true}]"), true},
      {"unknown key", File("[{name: x, step: A, loaders: [l], steps: A}]"), false},
      {"unknown step", File("[{name: x, step: C, loaders: [l]}]"), false},
      {"empty name", File("[{name: '', step: A, loaders: [l]}]"), false},
      {"unknown filter", File("[{name: x, on: [bogus], step: A, loaders: [l]}]"), false},
      {"mask without include", File("[{name: x, on: [{mask: {exclude: [a]}}], step: A, loaders: [l]}]"), false},
      {"mask with null exclude", File("[{name: x, on: [{mask: {include: [a], exclude: null}}], step: A, loaders: [l]}]"),
       true},
      {"dsc_type without a string", File("[{name: x, on: [dsc_type], step: A, loaders: [l]}]"), false},
      {"bool as a string", File("[{name: x, step: A, loaders: [l], exclude: 'yes'}]"), false},
      {"function params not an object", File("[]", "[{name: f, params: 3, on: []}]"), false},
      {"function without on", File("[]", "[{name: f}]"), false},
      {"function on an unknown step", File("[]", "[{name: f, on: [{step: Z}]}]"), false},
      {"function with null params", File("[]", "[{name: f, params: null, on: [prebuildOnly]}]"), true},
      // The loader list holds four: a fifth, or four and the resource's own
      // type, cannot be kept and fails the file.
      {"four loaders", File("[{name: x, step: A, loaders: [a, b, c, d]}]"), true},
      {"five loaders", File("[{name: x, step: A, loaders: [a, b, c, d, e]}]"), false},
      {"four loaders and the default", File("[{name: x, step: A, loaders: [a, b, c, d], use_default_loader: true}]"),
       false},
  };
  for (const CASE &c : cases) {
    resLOADING_RULES rules;
    EXPECT_EQ(rules.Parse(Yaml(c.text)), c.ok) << c.what;
  }
  // A file without functions keeps what it read before failing.
  resLOADING_RULES partial;
  EXPECT_FALSE(partial.Parse(Yaml("steps: [A]\nrules: [{name: x, step: A, loaders: [l]}]\n")));
  EXPECT_EQ(partial.steps.Length(), 1);
  EXPECT_EQ(partial.rules.Length(), 1);
  int refusals = 0;
  for (const CapturedRecord &r : Logged()) refusals += r.level == apLOG_LEVEL_ERROR && r.category == "res/loading/rules";
  EXPECT_EQ(refusals, 2);
}

TEST_F(RulesTest, MaskPatternsMatchAsPrefixMiddleAndSuffix) {
  struct CASE {
    const char *pattern;
    const char *name;
    bool match;
  };
  const CASE cases[] = {
      {"textures", "textures_hd/x.pct", true},  // no '*': a prefix
      {"textures", "Textures/x.pct", false},    // case-sensitive
      {"*.pct", "a/b.pct", true},
      {"*.pct", "a/b.pcx", false},
      {"lg*_data*.bin", "lg_data.bin", true},
      {"lg*_data*.bin", "lg_x_data_y.bin", true},
      {"lg*_data*.bin", "lg_dat.bin", false},
      {"ab*b", "ab", false},  // shorter than prefix and suffix together
      {"a*b*c*d", "axbyc*d", true},  // characters after the second '*' are suffix
  };
  for (const CASE &c : cases) {
    resMASK_FILTER filter;
    ASSERT_TRUE(filter.Init(dsJSON::MakeString(c.pattern)));
    EXPECT_EQ(filter.Test(c.name, nullptr), c.match) << c.pattern << " " << c.name;
  }
  resMASK_FILTER both;
  ASSERT_TRUE(both.Init(Yaml("{include: ['*.pct'], exclude: ['ui/*']}")));
  EXPECT_TRUE(both.Test("lvl/a.pct", nullptr));
  EXPECT_FALSE(both.Test("ui/a.pct", nullptr));
  EXPECT_FALSE(both.Init(Yaml("[a, 3]")));
}

TEST_F(RulesTest, MatchingWalksRulesInOrder) {
  resLOADING_RULES rules;
  ASSERT_TRUE(rules.Parse(Yaml(File(R"([
    {name: A, step: A, loaders: [la], add_and_continue: true},
    {name: X, on: [{mask: skip}], exclude: true},
    {name: B, on: [], step: B, loaders: [lb]},
    {name: C, step: A, loaders: [lc]}])"))));
  resRULE_MATCHES out;
  rules.FindRulesForTag("any", out);
  ASSERT_EQ(out.count, 2);  // A adds and continues, B stops; C is never tested
  EXPECT_EQ(Loaders(out.matches[0]), std::vector<std::string>{"la"});
  EXPECT_EQ(Loaders(out.matches[1]), std::vector<std::string>{"lb"});
  EXPECT_EQ(out.matches[1].step, 1);
  rules.FindRulesForTag("skip/me", out);  // the exclude keeps what A added
  ASSERT_EQ(out.count, 1);
  EXPECT_EQ(Loaders(out.matches[0]), std::vector<std::string>{"la"});

  resLOADING_RULES none;
  ASSERT_TRUE(none.Parse(Yaml(File("[]"))));
  none.FindRulesForTag("any", out);
  EXPECT_EQ(out.count, 0);
}

TEST_F(RulesTest, AFifthMatchIsRefusedWithAnError) {
  resLOADING_RULES rules;
  std::string list = "[";
  for (int i = 0; i < 6; ++i) list += "{name: r" + std::to_string(i) + ", step: A, loaders: [l" + std::to_string(i) + "], add_and_continue: true},";
  list += "]";
  ASSERT_TRUE(rules.Parse(Yaml(File(list))));
  resRULE_MATCHES out;
  rules.FindRulesForTag("x", out);
  ASSERT_EQ(out.count, resRULE_MAX_MATCHES);
  EXPECT_EQ(Loaders(out.matches[3]), std::vector<std::string>{"l3"});
  EXPECT_EQ(CountAt(apLOG_LEVEL_ERROR, "res/loading/rules"), 1);
}

TEST_F(RulesTest, FiltersOnBuildAndEntries) {
  resLOADING_RULES rules;
  ASSERT_TRUE(rules.Parse(Yaml(File(R"([
    {name: packed, on: [is_packed_build], step: A, loaders: [p]},
    {name: scene, on: [{dsc_type: res_desc_scene}], step: A, loaders: [s]},
    {name: lightmap, on: [isLightMap, {mask: lm}], step: A, loaders: [m]},
    {name: inplace, on: [is_inplace_texture], step: A, loaders: [i]},
    {name: unpacked, on: [is_unpacked_build], step: B, loaders: [u]}])",
                                              "[{name: pre, on: [prebuildOnly]}, {name: always, on: []}]"))));
  resRULE_MATCHES out;
  rules.FindRulesForTag("lm/x", out);
  ASSERT_EQ(out.count, 1);
  EXPECT_EQ(Loaders(out.matches[0]), std::vector<std::string>{"m"});
  rules.FindRulesForTag("x", out);
  EXPECT_EQ(Loaders(out.matches[0]), std::vector<std::string>{"u"});
  dsARRAY<resFUNCTION_CALL> calls;
  rules.GetFunctionsForStep(1, calls);
  EXPECT_EQ(calls.Length(), 2);
  EXPECT_TRUE(calls[1].params.IsNull());  // no params: a null handle, still selected

  // The build switch is read at each test.
  resLoadingCfgVars::Preload_usePaks.SetFromJson(dsJSON::MakeBool(true));
  rules.FindRulesForTag("x", out);
  EXPECT_EQ(Loaders(out.matches[0]), std::vector<std::string>{"p"});
  rules.GetFunctionsForStep(1, calls);
  ASSERT_EQ(calls.Length(), 1);
  EXPECT_STREQ(calls[0].name.CStr(), "always");

  // An entry is matched by its resource object's type, and masks see its tag.
  resLoadingCfgVars::Preload_usePaks.SetFromJson(dsJSON::MakeBool(false));
  resTAG_ENTRY entry;
  entry.tag = dsStrIdFromCStr("lm/scene.scn");
  entry.resource = new FAKE_OBJECT("res_desc_scene");
  rules.FindRulesForEntry(entry, out);
  ASSERT_EQ(out.count, 1);
  EXPECT_EQ(Loaders(out.matches[0]), std::vector<std::string>{"s"});
}

TEST_F(RulesTest, LoadFileReadsFromTheConfigFolder) {
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("loading.cfg", File("[{name: x, step: A, loaders: [l]}]")));
  ASSERT_TRUE(dir.Write("broken.cfg", "steps: [A\n"));
  resLoadingCfgVars::Level_pathCommonConfig.SetFromJson(dsJSON::MakeString(dir.Path().c_str()));
  resLOADING_RULES rules;
  EXPECT_FALSE(rules.LoadFile("missing.cfg"));
  EXPECT_FALSE(rules.LoadFile("broken.cfg"));
  EXPECT_EQ(rules.steps.Length(), 0);
  EXPECT_TRUE(rules.LoadFile("loading.cfg"));
  EXPECT_EQ(rules.rules.Length(), 1);
}
