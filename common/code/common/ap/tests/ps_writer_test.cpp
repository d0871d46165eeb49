// The property-sheet writer: the worked example in both modes, keys that need
// quotes or cannot be written, strings as blocks, and write-then-parse trips.
#include <gtest/gtest.h>

#include "common/ap/ps/ps_parser.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_writer.h"

namespace {

psSECTION Parse(const std::string &text) {
  psSECTION root;
  root.Create();
  psLEXER lx;
  dsARRAY<dsSTRING> names;
  EXPECT_TRUE(psParseText(lx, text.data(), text.data() + text.size(), root, names)) << lx.error.CStr() << "\n" << text;
  return root;
}

std::string Text(const psSECTION &s, bool compact = false) {
  dsSTRING out;
  s.ToText(out, compact);
  return out.CStr();
}

// Structural equality: keys in order, value types and contents.
bool SameValue(const psVALUE &a, const psVALUE &b);
bool SameSection(const psSECTION &a, const psSECTION &b) {
  if (a.GetCount() != b.GetCount()) return false;
  for (int32_t i = 0; i < a.GetCount(); ++i) {
    if (a.GetKeyAt(i) != b.GetKeyAt(i)) return false;
    if (!SameValue(a.RefValueAt(i), b.RefValueAt(i))) return false;
  }
  return true;
}
bool SameValue(const psVALUE &a, const psVALUE &b) {
  if (a.GetType() != b.GetType()) return false;
  if (a.IsEmpty()) return true;
  if (a.IsType(psTypePsSection())) return SameSection(a.AsSection(), b.AsSection());
  if (a.IsType(psTypePsArray())) {
    const psARRAY &x = a.As<psARRAY>();
    const psARRAY &y = b.As<psARRAY>();
    if (x.GetCount() != y.GetCount()) return false;
    for (int32_t i = 0; i < x.GetCount(); ++i)
      if (!SameValue(x.RefAt(i), y.RefAt(i))) return false;
    return true;
  }
  if (a.IsType(psTypePsBool()))
    return a.As<psBOOL_PAYLOAD>().value == b.As<psBOOL_PAYLOAD>().value &&
           a.As<psBOOL_PAYLOAD>().style == b.As<psBOOL_PAYLOAD>().style;
  dsSTRING ta, tb;
  a.ToText(ta);
  b.ToText(tb);
  return ta == tb;
}

TEST(PsWriter, WorkedExampleInBothModes) {
  psSECTION root;
  root.SetValue("width", psMakeIntValue(1280));
  psSECTION window;
  window.SetValue("title", psMakeStringValue("Main"));
  root.SetValue("window", psVALUE::FromSection(window));
  psVALUE items[] = {psMakeIntValue(1), psMakeIntValue(2)};
  root.SetValue("list", psVALUE::FromValueList(items, 2));
  EXPECT_EQ(Text(root), "width = 1280\nwindow = {\n   title = \"Main\"\n}\nlist = [\n   1,\n   2\n]\n");
  EXPECT_EQ(Text(root, true), "width = 1280;window = {   title = \"Main\";};list = [   1,   2];");
  EXPECT_TRUE(SameSection(Parse(Text(root)), root));
  EXPECT_TRUE(SameSection(Parse(Text(root, true)), root));
}

TEST(PsWriter, KeysStringsAndScalars) {
  psSECTION s;
  s.SetKeyValue("a.b", psMakeIntValue(1));           // a "." would split the key
  s.SetKeyValue("has space", psMakeIntValue(2));
  s.SetKeyValue("x-y", psMakeIntValue(3));
  s.SetValue("short", psMakeStringValue("ab\ncd"));  // line feed in the first five: a block
  s.SetValue("long", psMakeStringValue("abcdef\ngh\t\"q\"\\"));
  s.SetValue("f", psMakeFloatValue(2.5f));
  s.SetValue("b", psMakePsBoolValue(false, 2));
  s.SetValue("old", psMakeOldValue("legacy"));
  s.SetValue("none", psVALUE());
  psSECTION empty;
  empty.Create();
  s.SetValue("sect", psVALUE::FromSection(empty));
  s.SetValue("arr", psVALUE::FromValueList(nullptr, 0));
  std::string text = Text(s);
  EXPECT_NE(text.find("//err: a.b = \n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"has space\" = 2\n"), std::string::npos);
  EXPECT_NE(text.find("\"x-y\" = 3\n"), std::string::npos);
  EXPECT_NE(text.find("short = <<<ab\ncd>>>\n"), std::string::npos);
  EXPECT_NE(text.find("long = \"abcdef\\ngh\\t\\\"q\\\"\\\\\"\n"), std::string::npos);
  EXPECT_NE(text.find("f = 2.500000\n"), std::string::npos);
  EXPECT_NE(text.find("b = Off\n"), std::string::npos);
  EXPECT_NE(text.find("//err: old = \n"), std::string::npos);
  EXPECT_NE(text.find("//err: none = \n"), std::string::npos);
  EXPECT_NE(text.find("sect = {\n}\n"), std::string::npos);
  EXPECT_NE(text.find("arr = [\n\n]\n"), std::string::npos);

  psSECTION back = Parse(text);
  EXPECT_EQ(back.GetInt("has space", 0), 2);
  EXPECT_EQ(back.GetInt("x-y", 0), 3);
  EXPECT_STREQ(back.GetString("long", "").CStr(), "abcdef\ngh\t\"q\"\\");
  EXPECT_STREQ(back.GetString("short", "").CStr(), "ab\ncd");
  EXPECT_EQ(back.GetArray("arr").GetCount(), 0);
  EXPECT_FALSE(back.Has("old"));
  EXPECT_STREQ(back.GetString("b", "").CStr(), "Off");
}

TEST(PsWriter, ParsedSheetsWriteBackToEqualTrees) {
  const char *text =
      "n = -12\nf = 0.125\nflags = yes, OFF, True\n"
      "nested { deeper { v = [1, [2, 3], { k = \"s\" }] } }\n"
      "{ anon = 1 }\n{ anon = 2 }\n"
      "gap = , 5\n"
      "s { #kvl_begin\ncode()\n#kvl_end\n}\n";
  psSECTION first = Parse(text);
  psSECTION second = Parse(Text(first));
  // The script text too: it keeps the one leading line break it was read
  // with instead of gaining another at every trip through the writer.
  EXPECT_TRUE(SameSection(first, second)) << Text(first) << "\n----\n" << Text(second);
  EXPECT_STREQ(Parse(Text(Parse(Text(first)))).GetString("s.#kvl", "").CStr(), "\ncode()");
  // A script set by code without a leading break gets the directive's own.
  psSECTION built;
  built.SetValue("#kvl", psMakeStringValue("run()"));
  EXPECT_STREQ(Parse(Text(built)).GetString("#kvl", "").CStr(), "\nrun()");
  // A nested section's "}" stands at the indentation of its key.
  EXPECT_NE(Text(first).find("   deeper = {\n      v = [\n"), std::string::npos) << Text(first);
}

}  // namespace
