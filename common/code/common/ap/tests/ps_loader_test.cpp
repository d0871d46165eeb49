// The property-sheet loader: includes with file and line in errors, comment
// rules, search directories, refused include paths, saving with CR LF, loads
// from streams, the process-wide loader, configuration names and macro sheets.
#include <gtest/gtest.h>
#include <unistd.h>

#include "common/ap/streams/ap_mem_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ds/ds_json.h"
#include "common/ds/ds_strid_stream.h"
#include "common/ap/ps/ps_loader.h"
#include "common/ds/ds_string_stream.h"
#include "testing/test_temp_dir.h"

namespace {

class PsLoader : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(psLoaderInit());
    loader = psGetLoader();
  }
  void TearDown() override { psLoaderShutdown(); }
  std::string Error() const { return loader->GetError().CStr(); }

  psLOADER *loader = nullptr;
  qdmtest::TempDir dir;
};

TEST_F(PsLoader, IncludedFileErrorsNameTheFileAndItsLine) {
  dir.Write("main.ps", "x = 1\n#include \"a.ps\"\ny = 2\n");
  dir.Write("a.ps", "p = 1\nq = 2\nr = = \nt = 4\n");
  std::string path = dir.File("main.ps");
  psSECTION s = loader->LoadFile(path.c_str(), "main", "");
  EXPECT_TRUE(s.IsNull());
  // The excerpt is the failing line and the one after it.
  EXPECT_EQ(Error(), "a.ps (3) : no values found\nr = = \nt = 4\nwhile loading file " + path);

  // The same sheet without the error loads, and the folder added for the
  // load is gone again afterwards.
  dir.Write("a.ps", "p = 1\n");
  psSECTION ok = loader->LoadFile(path.c_str(), "main", "");
  ASSERT_FALSE(ok.IsNull()) << Error();
  EXPECT_EQ(ok.GetInt("p", 0), 1);
  EXPECT_EQ(ok.GetInt("y", 0), 2);
  EXPECT_STREQ(ok.GetName().CStr(), "main");
  EXPECT_EQ(psGetDefaultSource()->GetSearchPathCount(), 0);

  // An error in the main file after the include counts the include's line.
  dir.Write("main.ps", "x = 1\n#include \"a.ps\"\ny = \n");
  EXPECT_TRUE(loader->LoadFile(path.c_str(), "main", "").IsNull());
  EXPECT_EQ(Error().rfind(" (3) : no values found\n", 0), 0u) << Error();
}

TEST_F(PsLoader, IncludeDirectivesInCommentsOrWithoutNameAreDropped) {
  dsSTRING text(
      "// #include \"missing.ps\"\n"
      "a = 1\n"
      "/* open\n#include \"missing.ps\"\n*/\n"
      "#include no delimiter\n"
      "b = 2\n");
  psSECTION s = loader->LoadText(text, "t", "", "t.ps");
  ASSERT_FALSE(s.IsNull()) << Error();
  // The line after a commented-out directive is kept.
  EXPECT_EQ(s.GetInt("a", 0), 1);
  EXPECT_EQ(s.GetInt("b", 0), 2);
  // An error after all of them still names its own line.
  EXPECT_TRUE(loader->LoadText(text + "c = \n", "t", "", "t.ps").IsNull());
  EXPECT_EQ(Error().rfind(" (8) : no values found", 0), 0u) << Error();
}

TEST_F(PsLoader, BareIncludeNamesComeFromTheSearchDirectories) {
  dir.Write("b.ps", "from_b = 7\n");
  dsSTRING text("#include <b>\n");
  // With no search directory a bare name never opens.
  EXPECT_TRUE(loader->LoadText(text, "t", "look in b", "t.ps").IsNull());
  EXPECT_EQ(Error(), "Can't open file b\n\nHint: look in b");
  ASSERT_TRUE(loader->AddSearchPath(dsSTRING(dir.Path().c_str()), true));
  EXPECT_FALSE(loader->AddSearchPath(dsSTRING(dir.Path().c_str()), false));
  psSECTION s = loader->LoadText(text, "t", "", "t.ps");
  ASSERT_FALSE(s.IsNull()) << Error();
  EXPECT_EQ(s.GetInt("from_b", 0), 7);
}

TEST_F(PsLoader, IncludesOutsideTheProjectAndEndlessIncludesAreRefused) {
  loader->AddSearchPath(dsSTRING(dir.Path().c_str()), true);
  dir.Write("self.ps", "#include \"self.ps\"\n");
  const char *cases[] = {"#include \"/etc/hostname\"\n", "#include \"../up.ps\"\n",
                         "#include \"a/../../up.ps\"\n", "#include \"c:\\\\x.ps\"\n"};
  for (const char *text : cases) {
    EXPECT_TRUE(loader->LoadText(dsSTRING(text), "t", "", "t.ps").IsNull()) << text;
    EXPECT_NE(Error().find("inside the project folder"), std::string::npos) << Error();
  }
  EXPECT_TRUE(loader->LoadText(dsSTRING("#include \"self.ps\"\n"), "t", "", "t.ps").IsNull());
  EXPECT_NE(Error().find("nested too deeply"), std::string::npos) << Error();
}

TEST_F(PsLoader, FolderIncludesAreRelativeToTheIncludingSheet) {
  // The current folder is not the sheets' folder, as in a game started from
  // its own directory.
  dir.Write("sheets/main.ps", "m = 1\n#include \"sub/a.ps\"\n");
  dir.Write("sheets/sub/a.ps", "a = 2\n#include \"inner/b.ps\"\n");
  dir.Write("sheets/sub/inner/b.ps", "b = 3\n");
  std::string path = dir.File("sheets/main.ps");
  psSECTION s = loader->LoadFile(path.c_str(), "main", "");
  ASSERT_FALSE(s.IsNull()) << Error();
  EXPECT_EQ(s.GetInt("m", 0), 1);
  EXPECT_EQ(s.GetInt("a", 0), 2);
  EXPECT_EQ(s.GetInt("b", 0), 3);

  // An error inside the nested sheet still names it and its line.
  dir.Write("sheets/sub/inner/b.ps", "b = 3\nc = \n");
  EXPECT_TRUE(loader->LoadFile(path.c_str(), "main", "").IsNull());
  EXPECT_EQ(Error().rfind("b.ps (2) : no values found", 0), 0u) << Error();
}

TEST_F(PsLoader, IncludesThroughLinksMustStayInTheProject) {
  dir.Write("outside/secret.ps", "secret = 1\n");
  dir.Write("proj/sub/ok.ps", "ok = 1\n");
  ASSERT_EQ(symlink(dir.File("outside").c_str(), dir.File("proj/away").c_str()), 0);
  ASSERT_EQ(symlink(dir.File("outside/secret.ps").c_str(), dir.File("proj/evil.ps").c_str()), 0);
  ASSERT_EQ(symlink(dir.File("proj/sub").c_str(), dir.File("proj/alias").c_str()), 0);
  const char *refused[] = {"#include \"away/secret.ps\"\n", "#include <evil>\n", "#include \"evil.ps\"\n"};
  for (const char *text : refused) {
    dir.Write("proj/main.ps", text);
    EXPECT_TRUE(loader->LoadFile(dir.File("proj/main.ps").c_str(), "main", "").IsNull()) << text;
    EXPECT_NE(Error().find("inside the project folder"), std::string::npos) << Error();
  }
  // A link that stays inside the project is fine.
  dir.Write("proj/main.ps", "#include \"alias/ok.ps\"\n");
  psSECTION s = loader->LoadFile(dir.File("proj/main.ps").c_str(), "main", "");
  ASSERT_FALSE(s.IsNull()) << Error();
  EXPECT_EQ(s.GetInt("ok", 0), 1);
}

TEST_F(PsLoader, SaveWritesCrLfAndLoadsBackEqual) {
  psSECTION s = loader->LoadText(dsSTRING("a = 1\nsub { t = \"x\" }\nl = [1, 2]\n"), "s", "", "s.ps");
  ASSERT_FALSE(s.IsNull());
  std::string path = dir.File("saved.ps");
  ASSERT_TRUE(loader->SaveFile(s, path.c_str()));
  std::string bytes = dir.Read("saved.ps");
  EXPECT_EQ(bytes, "a = 1\r\nsub = {\r\n   t = \"x\"\r\n}\r\nl = [\r\n   1,\r\n   2\r\n]\r\n");
  psSECTION back = loader->LoadFile(path.c_str(), "s", "");
  ASSERT_FALSE(back.IsNull()) << Error();
  dsSTRING t1, t2;
  s.ToText(t1, false);
  back.ToText(t2, false);
  EXPECT_STREQ(t1.CStr(), t2.CStr());
  EXPECT_FALSE(loader->SaveFile(s, dir.Path().c_str()));  // a folder cannot be opened as a file
  EXPECT_EQ(Error(), "Can't open file " + dir.Path() + " for writing");
  EXPECT_TRUE(loader->LoadFile(dir.File("missing.ps").c_str(), "m", "hint").IsNull());
  EXPECT_EQ(Error(), "Can't open file " + dir.File("missing.ps") + "\nhint");
}

TEST_F(PsLoader, ParseErrorsWithoutALineMapAndAtTheEnd) {
  dsSTRING error;
  psSECTION s;
  dsARRAY<dsSTRING> names;
  EXPECT_FALSE(psParseAndReport(s, dsSTRING("a = 1\nb = \"open"), &error, names, nullptr));
  EXPECT_TRUE(s.IsNull());
  EXPECT_STREQ(error.CStr(), "no closing '\"' at line 2\nb = \"open");
}

TEST_F(PsLoader, LoadFromStreamChecksTheLength) {
  apMEM_STREAM good;
  ASSERT_TRUE(good.Create(64, apSTREAM_READ | apSTREAM_WRITE));
  const char text[] = "k = 3";
  uint32_t n = 5;
  apStreamWrite(n, &good);
  good.Write(text, 5);
  good.SeekTo(0);
  psSECTION out;
  EXPECT_TRUE(loader->LoadFromStream(&good, out, "p", ""));
  ASSERT_FALSE(out.IsNull()) << Error();
  EXPECT_EQ(out.GetInt("k", 0), 3);

  apMEM_STREAM bad;
  ASSERT_TRUE(bad.Create(64, apSTREAM_READ | apSTREAM_WRITE));
  uint32_t huge = 0x7FFFFFF0u;
  apStreamWrite(huge, &bad);
  bad.Write(text, 5);
  bad.SeekTo(0);
  EXPECT_TRUE(loader->LoadFromStream(&bad, out, "p", ""));
  EXPECT_TRUE(out.IsNull());
  EXPECT_NE(Error().find("while loading from pak"), std::string::npos);
}

TEST_F(PsLoader, ConfigurationNamesSearchPathsAndSources) {
  const dsARRAY<dsSTRING> &names = loader->GetConfigurationNames();
  ASSERT_EQ(names.Length(), 3);
  EXPECT_STREQ(names[0].CStr(), "TEST");
  EXPECT_STREQ(names[1].CStr(), "_PC");
  EXPECT_STREQ(names[2].CStr(), "_RETAIL");
  dsJSON config = dsJSON::Parse("{\"CONFIG\":{\"isDemo\":true},\"Level\":{\"pathPS\":\"lvl\",\"pathCommonPS\":\"\"}}", nullptr);
  EXPECT_TRUE(psLoaderAddConfigurationNames(config));
  EXPECT_TRUE(psLoaderAddConfigurationNames(config));
  EXPECT_EQ(names.Length(), 5);
  EXPECT_STREQ(names[4].CStr(), "_DEMO");
  psSECTION s = loader->LoadText(dsSTRING("#ifdef _DEMO\nd = 1\n#endif\n#ifdef _LOW_VIOLENCE\nv = 1\n#endif\n"), "c", "", "c.ps");
  EXPECT_EQ(s.GetInt("d", 0), 1);
  EXPECT_FALSE(s.Has("v"));

  EXPECT_TRUE(psLoaderAddDefaultSearchPaths(config));
  EXPECT_EQ(psGetDefaultSource()->GetSearchPathCount(), 1);
  EXPECT_STREQ(psGetDefaultSource()->GetSearchPathAt(0).CStr(), "lvl");
  EXPECT_TRUE(loader->AddSearchPath(dsSTRING("first"), false));
  EXPECT_STREQ(psGetDefaultSource()->GetSearchPathAt(0).CStr(), "first");
  EXPECT_EQ(loader->RemoveSearchPath(dsSTRING("first")), 1);
  EXPECT_LT(loader->RemoveSearchPath(dsSTRING("first")), 0);

  psSEARCH_PATH_SOURCE other;
  EXPECT_EQ(loader->SetSource(&other), psGetDefaultSource());
  EXPECT_FALSE(loader->AddSearchPath(dsSTRING("x"), true));
  EXPECT_EQ(loader->SetSource(nullptr), &other);
  EXPECT_EQ(loader->GetSource(), psGetDefaultSource());
}

TEST_F(PsLoader, MacroReferencesResolveAgainstMacroSheets) {
  EXPECT_TRUE(loader->ResolveMacroReference("neverInternedName.x").IsEmpty());
  EXPECT_EQ(Error(), "");
  dsSTRID consts = dsStrIdFromCStr("consts");
  EXPECT_TRUE(loader->ResolveMacroReference("consts.speed").IsEmpty());
  EXPECT_EQ(Error(), "undefined macro reference '#consts.speed'");

  psSECTION sheet = loader->LoadText(dsSTRING("speed = 12\nnested { v = 3 }\n"), "consts", "", "c.ps");
  loader->AddMacroSheet(consts, sheet);
  loader->AddMacroSheet(dsStrIdFromCStr("other"), sheet);
  psSECTION s = loader->LoadText(dsSTRING("a = #consts.speed\nb = [#consts.nested.v 1]\n"), "m", "", "m.ps");
  ASSERT_FALSE(s.IsNull()) << Error();
  EXPECT_EQ(s.GetInt("a", 0), 12);
  EXPECT_EQ(s.GetArray("b").GetInt(0, 0), 3);
  EXPECT_TRUE(loader->LoadText(dsSTRING("a = #consts.none\n"), "m", "", "m.ps").IsNull());
  EXPECT_NE(Error().find("undefined macro reference '#consts.none'"), std::string::npos) << Error();
  loader->RemoveMacroSheet(consts);
  EXPECT_TRUE(loader->ResolveMacroReference("consts.speed").IsEmpty());
  EXPECT_FALSE(loader->ResolveMacroReference("other.speed").IsEmpty());
}

TEST(DsStrIdStream, WritesAndReadsAndRefusesBadLengths) {
  apMEM_STREAM s;
  ASSERT_TRUE(s.Create(64, apSTREAM_READ | apSTREAM_WRITE));
  dsWriteCStr(s, "abc");
  dsWriteCStr(s, nullptr);
  int32_t withNul = 5;
  apStreamWrite(withNul, &s);
  s.Write("ab\0cd", 5);
  dsSTRID id = dsStrIdFromCStr("xyz");
  dsGetStrIdSerializer()->Write(&id, s);
  s.SeekTo(0);
  EXPECT_EQ(s.GetSize(), 4 + 3 + 4 + 9 + 7);
  EXPECT_EQ(dsReadStrId(s), dsStrIdFromCStr("abc"));
  EXPECT_FALSE(dsReadStrId(s).IsSet());
  EXPECT_EQ(dsReadStrId(s), dsStrIdFromCStr("ab"));
  dsSTRID back;
  dsGetStrIdSerializer()->Read(&back, s);
  EXPECT_EQ(back, id);
  EXPECT_TRUE(dsGetStrIdSerializer()->IsSet(&id));
  dsSTRID empty;
  EXPECT_FALSE(dsGetStrIdSerializer()->IsSet(&empty));

  apMEM_STREAM bad;
  ASSERT_TRUE(bad.Create(64, apSTREAM_READ | apSTREAM_WRITE));
  int32_t negative = -1;
  apStreamWrite(negative, &bad);
  uint16_t tooLong = 500;
  apStreamWrite(tooLong, &bad);
  bad.SeekTo(0);
  EXPECT_FALSE(dsReadStrId(bad).IsSet());
  EXPECT_TRUE(bad.HasError());
  bad.SeekTo(4);
  EXPECT_FALSE(dsReadStrId16(bad).IsSet());
}

}  // namespace
