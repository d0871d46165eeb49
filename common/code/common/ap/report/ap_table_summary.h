// apTABLE_SUMMARY: a report table that groups the rows of another table by
// one column, adds up the other columns and counts the rows merged into each
// group; and apTableValueAdd, the sum of two cells it is built on.
#pragma once

#include <cstdint>

#include "common/ap/report/ap_table.h"
#include "common/ds/ds_hash_map.h"

// a + b: an empty side gives the other; a text on either side joins both
// texts with ", "; else a float sum when either is a float, else an int sum.
apTABLE_VALUE apTableValueAdd(const apTABLE_VALUE &a, const apTABLE_VALUE &b);

/*
  apTABLE_SUMMARY: column 0 holds each group's key; rows are found by key
  through a map. A column named with a leading "#" counts the rows merged
  into its group.
*/
class apTABLE_SUMMARY : public apTABLE {
public:
  apTABLE_SUMMARY() = default;
  // Columns as for SetHeader.
  explicit apTABLE_SUMMARY(const char *header) { SetHeader(header); }
  // Builds the summary of source at once.
  apTABLE_SUMMARY(const char *columns, const apTABLE &source) { Build(source, columns); }

  // Clears the summary and takes the comma-separated, trimmed column names;
  // a name starting with "#" loses it and becomes the count column (the
  // last such name wins).
  void SetHeader(const char *header);
  void Clear();
  int32_t GetCountColumn() const { return countColumn_; }

  // The row of the key, appended (with the key as text in column 0) when
  // new; either way its count goes up by one.
  apTABLE_ROW_REF FindOrAddRow(const dsSTRING &key);
  // Counts the source row under key and adds its cells into the key's row:
  // summary column j takes source column sourceColumns[j] (j >= 1; -1 skips).
  void Accumulate(const dsSTRING &key, const apTABLE_ROW &source, const dsARRAY<int32_t> &sourceColumns);

  // columns: comma-separated items "name" or "name = source column".
  // The first item's source column is the grouping key; a "*" before it
  // splits the key text at commas and counts the row under every piece. A
  // "#" before a name makes it the count column. Text cells that were added
  // up end sorted, without duplicates, joined by ", ".
  void Build(const apTABLE &source, const char *columns);

private:
  void SetColumns(dsARRAY<dsSTRING> &names);

  dsHASH_MAP<dsSTRING, int32_t> rowByKey_;
  int32_t countColumn_ = -1;
};
