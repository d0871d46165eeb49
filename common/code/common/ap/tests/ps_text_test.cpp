// Property-sheet escapes and bool words, the text parsers of numbers, vectors
// and colours, and the preprocessor.
#include <gtest/gtest.h>

#include "common/ds/ds_str_parse.h"
#include "common/ap/ps/ps_preprocessor.h"
#include "common/ap/ps/ps_text_helpers.h"

namespace {

TEST(PsText, EscapeAndUnescapeAreInverse) {
  const char *text = "a\tb\nc\rd\"e\\f";
  dsSTRING esc = psEscape(text);
  EXPECT_STREQ(esc.CStr(), "a\\tb\\nc\\rd\\\"e\\\\f");
  EXPECT_STREQ(psUnescape(esc.CStr()).CStr(), text);
  // Only the five forms are undone; any other backslash pair stays whole.
  EXPECT_STREQ(psUnescape("\\x\\").CStr(), "\\x\\");
  EXPECT_STREQ(dsStrUnquote("\"door\"").CStr(), "door");
  EXPECT_STREQ(dsStrUnquote("\"door").CStr(), "door");
  EXPECT_STREQ(dsStrUnquote("\"").CStr(), "");
}

TEST(PsText, BoolWords) {
  struct Row {
    const char *word;
    bool isBool, value;
    uint8_t style;
  } rows[] = {{"ON", true, true, 2},     {"Off", true, false, 2},  {"YES", true, true, 1},
              {"no", true, false, 1},    {"True", true, true, 0},  {"FALSE", true, false, 0},
              {"yess", false, false, 0}, {"yesno", false, false, 0}, {"", false, false, 0}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.word);
    bool v = false;
    uint8_t style = 9;
    EXPECT_EQ(psParseBoolWord(r.word, static_cast<int32_t>(strlen(r.word)), v, style), r.isBool);
    if (r.isBool) {
      EXPECT_EQ(v, r.value);
      EXPECT_EQ(style, r.style);
    }
  }
  EXPECT_STREQ(psBoolToText(true, 1), "Yes");
  EXPECT_STREQ(psBoolToText(false, 2), "Off");
  EXPECT_STREQ(psBoolToText(true, 7), "true");
}

TEST(PsText, NumberVectorAndColourParsers) {
  float c[4] = {};
  EXPECT_TRUE(dsStrToColor("255,10,20,30", c));
  EXPECT_EQ(c[0], 10);
  EXPECT_EQ(c[1], 20);
  EXPECT_EQ(c[2], 30);
  EXPECT_EQ(c[3], 255);
  EXPECT_TRUE(dsStrToColor("10, 20, 30", c));
  EXPECT_EQ(c[3], 255);
  EXPECT_EQ(c[0], 10);
  c[0] = -1;
  EXPECT_FALSE(dsStrToColor("10,20", c));
  EXPECT_EQ(c[0], -1);

  struct B {
    const char *text;
    bool value;
  } bools[] = {{"0", false}, {"12", true}, {"Yes please", true}, {"no", false}};
  for (const B &b : bools) {
    bool v = !b.value;
    EXPECT_TRUE(dsStrToBool(b.text, v));
    EXPECT_EQ(v, b.value) << b.text;
  }
  int i = 5;
  EXPECT_FALSE(dsStrToInt("x", i));
  EXPECT_EQ(i, 5);
  EXPECT_TRUE(dsStrToInt(" -42", i));
  EXPECT_EQ(i, -42);
  float v3[3] = {};
  EXPECT_TRUE(dsStrToVec3("1.5, 2,3", v3));
  EXPECT_EQ(v3[0], 1.5f);
  EXPECT_EQ(v3[2], 3.0f);
  float v2[2] = {7, 7};
  EXPECT_FALSE(dsStrToVec2("1.5", v2));
  EXPECT_EQ(v2[0], 7.0f);
}

// ---------------------------------------------------------------------------
// Preprocessor
// ---------------------------------------------------------------------------

struct Pre {
  int32_t result;
  std::string output;
  std::string error;
};

Pre Preprocess(const char *text, std::initializer_list<const char *> defined) {
  dsARRAY<dsSTRING> names;
  for (const char *n : defined) names.Add(dsSTRING(n));
  psPREPROCESSOR s;
  int32_t r = psPreprocessText(s, text, text + strlen(text), names);
  return {r, s.output.CStr(), s.error.CStr()};
}

TEST(PsPreprocessor, TakesTheBranchOfTheDefinedName) {
  const char *text = "#ifdef DEBUG\na = 1\n#else\na = 2\n#endif\n";
  Pre with = Preprocess(text, {"DEBUG"});
  EXPECT_EQ(with.result, 1);
  EXPECT_EQ(with.output, "\na = 1\n\n");
  Pre without = Preprocess(text, {});
  EXPECT_EQ(without.output, "\na = 2\n\n");
}

TEST(PsPreprocessor, ChainsNestingAndDirectivesKeptForTheParser) {
  // Nested conditionals in a skipped branch emit nothing; the first taken
  // branch of a chain wins.
  Pre r = Preprocess("#ifndef A\n#ifdef B\nx\n#endif\n#elifdef B\nb\n#elifdef A\nlate\n#else\nc\n#endif\n"
              "#parent base extra\n#kvl_begin tail\n",
              {"A", "B"});
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.output, "\nb\n\n#parent base\n#kvl_begin tail\n");
  // "#ifdef" with no name is false unless the empty name is defined.
  EXPECT_EQ(Preprocess("#ifdef\nx\n#endif\ny", {}).output, "\ny");
}

TEST(PsPreprocessor, ReportsUnbalancedDirectives) {
  struct Row {
    const char *text;
    const char *error;
  } rows[] = {
      {"#ifdef A\n#endif\n#endif\n", "Unexpected #endif"},
      {"#ifdef A\n#else\n#else\n#endif\n", "Unexpected #else"},
      {"#ifdef A\n#elifdef B\n#else\n#else\n#endif\n", "Unexpected #else"},
      {"#ifdef A\n#else\n#elifdef B\n#endif\n", "Unexpected #else"},
  };
  for (const Row &row : rows) {
    Pre r = Preprocess(row.text, {"A"});
    EXPECT_EQ(r.result, 0) << row.text;
    EXPECT_EQ(r.error, row.error) << row.text;
  }
  // Without "#if" nothing is preprocessed, even when "#endif" stands there.
  Pre none = Preprocess("a = 1\n#endif\n", {});
  EXPECT_EQ(none.result, 0);
  EXPECT_EQ(none.error, "");
  EXPECT_EQ(none.output, "");
}

}  // namespace
