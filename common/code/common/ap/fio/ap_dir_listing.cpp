// Directory listings and their registry.
#include "common/ap/fio/ap_dir_listing.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "common/ap/streams/ap_file_stream.h"
#include "common/ap/os/ap_os_file.h"
#include "common/ap/paths/ap_path.h"
#include "common/ap/paths/ap_path_search.h"
#include "common/ap/log/ap_log.h"

namespace {

fioLISTING_NODE *g_listings[fioDIR_LISTING_MAX];
int32_t g_listingCount = 0;

std::string Lower(std::string s) {
  for (char &c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

std::string LastComponent(const std::string &path) {
  size_t sep = path.rfind('\\');
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

// Fills node from the disk; true when it holds files or folders with files.
bool Scan(fioLISTING_NODE *node, int32_t depth) {
  delete node->child;
  node->child = nullptr;
  node->names.Clear();
  fioLISTING_NODE **tail = &node->child;
  osFIND_DATA data;
  intptr_t handle = osFindFirst(node->path.CStr(), &data);
  if (handle) {
    do {
      if (data.name[0] == '.') continue;
      std::string name = Lower(data.name);
      if (osFindIsDirectory(&data)) {
        if (depth >= dsSEARCH_MAX_DEPTH) continue;
        auto *child = new fioLISTING_NODE();
        child->path = (std::string(node->path.CStr()) + "\\" + name).c_str();
        if (Scan(child, depth + 1)) {
          *tail = child;
          tail = &child->next;
        } else {
          delete child;
        }
      } else if (name != "vssver.scc") {
        node->names.Add(dsSTRING(name.c_str()));
      }
    } while (osFindNext(handle, &data));
    osFindClose(handle);
  }
  std::sort(node->names.begin(), node->names.end(),
            [](const dsSTRING &a, const dsSTRING &b) { return std::strcmp(a.CStr(), b.CStr()) < 0; });
  return !node->names.IsEmpty() || node->child;
}

// Depth first over node, its children and its following siblings.
fioLISTING_NODE *Walk(fioLISTING_NODE *node, bool (*test)(fioLISTING_NODE *, const void *), const void *arg) {
  for (; node; node = node->next) {
    if (test(node, arg)) return node;
    if (fioLISTING_NODE *found = Walk(node->child, test, arg)) return found;
  }
  return nullptr;
}

fioLISTING_NODE *Covering(const dsSTRING &key, fioLISTING_NODE **root) {
  for (int32_t i = 0; i < g_listingCount; ++i) {
    if (fioLISTING_NODE *node = fioListingFindDir(g_listings[i], key.CStr())) {
      if (root) *root = g_listings[i];
      return node;
    }
  }
  return nullptr;
}

struct FILE_QUERY {
  std::string fileName;  // with an extension
  std::string baseName;  // without one
  bool hasExtension;
};

const dsSTRING *FindName(const fioLISTING_NODE *node, const FILE_QUERY &q) {
  if (q.hasExtension) {
    const dsSTRING *begin = node->names.begin(), *end = node->names.end();
    const dsSTRING *it = std::lower_bound(begin, end, q.fileName, [](const dsSTRING &a, const std::string &b) {
      return strcasecmp(a.CStr(), b.c_str()) < 0;
    });
    return it != end && strcasecmp(it->CStr(), q.fileName.c_str()) == 0 ? it : nullptr;
  }
  for (const dsSTRING &name : node->names) {
    std::string n = name.CStr();
    size_t dot = n.rfind('.');
    if (strcasecmp((dot == std::string::npos ? n : n.substr(0, dot)).c_str(), q.baseName.c_str()) == 0) return &name;
  }
  return nullptr;
}

void EachFile(const fioLISTING_NODE *node, dsFIND_VISITOR &visitor) {
  for (; node; node = node->next) {
    for (const dsSTRING &name : node->names) {
      std::string full = std::string(node->path.CStr()) + "\\" + name.CStr();
      if (full.size() < static_cast<size_t>(dsPATH_MAX)) visitor.OnFile(full.c_str());
    }
    EachFile(node->child, visitor);
  }
}

std::string ResolveDir(const char *directory) {
  char resolved[dsPATH_MAX];
  if (!dsPathResolveModuleRelative(resolved, sizeof(resolved), directory ? directory : "")) return std::string();
  return resolved;
}

}  // namespace

fioLISTING_NODE::~fioLISTING_NODE() {
  // Siblings are released in a loop, so a long folder does not recurse deep.
  delete child;
  fioLISTING_NODE *sibling = next;
  while (sibling) {
    fioLISTING_NODE *after = sibling->next;
    sibling->next = nullptr;
    delete sibling;
    sibling = after;
  }
}

dsSTRING fioListingKey(const char *path) { return osPathNormalize(path); }

void fioListingBuild(fioLISTING_NODE *node, const char *path) {
  if (!node) return;
  if (node->path.IsEmpty()) node->path = fioListingKey(path);
  Scan(node, 0);
}

void fioListingRescan(fioLISTING_NODE *node) {
  if (node) Scan(node, 0);
}

fioLISTING_NODE *fioListingFindDir(fioLISTING_NODE *root, const char *path) {
  dsSTRING key = fioListingKey(path);
  return Walk(
      root, [](fioLISTING_NODE *n, const void *k) { return n->path == *static_cast<const dsSTRING *>(k); }, &key);
}

fioLISTING_NODE *fioListingFindDirByName(fioLISTING_NODE *node, const char *name) {
  std::string wanted = Lower(name ? name : "");
  return Walk(
      node,
      [](fioLISTING_NODE *n, const void *w) {
        return LastComponent(n->path.CStr()) == *static_cast<const std::string *>(w);
      },
      &wanted);
}

bool fioDirListingInit() { return true; }

bool fioDirListingRegister(const char *path, bool) {
  dsSTRING key = fioListingKey(path);
  if (Covering(key, nullptr)) return true;
  if (g_listingCount >= fioDIR_LISTING_MAX) {
    apLOG(apLOG_LEVEL_ERROR, "engine/ap/file", "Directory listing table is full (%d): '%s' not registered",
          fioDIR_LISTING_MAX, key.CStr());
    return false;
  }
  auto *root = new fioLISTING_NODE();
  root->path = key;
  Scan(root, 0);
  g_listings[g_listingCount++] = root;
  return true;
}

void fioDirListingUnregister(const char *path) {
  dsSTRING key = fioListingKey(path);
  for (int32_t i = 0; i < g_listingCount; ++i) {
    if (g_listings[i]->path == key) {
      delete g_listings[i];
      g_listings[i] = g_listings[--g_listingCount];
      g_listings[g_listingCount] = nullptr;
      return;
    }
  }
}

char *fioDirListingFindFile(const char *directory, const char *baseName, const char *extension, char *buffer,
                            size_t size) {
  fioLISTING_NODE *node = Covering(fioListingKey(ResolveDir(directory).c_str()), nullptr);
  if (!node) return nullptr;
  FILE_QUERY q;
  q.hasExtension = extension != nullptr;
  q.baseName = baseName ? baseName : "";
  char fileName[dsPATH_MAX];
  if (q.hasExtension) {
    if (!dsPathReplaceExtensionTo(q.baseName.c_str(), extension, fileName, sizeof(fileName))) return nullptr;
    q.fileName = fileName;
  }
  // The found folder first, then its sub-folders, then the folders after it.
  fioLISTING_NODE *hit = Walk(
      node,
      [](fioLISTING_NODE *candidate, const void *query) {
        return FindName(candidate, *static_cast<const FILE_QUERY *>(query)) != nullptr;
      },
      &q);
  return hit ? dsPathCombineTo(hit->path.CStr(), FindName(hit, q)->CStr(), buffer, size) : nullptr;
}

const char *fioDirListingFindDir(const char *directory, const char *name) {
  dsSTRING key = fioListingKey(ResolveDir(directory).c_str());
  std::string wanted = Lower(name ? name : "");
  for (int32_t i = 0; i < g_listingCount; ++i) {
    fioLISTING_NODE *root = g_listings[i];
    if (root->path != key) continue;
    if (LastComponent(root->path.CStr()) == wanted) return root->path.CStr();
    if (fioLISTING_NODE *found = fioListingFindDirByName(root->child, wanted.c_str())) return found->path.CStr();
  }
  return nullptr;
}

void fioDirListingForEachFile(const char *path, dsFIND_VISITOR &visitor) {
  fioLISTING_NODE *node = Covering(fioListingKey(path), nullptr);
  if (!node) return;
  for (const dsSTRING &name : node->names) {
    std::string full = std::string(node->path.CStr()) + "\\" + name.CStr();
    if (full.size() < static_cast<size_t>(dsPATH_MAX)) visitor.OnFile(full.c_str());
  }
  EachFile(node->child, visitor);
}

bool fioDirListingDump(const char *path, const char *prefixToRemove, const char *prefixToAdd) {
  fioLISTING_NODE *root = nullptr;
  fioLISTING_NODE *node = Covering(fioListingKey(path), &root);
  if (!node) return false;
  std::string add = prefixToAdd ? prefixToAdd : "";
  if (add.rfind("..\\", 0) == 0) add.erase(0, 3);
  std::string remove = Lower(prefixToRemove ? prefixToRemove : "");
  struct LINES : dsFIND_VISITOR {
    void OnFile(const char *file) override {
      std::string f = file;
      if (!remove.empty() && f.rfind(remove, 0) == 0) f.erase(0, remove.size());
      text += add + f + "\r\n";
    }
    std::string remove, add, text;
  } lines;
  lines.remove = remove;
  lines.add = add;
  EachFile(root, lines);
  std::string out = path ? path : "";
  if (out.empty() || (out.back() != '\\' && out.back() != '/')) out += "\\";
  out += "_dir.txt";
  if (!apFileWriteAllText(out.c_str(), dsSTRING_REF(lines.text.c_str(), static_cast<int32_t>(lines.text.size())))) {
    apLOG(apLOG_LEVEL_ERROR, "engine/ap/file", "Cannot dump _dir.txt file (Path: %s)", path ? path : "");
    return false;
  }
  return true;
}

bool fioDirListingRescan(const char *path) {
  fioLISTING_NODE *node = Covering(fioListingKey(path), nullptr);
  if (!node) return false;
  Scan(node, 0);
  return true;
}

int32_t fioDirListingCount() { return g_listingCount; }

const char *fioDirListingRoot(int32_t index) {
  return index >= 0 && index < g_listingCount ? g_listings[index]->path.CStr() : nullptr;
}

void fioDirListingClear() {
  for (int32_t i = 0; i < g_listingCount; ++i) {
    delete g_listings[i];
    g_listings[i] = nullptr;
  }
  g_listingCount = 0;
}
