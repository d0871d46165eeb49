// The registry of resource managers: every per-extension manager (each
// description library among them) by name, found by its file extension.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

/*
  dsNAMED_ITEM: the base of every resource manager. The registry relies on
  the extension, on dropping what the current level made and on Clear; the
  item removes itself from the registry when destroyed.
*/
class dsNAMED_ITEM {
public:
  explicit dsNAMED_ITEM(const char *name) : name(name) {}
  virtual ~dsNAMED_ITEM() = default;
  dsNAMED_ITEM(const dsNAMED_ITEM &) = delete;
  dsNAMED_ITEM &operator=(const dsNAMED_ITEM &) = delete;

  // Drops what the unloading level made; true.
  virtual bool RadizLevelItems() { return true; }
  virtual dsSTRING GetExtension() const = 0;
  virtual void Clear() = 0;

  const dsSTRING &GetName() const { return name; }

private:
  dsSTRING name;
};

struct resMANAGER_REGISTRY {
  uint32_t threadId;
  dsARRAY<dsNAMED_ITEM *> items;  // sorted by name, byte-wise
};

// The registry, created by the first call (during single-threaded start-up).
resMANAGER_REGISTRY *resGetManagerRegistry();

// False, leaving the list unchanged, when an item of that name is registered.
bool dsNameSortedInsert(resMANAGER_REGISTRY *registry, dsNAMED_ITEM *item);
void dsNameSortedRemove(resMANAGER_REGISTRY *registry, dsNAMED_ITEM *item);
// The first item, in list order, whose extension equals the text.
dsNAMED_ITEM *resFindManagerByExtension(resMANAGER_REGISTRY *registry, const char *extension);
// Every manager drops what the unloading level made.
void resRadizLevelItems(resMANAGER_REGISTRY *registry);
// Clears and destroys every manager, last first, then the registry.
void resDestroyManagers();
