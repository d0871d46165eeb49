// Directory listings: a folder tree scanned once into memory (lower-case
// paths and sorted lower-case file names), and the process-wide registry of
// up to 20 listings through which files and folders are found by name
// without touching the disk again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

class dsFIND_VISITOR;

constexpr int32_t fioDIR_LISTING_MAX = 20;

// One folder: its key path ('\' separators, lower case, no trailing
// separator), its sorted file names, its first child and its next sibling.
struct fioLISTING_NODE {
  dsSTRING path;
  dsARRAY<dsSTRING> names;
  fioLISTING_NODE *child = nullptr;
  fioLISTING_NODE *next = nullptr;

  ~fioLISTING_NODE();
};

// The key form of a path: at most 259 characters, '/' made '\', a leading
// ".\" resolved against the executable's folder, one trailing separator
// removed, lower case.
dsSTRING fioListingKey(const char *path);

// Listings
// Scans path into node (its path set when unset): names beginning with '.'
// and "vssver.scc" are skipped, folders without files below them dropped.
void fioListingBuild(fioLISTING_NODE *node, const char *path);
void fioListingRescan(fioLISTING_NODE *node);
fioLISTING_NODE *fioListingFindDir(fioLISTING_NODE *root, const char *path);
fioLISTING_NODE *fioListingFindDirByName(fioLISTING_NODE *node, const char *name);

// The registry
bool fioDirListingInit();
// False (logged) only when the table is full; a folder some listing already
// covers is not scanned again.
bool fioDirListingRegister(const char *path, bool flag);
void fioDirListingUnregister(const char *path);
char *fioDirListingFindFile(const char *directory, const char *baseName, const char *extension, char *buffer,
                            size_t size);
const char *fioDirListingFindDir(const char *directory, const char *name);
void fioDirListingForEachFile(const char *path, dsFIND_VISITOR &visitor);
// Writes "_dir.txt" into path listing every file of the covering listing.
bool fioDirListingDump(const char *path, const char *prefixToRemove, const char *prefixToAdd);
bool fioDirListingRescan(const char *path);
int32_t fioDirListingCount();
const char *fioDirListingRoot(int32_t index);
void fioDirListingClear();
