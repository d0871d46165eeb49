// CdtSkeleton: part queries over an entity's collision skeleton, and objects
// whose entity is missing or gone.
#include "gs/kvl/gs_kvl_cdt_skeleton.h"

#include <memory>

#include "kvl/runtime/kvl_array.h"
#include "gs_kvl_lib_fixture.h"

namespace {

constexpr uint32_t kTransformByIndex = 0x499fc7f4, kTransformByName = 0x46ba2516;
constexpr uint32_t kNearest = 0xca0ef6c7, kPositionByName = 0x1e2b916f, kPositionByIndex = 0xdae5278c,
                   kFlagBits = 0x975150f2, kNames = 0xf66eb084, kSetScalar = 0x0b072626;

class GsKvlCdtSkeletonTest : public GsKvlLibFixture {
protected:
  void SetUp() override {
    GsKvlLibFixture::SetUp();
    ASSERT_EQ(gsKVL_CDT_SKELETON_CLASS_HASH, kvlNameHash("CdtSkeleton"));
    ASSERT_TRUE(gsKvlCdtSkeletonInit());
    cls = DeclareClass("CdtSkeleton", {{"Nearest", kNearest}, {"PositionByName", kPositionByName},
                                       {"PositionByIndex", kPositionByIndex}, {"FlagBits", kFlagBits},
                                       {"Names", kNames}, {"SetScalar", kSetScalar},
                                       {"TransformByIndex", kTransformByIndex}, {"TransformByName", kTransformByName}});
    // The stand-in transform keeps the position and the right axis's x as its scale.
    me = this;
    gsKVL_VALUE_HOOKS hooks = gsKvlValueHooks();
    hooks.makeTransform = [](const m3dV axes[3], const m3dV &position) {
      kvlOBJ_REF o = me->Make(me->transform);
      kvlGetNative<TEST_BOX_HOST>(o)->lo = position;
      kvlGetNative<TEST_BOX_HOST>(o)->hi = m3dV{axes[0].x, 0, 0};
      return o;
    };
    gsKvlSetValueHooks(hooks);
    skeleton = std::make_unique<gsKVL_CDT_SKELETON>();
    const struct {
      const char *name;
      m3dV at;
      bool valid;
      uint64_t flags;
    } parts[] = {{"head", {0, 2, 0}, true, (uint64_t(1) << 63) | 5},
                 {"hidden", {0, 0, 0}, false, 0},  // its position can't be read
                 {"left", {-1, 1, 0}, true, 0},
                 {"right", {1, 1, 0}, true, 2},
                 {"far", {2000, 0, 0}, true, 0}};
    for (const auto &p : parts) {
      gsKVL_CDT_PART part;
      part.name = p.name;
      part.position = p.at;
      part.positionValid = p.valid;
      part.flags = p.flags;
      skeleton->parts.Add(part);
    }
    object = gsKvlMakeCdtSkeleton(*skeleton);
    ASSERT_FALSE(object.IsNull());
  }
  void TearDown() override {
    object.Reset();
    skeleton.reset();
    gsKvlCdtSkeletonDone();
    GsKvlLibFixture::TearDown();
  }
  kvlVAL Member(const kvlOBJ_REF &on, uint32_t hash, std::initializer_list<kvlVAL> args) {
    kvlVAL result;
    EXPECT_FALSE(CallMember(on, hash, args, result)) << LastError();
    return result;
  }
  static kvlVAL S(const char *text) {
    kvlVAL v;
    v.SetString(text);
    return v;
  }
  static std::string Ints(const kvlVAL &v) {
    kvlARRAY *items = v.GetTag() == kvlVAL_OBJECT ? kvlArrayFromRef(kvlObjRefMake(v.GetObject())) : nullptr;
    if (!items) return "<null>";
    std::string out;
    for (int32_t i = 0; i < items->Count(); ++i) out += std::to_string(At(items, i).GetInt()) + " ";
    return out;
  }
  static kvlVAL At(const kvlARRAY *items, int32_t i) {
    kvlVAL v;
    EXPECT_FALSE(items->Get(i, v));
    return v;
  }
  static bool IsNull(const kvlVAL &v) { return v.GetTag() != kvlVAL_OBJECT || v.GetObject() == nullptr; }
  m3dV VecOf(const kvlVAL &v) {
    m3dV out{-99, -99, -99};
    EXPECT_TRUE(gsKvlReadVector3d(v, out));
    return out;
  }

  static inline GsKvlCdtSkeletonTest *me = nullptr;
  kvlCLASS *cls = nullptr;
  std::unique_ptr<gsKVL_CDT_SKELETON> skeleton;
  kvlOBJ_REF object;
};

TEST_F(GsKvlCdtSkeletonTest, PartQueries) {
  const struct {
    m3dV point;
    int32_t want;
  } nearest[] = {{{0, 3, 0}, 0},        // head
                 {{0, 0, 0}, 2},        // left and right tie: the lower index; "hidden" is skipped
                 {{0.9f, 1, 0}, 3},     {{1999, 0, 0}, 4},
                 {{-1500, 0, 0}, -1}};  // every part at 2,000,000 or more
  for (const auto &c : nearest)
    EXPECT_EQ(Member(object, kNearest, {O(Vec(c.point))}).GetInt(), c.want) << c.point.x << "," << c.point.y;

  EXPECT_EQ(VecOf(Member(object, kPositionByName, {S("right")})).x, 1.0f);
  EXPECT_TRUE(IsNull(Member(object, kPositionByName, {S("tail")})));
  EXPECT_EQ(VecOf(Member(object, kPositionByIndex, {I(0)})).y, 2.0f);
  EXPECT_TRUE(IsNull(Member(object, kPositionByIndex, {I(5)})));
  EXPECT_TRUE(IsNull(Member(object, kPositionByIndex, {I(-1)})));

  EXPECT_EQ(Ints(Member(object, kFlagBits, {I(0)})), "0 2 63 ");
  EXPECT_EQ(Ints(Member(object, kFlagBits, {I(9)})), "");

  const kvlVAL names = Member(object, kNames, {});
  kvlARRAY *items = kvlArrayFromRef(kvlObjRefMake(names.GetObject()));
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->Count(), 5);
  EXPECT_STREQ(At(items, 0).GetString().CStr(), "head");
  EXPECT_STREQ(At(items, 4).GetString().CStr(), "far");

  skeleton->parts[3].axes[0] = m3dV{2, 0, 0};
  const kvlVAL byName = Member(object, kTransformByName, {S("right")});
  ASSERT_FALSE(IsNull(byName));
  EXPECT_EQ(kvlGetNative<TEST_BOX_HOST>(byName.GetObject())->lo.x, 1.0f);  // at the part's position
  EXPECT_EQ(kvlGetNative<TEST_BOX_HOST>(byName.GetObject())->hi.x, 2.0f);  // with its orientation
  EXPECT_EQ(kvlGetNative<TEST_BOX_HOST>(Member(object, kTransformByIndex, {I(0)}).GetObject())->lo.y, 2.0f);
  EXPECT_TRUE(IsNull(Member(object, kTransformByIndex, {I(1)})));  // the position can't be read
  EXPECT_TRUE(IsNull(Member(object, kTransformByIndex, {I(7)})));
  EXPECT_TRUE(IsNull(Member(object, kTransformByName, {S("tail")})));

  Member(object, kSetScalar, {F(0.25f)});
  for (const gsKVL_CDT_PART &part : skeleton->parts) EXPECT_EQ(part.scalar, 0.25f);
}

TEST_F(GsKvlCdtSkeletonTest, WithoutAnEntityNothingIsFound) {
  kvlOBJ_REF own;
  ASSERT_FALSE(sys->MakeObj(sys->GetMainContext(), cls, own));
  kvlOBJ_REF gone = object;
  skeleton.reset();  // the entity dies before its script object
  for (const kvlOBJ_REF &o : {own, gone}) {
    EXPECT_EQ(Member(o, kNearest, {O(Vec({0, 2, 0}))}).GetInt(), -1);
    EXPECT_TRUE(IsNull(Member(o, kPositionByName, {S("head")})));
    EXPECT_TRUE(IsNull(Member(o, kPositionByIndex, {I(0)})));
    EXPECT_EQ(Ints(Member(o, kFlagBits, {I(0)})), "");
    EXPECT_TRUE(IsNull(Member(o, kNames, {})));
    EXPECT_TRUE(IsNull(Member(o, kTransformByIndex, {I(0)})));
    EXPECT_TRUE(IsNull(Member(o, kTransformByName, {S("head")})));
    Member(o, kSetScalar, {F(1.0f)});
  }
}

}  // namespace
