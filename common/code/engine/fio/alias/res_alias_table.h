// The path alias table: names and configured paths may begin with an alias
// in angle brackets ("<scene>") standing for a folder. The table turns such
// names into file paths and file paths back into aliased names.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_hash_map.h"
#include "common/ds/ds_string.h"

class fnmSEARCH;
class psSECTION;

// One alias: its name without the brackets (exact case), its folder
// (normalised, lower case) and its flags.
struct resALIAS_RECORD {
  dsSTRING alias;
  dsSTRING folder;
  bool searchable = false;   // Unresolve gives the search form "<alias>:name"
  bool everyPlugin = false;  // the search form names a folder, not a file
};

/*
  resALIAS_TABLE: two views of the aliases. lookup carries the latest Add of
  each alias and serves Resolve; records keeps each alias where, and as, it
  was first added and serves Unresolve, which prefers later records.

  Two forms of aliased name:
    plain   "<alias>\rest"   the alias's folder followed by the rest
    search  "<alias>:name"   the file of that name below the folder (or, for
                             an every-plugin alias, the folder of that name)
                             as the file-name search knows it

  The rest of an aliased name comes from data, so it must stay inside the
  alias's folder: a ".." component, a drive or stream colon, or an absolute
  path after an empty folder makes the name resolve to nothing (logged on
  "engine/fileio").

  No lock: a table belongs to one thread at a time and is copied by value
  into each path context. Only the search it consults is shared.
*/
class resALIAS_TABLE {
public:
  // The search Resolve consults; null (the default) is the process-wide one.
  explicit resALIAS_TABLE(const fnmSEARCH *search = nullptr) : search_(search) {}

  // Editing
  void Add(const dsSTRING_REF &alias, const dsSTRING_REF &folder, bool searchable, bool everyPlugin);
  // The number of records left, or -1 when the alias was not listed.
  int32_t Remove(const dsSTRING_REF &alias);
  void Clear();

  // Reading
  // The folder of the latest Add; empty when the alias is missing.
  dsSTRING GetFolder(const dsSTRING_REF &alias) const;
  // A leading plain-form alias expanded; the name unchanged (and the record
  // empty) when it has none or the alias is unknown.
  dsSTRING Expand(const dsSTRING_REF &name, resALIAS_RECORD *outRecord = nullptr) const;
  // Both forms. direct joins a search-form name to the folder without
  // asking the search. Empty when a search-form name names nothing.
  dsSTRING Resolve(const dsSTRING_REF &name, bool direct) const;
  // The aliased name of a file path (lower case): the latest record whose
  // folder prefixes the path decides the form; keepFolders forces the plain
  // form.
  dsSTRING Unresolve(const dsSTRING_REF &path, bool keepFolders) const;

  // Property-sheet form: one string value per alias, ":" for searchable,
  // then "/" for every-plugin, then the folder.
  void SaveToSection(psSECTION &section) const;
  void LoadFromSection(const psSECTION &section);

  const dsARRAY<resALIAS_RECORD> &Records() const { return records_; }

private:
  struct VALUE {
    dsSTRING folder;
    bool searchable;
    bool everyPlugin;
  };

  const fnmSEARCH *Search() const;

  dsARRAY<resALIAS_RECORD> records_;
  dsHASH_MAP<dsSTRING, VALUE> lookup_;
  const fnmSEARCH *search_;
};
