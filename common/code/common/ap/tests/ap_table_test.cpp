// Report tables: the cell rule and row order, row handles, sums and ratios,
// and the aligned-text and CSV renderings.
#include "common/ap/report/ap_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

apTABLE_VALUE Text(const char *t) { return apTABLE_VALUE(t); }

TEST(ApTableValue, CellRuleConversionsAndText) {
  EXPECT_EQ(apTABLE_VALUE(1.5f).Compare(2), -1);
  EXPECT_EQ(apTABLE_VALUE(2).Compare(1.5f), 1);
  EXPECT_EQ(apTABLE_VALUE(2).Compare(2.0f), 0);
  EXPECT_EQ(Text("z").Compare(-100), -1);
  EXPECT_EQ(apTABLE_VALUE().Compare(1), 1);
  EXPECT_EQ(apTABLE_VALUE().Compare(apTABLE_VALUE()), 0);
  EXPECT_EQ(Text("").Compare(apTABLE_VALUE()), -1);
  EXPECT_EQ(Text("ab").Compare(Text("abc")), -1);
  EXPECT_EQ(Text("\xC3").Compare(Text("z")), 1);  // unsigned bytes
  EXPECT_EQ(apTABLE_VALUE(NAN).Compare(1.0f), 0);

  EXPECT_STREQ(apTABLE_VALUE(2.5f).ToString().CStr(), "2.50");
  EXPECT_STREQ(apTABLE_VALUE(7).ToString().CStr(), "7");
  EXPECT_STREQ(apTABLE_VALUE().ToString().CStr(), "");
  EXPECT_EQ(apTABLE_VALUE(-2.9f).AsInt(), -2);
  EXPECT_EQ(Text("12abc").AsInt(), 12);
  EXPECT_FLOAT_EQ(Text("x").AsFloat(), 0.0f);
  apTABLE_VALUE v = Text("41");
  ++v.IntRef();
  EXPECT_EQ(v.kind, apTABLE_INT);
  EXPECT_STREQ(v.StringRef().CStr(), "42");
}

TEST(ApTable, RowsSumsAndRefusedRatios) {
  apTABLE t(" name , n ,,");
  ASSERT_EQ(t.Columns().Length(), 2);
  EXPECT_EQ(t.FindColumn("n"), 1);
  apTABLE_ROW_REF r = t.AddRow();
  r.Set("name, n, extra", {Text("a"), 10});
  EXPECT_EQ(r.GetColumnCount(), 2);  // names beyond the values are not added
  EXPECT_EQ(r.row->Length(), 2);  // ragged: only what was written
  t.AddRow().Set("name,n", {Text("b"), 0, 99});  // a value without a name is dropped
  t.AddRow().Set("n", {2.5f});
  EXPECT_EQ(t.RowAt(1).row->Length(), 2);
  EXPECT_EQ(t.RowAt(0).Get("missing").kind, apTABLE_NONE);
  EXPECT_EQ(t.RowAt(2).GetAt(7).kind, apTABLE_NONE);

  EXPECT_EQ(t.SumInt("n"), 12);
  EXPECT_FLOAT_EQ(t.SumFloat("n"), 12.5f);
  EXPECT_EQ(t.SumInt("missing"), 0);

  t.RowAt(0).Cell("d") = 4;
  t.RowAt(2).Cell("d") = 5;
  // Row 1 has no d: its denominator is 0, so its ratio is refused.
  EXPECT_FALSE(t.SetRatio("ratio", "n", "d"));
  EXPECT_FLOAT_EQ(t.RowAt(0).Get("ratio").f, 2.5f);
  EXPECT_EQ(t.RowAt(1).Get("ratio").kind, apTABLE_NONE);
  EXPECT_FLOAT_EQ(t.RowAt(2).Get("ratio").f, 0.5f);
  EXPECT_FALSE(std::isinf(t.RowAt(1).Get("ratio").AsFloat()));
  EXPECT_FALSE(t.SetRatio("r2", "n", "nothing"));
  EXPECT_EQ(t.FindColumn("r2"), -1);
  t.RowAt(1).Cell("d") = 1;
  EXPECT_TRUE(t.SetRatio("ratio", "n", "d"));
}

TEST(ApTable, TextAndCsvRenderings) {
  apTABLE t("name,n");
  t.AddRow().Set("name,n", {Text("a"), 10});
  t.AddRow().Set("name,n", {Text("bb"), 2});
  dsSTRING out;
  t.ToText(out, "n", "");
  EXPECT_EQ(std::string(out.CStr()), "name   n \nbb      2\na      10\n");
  t.ToText(out, "-n", "");
  EXPECT_EQ(std::string(out.CStr()), "name   n \na      10\nbb      2\n");
  t.ToText(out, "nothing", "n,name");  // unknown sort names: the first shown column
  EXPECT_EQ(std::string(out.CStr()), "n    name\n 2   bb  \n10   a   \n");
  t.ToText(out, "", "missing");
  EXPECT_STREQ(out.CStr(), "");

  t.AddRow().Set("name", {Text("say \"hi\"\nnow")});
  t.AddRow().Set("n", {1});
  t.ToCsv(out, "name", "");
  // Texts first, then the row without a name (empty cells sort last).
  EXPECT_EQ(std::string(out.CStr()),
            "\"name\",\"n\"\n\"a\",\"10\"\n\"bb\",\"2\"\n\"say \\\"hi\\\"\\nnow\",\n\"\",\"1\"\n");
}

TEST(ApTable, RowOrderUnderSignedKeys) {
  apTABLE t("id,v");
  t.AddRow().Set("id,v", {Text("r0"), 2.0f});
  t.AddRow().Set("id,v", {Text("r1"), 2});
  t.AddRow().Set("id,v", {Text("r2"), 1.5f});
  t.AddRow().Set("id", {Text("r3")});
  t.AddRow().Set("id,v", {Text("r4"), Text("b")});
  dsSTRING out;
  t.ToText(out, "v,id", "id");
  EXPECT_EQ(std::string(out.CStr()), "id\nr4\nr2\nr0\nr1\nr3\n");
  t.ToText(out, "-v,-id", "id");
  EXPECT_EQ(std::string(out.CStr()), "id\nr3\nr1\nr0\nr2\nr4\n");
  dsARRAY<int32_t> keys;
  EXPECT_EQ(apTABLE::CompareRows(keys, *t.RowAt(0).row, *t.RowAt(4).row), 0);
}

}  // namespace
