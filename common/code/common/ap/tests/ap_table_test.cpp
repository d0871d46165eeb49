// Report tables: the cell rule and row order, row handles, sums and ratios,
// the aligned-text and CSV renderings, grouped summaries and text grids.
#include "common/ap/report/ap_table.h"
#include "common/ap/report/ap_table_summary.h"
#include "common/ap/report/ap_text_grid.h"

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

TEST(ApTableSummary, CellSumsFollowTheKindsOfBothSides) {
  struct CASE {
    apTABLE_VALUE a, b;
    int32_t kind;
    const char *text;
  } cases[] = {
      {apTABLE_VALUE(), 3, apTABLE_INT, "3"},
      {Text("x"), apTABLE_VALUE(), apTABLE_STRING, "x"},
      {2, 3, apTABLE_INT, "5"},
      {2, 0.5f, apTABLE_FLOAT, "2.50"},
      {1.25f, Text("y"), apTABLE_STRING, "1.25, y"},
      {7, Text(""), apTABLE_STRING, "7, "},
  };
  for (const CASE &c : cases) {
    apTABLE_VALUE sum = apTableValueAdd(c.a, c.b);
    EXPECT_EQ(sum.kind, c.kind) << c.text;
    EXPECT_STREQ(sum.ToString().CStr(), c.text);
  }
}

TEST(ApTableSummary, GroupsCountsAndCleansUpMergedTexts) {
  apTABLE source("tags,bytes,who,ms");
  source.AddRow().Set("tags,bytes,who,ms", {Text("a, b"), 10, Text("x"), 1.5f});
  source.AddRow().Set("tags,bytes,who", {Text("b"), 5, Text("y, x")});
  source.AddRow().Set("bytes", {100});  // no tag: not counted when keys are split

  // Split keys: a row counts once under each of its tags.
  apTABLE_SUMMARY byTag("*tags, #count", source);
  EXPECT_EQ(byTag.Columns().Length(), 2);
  EXPECT_STREQ(byTag.Columns()[1].CStr(), "count");
  EXPECT_EQ(byTag.GetCountColumn(), 1);
  dsSTRING out;
  byTag.ToText(out, "tags", "");
  EXPECT_EQ(std::string(out.CStr()), "tags   count\na          1\nb          2\n");

  // Renamed columns add up; merged texts end sorted and distinct.
  apTABLE_SUMMARY all("tag = *tags, total = bytes, who, time = ms, #n, lost = missing", source);
  ASSERT_EQ(all.RowCount(), 2);
  apTABLE_ROW_REF b = all.RowAt(1);
  EXPECT_STREQ(b.Get("tag").text.CStr(), "b");
  EXPECT_EQ(b.Get("total").i, 15);
  EXPECT_STREQ(b.Get("who").text.CStr(), "x, y");
  EXPECT_FLOAT_EQ(b.Get("time").f, 1.5f);
  EXPECT_EQ(b.Get("n").i, 2);
  EXPECT_EQ(b.Get("lost").kind, apTABLE_NONE);

  // Without "*" the whole key text is one group, the empty key included.
  apTABLE_SUMMARY whole("tags, bytes", source);
  ASSERT_EQ(whole.RowCount(), 3);
  EXPECT_EQ(whole.GetCountColumn(), -1);
  EXPECT_STREQ(whole.RowAt(0).GetAt(0).text.CStr(), "a, b");
  EXPECT_EQ(whole.RowAt(2).Get("bytes").i, 100);

  // Rows found by key keep counting; Clear forgets keys and the count column.
  apTABLE_SUMMARY manual("key, #hits");
  manual.FindOrAddRow("k");
  EXPECT_EQ(manual.FindOrAddRow("k").Get("hits").i, 2);
  EXPECT_EQ(manual.RowCount(), 1);
  manual.Clear();
  EXPECT_EQ(manual.GetCountColumn(), -1);
  EXPECT_EQ(manual.FindOrAddRow("k").row->Length(), 1);
}

TEST(ApTextGrid, WritesOneCsvLinePerTextLineOfARow) {
  apTEXT_GRID grid;
  apTEXT_GRID_ROW first, second, empty;
  first.Add(apTEXT_GRID_CELL());
  first.Back().Add(" name ");
  first.Add(apTEXT_GRID_CELL());
  first.Back().Add("l1");
  first.Back().Add("l2");
  second.Add(apTEXT_GRID_CELL());
  second.Back().Add("a\n\n\nb \"q\"");
  grid.rows.Add(first);
  grid.rows.Add(empty);
  grid.rows.Add(second);

  apTEXT_GRID_METRICS m;
  grid.Measure(m);
  EXPECT_EQ(m.widestRow, 2);
  EXPECT_EQ(m.totalLines, 4);
  ASSERT_EQ(m.rowHeights.Length(), 3);
  EXPECT_EQ(m.rowHeights[0], 2);
  EXPECT_EQ(m.rowHeights[1], 1);

  dsSTRING out("before\n");
  grid.WriteCsv(out);
  EXPECT_EQ(std::string(out.CStr()), "before\n\"name\",\"l1\"\n,\"l2\"\n,\n\"a\nb \"q\"\",\n");

  // Fifteen separated line feeds: cut right after the eleventh.
  std::string many;
  for (int i = 0; i < 16; ++i) many += std::string(1, char('a' + i)) + (i < 15 ? "\n" : "");
  apTEXT_GRID tall;
  tall.rows.Add(apTEXT_GRID_ROW());
  tall.rows[0].Add(apTEXT_GRID_CELL());
  tall.rows[0][0].Add(many.c_str());
  out.Clear();
  tall.WriteCsv(out);
  EXPECT_EQ(std::string(out.CStr()), "\"" + many.substr(0, 22) + "\"\n");
}

}  // namespace
