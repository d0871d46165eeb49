// Condition expressions: postfix programs, the five syntax errors, evaluation.
#include <gtest/gtest.h>

#include <string>

#include "common/ap/ps/ps_section.h"
#include "common/ds/ds_condition.h"
#include "common/ds/ds_string.h"

namespace {

// The program as text: words by name, operators as ! & |.
std::string Show(const dsCONDITION &c) {
  std::string out;
  for (const dsCONDITION_OP &op : c.Program()) {
    if (!out.empty()) out += ' ';
    switch (op.code) {
      case COND_WORD: out += op.word.CStr(); break;
      case COND_NOT: out += '!'; break;
      case COND_AND: out += '&'; break;
      case COND_OR: out += '|'; break;
    }
  }
  return out;
}

TEST(DsCondition, CompilesToPostfix) {
  struct Case { const char *text; const char *program; } cases[] = {
      {"a & !(b | c)", "a b c | ! &"},
      {"", ""},
      {"   \t ", ""},
      {"!!a", "a ! !"},
      {"a | b | c", "a b c | |"},
      {"a & b & c", "a b c & &"},
      {"a | b & c", "a b c & |"},
      {"7door", "door"},
  };
  for (const Case &c : cases) {
    dsCONDITION cond;
    dsSTRING error("stale");
    EXPECT_TRUE(cond.Compile(c.text, &error)) << c.text << ": " << error.CStr();
    EXPECT_EQ(Show(cond), c.program) << c.text;
    EXPECT_TRUE(error.IsEmpty());
  }
}

TEST(DsCondition, ReportsTheFirstSyntaxErrorAndLeavesNoProgram) {
  struct Case { const char *text; const char *error; } cases[] = {
      {"a b", "'b': unexpected symbol"},
      {")", "')': unexpected symbol"},
      {"a &", "Unexpected end of string, token expected"},
      {"(a", "Unexpected end of string, closing bracket ')' expected"},
      {"(a b", "'b': unexpected symbol, closing bracket ')' expected"},
      {"a && b", "'&': unexpected symbol"},
  };
  for (const Case &c : cases) {
    dsCONDITION cond;
    ASSERT_TRUE(cond.Compile("x & y", nullptr));
    dsSTRING error;
    EXPECT_FALSE(cond.Compile(c.text, &error)) << c.text;
    EXPECT_STREQ(error.CStr(), c.error) << c.text;
    EXPECT_TRUE(cond.IsEmpty()) << c.text;
  }
  dsCONDITION cond;
  EXPECT_FALSE(cond.Compile("a b", nullptr));  // the message is dropped
}

// A condition comes from data: deep nesting is refused with an error instead
// of running the stack out, and long chains of one operator compile without
// recursing at all.
TEST(DsCondition, DeepNestingIsRefusedAndLongChainsCompile) {
  const int32_t limit = dsCONDITION::kMaxDepth;
  std::string bangs(size_t(limit), '!');
  dsCONDITION cond;
  dsSTRING error;
  EXPECT_TRUE(cond.Compile((bangs + "a").c_str(), &error)) << error.CStr();
  EXPECT_EQ(cond.Program().Length(), limit + 1);
  EXPECT_FALSE(cond.Compile(("!" + bangs + "a").c_str(), &error));
  EXPECT_STREQ(error.CStr(), dsSTRING::Format("'!': nested deeper than %d levels", limit).CStr());
  EXPECT_TRUE(cond.IsEmpty());

  for (const std::string &deep : {std::string(200000, '!') + "a",
                                  std::string(200000, '(') + "a" + std::string(200000, ')'),
                                  std::string(100000, '!') + std::string(100000, '(') + "a"}) {
    EXPECT_FALSE(cond.Compile(deep.c_str(), &error));
    EXPECT_NE(std::string(error.CStr()).find("nested deeper than"), std::string::npos) << error.CStr();
    EXPECT_TRUE(cond.IsEmpty());
  }

  std::string chain = "a";
  for (int i = 0; i < 100000; ++i) chain += i % 3 ? " | b" : " & !c";
  ASSERT_TRUE(cond.Compile(chain.c_str(), &error)) << error.CStr();
  EXPECT_TRUE(cond.Evaluate([](const dsSTRID &w, void *) { return w.CStr()[0] == 'b'; }, nullptr));
}

TEST(DsCondition, EvaluatesAgainstTheTrueWords) {
  dsCONDITION cond;
  ASSERT_TRUE(cond.Compile("a & !(b | c)", nullptr));
  auto truth = [](const dsSTRID &w, void *ctx) {
    return std::string(static_cast<const char *>(ctx)).find(w.CStr()) != std::string::npos;
  };
  EXPECT_TRUE(cond.Evaluate(truth, const_cast<char *>("a")));
  EXPECT_FALSE(cond.Evaluate(truth, const_cast<char *>("ab")));
  EXPECT_FALSE(cond.Evaluate(truth, const_cast<char *>("c")));
  dsCONDITION empty;
  EXPECT_TRUE(empty.Evaluate(truth, const_cast<char *>("")));
}

TEST(DsCondition, ReadFromASectionValue) {
  psSECTION s;
  s.Create();
  s.SetValue("ok", psMakeStringValue("a & !b"));
  s.SetValue("bad", psMakeStringValue("a b"));
  s.SetValue("number", psMakeIntValue(7));
  dsCONDITION cond;
  EXPECT_TRUE(s.ReadCondition("ok", 0, cond));
  EXPECT_EQ(Show(cond), "a b ! &");
  EXPECT_FALSE(s.ReadCondition("bad", 0, cond));
  EXPECT_TRUE(cond.IsEmpty());
  EXPECT_TRUE(s.ReadCondition("missing", 0, cond));
  EXPECT_TRUE(cond.IsEmpty());
  EXPECT_TRUE(s.ReadCondition("number", 0, cond));  // "7": digits alone are skipped
  EXPECT_TRUE(cond.IsEmpty());
}

}  // namespace
