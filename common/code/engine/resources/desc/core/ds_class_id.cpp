// The class-id registries and the kind test on ancestor sets.
#include "engine/resources/desc/core/ds_class_id.h"

#include <cstring>

#include "common/ap/log/ap_log.h"

bool dsCLASS_ID::IsRegistered() const {
  for (uint32_t w : set)
    if (w) return true;
  return false;
}

bool dsCLASS_ID_REGISTRY::Register(dsCLASS_ID &id, const dsCLASS_ID *parent) {
  if (count >= dsCLASS_ID_MAX) {
    apLOG(apLOG_LEVEL_ERROR, "engine/desc", "Class id registry is full (%d classes): a class stays unregistered",
          dsCLASS_ID_MAX);
    return false;
  }
  const int32_t n = count;
  if (parent && parent != &id) {
    id.ancestors = parent->ancestors;
    std::memcpy(id.set, parent->set, sizeof(id.set));
  }
  // A root keeps its own number too: with only a shared bit 0, every pair of
  // roots would be kinds of each other.
  id.set[n >> 5] |= 1u << (n & 31);
  if (keepLists) id.ancestors.Add(static_cast<uint16_t>(n));
  ++count;
  return true;
}

dsCLASS_ID_REGISTRY &dsGetClassIdRegistry() {
  static dsCLASS_ID_REGISTRY registry;
  return registry;
}

bool dsClassIdIsKindOf(const dsCLASS_ID &a, const dsCLASS_ID &b) {
  if (&a == &b) return true;
  if (!b.IsRegistered()) return false;
  for (int32_t i = 0; i < dsCLASS_ID_WORDS; ++i)
    if ((a.set[i] & b.set[i]) != b.set[i]) return false;
  return true;
}

void dsClassIdIntersect(dsCLASS_ID &out, const dsCLASS_ID &a, const dsCLASS_ID &b) {
  out.ancestors.Clear();
  for (int32_t i = 0; i < dsCLASS_ID_WORDS; ++i) out.set[i] = a.set[i] & b.set[i];
}

const dsCLASS_ID &dsClassIdGetOrRegister(dsCLASS_ID &id, const dsCLASS_ID *parent, dsCLASS_ID_REGISTRY &registry) {
  if (!id.IsRegistered()) registry.Register(id, parent && parent->IsRegistered() ? parent : nullptr);
  return id;
}

const dsCLASS_ID &dsRootClassId() {
  static dsCLASS_ID id;
  return dsClassIdGetOrRegister(id, nullptr, dsGetClassIdRegistry());
}

const dsCLASS_ID &dsObjectClassIdGet() {
  static dsCLASS_ID id;
  return dsClassIdGetOrRegister(id, &dsRootClassId(), dsGetClassIdRegistry());
}
