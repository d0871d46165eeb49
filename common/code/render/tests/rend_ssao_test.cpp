#include "render/pipeline/rend_ssao.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "drv/source/video/context/vid_recording_context.h"
#include "render/tests/rend_recording_renderer.h"
#include "render/texture/txm_rt_mng.h"

namespace {

struct SSAO_FIXTURE : ::testing::Test {
  void SetUp() override {
    pool.SetKindSize(txmRT_SSAO_FULLRES_TMP, 1920, 1080);
    pool.SetKindSize(txmRT_SSAO_HALFRES_TMP1, 960, 540);
    pool.SetKindSize(txmRT_SSAO_HALFRES_TMP2, 960, 540);
    in.context = &ctx;
    in.targets = &pool;
    in.constants = driver.CreateGpuBuffer(rendSSAO::kConstantRecords * 16, 0);
    in.depthFull = &depthFull;
    in.depthHalf = &depthHalf;
    in.noise = &noise;
    in.targetFlags = 0x100;
    in.renderer = &renderer;
    camera.flags = rendCAMERA_SSAO_WANTED;
    camera.fovX = 90.0f;
    camera.nearValue = 0.5f;
    camera.depthRatio = 4.0f;
  }
  std::vector<int32_t> Events() const {
    std::vector<int32_t> e;
    for (const vidRECORDED_CMD &c : ctx.commands)
      if (c.op == vidREC_EVENT_BEGIN) e.push_back(c.a);
    return e;
  }
  std::vector<std::pair<int32_t, int32_t>> Dispatches() const {
    std::vector<std::pair<int32_t, int32_t>> d;
    for (const vidRECORDED_CMD &c : ctx.commands)
      if (c.op == vidREC_DISPATCH) d.push_back({c.a, c.b});
    return d;
  }
  void ExpectBalanced() const {
    EXPECT_EQ(ctx.RenderTargetDepth(), 0);
    EXPECT_EQ(ctx.CountOf(vidREC_EVENT_BEGIN), ctx.CountOf(vidREC_EVENT_END));
  }

  vidRECORDING_DRIVER driver;
  vidRECORDING_CONTEXT ctx;
  txmRT_MNG pool;
  vidRENDER_TARGET result{1, 1920, 1080, 0}, depthFull{2, 1920, 1080, 0}, depthHalf{3, 960, 540, 0},
      noise{4, 4, 4, 0};
  rendSSAO_INPUTS in;
  rendSSAO_CAMERA camera;
  rendSSAO ssao;
  RECORDING_RENDERER renderer{&ctx};
};
}  // namespace

TEST(RendDispatchGroups, RoundsUpPerTileKind) {
  struct CASE {
    int32_t kind, w, h;
    uint32_t x, y;
  } cases[] = {{4, 1920, 1080, 240, 17}, {3, 1920, 1080, 240, 34}, {0, 33, 9, 2, 2},
               {7, 32, 16, 1, 1},        {8, 100, 100, 0, 0},      {1, 0, 5, 0, 0}};
  for (const CASE &c : cases) {
    rendDISPATCH d = rendDispatchGroups(c.kind, c.w, c.h);
    EXPECT_EQ(d.x, c.x) << c.kind;
    EXPECT_EQ(d.y, c.y) << c.kind;
  }
}

TEST_F(SSAO_FIXTURE, OffOrUnwantedClearsTheResultToWhite) {
  struct CASE {
    int32_t quality;
    uint32_t flags;
  } cases[] = {{0, 0x2}, {2, 0x0}, {2, 0x42}};
  for (const CASE &c : cases) {
    ctx.commands.clear();
    ssao.quality = c.quality;
    camera.flags = c.flags;
    ssao.Run(&result, camera, in);
    EXPECT_EQ(ctx.CountOf(vidREC_DISPATCH), 0);
    ASSERT_EQ(ctx.CountOf(vidREC_CLEAR), 1);
    for (const vidRECORDED_CMD &cmd : ctx.commands) {
      if (cmd.op == vidREC_SET_RT) {
        EXPECT_EQ(cmd.a, result.id);
      }
      if (cmd.op == vidREC_CLEAR) {
        EXPECT_EQ(cmd.a, 255);
        EXPECT_EQ(cmd.b, 255);
        EXPECT_EQ(cmd.c, 255);
        EXPECT_EQ(cmd.records[0], 255);
      }
    }
    ExpectBalanced();
  }
  EXPECT_EQ(pool.TakenCount(), 0);

  // Flag 8 skips the camera entirely: not even the pass-state reset.
  ctx.commands.clear();
  int before = renderer.CountOf(RECORDING_RENDERER::RESET);
  camera.flags = rendCAMERA_SKIP_SSAO | rendCAMERA_SSAO_WANTED;
  ssao.Run(&result, camera, in);
  EXPECT_TRUE(ctx.commands.empty());
  EXPECT_EQ(renderer.CountOf(RECORDING_RENDERER::RESET), before);
}

TEST_F(SSAO_FIXTURE, HalfResolutionRunsMaskBlurAndUpscale) {
  ssao.quality = 1;
  ssao.Run(&result, camera, in);
  ASSERT_EQ(renderer.CountOf(RECORDING_RENDERER::RESET), 1);
  EXPECT_EQ(renderer.calls[0].commandIndex, 0u);  // before any command of the pass
  EXPECT_EQ(Events(), (std::vector<int32_t>{107, 106, 108}));
  // Not prepared: tile kind 4 (8 x 64) over the half-resolution work target,
  // then the blur into work target 2 and the upscale into the result.
  auto d = Dispatches();
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0], (std::pair<int32_t, int32_t>{120, 9}));
  EXPECT_EQ(d[1], (std::pair<int32_t, int32_t>{120, 9}));
  EXPECT_EQ(d[2], (std::pair<int32_t, int32_t>{240, 17}));
  EXPECT_EQ(ctx.CountOf(vidREC_CLEAR), 0);
  ExpectBalanced();
  EXPECT_EQ(pool.TakenCount(), 0);  // not prepared: the work targets went back at once

  // The last write target is the result; compute mode ends off.
  int32_t lastWrite = 0, lastMode = -1;
  for (const vidRECORDED_CMD &c : ctx.commands) {
    if (c.op == vidREC_BIND_WRITE) lastWrite = c.a;
    if (c.op == vidREC_COMPUTE_MODE) lastMode = c.a;
  }
  EXPECT_EQ(lastWrite, result.id);
  EXPECT_EQ(lastMode, 0);

  // The camera record: tan(90 * pi / 360) = 1, near, near x depth ratio.
  for (const vidRECORDED_CMD &c : ctx.commands) {
    if (c.op != vidREC_UPDATE || c.a != 1) continue;
    float rec[4];
    std::memcpy(rec, c.records.data(), 16);
    EXPECT_NEAR(rec[0], 1.0f, 1e-6);
    EXPECT_FLOAT_EQ(rec[2], 0.5f);
    EXPECT_FLOAT_EQ(rec[3], 2.0f);
  }
}

TEST_F(SSAO_FIXTURE, FullResolutionPreparedKeepsItsTargetUntilReleased) {
  ssao.quality = 2;
  ssao.computeModeAvailable = true;
  ssao.Prepare(camera, in);
  ASSERT_TRUE(ssao.prepared);
  ASSERT_EQ(ctx.CountOf(vidREC_COMPUTE_STATE), 1);
  EXPECT_EQ(ctx.commands[0].a, depthFull.id);
  ssao.Run(&result, camera, in);
  EXPECT_EQ(Events(), (std::vector<int32_t>{107, 106}));
  auto d = Dispatches();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0], (std::pair<int32_t, int32_t>{240, 34}));  // prepared: tile kind 3
  ASSERT_NE(ssao.work1, nullptr);
  EXPECT_EQ(ssao.work1->flags, 0x100u | 0x80001u);
  EXPECT_EQ(pool.TakenCount(), 1);
  // The result leaves its compute state at the end.
  const vidRECORDED_CMD *leave = nullptr;
  for (const vidRECORDED_CMD &c : ctx.commands)
    if (c.op == vidREC_COMPUTE_STATE && c.b == 0) leave = &c;
  ASSERT_NE(leave, nullptr);
  EXPECT_EQ(leave->a, result.id);
  ssao.ReleaseTargets(pool);
  EXPECT_EQ(pool.TakenCount(), 0);
  EXPECT_EQ(ssao.work1, nullptr);
  ExpectBalanced();

  // The parameter block of the "ssao" description: sizes and the defaults.
  float block[4][4];
  std::memcpy(block, static_cast<vidRECORDING_BUFFER *>(in.constants)->bytes.data() + 32, sizeof(block));
  EXPECT_FLOAT_EQ(block[0][0], 1.0f / 1920);
  EXPECT_FLOAT_EQ(block[0][3], 0.5f / 1080);
  EXPECT_FLOAT_EQ(block[1][0], 1.0f);
  EXPECT_FLOAT_EQ(block[1][1], 16.0f);
  EXPECT_FLOAT_EQ(block[1][2], 2.0f);
}

TEST_F(SSAO_FIXTURE, MissingWorkTargetsLeaveAWhiteResult) {
  txmRT_MNG empty;  // no sizes: nothing can be taken
  in.targets = &empty;
  ssao.quality = 1;
  ssao.Run(&result, camera, in);
  EXPECT_EQ(ctx.CountOf(vidREC_DISPATCH), 0);
  EXPECT_EQ(ctx.CountOf(vidREC_CLEAR), 1);
  EXPECT_EQ(empty.TakenCount(), 0);
  ExpectBalanced();
}
