// The folder tree cache: the names of every file below a folder, scanned once
// into memory so that files and folders are found by name without the disk,
// and the "_dir.txt" listing a tree is written to and read back from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/ds/ds_array.h"

class dsFIND_VISITOR;

/*
  fioDIR_NODE: one folder. path is the full folder path, lower case with
  backslashes and no trailing separator; files holds the folder's own file
  names sorted without regard to case, no two equal without regard to case.
  A node owns its path, its file names, its first child and its next sibling,
  so releasing a node releases everything reachable from it. The first child
  added stays first; each later one goes directly after it.
*/
struct fioDIR_NODE {
  char *path = nullptr;  // from apMalloc
  dsARRAY<char *> files;  // each from apMalloc
  fioDIR_NODE *next = nullptr;
  fioDIR_NODE *firstChild = nullptr;

  // Lookups
  // The folder with exactly that path in the subtree starting here (this
  // node, its following siblings and their descendants); '/' and one
  // trailing separator are accepted.
  fioDIR_NODE *FindNode(const char *searchPath);
  // This node when the last component of its path is name, else the first
  // such folder among its descendants (depth first).
  fioDIR_NODE *FindNodeByName(const char *name);
  // With an extension: the file named fullName (ignoring case); without one:
  // a file whose name without its extension is name. Searches this folder,
  // its descendants, then its following siblings; writes folder '\' file
  // into out and returns it, null when none (or it does not fit).
  char *FindFile(const char *name, const char *extension, const char *fullName, char *out, size_t size);
  // Every file of this node, its descendants and its following siblings, as
  // folder path '\' name.
  void ForEachFile(dsFIND_VISITOR &visitor);

  // Building
  // Gives a node without a path a copy of folder, then scans it.
  bool Init(const char *folder);
  // Reads the folder from disk, replacing what the node held: names starting
  // with '.' and names containing "vssver.scc" are skipped, file names are
  // lower-cased, and subfolders with no files below them are dropped.
  bool Scan();
  fioDIR_NODE *AddChild(const char *childPath);
  void RemoveChild(fioDIR_NODE *child);
  // Inserts a copy at its sorted place unless an equal name (ignoring case)
  // is there; always true.
  bool AddFile(const char *name);

  // The listing file "<folder>\_dir.txt": one CR LF line per file, prefix
  // (without a leading "..\") + the file's folder path less its first base
  // characters + '\' + name. False when the file cannot be written.
  bool WriteListing(const char *folder, size_t base, const char *prefix);
  // Loads a listing into this root: each line is read as "..\" + line, and
  // must name a file inside this root's folder; other lines are skipped and
  // logged. A missing listing loads nothing and succeeds.
  bool ReadListing(const char *folder);
};

// A node with a copy of the path (null for none).
fioDIR_NODE *fioDirNodeCreate(const char *path);
// Releases the node with its subtree and the rest of its sibling chain.
// Siblings are walked in a loop, so a long chain does not deepen the stack.
void fioDirNodeRelease(fioDIR_NODE *node);

// The lookup form of a path: '/' made '\', at most 259 characters, one
// trailing separator removed, lower case.
void fioDirLookupKey(const char *path, char out[260]);
