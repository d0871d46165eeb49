// psLOADER: turns property-sheet files, package records and streams into
// section trees (expanding "#include" through its source and reporting
// failures with file and line), writes trees back to files, and carries the
// configuration names, search directories and macro sheets the parser uses.
#pragma once

#include <cstdint>

#include "common/ap/ps/ps_section.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_strid.h"
#include "common/ds/ds_string.h"

class apSTREAM;
class dsJSON;

// One run of expanded text: output lines first..last (0-based, inclusive)
// came from file.
struct psLINE_MAP_ENTRY {
  int32_t first = 0;
  int32_t last = -1;
  dsSTRING file;
};

/*
  psSEARCH_PATH_SOURCE: opens property-sheet texts by name and expands their
  includes. A name with a directory part opens as that path; a bare name is
  looked for in the search directories, in order. An include's directory part
  is taken from the including sheet's folder. Include names that are absolute
  or climb above the folder they start from are refused, and so is an
  included file that, once its links are resolved, lies outside the folder
  it was looked up in: a sheet cannot pull in files from outside the project.
*/
class psSEARCH_PATH_SOURCE {
public:
  psSEARCH_PATH_SOURCE() = default;
  virtual ~psSEARCH_PATH_SOURCE() = default;

  // The whole text of the named file (cut at its first NUL); on failure the
  // error text says why.
  virtual bool Open(const char *name, dsSTRING &text);
  bool ExpandIncludes(const dsSTRING &text, dsSTRING &expanded, dsARRAY<psLINE_MAP_ENTRY> &lineMap,
                      const char *fileName);

  // Search directories
  bool AddSearchPath(const dsSTRING &dir, bool atEnd);
  int32_t RemoveSearchPath(const dsSTRING &dir);
  int32_t GetSearchPathCount() const { return m_searchPaths.Length(); }
  dsSTRING GetSearchPathAt(int32_t index) const;
  void Append(const dsSTRING &dir) { m_searchPaths.Add(dir); }
  int32_t Remove(const dsSTRING &dir);
  bool Contains(const dsSTRING &dir) const;

  const dsSTRING &GetError() const { return m_error; }

protected:
  dsSTRING m_error;
  dsARRAY<dsSTRING> m_searchPaths;
  // Set by a successful Open of this class: the file's path and, for a bare
  // name, the search directory it was found in. Empty for other sources.
  dsSTRING m_openedPath;
  dsSTRING m_openedFolder;

private:
  bool RefuseInclude(const dsSTRING &name);
  bool ExpandInto(const dsSTRING &text, dsSTRING &expanded, dsARRAY<psLINE_MAP_ENTRY> &lineMap,
                  const char *fileName, int32_t depth);
};

struct psMACRO_SHEET {
  dsSTRID name;
  psSECTION sheet;
};

/*
  psLOADER: one per process (psLoaderInit). error holds the last failure's
  text; every load and save clears it first. Loads run on one thread at a time.
*/
class psLOADER {
public:
  psLOADER() = default;
  ~psLOADER() = default;

  // Loading and saving; a null handle on failure, with the text in error.
  psSECTION LoadText(const dsSTRING &text, const char *name, const char *hint, const char *fileName);
  psSECTION LoadFile(const char *path, const char *name, const char *hint);
  psSECTION LoadPakRecord(const char *recordPath, const char *name, const char *hint);
  // A 32-bit length and that many bytes of text. Always true; out is null on failure.
  bool LoadFromStream(apSTREAM *stream, psSECTION &out, const char *name, const char *hint);
  bool SaveFile(const psSECTION &section, const char *path);

  // Source and search directories
  psSEARCH_PATH_SOURCE *SetSource(psSEARCH_PATH_SOURCE *source);
  psSEARCH_PATH_SOURCE *GetSource();
  bool AddSearchPath(const dsSTRING &dir, bool atEnd);
  int32_t RemoveSearchPath(const dsSTRING &dir);

  // Configuration names: the symbols "#ifdef" tests
  void AddConfigurationName(const char *name) { m_configNames.Add(dsSTRING(name)); }
  const dsARRAY<dsSTRING> &GetConfigurationNames() const { return m_configNames; }

  // Macro sheets that "#name.path" references in values resolve against
  void AddMacroSheet(dsSTRID name, const psSECTION &sheet);
  void RemoveMacroSheet(dsSTRID name);
  psVALUE ResolveMacroReference(const char *reference);

  const dsSTRING &GetError() const { return m_error; }
  void SetError(const dsSTRING &error) { m_error = error; }

private:
  int32_t FindMacroSheet(dsSTRID name, bool &found) const;

  dsSTRING m_error;
  dsARRAY<dsSTRING> m_configNames;
  dsARRAY<psMACRO_SHEET> m_macroSheets;
  psSEARCH_PATH_SOURCE *m_source = nullptr;
};

// Parses text into a new section; on failure builds the message with the
// file and line (through the line map when given), copies it to error,
// logs it on "engine/ps" and leaves section null.
bool psParseAndReport(psSECTION &section, const dsSTRING &text, dsSTRING *error,
                      const dsARRAY<dsSTRING> &names, const dsARRAY<psLINE_MAP_ENTRY> *lineMap);

// ---------------------------------------------------------------------------
// Process-wide loader
// ---------------------------------------------------------------------------

// Creates the default source and the loader with the names "TEST", "_PC" and
// "_RETAIL", and routes JSON allocation through the engine allocator. True.
bool psLoaderInit();
// Adds "_DEMO", "_LOW_VIOLENCE" and "_LR_PARTICLES" when the configuration's
// "CONFIG.isDemo", "CONFIG.isLowViolence" and "CONFIG.isLowResParticles" are
// true (no duplicate check). Always true.
bool psLoaderAddConfigurationNames(const dsJSON &config);
// Appends "Level.pathPS" and then "Level.pathCommonPS" to the search
// directories of the default source. True.
bool psLoaderAddDefaultSearchPaths(const dsJSON &config);
void psLoaderShutdown();
// The loader, or null before psLoaderInit and after psLoaderShutdown.
psLOADER *psGetLoader();
psSEARCH_PATH_SOURCE *psGetDefaultSource();
