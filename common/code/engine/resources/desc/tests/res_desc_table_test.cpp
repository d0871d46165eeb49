// The binary description table: round trips through the "bindsc" file, shared
// references, skipped libraries, and damaged files refused with an error.
#include <gtest/gtest.h>

#include <cstring>

#include "common/ap/ps/ps_loader.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "engine/resources/desc/library/res_desc_library.h"
#include "res_desc_sample.h"

namespace {

sample::Lamp *LampOf(dsPROP_DESC *record) { return record ? static_cast<sample::Lamp *>(record->GetDefault()) : nullptr; }

// A library with the sample classes and brands that reach each other.
struct SOURCE_LIBRARY {
  resDESC_LIBRARY library{"table_props", ".tprop", true, true};
  SOURCE_LIBRARY() {
    library.RegisterClassOf<sample::Base>("sample_base", "null");
    library.RegisterClassOf<sample::Lamp>("sample_lamp", "sample_base");
    dsPROP_DESC *lamp = library.FindClassOrBrand("sample_lamp");
    dsPROP_DESC *bright = library.CreateBrand("bright", lamp);
    library.AddResolved(bright);
    dsPROP_DESC *brighter = library.CreateBrand("brighter", bright);
    library.AddResolved(brighter);
    LampOf(bright)->radius = 3.0f;
    LampOf(bright)->label = "bright";
    LampOf(bright)->fade = dsDESC_FLOAT_CURVE_PTR::Adopt(new dsDESC_FLOAT_CURVE());
    LampOf(bright)->fade->Resize(1);
    LampOf(bright)->fade->SetKey(0, 0.0f, 0.25f);
    LampOf(brighter)->on = true;
    // An owned description made from a brand, shared by both brands.
    apREF_PTR<dsDESC> shade = bright->CreateInstance(nullptr);
    static_cast<sample::Lamp *>(shade.Get())->label = "shade";
    LampOf(bright)->shade = shade;
    LampOf(brighter)->shade = shade;
  }
};

void WriteTable(apMEM_STREAM &out) {
  SOURCE_LIBRARY source;
  dsARRAY<resDESC_LIBRARY *> libraries;
  libraries.Add(&source.library);
  out.Create(1024, apSTREAM_WRITE);
  ASSERT_TRUE(resBindscWrite(out, libraries));
}

apMEM_STREAM *Reader(apMEM_STREAM &written) {
  auto *in = new apMEM_STREAM();
  in->Attach(written.GetBuffer(), static_cast<int32_t>(written.GetSize()), apSTREAM_READ);
  return in;
}

TEST(DescTable, RoundTripsBrandsAndSharedDescriptions) {
  apMEM_STREAM written;
  WriteTable(written);
  // A fresh process: classes registered, no brands.
  resDESC_LIBRARY library("table_props", ".tprop", true, true);
  library.RegisterClassOf<sample::Lamp>("sample_lamp", "sample_base");
  library.RegisterClassOf<sample::Base>("sample_base", "null");
  apMEM_STREAM *in = Reader(written);
  ASSERT_TRUE(resBindscLoad(*in));
  in->Release();
  dsPROP_DESC *bright = library.FindBrand("bright");
  dsPROP_DESC *brighter = library.FindBrand("brighter");
  ASSERT_NE(bright, nullptr);
  ASSERT_NE(brighter, nullptr);
  EXPECT_EQ(brighter->parent, bright);
  EXPECT_EQ(LampOf(bright)->radius, 3.0f);
  EXPECT_EQ(LampOf(bright)->label, "bright");
  ASSERT_TRUE(LampOf(bright)->fade);
  EXPECT_EQ(LampOf(bright)->fade->GetScalar(0), 0.25f);
  EXPECT_TRUE(LampOf(brighter)->on);
  // The shade is one object, made from the bright brand, reached by both.
  dsDESC *shade = LampOf(bright)->shade.Get();
  ASSERT_NE(shade, nullptr);
  EXPECT_EQ(shade, LampOf(brighter)->shade.Get());
  EXPECT_EQ(shade->GetClassRecord(), bright);
  EXPECT_EQ(static_cast<sample::Lamp *>(shade)->label, "shade");
  EXPECT_EQ(library.FindClassOrBrand("sample_base")->name, "sample_base");

  // Written again from the loaded library, the table is the same bytes.
  apMEM_STREAM again;
  again.Create(1024, apSTREAM_WRITE);
  dsARRAY<resDESC_LIBRARY *> libraries;
  libraries.Add(&library);
  ASSERT_TRUE(resBindscWrite(again, libraries));
  ASSERT_EQ(again.GetSize(), written.GetSize());
  EXPECT_EQ(0, memcmp(again.GetBuffer(), written.GetBuffer(), static_cast<size_t>(written.GetSize())));
}

TEST(DescTable, UnknownExtensionsAreSkipped) {
  apMEM_STREAM written;
  WriteTable(written);
  resDESC_LIBRARY other("other_props", ".other", true, true);
  apMEM_STREAM *in = Reader(written);
  EXPECT_TRUE(resBindscLoad(*in));
  EXPECT_EQ(in->GetPosition(), in->GetSize());
  in->Release();
  dsARRAY<dsPROP_DESC *> resolved;
  other.GetResolved(resolved);
  EXPECT_TRUE(resolved.IsEmpty());
}

// Offsets of the parts of a written table, found by their sentinels: the
// table header is word 1 (after the empty binding block).
int32_t NthSentinel(apMEM_STREAM &s, int32_t n) {
  const unsigned char *b = s.GetBuffer();
  for (int32_t at = 0; at + 4 <= s.GetSize(); ++at) {
    uint32_t v;
    memcpy(&v, b + at, 4);
    if (v == resDESC_SENTINEL && n-- == 0) return at;
  }
  return -1;
}

TEST(DescTable, DamagedTablesFailWithAnErrorInsteadOfStopping) {
  apMEM_STREAM written;
  WriteTable(written);
  const int32_t size = static_cast<int32_t>(written.GetSize());
  // Offsets: binding block (4), sentinel (4), table chunk header (6), N, L.
  const int32_t slotCount = 4 + 4 + 6, libraryChunk = slotCount + 8;
  const int32_t extension = libraryChunk + 6 + 4;
  const int32_t firstEntryName = extension + 4 + 6 + 4;  // ".tprop", then K
  struct CASE {
    const char *what;
    int32_t offset;
    uint32_t value;
  } cases[] = {
      {"table sentinel", 4, 0x12345678u},
      {"slot count beyond the data", slotCount, 0x7FFFFFF0u},
      {"library sentinel", libraryChunk + 6, 0},
      {"brand slot index", -1, 999},
      {"brand parent position", -2, 57},
      {"object sentinel", -3, 1},
      {"closing sentinel", size - 4, 0},
  };
  for (const CASE &c : cases) {
    apMEM_STREAM copy;
    copy.Create(size, apSTREAM_WRITE);
    copy.Write(written.GetBuffer(), size);
    int32_t offset = c.offset;
    uint32_t nameLength = 0;
    memcpy(&nameLength, written.GetBuffer() + firstEntryName, 4);
    if (offset == -1) offset = firstEntryName + 4 + static_cast<int32_t>(nameLength) + 4;  // slot of entry 0
    if (offset == -2) {
      // The entries are sample_base, sample_lamp, bright, ...: the third
      // entry is a brand created under its parent position.
      offset = firstEntryName;
      for (int32_t e = 0; e < 2; ++e) {
        uint32_t len = 0, instances = 0;
        memcpy(&len, copy.GetBuffer() + offset, 4);
        memcpy(&instances, copy.GetBuffer() + offset + 4 + len + 12, 4);
        offset += 4 + static_cast<int32_t>(len) + 16 + static_cast<int32_t>(instances) * 8;
      }
      uint32_t len = 0;
      memcpy(&len, copy.GetBuffer() + offset, 4);
      offset += 4 + static_cast<int32_t>(len);
    }
    if (offset == -3) offset = NthSentinel(copy, 8);
    ASSERT_GE(offset, 0) << c.what;
    memcpy(copy.GetBuffer() + offset, &c.value, 4);
    resDESC_LIBRARY library("table_props", ".tprop", true, true);
    library.RegisterClassOf<sample::Lamp>("sample_lamp", "sample_base");
    library.RegisterClassOf<sample::Base>("sample_base", "null");
    apMEM_STREAM in;
    in.Attach(copy.GetBuffer(), size, apSTREAM_READ);
    EXPECT_FALSE(resBindscLoad(in)) << c.what;
  }
}

TEST(DescTable, SharedReferencesAreCheckedAgainstTheTable) {
  resDESC_TABLE table;
  table.slots.Resize(2);
  unsigned char bytes[12];
  const uint32_t words[3] = {1, 0xFFFFFFFFu, 2};
  memcpy(bytes, words, sizeof bytes);
  apMEM_STREAM in;
  in.Attach(bytes, sizeof bytes, apSTREAM_READ);
  apREF_PTR<dsDESC> field = apREF_PTR<dsDESC>::Adopt(new sample::Base());
  EXPECT_FALSE(dsReadSharedRef(field, in));  // outside any load
  EXPECT_TRUE(field);
}

TEST(DescTable, StreamHelpersRoundTrip) {
  apMEM_STREAM out;
  out.Create(64, apSTREAM_WRITE);
  dsARRAY<dsSTRID> ids;
  ids.Add(dsStrIdFromCStr("alpha"));
  ids.Add(dsSTRID());
  dsWriteStrIdArray(ids, out);
  dsDESC_COLOR_CURVE_PTR none;
  dsWriteColorCurveField(none, out);
  dsRANDOM_CYCLE pick{4, 0};
  dsWriteRandomPick(pick, out);
  apMEM_STREAM in;
  in.Attach(out.GetBuffer(), static_cast<int32_t>(out.GetSize()), apSTREAM_READ);
  dsARRAY<dsSTRID> back;
  ASSERT_TRUE(dsReadStrIdArray(back, in));
  ASSERT_EQ(back.Length(), 2);
  EXPECT_TRUE(back[0].EqualsCStr("alpha"));
  EXPECT_TRUE(back[1].IsEmpty());
  dsDESC_COLOR_CURVE_PTR kept = dsDESC_COLOR_CURVE_PTR::Adopt(new dsDESC_COLOR_CURVE());
  dsDESC_COLOR_CURVE *before = kept.Get();
  ASSERT_TRUE(dsReadColorCurveField(kept, in));  // zero keys: unchanged
  EXPECT_EQ(kept.Get(), before);
  dsRANDOM_CYCLE readPick{0, 0};
  ASSERT_TRUE(dsReadRandomPick(readPick, in));
  EXPECT_EQ(readPick.lastIndex, 4);
}

bool g_registered = false;
bool Registrar(const char *kind, resDESC_STREAM_LOADER loader) {
  g_registered = std::strcmp(kind, "bindsc") == 0 && loader == resBindscLoad;
  return true;
}

TEST(DescTable, TheLoaderRegistersThroughTheInstalledHook) {
  resDescSetLoaderRegistrar(nullptr);
  EXPECT_FALSE(resDescRegisterLoaders());
  resDescSetLoaderRegistrar(Registrar);
  EXPECT_TRUE(resDescRegisterLoaders());
  EXPECT_TRUE(g_registered);
  resDescSetLoaderRegistrar(nullptr);
}

}  // namespace
