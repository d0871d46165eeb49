// The counted handle slot table.
#include "common/ap/ps/ps_ref_table.h"

#include "common/ap/threads/ap_sync.h"

psREF_TABLE &psGetRefTable() {
  static psREF_TABLE *table = new psREF_TABLE();  // lives for the whole run
  return *table;
}

int32_t psREF_TABLE::Insert(int32_t count, int32_t after) {
  apGlobalLock(true);
  int32_t index;
  if (freeHead != -1) {
    index = freeHead;
    freeHead = slots[index].next;
  } else {
    index = slots.Length();
    slots.Add(psREF_SLOT{0, 0, 0});
  }
  psREF_SLOT &s = slots[index];
  s.count = count;
  if (after == -1) after = tail;
  if (after == -1) {
    // An empty list: the slot is head and tail.
    s.prev = -1;
    s.next = head;
    if (head != -1) slots[head].prev = index;
    head = index;
    if (tail == -1) tail = index;
  } else {
    s.prev = after;
    s.next = slots[after].next;
    if (s.next != -1)
      slots[s.next].prev = index;
    else
      tail = index;
    slots[after].next = index;
  }
  apGlobalLock(false);
  return index;
}

void psREF_TABLE::Free(int32_t index) {
  apGlobalLock(true);
  psREF_SLOT &s = slots[index];
  if (s.prev != -1)
    slots[s.prev].next = s.next;
  else
    head = s.next;
  if (s.next != -1)
    slots[s.next].prev = s.prev;
  else
    tail = s.prev;
  s.prev = -1;
  s.next = freeHead;
  s.count = 0;
  freeHead = index;
  apGlobalLock(false);
}

int32_t psRefSlotAdd(int32_t slot, int32_t delta) {
  // Under the lock: another thread taking a slot may move the slot array, so
  // a count is never changed through a pointer held outside it.
  apGlobalLock(true);
  int32_t count = psGetRefTable().slots[slot].count += delta;
  apGlobalLock(false);
  return count;
}
