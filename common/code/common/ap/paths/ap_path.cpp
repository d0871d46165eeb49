// Path and file-name helpers, normalisation and relative paths. The work is
// done on std::string copies and bounded into the caller's buffer at the end,
// so no helper can write past a buffer or hand back a silently cut path.
#include "common/ap/paths/ap_path.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/ap/os/ap_os_file.h"
#include "common/ap/log/ap_log.h"
#include "platform/os/plat_os.h"
#include "platform/os/plat_process.h"

namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

std::string Text(const dsSTRING_REF &ref) {
  const char *t = ref.CStr();
  return ref.length >= 0 ? std::string(t, static_cast<size_t>(ref.length)) : std::string(t);
}

std::string Text(const char *t) { return t ? std::string(t) : std::string(); }

size_t LastSep(const std::string &s) {
  size_t a = s.rfind('\\'), b = s.rfind('/');
  if (a == std::string::npos) return b;
  if (b == std::string::npos) return a;
  return std::max(a, b);
}

// The bounded copy every buffer helper ends with: a result that does not fit
// is refused (logged, empty buffer, null), never cut.
char *Put(const std::string &s, char *buffer, size_t size) {
  if (!buffer || size == 0) return nullptr;
  if (s.size() + 1 > size) {
    apLOG(apLOG_LEVEL_ERROR, "engine/ap/path", "Path '%s' does not fit a buffer of %d bytes", s.c_str(),
          static_cast<int32_t>(size));
    buffer[0] = 0;
    return nullptr;
  }
  std::memcpy(buffer, s.c_str(), s.size() + 1);
  return buffer;
}

// Results that live in a fixed 260-byte buffer in the engine's other paths.
dsSTRING Fixed(const std::string &s) {
  if (s.size() + 1 > static_cast<size_t>(dsPATH_MAX)) {
    apLOG(apLOG_LEVEL_ERROR, "engine/ap/path", "Path '%s' is longer than %d characters", s.c_str(), dsPATH_MAX - 1);
    return dsSTRING();
  }
  return dsSTRING(s.c_str(), static_cast<int32_t>(s.size()));
}

std::string Dir(const std::string &s) {
  size_t i = LastSep(s);
  return i == std::string::npos ? std::string() : s.substr(0, i + 1);
}

std::string FileName(const std::string &s) {
  size_t i = LastSep(s);
  if (i != std::string::npos) return s.substr(i + 1);
  size_t colon = s.rfind(':');
  return colon == std::string::npos ? s : s.substr(colon + 1);
}

std::string BaseName(const std::string &s) {
  std::string name = FileName(s);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string Extension(const std::string &s) {
  for (size_t i = s.size(); i-- > 0;) {
    if (s[i] == '.') return s.substr(i + 1);
    if (IsSep(s[i])) break;
  }
  return std::string();
}

std::string Combine(const std::string &dir, const std::string &name) {
  if (dir.empty()) return name;
  std::string out = dir;
  if (!IsSep(out.back())) out += '\\';
  return out + name;
}

std::string ExecutableDir() {
  std::string dir = osGetExecutableFolder().CStr();
  if (!dir.empty() && !IsSep(dir.back())) dir += '/';
  return dir;
}

bool IsDotRelative(const char *p) { return p && p[0] == '.' && IsSep(p[1]); }

}  // namespace

// ---------------------------------------------------------------------------
// Taking paths apart
// ---------------------------------------------------------------------------

char *dsPathGetDir(const dsSTRING_REF &path, char *buffer, size_t size) { return Put(Dir(Text(path)), buffer, size); }

char *dsPathGetFileName(const dsSTRING_REF &path, char *buffer, size_t size) {
  return Put(FileName(Text(path)), buffer, size);
}

char *dsPathGetBaseName(const dsSTRING_REF &path, char *buffer, size_t size) {
  return Put(BaseName(Text(path)), buffer, size);
}

char *dsPathGetExtension(const dsSTRING_REF &path, char *buffer, size_t size) {
  return Put(Extension(Text(path)), buffer, size);
}

const char *dsPathFindFileName(const dsSTRING_REF &path) {
  const char *p = path.CStr();
  size_t n = path.length >= 0 ? static_cast<size_t>(path.length) : std::strlen(p);
  for (size_t i = n; i-- > 1;) {
    if (IsSep(p[i])) return p + i + 1;
  }
  return p;
}

const char *dsPathFindExtension(const dsSTRING_REF &path) {
  const char *p = path.CStr();
  size_t n = path.length >= 0 ? static_cast<size_t>(path.length) : std::strlen(p);
  for (size_t i = n; i-- > 1;) {
    if (p[i] == '.') return p + i + 1;
    if (IsSep(p[i])) break;
  }
  return p + n;
}

bool dsPathHasDrive(const dsSTRING_REF &path) {
  const char *p = path.CStr();
  return p[0] != 0 && p[1] == ':';
}

bool dsPathIsUnderRoot(const dsSTRING_REF &path, const dsSTRING_REF &root) {
  std::string p = Text(path), r = Text(root);
  if (r.empty() || r == ".") return !dsPathHasDrive(path);
  if (p.size() < r.size() || strncasecmp(p.c_str(), r.c_str(), r.size()) != 0) return false;
  if (IsSep(r.back())) return true;
  return p.size() > r.size() && IsSep(p[r.size()]);
}

const char *dsPathSkipRoot(const dsSTRING_REF &path, const dsSTRING_REF &root) {
  const char *p = path.CStr();
  if (!dsPathIsUnderRoot(path, root)) return p;
  const char *q = p + Text(root).size();
  if (IsSep(*q)) ++q;
  return q;
}

dsSTRING dsPathParentDir(const dsSTRING_REF &path) {
  std::string s = Text(path);
  size_t i = LastSep(s);
  if (i != std::string::npos) s.resize(i);
  return dsSTRING(s.c_str(), static_cast<int32_t>(s.size()));
}

// ---------------------------------------------------------------------------
// Putting paths together
// ---------------------------------------------------------------------------

char *dsPathCombineTo(const char *directory, const char *name, char *buffer, size_t size) {
  return Put(Combine(Text(directory), Text(name)), buffer, size);
}

dsSTRING dsPathCombine(const dsSTRING_REF &directory, const dsSTRING_REF &name) {
  return Fixed(Combine(Text(directory), Text(name)));
}

char *dsPathModuleRelative(const char *name, char *buffer, size_t size) {
  return Put(ExecutableDir() + Text(name), buffer, size);
}

char *dsPathResolveModuleRelative(char *buffer, size_t size, const char *path) {
  if (IsDotRelative(path)) return Put(ExecutableDir() + (path + 2), buffer, size);
  return Put(Text(path), buffer, size);
}

char *dsPathAppendRelative(char *buffer, size_t size, const char *path) {
  if (!buffer || size == 0) return nullptr;
  if (!IsDotRelative(path)) return Put(Text(path), buffer, size);
  std::string base(buffer, strnlen(buffer, size));
  if (!base.empty() && !IsSep(base.back())) base += '/';
  return Put(base + (path + 2), buffer, size);
}

char *dsPathReplaceExtensionTo(const char *path, const char *extension, char *buffer, size_t size) {
  std::string s = Text(path);
  size_t sep = LastSep(s);
  size_t dot = s.rfind('.');
  // Only a short extension (three characters at most) counts here.
  bool has = dot != std::string::npos && (sep == std::string::npos || dot > sep) && s.size() - dot - 1 <= 3;
  if (has) {
    if (!extension) {
      s.resize(dot);
    } else {
      s.resize(dot + 1);
      s += extension[0] == '.' ? extension + 1 : extension;
    }
  } else if (extension) {
    if (extension[0] != '.') s += '.';
    s += extension;
  }
  return Put(s, buffer, size);
}

dsSTRING dsPathReplaceExtension(const dsSTRING_REF &path, const char *extension) {
  std::string s = Text(path);
  std::string ext = Text(extension);
  size_t sep = LastSep(s);
  size_t dot = s.rfind('.');
  bool has = dot != std::string::npos && (sep == std::string::npos || dot > sep);
  if (ext.empty()) {
    if (has) s.resize(dot);
  } else if (has) {
    s.resize(dot + 1);
    s += ext[0] == '.' ? ext.substr(1) : ext;
  } else {
    if (ext[0] != '.') s += '.';
    s += ext;
  }
  return dsSTRING(s.c_str(), static_cast<int32_t>(s.size()));
}

namespace {
std::string WithExtension(const std::string &dir, const std::string &name, std::string ext, bool replace) {
  std::string out = dir.empty() ? name : Combine(dir, name);
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  if (replace && name.find('.') != std::string::npos) out.resize(out.rfind('.'));
  return out + "." + ext;
}
}  // namespace

char *dsPathCombineWithExtension(const char *directory, const char *name, const char *extension, char *buffer,
                                 size_t size, bool replace) {
  return Put(WithExtension(Text(directory), Text(name), Text(extension), replace), buffer, size);
}

dsSTRING dsPathMake(const dsSTRING_REF &directory, const dsSTRING_REF &name, const dsSTRING_REF &extension,
                    bool replace) {
  std::string ext = Text(extension), n = Text(name), dir = Text(directory);
  std::string out;
  if (replace && ext.empty()) {
    out = dir.empty() ? n : Combine(dir, n);
    if (n.find('.') != std::string::npos) out.resize(out.rfind('.'));
  } else {
    out = WithExtension(dir, n, ext, replace);
  }
  return dsSTRING(out.c_str(), static_cast<int32_t>(out.size()));
}

char *dsPathSetExtension(const dsSTRING_REF &path, const char *extension, char *buffer, size_t size) {
  std::string s = Text(path);
  // A path without a folder stays without one (no stray leading '\').
  return Put(Dir(s) + BaseName(s) + "." + Text(extension), buffer, size);
}

char *dsPathReplaceBaseName(const char *path, const char *baseName, char *buffer, size_t size) {
  std::string s = Text(path);
  if (s.empty()) return Put(Text(baseName), buffer, size);
  return Put(Dir(s) + Text(baseName) + "." + Extension(s), buffer, size);
}

char *dsPathMakeSibling(const char *path, const char *baseName, const char *extension, char *buffer, size_t size) {
  return Put(Dir(Text(path)) + Text(baseName) + "." + Text(extension), buffer, size);
}

char *dsPathMoveToDir(const char *path, const char *directory, char *buffer, size_t size) {
  return Put(Combine(Text(directory), FileName(Text(path))), buffer, size);
}

char *dsPathGetShortName(const char *path, char *buffer, size_t size) {
  std::string s = Text(path);
  if (s.empty() || IsSep(s.back())) return Put(s, buffer, size);
  std::string name = FileName(s);
  std::string dir = s.substr(0, s.size() - name.size());
  size_t dot = name.rfind('.');
  std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  if (base.size() > 8) base.resize(8);
  return Put(dir + base + ext, buffer, size);
}

char *dsPathApplyRenamePattern(const char *name, const char *pattern, char *buffer, size_t size) {
  std::string n = Text(name), t = Text(pattern);
  if (t.empty()) return Put(n, buffer, size);
  std::string out;
  size_t i = 0;
  for (char c : t) {
    if (c == '*') {
      while (i < n.size() && n[i] != '.') out += n[i++];
    } else if (c == '.') {
      out += '.';
      while (i < n.size() && n[i] != '.') ++i;
      if (i < n.size()) ++i;
    } else {
      bool consume = i < n.size() && n[i] != '.';
      if (c == '?') {
        if (consume) out += n[i];
      } else {
        out += c;
      }
      if (consume) ++i;
    }
  }
  return Put(out, buffer, size);
}

// ---------------------------------------------------------------------------
// Separators, quoting and limits
// ---------------------------------------------------------------------------

char dsPathRemoveTrailingSlash(char *path) {
  if (!path || !*path) return 0;
  size_t n = std::strlen(path);
  char last = path[n - 1];
  if (IsSep(last)) path[n - 1] = 0;
  return last;
}

void dsPathRemoveTrailingSlash(dsSTRING &path) {
  if (path.Length() >= 1 && IsSep(path.Last())) path.Delete(path.Length() - 1, 1);
}

dsSTRING dsPathToBackslashes(const dsSTRING_REF &path) {
  dsSTRING s(path);
  s.Replace('/', '\\');
  return s;
}

void dsPathToBackslashesInPlace(dsSTRING &path) { path.Replace('/', '\\'); }

char *dsPathCopyWithBackslashes(const char *path, char *buffer, int32_t size) {
  const char *p = path ? path : "";
  if (size < 0) size = static_cast<int32_t>(std::strlen(p)) + 1;
  if (!buffer || size == 0) return buffer;
  int32_t i = 0;
  for (; i < size - 1 && p[i]; ++i) buffer[i] = IsSep(p[i]) ? '\\' : p[i];
  buffer[i] = 0;
  return buffer;
}

dsSTRING dsPathConvertSeparators(const dsSTRING_REF &path, char separator) {
  dsSTRING s(path);
  if (separator == '\\') s.Replace('/', '\\');
  if (separator == '/') s.Replace('\\', '/');
  return s;
}

char *dsPathUnquote(const char *path, char *buffer, size_t size) {
  if (!path || path[0] != '"') return buffer;
  std::string s(path + 1);
  if (!s.empty() && s.back() == '"') s.pop_back();
  return Put(s, buffer, size);
}

char *dsPathCopy260(const char *path, char *buffer, size_t size) {
  std::string s = Text(path);
  if (s.size() > static_cast<size_t>(dsPATH_MAX)) return Put(s, buffer, 0);
  return Put(s, buffer, size);
}

dsSTRING dsPathSanitizeFileName(const dsSTRING_REF &name) {
  dsSTRING s(name);
  for (char c : {'\\', '/', '?', ':', '*', '"', '>', '<'}) s.Replace(c, '_');
  s.Replace('|', '~');
  return s;
}

dsSTRING dsPathGetFullPath(const dsSTRING_REF &path) {
  std::string s = Text(path);
  std::replace(s.begin(), s.end(), '\\', '/');
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(s), ec);
  if (ec) return dsSTRING();
  std::string out = full.lexically_normal().string();
  // The engine's wide full-path buffer holds 1,040 units; longer is "".
  if (out.size() >= 1040) return dsSTRING();
  return dsSTRING(out.c_str(), static_cast<int32_t>(out.size()));
}

namespace {
std::string CommonDir(const std::string &a, const std::string &b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  bool aEnds = i == a.size() || a[i] == '\\';
  bool bEnds = i == b.size() || b[i] == '\\';
  if (aEnds && bEnds) return a.substr(0, i);
  size_t sep = i == 0 ? std::string::npos : a.rfind('\\', i - 1);
  return sep == std::string::npos ? std::string() : a.substr(0, sep);
}
}  // namespace

char *dsPathCommonDir(const char *a, const char *b, char *buffer, size_t size) {
  return Put(CommonDir(Text(a), Text(b)), buffer, size);
}

dsSTRING dsPathCommonDirStr(const char *a, const char *b) { return Fixed(CommonDir(Text(a), Text(b))); }

// ---------------------------------------------------------------------------
// Unique names
// ---------------------------------------------------------------------------

namespace {
platCALENDAR LocalNow() {
  platCALENDAR local;
  platLocalCalendar(platWallClockSeconds(), &local);
  return local;
}
}  // namespace

char *dsMakeTimestampedName(const char *prefix, const char *suffix, char *buffer, size_t size) {
  if (!buffer || size == 0) return buffer;
  platCALENDAR t = LocalNow();
  // The one helper that cuts: a stamp is a display name, not a path to open.
  snprintf(buffer, size, "%s_%02i%02i%02i_%02i%02i%02i%s", prefix ? prefix : "", t.year, t.month, t.day, t.hour,
           t.minute, t.second, suffix ? suffix : "");
  return buffer;
}

dsSTRING dsMakeUniqueName(const char *prefix) {
  platCALENDAR t = LocalNow();
  return dsSTRING::Format("%s_%u_%02u_%02u_%02u_%02u_%02u_pid%d", prefix ? prefix : "", unsigned(t.year),
                          unsigned(t.month), unsigned(t.day), unsigned(t.hour), unsigned(t.minute), unsigned(t.second),
                          static_cast<int>(platProcessId()));
}

dsSTRING dsMakeUniqueFileName(const char *prefix, const char *extension) {
  dsSTRING name = dsMakeUniqueName(prefix);
  name += '.';
  name += extension ? extension : "";
  return name;
}

// ---------------------------------------------------------------------------
// Normalisation and relative paths
// ---------------------------------------------------------------------------

dsSTRING dsPathNormalize(const dsSTRING_REF &path) {
  std::string s = Text(path);
  std::replace(s.begin(), s.end(), '/', '\\');
  auto done = [&s]() { return dsSTRING(s.c_str(), static_cast<int32_t>(s.size())); };
  if (s.find("..") == std::string::npos && s.find("\\.") == std::string::npos &&
      s.find("\\\\") == std::string::npos && s.rfind(".\\", 0) != 0) {
    return done();
  }
  const std::string kDot = "\\.\\", kUp = "\\..\\";
  for (size_t pos = s.find(kDot); pos != std::string::npos; pos = s.find(kDot, pos)) s.erase(pos, 2);
  for (size_t pos = s.find("\\\\"); pos != std::string::npos; pos = s.find("\\\\", pos)) s.erase(pos, 1);
  for (size_t pos = s.find(kUp); pos != std::string::npos;) {
    if (pos == 0) {
      pos = s.find(kUp, 3);
      continue;
    }
    size_t sep = s.rfind('\\', pos - 1);
    long d = sep == std::string::npos ? -1 : static_cast<long>(sep);
    std::string segment = s.substr(static_cast<size_t>(d + 1), pos - static_cast<size_t>(d + 1) + 1);
    if (segment == "..\\") {
      pos = s.find(kUp, pos + 3);
      continue;
    }
    long count = std::min(static_cast<long>(pos) - d + 3, static_cast<long>(s.size()) - d - 1);
    s.erase(static_cast<size_t>(d + 1), static_cast<size_t>(count));
    pos = s.find(kUp, d < 1 ? 0 : static_cast<size_t>(d));
  }
  auto endsWith = [&s](const char *t) {
    size_t n = std::strlen(t);
    return s.size() >= n && s.compare(s.size() - n, n, t) == 0;
  };
  if (s.size() > 2 && endsWith("\\..") && s != "..\\.." && (s.size() < 6 || !endsWith("\\..\\.."))) {
    for (int i = 0; i < 2; ++i) {
      s = Dir(s);
      if (!s.empty() && IsSep(s.back())) s.pop_back();
    }
  }
  return done();
}

bool dsPathNextComponent(const dsSTRING_REF &path, int32_t &position, dsSTRING *component) {
  std::string t = Text(path);
  size_t start = position < 0 ? 0 : static_cast<size_t>(position);
  if (start >= t.size()) return false;
  size_t end = start;
  while (end < t.size() && !IsSep(t[end])) ++end;
  size_t next = end;
  while (next < t.size() && IsSep(t[next])) ++next;
  if (end == start && next < t.size()) {
    // Leading separators belong to the component that follows them.
    end = next;
    while (end < t.size() && !IsSep(t[end])) ++end;
    next = end;
    while (next < t.size() && IsSep(t[next])) ++next;
  }
  position = static_cast<int32_t>(next);
  if (component) *component = dsSTRING(t.c_str() + start, static_cast<int32_t>(end - start));
  return true;
}

void dsPathMakeRelative(const dsSTRING_REF &target, const dsSTRING_REF &base, dsSTRING &out) {
  dsSTRING_REF t(target.CStr(), target.length >= 0 ? target.length : static_cast<int32_t>(std::strlen(target.CStr())));
  dsSTRING_REF b(base.CStr(), base.length >= 0 ? base.length : static_cast<int32_t>(std::strlen(base.CStr())));
  int32_t pt = 0, pb = 0;
  dsSTRING ct, cb;
  auto ups = [&](dsSTRING &r) {
    r = "..";
    while (dsPathNextComponent(b, pb, nullptr)) r += "\\..";
  };
  for (;;) {
    int32_t remembered = pt;
    if (!dsPathNextComponent(b, pb, &cb)) {
      out = dsSTRING(t.text + remembered, t.length - remembered);
      if (out.IsEmpty()) out = ".";
      return;
    }
    if (!dsPathNextComponent(t, pt, &ct)) {
      ups(out);
      return;
    }
    if (strcasecmp(ct.CStr(), cb.CStr()) != 0) {
      ups(out);
      if (out.NotEmpty()) out += '\\';
      out += dsSTRING(t.text + remembered, t.length - remembered);
      return;
    }
  }
}

dsSTRING dsPathMakeRelative(const dsSTRING_REF &target, const dsSTRING_REF &base) {
  dsSTRING out;
  dsPathMakeRelative(target, base, out);
  return out;
}
