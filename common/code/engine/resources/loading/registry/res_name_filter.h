// The name filter of package and description lists: include and exclude
// wildcard patterns plus a sorted list of explicitly named files.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "common/ds/ds_wildcard.h"

/*
  resNAME_FILTER: patterns match case-sensitively, one '*' or more each
  ("*.pak", "shared_*"); every pattern is one alternative ('|' and '~' have
  no meaning here). Names are kept normalised ('\' separators) and lower
  case, sorted byte-wise without duplicates. No lock: filled while a list is
  built, read afterwards.
*/
class resNAME_FILTER {
public:
  // Patterns
  // False (logged, nothing added) when a piece of the pattern is too long
  // for a pattern record.
  bool AddInclude(const dsSTRING_REF &pattern) { return Compile(pattern, include_); }
  bool AddExclude(const dsSTRING_REF &pattern) { return Compile(pattern, exclude_); }
  // True when include patterns exist and the name matches none, or when the
  // name matches an exclude pattern.
  bool IsExcluded(const dsSTRING_REF &name) const;

  // Explicit names
  void AddName(const dsSTRING_REF &path);
  bool IsListed(const dsSTRING_REF &path) const;
  const dsARRAY<dsSTRING> &Names() const { return names_; }

private:
  // The position of key in names_, or where it belongs; found tells which.
  int32_t Search(const dsSTRING &key, bool &found) const;

  bool MatchesAny(const dsARRAY<dsWILDCARD_PATTERN> &patterns, const dsSTRING_REF &name) const;
  bool Compile(const dsSTRING_REF &pattern, dsARRAY<dsWILDCARD_PATTERN> &into);

  // Holds the patterns' texts; its own lists stay empty.
  dsWILDCARD_FILTER pool_;
  dsARRAY<dsWILDCARD_PATTERN> include_;
  dsARRAY<dsWILDCARD_PATTERN> exclude_;
  dsARRAY<dsSTRING> names_;
};
