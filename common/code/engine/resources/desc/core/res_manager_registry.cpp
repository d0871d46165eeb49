// The resource-manager registry.
#include "engine/resources/desc/core/res_manager_registry.h"

#include <cstring>

#include "common/ap/threads/ap_thread.h"

namespace {
resMANAGER_REGISTRY *g_registry = nullptr;

// Position of the first item whose name is not below name; found says equal.
int32_t LowerBound(const resMANAGER_REGISTRY *registry, const dsSTRING &name, bool &found) {
  int32_t lo = 0, hi = registry->items.Length();
  while (lo < hi) {
    int32_t mid = (lo + hi) / 2;
    if (std::strcmp(registry->items[mid]->GetName().CStr(), name.CStr()) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  found = lo < registry->items.Length() && registry->items[lo]->GetName() == name;
  return lo;
}
}  // namespace

resMANAGER_REGISTRY *resGetManagerRegistry() {
  if (!g_registry) {
    g_registry = new resMANAGER_REGISTRY();
    g_registry->threadId = osGetCurrentThreadId();
  }
  return g_registry;
}

bool dsNameSortedInsert(resMANAGER_REGISTRY *registry, dsNAMED_ITEM *item) {
  bool found = false;
  int32_t at = LowerBound(registry, item->GetName(), found);
  if (found) return false;
  registry->items.Insert(at, item);
  return true;
}

void dsNameSortedRemove(resMANAGER_REGISTRY *registry, dsNAMED_ITEM *item) {
  if (!registry) return;
  bool found = false;
  int32_t at = LowerBound(registry, item->GetName(), found);
  // Only the item itself: another item of the same name was refused entry
  // and must not take the registered one out.
  if (found && registry->items[at] == item) registry->items.RemoveAt(at);
}

dsNAMED_ITEM *resFindManagerByExtension(resMANAGER_REGISTRY *registry, const char *extension) {
  if (!registry || !extension) return nullptr;
  for (dsNAMED_ITEM *item : registry->items)
    if (item->GetExtension() == extension) return item;
  return nullptr;
}

void resRadizLevelItems(resMANAGER_REGISTRY *registry) {
  if (!registry) return;
  for (int32_t i = 0; i < registry->items.Length(); ++i) registry->items[i]->RadizLevelItems();
}

void resDestroyManagers() {
  resMANAGER_REGISTRY *registry = g_registry;
  if (!registry) return;
  while (!registry->items.IsEmpty()) {
    dsNAMED_ITEM *item = registry->items.Back();
    item->Clear();
    registry->items.RemoveAt(registry->items.Length() - 1);
    delete item;
  }
  g_registry = nullptr;
  delete registry;
}
