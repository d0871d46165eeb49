// The services set: fixed slots searched by type id.
#include "engine/resources/loading/registry/res_service_set.h"

#include "common/ap/log/ap_log.h"

resSERVICE_SET &resSERVICE_SET::operator=(const resSERVICE_SET &other) {
  if (this == &other) return *this;
  Clear();
  CopyFrom(other);
  return *this;
}

void resSERVICE_SET::CopyFrom(const resSERVICE_SET &other) {
  for (int32_t i = 0; i < other.count_; ++i) {
    slots_[i] = other.slots_[i];
    if (slots_[i].object) slots_[i].object->AddRef();
  }
  count_ = other.count_;
}

void resSERVICE_SET::Clear() {
  for (int32_t i = 0; i < count_; ++i) {
    if (slots_[i].object) slots_[i].object->Release();
    slots_[i] = SLOT();
  }
  count_ = 0;
}

bool resSERVICE_SET::Set(int32_t typeId, resCOUNTED *object) {
  for (int32_t i = 0; i < count_; ++i) {
    if (slots_[i].typeId != typeId) continue;
    if (object) {
      resAssignCounted(slots_[i].object, object);
      return true;
    }
    slots_[i].object->Release();
    for (int32_t j = i + 1; j < count_; ++j) slots_[j - 1] = slots_[j];
    slots_[--count_] = SLOT();
    return true;
  }
  if (!object) return true;
  if (count_ == resSERVICE_SLOTS) {
    apLOG(apLOG_LEVEL_ERROR, "res/loading", "Services set is full (%d services): service of type %d refused",
          resSERVICE_SLOTS, typeId);
    return false;
  }
  object->AddRef();
  slots_[count_].typeId = typeId;
  slots_[count_].object = object;
  ++count_;
  return true;
}

resCOUNTED *resSERVICE_SET::Get(int32_t typeId) const {
  for (int32_t i = 0; i < count_; ++i)
    if (slots_[i].typeId == typeId) return slots_[i].object;
  return nullptr;
}
