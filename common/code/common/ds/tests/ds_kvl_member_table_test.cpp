// Member tables: entries bind by hash into their binder's slots, every entry is
// tried even after a failure, and an empty table binds.
#include "common/ds/ds_kvl_member_table.h"

#include <gtest/gtest.h>

#include <string>

#include "common/ds/ds_name_hash.h"

namespace {

bool Getter(void *) { return false; }
bool Setter(void *) { return false; }
bool Thunk(void *) { return false; }
bool CheckerOk(const kvlCLASS &, uint32_t) { return true; }

// A binder as the binding layer writes them: one slot per member, entries
// added in slot order.
class SWARM_BINDER : public kvlMEMBER_TABLE {
public:
  int32_t onSpawn = -1;
  int32_t spawn = -1;
  int32_t speed = -1;
  int32_t missing = -1;

  SWARM_BINDER() {
    AddEvent(kvlNameHash("OnSpawn"), SlotOffset(onSpawn));
    AddFunction(kvlNameHash("Spawn"), Thunk, CheckerOk, SlotOffset(spawn));
    AddVar(kvlNameHash("speed"), Getter, Setter, 1 | 4, SlotOffset(speed));
    AddVar(kvlNameHash("notDeclared"), Getter, nullptr, 1, SlotOffset(missing));
  }
};

TEST(KvlMemberTable, BindsEveryEntryAndReportsAnyFailure) {
  kvlCLASS cls("Swarm");
  cls.Declare(kvlCLASS::NATIVE_VAR, "speed");
  cls.Declare(kvlCLASS::EVENT, "OnSpawn");
  cls.Declare(kvlCLASS::NATIVE_FUNCTION, "Spawn");
  cls.Declare(kvlCLASS::EVENT, "speed");  // same name, other kind: not a match for the variable

  SWARM_BINDER binder;
  ASSERT_EQ(binder.EntryCount(), 4);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(kvlBindMemberTable(binder, cls));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Can't bind native var 'Swarm."), std::string::npos) << log;
  EXPECT_NE(log.find("': no such native variable declaration"), std::string::npos) << log;

  EXPECT_EQ(binder.speed, 0);
  EXPECT_EQ(binder.onSpawn, 1);
  EXPECT_EQ(binder.spawn, 2);
  EXPECT_EQ(binder.missing, -1);
  EXPECT_TRUE(cls.IsBindingFinished());
  EXPECT_EQ(cls.FunctionThunk(2), &Thunk);
  EXPECT_EQ(cls.VarSetter(0), &Setter);
  EXPECT_EQ(cls.VarFlags(0), 1);  // only bits 0 and 1 are copied
}

TEST(KvlMemberTable, FailingEntriesDoNotStopTheRest) {
  kvlCLASS cls("Empty");
  kvlMEMBER_TABLE empty;
  EXPECT_TRUE(kvlBindMemberTable(empty, cls));

  // The first entry fails; the second must still bind.
  struct BINDER : kvlMEMBER_TABLE {
    int32_t a = -1, b = -1;
    BINDER() {
      AddEvent(kvlNameHash("nope"), SlotOffset(a));
      AddFunction(kvlNameHash("Go"), Thunk, [](const kvlCLASS &, uint32_t) { return false; }, SlotOffset(b));
    }
  } binder;
  cls.Declare(kvlCLASS::NATIVE_FUNCTION, "Go");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(kvlBindMemberTable(binder, cls));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no such event declaration"), std::string::npos);
  EXPECT_EQ(binder.b, 0);  // bound, though its signature check then failed
}

}  // namespace
