// apTEXT_GRID: rows of multi-line text cells written out as CSV, one CSV
// line per text line of a row.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

typedef dsARRAY<dsSTRING> apTEXT_GRID_CELL;  // its lines
typedef dsARRAY<apTEXT_GRID_CELL> apTEXT_GRID_ROW;

struct apTEXT_GRID_METRICS {
  int32_t widestRow = 0;   // most cells in any row
  int32_t totalLines = 0;  // sum of the row heights
  dsARRAY<int32_t> rowHeights;  // most lines of any cell of the row, at least 1
};

/*
  apTEXT_GRID: a row takes as many CSV lines as its tallest cell; line l of
  a row quotes line l of every cell that has one and leaves the others
  empty, every line as wide as the widest row.
*/
class apTEXT_GRID {
public:
  dsARRAY<apTEXT_GRID_ROW> rows;

  void Measure(apTEXT_GRID_METRICS &out) const;
  // Appends the CSV text. Each cell line is trimmed, its runs of line feeds
  // are folded to one and it is cut after the eleventh; quotes inside are
  // written as they are.
  void WriteCsv(dsSTRING &out) const;
};
