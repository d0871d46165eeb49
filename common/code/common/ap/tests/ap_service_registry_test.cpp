// The settings and service registry: one object per type, the refusal of
// types past its last slot, and the hand-over to a new owner.
#include "common/ap/startup/ap_service_registry.h"

#include <gtest/gtest.h>

#include <utility>

#include "testing/log_capture.h"

namespace {
int g_destroyed = 0;
template <int N>
struct TAG {
  ~TAG() { ++g_destroyed; }
};

// Puts one object of each of TAG<0> .. TAG<K-1>; counts the refusals and
// checks each result against the type's slot.
template <int... N>
int PutEach(apSERVICE_REGISTRY &registry, std::integer_sequence<int, N...>) {
  int refused = 0;
  auto one = [&](auto *object, int32_t index) {
    const bool stored = registry.Put(object);
    EXPECT_EQ(stored, index < apSERVICE_SLOTS) << index;
    refused += !stored;
  };
  (one(new TAG<N>(), apServiceTypeIndex<TAG<N>>()), ...);
  return refused;
}

class ApServiceRegistry : public StartedLogFixture {};
}  // namespace

TEST_F(ApServiceRegistry, ATypePastTheLastSlotIsRefusedWithAnErrorAndItsObjectDestroyed) {
  g_destroyed = 0;
  {
    apSERVICE_REGISTRY registry;
    // More new types than there are slots: whatever ids the process handed
    // out before, the last ones lie past slot 127.
    const int refused = PutEach(registry, std::make_integer_sequence<int, apSERVICE_SLOTS + 1>());
    EXPECT_GE(refused, 1);
    EXPECT_EQ(g_destroyed, refused);
    EXPECT_GE(CountAt(apLOG_LEVEL_ERROR, "ap/init"), refused);
  }
  EXPECT_EQ(g_destroyed, apSERVICE_SLOTS + 1);
}

TEST_F(ApServiceRegistry, TakeOverLeavesTheOldOwnerEmptyAndRemoveDestroys) {
  g_destroyed = 0;
  apSERVICE_REGISTRY first;
  auto *a = new TAG<1000>();
  ASSERT_TRUE(first.Put(a));
  ASSERT_TRUE(first.Put(new TAG<1001>()));
  {
    apSERVICE_REGISTRY second;
    second.TakeOver(first);
    EXPECT_EQ(first.Get<TAG<1000>>(), nullptr);
    EXPECT_EQ(second.Get<TAG<1000>>(), a);
    first.Clear();
    EXPECT_EQ(g_destroyed, 0);  // the old owner released nothing
    second.Remove<TAG<1001>>();
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(second.Get<TAG<1001>>(), nullptr);
    second.Remove<TAG<1001>>();  // absent: nothing happens
    EXPECT_EQ(g_destroyed, 1);
  }
  EXPECT_EQ(g_destroyed, 2);
}
