// Text tokenizers and layout helpers.
#include <gtest/gtest.h>

#include <string>

#include "common/ds/ds_text_tokens.h"

namespace {

std::string Join(const dsARRAY<dsTOKEN> &tokens) {
  std::string out;
  for (const dsTOKEN &t : tokens) {
    if (!out.empty()) out += " ";
    out += std::to_string(t.kind) + ":" + t.text.CStr();
  }
  return out;
}

struct SINK : dsLEXER_ERROR_SINK {
  int32_t code = -1, line = -1;
  char c = 0;
  void OnError(int32_t cd, int32_t ln, char ch) override {
    code = cd;
    line = ln;
    c = ch;
  }
};

TEST(DsTextTokens, Splitter) {
  dsARRAY<dsTOKEN> t;
  dsSplitNamesAndOperators("speed*2+max(a,b)", t);
  EXPECT_EQ(Join(t), "0:speed 4:* 4:+ 0:max 4:( 0:a 4:, 0:b 4:)");
  dsSplitNamesAndOperators("a.b == c #$:;?@\\`{}\"", t);
  EXPECT_EQ(Join(t), "0:a 4:. 0:b 4:= 4:= 0:c");
}

TEST(DsTextTokens, Lexer) {
  dsLexer lx;
  lx.AddOperators(7);
  dsARRAY<dsTOKEN> t;
  SINK sink;
  EXPECT_TRUE(lx.Tokenize("x = -3.5 // note\ny = + 2 /* a\nb */ z\"a\\tb\"", t, &sink));
  EXPECT_EQ(Join(t), "0:x 7:= 3:-3.5 0:y 7:= 2:2 0:z 1:a\tb");
  EXPECT_EQ(t[5].line, 2);
  EXPECT_EQ(t[6].line, 3);
  EXPECT_TRUE(lx.Tokenize("", t, &sink));
  EXPECT_EQ(t.Length(), 0);
  EXPECT_TRUE(lx.Tokenize("1.2.3", t, &sink));
  EXPECT_EQ(Join(t), "3:1.2 7:. 2:3");

  struct Row {
    const char *text;
    int32_t code, line;
  } rows[] = {{"a\n@", 0, 2}, {"x\n/* open\n", 1, 2}, {"\"no end\n\"", 2, 1}};
  for (const Row &r : rows) {
    SINK s;
    EXPECT_FALSE(lx.Tokenize(r.text, t, &s)) << r.text;
    EXPECT_EQ(s.code, r.code) << r.text;
    EXPECT_EQ(s.line, r.line) << r.text;
  }
  dsLexer bare;
  SINK s;
  EXPECT_FALSE(bare.Tokenize("a + b", t, &s));
  EXPECT_EQ(s.c, '+');
  bare.SetOption(3, true);
  EXPECT_EQ(bare.GetOptions(), 8u);
}

TEST(DsTextTokens, LinesAndIndentation) {
  EXPECT_STREQ(dsTextReindent("    a\n      b\n", 2).CStr(), "  a\n    b\n\n");
  dsARRAY<dsSTRING> lines;
  EXPECT_EQ(dsTextGetLines("  x  \n\n    y", lines), 2);
  ASSERT_EQ(lines.Length(), 3);
  EXPECT_STREQ(lines[0].CStr(), "  x");
  EXPECT_STREQ(dsTextJoinLines(lines, 1, -1).CStr(), "\n    y");
  EXPECT_STREQ(dsTextJoinLines(lines, 0, 1).CStr(), "  x");
  EXPECT_EQ(dsTextGetIndent(""), 0);
}

}  // namespace
