#include "drv/source/video/buffers/vid_sysmem_buf_mng.h"

#include <gtest/gtest.h>

#include <cstring>

#include "drv/source/video/context/vid_recording_context.h"

namespace {
vidSYSMEM_BUFFER *Make(vidSYSMEM_BUF_MNG &m, int32_t size, int32_t finalSize) {
  return static_cast<vidSYSMEM_BUFFER *>(m.CreateBuffer("test", size, 0, finalSize));
}
}  // namespace

TEST(VidSysmemBufMng, FinishKeepsOrTrimsTheBlock) {
  vidSYSMEM_BUF_MNG m;
  vidSYSMEM_BUFFER *keep = Make(m, 100, -1);
  ASSERT_NE(keep->data, nullptr);
  std::memset(keep->data, 0x5A, 100);
  uint8_t *before = keep->data;
  keep->Finish();
  EXPECT_EQ(keep->data, before);
  EXPECT_EQ(keep->size, 100);
  EXPECT_EQ(keep->flags, uint32_t(vidBUFFER_FINISHED));
  EXPECT_NE(keep->BoundedPtrAt(99), nullptr);

  vidSYSMEM_BUFFER *trim = Make(m, 100, 40);
  std::memset(trim->data, 0x11, 100);
  trim->Finish();
  ASSERT_NE(trim->data, nullptr);
  EXPECT_EQ(trim->data[39], 0x11);  // the prefix survives the reallocation
  EXPECT_EQ(trim->BoundedPtrAt(40), nullptr);
  EXPECT_EQ(trim->BoundedPtrAt(39), trim->data + 39);

  vidSYSMEM_BUFFER *gone = Make(m, 64, 0);
  gone->Finish();
  EXPECT_EQ(gone->data, nullptr);
  for (int32_t off : {0, 1, 63}) EXPECT_EQ(gone->BoundedPtrAt(off), nullptr);

  // Before Finish the final size does not bound the pointer.
  vidSYSMEM_BUFFER *open = Make(m, 100, 40);
  EXPECT_EQ(open->BoundedPtrAt(50), open->data + 50);
  EXPECT_EQ(open->PtrAt(101), nullptr);  // past the block
  EXPECT_EQ(open->PtrAt(-1), nullptr);

  for (vidSYSMEM_BUFFER *b : {keep, trim, gone, open}) m.DestroyBuffer(b);
}

TEST(VidSysmemBufMng, EmptyBuffersAllocAndRelease) {
  vidSYSMEM_BUF_MNG m;
  auto *e = static_cast<vidSYSMEM_BUFFER *>(m.CreateEmptyBuffer());
  EXPECT_EQ(e->size, 0);
  EXPECT_EQ(e->data, nullptr);
  EXPECT_EQ(e->finalSize, -1);
  EXPECT_EQ(e->NativeHandle(), 0u);
  m.ReleaseBufferMemory(e);  // nothing to free
  m.DestroyBuffer(e);

  int32_t got = 0;
  void *block = m.Alloc(24, "x", &got);
  EXPECT_EQ(got, 24);
  ASSERT_NE(block, nullptr);
  m.Free(block);
  EXPECT_EQ(m.CreateBuffer("bad", -5, 0, -1), nullptr);
}

TEST(VidSysmemBufMng, InstalledOnceForTheProcess) {
  vidSYSMEM_BUF_MNG *first = vidInstallSysmemBufMng();
  EXPECT_EQ(vidGetBufMng(), first);
  EXPECT_EQ(vidInstallSysmemBufMng(), first);
  // Code that fills buffers runs through the installed manager unchanged.
  vidBUFFER *b = vidGetBufMng()->CreateBuffer("GfxMeshBuffer RendBuffer", 32, 1, 16);
  ASSERT_NE(b, nullptr);
  std::memset(b->PtrAt(0), 7, 32);
  b->Finish();
  EXPECT_EQ(*b->BoundedPtrAt(15), 7);
  EXPECT_EQ(b->BoundedPtrAt(16), nullptr);
  vidGetBufMng()->DestroyBuffer(b);
}

TEST(VidRecordingContext, RecordsUpdatesAndRefusesOverruns) {
  vidRECORDING_DRIVER drv;
  vidRECORDING_CONTEXT ctx;
  vidGPU_BUFFER *page = drv.CreateGpuBuffer(32, 0);
  int32_t rec[4] = {1, 2, 3, 4};
  EXPECT_TRUE(ctx.UpdateBuffer(page, 1, rec, 1));
  EXPECT_FALSE(ctx.UpdateBuffer(page, 2, rec, 1));
  EXPECT_FALSE(ctx.UpdateBuffer(page, -1, rec, 1));
  ASSERT_EQ(ctx.commands.size(), 1u);
  EXPECT_EQ(ctx.commands[0].records, (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(static_cast<vidRECORDING_BUFFER *>(page)->bytes[16], 1);
  EXPECT_EQ(drv.LiveBuffers(), 1);
  drv.ReleaseObject(page);
  EXPECT_EQ(drv.LiveBuffers(), 0);
}
