// Cell and row comparison of text tables.
#include "common/ds/ds_table_order.h"

#include <cstring>

namespace {

const dsTABLE_CELL kEmptyCell;

const dsTABLE_CELL &CellOf(const dsTABLE_SORT_CONTEXT &ctx, int32_t row, int32_t column) {
  if (row < 0 || row >= ctx.rowCount) return kEmptyCell;
  const dsTABLE_ROW &r = ctx.rows[row];
  return column >= 0 && column < r.cellCount ? r.cells[column] : kEmptyCell;
}

float AsFloat(const dsTABLE_CELL &c) { return c.kind == dsTABLE_CELL_INT ? float(c.i) : c.f; }

int32_t CompareFloats(float x, float y) { return x < y ? -1 : (x > y ? 1 : 0); }

}  // namespace

int32_t dsTableCellCompare(const dsTABLE_CELL &x, const dsTABLE_CELL &y) {
  if (x.kind == y.kind) {
    switch (x.kind) {
      case dsTABLE_CELL_INT: return x.i < y.i ? -1 : (x.i > y.i ? 1 : 0);
      case dsTABLE_CELL_FLOAT: return CompareFloats(x.f, y.f);
      case dsTABLE_CELL_TEXT: {
        const int c = std::strcmp(x.text.CStr(), y.text.CStr());  // unsigned bytes
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
      }
      default: return 0;
    }
  }
  if (x.kind == dsTABLE_CELL_TEXT) return -1;
  if (y.kind == dsTABLE_CELL_TEXT) return 1;
  if (x.kind == dsTABLE_CELL_EMPTY) return 1;
  if (y.kind == dsTABLE_CELL_EMPTY) return -1;
  return CompareFloats(AsFloat(x), AsFloat(y));
}

int32_t dsTableRowCompare(const dsTABLE_SORT_CONTEXT &context, int32_t a, int32_t b) {
  for (int32_t s : context.order) {
    if (s == 0) continue;
    const int32_t column = s > 0 ? s - 1 : -s - 1;
    const int32_t r = dsTableCellCompare(CellOf(context, a, column), CellOf(context, b, column));
    if (r != 0) return s > 0 ? r : -r;
  }
  return 0;
}

void dsTableBuildSortOrder(const dsSTRING_REF &sortColumns, const dsSTRING *columnNames, int32_t columnCount,
                           int32_t firstPrintedColumn, dsARRAY<int32_t> &order) {
  order.Clear();
  const dsSTRING text(sortColumns);
  int32_t start = 0;
  while (start <= text.Length()) {
    int32_t end = text.Find(',', start);
    if (end < 0) end = text.Length();
    dsSTRING name;
    text.SubStr(name, start, end - start);
    const bool descending = name.Length() > 0 && name[0] == '-';
    if (descending) name.Delete(0, 1);
    for (int32_t c = 0; c < columnCount; ++c) {
      if (columnNames[c] == name) {
        order.Add(descending ? -(c + 1) : c + 1);
        break;
      }
    }
    start = end + 1;
  }
  if (order.IsEmpty()) order.Add(firstPrintedColumn + 1);
}
