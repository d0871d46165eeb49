// dsRING growth: the first slot, unwrapping either part of a wrapped run with
// the order from the head kept, and elements that own memory surviving moves.
#include "common/ds/ds_ring_queue.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/ds/ds_string.h"

namespace {

std::vector<int> FromHead(const dsRING<int> &r) {
  std::vector<int> out;
  for (int32_t i = 0; i < r.count; ++i) out.push_back(r.At(i));
  return out;
}

// A full ring of 4 slots whose head is at the given slot, holding 10, 11, 12, 13 from the head.
dsRING<int> FullFour(int32_t head) {
  dsRING<int> r;
  r.Reserve(3);  // 3 x 3 / 2 = 4 slots
  EXPECT_EQ(r.SlotCount(), 4);
  r.head = head;
  r.count = 4;
  r.tail = (head + 3) % 4;
  for (int32_t i = 0; i < 4; ++i) r.At(i) = 10 + i;
  return r;
}

TEST(DsRing, FirstPushMakesOneSlot) {
  dsRING<int> r;
  EXPECT_EQ(*r.PushBack(7), 7);
  EXPECT_EQ(r.SlotCount(), 1);
  EXPECT_EQ(r.head, 0);
  EXPECT_EQ(r.tail, 0);
}

TEST(DsRing, GrowthMovesTheShorterPart) {
  dsRING<int> a = FullFour(1);  // slots 1, 2, 3, 0
  a.PushBack(14);
  EXPECT_EQ(a.SlotCount(), 7);
  EXPECT_EQ(a.head, 1);
  EXPECT_EQ(a.slots[4], 13);  // the wrapped slot 0 moved up to slot 4
  EXPECT_EQ(a.tail, 5);
  EXPECT_EQ(a.slots[5], 14);
  EXPECT_EQ(FromHead(a), (std::vector<int>{10, 11, 12, 13, 14}));

  dsRING<int> b = FullFour(3);  // slots 3, 0, 1, 2
  b.PushBack(14);
  EXPECT_EQ(b.SlotCount(), 7);
  EXPECT_EQ(b.head, 6);  // slot 3 moved to the new end
  EXPECT_EQ(b.slots[6], 10);
  EXPECT_EQ(b.tail, 3);
  EXPECT_EQ(b.slots[3], 14);
  EXPECT_EQ(FromHead(b), (std::vector<int>{10, 11, 12, 13, 14}));
}

TEST(DsRing, ResizeAndOwningElements) {
  dsRING<dsSTRING> r;
  for (int i = 0; i < 40; ++i) r.PushBack(dsSTRING::Format("a record text long enough for the heap %d", i));
  r.head = 5;  // the first five were consumed
  r.count = 35;
  for (int i = 40; i < 80; ++i) r.PushBack(dsSTRING::Format("a record text long enough for the heap %d", i));
  for (int32_t i = 0; i < r.count; ++i)
    ASSERT_EQ(r.At(i), dsSTRING::Format("a record text long enough for the heap %d", i + 5));
  r.PushBack(r.At(0));  // an element of the ring itself
  EXPECT_EQ(r.At(r.count - 1), r.At(0));
  r.Resize(3);
  EXPECT_EQ(r.count, 3);
  EXPECT_EQ(r.tail, (r.head + 2) % r.SlotCount());
  r.Resize(0);
  EXPECT_EQ(r.head, 0);
  EXPECT_EQ(r.tail, 0);
  EXPECT_EQ(r.count, 0);
}

}  // namespace
