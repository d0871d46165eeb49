// Fuzzes the material reference reader with the texts a record stream holds:
// which of the main and four layer references are present comes from the
// first byte, the texts from the rest. Whatever reads is written again; the
// written texts must read back to the same entries and write the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/ap/fuzz/ap_fuzz_support.h"
#include "common/ap/services/ap_material_refs.h"
#include "common/ap/streams/ap_mem_stream.h"

namespace {

// References as a record holds them before reading: -1 for absent, else any
// index (the writer's, meaningless in this run).
mtlMATERIAL_REFS Present(uint8_t bits) {
  mtlMATERIAL_REFS m;
  m.mainRef = (bits & 1) ? 0 : -1;
  for (int i = 0; i < 4; ++i) m.layerRefs[i] = (bits >> (i + 1)) & 1 ? 0 : -1;
  return m;
}

std::vector<uint8_t> Written(const mtlMATERIAL_REFS &m) {
  apMEM_STREAM out;
  apFUZZ_CHECK(out.Create(16, apSTREAM_READ | apSTREAM_WRITE));
  apFUZZ_CHECK(mtlWriteMaterialRefs(m, out));
  return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  apFuzzQuietLog();
  if (size < 1 || size > 1 << 16) return 0;
  mtlMTL_MNG &mng = mtlMTL_MNG::Get();
  mng.Reset();
  if (data[0] & 0x40) mng.AddVariant("rock", mtlVariantHash("wet"));

  std::vector<uint8_t> copy(data + 1, data + size);
  apMEM_STREAM in(copy.data(), int32_t(copy.size()), apSTREAM_READ);
  mtlMATERIAL_REFS m = Present(data[0]);
  if (!mtlReadMaterialRefs(m, in)) return 0;
  apFUZZ_CHECK(m.mainRef == -1 || mng.GetEntry(m.mainRef) != nullptr);
  for (int32_t ref : m.layerRefs) apFUZZ_CHECK(ref == -1 || mng.GetEntry(ref) != nullptr);

  const std::vector<uint8_t> once = Written(m);
  apMEM_STREAM again(const_cast<uint8_t *>(once.data()), int32_t(once.size()), apSTREAM_READ);
  const int32_t entries = mng.EntryCount();
  mtlMATERIAL_REFS back = Present(data[0]);
  apFUZZ_CHECK(mtlReadMaterialRefs(back, again));
  apFUZZ_CHECK(again.GetPosition() == again.GetSize());
  apFUZZ_CHECK(back.mainRef == m.mainRef);
  for (int i = 0; i < 4; ++i) apFUZZ_CHECK(back.layerRefs[i] == m.layerRefs[i]);
  apFUZZ_CHECK(mng.EntryCount() == entries);  // the same texts find the same entries
  apFUZZ_CHECK(Written(back) == once);

  mtlRefreshLayerRefs(back, mtlVariantHash("wet"), "wet", "lod1");
  mng.Reset();
  return 0;
}
