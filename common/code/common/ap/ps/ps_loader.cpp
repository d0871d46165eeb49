// psLOADER and its default source: opening sheets by name, include expansion
// with a line map, parse error reports, saving, the process-wide instances,
// configuration names, search directories and macro sheets.
#include "common/ap/ps/ps_loader.h"

#include <cstring>

#include "common/ap/streams/ap_file_stream.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ds/ds_json.h"
#include "common/ap/ps/ps_parser.h"
#include "common/ap/log/ap_log.h"
#include "platform/fs/plat_fs_path.h"

namespace {

psLOADER *g_loader = nullptr;
psSEARCH_PATH_SOURCE *g_defaultSource = nullptr;

// An include chain deeper than this is taken for a file that includes itself.
constexpr int32_t kMaxIncludeDepth = 32;
constexpr int32_t kMaxPath = 260;

int32_t CountLineFeeds(const char *p, int32_t n) {
  int32_t c = 0;
  for (int32_t i = 0; i < n; ++i)
    if (p[i] == '\n') ++c;
  return c;
}

// Absolute names and names whose ".." climbs above their first folder.
bool LeavesProjectFolder(const char *name) {
  if (name[0] == '/' || name[0] == '\\') return true;
  if (((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')) && name[1] == ':') return true;
  int32_t depth = 0;
  const char *p = name;
  while (*p) {
    const char *q = p;
    while (*q && *q != '/' && *q != '\\') ++q;
    int32_t len = static_cast<int32_t>(q - p);
    if (len == 2 && p[0] == '.' && p[1] == '.') {
      if (--depth < 0) return true;
    } else if (len > 0 && !(len == 1 && p[0] == '.')) {
      ++depth;
    }
    p = *q ? q + 1 : q;
  }
  return false;
}

// The file-name part after the last separator.
const char *FileNamePart(const char *path) {
  const char *name = path;
  for (const char *p = path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

// The folder part of a path, without its last separator; empty when the path
// has none.
dsSTRING FolderPart(const char *path) {
  const char *name = FileNamePart(path);
  if (name == path) return dsSTRING();
  return dsSTRING(path, static_cast<int32_t>(name - path - 1));
}

// Whether the file really lies inside the folder once every link is
// resolved: a link inside the project may point anywhere.
bool RealPathInside(const char *file, const char *folder) {
  std::string realFile = platFsRealPath(file);
  std::string realFolder = platFsRealPath(folder);
  if (realFile.empty() || realFolder.empty()) return false;
  if (realFolder.back() != '/') realFolder += '/';
  return realFile.compare(0, realFolder.size(), realFolder) == 0;
}

void AppendRun(dsSTRING &out, dsARRAY<psLINE_MAP_ENTRY> &lineMap, const char *text, int32_t n, const char *file) {
  psLINE_MAP_ENTRY e;
  e.first = lineMap.Length() > 0 ? lineMap.Back().last + 1 : 0;
  e.last = e.first + CountLineFeeds(text, n) - 1;
  e.file = file ? file : "";
  lineMap.Add(static_cast<psLINE_MAP_ENTRY &&>(e));
  if (n > 0) out.Insert(out.Length(), text, n);
}

int32_t ReverseFind(const char *text, int32_t before, const char *what) {
  int32_t n = static_cast<int32_t>(strlen(what));
  for (int32_t i = before - n; i >= 0; --i)
    if (memcmp(text + i, what, static_cast<size_t>(n)) == 0) return i;
  return -1;
}

int32_t FindFrom(const char *text, int32_t length, int32_t from, const char *what) {
  int32_t n = static_cast<int32_t>(strlen(what));
  for (int32_t i = from; i + n <= length; ++i)
    if (memcmp(text + i, what, static_cast<size_t>(n)) == 0) return i;
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// psSEARCH_PATH_SOURCE
// ---------------------------------------------------------------------------

bool psSEARCH_PATH_SOURCE::Open(const char *name, dsSTRING &text) {
  m_error.Clear();
  m_openedPath.Clear();
  m_openedFolder.Clear();
  const char *fileName = FileNamePart(name);
  const char *dot = strrchr(fileName, '.');
  dsSTRING base = dot ? dsSTRING(fileName, static_cast<int32_t>(dot - fileName)) : dsSTRING(fileName);
  dsSTRING ext = dot ? dsSTRING(dot + 1) : dsSTRING("ps");
  dsSTRING file = base + "." + ext;
  bool opened = false;
  if (fileName != name) {
    dsSTRING path(name, static_cast<int32_t>(fileName - name));
    path += file;
    if (path.Length() < kMaxPath) opened = apFileReadAllText(path.CStr(), text);
    if (opened) m_openedPath = path;
  } else {
    for (const dsSTRING &dir : m_searchPaths) {
      dsSTRING path = dir;
      if (path.Length() > 0 && path.Last() != '/' && path.Last() != '\\') path += "/";
      path += file;
      if (path.Length() < kMaxPath && apFileReadAllText(path.CStr(), text)) {
        opened = true;
        m_openedPath = path;
        m_openedFolder = dir;
        break;
      }
    }
  }
  if (!opened) {
    m_error = dsSTRING("Can't open file ") + name;
    return false;
  }
  return true;
}

bool psSEARCH_PATH_SOURCE::ExpandIncludes(const dsSTRING &text, dsSTRING &expanded,
                                          dsARRAY<psLINE_MAP_ENTRY> &lineMap, const char *fileName) {
  if (!ExpandInto(text, expanded, lineMap, fileName, 0)) return false;
  m_error.Clear();
  return true;
}

bool psSEARCH_PATH_SOURCE::ExpandInto(const dsSTRING &text, dsSTRING &out, dsARRAY<psLINE_MAP_ENTRY> &lineMap,
                                      const char *fileName, int32_t depth) {
  if (depth > kMaxIncludeDepth) {
    m_error = dsSTRING("Can't open file ") + fileName + ": includes nested too deeply";
    return false;
  }
  dsSTRING copy = text + "\n";
  const char *s = copy.CStr();
  int32_t len = copy.Length();
  int32_t pos = 0;
  for (;;) {
    int32_t at = FindFrom(s, len, pos, "#include");
    if (at < 0) {
      AppendRun(out, lineMap, s + pos, len - pos, fileName);
      return true;
    }
    AppendRun(out, lineMap, s + pos, at - pos, fileName);
    int32_t lineEnd = at;
    while (lineEnd < len && s[lineEnd] != '\n') ++lineEnd;

    // Inside a block comment that is still open, or after "//" on its line?
    bool commented = false;
    int32_t open = ReverseFind(s + pos, at - pos, "/*");
    if (open >= 0) {
      int32_t close = FindFrom(s, len, pos + open + 2, "*/");
      commented = close < 0 || close > at;
    }
    if (!commented) {
      int32_t slash = ReverseFind(s + pos, at - pos, "//");
      if (slash >= 0) commented = CountLineFeeds(s + pos + slash, at - pos - slash) == 0;
    }

    if (!commented) {
      const char *arg = s + at + 8;
      int32_t argLen = lineEnd - (at + 8);
      if (argLen > 0 && arg[argLen - 1] == '\r') --argLen;
      int32_t first = -1, last = -1;
      for (int32_t i = 0; i < argLen; ++i) {
        if (arg[i] == '"' || arg[i] == '<' || arg[i] == '>') {
          if (first < 0 && arg[i] != '>') first = i;
          if (arg[i] == '"' || arg[i] == '>') last = i;
        }
      }
      if (first >= 0) {
        int32_t stop = (last > first) ? last : argLen;
        dsSTRING name(arg + first + 1, stop - first - 1);
        if (LeavesProjectFolder(name.CStr())) return RefuseInclude(name);
        // A name with a folder part is relative to the including sheet, not
        // to whatever the current folder happens to be; a bare name comes
        // from the search directories.
        bool hasFolder = FileNamePart(name.CStr()) != name.CStr();
        dsSTRING including = FolderPart(fileName);
        dsSTRING request = hasFolder && including.NotEmpty() ? including + "/" + name : name;
        dsSTRING included;
        m_openedPath.Clear();
        m_openedFolder.Clear();
        if (!Open(request.CStr(), included)) return false;
        // Only the file system of our own Open has paths to check; a source
        // of another kind serves names from wherever it keeps them.
        dsSTRING opened = m_openedPath;
        if (opened.NotEmpty()) {
          dsSTRING folder = hasFolder ? including : m_openedFolder;
          if (folder.IsEmpty()) folder = ".";
          if (!RealPathInside(opened.CStr(), folder.CStr())) return RefuseInclude(name);
        }
        if (!ExpandInto(included, out, lineMap, opened.NotEmpty() ? opened.CStr() : request.CStr(), depth + 1))
          return false;
      }
    }
    // The directive's line goes, but its line feed stays: otherwise the text
    // before a commented-out directive ("// #include ...") would swallow the
    // next line, and that line's keys would be lost without a word.
    pos = lineEnd;
  }
}

bool psSEARCH_PATH_SOURCE::RefuseInclude(const dsSTRING &name) {
  m_error = dsSTRING("Can't open file ") + name + ": includes must name a file inside the project folder";
  apLOG(apLOG_LEVEL_ERROR, "engine/ps", "%s", m_error.CStr());
  return false;
}

bool psSEARCH_PATH_SOURCE::AddSearchPath(const dsSTRING &dir, bool atEnd) {
  if (Contains(dir)) return false;
  if (atEnd)
    m_searchPaths.Add(dir);
  else
    m_searchPaths.Insert(0, dir);
  return true;
}

int32_t psSEARCH_PATH_SOURCE::Remove(const dsSTRING &dir) {
  for (int32_t i = 0; i < m_searchPaths.Length(); ++i) {
    if (m_searchPaths[i] == dir) {
      m_searchPaths.RemoveAt(i);
      return m_searchPaths.Length();
    }
  }
  return -1;
}

int32_t psSEARCH_PATH_SOURCE::RemoveSearchPath(const dsSTRING &dir) { return Remove(dir); }

bool psSEARCH_PATH_SOURCE::Contains(const dsSTRING &dir) const {
  for (const dsSTRING &d : m_searchPaths)
    if (d == dir) return true;
  return false;
}

dsSTRING psSEARCH_PATH_SOURCE::GetSearchPathAt(int32_t index) const {
  if (index < 0 || index >= m_searchPaths.Length()) return dsSTRING();
  return m_searchPaths[index];
}

// ---------------------------------------------------------------------------
// Parse error reports
// ---------------------------------------------------------------------------

bool psParseAndReport(psSECTION &section, const dsSTRING &text, dsSTRING *error, const dsARRAY<dsSTRING> &names,
                      const dsARRAY<psLINE_MAP_ENTRY> *lineMap) {
  section.Create();
  psLEXER lx;
  if (psParseText(lx, text.CStr(), text.CStr() + text.Length(), section, names)) return true;

  // The failing line and the one after it, at most 256 bytes.
  const char *start = lx.lineStart ? lx.lineStart : lx.begin;
  const char *stop = start;
  int32_t feeds = 0;
  while (stop < lx.end && stop - start < 256) {
    if (*stop == '\n' && ++feeds == 2) break;
    ++stop;
  }
  dsSTRING excerpt(start, static_cast<int32_t>(stop - start));

  dsSTRING message;
  if (lineMap) {
    int32_t outLine = lx.line - 1;
    const char *file = "";
    int32_t fileLine = lx.line;
    for (int32_t i = 0; i < lineMap->Length(); ++i) {
      const psLINE_MAP_ENTRY &run = (*lineMap)[i];
      if (outLine < run.first || outLine > run.last) continue;
      int32_t line0 = outLine - run.first;
      for (int32_t j = 0; j < i; ++j) {
        const psLINE_MAP_ENTRY &earlier = (*lineMap)[j];
        // The directive line's feed opens the run after it, so the runs of
        // one file add up to its lines.
        if (earlier.file == run.file) line0 += earlier.last - earlier.first + 1;
      }
      fileLine = line0 + 1;
      // The loaded file itself is shown without a name.
      file = run.file == (*lineMap)[0].file ? "" : FileNamePart(run.file.CStr());
      break;
    }
    message = dsSTRING::Format("%s (%i) : %s\n%s", file, fileLine, lx.error.CStr(), excerpt.CStr());
  } else {
    message = dsSTRING::Format("%s at line %i\n%s", lx.error.CStr(), lx.line, excerpt.CStr());
  }
  if (error) *error = message;
  apLOG(apLOG_LEVEL_ERROR, "engine/ps", "%s", message.CStr());
  section.Release();
  return false;
}

// ---------------------------------------------------------------------------
// psLOADER: loading and saving
// ---------------------------------------------------------------------------

psSEARCH_PATH_SOURCE *psLOADER::GetSource() {
  if (!m_source) m_source = g_defaultSource;
  return m_source;
}

psSEARCH_PATH_SOURCE *psLOADER::SetSource(psSEARCH_PATH_SOURCE *source) {
  psSEARCH_PATH_SOURCE *previous = GetSource();
  m_source = source ? source : g_defaultSource;
  return previous;
}

psSECTION psLOADER::LoadText(const dsSTRING &text, const char *name, const char *hint, const char *fileName) {
  m_error.Clear();
  psSEARCH_PATH_SOURCE *source = GetSource();
  psSEARCH_PATH_SOURCE fallback;
  if (!source) source = &fallback;
  dsSTRING expanded;
  dsARRAY<psLINE_MAP_ENTRY> lineMap;
  if (!source->ExpandIncludes(text, expanded, lineMap, fileName ? fileName : "")) {
    m_error = source->GetError() + "\n";
    if (hint && *hint) m_error += dsSTRING("\nHint: ") + hint;
    return psSECTION();
  }
  psSECTION section;
  if (!psParseAndReport(section, expanded, &m_error, m_configNames, &lineMap)) {
    if (hint && *hint) apLOG(apLOG_LEVEL_ERROR, "engine/ps", "Hint: %s", hint);
    return psSECTION();
  }
  section.SetName(name ? name : "");
  return section;
}

psSECTION psLOADER::LoadFile(const char *path, const char *name, const char *hint) {
  m_error.Clear();
  if (!path) path = "";
  const char *fileName = FileNamePart(path);
  dsSTRING dir = fileName != path ? dsSTRING(path, static_cast<int32_t>(fileName - path - 1)) : dsSTRING(".");
  if (dir.Length() == 0) dir = "/";
  // The sheet's own folder is searched first while it loads, so bare include
  // names find its neighbours.
  psSEARCH_PATH_SOURCE *source = GetSource();
  bool inserted = false;
  if (source && source == g_defaultSource && !source->Contains(dir)) inserted = source->AddSearchPath(dir, false);

  psSECTION section;
  dsSTRING text;
  if (!source || !source->Open(path, text)) {
    m_error = dsSTRING::Format("Can't open file %s\n%s", path, hint ? hint : "");
  } else {
    section = LoadText(text, name, hint, path);
    if (section.IsNull()) m_error += dsSTRING::Format("\nwhile loading file %s", path);
  }
  if (inserted) source->RemoveSearchPath(dir);
  return section;
}

psSECTION psLOADER::LoadPakRecord(const char *recordPath, const char *name, const char *hint) {
  psSEARCH_PATH_SOURCE *source = GetSource();
  dsSTRING text;
  if (!source || !source->Open(recordPath, text)) return psSECTION();
  psSECTION section = LoadText(text, name, hint, recordPath);
  if (section.IsNull()) m_error += dsSTRING::Format("\nwhile loading ps-pak-record %s", name ? name : "");
  return section;
}

bool psLOADER::LoadFromStream(apSTREAM *stream, psSECTION &out, const char *name, const char *hint) {
  out.Release();
  m_error.Clear();
  if (!stream) {
    m_error = "no stream while loading from pak";
    return true;
  }
  uint32_t length = 0;
  apStreamRead(length, stream);
  // The length comes from the data: it must fit what the stream still holds.
  int64_t left = stream->GetSize() - stream->GetPosition();
  if (stream->HasError() || static_cast<int64_t>(length) > left || length > 0x7FFFFFFFu) {
    m_error = dsSTRING::Format("bad text length %u while loading from pak", length);
    return true;
  }
  dsSTRING text(static_cast<int32_t>(length));
  char *buffer = text.Lock(static_cast<int32_t>(length));
  stream->Read(buffer, static_cast<int32_t>(length));
  buffer[length] = 0;
  text.Unlock();
  if (stream->HasError()) {
    m_error = "truncated text while loading from pak";
    return true;
  }
  out = LoadText(text, name, hint, "<pack>");
  if (out.IsNull()) m_error += " while loading from pak";
  return true;
}

bool psLOADER::SaveFile(const psSECTION &section, const char *path) {
  m_error.Clear();
  dsSTRING text;
  section.ToText(text, false);
  text.Replace(dsSTRING_REF("\n"), "\r\n");
  if (!apFileWriteAllText(path, text.GetRef())) {
    m_error = dsSTRING::Format("Can't open file %s for writing", path ? path : "");
    return false;
  }
  return true;
}

bool psLOADER::AddSearchPath(const dsSTRING &dir, bool atEnd) {
  psSEARCH_PATH_SOURCE *source = GetSource();
  if (!source || source != g_defaultSource) return false;
  return source->AddSearchPath(dir, atEnd);
}

int32_t psLOADER::RemoveSearchPath(const dsSTRING &dir) {
  psSEARCH_PATH_SOURCE *source = GetSource();
  if (!source || source != g_defaultSource) return -1;
  return source->RemoveSearchPath(dir);
}

// ---------------------------------------------------------------------------
// psLOADER: macro sheets
// ---------------------------------------------------------------------------

int32_t psLOADER::FindMacroSheet(dsSTRID name, bool &found) const {
  int32_t lo = 0, hi = m_macroSheets.Length();
  while (lo < hi) {
    int32_t mid = (lo + hi) / 2;
    if (m_macroSheets[mid].name.CStr() < name.CStr())
      lo = mid + 1;
    else
      hi = mid;
  }
  found = lo < m_macroSheets.Length() && m_macroSheets[lo].name == name;
  return lo;
}

void psLOADER::AddMacroSheet(dsSTRID name, const psSECTION &sheet) {
  bool found = false;
  int32_t at = FindMacroSheet(name, found);
  if (found) return;
  psMACRO_SHEET entry;
  entry.name = name;
  entry.sheet = sheet;
  m_macroSheets.Insert(at, entry);
}

void psLOADER::RemoveMacroSheet(dsSTRID name) {
  bool found = false;
  int32_t at = FindMacroSheet(name, found);
  if (found) m_macroSheets.RemoveAt(at);
}

psVALUE psLOADER::ResolveMacroReference(const char *reference) {
  if (!reference) reference = "";
  const char *dot = strchr(reference, '.');
  dsSTRING name = dot ? dsSTRING(reference, static_cast<int32_t>(dot - reference)) : dsSTRING(reference);
  dsSTRID id = dsStrIdFromCStr(name.CStr(), true);
  if (!id.IsSet()) return psVALUE();
  if (dot) {
    bool found = false;
    int32_t at = FindMacroSheet(id, found);
    if (found) {
      psVALUE v = m_macroSheets[at].sheet.Find(dot + 1);
      if (!v.IsEmpty()) return v;
    }
  }
  m_error = dsSTRING("undefined macro reference '#") + reference + "'";
  return psVALUE();
}

// ---------------------------------------------------------------------------
// Process-wide loader
// ---------------------------------------------------------------------------

bool psLoaderInit() {
  if (g_loader) return true;
  g_defaultSource = new psSEARCH_PATH_SOURCE();
  g_loader = new psLOADER();
  g_loader->AddConfigurationName("TEST");
  g_loader->AddConfigurationName("_PC");
  g_loader->AddConfigurationName("_RETAIL");
  dsJsonSetAllocator();
  return true;
}

bool psLoaderAddConfigurationNames(const dsJSON &config) {
  if (!g_loader) return true;
  dsJSON section = config.Get("CONFIG");
  if (section.Get("isDemo").GetBool()) g_loader->AddConfigurationName("_DEMO");
  if (section.Get("isLowViolence").GetBool()) g_loader->AddConfigurationName("_LOW_VIOLENCE");
  if (section.Get("isLowResParticles").GetBool()) g_loader->AddConfigurationName("_LR_PARTICLES");
  return true;
}

bool psLoaderAddDefaultSearchPaths(const dsJSON &config) {
  if (!g_loader) return true;
  dsJSON level = config.Get("Level");
  // An unset or empty setting names no folder.
  const char *keys[] = {"pathPS", "pathCommonPS"};
  for (const char *key : keys) {
    dsJSON dir = level.Get(key);
    if (dir.GetKind() == dsJSON_STRING && dir.Size() == 0 && dir.GetString().Length() > 0)
      g_loader->AddSearchPath(dir.GetString(), true);
  }
  return true;
}

void psLoaderShutdown() {
  delete g_defaultSource;
  g_defaultSource = nullptr;
  delete g_loader;
  g_loader = nullptr;
}

psLOADER *psGetLoader() { return g_loader; }
psSEARCH_PATH_SOURCE *psGetDefaultSource() { return g_defaultSource; }
