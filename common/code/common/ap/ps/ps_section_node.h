// The storage behind psSECTION handles: section nodes, their entries and the
// tree record shared by all nodes of one containment tree. Only the section,
// writer and binary-form code look inside.
#pragma once

#include <cstdint>

#include "common/ap/ps/ps_value.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_strid.h"

struct psSECTION_NODE;

// One key with its value. sortSlot k holds the index of the entry with the
// k-th smallest key (by interned address) once the index is sorted.
struct psENTRY {
  dsSTRID key;
  psVALUE value;
  int32_t sortSlot = 0;
};

enum psTREE_FLAGS : uint8_t {
  psTREE_RECOUNT = 1,     // count must be recomputed from the nodes
  psTREE_DESTROYING = 2,  // releases into the tree do nothing
};

/*
  psSECTION_TREE: shared by a root and every section owned by it, directly or
  through other sections; nodes lists them all. count is the number of
  references held from outside the tree; references held inside it (entries
  and parent links naming a node of the same tree) do not keep it alive.
  After nodes move between trees the count is recomputed lazily, on the next
  release.
*/
struct psSECTION_TREE {
  int32_t count;
  psSECTION_NODE *root;
  uint8_t flags;
  dsARRAY<psSECTION_NODE *> nodes;
};

enum psNODE_FLAGS : uint8_t {
  psNODE_IGNORE_PARENTS = 1,  // parent links are not followed
  psNODE_NO_PARENT = 2,       // no inheritance through the owner
  psNODE_LINEAR = 4,          // lookups scan from the newest entry
  psNODE_SORT_STALE = 8,      // sort slots must be rebuilt before a search
};

/*
  psSECTION_NODE: refCount counts every handle to the node, including its
  owner's entry and each parent link naming it. A node whose own count drops
  to 0 lives on until its tree is destroyed.
*/
struct psSECTION_NODE {
  int32_t refCount;
  dsSTRID name;
  psSECTION_NODE *owner;
  dsARRAY<psSECTION_NODE *> parents;
  dsARRAY<psENTRY> entries;
  psSECTION_TREE *tree;
  uint8_t flags;
  int32_t treeIndex;  // position in tree->nodes
  // References held by entries and parent links of any node. What refCount
  // holds beyond them are handles in code; moves use the split to keep tree
  // counts exact without walking the tree they join.
  int32_t heldRefs;
};
