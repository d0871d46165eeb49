// Cells, row handles, column arithmetic and the text and CSV renderings of
// report tables.
#include "common/ap/report/ap_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/ap/log/ap_log.h"
#include "common/ds/ds_format_value.h"
#include "common/ds/ds_sort.h"
#include "common/ds/ds_text_util.h"

// ---------------------------------------------------------------------------
// Cells
// ---------------------------------------------------------------------------

int32_t apTABLE_VALUE::AsInt() const {
  switch (kind) {
    case apTABLE_INT: return i;
    case apTABLE_FLOAT: return int32_t(f);
    case apTABLE_STRING: return atoi(text.CStr());
    default: return 0;
  }
}

float apTABLE_VALUE::AsFloat() const {
  switch (kind) {
    case apTABLE_INT: return float(i);
    case apTABLE_FLOAT: return f;
    case apTABLE_STRING: return float(atof(text.CStr()));
    default: return 0;
  }
}

dsSTRING apTABLE_VALUE::ToString() const {
  char buf[64];
  switch (kind) {
    case apTABLE_INT: snprintf(buf, sizeof buf, "%d", i); return dsSTRING(buf);
    case apTABLE_FLOAT: snprintf(buf, sizeof buf, "%.2f", double(f)); return dsSTRING(buf);
    case apTABLE_STRING: return text;
    default: return dsSTRING();
  }
}

int32_t &apTABLE_VALUE::IntRef() {
  if (kind != apTABLE_INT) {
    i = AsInt();
    text.Clear();
    kind = apTABLE_INT;
  }
  return i;
}

float &apTABLE_VALUE::FloatRef() {
  if (kind != apTABLE_FLOAT) {
    f = AsFloat();
    text.Clear();
    kind = apTABLE_FLOAT;
  }
  return f;
}

dsSTRING &apTABLE_VALUE::StringRef() {
  if (kind != apTABLE_STRING) {
    text = ToString();
    kind = apTABLE_STRING;
  }
  return text;
}

namespace {

int32_t CompareFloats(float x, float y) { return x < y ? -1 : (x > y ? 1 : 0); }

const apTABLE_VALUE &CellOf(const apTABLE_ROW &row, int32_t column) { return apTableCellOf(row, column); }

void SplitNames(const char *text, dsARRAY<dsSTRING> &out) { apTableSplitNames(text, out); }

}  // namespace

const apTABLE_VALUE &apTableCellOf(const apTABLE_ROW &row, int32_t column) {
  static const apTABLE_VALUE kEmpty;
  return column >= 0 && column < row.Length() ? row[column] : kEmpty;
}

void apTableSplitNames(const char *text, dsARRAY<dsSTRING> &out) {
  out.Clear();
  dsSplitText(text ? text : "", ",", out);
}

int32_t apTABLE_VALUE::Compare(const apTABLE_VALUE &y) const {
  if (kind == y.kind) {
    switch (kind) {
      case apTABLE_INT: return i < y.i ? -1 : (i > y.i ? 1 : 0);
      case apTABLE_FLOAT: return CompareFloats(f, y.f);
      case apTABLE_STRING: {
        const int c = strcmp(text.CStr(), y.text.CStr());  // unsigned bytes
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
      }
      default: return 0;
    }
  }
  if (kind == apTABLE_STRING) return -1;
  if (y.kind == apTABLE_STRING) return 1;
  if (kind == apTABLE_NONE) return 1;
  if (y.kind == apTABLE_NONE) return -1;
  return CompareFloats(AsFloat(), y.AsFloat());
}

// ---------------------------------------------------------------------------
// Row handles
// ---------------------------------------------------------------------------

apTABLE_VALUE &apTABLE_ROW_REF::CellAt(int32_t column) {
  if (column < 0) column = 0;
  if (row->Length() <= column) row->Resize(column + 1);
  return (*row)[column];
}

apTABLE_VALUE &apTABLE_ROW_REF::Cell(const char *name) { return CellAt(table->FindOrAddColumn(name, true)); }

apTABLE_VALUE apTABLE_ROW_REF::GetAt(int32_t column) const { return CellOf(*row, column); }

apTABLE_VALUE apTABLE_ROW_REF::Get(const char *name) const { return CellOf(*row, table->FindColumn(name)); }

void apTABLE_ROW_REF::Set(const char *names, std::initializer_list<apTABLE_VALUE> values) {
  dsARRAY<dsSTRING> list;
  SplitNames(names, list);
  int32_t k = 0;
  for (const apTABLE_VALUE &v : values) {
    if (k >= list.Length()) {
      apLOG(apLOG_LEVEL_ERROR, "ap/report", "Table row set: %d values for %d names '%s'; the rest dropped",
            int32_t(values.size()), list.Length(), names ? names : "");
      return;
    }
    Cell(list[k++].CStr()) = v;
  }
}

int32_t apTABLE_ROW_REF::GetColumnCount() const { return table->Columns().Length(); }

// ---------------------------------------------------------------------------
// Table
// ---------------------------------------------------------------------------

void apTABLE::Reset(const char *columns) {
  Clear();
  SplitNames(columns, columns_);
}

void apTABLE::Clear() {
  columns_.Clear();
  rows_.Clear();
}

int32_t apTABLE::FindColumn(const char *name) const {
  for (int32_t c = 0; c < columns_.Length(); ++c)
    if (columns_[c] == (name ? name : "")) return c;
  return -1;
}

int32_t apTABLE::FindOrAddColumn(const char *name, bool add) {
  int32_t c = FindColumn(name);
  if (c >= 0 || !add) return c;
  columns_.Add(dsSTRING(name));
  return columns_.Length() - 1;
}

apTABLE_ROW_REF apTABLE::AddRow() {
  rows_.Add(apTABLE_ROW());
  return apTABLE_ROW_REF{this, &rows_.Back()};
}

apTABLE_ROW_REF apTABLE::AddRowCopy(const apTABLE_ROW &row) {
  apTABLE_ROW copy(row);  // row may live in rows_, which Add may move
  rows_.Add(static_cast<apTABLE_ROW &&>(copy));
  return apTABLE_ROW_REF{this, &rows_.Back()};
}

bool apTABLE::SetRatio(const char *target, const char *numerator, const char *denominator) {
  int32_t n = FindColumn(numerator), d = FindColumn(denominator);
  if (n < 0 || d < 0) {
    apLOG(apLOG_LEVEL_ERROR, "ap/report", "Table ratio '%s': no column '%s'", target ? target : "",
          n < 0 ? (numerator ? numerator : "") : (denominator ? denominator : ""));
    return false;
  }
  int32_t t = FindOrAddColumn(target, true);
  int32_t refused = 0;
  for (apTABLE_ROW &row : rows_) {
    apTABLE_ROW_REF ref{this, &row};
    ref.CellAt(n > d ? n : d);
    apTABLE_VALUE &cell = ref.CellAt(t);
    float den = row[d].AsFloat();
    if (den == 0) {
      cell = apTABLE_VALUE();
      ++refused;
      continue;
    }
    float value = row[n].AsFloat() / den;
    cell = apTABLE_VALUE(value);
  }
  if (refused) {
    apLOG(apLOG_LEVEL_ERROR, "ap/report", "Table ratio '%s': %d rows with a zero '%s' left empty", target ? target : "",
          refused, denominator ? denominator : "");
    return false;
  }
  return true;
}

int32_t apTABLE::SumInt(const char *column) const {
  int32_t c = FindColumn(column), sum = 0;
  if (c < 0) return 0;
  for (const apTABLE_ROW &row : rows_) sum += CellOf(row, c).AsInt();
  return sum;
}

float apTABLE::SumFloat(const char *column) const {
  int32_t c = FindColumn(column);
  float sum = 0;
  if (c < 0) return 0;
  for (const apTABLE_ROW &row : rows_) sum += CellOf(row, c).AsFloat();
  return sum;
}

int32_t apTABLE::CompareRows(const dsARRAY<int32_t> &keys, const apTABLE_ROW &a, const apTABLE_ROW &b) {
  for (int32_t s : keys) {
    if (s == 0) continue;
    const int32_t column = s > 0 ? s - 1 : -s - 1;
    const int32_t r = CellOf(a, column).Compare(CellOf(b, column));
    if (r != 0) return s > 0 ? r : -r;
  }
  return 0;
}

void apTABLE::ToText(dsSTRING &out, const char *sortKeys, const char *columns) const {
  Render(out, sortKeys, columns, false);
}

void apTABLE::ToCsv(dsSTRING &out, const char *sortKeys, const char *columns) const {
  Render(out, sortKeys, columns, true);
}

void apTABLE::Render(dsSTRING &out, const char *sortKeys, const char *columns, bool csv) const {
  out.Clear();
  int32_t columnCount = columns_.Length();
  dsARRAY<int32_t> widths;
  widths.Resize(columnCount, 0);
  if (!csv) {
    for (int32_t c = 0; c < columnCount; ++c) widths[c] = columns_[c].Length();
    for (const apTABLE_ROW &row : rows_)
      for (int32_t c = 0; c < row.Length() && c < columnCount; ++c) {
        int32_t w = row[c].ToString().Length();
        if (w > widths[c]) widths[c] = w;
      }
  }

  dsARRAY<int32_t> selected;
  dsARRAY<dsSTRING> names;
  SplitNames(columns, names);
  if (names.IsEmpty()) {
    for (int32_t c = 0; c < columnCount; ++c) selected.Add(c);
  } else {
    for (const dsSTRING &name : names)
      if (int32_t c = FindColumn(name.CStr()); c >= 0) selected.Add(c);
  }
  if (selected.IsEmpty()) return;

  dsARRAY<int32_t> keys;
  SplitNames(sortKeys, names);
  for (dsSTRING &name : names) {
    bool descending = name.Length() > 0 && name[0] == '-';
    if (descending) name.Delete(0, 1);
    if (int32_t c = FindColumn(name.CStr()); c >= 0) keys.Add(descending ? -(c + 1) : c + 1);
  }
  if (keys.IsEmpty()) keys.Add(selected[0] + 1);

  dsARRAY<int32_t> order;
  for (int32_t r = 0; r < rows_.Length(); ++r) order.Add(r);
  dsSort(order.Begin(), order.Begin() + order.Length(),
         [&](int32_t a, int32_t b) { return CompareRows(keys, rows_[a], rows_[b]) < 0; });

  auto pad = [&](int32_t n) {
    for (int32_t k = 0; k < n; ++k) out += ' ';
  };
  auto writeField = [&](int32_t index, const dsSTRING &text, bool leftAligned) {
    if (index) out += csv ? "," : "   ";
    if (csv) {
      out += '"';
      out += dsEscapeText(text);
      out += '"';
      return;
    }
    int32_t fill = widths[selected[index]] - text.Length();
    if (!leftAligned) pad(fill);
    out += text;
    if (leftAligned) pad(fill);
  };
  for (int32_t s = 0; s < selected.Length(); ++s) writeField(s, columns_[selected[s]], true);
  out += '\n';
  for (int32_t r : order) {
    const apTABLE_ROW &row = rows_[r];
    for (int32_t s = 0; s < selected.Length(); ++s) {
      int32_t c = selected[s];
      if (csv && c >= row.Length()) {
        if (s) out += ',';
        continue;
      }
      const apTABLE_VALUE &cell = CellOf(row, c);
      writeField(s, cell.ToString(), cell.kind == apTABLE_STRING);
    }
    out += '\n';
  }
}
