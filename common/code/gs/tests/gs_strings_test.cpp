// The string table: the file reader's rules (byte-order mark, comments,
// quoting, escapes, duplicates, platform variants), the table's editing and
// lookups, language switches and literal texts.
#include <gtest/gtest.h>

#include <string>

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ds/ds_json.h"
#include "gs/strings/gs_strings.h"
#include "kvl/runtime/kvl_runtime.h"
#include "testing/log_capture.h"
#include "testing/test_temp_dir.h"

namespace {

// The bytes of a UTF-16LE file; bom false leaves the byte-order mark out.
std::string Utf16File(const std::u16string &text, bool bom = true) {
  std::string out;
  if (bom) out += "\xFF\xFE";
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

std::u16string Text(const gsSTRINGS &s, const char *name) { return s.GetText(s.FindId(name)); }

void LoadText(gsSTRINGS &s, const std::u16string &text, bool bom = true) {
  std::string bytes = Utf16File(text, bom);
  s.LoadFromBytes(reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<int32_t>(bytes.size()));
}

class StringsTest : public StartedLogFixture {
protected:
  void TearDown() override {
    apCfgVars::Language.ResetToDefault();
    apCfgVars::Language_Language.ResetToDefault();
    apCfgVars::Language_Default.ResetToDefault();
    apCfgVars::Language_DefaultShort.ResetToDefault();
    gsStringsSet(nullptr);
    StartedLogFixture::TearDown();
  }
  std::vector<std::string> Warnings() {
    std::vector<std::string> out;
    for (const CapturedRecord &r : Logged())
      if (r.category == "game/strings") out.push_back(r.text);
    return out;
  }
};

TEST_F(StringsTest, ConstructedTableHoldsTheEmptyTextAndTheEmptyName) {
  gsSTRINGS s;
  EXPECT_FALSE(s.IsLoaded());
  EXPECT_EQ(s.GetIdCount(), 2);
  EXPECT_EQ(s.FindId(""), 1);
  EXPECT_EQ(s.FindId("missing"), 0);
  EXPECT_EQ(std::u16string(s.GetText(0)), u"");
  EXPECT_EQ(std::u16string(s.GetText(-4)), u"");  // outside the table: empty
  EXPECT_EQ(std::u16string(s.GetText(99)), u"");
}

TEST_F(StringsTest, LineRulesOfTheFileFormat) {
  gsSTRINGS s;
  LoadText(s,
           u"; a comment line\r\n"
           u"\r\n\n"
           u"PLAIN Hello world\r\n"
           u"  QUOTED \"Hello  world\" trailing ignored\n"
           u"ESC \"a\\\"b\\\\c\\nd\"\n"
           u"HEX \\041\\0263z\n"
           u"\"SPACE ID\" spaced\r"
           u"last_line_without_end text");
  EXPECT_TRUE(s.IsLoaded());
  EXPECT_EQ(Text(s, "plain"), u"Hello");  // unquoted text ends at the space; case is folded
  EXPECT_EQ(Text(s, "QUOTED"), u"Hello  world");
  EXPECT_EQ(Text(s, "ESC"), u"a\"b\\c\nd");
  EXPECT_EQ(Text(s, "HEX"), u"A\x263z");
  EXPECT_EQ(Text(s, "SPACE ID"), u"spaced");
  EXPECT_EQ(Text(s, "last_line_without_end"), u"text");
  EXPECT_EQ(s.FindId("; a"), 0);
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(StringsTest, MalformedAndNonAsciiLinesAreReportedAndSkipped) {
  gsSTRINGS s;
  LoadText(s,
           u"BAD_ESCAPE \"a\\qb\"\n"
           u"TRAILING text\\\n"
           u"HEX_AT_END text\\012\n"
           u"HEX_TOO_BIG \\0123456x\n"
           u"ID\u00e9 text\n"
           u"GOOD fine\n");
  EXPECT_EQ(s.FindId("BAD_ESCAPE"), 0);
  EXPECT_EQ(s.FindId("TRAILING"), 0);
  EXPECT_EQ(s.FindId("HEX_AT_END"), 0);
  EXPECT_EQ(s.FindId("HEX_TOO_BIG"), 0);
  EXPECT_EQ(Text(s, "GOOD"), u"fine");
  std::vector<std::string> w = Warnings();
  ASSERT_EQ(w.size(), 5u);
  EXPECT_EQ(w[0], "GS_STRINGS: Bad string format for id \"BAD_ESCAPE \"a\\qb\"\"");
  EXPECT_EQ(w[4], "GS_STRINGS: Bad id in string \"ID\xC3\xA9 text\"");
}

TEST_F(StringsTest, DuplicatesKeepTheFirstTextWhateverTheCase) {
  gsSTRINGS s;
  LoadText(s, u"Greeting first\ngreeting second\n");
  EXPECT_EQ(Text(s, "GREETING"), u"first");
  EXPECT_EQ(Warnings(), std::vector<std::string>{"Duplicate string id 'greeting'"});
}

TEST_F(StringsTest, PlatformVariants) {
  struct CASE {
    const char16_t *file;
    const char *id;
    const char16_t *text;
    int duplicates;
  } cases[] = {
      {u"OK_PC pc\nOK plain\n", "OK", u"pc", 1},        // PC line first: the plain line is a duplicate
      {u"OK plain\nOK_PC pc\n", "OK", u"pc", 0},        // PC line second: replaces the text
      {u"OK plain\nOK_PC \"\"\n", "OK", u"plain", 0},   // an empty PC text is ignored
      {u"OK_PS ps\nOK_XB xb\nOK_SW sw\n", "OK", u"", 0},  // other platforms leave no trace
      {u"_PC short\n", "_PC", u"short", 0},             // the ending alone is an ordinary id
  };
  for (const CASE &c : cases) {
    gsSTRINGS s;
    LoadText(s, c.file);
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Text(s, c.id), c.text);
    EXPECT_EQ(s.FindId("OK_PS"), 0);
    EXPECT_EQ(s.FindId("OK_PC"), 0);
    int duplicates = 0;
    for (const std::string &w : Warnings()) duplicates += w.rfind("Duplicate", 0) == 0;
    EXPECT_EQ(duplicates, c.duplicates);
    capture->records.clear();
  }
}

TEST_F(StringsTest, FileWithoutByteOrderMarkOrWithOddLengthIsSafe) {
  gsSTRINGS s;
  LoadText(s, u"ID text\n", false);
  EXPECT_FALSE(s.IsLoaded());
  EXPECT_TRUE(Warnings().empty());

  std::string bytes = Utf16File(u"ID text");
  bytes += '\x41';  // a stray last byte
  s.LoadFromBytes(reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(Text(s, "ID"), u"text");
  s.LoadFromBytes(reinterpret_cast<const uint8_t *>("\xFF"), 1);
  s.LoadFromBytes(nullptr, 10);
}

TEST_F(StringsTest, LongIdsAreCutAndLongLinesRead) {
  gsSTRINGS s;
  std::u16string id(300, u'K'), text(5000, u'x');
  LoadText(s, id + u" " + text + u"\n");
  EXPECT_EQ(s.FindId(std::string(300, 'K').c_str()), 0);
  EXPECT_EQ(Text(s, std::string(255, 'K').c_str()), text);
}

TEST_F(StringsTest, RemoveShiftsPoolsAndTheIdKeepsTheEmptyText) {
  gsSTRINGS s;
  int32_t a = s.Add("A", u"alpha");
  int32_t b = s.Add("B", u"beta");
  int32_t c = s.Add("C", u"gamma");
  EXPECT_EQ(s.Add("b", u"again"), 0);
  s.Remove("b");
  EXPECT_EQ(s.FindId("B"), 0);
  EXPECT_EQ(std::u16string(s.GetText(b)), u"");
  EXPECT_EQ(std::u16string(s.GetText(a)), u"alpha");
  EXPECT_EQ(std::u16string(s.GetText(c)), u"gamma");
  EXPECT_EQ(s.FindId("C"), c);
  s.Remove("C");
  s.Remove("A");
  // Trailing textless ids are trimmed, never the empty name's id.
  EXPECT_EQ(s.GetIdCount(), 2);
  EXPECT_EQ(s.FindId(""), 1);
  EXPECT_EQ(s.GetKeyPoolSize(), 1);
  EXPECT_EQ(s.GetTextPoolSize(), 1);
  int32_t d = s.Add("D", u"delta");
  EXPECT_EQ(d, 2);
  EXPECT_EQ(s.FindId(""), 1);
}

TEST_F(StringsTest, CopyTextAndNarrowing) {
  gsSTRINGS s;
  int32_t id = s.Add("X", u"abcdef");
  char16_t buf[4];
  s.CopyText(id, buf, 4);
  EXPECT_EQ(std::u16string(buf), u"abc");
  char narrow[8];
  EXPECT_FALSE(gsStringsToNarrow(u"a\u00e9bcdefghij", narrow, sizeof(narrow), '?'));
  EXPECT_STREQ(narrow, "a?bcdef");
  dsSTRING n;
  EXPECT_TRUE(gsStringsToNarrowString(u"plain", n, '?'));
  EXPECT_EQ(n, "plain");
  dsWSTRING w;
  gsStringsFromUtf8("\xC3\xA9t\xC3\xA9", w);
  EXPECT_EQ(std::u16string(w.CStr()), u"\u00e9t\u00e9");
  gsStringsToUtf8(w.CStr(), n);
  EXPECT_EQ(n, "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(s.FindIdFormatted("%s", "x"), id);
}

TEST_F(StringsTest, LiteralsAreEnteredOnceAndSurviveAReset) {
  gsSTRINGS s;
  s.Add("MENU", u"Menu");
  EXPECT_EQ(s.MakeLiteral("not an id", "NO_TRANSLATE_"), "not an id");
  EXPECT_EQ(s.MakeLiteral("caf\xC3\xA9", "NO_TRANSLATE_"), "caf\xC3\xA9");
  EXPECT_EQ(s.MakeLiteral("MENU", "NO_TRANSLATE_"), "NO_TRANSLATE_MENU");
  int32_t id = s.FindId("NO_TRANSLATE_MENU");
  EXPECT_EQ(std::u16string(s.GetText(id)), u"MENU");
  int32_t count = s.GetIdCount();
  EXPECT_EQ(s.MakeLiteral("MENU", "NO_TRANSLATE_"), "NO_TRANSLATE_MENU");
  EXPECT_EQ(s.GetIdCount(), count);
  s.Reset(true);
  EXPECT_EQ(s.FindId("MENU"), 0);
  EXPECT_EQ(Text(s, "NO_TRANSLATE_MENU"), u"MENU");
  s.Reset(false);
  EXPECT_EQ(s.FindId("NO_TRANSLATE_MENU"), 0);
}

TEST_F(StringsTest, LanguagesAndFiles) {
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("strings_english.str", Utf16File(u"HELLO Hello\n")));
  ASSERT_TRUE(dir.Write("strings_french.str", Utf16File(u"HELLO Bonjour\n")));
  apCfgVars::Language.SetFromJson(dsJSON::Parse(
      R"({"english": "strings_english.str", "french": "strings_french.str", "german": "strings_german.str"})",
      nullptr));
  apCfgVars::Language_Language.SetFromJson(dsJSON::MakeString("klingon"));
  apCfgVars::Language_Default.SetFromJson(dsJSON::MakeString("english"));
  apCfgVars::Language_DefaultShort.SetFromJson(dsJSON::MakeString("en"));

  gsSTRINGS s;
  s.folder = dsSTRING(dir.Path().c_str());
  EXPECT_EQ(s.Load(""), gsSTRINGS_OK);
  EXPECT_EQ(Text(s, "HELLO"), u"Hello");
  EXPECT_EQ(s.GetLanguage(false), "english");
  EXPECT_EQ(s.GetLanguage(true), "en");
  EXPECT_EQ(gsStringsGet(), &s);  // the first table loaded becomes the current one
  EXPECT_EQ(Warnings(), std::vector<std::string>{"Cannot find strings for locale klingon, defaulting to english"});

  EXPECT_EQ(s.SetLanguage("french"), gsSTRINGS_OK);
  EXPECT_EQ(Text(s, "HELLO"), u"Bonjour");
  // A language without a member reloads the current language's file.
  EXPECT_EQ(s.SetLanguage("elvish"), gsSTRINGS_OK);
  EXPECT_EQ(Text(s, "HELLO"), u"Hello");
  // A named file that is missing: a warning and an empty table.
  EXPECT_EQ(s.SetLanguage("german"), gsSTRINGS_CANT_OPEN);
  EXPECT_FALSE(s.IsLoaded());
  EXPECT_EQ(Warnings().back(), "GS_STRINGS: Can't load from file 'strings_german.str'");
}

TEST_F(StringsTest, InitRunsPreStringsCallablesOnceAndKeepsALoadedTable) {
  static int calls = 0;
  calls = 0;
  gsGetPreStringsCallables().Clear();
  gsGetPreStringsCallables().Add([] {
    ++calls;
    gsGetPreStringsCallables().Add([] { calls += 10; });  // added while running: still called
  });
  EXPECT_TRUE(gsStringsInit());
  ASSERT_NE(gsStringsGet(), nullptr);
  EXPECT_EQ(calls, 11);
  gsStringsAdd("KEEP", u"k");
  gsGetPreStringsCallables().Clear();
  gsGetPreStringsCallables().Add([] { calls = -1; });
  EXPECT_TRUE(gsStringsInit());  // loaded: no callables, no reload
  EXPECT_EQ(calls, 11);
  EXPECT_EQ(std::u16string(gsStringsGetText(gsStringsFindId("KEEP"))), u"k");
  gsGetPreStringsCallables().Clear();
  gsStringsDone();
  EXPECT_EQ(gsStringsGet(), nullptr);
  EXPECT_EQ(gsStringsFindId("KEEP"), 0);
}

}  // namespace

// SetString: the script global bound by the start-up step, and the setter
// behind it.
TEST_F(StringsTest, SetStringFromScriptsReplacesOrAddsTexts) {
  ASSERT_TRUE(kvlSystemInit());
  kvlSYSTEM *sys = kvlGetSystem();
  // Declared as a script module would, before the step registers its binder.
  kvlNATIVE_FUNCTION *fn = nullptr;
  sys->GetGlobalClass()->AddNativeFunction("SetString", gsSTRINGS_SET_NATIVE_HASH, &fn);
  kvlFUNC_DECL *decl = new kvlFUNC_DECL(dsStrIdFromCStr("SetString"));
  kvlTYPE_INFO stringType;
  stringType.InitString();
  decl->AddArgument("id", stringType);
  decl->AddArgument("text", stringType);
  fn->SetDecl(decl);
  sys->AddPendingFunction(gsSTRINGS_SET_NATIVE_HASH, fn, sys->GetPendingModule("strings"));
  sys->CommitLinked();
  gsSTRINGS *table = new gsSTRINGS;
  gsStringsSet(table);
  LoadText(*table, u"TITLE Old\r\nOTHER x\r\n");
  ASSERT_TRUE(gsStringsInit());
  ASSERT_EQ(fn->thunk, gsStringsSetNative);

  kvlOBJ_REF self = sys->GetMainContext()->GetGlobalObject();
  const int32_t index = sys->GetGlobalClass()->FindMemberByHash(gsSTRINGS_SET_NATIVE_HASH);
  auto call = [&](std::initializer_list<const char *> texts) {
    std::vector<kvlVAL> args(texts.size());
    int32_t i = 0;
    for (const char *t : texts) args[i++].SetString(t);
    return self->CallFunction(index, int32_t(args.size()), args.data());
  };
  const char16_t *before = table->GetText(table->FindId("title"));
  EXPECT_EQ(std::u16string(before), u"Old");
  ASSERT_FALSE(call({"title", "Caf\xC3\xA9"}));  // any letter case names the id
  EXPECT_EQ(Text(*table, "TITLE"), u"Caf\u00E9");
  ASSERT_FALSE(call({"NEW_ID", "added"}));
  EXPECT_EQ(Text(*table, "new_id"), u"added");
  ASSERT_FALSE(call({"OTHER", "bad \xC3"}));  // cut UTF-8 sequence: kept, empty
  EXPECT_NE(table->FindId("OTHER"), 0);
  EXPECT_EQ(Text(*table, "OTHER"), u"");
  ASSERT_FALSE(call({"", "x"}));  // the table's own empty name stays where it is
  EXPECT_EQ(table->FindId(""), 1);
  EXPECT_EQ(Text(*table, ""), u"");

  EXPECT_TRUE(call({"TITLE", "a", "b"}));
  EXPECT_NE(std::string(kvlGetNativeError().message.CStr()).find("Arguments provided 3, expected 2"),
            std::string::npos);
  EXPECT_EQ(Text(*table, "TITLE"), u"Caf\u00E9");
  kvlVAL mixed[2];
  mixed[0].SetString("TITLE");
  mixed[1].SetInt(5);
  EXPECT_TRUE(self->CallFunction(index, 2, mixed));
  EXPECT_EQ(Text(*table, "TITLE"), u"Caf\u00E9");

  // Without a table nothing happens and nothing is raised.
  gsStringsSet(nullptr);
  EXPECT_FALSE(call({"TITLE", "z"}));
  gsStringsSet(table);
  gsStringsDone();
  kvlSystemDone();
}

TEST_F(StringsTest, SetStringDeclaredWrongIsReportedAtBinding) {
  ASSERT_TRUE(kvlSystemInit());
  kvlSYSTEM *sys = kvlGetSystem();
  ASSERT_TRUE(gsStringsInit());
  kvlNATIVE_FUNCTION *fn = nullptr;
  sys->GetGlobalClass()->AddNativeFunction("SetString", gsSTRINGS_SET_NATIVE_HASH, &fn);
  kvlFUNC_DECL *decl = new kvlFUNC_DECL(dsStrIdFromCStr("SetString"));
  kvlTYPE_INFO stringType, intType;
  stringType.InitString();
  intType.InitInt();
  decl->AddArgument("id", stringType);
  decl->AddArgument("n", intType);
  fn->SetDecl(decl);
  sys->AddPendingFunction(gsSTRINGS_SET_NATIVE_HASH, fn, sys->GetPendingModule("strings"));
  sys->CommitLinked();
  bool reported = false;
  for (const CapturedRecord &r : Logged())
    reported |= r.text == "Argument 'n' type mismatch while binding function '__global.SetString(id : string, n : int) : void'\n"
                          "C++ = dsSTRING, KVL = int";
  EXPECT_TRUE(reported);
  gsStringsDone();
  kvlSystemDone();
}
