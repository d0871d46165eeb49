// The counted handle slot table: slot reuse, list links and the last handle
// deleting its object.
#include <gtest/gtest.h>

#include "common/ap/ps/ps_ref_table.h"

namespace {

struct OBJ {
  explicit OBJ(int *deleted) : deleted_(deleted) {}
  virtual ~OBJ() { ++*deleted_; }
  int *deleted_;
};

TEST(PsRefTable, HandlesShareASlotAndTheLastDeletes) {
  psREF_TABLE &t = psGetRefTable();
  int deleted = 0;
  {
    psREF_HANDLE<OBJ> a(new OBJ(&deleted));
    int32_t slot = a.Slot();
    EXPECT_EQ(t.head, slot);
    EXPECT_EQ(t.tail, slot);
    EXPECT_EQ(t.slots[slot].prev, -1);
    EXPECT_EQ(t.slots[slot].next, -1);
    psREF_HANDLE<OBJ> b = a;
    EXPECT_EQ(t.slots[slot].count, 2);
    psREF_HANDLE<OBJ> c(new OBJ(&deleted));
    EXPECT_EQ(t.tail, c.Slot());
    EXPECT_EQ(t.slots[slot].next, c.Slot());
    a.Reset();
    EXPECT_EQ(deleted, 0);
    b = c;  // b's old object goes with its last handle
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(t.head, c.Slot());
    // The freed slot is the next one taken, before the array grows.
    int32_t length = t.slots.Length();
    psREF_HANDLE<OBJ> d(new OBJ(&deleted));
    EXPECT_EQ(d.Slot(), slot);
    EXPECT_EQ(t.slots.Length(), length);
  }
  EXPECT_EQ(deleted, 3);
  EXPECT_EQ(t.head, -1);
  EXPECT_EQ(t.tail, -1);
}

}  // namespace
