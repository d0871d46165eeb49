#include "animation/morpheme/layers/anim_transition.h"

#include <gtest/gtest.h>

namespace {
// A bank of sequences 0..3, each with a duration, a position and a scale.
class FakeController : public animLAYER_CONTROLLER {
public:
  float duration[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float position[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float scale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  bool flag[4] = {false, false, false, false};

  void FillRequest(const animTRANSITION_REQUEST &source, const animSEQ_ID &, animTRANSITION_REQUEST &out) override {
    if (source.target.index != -1) out.target = source.target;
    out.requestedBlend = source.requestedBlend;
    out.kind = source.kind;
  }
  void GetTransitionScale(const animSEQ_ID &t, float &s, bool &f) override {
    f = false;
    if (!Known(t)) return;
    s = scale[t.index];
    f = flag[t.index];
  }
  int32_t GetSequenceIndex(const animSEQ_ID &t) override { return Known(t) ? t.index : -1; }
  float GetDuration(const animSEQ_ID &t) override { return Known(t) ? duration[t.index] : 0.0f; }
  float GetPosition(const animSEQ_ID &t) override { return Known(t) ? position[t.index] : 0.0f; }
  static bool Known(const animSEQ_ID &t) { return t.index >= 0 && t.index < 4; }
};

animTRANSITION_REQUEST Towards(int32_t index, float blend, int32_t kind) {
  animTRANSITION_REQUEST r;
  r.target = {index, 0};
  r.requestedBlend = blend;
  r.kind = kind;
  return r;
}
}  // namespace

TEST(AnimTransition, BlendAndTailTimes) {
  struct Case {
    float blend, scale, duration;  // ratio = scale / duration
    float expectBlend, expectTail;
  } cases[] = {
      {0.0f, 1.0f, 1.0f, 0.05f, 0.16f},
      {0.005f, 1.0f, 1.0f, 0.05f, 0.008f},
      {0.12f, 1.0f, 1.0f, 0.12f, -7.0f},  // tail left as the controller set it
      {0.12f, 1.0f, 5.0f, 0.1f, 0.01f},   // ratio 0.2: raised to 0.15, limited to 0.1
      {0.05f, 2.0f, 1.0f, 0.1f, -7.0f},   // ratio 2: raised to 0.1
      {0.9f, 1.0f, 1.0f, 0.5f, 0.01f},    // limited to half the ratio
      {0.3f, 1.0f, 0.0f, 0.3f, -7.0f},    // a sequence without length sets no limit
  };
  for (const Case &c : cases) {
    FakeController ctl;
    ctl.scale[1] = c.scale;
    ctl.duration[1] = c.duration;
    animREQUEST_HOLDER holder;
    holder.controller = &ctl;
    holder.current.target = {0, 0};
    animTRANSITION_REQUEST out;
    out.tailTime = -7.0f;
    animTRANSITION_REQUEST src = Towards(1, c.blend, animTRAN_NONE);
    ASSERT_TRUE(animPrepareTransition(holder, &src, out, nullptr));
    EXPECT_FLOAT_EQ(out.blendTime, c.expectBlend) << c.blend << " ratio " << c.scale << "/" << c.duration;
    EXPECT_FLOAT_EQ(out.tailTime, c.expectTail) << c.blend;
    EXPECT_EQ(out.target, (animSEQ_ID{1, 0}));
  }
}

TEST(AnimTransition, ClearedLayerKeepsItsRequest) {
  FakeController ctl;
  animREQUEST_HOLDER holder;
  holder.controller = &ctl;
  holder.current.target = {2, 0};
  holder.current.kind = animTRAN_CLEARED;
  holder.current.rate = 0.5f;
  holder.current.blendTime = 0.33f;
  holder.current.targetList.Add({3, 1});
  animTRANSITION_REQUEST src = Towards(2, 0.2f, animTRAN_WAIT);
  animTRANSITION_REQUEST out;
  ASSERT_TRUE(animPrepareTransition(holder, &src, out, nullptr));
  EXPECT_EQ(out.kind, animTRAN_CLEARED);
  EXPECT_EQ(out.target, (animSEQ_ID{2, 0}));
  EXPECT_FLOAT_EQ(out.rate, 0.5f);
  EXPECT_FLOAT_EQ(out.blendTime, 0.33f);
  ASSERT_EQ(out.targetList.Length(), 1);
}

TEST(AnimTransition, SameTargetCarriesStateAndChecksTheList) {
  FakeController ctl;
  animREQUEST_HOLDER holder;
  holder.controller = &ctl;
  holder.current.target = {1, 0};
  holder.current.kind = animTRAN_WAIT;
  holder.current.subKind = 4;
  holder.current.startOffset = 0.7f;
  holder.current.rate = 2.0f;
  holder.current.targetList.Add({1, 0});
  animTRANSITION_REQUEST src = Towards(1, 0.2f, animTRAN_WAIT);
  animTRANSITION_REQUEST out;
  ASSERT_TRUE(animPrepareTransition(holder, &src, out, nullptr));
  EXPECT_EQ(out.subKind, 4);          // taken from the current request
  EXPECT_FLOAT_EQ(out.rate, 2.0f);
  EXPECT_FLOAT_EQ(out.startOffset, 0.7f);  // the carried offset
  EXPECT_EQ(out.kind, animTRAN_INTERRUPT);  // first list entry is the source target
  EXPECT_EQ(out.mismatch, 1);
  EXPECT_EQ(out.changed, 1);
  EXPECT_EQ(holder.current.targetList.Length(), 0);
  EXPECT_FLOAT_EQ(holder.current.startOffset, -1.0f);
  EXPECT_EQ(holder.current.subKind, 1);

  // With an expected list equal to the carried one nothing is flagged; stop becomes wait.
  src.kind = animTRAN_STOP;
  holder.current = animTRANSITION_REQUEST{};
  holder.current.target = {1, 0};
  holder.current.targetList.Add({2, 0});
  dsARRAY<animSEQ_ID> expected;
  expected.Add({2, 0});
  animTRANSITION_REQUEST out2;
  ASSERT_TRUE(animPrepareTransition(holder, &src, out2, &expected));
  EXPECT_EQ(out2.kind, animTRAN_WAIT);
  EXPECT_EQ(out2.subKind, 1);
  EXPECT_EQ(out2.mismatch, 0);
  expected.Add({3, 0});
  holder.current.targetList.Add({2, 0});  // the preparation emptied the layer's list
  holder.current.targetList.Add({3, 0});
  animTRANSITION_REQUEST out3;
  ASSERT_TRUE(animPrepareTransition(holder, &src, out3, &expected));
  EXPECT_EQ(out3.mismatch, 0);  // equal lists of two
  expected[1] = {0, 0};
  holder.current.targetList.Resize(0);
  holder.current.targetList.Add({2, 0});
  holder.current.targetList.Add({3, 0});
  animTRANSITION_REQUEST out4;
  ASSERT_TRUE(animPrepareTransition(holder, &src, out4, &expected));
  EXPECT_EQ(out4.mismatch, 1);
}

TEST(AnimTransition, ProportionalAndInverseOffsets) {
  for (int32_t kind : {animTRAN_PROPORTIONAL, animTRAN_INVERSE}) {
    FakeController ctl;
    ctl.duration[3] = 2.0f;
    ctl.position[3] = 0.5f;
    ctl.scale[3] = 4.0f;
    animREQUEST_HOLDER holder;
    holder.controller = &ctl;
    holder.current.target = {0, 0};
    animTRANSITION_REQUEST src = Towards(3, 0.2f, kind);
    animTRANSITION_REQUEST out;
    ASSERT_TRUE(animPrepareTransition(holder, &src, out, nullptr));
    EXPECT_FLOAT_EQ(out.startOffset, kind == animTRAN_PROPORTIONAL ? 1.0f : 3.0f);
  }
}

TEST(AnimTransition, FillHelpersAndMissingController) {
  animTRANSITION_REQUEST src = Towards(5, 0.0f, animTRAN_NONE);
  src.extra = 9;
  animTRANSITION_REQUEST r;
  r.kind = animTRAN_INVERSE;
  r.targetList.Add({1, 1});
  r.carried = 1;
  animRequestSetTargetAt(r, src);
  EXPECT_EQ(r.kind, animTRAN_INVERSE);  // kept
  EXPECT_EQ(r.extra, 9);
  EXPECT_EQ(r.targetList.Length(), 0);
  animRequestSetTarget(r, src);
  EXPECT_EQ(r.kind, animTRAN_WAIT);
  EXPECT_EQ(r.extra, -1);
  EXPECT_FLOAT_EQ(r.startOffset, 0.0f);
  animRequestClear(r);
  EXPECT_EQ(r.target, animSEQ_ID{});
  EXPECT_EQ(r.kind, animTRAN_CLEARED);
  animRequestInit({2, 3}, 7, 0.25f, r);
  EXPECT_EQ(r.kind, animTRAN_NONE);
  EXPECT_EQ(r.subKind, 7);

  animREQUEST_HOLDER holder;
  animTRANSITION_REQUEST out;
  EXPECT_FALSE(animPrepareTransition(holder, nullptr, out, nullptr));
}
