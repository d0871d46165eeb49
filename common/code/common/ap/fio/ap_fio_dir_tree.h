// Directory trees of the file layer: a node owns its name, its file names,
// its first child and its next sibling, so releasing a node releases all
// that is reachable from it.
#pragma once

#include "common/ds/ds_array.h"

struct fioDIR_NODE {
  char *name = nullptr;              // from apMalloc
  dsARRAY<char *> fileNames;         // each from apMalloc
  fioDIR_NODE *nextSibling = nullptr;
  fioDIR_NODE *firstChild = nullptr;
};

// A node (from fioDirNodeCreate) with a copy of the name.
fioDIR_NODE *fioDirNodeCreate(const char *name);
// Adds a copy of a file name to the node.
void fioDirNodeAddFile(fioDIR_NODE *node, const char *fileName);
// Releases the node with its subtree and the rest of its sibling chain:
// first child's subtree first, then the next sibling. Siblings are walked in
// a loop, so a long chain does not deepen the stack.
void fioDirNodeRelease(fioDIR_NODE *node);
