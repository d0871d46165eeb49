// Name patterns and file searches over the OS layer's directory listing.
#include "common/ap/paths/ap_path_search.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "common/ap/os/ap_os_file.h"
#include "common/ap/paths/ap_path.h"
#include "common/ds/ds_wildcard.h"

namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

// Kept in a dsARRAY, which moves its elements bytewise: engine strings only.
struct ENTRY {
  dsSTRING text;
  bool directory;
  std::string Name() const { return text.CStr(); }
};

// The folder's entries without "." and "..".
void List(const std::string &dir, dsARRAY<ENTRY> &out) {
  out.Clear();
  osFIND_DATA data;
  intptr_t handle = osFindFirst(dir.empty() ? "." : dir.c_str(), &data);
  if (!handle) return;
  do {
    if (std::strcmp(data.name, ".") == 0 || std::strcmp(data.name, "..") == 0) continue;
    out.Add(ENTRY{dsSTRING(data.name), osFindIsDirectory(&data)});
  } while (osFindNext(handle, &data));
  osFindClose(handle);
}

void FindIn(dsFIND_VISITOR &visitor, const std::string &dir, const dsWILDCARD_FILTER &filter, bool recursive,
            int32_t depth) {
  dsARRAY<ENTRY> entries;
  List(dir, entries);
  for (const ENTRY &e : entries) {
    std::string full = dir + e.Name();
    if (full.size() >= static_cast<size_t>(dsPATH_MAX)) continue;
    if (e.directory) {
      if (recursive && e.Name()[0] != '.' && depth < dsSEARCH_MAX_DEPTH) {
        FindIn(visitor, full + "\\", filter, recursive, depth + 1);
      }
    } else if (filter.Match(e.Name().c_str())) {
      visitor.OnFile(full.c_str());
    }
  }
}

void Expand(const std::string &pattern, dsARRAY<dsSTRING> &list, bool withDirs, int32_t depth) {
  if (depth > dsSEARCH_MAX_DEPTH) return;
  size_t wild = pattern.find_first_of("*?");
  size_t dots = pattern.find("...");
  if (dots != std::string::npos && (wild == std::string::npos || dots < wild)) wild = dots;
  if (wild == std::string::npos) {
    // A plain path names itself when it is there.
    if (osFileExists(pattern.c_str()) && !osIsDirectory(pattern.c_str())) list.Add(dsSTRING(pattern.c_str()));
    return;
  }
  size_t sep = std::string::npos;
  for (size_t i = wild; i-- > 0;) {
    if (IsSep(pattern[i])) {
      sep = i;
      break;
    }
  }
  // A wildcard in the first component is matched in the current folder.
  std::string head = sep == std::string::npos ? std::string() : pattern.substr(0, sep + 1);
  size_t start = sep == std::string::npos ? 0 : sep + 1;
  size_t next = start;
  while (next < pattern.size() && !IsSep(pattern[next])) ++next;
  std::string component = pattern.substr(start, next - start);
  std::string rest = pattern.substr(next);
  bool anyDepth = component == "...";
  if (anyDepth) {
    // "..." also stands for no folder at all.
    std::string after = rest.empty() ? std::string("*") : rest.substr(1);
    Expand(head + after, list, false, depth + 1);
  }
  dsARRAY<ENTRY> entries;
  List(head, entries);
  for (const ENTRY &e : entries) {
    if (e.Name()[0] == '.') continue;
    if (!anyDepth && !component.empty() && !dsWildcardMatch(e.Name().c_str(), component.c_str())) continue;
    if (rest.empty() && !anyDepth) {
      if (!e.directory || withDirs) list.Add(dsSTRING((head + e.Name()).c_str()));
    } else if (e.directory) {
      Expand(head + e.Name() + (anyDepth ? "/..." + rest : rest), list, false, depth + 1);
    }
  }
}

int64_t SizeOf(const std::string &path, int32_t depth) {
  dsARRAY<ENTRY> entries;
  List(path, entries);
  int64_t total = 0;
  for (const ENTRY &e : entries) {
    // Counted whatever its length: a deep file is part of the size too.
    std::string full = path + "\\" + e.Name();
    if (e.directory) {
      if (depth < dsSEARCH_MAX_DEPTH) total += SizeOf(full, depth + 1);
    } else {
      int64_t size = osFileGetSize(full.c_str());
      if (size > 0) total += size;
    }
  }
  return total;
}

char *Put(const std::string &s, char *buffer, size_t size) {
  if (!buffer || s.size() + 1 > size) return nullptr;
  std::memcpy(buffer, s.c_str(), s.size() + 1);
  return buffer;
}

std::string Join(const std::string &dir, const std::string &name) {
  if (dir.empty() || IsSep(dir.back())) return dir + name;
  return dir + "\\" + name;
}

char *FindByBaseName(const std::string &dir, const char *baseName, const char *extension, char *buffer, size_t size,
                     int32_t depth) {
  bool hasExtension = extension && *extension;
  if (hasExtension) {
    char joined[dsPATH_MAX];
    if (dsPathCombineWithExtension(dir.c_str(), baseName, extension, joined, sizeof(joined), false) &&
        osFileExists(joined) && !osIsDirectory(joined)) {
      return Put(joined, buffer, size);
    }
  }
  dsARRAY<ENTRY> entries;
  List(dir, entries);
  for (const ENTRY &e : entries) {
    if (e.directory) {
      if (e.Name()[0] == '.' || depth >= dsSEARCH_MAX_DEPTH) continue;
      if (char *found = FindByBaseName(Join(dir, e.Name()), baseName, extension, buffer, size, depth + 1)) return found;
    } else if (!hasExtension) {
      size_t dot = e.Name().rfind('.');
      std::string base = dot == std::string::npos ? e.Name() : e.Name().substr(0, dot);
      if (strcasecmp(base.c_str(), baseName ? baseName : "") == 0) return Put(Join(dir, e.Name()), buffer, size);
    }
  }
  return nullptr;
}

char *FindDirectory(const std::string &dir, const char *name, char *buffer, size_t size, int32_t depth) {
  dsARRAY<ENTRY> entries;
  List(dir, entries);
  for (const ENTRY &e : entries) {
    if (e.directory && e.Name()[0] != '.' && strcasecmp(e.Name().c_str(), name ? name : "") == 0) {
      return Put(Join(dir, e.Name()), buffer, size);
    }
  }
  if (depth >= dsSEARCH_MAX_DEPTH) return nullptr;
  for (const ENTRY &e : entries) {
    if (!e.directory || e.Name()[0] == '.') continue;
    if (char *found = FindDirectory(Join(dir, e.Name()), name, buffer, size, depth + 1)) return found;
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Patterns
// ---------------------------------------------------------------------------

void dsWILDCARD_SIMPLE_PATTERN::Compile(const dsSTRING_REF &ref) {
  std::string p = ref.length >= 0 ? std::string(ref.CStr(), static_cast<size_t>(ref.length)) : ref.CStr();
  prefix.Clear();
  middle.Clear();
  suffix.Clear();
  size_t first = p.find('*');
  if (first == std::string::npos) {
    prefix = p.c_str();
    return;
  }
  prefix = p.substr(0, first).c_str();
  size_t second = p.find('*', first + 1);
  if (second == std::string::npos) {
    suffix = p.substr(first + 1).c_str();
    return;
  }
  middle = p.substr(first + 1, second - first - 1).c_str();
  suffix = p.substr(second + 1).c_str();
}

bool dsWILDCARD_SIMPLE_PATTERN::Match(const dsSTRING_REF &ref) const {
  std::string n = ref.length >= 0 ? std::string(ref.CStr(), static_cast<size_t>(ref.length)) : ref.CStr();
  size_t p = static_cast<size_t>(prefix.Length()), m = static_cast<size_t>(middle.Length()),
         s = static_cast<size_t>(suffix.Length());
  if (n.size() < p + m + s) return false;
  if (n.compare(0, p, prefix.CStr()) != 0 || n.compare(n.size() - s, s, suffix.CStr()) != 0) return false;
  if (m == 0) return true;
  size_t at = n.find(middle.CStr(), p);
  return at != std::string::npos && at + m <= n.size() - s;
}

bool dsWildcardMatch(const char *name, const char *pattern) {
  if (!name || !*name || !pattern) return false;
  const char *n = name, *p = pattern;
  const char *star = nullptr, *resume = nullptr;
  while (*n) {
    if (*p == '*') {
      star = ++p;
      resume = n;
    } else if (*p && (*p == '?' || *p == *n)) {
      ++p;
      ++n;
    } else if (star) {
      p = star;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == 0;
}

// ---------------------------------------------------------------------------
// Searches
// ---------------------------------------------------------------------------

void dsFILE_COLLECTOR::OnFile(const char *path) {
  std::string p = path ? path : "";
  size_t sep = p.find_last_of("\\/");
  std::string name = sep == std::string::npos ? p : p.substr(sep + 1);
  size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  for (const dsSTRING &x : excludedExtensions) {
    if (ext == x.CStr()) return;
  }
  for (const dsSTRING &x : excludedNames) {
    if (name == x.CStr()) return;
  }
  result.Add(dsSTRING(p.c_str()));
}

void dsPATTERN_COLLECTOR::OnFile(const char *path) {
  for (const dsSTRING &x : excludes) {
    if (dsWildcardMatch(path, x.CStr())) return;
  }
  bool included = includes.IsEmpty();
  for (const dsSTRING &x : includes) included = included || dsWildcardMatch(path, x.CStr());
  if (included) result.Add(dsSTRING(path));
}

bool dsFindFiles(dsFIND_VISITOR &visitor, const char *pathPattern, bool recursive) {
  if (!pathPattern || !*pathPattern) return false;
  std::string norm = dsPathNormalize(pathPattern).CStr();
  size_t sep = norm.rfind('\\');
  std::string name = sep == std::string::npos ? norm : norm.substr(sep + 1);
  std::string dir, mask;
  if (name.find('*') != std::string::npos) {
    mask = name;
    dir = norm.substr(0, norm.size() - name.size());
  } else {
    dir = norm;
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
  }
  dsWILDCARD_FILTER filter;
  filter.Compile(mask.c_str(), false);
  FindIn(visitor, dir, filter, recursive, 0);
  return true;
}

void dsExpandPattern(const char *pattern, dsARRAY<dsSTRING> &list) { Expand(pattern ? pattern : "", list, false, 0); }

void dsExpandPatternWithDirs(const char *pattern, dsARRAY<dsSTRING> &list) {
  Expand(pattern ? pattern : "", list, true, 0);
}

int64_t dsGetDirectorySize(const char *path) { return SizeOf(path ? path : "", 0); }

char *dsFindFileByBaseName(const char *directory, const char *baseName, const char *extension, char *buffer,
                           size_t size) {
  return FindByBaseName(directory ? directory : "", baseName, extension, buffer, size, 0);
}

char *dsFindDirectoryByName(const char *directory, const char *name, char *buffer, size_t size) {
  return FindDirectory(directory ? directory : "", name, buffer, size, 0);
}

namespace {
class FIRST_FILE_VISITOR : public dsFIND_VISITOR {
public:
  void OnFile(const char *path) override {
    if (!predicate || predicate(path, user)) found = path;
  }
  dsFIND_PREDICATE predicate = nullptr;
  void *user = nullptr;
  std::string found;
};
}  // namespace

bool dsFindFirstFile(const char *pathPattern, dsFIND_PREDICATE predicate, void *user, char *buffer, size_t size) {
  FIRST_FILE_VISITOR visitor;
  visitor.predicate = predicate;
  visitor.user = user;
  dsFindFiles(visitor, pathPattern, true);
  if (buffer && size) buffer[0] = 0;
  if (visitor.found.empty()) return false;
  return Put(visitor.found, buffer, size) != nullptr;
}

bool dsFILE_TIME_FILTER::Accept(const char *path, void *filter) {
  const dsFILE_TIME_FILTER *f = static_cast<const dsFILE_TIME_FILTER *>(filter);
  if (!f || f->reference.IsEmpty()) return true;
  if (f->mode == 0) return osFileIsNewer(path, f->reference.CStr());
  if (f->mode == 1) return !osFileIsNewer(path, f->reference.CStr());
  return false;
}
