// PsArray and PsSection through their bound thunks.
#include "kvl_game/binding/kvl_game_binding.h"
#include "kvl_game/ps/kvl_game_ps.h"
#include "kvl_game_test_util.h"

namespace {

constexpr uint32_t H(const char *name) { return kvlNameHash(name); }

class KvlGamePs : public KvlGameFixture {
protected:
  void SetUp() override {
    KvlGameFixture::SetUp();
    ASSERT_TRUE(kvlPsInit());
    const kvlTYPE_INFO i = Type(kvlTYPE_INT), s = Type(kvlTYPE_STRING), v = Type(kvlTYPE_VOID), any = Type(-1);
    array = NewClass("PsArray");
    section = NewClass("PsSection");
    const kvlTYPE_INFO ta = ClassType(array), ts = ClassType(section);
    AddMembers(array, {{"CreateEmpty", H("CreateEmpty"), {}, v},
                       {"Set", H("Set"), {i, any}, v},
                       {"Add", H("Add"), {any}, v},
                       {"Count", H("Count"), {}, i},
                       {"GetInt", H("GetInt"), {i}, i},
                       {"GetSection", H("GetSection"), {i}, ts}});
    AddMembers(section, {{"Set", H("Set"), {s, any}, v},
                         {"GetInt", H("GetInt"), {s}, i},
                         {"GetArray", H("GetArray"), {s}, ta},
                         {"ChildCount", 0x5253b3c4u, {}, i}});
    Commit(array);
    Commit(section);
    derived = Commit(NewClass("MySection", section));
  }
  void TearDown() override {
    kvlPsDone();
    KvlGameFixture::TearDown();
  }
  kvlVAL Make(kvlCLASS *cls) {
    kvlOBJ_REF ref;
    EXPECT_FALSE(sys->MakeObj(nullptr, cls, ref));
    return Obj(ref);
  }
  kvlVAL Call(const kvlVAL &self, uint32_t key, std::vector<kvlVAL> args, bool *failed = nullptr) {
    kvlVAL r;
    const bool error = self.GetObject()->CallFunctionByHash(key, int32_t(args.size()), args.data(), &r);
    if (failed) *failed = error;
    else EXPECT_FALSE(error) << Pending();
    return r;
  }

  kvlCLASS *array = nullptr, *section = nullptr, *derived = nullptr;
};

TEST_F(KvlGamePs, ArrayStoresAreRangeChecked) {
  const kvlVAL a = Make(array);
  EXPECT_EQ(Call(a, H("Count"), {}).GetInt(), 0);
  // Set on an empty array, past the end, or at a negative index is refused
  // with an error and changes nothing.
  for (int32_t index : {0, -1}) {
    bool failed = false;
    Call(a, H("Set"), {Int(index), Int(5)}, &failed);
    EXPECT_TRUE(failed) << index;
    EXPECT_EQ(Call(a, H("Count"), {}).GetInt(), 0);
  }
  for (int32_t n : {1, 2, 3}) Call(a, H("Add"), {Int(n)});  // Add makes the array
  bool failed = false;
  Call(a, H("Set"), {Int(3), Int(9)}, &failed);
  EXPECT_TRUE(failed);
  EXPECT_EQ(Pending(), "PsArray.Set index 3 outside the array of 3 elements");
  EXPECT_TRUE(WasLogged("kvl/errors", Pending()));
  Call(a, H("Set"), {Int(1), Int(7)});
  EXPECT_EQ(Call(a, H("Count"), {}).GetInt(), 3);
  EXPECT_EQ(Call(a, H("GetInt"), {Int(1)}).GetInt(), 7);
  EXPECT_EQ(Call(a, H("GetInt"), {Int(-1)}).GetInt(), 0);
  EXPECT_EQ(Call(a, H("GetInt"), {Int(3)}).GetInt(), 0);
}

TEST_F(KvlGamePs, ASectionStoredInAnotherIsShared) {
  const kvlVAL outer = Make(section), inner = Make(section);
  Call(inner, H("Set"), {Str("k"), Int(1)});
  Call(outer, H("Set"), {Str("child"), inner});
  Call(inner, H("Set"), {Str("k"), Int(7)});
  EXPECT_EQ(Call(outer, H("GetInt"), {Str("child.k")}).GetInt(), 7);
  // Paths make the sections on the way.
  Call(outer, H("Set"), {Str("a.b"), Int(2)});
  EXPECT_EQ(Call(outer, H("GetInt"), {Str("a.b")}).GetInt(), 2);
  EXPECT_EQ(Call(outer, 0x5253b3c4u, {}).GetInt(), 2);
}

TEST_F(KvlGamePs, ObjectsOfOtherClassesAreRefused) {
  const kvlVAL target = Make(section);
  // The class test is exact: a class derived from PsSection is refused too.
  for (kvlCLASS *cls : {derived}) {
    bool failed = false;
    Call(target, H("Set"), {Str("x"), Make(cls)}, &failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(Pending(), std::string("Value of unsupported type '") + cls->GetName() + "' passed to PsSection.Set");
  }
  EXPECT_EQ(Call(target, 0x5253b3c4u, {}).GetInt(), 0);
  const kvlVAL a = Make(array);
  bool failed = false;
  Call(a, H("Add"), {Make(derived)}, &failed);
  EXPECT_TRUE(failed);
  EXPECT_EQ(Pending(), "Value of unsupported type 'MySection' passed to PsArray.Add");
  EXPECT_EQ(Call(a, H("Count"), {}).GetInt(), 0);
}

// The loader answers under its own name and under LoadPsSection's key.
TEST_F(KvlGamePs, LoadPsFileOfAMissingFileGivesAnEmptySection) {
  const struct { const char *name; uint32_t hash; } names[] = {{"LoadPsFile", H("LoadPsFile")},
                                                               {"LoadPsSection", 0xa4fea702u}};
  for (const auto &n : names) {
    SCOPED_TRACE(n.name);
    kvlNATIVE_FUNCTION *load = DeclareGlobal({n.name, n.hash, {Type(kvlTYPE_STRING)}, ClassType(section)});
    const kvlVAL loaded = CallGlobal(load, {Str("no/such/file.ps")});
    ASSERT_EQ(loaded.GetTag(), kvlVAL_OBJECT);
    ASSERT_FALSE(loaded.GetObjRef().IsNull());
    EXPECT_EQ(Call(loaded, 0x5253b3c4u, {}).GetInt(), 0);
    EXPECT_EQ(Call(loaded, H("GetInt"), {Str("a")}).GetInt(), 0);
  }
}

}  // namespace
