// Creating and releasing directory-tree nodes.
#include "common/ap/fio/ap_fio_dir_tree.h"

#include <cstring>
#include <new>

#include "common/ap/memory/allocator/ap_dlalloc.h"

namespace {

char *CopyText(const char *text) {
  const size_t n = text ? std::strlen(text) : 0;
  char *copy = static_cast<char *>(apMalloc(n + 1));
  if (n) std::memcpy(copy, text, n);
  copy[n] = 0;
  return copy;
}

}  // namespace

fioDIR_NODE *fioDirNodeCreate(const char *name) {
  fioDIR_NODE *node = new fioDIR_NODE;
  node->name = CopyText(name);
  return node;
}

void fioDirNodeAddFile(fioDIR_NODE *node, const char *fileName) { node->fileNames.Add(CopyText(fileName)); }

void fioDirNodeRelease(fioDIR_NODE *node) {
  while (node) {
    apFree(node->name);
    for (char *f : node->fileNames) apFree(f);
    node->fileNames.Clear();
    node->fileNames = dsARRAY<char *>();  // frees the storage
    fioDirNodeRelease(node->firstChild);
    fioDIR_NODE *next = node->nextSibling;
    delete node;
    node = next;
  }
}
