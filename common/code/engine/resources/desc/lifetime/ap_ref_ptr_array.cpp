// The typed reference table.
#include "engine/resources/desc/lifetime/ap_ref_ptr_array.h"

#include "common/ap/log/ap_log.h"

bool apREF_PTR_ARRAY::Set(int32_t typeIndex, dsTYPED_OBJECT *object) {
  int32_t at = -1;
  for (int32_t i = 0; i < count_; ++i) {
    if (entries_[i].type == typeIndex) {
      at = i;
      break;
    }
  }
  if (!object) {
    if (at < 0) return true;
    entries_[at].object.Reset();
    int32_t last = count_ - 1;
    if (at != last) {
      entries_[at].type = entries_[last].type;
      entries_[at].object = static_cast<apREF_PTR<dsTYPED_OBJECT> &&>(entries_[last].object);
    }
    entries_[last].type = -1;
    --count_;
    return true;
  }
  if (at >= 0) {
    entries_[at].object.Set(object);
    return true;
  }
  if (count_ == CAPACITY) {
    // A 17th type would write past the table; no caller needs one.
    apLOG(apLOG_LEVEL_ERROR, "engine/resources", "Typed reference table is full (%d types): type %d refused",
          CAPACITY, typeIndex);
    return false;
  }
  entries_[count_].type = typeIndex;
  entries_[count_].object.Set(object);
  ++count_;
  return true;
}

dsTYPED_OBJECT *apREF_PTR_ARRAY::Find(int32_t typeIndex) const {
  for (int32_t i = 0; i < count_; ++i) {
    if (entries_[i].type == typeIndex) return entries_[i].object.Get();
  }
  return nullptr;
}

void apREF_PTR_ARRAY::Clear() {
  for (int32_t i = 0; i < count_; ++i) {
    entries_[i].object.Reset();
    entries_[i].type = -1;
  }
  count_ = 0;
}

void dsStoreVersionItem(void *context, int32_t version) {
  if (!context) return;
  apREF_PTR<dsVERSION_ITEM> item = apREF_PTR<dsVERSION_ITEM>::Adopt(new dsVERSION_ITEM(version));
  static_cast<apREF_PTR_ARRAY *>(context)->Set(item.Get());
}
