// The folder tree: nodes, the scan, the lookups and the "_dir.txt" listing.
#include "engine/fio/folders/fio_dir_tree.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/ap/log/ap_log.h"
#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "common/ap/os/ap_os_file.h"
#include "common/ap/paths/ap_path_search.h"
#include "common/ap/streams/ap_file_stream.h"

namespace {

constexpr size_t kPathMax = 260;

char *CopyText(const char *text) {
  const size_t n = text ? std::strlen(text) : 0;
  char *copy = static_cast<char *>(apMalloc(n + 1));
  if (n) std::memcpy(copy, text, n);
  copy[n] = 0;
  return copy;
}

bool IsSep(char c) { return c == '\\' || c == '/'; }

void LowerAscii(std::string &s) {
  for (char &c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

// The text after the last separator of a path.
const char *LastComponent(const char *path) {
  const char *last = path;
  for (const char *c = path; *c; ++c) {
    if (IsSep(*c)) last = c + 1;
  }
  return last;
}

// A file name's base: after its last separator (else its last ':'), up to
// its last '.'.
std::string BaseName(const char *name) {
  const char *start = LastComponent(name);
  if (start == name) {
    const char *colon = std::strrchr(name, ':');
    if (colon) start = colon + 1;
  }
  std::string base(start);
  size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.resize(dot);
  return base;
}

// Index of the first name not ordered before name (ignoring case).
int32_t LowerBound(const dsARRAY<char *> &files, const char *name) {
  int32_t lo = 0, hi = files.Length();
  while (lo < hi) {
    int32_t mid = (lo + hi) / 2;
    if (strcasecmp(files[mid], name) < 0) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

const char *FindName(const fioDIR_NODE *node, const char *name, const char *extension, const char *fullName) {
  if (extension) {
    int32_t at = LowerBound(node->files, fullName);
    return at < node->files.Length() && strcasecmp(node->files[at], fullName) == 0 ? node->files[at] : nullptr;
  }
  // The names are sorted by their full text, which does not order their
  // bases ("a-b.txt" sorts before "a.txt"), so the bases are compared in turn.
  for (const char *file : node->files) {
    if (strcasecmp(BaseName(file).c_str(), name) == 0) return file;
  }
  return nullptr;
}

fioDIR_NODE *FindIn(fioDIR_NODE *node, const char *key, size_t keyLength) {
  for (; node; node = node->next) {
    size_t n = std::strlen(node->path);
    if (n <= keyLength && std::memcmp(node->path, key, n) == 0) {
      if (n == keyLength) return node;
      // Only a folder boundary makes an ancestor ("a\b" is not above "a\bc").
      if (n == 0 || key[n] == '\\' || node->path[n - 1] == '\\') {
        if (fioDIR_NODE *found = FindIn(node->firstChild, key, keyLength)) return found;
      }
    }
  }
  return nullptr;
}

fioDIR_NODE *FindByName(fioDIR_NODE *node, const char *name) {
  if (std::strcmp(LastComponent(node->path), name) == 0) return node;
  for (fioDIR_NODE *child = node->firstChild; child; child = child->next) {
    if (fioDIR_NODE *found = FindByName(child, name)) return found;
  }
  return nullptr;
}

char *FindFileIn(fioDIR_NODE *node, const char *name, const char *extension, const char *fullName, char *out,
                 size_t size) {
  for (; node; node = node->next) {
    if (const char *hit = FindName(node, name, extension, fullName)) {
      size_t n = std::strlen(node->path);
      bool sep = n > 0 && IsSep(node->path[n - 1]);
      int written = std::snprintf(out, size, sep ? "%s%s" : "%s\\%s", node->path, hit);
      if (written < 0 || static_cast<size_t>(written) >= size) return nullptr;
      return out;
    }
    if (char *found = FindFileIn(node->firstChild, name, extension, fullName, out, size)) return found;
  }
  return nullptr;
}

void EachFile(fioDIR_NODE *node, dsFIND_VISITOR &visitor) {
  for (; node; node = node->next) {
    for (const char *file : node->files) {
      std::string full = std::string(node->path) + "\\" + file;
      visitor.OnFile(full.c_str());
    }
    EachFile(node->firstChild, visitor);
  }
}

// Scans node's folder; depth guards against links that lead back up.
bool ScanNode(fioDIR_NODE *node, int32_t depth) {
  fioDirNodeRelease(node->firstChild);
  node->firstChild = nullptr;
  for (char *file : node->files) apFree(file);
  node->files.Clear();

  osFIND_DATA data;
  intptr_t find = osFindFirst(node->path, &data);
  bool ok = true;
  if (find) {
    do {
      if (data.name[0] == '.') continue;
      std::string name = data.name;
      LowerAscii(name);
      if (osFindIsDirectory(&data)) {
        if (depth >= dsSEARCH_MAX_DEPTH) continue;
        std::string childPath = node->path;
        if (childPath.empty() || !IsSep(childPath.back())) childPath += '\\';
        childPath += name;
        if (childPath.size() >= kPathMax) continue;
        fioDIR_NODE *child = node->AddChild(childPath.c_str());
        if (!child || !ScanNode(child, depth + 1)) {
          ok = false;
          break;
        }
        if (child->files.IsEmpty() && !child->firstChild) node->RemoveChild(child);
      } else if (!std::strstr(data.name, "vssver.scc")) {
        node->AddFile(name.c_str());
      }
    } while (osFindNext(find, &data));
    osFindClose(find);
  }
  if (node->files.IsEmpty()) node->files.Free();
  return ok;
}

// One listing line, checked: the folder part must lie inside the root's
// folder with no "." or ".." step and the name must be a plain name, so a
// listing cannot place entries outside the tree it describes.
bool SplitLine(const std::string &rootPath, const std::string &text, std::string &folder, std::string &name) {
  size_t cut = text.find_last_of("\\/");
  if (cut == std::string::npos) return false;
  folder = text.substr(0, cut);
  name = text.substr(cut + 1);
  if (name.empty() || name == "." || name == ".." || name.find(':') != std::string::npos) return false;
  for (char &c : folder) {
    if (c == '/') c = '\\';
  }
  LowerAscii(folder);
  size_t n = rootPath.size();
  if (folder.size() < n || folder.compare(0, n, rootPath) != 0) return false;
  if (folder.size() == n) return true;
  if (folder[n] != '\\') return false;
  // Every step below the root: not empty, not "." or "..".
  size_t start = n + 1;
  while (start <= folder.size()) {
    size_t end = folder.find('\\', start);
    if (end == std::string::npos) end = folder.size();
    std::string step = folder.substr(start, end - start);
    if (step.empty() || step == "." || step == ".." || step.find(':') != std::string::npos) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

void fioDirLookupKey(const char *path, char out[260]) {
  size_t n = 0;
  for (const char *c = path ? path : ""; *c && n < kPathMax - 1; ++c) out[n++] = *c == '/' ? '\\' : *c;
  if (n > 0 && out[n - 1] == '\\') --n;
  out[n] = 0;
  for (size_t i = 0; i < n; ++i) {
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
  }
}

fioDIR_NODE *fioDirNodeCreate(const char *path) {
  fioDIR_NODE *node = new fioDIR_NODE;
  node->path = path ? CopyText(path) : nullptr;
  return node;
}

void fioDirNodeRelease(fioDIR_NODE *node) {
  while (node) {
    apFree(node->path);
    for (char *f : node->files) apFree(f);
    node->files.Free();
    fioDirNodeRelease(node->firstChild);
    fioDIR_NODE *next = node->next;
    delete node;
    node = next;
  }
}

fioDIR_NODE *fioDIR_NODE::FindNode(const char *searchPath) {
  char key[kPathMax];
  fioDirLookupKey(searchPath, key);
  return FindIn(this, key, std::strlen(key));
}

fioDIR_NODE *fioDIR_NODE::FindNodeByName(const char *name) { return FindByName(this, name ? name : ""); }

char *fioDIR_NODE::FindFile(const char *name, const char *extension, const char *fullName, char *out, size_t size) {
  if (!out || size == 0) return nullptr;
  std::string wanted = fullName ? fullName : "";
  if (extension && wanted.empty()) wanted = std::string(name ? name : "") + "." + extension;
  return FindFileIn(this, name ? name : "", extension, wanted.c_str(), out, size);
}

void fioDIR_NODE::ForEachFile(dsFIND_VISITOR &visitor) { EachFile(this, visitor); }

bool fioDIR_NODE::Init(const char *folder) {
  if (!path) path = CopyText(folder);
  return Scan();
}

bool fioDIR_NODE::Scan() { return ScanNode(this, 0); }

fioDIR_NODE *fioDIR_NODE::AddChild(const char *childPath) {
  fioDIR_NODE *child = fioDirNodeCreate(childPath);
  if (!firstChild) {
    firstChild = child;
  } else {
    child->next = firstChild->next;
    firstChild->next = child;
  }
  return child;
}

void fioDIR_NODE::RemoveChild(fioDIR_NODE *child) {
  for (fioDIR_NODE **link = &firstChild; *link; link = &(*link)->next) {
    if (*link == child) {
      *link = child->next;
      child->next = nullptr;
      fioDirNodeRelease(child);
      return;
    }
  }
}

bool fioDIR_NODE::AddFile(const char *name) {
  int32_t at = LowerBound(files, name);
  if (at < files.Length() && strcasecmp(files[at], name) == 0) return true;
  files.Insert(at, CopyText(name));
  return true;
}

namespace {

std::string ListingFile(const char *folder) {
  std::string file = folder ? folder : "";
  if (file.empty() || !IsSep(file.back())) file += '\\';
  return file + "_dir.txt";
}

}  // namespace

bool fioDIR_NODE::WriteListing(const char *folder, size_t base, const char *prefix) {
  std::string lead = prefix ? prefix : "";
  if (lead.rfind("..\\", 0) == 0) lead.erase(0, 3);
  struct LINES : dsFIND_VISITOR {
    void OnFile(const char *file) override {
      // The folder part below base, then '\' and the name.
      const char *slash = std::strrchr(file, '\\');
      size_t folderLength = static_cast<size_t>(slash - file);
      text += lead;
      if (base < folderLength) text.append(file + base, folderLength - base);
      text += slash;
      text += "\r\n";
    }
    std::string lead, text;
    size_t base = 0;
  } lines;
  lines.lead = lead;
  lines.base = base;
  EachFile(this, lines);

  apFILE_STREAM *stream = new apFILE_STREAM();
  bool ok = stream->Open(ListingFile(folder).c_str(), apSTREAM_WRITE, -1);
  if (ok) {
    stream->Write(lines.text.data(), static_cast<int32_t>(lines.text.size()));
    ok = !stream->HasError();
    ok = stream->Close() && ok;
  }
  stream->Release();
  return ok;
}

bool fioDIR_NODE::ReadListing(const char *folder) {
  apFILE_STREAM *stream = new apFILE_STREAM();
  dsSTRING content;
  bool opened = stream->Open(ListingFile(folder).c_str(), apSTREAM_READ, -1) && stream->ReadAll(content);
  stream->Release();
  if (!opened) return true;

  const std::string rootPath = path ? path : "";
  const char *text = content.CStr();
  const char *end = text + content.Length();
  // Every line to the end of the file, the last one with or without its
  // line end.
  while (text < end) {
    const char *eol = static_cast<const char *>(std::memchr(text, '\n', static_cast<size_t>(end - text)));
    const char *lineEnd = eol ? eol : end;
    std::string line(text, lineEnd);
    text = eol ? eol + 1 : end;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break;

    std::string folderPart, name;
    if (!SplitLine(rootPath, "..\\" + line, folderPart, name)) {
      apLOG(apLOG_LEVEL_WARNING, "engine/ap/file", "Listing line outside '%s' skipped: '%s'", rootPath.c_str(),
            line.c_str());
      continue;
    }
    fioDIR_NODE *node = this;
    size_t at = rootPath.size();
    while (at < folderPart.size()) {
      size_t sep = folderPart.find('\\', at + 1);
      if (sep == std::string::npos) sep = folderPart.size();
      std::string stepPath = folderPart.substr(0, sep);
      fioDIR_NODE *child = node->firstChild ? node->firstChild->FindNode(stepPath.c_str()) : nullptr;
      node = child ? child : node->AddChild(stepPath.c_str());
      at = sep;
    }
    node->AddFile(name.c_str());
  }
  return true;
}
