// Fuzzes the curve readers with hostile bytes: the chunked form (compressed
// storage included), the tagged field, the pair forms of the shared scalar,
// colour and cubic curves, the float-list fields, and the text forms with
// their strict checkers. The first byte picks the reader. A curve that reads
// in the chunked or tagged form is written again; those bytes must read back
// and write back byte for byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/ap/streams/ap_mem_stream.h"
#include "common/ap/fuzz/ap_fuzz_support.h"
#include "common/m3d/curve/m3d_curve.h"
#include "common/m3d/curve/m3d_curve_stream.h"

namespace {

template <typename WRITE>
std::vector<uint8_t> Bytes(WRITE write) {
  apMEM_STREAM m;
  apFUZZ_CHECK(m.Create(16, apSTREAM_READ | apSTREAM_WRITE));
  write(m);
  // Chunk end offsets are patched in when the stream closes.
  apFUZZ_CHECK(m.Close());
  return std::vector<uint8_t>(m.GetBuffer(), m.GetBuffer() + m.GetSize());
}

// Reads with read, writes with write, and checks the written bytes trip.
template <typename READ, typename WRITE>
void Trip(apSTREAM &in, READ read, WRITE write) {
  m3dCURVE *curve = read(in);
  if (!curve) return;
  const std::vector<uint8_t> once = Bytes([&](apSTREAM &s) { write(*curve, s); });
  delete curve;
  std::vector<uint8_t> copy = once;
  apMEM_STREAM again(copy.data(), int32_t(copy.size()), apSTREAM_READ);
  m3dCURVE *back = read(again);
  apFUZZ_CHECK(back != nullptr);
  apFUZZ_CHECK(Bytes([&](apSTREAM &s) { write(*back, s); }) == once);
  delete back;
}

template <typename HOLDER, typename READ>
void ReadShared(apSTREAM &in, READ read) {
  HOLDER *holder = nullptr;
  read(holder, in);
  if (holder) holder->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  apFuzzQuietLog();
  if (size < 1 || size > 1 << 20) return 0;
  std::vector<uint8_t> payload(data + 1, data + size);
  apMEM_STREAM in(payload.data(), int32_t(payload.size()), apSTREAM_READ);
  switch (data[0] % 8) {
    case 0: Trip(in, [](apSTREAM &s) { return m3dReadCurveChunked(s); }, m3dWriteCurveChunked); break;
    case 1: Trip(in, [](apSTREAM &s) { return m3dReadCurveTagged(s); }, m3dWriteCurveTagged); break;
    case 2: ReadShared<m3dSHARED_SCALAR_CURVE>(in, m3dReadCurve); break;
    case 3: ReadShared<m3dSHARED_COLOR_CURVE>(in, m3dReadColorCurve); break;
    case 4: ReadShared<m3dSHARED_CUBIC_CURVE>(in, m3dReadCubicCurve); break;
    case 5: {
      m3dCURVE_TABLE *table = nullptr;
      m3dReadCurveTableField(table, in);
      if (table) m3dReleaseCurveTable(table);
      m3dCOLOR_TABLE *colors = nullptr;
      m3dReadColorTableField(colors, in);
      if (colors) m3dReleaseColorTable(colors);
      break;
    }
    case 6: {
      m3dCURVE *curve = m3dCreateCurve(data[0] >> 4 & 7, 0);
      if (curve) {
        m3dReadCurveListField(*curve, in);
        delete curve;
      }
      break;
    }
    default: {
      const std::string text(payload.begin(), payload.end());
      m3dCheckSplineText(text.c_str(), "fuzz");
      m3dCheckKeyPoint(text.c_str(), "fuzz");
      m3dCURVE *curve = m3dCreateCurve(0, 0);
      if (curve) {
        curve->ParseText(text.c_str(), 2.0f);
        delete curve;
      }
      break;
    }
  }
  return 0;
}
