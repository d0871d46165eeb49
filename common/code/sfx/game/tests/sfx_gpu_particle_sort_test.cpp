#include "sfx/game/gpu/sfx_gpu_particle_sort.h"

#include <gtest/gtest.h>

#include <vector>

#include "drv/source/video/context/vid_recording_context.h"

namespace {
constexpr int32_t kShader = 17;

class FakeParticles : public sfxGPU_PARTICLE_DATA {
public:
  void BindResources(vidDRIVER_INTERFACE &ctx) override { ctx.SetUnorderedAccessBuffer(5, nullptr); }
  void SetConstants(vidDRIVER_INTERFACE &ctx) override { ctx.SetConstantBuffers(sfxSORT_SLOT_PARTICLE_CONSTANTS, nullptr); }
};

struct Fixture {
  vidRECORDING_DRIVER drv;
  vidRECORDING_CONTEXT ctx;
  FakeParticles particles;
  sfxGPU_PARTICLE_SORT sort{kShader};
  vidGPU_BUFFER *index = nullptr;
  Fixture() {
    EXPECT_TRUE(sort.Create(drv));
    index = drv.CreateVertexBuffer(4, 0, vidBUF_UNORDERED, 4096, 4, nullptr);
  }
  int32_t Id(vidGPU_BUFFER *b) const { return static_cast<vidRECORDING_BUFFER *>(b)->Id(); }
};

// The dispatches with their group counts, the permutation bound when each
// ran and, for merge steps, the constant record written before it.
struct Dispatch {
  int32_t perm, groups;
  std::vector<int32_t> constants;
  bool operator==(const Dispatch &o) const = default;
};

std::vector<Dispatch> Dispatches(const vidRECORDING_CONTEXT &ctx) {
  std::vector<Dispatch> out;
  int32_t perm = 0;
  std::vector<int32_t> constants;
  for (const vidRECORDED_CMD &c : ctx.commands) {
    if (c.op == vidREC_SET_PASS) perm = c.b;
    if (c.op == vidREC_UPDATE) constants = c.records;
    if (c.op == vidREC_DISPATCH) out.push_back({perm, c.a, perm == sfxSORT_PERM_MERGE_STEP ? constants : std::vector<int32_t>{}});
    if (c.op == vidREC_DISPATCH_INDIRECT) out.push_back({perm, -1, {}});
  }
  return out;
}
}  // namespace

TEST(SfxGpuParticleSort, DispatchSequencesByCount) {
  using V = std::vector<Dispatch>;
  const Dispatch args{1, 1, {}}, runs{2, -1, {}};
  struct Case {
    int32_t n;
    V expect;
  } cases[] = {
      {1, {args, runs}},
      {512, {args, runs}},
      {513, {args, runs, {4, 2, {512, 1023, -1, 0}}, {3, 2, {}}}},
      {2048, {args, runs, {4, 4, {512, 1023, -1, 0}}, {3, 4, {}},
              {4, 4, {1024, 2047, -1, 0}}, {4, 4, {512, 512, 1, 0}}, {3, 4, {}}}},
      {3000, {args, runs, {4, 8, {512, 1023, -1, 0}}, {3, 8, {}},
              {4, 8, {1024, 2047, -1, 0}}, {4, 8, {512, 512, 1, 0}}, {3, 8, {}},
              {4, 8, {2048, 4095, -1, 0}}, {4, 8, {1024, 1024, 1, 0}}, {4, 8, {512, 512, 1, 0}}, {3, 8, {}}}},
  };
  for (const Case &c : cases) {
    Fixture f;
    ASSERT_TRUE(f.sort.Sort(f.ctx, c.n, f.index, f.particles));
    EXPECT_EQ(Dispatches(f.ctx), c.expect) << "n = " << c.n;
    EXPECT_EQ(f.sort.DispatchCount(), static_cast<int32_t>(c.expect.size())) << "n = " << c.n;
    // State stacks come back balanced and the shader index is the one given.
    EXPECT_EQ(f.ctx.FlagDepth(), 0);
    EXPECT_EQ(f.ctx.RenderTargetDepth(), 0);
    for (const vidRECORDED_CMD &cmd : f.ctx.commands) {
      if (cmd.op == vidREC_SET_PASS) {
        EXPECT_EQ(cmd.a, kShader);
      }
    }
  }
}

TEST(SfxGpuParticleSort, BindingsAroundThePasses) {
  Fixture f;
  f.ctx.passState = 1;
  ASSERT_TRUE(f.sort.Sort(f.ctx, 513, f.index, f.particles));
  const auto &cmds = f.ctx.commands;
  ASSERT_GE(cmds.size(), 3u);
  EXPECT_EQ(cmds[0].op, vidREC_PUSH_FLAG);
  EXPECT_EQ(cmds[0].a, 1);  // the pass-state top was 1
  EXPECT_EQ(cmds[1].op, vidREC_PUSH_RT);
  EXPECT_EQ(cmds[2].op, vidREC_UNBIND_RT);

  const int32_t args = f.Id(f.sort.DispatchArgs()), index = f.Id(f.index);
  bool argsBound = false, indirectFromArgs = false, barrierBeforeFinish = false;
  for (size_t i = 0; i < cmds.size(); ++i) {
    if (cmds[i].op == vidREC_SET_UAV && cmds[i].a == 0 && cmds[i].buffer == args) argsBound = true;
    if (cmds[i].op == vidREC_DISPATCH_INDIRECT) indirectFromArgs = argsBound && cmds[i].buffer == args && cmds[i].a == 0;
    if (cmds[i].op == vidREC_SET_PASS && cmds[i].b == sfxSORT_PERM_FINISH)
      barrierBeforeFinish = cmds[i - 1].op == vidREC_BARRIER && cmds[i - 1].buffer == index;
  }
  EXPECT_TRUE(indirectFromArgs);
  EXPECT_TRUE(barrierBeforeFinish);
  // Both unordered-access slots are cleared before the stacks pop.
  const size_t e = cmds.size();
  EXPECT_EQ(cmds[e - 4].op, vidREC_SET_UAV);
  EXPECT_EQ(cmds[e - 4].buffer, 0);
  EXPECT_EQ(cmds[e - 3].op, vidREC_SET_UAV);
  EXPECT_EQ(cmds[e - 3].a, 1);
  EXPECT_EQ(cmds[e - 3].buffer, 0);
  EXPECT_EQ(cmds[e - 2].op, vidREC_POP_RT);
  EXPECT_EQ(cmds[e - 1].op, vidREC_POP_FLAG);
}

TEST(SfxGpuParticleSort, EmptySortsAndLifetime) {
  Fixture f;
  ASSERT_TRUE(f.sort.Sort(f.ctx, 600, f.index, f.particles));
  const int32_t previous = f.sort.DispatchCount();
  f.ctx.commands.clear();
  EXPECT_TRUE(f.sort.Sort(f.ctx, 0, f.index, f.particles));
  EXPECT_TRUE(f.ctx.commands.empty());
  EXPECT_EQ(f.sort.DispatchCount(), previous);  // n = 0 keeps the last count

  auto *argsBuf = static_cast<vidRECORDING_BUFFER *>(f.sort.DispatchArgs());
  EXPECT_EQ(argsBuf->ByteSize(), 20);
  EXPECT_EQ(argsBuf->Flags(), 11u);
  EXPECT_EQ(argsBuf->Usage(), 5);

  EXPECT_EQ(f.drv.LiveBuffers(), 3);
  f.sort.Release(f.drv);
  EXPECT_EQ(f.drv.LiveBuffers(), 1);
  EXPECT_FALSE(f.sort.IsCreated());
  EXPECT_FALSE(f.sort.Sort(f.ctx, 10, f.index, f.particles));  // refused, not a null dereference
  EXPECT_TRUE(f.ctx.commands.empty());
}
