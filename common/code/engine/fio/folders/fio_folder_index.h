// fioFOLDER_INDEX: whole folder trees scanned once into one flat list of
// files sorted by name, so a file is found by its name and a folder prefix
// by bisection.
#pragma once

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

// A scanned folder: a root is named by its normalised path, a subfolder by
// its lower-case name; files keep their names as the system reports them.
struct fioFOLDER_RECORD {
  dsSTRING name;
  dsARRAY<fioFOLDER_RECORD> subfolders;
  dsARRAY<dsSTRING> files;
};

// One file: its name and full path, both lower case.
struct fioFOLDER_ITEM {
  dsSTRING name;
  dsSTRING path;
};

/*
  fioFOLDER_INDEX: a self-contained value. A root already covered by another
  is not added again; a new root that covers existing ones replaces them.
  Folders whose names start with '.' are roots of their own.
*/
class fioFOLDER_INDEX {
public:
  void AddRoot(const dsSTRING_REF &folder);
  // The full path of a file of that name below folder, else empty.
  dsSTRING Find(const dsSTRING_REF &folder, const dsSTRING_REF &name) const;
  // Lower case, backslashes, no separator runs, one trailing backslash; an
  // empty path is ".", and ".\" or "./" stands for the executable's folder.
  static dsSTRING NormaliseFolder(const dsSTRING_REF &path);

  const dsARRAY<fioFOLDER_RECORD> &GetRoots() const { return roots_; }
  const dsARRAY<fioFOLDER_ITEM> &GetItems() const { return items_; }

private:
  void RebuildItems();

  dsARRAY<fioFOLDER_RECORD> roots_;
  dsARRAY<fioFOLDER_ITEM> items_;  // sorted by name, then path
};
