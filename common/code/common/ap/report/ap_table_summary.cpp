// Cell sums, grouped summaries of report tables and their clean-up.
#include "common/ap/report/ap_table_summary.h"

#include <cstring>

#include "common/ds/ds_sort.h"
#include "common/ds/ds_text_util.h"

apTABLE_VALUE apTableValueAdd(const apTABLE_VALUE &a, const apTABLE_VALUE &b) {
  if (a.kind == apTABLE_NONE) return b;
  if (b.kind == apTABLE_NONE) return a;
  if (a.kind == apTABLE_STRING || b.kind == apTABLE_STRING) {
    dsSTRING joined = a.ToString();
    joined += ", ";
    joined += b.ToString();
    return apTABLE_VALUE(joined);
  }
  if (a.kind == apTABLE_FLOAT || b.kind == apTABLE_FLOAT) return apTABLE_VALUE(a.AsFloat() + b.AsFloat());
  // Wraps like the int cells it adds rather than overflowing.
  return apTABLE_VALUE(int32_t(uint32_t(a.i) + uint32_t(b.i)));
}

void apTABLE_SUMMARY::SetColumns(dsARRAY<dsSTRING> &names) {
  Clear();
  for (dsSTRING &name : names) {
    if (name.Length() > 0 && name[0] == '#') {
      name.Delete(0, 1);
      countColumn_ = columns_.Length();
    }
    columns_.Add(name);
  }
}

void apTABLE_SUMMARY::SetHeader(const char *header) {
  dsARRAY<dsSTRING> names;
  apTableSplitNames(header, names);
  SetColumns(names);
}

void apTABLE_SUMMARY::Clear() {
  apTABLE::Clear();
  rowByKey_.Clear();
  countColumn_ = -1;
}

apTABLE_ROW_REF apTABLE_SUMMARY::FindOrAddRow(const dsSTRING &key) {
  apTABLE_ROW_REF row;
  if (const int32_t *index = rowByKey_.FindValue(key)) {
    row = RowAt(*index);
  } else {
    row = AddRow();
    rowByKey_.AddNew(key, RowCount() - 1);
    row.CellAt(0) = apTABLE_VALUE(key);
  }
  if (countColumn_ >= 0) ++row.CellAt(countColumn_).IntRef();
  return row;
}

void apTABLE_SUMMARY::Accumulate(const dsSTRING &key, const apTABLE_ROW &source,
                                 const dsARRAY<int32_t> &sourceColumns) {
  apTABLE_ROW_REF row = FindOrAddRow(key);
  for (int32_t j = 1; j < sourceColumns.Length(); ++j) {
    if (sourceColumns[j] < 0) continue;
    apTABLE_VALUE &cell = row.CellAt(j);
    cell = apTableValueAdd(cell, apTableCellOf(source, sourceColumns[j]));
  }
}

namespace {

bool StripStar(dsSTRING &name) {
  if (name.Length() == 0 || name[0] != '*') return false;
  name.Delete(0, 1);
  return true;
}

// "b, a, b" -> "a, b": the pieces sorted by bytes, duplicates dropped.
dsSTRING SortedDistinct(const dsSTRING &text) {
  dsARRAY<dsSTRING> pieces;
  dsSplitText(text, ",", pieces);
  dsSort(pieces.Begin(), pieces.Begin() + pieces.Length(),
         [](const dsSTRING &a, const dsSTRING &b) { return strcmp(a.CStr(), b.CStr()) < 0; });
  dsSTRING out;
  for (int32_t k = 0; k < pieces.Length(); ++k) {
    if (k > 0 && pieces[k] == pieces[k - 1]) continue;
    if (k > 0) out += ", ";
    out += pieces[k];
  }
  return out;
}

}  // namespace

void apTABLE_SUMMARY::Build(const apTABLE &source, const char *columns) {
  dsARRAY<dsSTRING> items, names;
  dsARRAY<int32_t> sourceColumns;
  apTableSplitNames(columns, items);
  bool splitKeys = false;
  for (int32_t k = 0; k < items.Length(); ++k) {
    dsARRAY<dsSTRING> pieces;
    dsSplitText(items[k], "=", pieces);
    dsSTRING name = pieces.Length() > 0 ? pieces[0] : dsSTRING();
    dsSTRING from = pieces.Length() > 1 ? pieces[1] : name;
    bool starred = StripStar(from);
    if (k == 0) splitKeys = starred;
    StripStar(name);
    names.Add(name);
    sourceColumns.Add(source.FindColumn(from.CStr()));
  }
  SetColumns(names);  // clears the summary too
  if (sourceColumns.IsEmpty()) return;

  const int32_t keyColumn = sourceColumns[0];
  for (int32_t r = 0; r < source.RowCount(); ++r) {
    const apTABLE_ROW &row = source.Row(r);
    dsSTRING key = apTableCellOf(row, keyColumn).ToString();
    if (!splitKeys) {
      Accumulate(key, row, sourceColumns);
      continue;
    }
    dsARRAY<dsSTRING> keys;
    dsSplitText(key, ",", keys);
    for (const dsSTRING &piece : keys) Accumulate(piece, row, sourceColumns);
  }

  for (apTABLE_ROW &row : rows_)
    for (int32_t j = 1; j < row.Length(); ++j)
      if (row[j].kind == apTABLE_STRING) row[j].text = SortedDistinct(row[j].text);
}
