// The ".ps" parser: the worked examples, numbers, strings, lists, directives,
// parent links, the legacy line format and every failure message.
#include <gtest/gtest.h>

#include "common/ap/ps/ps_parser.h"
#include "common/ap/ps/ps_section.h"

namespace {

struct Result {
  bool ok;
  psSECTION root;
  std::string error;
  int32_t line;
};

Result ParseText(const std::string &text, std::initializer_list<const char *> defined = {}) {
  Result r;
  r.root.Create();
  psLEXER lx;
  dsARRAY<dsSTRING> names;
  for (const char *n : defined) names.Add(dsSTRING(n));
  r.ok = psParseText(lx, text.data(), text.data() + text.size(), r.root, names);
  r.error = lx.error.CStr();
  r.line = lx.line;
  return r;
}

psSECTION Ok(const std::string &text) {
  Result r = ParseText(text);
  EXPECT_TRUE(r.ok) << text << "\n-> " << r.error;
  return r.root;
}

const psTYPE_INFO *TypeAt(const psSECTION &s, const char *path) { return s.Find(path).GetType(); }

TEST(PsParser, FirstWorkedExample) {
  psSECTION root = Ok(
      "// window settings\n"
      "window { width = 1280; height = 720 }\n"
      "title = \"Main \\\"menu\\\"\"\n"
      "flags = yes, OFF, True\n"
      "sizes = [1 2.5 50%]\n"
      "a b = 3\n");
  EXPECT_EQ(root.GetInt("window.width", 0), 1280);
  EXPECT_EQ(root.GetInt("window.height", 0), 720);
  EXPECT_STREQ(root.GetString("title", "").CStr(), "Main \"menu\"");
  psARRAY flags = root.GetArray("flags");
  ASSERT_EQ(flags.GetCount(), 3);
  const uint8_t styles[] = {1, 2, 0};
  const bool values[] = {true, false, true};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(flags.RefAt(i).IsType(psTypePsBool()));
    EXPECT_EQ(flags.RefAt(i).As<psBOOL_PAYLOAD>().style, styles[i]);
    EXPECT_EQ(flags.RefAt(i).As<psBOOL_PAYLOAD>().value, values[i]);
  }
  psARRAY sizes = root.GetArray("sizes");
  ASSERT_EQ(sizes.GetCount(), 3);
  EXPECT_TRUE(sizes.RefAt(0).IsType(psTypeInt()));
  EXPECT_EQ(sizes.GetFloat(1, 0), 2.5f);
  EXPECT_TRUE(sizes.RefAt(2).IsType(psTypeFloat()));
  EXPECT_EQ(sizes.GetFloat(2, 0), 0.5f);
  EXPECT_EQ(root.GetInt("a.b", 0), 3);
}

TEST(PsParser, SecondWorkedExampleParentsAndScript) {
  psSECTION root = Ok(
      "base { speed = 5 }\n"
      "fast {\n"
      "   #parent base\n"
      "   speed = 9\n"
      "}\n"
      "slow {\n"
      "   #parent .fast\n"
      "   #no_parent\n"
      "}\n"
      "#kvl_begin\n"
      "init()\n"
      "#kvl_end\n");
  psSECTION fast = root.GetSection("fast");
  psSECTION slow = root.GetSection("slow");
  EXPECT_EQ(fast.GetParentAt(0), root.GetSection("base"));
  EXPECT_EQ(slow.GetParentAt(0), fast);
  EXPECT_TRUE(slow.GetNoParent());
  EXPECT_EQ(slow.GetInt("speed", 0), 9);
  EXPECT_STREQ(root.GetString("#kvl", "").CStr(), "\ninit()");

  Result dup = ParseText("a = 1\na = 2\n");
  EXPECT_FALSE(dup.ok);
  EXPECT_EQ(dup.error, "key \".a\" already exist");
  EXPECT_EQ(dup.line, 2);
}

TEST(PsParser, Numbers) {
  psSECTION r = Ok("a = -7\nb = +7\nc = 7.\nd = .25\ne = 1.5f\nf = 25%\ng = 1e3\nh = -2147483648\n");
  EXPECT_EQ(r.GetInt("a", 0), -7);
  EXPECT_EQ(r.GetInt("b", 0), 7);
  EXPECT_TRUE(TypeAt(r, "c") == psTypeFloat());
  EXPECT_EQ(r.GetFloat("c", 0), 7.0f);
  EXPECT_EQ(r.GetFloat("d", 0), 0.25f);
  EXPECT_EQ(r.GetFloat("e", 0), 1.5f);
  EXPECT_EQ(r.GetFloat("f", 0), 0.25f);
  psARRAY g = r.GetArray("g");
  ASSERT_EQ(g.GetCount(), 2);
  EXPECT_EQ(g.GetInt(0, 0), 1);
  EXPECT_STREQ(g.GetString(1, "").CStr(), "e3");
  EXPECT_EQ(r.GetInt("h", 0), INT32_MIN);
  // A literal outside 32 bits is refused, not wrapped; a float keeps its size.
  Result big = ParseText("x = 2147483648\n");
  EXPECT_FALSE(big.ok);
  EXPECT_EQ(big.error, "integer out of range \"2147483648\"");
  EXPECT_EQ(Ok("x = 99999999999.5\n").GetFloat("x", 0), 99999999999.5f);
}

TEST(PsParser, ListsArraysAndEmptyElements) {
  psSECTION r = Ok(
      "a = 1, 2,\n3\n"
      "b = 1 2\nc = 3\n"
      "x = , 5\n"
      "v1 = [1 2,]\nv2 = []\nv3 = [5]\nv4 = 5\n"
      "m = [1\n [2 3]\n { k = 4 }]\n"
      "a1 = 1; b1 = 2\n"
      "late =\n  5\n");
  EXPECT_EQ(r.GetArray("a").GetCount(), 3);
  EXPECT_EQ(r.GetArray("b").GetCount(), 2);
  EXPECT_EQ(r.GetInt("c", 0), 3);
  psARRAY x = r.GetArray("x");
  ASSERT_EQ(x.GetCount(), 2);
  EXPECT_TRUE(x.RefAt(0).IsEmpty());
  EXPECT_EQ(x.GetInt(1, 0), 5);
  EXPECT_EQ(r.GetArray("v1").GetCount(), 2);
  EXPECT_TRUE(TypeAt(r, "v2") == psTypePsArray());
  EXPECT_EQ(r.GetArray("v2").GetCount(), 0);
  EXPECT_TRUE(TypeAt(r, "v3") == psTypePsArray());
  EXPECT_TRUE(TypeAt(r, "v4") == psTypeInt());
  psARRAY m = r.GetArray("m");
  ASSERT_EQ(m.GetCount(), 3);
  EXPECT_EQ(m.GetArray(1).GetInt(1, 0), 3);
  EXPECT_EQ(m.GetSection(2).GetInt("k", 0), 4);
  EXPECT_EQ(r.GetInt("a1", 0), 1);
  EXPECT_EQ(r.GetInt("b1", 0), 2);
  EXPECT_EQ(r.GetInt("late", 0), 5);
}

TEST(PsParser, StringsWordsAndBools) {
  psSECTION r = Ok(
      "q = \"a\\tb\"\n"
      "blk = <<<  line1\n\\tx>>>\n"
      "utf = \"\xc3\xa9t\xc3\xa9\" // caf\xc3\xa9\n"
      "yes = yes\n"
      "quoted = \"yes\"\n"
      "\"spaced key\" = 1\n"
      "path = a|b*c%\n");
  EXPECT_STREQ(r.GetString("q", "").CStr(), "a\tb");
  EXPECT_STREQ(r.GetString("blk", "").CStr(), "  line1\n\tx");
  EXPECT_STREQ(r.GetString("utf", "").CStr(), "\xc3\xa9t\xc3\xa9");
  EXPECT_TRUE(TypeAt(r, "yes") == psTypePsBool());  // a bool as a value, a string as a key
  EXPECT_TRUE(TypeAt(r, "quoted") == psTypeString());
  EXPECT_EQ(r.GetInt("spaced key", 0), 1);
  EXPECT_STREQ(r.GetString("path", "").CStr(), "a|b*c%");
  // Anonymous sections are all kept, in order, under the empty key.
  psSECTION anon = Ok("{ a = 1 }\n{ a = 2 }\n");
  ASSERT_EQ(anon.GetCount(), 2);
  EXPECT_EQ(anon.GetValueAt(1).AsSection().GetInt("a", 0), 2);
  // A NUL byte ends the text.
  std::string withNul("a = 1\n", 6);
  withNul += std::string("\0b = }", 6);
  EXPECT_TRUE(ParseText(withNul).ok);
}

TEST(PsParser, FailureMessages) {
  struct Row {
    const char *text;
    const char *error;
    int32_t line;
  } rows[] = {
      {"a = ", "no values found", 1},
      {"a = \"x\ty\"", "no closing '\"'", 1},
      {"a = \"abc", "no closing '\"'", 1},
      {"a = <<<abc", "no closing '>>>'", 1},
      {"1x = 2", "unexpected token \"1\"", 1},
      {"a\n{ }", "unexpected token \"\n\"", 2},
      {"a = 1 b = 2", "unexpected token \"=\"", 1},
      {"a = [1 2", "closing ']' not found", 1},
      {"a = [1 ;]", "closing ']' not found", 1},
      {"a { b = 1", "closing '}' not found", 1},
      {"a = caf\xc3\xa9", "unknown token \"\xc3\xa9\"...", 1},
      {"a = -", "unknown token \"-\"...", 1},
      {"/* open\n\n", "unexpected EOF", 3},
      {"# parent x", "unexpected token \" \", waiting cmd name", 1},
      {"s {\n#parent\n}", "unexpected token \"\n\", waiting parent section", 3},
      {"#kvl_begin\n x #kvl_end\n", "no #kvl_end found", 1},
      {"#bogus", "unknown command \"bogus\"", 1},
      {"s { #parent nothere }", "can't find parent \"nothere\" for section .s", 1},
      {"s { #parent .nothere }", "can't find parent \"nothere\" for section .s", 1},
      {"a { b = 1; b = 2 }", "key \".b\" already exist", 1},
      {"a = #m.x", "undefined macro reference '#m.x'", 1},
      {"#endif\n#ifdef X\n#endif", "preprocessor: Unexpected #endif", 1},
      {"a = 1\n#else\n", "unknown command \"else\"", 2},
      {"a..b = 1", "invalid key \".a..b\"", 1},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.text);
    Result r = ParseText(row.text);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, row.error);
    EXPECT_EQ(r.line, row.line);
  }
}

TEST(PsParser, DirectivesAndTheLexerEdges) {
  // A parent named further down, script blocks and their line counting.
  Result r = ParseText(
      "s { #parent later\n}\n"
      "later { v = 1 }\n"
      "t {\n#kvl_begin\ncode\n  x #kvl_end\n  #kvl_end\n}\n"
      "bad = 1 2 +\n");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.line, 10);  // the line count survived the jump over the script block
  psSECTION ok = Ok("s { #parent later\n}\nlater { v = 1 }\nt {\n#kvl_begin\ncode\n  x #kvl_end\n  #kvl_end\n}\n");
  EXPECT_EQ(ok.GetInt("s.v", 0), 1);
  EXPECT_STREQ(ok.GetString("t.#kvl", "").CStr(), "\ncode\n  x #kvl_end");
  psSECTION kvl = Ok("a = 1\n#kvl rest { of = text\n");
  EXPECT_STREQ(kvl.GetString("#kvl", "").CStr(), " rest { of = text\n");
  // Conditionals take the configuration names.
  Result cond = ParseText("#ifdef _PC\na = 1\n#else\na = 2\n#endif\n", {"_PC"});
  EXPECT_TRUE(cond.ok);
  EXPECT_EQ(cond.root.GetInt("a", 0), 1);
  // Skipped branches vanish from the parsed text, but errors still name the
  // line as written.
  Result skipped = ParseText("#ifdef X\na = 1\nb = 2\n#endif\nc = 3\nd = ]\n#ifdef _PC\ne = 1\n#endif\n", {"_PC"});
  EXPECT_FALSE(skipped.ok);
  EXPECT_EQ(skipped.error, "no values found");
  EXPECT_EQ(skipped.line, 6);
  Result taken = ParseText("#ifdef _PC\na = 1\n#else\nb = 2\n#endif\nc = }\n", {"_PC"});
  EXPECT_FALSE(taken.ok);
  EXPECT_EQ(taken.line, 6);
  // An unclosed comment after "#" is reported with its own text only: the
  // byte after the text's end is never read into the message.
  const std::string padded = "#/**X";
  Result unclosed = ParseText(padded.substr(0, 4));
  psSECTION root;
  root.Create();
  psLEXER lx;
  EXPECT_FALSE(psParseText(lx, padded.data(), padded.data() + 4, root, dsARRAY<dsSTRING>()));
  EXPECT_EQ(std::string(lx.error.CStr()), "unexpected token \"/**\", waiting cmd name");
  EXPECT_EQ(unclosed.error, "unexpected token \"/**\", waiting cmd name");
  // A lone CR ends a line at the very end of the text without stepping past it.
  EXPECT_EQ(Ok("a = 1\r").GetInt("a", 0), 1);
  EXPECT_EQ(Ok("a = 1\r\nb = 2\r\n").GetInt("b", 0), 2);
}

TEST(PsParser, LegacyLineFormat) {
  psSECTION r = Ok(
      "[main]\r\n"
      "; comment\r\n"
      "speed = 5\r\n"
      "speed = 6\r\n"
      "name = \"door\"\r\n"
      "bare line\r\n"
      "[a.b]\r\n"
      "x=1\r\n"
      "[#kvl]\r\n"
      "script text\r\n");
  psSECTION main = r.GetSection("main");
  EXPECT_TRUE(main.Find("speed").IsType(psTypePsOld()));
  EXPECT_EQ(main.GetInt("speed", 0), 6);
  EXPECT_STREQ(main.GetString("name", "").CStr(), "door");
  EXPECT_FALSE(main.GetKeyAt(2).IsSet());  // a line without "=" is a value under the empty key
  EXPECT_STREQ(main.GetValueAt(2).As<dsSTRING>().CStr(), "bare line");
  psSECTION ab = r.GetSection("a.b");
  EXPECT_STREQ(ab.GetName().CStr(), "a_b");
  EXPECT_EQ(ab.GetOwner(), r);
  EXPECT_STREQ(r.GetString("#kvl", "").CStr(), "script text\r\n");

  // Bare LF line ends split lines the same way.
  psSECTION lf = Ok("[main]\nspeed = 5\n[other]\nx = 1\n");
  EXPECT_EQ(lf.GetInt("main.speed", 0), 5);
  EXPECT_EQ(lf.GetInt("other.x", 0), 1);

  Result noRight = ParseText("[main\r\n");
  EXPECT_EQ(noRight.error, "(old format) No right bracket at line [main");
  Result noLeft = ParseText("[a]\r\n");
  EXPECT_TRUE(noLeft.ok);
  Result before = ParseText("[\r\n");
  EXPECT_FALSE(before.ok);
}

}  // namespace
