// The directory listing registry: the process-wide table of up to 20 folder
// trees (the roots of the folder tree cache), registered once and then
// searched for files and folders by name without touching the disk again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/ds/ds_string.h"
#include "engine/fio/folders/fio_dir_tree.h"

class dsFIND_VISITOR;

constexpr int32_t fioDIR_LISTING_MAX = 20;

// The key form of a root: at most 259 characters, '/' made '\', a leading
// ".\" resolved against the executable's folder, one trailing separator
// removed, lower case.
dsSTRING fioListingKey(const char *path);

bool fioDirListingInit();
// Scans the folder into a new root unless some root already holds a node of
// that path. False (logged) only when the table is full.
bool fioDirListingRegister(const char *path, bool flag);
void fioDirListingUnregister(const char *path);
// The node of that path in the first root that holds one; null when none.
fioDIR_NODE *fioDirListingFindNodeInRoots(const char *path);
// A file under the directory's node (see fioDIR_NODE::FindFile); null when
// no root holds the directory or no file matches.
char *fioDirListingFindFile(const char *directory, const char *baseName, const char *extension, char *buffer,
                            size_t size);
const char *fioDirListingFindDir(const char *directory, const char *name);
void fioDirListingForEachFile(const char *path, dsFIND_VISITOR &visitor);
// Writes "_dir.txt" into path listing every file of the root that holds it:
// each line's folder less prefixToRemove, after prefixToAdd.
bool fioDirListingDump(const char *path, const char *prefixToRemove, const char *prefixToAdd);
bool fioDirListingRescan(const char *path);
int32_t fioDirListingCount();
const char *fioDirListingRoot(int32_t index);
// Releases every root and empties the table.
void fioDirListingClear();
