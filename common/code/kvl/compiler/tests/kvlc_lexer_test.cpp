// The lexer and preprocessor: one table of sources and the tokens (or the
// diagnostic) they give, then the positions that directives and comments set.
#include "kvl/compiler/tests/kvlc_test_util.h"

namespace {

struct LEXED {
  explicit LEXED(const std::string &source) : text(source), stream(dsStrIdFromCStr("m"), text.c_str(), int32_t(text.size())) {
    reporter.handler = &handler;
    stream.reporter = &reporter;
    ok = kvlTokenize(stream);
  }
  // Token descriptions separated by spaces; @line after each when asked.
  std::string Tokens(bool lines = false) const {
    std::string out;
    for (const kvlTOKEN &t : stream.tokens) {
      if (!out.empty()) out += " ";
      out += t.Describe().CStr();
      if (lines) out += "@" + std::to_string(t.position.line);
    }
    return out;
  }
  std::string text;
  RECORDING_HANDLER handler;
  kvlDIAG_REPORTER reporter;
  kvlTOKEN_STREAM stream;
  bool ok = false;
};

struct LEX_CASE {
  const char *source;
  const char *tokens;  // expected Describe() texts, or "" when an error is expected
  const char *diag;    // the expected diagnostics, "" for none
};

const LEX_CASE kCases[] = {
    // Shape of the stream
    {"", "EOF", ""},
    {"// only a comment", "EOF", ""},
    {"a", "IDENTIFIER(a) EOL EOF", ""},
    {"a\n", "IDENTIFIER(a) EOL EOF", ""},
    {"a\n\nb", "IDENTIFIER(a) EOL EOL IDENTIFIER(b) EOL EOF", ""},
    {"a \\\n b", "IDENTIFIER(a) IDENTIFIER(b) EOL EOF", ""},
    {"a \\\r\n b", "IDENTIFIER(a) IDENTIFIER(b) EOL EOF", ""},
    {"a \\ b", "", "501: unexpected character ' ' after line continuation character"},
    {"a\0b", "IDENTIFIER(a) EOL EOF", ""},
    // Words
    {"speed_2 a|b _x", "IDENTIFIER(speed_2) IDENTIFIER(a|b) IDENTIFIER(_x) EOL EOF", ""},
    {"|a", "", "501: unknown char '|'"},
    {"end func event override handle delegate const parent this if else elif and or not is as break continue",
     "end func event override handle delegate const parent this if else elif and or not is as break continue EOL EOF", ""},
    {"return assert var for in to downto while repeat until null new enum import native abstract class property",
     "return assert var for in to downto while repeat until null new enum import native abstract class property EOL EOF",
     ""},
    {"End TRUE true false", "IDENTIFIER(End) IDENTIFIER(TRUE) BOOLEAN(true) BOOLEAN(false) EOL EOF", ""},
    {"$this $obj_1 $9lives", "OBJECT_IDENTIFIER(this) OBJECT_IDENTIFIER(obj_1) OBJECT_IDENTIFIER(9lives) EOL EOF", ""},
    {"$", "", "501: trying to read beneath end of script"},
    // Numbers
    {"0x1F 0x 010 42", "INT(0x1F) INT(0x) INT(010) INT(42) EOL EOF", ""},
    {".5 1. 1e5 2.5E-3 1.e2", "FLOAT(.5) FLOAT(1.) FLOAT(1e5) FLOAT(2.5E-3) FLOAT(1.e2) EOL EOF", ""},
    {"12ab", "INT(12) IDENTIFIER(ab) EOL EOF", ""},
    {"1e", "", "501: Wrong scientific notation syntax"},
    {"1e+", "", "501: Wrong scientific notation syntax"},
    {"a.b", "IDENTIFIER(a) . IDENTIFIER(b) EOL EOF", ""},
    // Punctuation and operators
    {"( ) [ ] , . : ;", "( ) [ ] , . : ; EOL EOF", ""},
    {"+= -= *= /= %= + - * / %", "+= -= *= /= %= + - * / % EOL EOF", ""},
    {"== = != > < >= <= => ! not", "== = != > < >= <= => not not EOL EOF", ""},
    {"a{", "", "501: unknown char '{'"},
    {"a & b", "", "501: unknown char '&'"},
    {"\xc3\xa9", "", "501: unknown char '\xc3'"},
    // Strings
    {"\"hi\"", "STRING(hi) EOL EOF", ""},
    {"\"a\" \"b\"  \"c\"", "STRING(abc) EOL EOF", ""},
    {"\"a\" \\\n   \"b\"", "STRING(ab) EOL EOF", ""},
    {"\"a\"\n\"b\"", "STRING(a) EOL STRING(b) EOL EOF", ""},
    {"\"\\65\\066x\"", "STRING(ABx) EOL EOF", ""},
    {"\"\\1234\"", "STRING({4) EOL EOF", ""},
    {"\"\\\"\\%\\'\\\\\"", "STRING(\"%'\\) EOL EOF", ""},
    {"\"\\q\"", "STRING(_q) EOL EOF", "502: Unknown escape sequence"},
    {"\"ab\\\ncd\"", "STRING(abcd) EOL EOF", ""},
    {"\"ab", "", "501: unfinished string (missed '\"'?) ab"},
    {"\"ab\ncd\"", "", "501: unfinished string (missed '\"'?) ab"},
    // Comments
    {"a // b\nc", "IDENTIFIER(a) EOL IDENTIFIER(c) EOL EOF", ""},
    {"a /* b */ c", "IDENTIFIER(a) IDENTIFIER(c) EOL EOF", ""},
    {"/*/ still comment */ x", "IDENTIFIER(x) EOL EOF", ""},
    {"/* a /* b */ c */", "IDENTIFIER(c) * / EOL EOF", ""},
    {"x /* open", "", "501: no finishing */ for comment block started at m (1)"},
    // Directives
    {"#region any words here\na\n#endregion\n", "EOL IDENTIFIER(a) EOL EOL EOF", ""},
    {"#region r\na\n", "", "501: Unclosed region found, expecting command 'endregion'"},
    {"#endregion\n", "", "501: Unexpected 'endregion' command, no opened regions"},
    {"#ifdef NOT_DEFINED anywhere\na\n#endif whatever\n", "EOL IDENTIFIER(a) EOL EOL EOF", ""},
    {"#lines 3\n", "", "501: Unknown command '#lines'"},
    {"#line 10 x\n", "", "501: Unexpected symbol 'x' after command"},
    {"#line\n", "", "501: Unexpected symbol '\n' while processing command 'line' parameters"},
    {"#line 2.5\n", "", "501: Wrong parameter '2.5' at command 'line'"},
    {"#file x\n", "", "501: Unexpected symbol 'x' while processing command 'file' parameters, expected \"<string>\""},
    {"#file\n", "", "501: Unexpected symbol '\n' while processing command 'file' parameters"},
    {"#", "", "501: trying to read beneath end of script"},
};

TEST(KvlcLexer, TableOfCases) {
  for (const LEX_CASE &c : kCases) {
    // The one source with an embedded NUL is written with its length.
    LEXED lx(&c == &kCases[8] ? std::string("a\0b", 3) : std::string(c.source));
    SCOPED_TRACE(c.source);
    std::string diags;
    for (const std::string &t : lx.handler.Texts()) diags += (diags.empty() ? "" : " | ") + t;
    EXPECT_EQ(diags, c.diag);
    if (*c.tokens) {
      EXPECT_TRUE(lx.ok);
      EXPECT_EQ(lx.Tokens(), c.tokens);
    } else {
      EXPECT_FALSE(lx.ok);
      EXPECT_TRUE(lx.reporter.Failed());
    }
  }
}

TEST(KvlcLexer, ValuesOfLiterals) {
  LEXED lx("0x1F 010 1e5 .5 true false 0xFFFFFFFF \"\\t\\n\"");
  ASSERT_TRUE(lx.ok);
  const dsARRAY<kvlTOKEN> &t = lx.stream.tokens;
  EXPECT_EQ(t[0].IntValue(), 31);
  EXPECT_EQ(t[1].IntValue(), 10);
  EXPECT_FLOAT_EQ(t[2].FloatValue(), 100000.0f);
  EXPECT_FLOAT_EQ(t[3].FloatValue(), 0.5f);
  EXPECT_TRUE(t[4].BoolValue());
  EXPECT_FALSE(t[5].BoolValue());
  EXPECT_EQ(t[6].IntValue(), -1);  // hexadecimal literals keep their 32 bits
  EXPECT_STREQ(t[7].text.CStr(), "\t\n");
}

TEST(KvlcLexer, LinesFromDirectivesAndComments) {
  // #line 10 makes the next line 11; a token after a two-line comment carries
  // the comment's first line; #file starts its source at line 1 and an empty
  // name returns to the module's own.
  LEXED lx("a\n#line 10\nb\n/* x\ny */ c\n#file \"other.kvl\"\nd\n#file \"\"\ne\n");
  ASSERT_TRUE(lx.ok) << lx.handler.Texts().size();
  EXPECT_EQ(lx.Tokens(true),
            "IDENTIFIER(a)@1 EOL@1 EOL@2 IDENTIFIER(b)@11 EOL@11 IDENTIFIER(c)@12 EOL@13 EOL@14 IDENTIFIER(d)@1 EOL@1 "
            "EOL@2 IDENTIFIER(e)@1 EOL@1 EOF@2");
  EXPECT_STREQ(lx.stream.tokens[8].position.name, "other.kvl");
  EXPECT_STREQ(lx.stream.tokens[11].position.name, "m");
}

TEST(KvlcLexer, UnknownEscapeAsErrorStopsTheLexer) {
  ASSERT_TRUE(kvlDiagSetWarningAsError(502));
  LEXED lx("\"\\q\" a");
  kvlDiagResetLevels();
  EXPECT_FALSE(lx.ok);
  ASSERT_EQ(lx.handler.events.size(), 1u);
  EXPECT_EQ(lx.handler.events[0].level, kvlDIAG_ERROR);
}

TEST(KvlcTokenStream, AdvanceCountsLinesAndStopsAtTheEnd) {
  LEXED lx("a\n\n\nb");
  ASSERT_TRUE(lx.ok);
  kvlTOKEN_STREAM &s = lx.stream;
  ASSERT_TRUE(s.Advance(true));  // a -> EOL, skipping the line breaks that follow
  EXPECT_EQ(s.CurrentKind(), kvlTOK_IDENTIFIER);
  EXPECT_EQ(s.line, 4);
  EXPECT_FALSE(s.Expect(kvlTOK_EOL));
  EXPECT_EQ(lx.handler.Texts().back(), "500: unexpected token 'IDENTIFIER(b)', expected 'EOL'");
  lx.reporter.ClearFailure();
  ASSERT_TRUE(s.Advance(false));
  ASSERT_TRUE(s.Advance(false));
  EXPECT_EQ(s.CurrentKind(), kvlTOK_EOF);
  EXPECT_FALSE(s.Advance(false));  // nothing after EOF: raised, and the cursor stays
  EXPECT_EQ(s.CurrentKind(), kvlTOK_EOF);
  EXPECT_EQ(lx.handler.Texts().back(), "501: trying to read beneath end of script");
}

}  // namespace
