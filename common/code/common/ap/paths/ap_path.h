// Path and file-name helpers: taking paths apart and putting them together,
// separators, quoting, sanitising, full paths, unique names, normalisation and
// relative paths. Both '\' and '/' separate; '\' is the one added (the
// module-relative helpers add '/').
//
// Buffer helpers write into a caller buffer of size bytes and return it. A
// result that does not fit is never cut: it is logged, the buffer is left
// empty and the helper returns null.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/ds/ds_string.h"

constexpr int32_t dsPATH_MAX = 260;  // fixed path buffers, terminator included

// Taking paths apart
char *dsPathGetDir(const dsSTRING_REF &path, char *buffer, size_t size);
char *dsPathGetFileName(const dsSTRING_REF &path, char *buffer, size_t size);
char *dsPathGetBaseName(const dsSTRING_REF &path, char *buffer, size_t size);
char *dsPathGetExtension(const dsSTRING_REF &path, char *buffer, size_t size);
// Pointers into the path; the first character is never examined.
const char *dsPathFindFileName(const dsSTRING_REF &path);
const char *dsPathFindExtension(const dsSTRING_REF &path);
bool dsPathHasDrive(const dsSTRING_REF &path);
bool dsPathIsUnderRoot(const dsSTRING_REF &path, const dsSTRING_REF &root);
const char *dsPathSkipRoot(const dsSTRING_REF &path, const dsSTRING_REF &root);
// The path up to its last separator, without it; the path itself when it has
// none.
dsSTRING dsPathParentDir(const dsSTRING_REF &path);

// Putting paths together
char *dsPathCombineTo(const char *directory, const char *name, char *buffer, size_t size);
dsSTRING dsPathCombine(const dsSTRING_REF &directory, const dsSTRING_REF &name);
char *dsPathModuleRelative(const char *name, char *buffer, size_t size);
char *dsPathResolveModuleRelative(char *buffer, size_t size, const char *path);
char *dsPathAppendRelative(char *buffer, size_t size, const char *path);
char *dsPathReplaceExtensionTo(const char *path, const char *extension, char *buffer, size_t size);
dsSTRING dsPathReplaceExtension(const dsSTRING_REF &path, const char *extension);
char *dsPathCombineWithExtension(const char *directory, const char *name, const char *extension, char *buffer,
                                 size_t size, bool replace);
dsSTRING dsPathMake(const dsSTRING_REF &directory, const dsSTRING_REF &name, const dsSTRING_REF &extension,
                    bool replace);
char *dsPathSetExtension(const dsSTRING_REF &path, const char *extension, char *buffer, size_t size);
char *dsPathReplaceBaseName(const char *path, const char *baseName, char *buffer, size_t size);
char *dsPathMakeSibling(const char *path, const char *baseName, const char *extension, char *buffer, size_t size);
char *dsPathMoveToDir(const char *path, const char *directory, char *buffer, size_t size);
char *dsPathGetShortName(const char *path, char *buffer, size_t size);
char *dsPathApplyRenamePattern(const char *name, const char *pattern, char *buffer, size_t size);

// Separators, quoting and limits
// Removes one final separator; returns the removed or final character (0
// for an empty text).
char dsPathRemoveTrailingSlash(char *path);
void dsPathRemoveTrailingSlash(dsSTRING &path);
dsSTRING dsPathToBackslashes(const dsSTRING_REF &path);
void dsPathToBackslashesInPlace(dsSTRING &path);
// size -1: the path's length plus one. A longer path is cut here (this copy
// is meant for display and keys).
char *dsPathCopyWithBackslashes(const char *path, char *buffer, int32_t size);
dsSTRING dsPathConvertSeparators(const dsSTRING_REF &path, char separator);
char *dsPathUnquote(const char *path, char *buffer, size_t size);
char *dsPathCopy260(const char *path, char *buffer, size_t size);
dsSTRING dsPathSanitizeFileName(const dsSTRING_REF &name);
// The absolute form of the path against the current directory, "." and ".."
// resolved; "" when it does not fit.
dsSTRING dsPathGetFullPath(const dsSTRING_REF &path);
char *dsPathCommonDir(const char *a, const char *b, char *buffer, size_t size);
dsSTRING dsPathCommonDirStr(const char *a, const char *b);

// Unique names
char *dsMakeTimestampedName(const char *prefix, const char *suffix, char *buffer, size_t n);
dsSTRING dsMakeUniqueName(const char *prefix);
dsSTRING dsMakeUniqueFileName(const char *prefix, const char *extension);

// Normalisation and relative paths
// '/' becomes '\', "\.\" and separator runs collapse, "..\" folds into the
// segment before it; a leading ".\" and the case stay.
dsSTRING dsPathNormalize(const dsSTRING_REF &path);
// Reads the component at position and moves position past it and the
// separators after it; false at the end.
bool dsPathNextComponent(const dsSTRING_REF &path, int32_t &position, dsSTRING *component);
dsSTRING dsPathMakeRelative(const dsSTRING_REF &target, const dsSTRING_REF &base);
void dsPathMakeRelative(const dsSTRING_REF &target, const dsSTRING_REF &base, dsSTRING &out);
