// Measuring a text grid and writing it as CSV.
#include "common/ap/report/ap_text_grid.h"

namespace {

// Lines a single CSV field may show before the rest is cut off.
constexpr int32_t kMaxLineFeeds = 11;

dsSTRING CleanLine(const dsSTRING &line) {
  dsSTRING trimmed = line;
  trimmed.Trim();
  dsSTRING out;
  int32_t feeds = 0;
  for (int32_t k = 0; k < trimmed.Length(); ++k) {
    char c = trimmed[k];
    if (c == '\n') {
      if (k > 0 && trimmed[k - 1] == '\n') continue;
      out += c;
      if (++feeds == kMaxLineFeeds) break;
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

void apTEXT_GRID::Measure(apTEXT_GRID_METRICS &out) const {
  out.widestRow = 0;
  out.totalLines = 0;
  out.rowHeights.Clear();
  for (const apTEXT_GRID_ROW &row : rows) {
    int32_t height = 1;
    for (const apTEXT_GRID_CELL &cell : row)
      if (cell.Length() > height) height = cell.Length();
    if (row.Length() > out.widestRow) out.widestRow = row.Length();
    out.totalLines += height;
    out.rowHeights.Add(height);
  }
}

void apTEXT_GRID::WriteCsv(dsSTRING &out) const {
  apTEXT_GRID_METRICS metrics;
  Measure(metrics);
  for (int32_t r = 0; r < rows.Length(); ++r) {
    const apTEXT_GRID_ROW &row = rows[r];
    for (int32_t l = 0; l < metrics.rowHeights[r]; ++l) {
      for (int32_t m = 0; m < metrics.widestRow; ++m) {
        if (m > 0) out += ',';
        if (m < row.Length() && row[m].Length() > l) {
          out += '"';
          out += CleanLine(row[m][l]);
          out += '"';
        }
      }
      out += '\n';
    }
  }
}
