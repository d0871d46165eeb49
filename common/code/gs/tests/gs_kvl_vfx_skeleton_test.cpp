// VfxSkeleton: the bone switches by tag, through the runtime.
#include "gs/kvl/gs_kvl_vfx_skeleton.h"

#include <memory>

#include "gs_kvl_lib_fixture.h"

namespace {

constexpr uint32_t kFirstOn = 0x1f14b246, kFirstOff = 0xbabf9411, kSecondOn = 0x79ffd148, kSecondOff = 0xe5ac2689;

class GsKvlVfxSkeletonTest : public GsKvlLibFixture {
protected:
  void SetUp() override {
    GsKvlLibFixture::SetUp();
    ASSERT_TRUE(gsKvlVfxSkeletonInit());
    cls = DeclareClass("VfxSkeleton", {{"FirstOn", kFirstOn}, {"FirstOff", kFirstOff},
                                       {"SecondOn", kSecondOn}, {"SecondOff", kSecondOff}});
    skeleton = std::make_unique<gsKVL_VFX_SKELETON>();
    // Bones carrying tag 31, tag 32, both, and none.
    for (uint64_t tags : {uint64_t(1) << 31, uint64_t(1) << 32, (uint64_t(3) << 31), uint64_t(0)}) {
      gsKVL_VFX_BONE bone;
      bone.tags = tags;
      skeleton->bones.Add(bone);
    }
    object = gsKvlMakeVfxSkeleton(*skeleton);
    ASSERT_FALSE(object.IsNull());
  }
  void TearDown() override {
    object.Reset();
    skeleton.reset();
    gsKvlVfxSkeletonDone();
    GsKvlLibFixture::TearDown();
  }
  void Switch(uint32_t hash, int32_t tag) {
    kvlVAL result;
    EXPECT_FALSE(CallMember(object, hash, {I(tag)}, result)) << LastError();
  }
  std::string Switches() const {
    std::string out;
    for (const gsKVL_VFX_BONE &b : skeleton->bones) out += std::to_string(b.firstSwitch) + std::to_string(b.secondSwitch) + " ";
    return out;
  }

  kvlCLASS *cls = nullptr;
  std::unique_ptr<gsKVL_VFX_SKELETON> skeleton;
  kvlOBJ_REF object;
};

TEST_F(GsKvlVfxSkeletonTest, SwitchesChangeOnlyOnBonesCarryingTheTag) {
  EXPECT_EQ(object->GetClass(), cls);
  Switch(kFirstOn, 31);
  EXPECT_EQ(Switches(), "10 00 10 00 ");
  Switch(kFirstOn, 31);  // twice stays on
  Switch(kSecondOn, 32);
  EXPECT_EQ(Switches(), "10 01 11 00 ");
  Switch(kFirstOff, 31);
  EXPECT_EQ(Switches(), "00 01 01 00 ");
  Switch(kSecondOff, 32);
  EXPECT_EQ(Switches(), "00 00 00 00 ");
  for (int32_t tag : {5, -1, 64, 1000}) Switch(kFirstOn, tag);  // carried by no bone, or no tag at all
  EXPECT_EQ(Switches(), "00 00 00 00 ");
}

TEST_F(GsKvlVfxSkeletonTest, ObjectsWithoutASkeletonChangeNothing) {
  kvlOBJ_REF own;
  ASSERT_FALSE(sys->MakeObj(sys->GetMainContext(), cls, own));
  kvlVAL result;
  EXPECT_FALSE(CallMember(own, kFirstOn, {I(31)}, result)) << LastError();
  skeleton.reset();  // the effect dies before its script object
  EXPECT_FALSE(CallMember(object, kFirstOn, {I(31)}, result)) << LastError();
  EXPECT_TRUE(CallMember(object, kFirstOn, {}, result));  // the count is still checked
  EXPECT_NE(LastError().find("Arguments count mismatch"), std::string::npos) << LastError();
}

}  // namespace
