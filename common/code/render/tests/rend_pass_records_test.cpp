// Pass records of the object passes: what the initialisers keep and the
// sequence a run leaves with the renderer and the driver.
#include "render/pipeline/rend_pass_records.h"

#include <gtest/gtest.h>

#include <cstring>

#include "render/tests/rend_recording_renderer.h"

namespace {
rendVIEW_RECORD View() {
  rendVIEW_RECORD v{};
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 4; ++c) v.rows[r][c] = static_cast<float>(r * 4 + c);
  v.value = 77;
  return v;
}
}  // namespace

TEST(RendPassRecords, InitialisersKeepTheirFields) {
  const int camera = 0;
  const rendVIEW_RECORD view = View();
  rendPASS_RECORD r;
  r.withValue = 5;  // an earlier use of the record leaves nothing behind
  rendInitObjectPass(r, &camera, nullptr, 3, 1);
  EXPECT_EQ(r.kind, rendPASS_OBJECTS);
  EXPECT_FALSE(r.hasView);
  EXPECT_EQ(r.camera, &camera);
  EXPECT_EQ(r.argument, 3);
  EXPECT_EQ(r.option, 1);
  EXPECT_EQ(r.withValue, 0);

  const char pointer = 'p';
  rendInitObjectPassWith(r, &camera, &view, 4, 2, -9, &pointer, 0xAB);
  EXPECT_EQ(r.kind, rendPASS_OBJECTS_WITH);
  ASSERT_TRUE(r.hasView);
  EXPECT_EQ(std::memcmp(&r.view, &view, sizeof(view)), 0);
  EXPECT_EQ(r.withValue, -9);
  EXPECT_EQ(r.withPointer, &pointer);
  EXPECT_EQ(r.withByte, 0xAB);

  static const struct {
    int32_t w, h;
    int64_t pixels;
  } kSizes[] = {{1920, 1080, 2073600}, {0, 1080, 0}, {65536, 65536, int64_t(1) << 32}};
  vidRENDER_TARGET target{9, 1, 1, 0};
  for (const auto &s : kSizes) {
    vidRENDER_TARGET source{3, s.w, s.h, 0};
    rendInitParticlePass(r, &camera, &view, 6, 0, &target, 12, source, 13);
    EXPECT_EQ(r.kind, rendPASS_PARTICLES);
    EXPECT_EQ(r.target, &target);
    EXPECT_EQ(r.particleValue, 12);
    EXPECT_EQ(r.sourcePixels, s.pixels) << s.w << " x " << s.h;
    EXPECT_EQ(r.particleExtra, 13);
  }
}

TEST(RendPassRecords, RunsSetThePassStateThenCallTheEntry) {
  vidRECORDING_DRIVER driver;
  vidRECORDING_CONTEXT ctx;
  RECORDING_RENDERER renderer(&ctx);
  const int camera = 0;
  vidRENDER_TARGET target{9, 64, 64, 0};

  rendPASS_RECORD records[3];
  rendInitObjectPass(records[0], &camera, nullptr, 1, 0);
  rendInitObjectPassWith(records[1], &camera, nullptr, 2, 1, 5, nullptr, 1);
  rendInitParticlePass(records[2], &camera, nullptr, 3, 2, &target, 0, target, 0);
  for (const rendPASS_RECORD &r : records) EXPECT_TRUE(rendRunPass(r, renderer, ctx));
  ASSERT_EQ(renderer.calls.size(), 6u);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(renderer.calls[2 * i].kind, RECORDING_RENDERER::STATE);
    EXPECT_EQ(renderer.calls[2 * i].a, i + 1);
    EXPECT_EQ(renderer.calls[2 * i].b, i);
    EXPECT_EQ(renderer.calls[2 * i + 1].kind, RECORDING_RENDERER::PASS);
    EXPECT_EQ(renderer.calls[2 * i + 1].a, i);
  }
  EXPECT_EQ(renderer.calls[3].pass.withValue, 5);
  EXPECT_TRUE(ctx.commands.empty());  // these passes leave the drawing to the renderer
}

TEST(RendPassRecords, SingleObjectSetsConstantsAndIndexRangeBeforeItsEntry) {
  vidRECORDING_DRIVER driver;
  vidRECORDING_CONTEXT ctx;
  RECORDING_RENDERER renderer(&ctx);
  vidGPU_BUFFER *constants = driver.CreateGpuBuffer(rendOBJECT_CONSTANT_RECORDS * 16, 0);
  vidGPU_BUFFER *indices = driver.CreateGpuBuffer(4096, 0);

  rendPASS_OBJECT object;
  object.constants.world = m3dIdentityMatrix();
  object.constants.world.m[3][0] = 10;  // a translation, read back from column 0
  object.constants.world.m[3][1] = 20;
  const float params[4] = {1, 2, 3, 4};
  std::memcpy(object.constants.params, params, sizeof(params));
  object.indexBuffer = indices;
  object.firstIndex = 300;
  object.indexCount = 36;

  rendPASS_RECORD r;
  rendInitSingleObjectPass(r, nullptr, 7, 1, &object, constants);
  ASSERT_TRUE(rendRunPass(r, renderer, ctx));

  ASSERT_EQ(ctx.commands.size(), 2u);
  const vidRECORDED_CMD &update = ctx.commands[0];
  EXPECT_EQ(update.op, vidREC_UPDATE);
  EXPECT_EQ(update.a, 0);
  ASSERT_EQ(update.records.size(), size_t(rendOBJECT_CONSTANT_RECORDS * 4));
  float words[rendOBJECT_CONSTANT_RECORDS * 4];
  std::memcpy(words, update.records.data(), sizeof(words));
  EXPECT_FLOAT_EQ(words[3], 10.0f);  // row 0, column 3: the x translation, transposed
  EXPECT_FLOAT_EQ(words[7], 20.0f);
  EXPECT_FLOAT_EQ(words[16], 1.0f);
  EXPECT_FLOAT_EQ(words[19], 4.0f);
  const vidRECORDED_CMD &range = ctx.commands[1];
  EXPECT_EQ(range.op, vidREC_INDEX_RANGE);
  EXPECT_EQ(range.buffer, static_cast<vidRECORDING_BUFFER *>(indices)->Id());
  EXPECT_EQ(range.a, 300);
  EXPECT_EQ(range.b, 36);

  // The renderer's state comes after the constants, its entry after the range.
  ASSERT_EQ(renderer.calls.size(), 2u);
  EXPECT_EQ(renderer.calls[0].kind, RECORDING_RENDERER::STATE);
  EXPECT_EQ(renderer.calls[0].commandIndex, 1u);
  EXPECT_EQ(renderer.calls[1].kind, RECORDING_RENDERER::PASS);
  EXPECT_EQ(renderer.calls[1].commandIndex, 2u);
  EXPECT_EQ(renderer.calls[1].pass.object, &object);

  // Without its object, or with a constant buffer too small, nothing runs.
  renderer.calls.clear();
  ctx.commands.clear();
  rendInitSingleObjectPass(r, nullptr, 7, 1, nullptr, constants);
  EXPECT_FALSE(rendRunPass(r, renderer, ctx));
  rendInitSingleObjectPass(r, nullptr, 7, 1, &object, driver.CreateGpuBuffer(64, 0));
  EXPECT_FALSE(rendRunPass(r, renderer, ctx));
  EXPECT_TRUE(renderer.calls.empty());
  EXPECT_TRUE(ctx.commands.empty());
}
