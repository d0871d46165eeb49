// Name patterns and file searches: the three-part pattern, the classic '*'
// and '?' match, the visitor-based directory search with its collectors, the
// glob expander with its recursive "..." component, directory sizes and the
// recursive look-ups by base name and by folder name. The multi-pattern
// include/exclude filter is dsWILDCARD_FILTER (ds_wildcard.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

// Walks below this many folder levels are not entered: a link that leads
// back up the tree would otherwise be followed until the stack runs out.
constexpr int32_t dsSEARCH_MAX_DEPTH = 64;

/*
  dsWILDCARD_SIMPLE_PATTERN: prefix, middle and suffix around the first two
  '*' (further '*' are literal suffix text). A pattern without '*' matches
  every name that begins with it.
*/
struct dsWILDCARD_SIMPLE_PATTERN {
  dsSTRING prefix;
  dsSTRING middle;
  dsSTRING suffix;

  void Compile(const dsSTRING_REF &pattern);
  bool Match(const dsSTRING_REF &name) const;
};

// Case-sensitive: '?' is any one character, '*' any run. An empty name
// never matches.
bool dsWildcardMatch(const char *name, const char *pattern);

// A search visitor: OnFile receives the full path of every selected file.
class dsFIND_VISITOR {
public:
  virtual ~dsFIND_VISITOR() = default;
  virtual void OnFile(const char *path) = 0;
};

// Collects files, skipping excluded extensions (without '.') and names.
class dsFILE_COLLECTOR : public dsFIND_VISITOR {
public:
  void OnFile(const char *path) override;
  dsARRAY<dsSTRING> result;
  dsARRAY<dsSTRING> excludedExtensions;
  dsARRAY<dsSTRING> excludedNames;
};

// Collects paths that match no exclude pattern and, when there are include
// patterns, at least one of them (dsWildcardMatch on the full path).
class dsPATTERN_COLLECTOR : public dsFIND_VISITOR {
public:
  void OnFile(const char *path) override;
  dsARRAY<dsSTRING> result;
  dsARRAY<dsSTRING> includes;
  dsARRAY<dsSTRING> excludes;
};

// Lists the folder of pathPattern ("shaders\*.hlsl", or a folder for every
// file) and hands each file the case-blind mask selects to the visitor;
// recursive enters sub-folders whose names do not begin with '.'. False only
// for an empty pattern.
bool dsFindFiles(dsFIND_VISITOR &visitor, const char *pathPattern, bool recursive);

// Appends every file matching a pattern whose components may hold '*', '?'
// or be "..." (any depth, none included). The WithDirs form also appends
// folders matched at the pattern's own level.
void dsExpandPattern(const char *pattern, dsARRAY<dsSTRING> &list);
void dsExpandPatternWithDirs(const char *pattern, dsARRAY<dsSTRING> &list);

// Sum of the sizes of every file below path; 0 for a folder that cannot be
// listed.
int64_t dsGetDirectorySize(const char *path);

// Recursive look-ups; null when nothing is found.
char *dsFindFileByBaseName(const char *directory, const char *baseName, const char *extension, char *buffer,
                           size_t size);
char *dsFindDirectoryByName(const char *directory, const char *name, char *buffer, size_t size);

// Accepts or refuses one file of dsFindFirstFile.
typedef bool (*dsFIND_PREDICATE)(const char *path, void *user);
// Searches the whole tree below pathPattern; the last accepted path lands in
// buffer. False (and an empty buffer) when none was accepted.
bool dsFindFirstFile(const char *pathPattern, dsFIND_PREDICATE predicate, void *user, char *buffer, size_t size);

// A predicate over modification times: with no reference file every file is
// accepted; mode 0 accepts files newer than the reference, mode 1 files not
// newer; other modes accept nothing.
struct dsFILE_TIME_FILTER {
  dsSTRING reference;
  int32_t mode = 0;
  static bool Accept(const char *path, void *filter);
};
