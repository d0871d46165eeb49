// The proxy operations behind dsWEAK_PTR: creation from dsSharedPool, shares
// and the death step of an observed object.
#include "common/ds/ds_weak_ref.h"

#include "common/ap/threads/ap_atomic.h"
#include "common/ds/ds_pool_allocator.h"

namespace {

constexpr int32_t kProxySize = 16;
constexpr int32_t kProxyAlignment = 8;

}  // namespace

dsWEAK_REF *dsWeakRefAcquire(dsWEAK_REF *&slot, void *object) {
  if (!slot) {
    dsWEAK_REF *ref = static_cast<dsWEAK_REF *>(dsSharedPool().Alloc(kProxySize, kProxyAlignment));
    ref->object = object;
    ref->count = 1;
    slot = ref;
  }
  return slot;
}

void dsWeakRefAddShare(dsWEAK_REF *ref) { apAtomicIncrement(&ref->count); }

void dsWeakRefReleaseShare(dsWEAK_REF *ref) {
  if (apAtomicDecrement(&ref->count) == 0) dsSharedPool().Free(ref, kProxySize, kProxyAlignment);
}

void dsWeakRefObjectDied(dsWEAK_REF *&slot) {
  dsWEAK_REF *ref = slot;
  if (!ref) return;
  ref->object = nullptr;
  slot = nullptr;
  dsWeakRefReleaseShare(ref);
}
