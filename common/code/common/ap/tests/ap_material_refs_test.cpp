// Material layer references: stream round trips, lookups on reading, cut
// streams, and the refresh for a named variant.
#include <gtest/gtest.h>

#include "common/ap/services/ap_material_refs.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "common/ap/streams/ap_stream.h"

namespace {

class MaterialRefs : public ::testing::Test {
protected:
  void SetUp() override { mtlMTL_MNG::Get().Reset(); }
  void TearDown() override { mtlMTL_MNG::Get().Reset(); }
  mtlMTL_MNG &mng = mtlMTL_MNG::Get();
};

}  // namespace

TEST_F(MaterialRefs, WriteAndReadBackInTheSameRun) {
  mtlMATERIAL_REFS m;
  m.mainRef = mng.FindOrAddByName("rock", "", "opaque", "lod0");
  m.layerRefs[0] = mng.FindOrAddByName("moss", "", "blend", "lod0");
  apMEM_STREAM stream;
  ASSERT_TRUE(stream.Create(0, apSTREAM_WRITE | apSTREAM_READ));
  ASSERT_TRUE(mtlWriteMaterialRefs(m, stream));
  stream.SeekTo(0);
  const int32_t entries = mng.EntryCount();
  mtlMATERIAL_REFS back;
  back.mainRef = 7;       // the writer's index, as read with the record's fields
  back.layerRefs[0] = 3;
  ASSERT_TRUE(mtlReadMaterialRefs(back, stream));
  EXPECT_EQ(back.mainRef, m.mainRef);
  EXPECT_EQ(back.layerRefs[0], m.layerRefs[0]);
  EXPECT_EQ(back.layerRefs[1], -1);
  EXPECT_EQ(mng.EntryCount(), entries);
  EXPECT_EQ(mng.EntryName(m.mainRef), dsSTRING::Format("rock_default_%08X_lod0", mtlVariantHash("default")));
  // The high 8 bits of a reference are not part of the index.
  EXPECT_EQ(mng.GetEntry(m.mainRef | 0x7F000000), mng.GetEntry(m.mainRef));
}

TEST_F(MaterialRefs, MainEntryOnlyAndCutStreams) {
  mtlMATERIAL_REFS m;
  m.mainRef = mng.FindOrAddByName("rock", "", "opaque", "lod0");
  apMEM_STREAM stream;
  ASSERT_TRUE(stream.Create(0, apSTREAM_WRITE | apSTREAM_READ));
  mtlWriteMaterialRefs(m, stream);
  // Four texts: "rock", "default", "opaque", "lod0", each with a 32-bit length.
  EXPECT_EQ(stream.GetSize(), 16 + 4 + 7 + 6 + 4);

  // Another run: a fresh manager hands out new indexes for the same texts.
  mng.Reset();
  mng.FindOrAddByName("other", "", "x", "y");
  stream.SeekTo(0);
  mtlMATERIAL_REFS back;
  back.mainRef = 0;
  ASSERT_TRUE(mtlReadMaterialRefs(back, stream));
  EXPECT_EQ(back.mainRef, 1);
  EXPECT_STREQ(mng.GetEntry(back.mainRef)->material.CStr(), "rock");

  // A stream that ends inside the texts leaves the reference unresolved.
  apMEM_STREAM cut;
  ASSERT_TRUE(cut.Create(0, apSTREAM_WRITE | apSTREAM_READ));
  mtlWriteLayerRef(back.mainRef, cut);
  cut.SetSize(cut.GetSize() - 3);
  cut.SeekTo(0);
  int32_t ref = 0;
  EXPECT_FALSE(mtlReadLayerRef(ref, cut));
  EXPECT_EQ(ref, -1);

  // A reference to no entry keeps the stream readable.
  apMEM_STREAM bad;
  ASSERT_TRUE(bad.Create(0, apSTREAM_WRITE | apSTREAM_READ));
  EXPECT_FALSE(mtlWriteLayerRef(500, bad));
  EXPECT_EQ(bad.GetSize(), 16);
}

TEST_F(MaterialRefs, RefreshForANamedVariant) {
  const uint32_t snow = mtlVariantHash("snow");
  mng.AddVariant("rock", snow);
  mtlPARAM_RECORD white = {{1.5f, 1, 0.5f, -1}, {0.25f, 0, 0, 0}};
  mng.SetDefinition("moss", "blend", mng.AddParamRecord(white));
  mtlMATERIAL_REFS m;
  m.mainRef = mng.FindOrAddByName("rock", "", "opaque", "lod0");
  m.layerRefs[0] = mng.FindOrAddByName("moss", "", "blend", "lod0");
  m.layerRefs[2] = 99;  // after the first -1: not touched
  m.layers[1].color[0] = 7;
  mtlRefreshLayerRefs(m, snow, "snow", "lod0");
  const mtlENTRY *main = mng.GetEntry(m.mainRef);
  EXPECT_STREQ(main->variant.CStr(), "snow");
  EXPECT_EQ(main->variantHash, snow);
  // Moss has no snow variant: its entry is the default one.
  const mtlENTRY *layer = mng.GetEntry(m.layerRefs[0]);
  EXPECT_STREQ(layer->variant.CStr(), "default");
  EXPECT_EQ(layer->variantHash, mtlVariantHash(""));
  EXPECT_EQ(m.layers[0].color[0], 255);
  EXPECT_EQ(m.layers[0].color[2], 128);
  EXPECT_EQ(m.layers[0].color[3], 0);
  EXPECT_EQ(m.layers[0].scalars[0], 0.25f);
  EXPECT_EQ(m.layers[1].color[0], 7);
  EXPECT_EQ(m.layerRefs[2], 99);
}
