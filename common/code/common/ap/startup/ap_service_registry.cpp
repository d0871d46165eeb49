// The settings and service registry.
#include "common/ap/startup/ap_service_registry.h"

#include <atomic>

#include "common/ap/log/ap_log.h"

int32_t apServiceNextTypeIndex() {
  static std::atomic<int32_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed);
}

apSERVICE_REGISTRY::~apSERVICE_REGISTRY() { Clear(); }

void apSERVICE_REGISTRY::Clear() {
  for (SLOT &slot : slots) {
    void *object = slot.object;
    slot.object = nullptr;
    if (object && slot.destroy) slot.destroy(object);
  }
}

void apSERVICE_REGISTRY::TakeOver(apSERVICE_REGISTRY &from) {
  if (&from == this) return;
  for (int32_t i = 0; i < apSERVICE_SLOTS; ++i) {
    SLOT &source = from.slots[i];
    if (!source.object) continue;
    PutSlot(i, source.object, source.destroy);
    source = SLOT();
  }
}

bool apSERVICE_REGISTRY::PutSlot(int32_t index, void *object, void (*destroy)(void *)) {
  if (index < 0 || index >= apSERVICE_SLOTS) {
    apLOG(apLOG_LEVEL_ERROR, "ap/init", "Service registry is full: type %d refused, at most %d types", index,
          apSERVICE_SLOTS);
    if (object && destroy) destroy(object);
    return false;
  }
  SLOT &slot = slots[index];
  if (slot.object && slot.object != object && slot.destroy) slot.destroy(slot.object);
  slot.object = object;
  slot.destroy = destroy;
  return true;
}
