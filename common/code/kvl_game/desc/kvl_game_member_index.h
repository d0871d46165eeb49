// The per-class index of the members descriptions bind to: editor variables,
// link members, "output_param" functions and "output" events, each list keyed
// by kvlMemberKey (type text, then name) so a member renamed or retyped in a
// script does not silently pick up values meant for the old one.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"

class kvlCLASS;
class kvlSYSTEM;

struct kvlMEMBER_INDEX_ENTRY {
  uint32_t key = 0;
  int32_t member = -1;
};

/*
 * kvlCLASS_MEMBER_INDEX
 *
 * Built once per script class when the class is linked; counted, so a
 * description keeps its class's index alive past an unload of the class.
 */
class kvlCLASS_MEMBER_INDEX {
public:
  enum LIST : int32_t { EDITOR_VARS = 0, LINKS = 1, OUTPUT_FUNCTIONS = 2, OUTPUT_EVENTS = 3, LIST_COUNT = 4 };

  // Sorted by key; a key is entered once (the first member of the chain wins).
  const dsARRAY<kvlMEMBER_INDEX_ENTRY> &Get(LIST list) const { return lists[list]; }
  // The member of that key in the list, -1 when none.
  int32_t Find(LIST list, uint32_t key) const;

  void AddRef() { ++refCount; }
  void Release() {
    if (--refCount == 0) delete this;
  }

private:
  friend kvlCLASS_MEMBER_INDEX *kvlClassMemberIndexBuild(kvlCLASS *cls);
  void Add(LIST list, uint32_t key, int32_t member);

  int32_t refCount = 1;
  dsARRAY<kvlMEMBER_INDEX_ENTRY> lists[LIST_COUNT];
};

// Builds (or rebuilds) the index of a class and files it in the global table;
// null for a global class, which gets none.
kvlCLASS_MEMBER_INDEX *kvlClassMemberIndexBuild(kvlCLASS *cls);
// The filed index of a class; a class linked before the table listened is
// indexed now. Null for null or a global class.
kvlCLASS_MEMBER_INDEX *kvlClassMemberIndexOf(kvlCLASS *cls);
// Drops the index of an unloaded class (descriptions holding it keep theirs).
void kvlClassMemberIndexRemove(kvlCLASS *cls);
// The table follows the classes the system links and unloads.
void kvlClassMemberIndexListen(kvlSYSTEM *system);
// Empties the table (teardown).
void kvlClassMemberIndexClear();
int32_t kvlClassMemberIndexCount();
