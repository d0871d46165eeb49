// The project environment: the fixture project with its reference, "-local"
// override, "$default" and "$(...)" forms; then the search, reference,
// collision, default and substitution rules on small projects written to a
// temporary folder.
#include <map>
#include <string>
#include <vector>

#include "ap_cfg_test_util.h"
#include "common/ap/paths/ap_project_env.h"
#include "testing/test_temp_dir.h"

namespace {

// The real file system with a chosen current folder and search limit.
class TEST_FILES : public apPROJECT_ENV_FILES {
public:
  TEST_FILES(const std::string &cwd, const std::string &limit) : cwd_(cwd), limit_(limit) {}
  dsSTRING GetCurrentDir() override { return cwd_.c_str(); }
  bool Exists(const char *path) override { return base()->Exists(path); }
  bool IsDirectory(const char *path) override { return base()->IsDirectory(path); }
  bool ReadAll(const char *path, dsSTRING &text) override { return base()->ReadAll(path, text); }
  dsSTRING GetSearchLimit() override { return limit_.c_str(); }

private:
  static apPROJECT_ENV_FILES *base() { return apProjectEnvDefaultFiles(); }
  std::string cwd_, limit_;
};

class ProjectEnvTest : public LogFixture {
protected:
  void SetUp() override { Start(); }
  // Writes name -> text files, then loads scope "app" from the folder "p".
  bool LoadProject(const std::map<std::string, std::string> &fileTexts, const char *scope = "app") {
    for (const auto &f : fileTexts) EXPECT_TRUE(dir.Write(f.first, f.second)) << f.first;
    return env.Load(scope, dir.File("p").c_str(), nullptr, nullptr);
  }
  std::string Message() { return env.GetMessage().CStr(); }
  std::string Value(const char *path) { return CfgDump(env.GetValue(path)); }
  bool WasLogged(const std::string &text) {
    apLogUpdateIfReady();
    for (const std::string &t : capture->Texts())
      if (t == text) return true;
    return false;
  }

  qdmtest::TempDir dir;
  apPROJECT_ENV env;
};

TEST_F(ProjectEnvTest, FixtureProjectLoads) {
  std::string root = QDM_TEST_DATA("project_env");
  ASSERT_TRUE(env.Load("game/client", (root + "/game").c_str(), nullptr, nullptr)) << Message();
  EXPECT_EQ(Value("id"), "\"id5\"");  // the project's own n overrides the referenced one
  EXPECT_EQ(Value("count"), "5");     // a whole-string reference keeps the value's kind
  EXPECT_EQ(Value("escaped"), "\"$(x)\"");
  EXPECT_EQ(Value("shared"), R"({"a":1})");
  EXPECT_EQ(Value("local"), "true");  // from ".project-local"
  EXPECT_EQ(Value("tools/debugger"), "\"gdb\"");
  std::string gameDir = env.GetValue("root").GetString().CStr();
  EXPECT_EQ(gameDir.substr(gameDir.size() - 17), "/project_env/game");
  std::string editor = env.GetValue("tools/editor").GetString().CStr();
  EXPECT_EQ(editor.substr(editor.size() - 30), "/project_env/common/bin/editor");
  ASSERT_EQ(env.GetLoadOrder().Length(), 1);
  std::string ref = env.GetLoadOrder()[0].CStr();
  EXPECT_EQ(ref.substr(ref.size() - 19), "/common/.subproject");
  EXPECT_TRUE(env.GetValue("port").IsNull());  // narrowed to the client's scope
}

TEST_F(ProjectEnvTest, ProjectSearchStopsAtTheLimit) {
  ASSERT_TRUE(dir.Write("outer/.project", "scope: {app: {x: 1}}"));
  ASSERT_TRUE(dir.Write("outer/home/work/sub/keep", ""));
  std::string home = dir.File("outer/home"), cwd = home + "/work/sub";
  TEST_FILES limited(cwd, home);
  EXPECT_FALSE(env.Load("app", "", &limited, nullptr));
  EXPECT_EQ(Message(), "Failed to detect project by working directory: '' (cwd: '" + cwd + "')");

  TEST_FILES open(cwd, "");
  ASSERT_TRUE(env.Load("app", "", &open, nullptr)) << Message();
  EXPECT_EQ(Value("x"), "1");

  // A project of only its "-local" file is found and loaded.
  ASSERT_TRUE(dir.Write("solo/.project-local", "scope: {app: {y: 2}}"));
  TEST_FILES solo(dir.File("solo"), "");
  ASSERT_TRUE(env.Load("app", "", &solo, nullptr)) << Message();
  EXPECT_EQ(Value("y"), "2");
}

TEST_F(ProjectEnvTest, ReferencesAreReadOnceAndListed) {
  ASSERT_TRUE(LoadProject({
      {"p/.project", "references: [../a, {named: ../b}]\nscope: {app: {v: '$(a-value)'}}\nlate: '$(named-dir)'"},
      {"a/.subproject", "references: {back: ../p/.project, b: ../b}\na-value: 1"},
      {"b/.subproject", "references: ../a\nb-value: 2"},
  })) << Message();
  EXPECT_EQ(Value("v"), "1");
  std::vector<std::string> order;
  for (const dsSTRING &p : env.GetLoadOrder()) order.push_back(p.CStr());
  ASSERT_EQ(order.size(), 3u);  // a, the project itself (through a), b: each once
  EXPECT_EQ(order[0], dir.File("a/.subproject"));
  EXPECT_EQ(order[1], dir.File("p/.project"));
  EXPECT_EQ(order[2], dir.File("b/.subproject"));
}

TEST_F(ProjectEnvTest, LocationVariables) {
  ASSERT_TRUE(LoadProject({
      {"p/.project", "references: {common: ../c}\nscope: {app: {refs: '$(references)', c: '$(common-dir)', "
                     "p: '$(project-dir)'}}"},
      {"c/.subproject", "x: 1"},
  })) << Message();
  EXPECT_EQ(Value("c"), "\"" + dir.File("c") + "\"");
  EXPECT_EQ(Value("p"), "\"" + dir.File("p") + "\"");
  EXPECT_EQ(Value("refs"), "[{\"path\":\"" + dir.File("c/.subproject") + "\",\"name\":\"common\"}]");

  ASSERT_TRUE(LoadProject({
      {"p/.project", "references: ../c\nscope: {app: {refs: '$(references)'}}"},
  })) << Message();
  EXPECT_EQ(Value("refs"), "[]");  // a lone string is no reference
}

TEST_F(ProjectEnvTest, FailuresCarryTheirMessages) {
  struct CASE {
    std::map<std::string, std::string> files;
    std::string message;  // "" for failures without a message
  } cases[] = {
      {{{"p/.project", "references: [../gone]\nscope: {app: {}}"}},
       "Missing references: " + dir.File("gone") + " (path: " + dir.File("gone") + ")"},
      {{{"p/.project", "references: [../a, ../b]\nscope: {app: {}}"},
        {"a/.subproject", "render: {width: 1, h: 2}"},
        {"b/.subproject", "render: {width: 3}"}},
       "Found collision on field 'width' in references '" + dir.File("b/.subproject") + "' and '1'"},
      {{{"p/.project", "scope: {game: {}}"}},
       "Unable to locate application scope config 'scope/app'. Use this section to specify variables that will be "
       "used by your application"},
      // A referenced file that does not parse fails the load with its error,
      // even when other files are read after it.
      {{{"p/.project", "references: [../bad, ../good]\nscope: {app: {}}"},
        {"bad/.subproject", "a: [1"},
        {"good/.subproject", "g: 1"}},
       "(1, 0): did not find expected ',' or ']'"},
      {{{"p/.project", "scope: {app: {v: '$(missing)'}}"}}, ""},
      {{{"p/.project", "scope: {app: {v: '$(scope/app/v)'}}"}}, ""},
      {{{"p/.project", "x: {y: '$(x)'}\nscope: {app: {v: '$(x)'}}"}}, ""},
      {{{"p/.project", "$default: {a: 1}\nscope: {app: {}}"}}, ""},
  };
  for (const CASE &c : cases) {
    qdmtest::TempDir fresh;
    for (const auto &f : c.files) {
      std::string text = f.second;
      ASSERT_TRUE(fresh.Write(f.first, text));
    }
    // Messages name paths of this folder.
    std::string expected = c.message;
    for (size_t pos; (pos = expected.find(dir.Path())) != std::string::npos;)
      expected.replace(pos, dir.Path().size(), fresh.Path());
    EXPECT_FALSE(env.Load("app", fresh.File("p").c_str(), nullptr, nullptr)) << c.files.begin()->second;
    EXPECT_EQ(Message(), expected) << c.files.begin()->second;
  }
  EXPECT_TRUE(WasLogged("Invalid usage of $default operator in the root section"));
  qdmtest::TempDir none;
  EXPECT_FALSE(env.Load("app", none.File("p").c_str(), nullptr, nullptr));
  EXPECT_EQ(Message(), "File not found: '" + none.File("p") + "'");
}

TEST_F(ProjectEnvTest, CallbacksAndExtraReferences) {
  ASSERT_TRUE(dir.Write("p/.project", "references: {gone: ../gone}\nscope: {app: {v: '$(extra-dir)', t: '$(tag)'}}"));
  ASSERT_TRUE(dir.Write("e/.subproject", "x: 1"));
  static std::vector<std::string> missing;
  missing.clear();
  env.SetMissingReferenceCallback(
      [](const char *path, void *) {
        missing.push_back(path);
        return true;
      },
      nullptr);
  env.SetPostLoadCallback(
      [](const dsJSON &tree, void *) {
        dsJSON copy = tree.DeepCopy();
        copy.Set("tag", dsJSON::MakeString("seen"));
        return copy;
      },
      nullptr);
  dsJSON extra = CfgParse(("{\"extra\": \"" + dir.File("e") + "\", \"gone\": \"ignored\"}").c_str());
  ASSERT_TRUE(env.Load("app", dir.File("p").c_str(), nullptr, &extra)) << Message();
  EXPECT_EQ(missing, std::vector<std::string>{dir.File("gone")});  // the project's own "gone" was kept
  EXPECT_EQ(Value("v"), "\"" + dir.File("e") + "\"");
  EXPECT_EQ(Value("t"), "\"seen\"");

  env.SetMissingReferenceCallback([](const char *, void *) { return false; }, nullptr);
  EXPECT_FALSE(env.Load("app", dir.File("p").c_str(), nullptr, nullptr));
}

TEST_F(ProjectEnvTest, SiblingSectionsMergeAndOverridesWin) {
  ASSERT_TRUE(LoadProject({
      {"p/.project", "references: [../a, ../b]\nrender: {width: 9}\nscope: {app: {r: '$(render)'}}"},
      {"a/.subproject", "render: {width: 1}"},
      {"b/.subproject", "render: {height: 2}"},
  })) << Message();
  EXPECT_EQ(Value("r/width"), "9");
  EXPECT_EQ(Value("r/height"), "2");
}

TEST_F(ProjectEnvTest, DefaultSections) {
  dsJSON tree = CfgParse(R"({"s": {"$default": {"x": 1}, "a": {}, "b": {"x": 2}}})");
  ASSERT_TRUE(apProjectEnvApplyDefaults(tree));
  EXPECT_EQ(CfgDump(tree), R"({"s":{"a":{"x":1},"b":{"x":2}}})");
  tree = CfgParse(R"({"s": {"$default": {"s": {"x": 1}}, "b": {"s": {"x": 2, "y": 3}}}})");
  ASSERT_TRUE(apProjectEnvApplyDefaults(tree));
  EXPECT_EQ(CfgDump(tree), R"({"s":{"b":{"s":{"x":1,"y":3}}}})");
  tree = CfgParse(R"({"s": {"$default": {"x": 1}, "a": 5}})");
  EXPECT_FALSE(apProjectEnvApplyDefaults(tree));
  EXPECT_TRUE(WasLogged("Invalid value for key 'a': $default neighbours must be sections"));
  tree = CfgParse(R"({"s": {"$default": 1, "a": {}}})");
  EXPECT_FALSE(apProjectEnvApplyDefaults(tree));
  EXPECT_TRUE(WasLogged("$default must be a section"));
}

TEST_F(ProjectEnvTest, Substitution) {
  dsJSON tree = CfgParse(R"j({"a": "$(b)", "b": "$(c)", "c": "z", "n": 5, "s": "id$(n) $(c)$(c)",
                             "open": "$(no end", "m": "$@( and $(c)", "e": "$$(c)"})j");
  ASSERT_TRUE(apProjectEnvExpand(tree));
  EXPECT_EQ(CfgDump(tree),
            R"j({"a":"z","b":"z","c":"z","n":5,"s":"id5 zz","open":"$(no end","m":"$( and z","e":"$(c)"})j");
  tree = CfgParse(R"j({"a": "$(a)"})j");
  EXPECT_FALSE(apProjectEnvExpand(tree));
}

TEST_F(ProjectEnvTest, ListAccessors) {
  ASSERT_TRUE(LoadProject({{"p/.project",
                            "scope: {app: {l: ['x', 2], s: 'one', list: '<s>;;b;', bad: 'a<b', self: '<self>;k'}}"}}))
      << Message();
  dsARRAY<dsSTRING> list;
  EXPECT_EQ(env.GetStrings("l", list), 2);
  EXPECT_EQ(env.GetStrings("s", list), 1);
  EXPECT_EQ(env.GetStrings("none", list), 0);
  EXPECT_STREQ(env.GetJoined("l").CStr(), "x;2;");
  env.GetList("list", list);
  ASSERT_EQ(list.Length(), 3);
  EXPECT_STREQ(list[0].CStr(), "one");
  EXPECT_STREQ(list[1].CStr(), "");
  EXPECT_STREQ(list[2].CStr(), "b");
  env.GetList("bad", list);
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_STREQ(env.GetFirst("self").CStr(), "");  // a name naming itself ends, empty
  EXPECT_STREQ(env.GetFirst("missing").CStr(), "");
}

TEST_F(ProjectEnvTest, ProcessWideLoadKeepsNothingOnFailure) {
  apProjectEnvFree();
  qdmtest::TempDir none;
  EXPECT_FALSE(apProjectEnvLoad("app", none.File("p").c_str()));
  EXPECT_EQ(apGetProjectEnv(), nullptr);
  ASSERT_TRUE(none.Write("p/.project", "scope: {app: {k: 1}}"));
  ASSERT_TRUE(apProjectEnvLoad("app", none.File("p").c_str()));
  EXPECT_EQ(apGetProjectEnv()->GetValue("k").GetInt(), 1);
  EXPECT_TRUE(apProjectEnvLoad("other", ""));  // loaded once, kept
  apProjectEnvFree();
}

}  // namespace
