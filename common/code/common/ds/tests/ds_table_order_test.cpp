// Row ordering of text tables: the cell rule, directions, missing cells and
// sort orders built from column names.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/ds/ds_sort.h"
#include "common/ds/ds_table_order.h"

namespace {

dsTABLE_CELL Int(int32_t v) {
  dsTABLE_CELL c;
  c.kind = dsTABLE_CELL_INT;
  c.i = v;
  return c;
}
dsTABLE_CELL Float(float v) {
  dsTABLE_CELL c;
  c.kind = dsTABLE_CELL_FLOAT;
  c.f = v;
  return c;
}
dsTABLE_CELL Text(const char *t) {
  dsTABLE_CELL c;
  c.kind = dsTABLE_CELL_TEXT;
  c.text = t;
  return c;
}

// A table of rows built from cell vectors; sorts its row indexes.
struct TABLE {
  std::vector<std::vector<dsTABLE_CELL>> cells;
  std::vector<dsTABLE_ROW> rows;
  dsTABLE_SORT_CONTEXT ctx;
  explicit TABLE(std::vector<std::vector<dsTABLE_CELL>> c) : cells(std::move(c)) {
    for (auto &r : cells) rows.push_back({r.data(), int32_t(r.size())});
    ctx.rows = rows.data();
    ctx.rowCount = int32_t(rows.size());
  }
  std::vector<int32_t> Sorted(std::initializer_list<int32_t> order) {
    ctx.order.Clear();
    for (int32_t s : order) ctx.order.Add(s);
    std::vector<int32_t> idx;
    for (int32_t i = 0; i < ctx.rowCount; ++i) idx.push_back(i);
    dsSort(idx.data(), idx.data() + idx.size(), [&](int32_t a, int32_t b) { return dsTableRowCompare(ctx, a, b) < 0; });
    return idx;
  }
};

}  // namespace

TEST(TableOrder, CellRule) {
  EXPECT_EQ(dsTableCellCompare(Float(1.5f), Int(2)), -1);
  EXPECT_EQ(dsTableCellCompare(Int(2), Float(1.5f)), 1);
  EXPECT_EQ(dsTableCellCompare(Int(2), Float(2.0f)), 0);
  EXPECT_EQ(dsTableCellCompare(Text("z"), Int(-100)), -1);
  EXPECT_EQ(dsTableCellCompare(dsTABLE_CELL(), Int(1)), 1);
  EXPECT_EQ(dsTableCellCompare(dsTABLE_CELL(), dsTABLE_CELL()), 0);
  EXPECT_EQ(dsTableCellCompare(Text(""), dsTABLE_CELL()), -1);
  EXPECT_EQ(dsTableCellCompare(Text("ab"), Text("abc")), -1);
  EXPECT_EQ(dsTableCellCompare(Text("\xC3"), Text("z")), 1);  // unsigned bytes
  EXPECT_EQ(dsTableCellCompare(Float(NAN), Float(1)), 0);
}

TEST(TableOrder, RowsByColumnsAndDirections) {
  TABLE t({{Text("r0"), Float(2.0f)},
           {Text("r1"), Int(2)},
           {Text("r2"), Float(1.5f)},
           {Text("r3")},  // no second cell: empty there
           {Text("r4"), Text("b")}});
  // Ascending: the text first, then 1.5, then the two equal 2s, the empty last.
  std::vector<int32_t> up = t.Sorted({2});
  EXPECT_EQ(up[0], 4);
  EXPECT_EQ(up[1], 2);
  EXPECT_EQ(up[4], 3);
  std::vector<int32_t> down = t.Sorted({-2});
  EXPECT_EQ(down[0], 3);  // a missing cell comes first when descending
  EXPECT_EQ(down[4], 4);
  // Rows 0 and 1 are equal in column 2; the first column decides (descending).
  EXPECT_EQ(dsTableRowCompare(t.ctx, 0, 1), 0 - dsTableRowCompare(t.ctx, 1, 0));
  t.ctx.order.Clear();
  t.ctx.order.Add(2);
  EXPECT_EQ(dsTableRowCompare(t.ctx, 0, 1), 0);
  t.ctx.order.Add(-1);
  EXPECT_GT(dsTableRowCompare(t.ctx, 0, 1), 0);
  t.ctx.order.Clear();
  EXPECT_EQ(dsTableRowCompare(t.ctx, 0, 4), 0);

  TABLE letters({{Text("x"), Text("b")}, {Text("y"), Text("a")}});
  EXPECT_EQ(letters.Sorted({-2}), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(letters.Sorted({2}), (std::vector<int32_t>{1, 0}));
}

TEST(TableOrder, SortOrderFromNames) {
  const dsSTRING names[] = {"name", "size", "time"};
  dsARRAY<int32_t> order;
  dsTableBuildSortOrder("-time,missing,name", names, 3, 0, order);
  ASSERT_EQ(order.Length(), 2);
  EXPECT_EQ(order[0], -3);
  EXPECT_EQ(order[1], 1);
  dsTableBuildSortOrder("nothing,-", names, 3, 1, order);
  ASSERT_EQ(order.Length(), 1);
  EXPECT_EQ(order[0], 2);
  dsTableBuildSortOrder("", names, 3, 0, order);
  EXPECT_EQ(order[0], 1);
}
