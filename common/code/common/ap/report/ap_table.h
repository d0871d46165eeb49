// apTABLE: an in-memory table for textual reports. Named columns, ragged
// rows of typed cells (nothing, int, float, text), row handles that read and
// write by column index or name, sums and a ratio column, and two
// renderings: aligned text for people and CSV for spreadsheets. Meant for
// reports, not per-frame work: every text operation builds new strings.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

enum : int32_t {
  apTABLE_NONE = 0,
  apTABLE_INT = 1,
  apTABLE_FLOAT = 2,
  apTABLE_STRING = 3,
};

/*
  apTABLE_VALUE: one cell; only the member named by kind is meaningful.
*/
struct apTABLE_VALUE {
  int32_t kind = apTABLE_NONE;
  int32_t i = 0;
  float f = 0;
  dsSTRING text;

  apTABLE_VALUE() = default;
  apTABLE_VALUE(int32_t v) : kind(apTABLE_INT), i(v) {}                  // NOLINT: cells are written as values
  apTABLE_VALUE(float v) : kind(apTABLE_FLOAT), f(v) {}                  // NOLINT
  apTABLE_VALUE(const char *v) : kind(apTABLE_STRING), text(v) {}        // NOLINT
  apTABLE_VALUE(const dsSTRING &v) : kind(apTABLE_STRING), text(v) {}    // NOLINT

  // Conversions: floats truncate toward zero, texts go through atoi/atof,
  // an empty cell is 0. Text: "%d", "%.2f", the text, or "".
  int32_t AsInt() const;
  float AsFloat() const;
  dsSTRING ToString() const;
  // The cell converted in place to that kind, then its payload.
  int32_t &IntRef();
  float &FloatRef();
  dsSTRING &StringRef();
  // -1, 0, 1. Same kinds by value (texts by unsigned bytes, a prefix
  // first); otherwise texts before numbers before empty cells, and an int
  // against a float as floats.
  int32_t Compare(const apTABLE_VALUE &other) const;
};

typedef dsARRAY<apTABLE_VALUE> apTABLE_ROW;
class apTABLE;

/*
  apTABLE_ROW_REF: a row of a table. Invalidated when the table's rows
  grow (adding rows may move them).
*/
struct apTABLE_ROW_REF {
  apTABLE *table = nullptr;
  apTABLE_ROW *row = nullptr;

  // Writable cells: the row grows with empty cells to reach the column; a
  // name missing from the table is added as a column.
  apTABLE_VALUE &CellAt(int32_t column);
  apTABLE_VALUE &Cell(const char *name);
  // Copies: an empty cell past the row's end or for an unknown name.
  apTABLE_VALUE GetAt(int32_t column) const;
  apTABLE_VALUE Get(const char *name) const;
  // names holds comma-separated column names; the k-th value goes to the
  // k-th name. Values beyond the names are dropped (and reported), names
  // beyond the values ignored.
  void Set(const char *names, std::initializer_list<apTABLE_VALUE> values);
  int32_t GetColumnCount() const;
};

class apTABLE {
public:
  apTABLE() = default;
  explicit apTABLE(const char *columns) { Reset(columns); }

  // Columns
  // Clears the table and takes the comma-separated, trimmed column names.
  void Reset(const char *columns);
  void Clear();
  int32_t FindColumn(const char *name) const;
  int32_t FindOrAddColumn(const char *name, bool add);
  const dsARRAY<dsSTRING> &Columns() const { return columns_; }

  // Rows
  apTABLE_ROW_REF AddRow();
  apTABLE_ROW_REF AddRowCopy(const apTABLE_ROW &row);
  int32_t RowCount() const { return rows_.Length(); }
  apTABLE_ROW_REF RowAt(int32_t index) { return apTABLE_ROW_REF{this, &rows_[index]}; }
  const apTABLE_ROW &Row(int32_t index) const { return rows_[index]; }

  // Column arithmetic
  // target := numerator / denominator as floats in every row. A row whose
  // denominator is 0 is refused: its target cell is left empty (a report
  // shows no infinity or not-a-number) and the call reports it and returns
  // false. Unknown numerator or denominator columns change nothing (false).
  bool SetRatio(const char *target, const char *numerator, const char *denominator);
  // Sums of a column's int or float values; 0 for an unknown column.
  int32_t SumInt(const char *column) const;
  float SumFloat(const char *column) const;

  // Rendering
  // Rows ordered by the sort keys (comma-separated names, "-" for
  // descending; none known: the first selected column ascending), showing
  // the comma-separated columns (empty: all). Text aligns columns three
  // blanks apart (texts left, the rest right); CSV quotes and C-escapes.
  void ToText(dsSTRING &out, const char *sortKeys, const char *columns) const;
  void ToCsv(dsSTRING &out, const char *sortKeys, const char *columns) const;
  // Order of two rows under keys (+n ascending on column n - 1, -n
  // descending); cells past a row's end are empty.
  static int32_t CompareRows(const dsARRAY<int32_t> &keys, const apTABLE_ROW &a, const apTABLE_ROW &b);

protected:
  dsARRAY<dsSTRING> columns_;
  dsARRAY<apTABLE_ROW> rows_;

private:
  void Render(dsSTRING &out, const char *sortKeys, const char *columns, bool csv) const;
};

// The cell of a row at a column; an empty cell past the row's end or for a
// negative column.
const apTABLE_VALUE &apTableCellOf(const apTABLE_ROW &row, int32_t column);
// Comma-separated names, each trimmed; empty pieces dropped.
void apTableSplitNames(const char *text, dsARRAY<dsSTRING> &out);
