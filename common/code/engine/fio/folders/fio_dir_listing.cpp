// The directory listing registry over the folder tree cache.
#include "engine/fio/folders/fio_dir_listing.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "common/ap/log/ap_log.h"
#include "common/ap/os/ap_os_file.h"
#include "common/ap/paths/ap_path.h"

namespace {

fioDIR_NODE *g_roots[fioDIR_LISTING_MAX];
int32_t g_rootCount = 0;

std::string ResolveDir(const char *directory) {
  char resolved[dsPATH_MAX];
  if (!dsPathResolveModuleRelative(resolved, sizeof(resolved), directory ? directory : "")) return std::string();
  return resolved;
}

}  // namespace

dsSTRING fioListingKey(const char *path) { return osPathNormalize(path); }

bool fioDirListingInit() { return true; }

fioDIR_NODE *fioDirListingFindNodeInRoots(const char *path) {
  for (int32_t i = 0; i < g_rootCount; ++i) {
    if (fioDIR_NODE *node = g_roots[i]->FindNode(path)) return node;
  }
  return nullptr;
}

bool fioDirListingRegister(const char *path, bool) {
  dsSTRING key = fioListingKey(path);
  if (fioDirListingFindNodeInRoots(key.CStr())) return true;
  if (g_rootCount >= fioDIR_LISTING_MAX) {
    apLOG(apLOG_LEVEL_ERROR, "engine/ap/file", "Directory listing table is full (%d): '%s' not registered",
          fioDIR_LISTING_MAX, key.CStr());
    return false;
  }
  fioDIR_NODE *root = fioDirNodeCreate(nullptr);
  root->Init(key.CStr());
  g_roots[g_rootCount++] = root;
  return true;
}

void fioDirListingUnregister(const char *path) {
  dsSTRING key = fioListingKey(path);
  for (int32_t i = 0; i < g_rootCount; ++i) {
    if (key == g_roots[i]->path) {
      fioDirNodeRelease(g_roots[i]);
      g_roots[i] = g_roots[--g_rootCount];
      g_roots[g_rootCount] = nullptr;
      return;
    }
  }
}

char *fioDirListingFindFile(const char *directory, const char *baseName, const char *extension, char *buffer,
                            size_t size) {
  fioDIR_NODE *node = fioDirListingFindNodeInRoots(ResolveDir(directory).c_str());
  if (!node) return nullptr;
  char fileName[dsPATH_MAX] = "";
  if (extension && !dsPathReplaceExtensionTo(baseName ? baseName : "", extension, fileName, sizeof(fileName))) {
    return nullptr;
  }
  return node->FindFile(baseName ? baseName : "", extension, fileName, buffer, size);
}

const char *fioDirListingFindDir(const char *directory, const char *name) {
  char key[dsPATH_MAX];
  fioDirLookupKey(ResolveDir(directory).c_str(), key);
  std::string wanted = name ? name : "";
  for (char &c : wanted) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (int32_t i = 0; i < g_rootCount; ++i) {
    fioDIR_NODE *root = g_roots[i];
    if (std::strcmp(root->path, key) != 0) continue;
    if (fioDIR_NODE *found = root->FindNodeByName(wanted.c_str())) return found->path;
  }
  return nullptr;
}

void fioDirListingForEachFile(const char *path, dsFIND_VISITOR &visitor) {
  if (fioDIR_NODE *node = fioDirListingFindNodeInRoots(path)) node->ForEachFile(visitor);
}

bool fioDirListingDump(const char *path, const char *prefixToRemove, const char *prefixToAdd) {
  fioDIR_NODE *root = nullptr;
  for (int32_t i = 0; i < g_rootCount && !root; ++i) {
    if (g_roots[i]->FindNode(path)) root = g_roots[i];
  }
  if (!root) return false;
  // The part to remove is the root's own folder when the caller names it.
  size_t base = 0;
  if (prefixToRemove && *prefixToRemove) {
    char key[dsPATH_MAX];
    fioDirLookupKey(prefixToRemove, key);
    size_t n = std::strlen(key);
    if (strncasecmp(root->path, key, n) == 0) base = n;
  }
  // Only the root's own subtree: its siblings belong to no listing.
  fioDIR_NODE *next = root->next;
  root->next = nullptr;
  bool ok = root->WriteListing(path, base, prefixToAdd);
  root->next = next;
  if (!ok) apLOG(apLOG_LEVEL_ERROR, "engine/ap/file", "Cannot dump _dir.txt file (Path: %s)", path ? path : "");
  return ok;
}

bool fioDirListingRescan(const char *path) {
  fioDIR_NODE *node = fioDirListingFindNodeInRoots(path);
  return node && node->Scan();
}

int32_t fioDirListingCount() { return g_rootCount; }

const char *fioDirListingRoot(int32_t index) {
  return index >= 0 && index < g_rootCount ? g_roots[index]->path : nullptr;
}

void fioDirListingClear() {
  for (int32_t i = 0; i < g_rootCount; ++i) {
    fioDirNodeRelease(g_roots[i]);
    g_roots[i] = nullptr;
  }
  g_rootCount = 0;
}
