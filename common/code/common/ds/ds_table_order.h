// Row ordering of text tables: the cell comparison and the multi-column row
// comparison that the text-table printer sorts row indexes with, and the
// building of a sort order from column names.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

enum : int32_t {
  dsTABLE_CELL_EMPTY = 0,
  dsTABLE_CELL_INT = 1,
  dsTABLE_CELL_FLOAT = 2,
  dsTABLE_CELL_TEXT = 3,
};

// One typed cell; only the member of its kind is meaningful.
struct dsTABLE_CELL {
  int32_t kind = dsTABLE_CELL_EMPTY;
  int32_t i = 0;
  float f = 0;
  dsSTRING text;
};

// A row: its cells (a row may have fewer cells than the table has columns).
struct dsTABLE_ROW {
  const dsTABLE_CELL *cells = nullptr;
  int32_t cellCount = 0;
};

// What the comparison needs: the sort order (+k column k ascending, -k
// descending, counted from 1) and the table's rows.
struct dsTABLE_SORT_CONTEXT {
  dsARRAY<int32_t> order;
  const dsTABLE_ROW *rows = nullptr;
  int32_t rowCount = 0;
};

// -1, 0, 1: texts first, then numbers (ints and floats compared as floats),
// empty cells last; texts by unsigned bytes, a prefix first.
int32_t dsTableCellCompare(const dsTABLE_CELL &x, const dsTABLE_CELL &y);
// Negative when row a comes first, positive when after, 0 when the order
// cannot tell them apart. A missing cell counts as empty.
int32_t dsTableRowCompare(const dsTABLE_SORT_CONTEXT &context, int32_t a, int32_t b);
// The sort order of a list of column names separated by "," (a leading "-"
// asks for descending order); unknown names are skipped, and with no known
// name the order is the first printed column, ascending.
void dsTableBuildSortOrder(const dsSTRING_REF &sortColumns, const dsSTRING *columnNames, int32_t columnCount,
                           int32_t firstPrintedColumn, dsARRAY<int32_t> &order);
