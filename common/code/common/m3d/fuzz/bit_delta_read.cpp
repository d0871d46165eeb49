// Fuzzes the grid and delta readers of the bit stream with received bytes:
// quantised floats, delta-packed floats and vectors, vectors on a grid and
// polar vectors, in every label mode, with the grids either taken from a
// table of the kinds the game uses or made from the input's own floats. Then
// the codec round trip: values from the input are written against a base
// both sides hold, and the reader must rebuild exactly the value the writer
// reports it sent.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/ap/fuzz/ap_fuzz_support.h"
#include "common/ds/ds_bit_serialization/ds_bit_serialization.h"
#include "common/m3d/m3d_bit_delta.h"

namespace {

constexpr dsBIT_STREAM_LABEL kLabel{dsHASHED_STRING_BUILDER_CT{dsSTRING_HASHER_CT::Calc("pos")}};

struct GRIDS {
  m3dDELTA_CTX scalar{0, 0, 0, 0, 0, false};
  m3dDELTA_CTX angle{0, 180, -10, 10, 0.5f, false};
  m3dVEC_DELTA_CTX vec{};
};

// Grids of the kinds on the wire: positions, speeds, angles, coarse and fine.
const float kTable[][5] = {
    {-1000, 1000, -10, 10, 0.01f}, {0, 100, -5, 5, 0.5f}, {-180, 180, -20, 20, 0.1f},
    {0, 1, -0.25f, 0.25f, 0.00001f}, {-50000, 50000, -100, 100, 1}, {0.2f, 10, -1, 1, 0.5f},
};

bool Same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Whether x, in units of 1 / scale, is a whole number of steps well inside
// the exact integers of a float.
bool OnLattice(double x, float scale, float step) {
  // In double: a float product rounds an off-grid value onto the lattice.
  const double units = double(scale) * x, s = double(scale) * double(step);
  return std::fabs(units) < 4e6 && units == std::trunc(units) && s == std::trunc(s) && s >= 1 &&
         std::fmod(units, s) == 0;
}

// Grids on which the rebuilt value must be exactly the sent one: both ranges
// usable (a delta read against an unusable value grid only clamps), the step a
// whole number of units, min and both ends of the delta range whole steps (a
// delta clamped to an end between steps is sent off the grid, while the value
// grid's min may sit between steps: it is its own origin), and values small
// enough that a float holds every grid point.
bool Exact(const GRIDS &g) {
  const m3dDELTA_CTX &c = g.scalar;
  const float scale = dsGridDecimalScale(c.step);
  const double units = double(scale) * double(c.valueMin);
  return c.step >= 0.00001f && c.valueMin <= c.valueMax && c.deltaMin <= c.deltaMax && units == std::trunc(units) && std::fabs(units) < 4e6 &&
         std::fabs(double(scale) * double(c.valueMax)) < 4e6 && OnLattice(c.step, scale, c.step) &&
         OnLattice(double(c.deltaMin) - 100.0 * double(c.step), scale, c.step) &&
         OnLattice(double(c.deltaMax) - 100.0 * double(c.step), scale, c.step) &&
         std::fabs(double(scale) * double(c.deltaMax)) < 4e6;
}

// Takes n floats from the front of the input.
bool TakeFloats(const uint8_t *&p, size_t &left, float *out, int n) {
  if (left < size_t(4 * n)) return false;
  memcpy(out, p, size_t(4 * n));
  p += 4 * n;
  left -= size_t(4 * n);
  return true;
}

void MakeGrids(const float g[5], bool onGrid, GRIDS &grids) {
  grids.scalar = m3dDELTA_CTX(g[0], g[1], g[2], g[3], g[4], onGrid);
  for (int i = 0; i < 3; ++i) {
    grids.vec.valueBox.bll[i] = g[0];
    grids.vec.valueBox.fur[i] = g[1];
    grids.vec.deltaBox.bll[i] = g[2];
    grids.vec.deltaBox.fur[i] = g[3];
  }
  grids.vec.step = g[4];
  grids.vec.baseOnGrid = onGrid ? 1 : 0;
}

void ReadHostile(const GRIDS &grids, const m3dV &base, uint8_t labelMode, const uint8_t *p, size_t left) {
  std::vector<uint8_t> bytes(p, p + left);  // exactly the received bytes
  dsBIT_STREAM s(bytes.data(), uint32_t(bytes.size()), labelMode);
  for (int field = 0; field < 32 && !s.IsError(); ++field) {
    float f = 0;
    m3dV v{0, 0, 0};
    switch (field % 5) {
      case 0: dsReadQuantizedToGrid(kLabel, s, grids.scalar.valueMin, grids.scalar.valueMax, grids.scalar.step, f); break;
      case 1: m3dReadDelta(kLabel, s, grids.scalar, base.x, f); break;
      case 2: m3dReadVecDelta(kLabel, s, grids.vec, base, v); break;
      case 3: m3dReadVecToGrid(kLabel, s, grids.vec.valueBox, grids.vec.step, v); break;
      default: m3dReadVecPolarQuantizedDelta(kLabel, s, grids.scalar, grids.angle, base, v); break;
    }
  }
  dsBIT_STREAM::ClearReadErrorText();
}

// Writes value against base and reads it back; the reader must rebuild what
// the writer says it sent.
void RoundTrip(const GRIDS &grids, m3dV base, m3dV value, uint8_t labelMode) {
  uint8_t buffer[1024] = {};  // room for every field with 12-byte labels
  const m3dDELTA_CTX &c = grids.scalar;
  // The reader's base came from an earlier read, so it lies on the grid.
  for (int i = 0; i < 3; ++i) base[i] = m3dSnapToGrid(c.valueMin, c.valueMax, c.step, base[i]);

  dsBIT_STREAM w(buffer, sizeof buffer, labelMode);
  float sentScalar = 0;
  const bool wroteScalar = m3dWriteDelta(kLabel, w, c, base.x, value.x, &sentScalar);
  m3dV writerBase = base, writerValue = value, sentVec{0, 0, 0};
  const bool wroteVec = wroteScalar && m3dWriteVecDelta(kLabel, w, grids.vec, writerBase, writerValue, &sentVec);
  const bool wroteGrid = wroteVec && dsWriteQuantizedToGrid(kLabel, w, c.valueMin, c.valueMax, c.step, value.y);
  const bool wrotePolar =
      wroteGrid && m3dWriteVecPolarQuantizedDelta(kLabel, w, c, grids.angle, base, value);
  dsBIT_STREAM::ClearWriteErrorText();
  if (!wroteScalar) return;  // an unusable grid is refused on both sides

  const bool exact = Exact(grids);
  dsBIT_STREAM r(buffer, uint32_t((w.BitLength() + 7) / 8), labelMode);
  float gotScalar = 0;
  apFUZZ_CHECK(m3dReadDelta(kLabel, r, c, base.x, gotScalar));
  apFUZZ_CHECK(!exact || Same(gotScalar, sentScalar));
  if (wroteVec) {
    m3dV gotVec{0, 0, 0};
    apFUZZ_CHECK(m3dReadVecDelta(kLabel, r, grids.vec, writerBase, gotVec));
    for (int i = 0; i < 3; ++i) apFUZZ_CHECK(!exact || Same(gotVec[i], sentVec[i]));
  }
  if (wroteGrid) {
    float gotGrid = 0;
    apFUZZ_CHECK(dsReadQuantizedToGrid(kLabel, r, c.valueMin, c.valueMax, c.step, gotGrid));
    // The plain grid read needs no delta alignment: it is always what a snap gives.
    apFUZZ_CHECK(Same(gotGrid, m3dSnapToGrid(c.valueMin, c.valueMax, c.step, value.y)));
  }
  if (wrotePolar) {
    m3dV gotPolar;
    apFUZZ_CHECK(m3dReadVecPolarQuantizedDelta(kLabel, r, c, grids.angle, base, gotPolar));
  }
  apFUZZ_CHECK(!r.IsError());
  // A write that failed part-way leaves bits no reader asks for.
  if (wrotePolar) apFUZZ_CHECK(r.BitLength() == w.BitLength());
  dsBIT_STREAM::ClearReadErrorText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  apFuzzQuietLog();
  if (size < 2 || size > 1 << 12) return 0;
  const uint8_t mode = data[0];
  const uint8_t labelMode = mode & 3;
  const bool onGrid = mode & 4;
  m3dSetDeltaCompressionEnabled(mode & 8);
  const uint8_t *p = data + 2;
  size_t left = size - 2;

  GRIDS grids;
  float g[5];
  if (mode & 0x80) {
    if (!TakeFloats(p, left, g, 5)) return 0;
  } else {
    memcpy(g, kTable[data[1] % (sizeof kTable / sizeof kTable[0])], sizeof g);
  }
  MakeGrids(g, onGrid, grids);
  float bv[6] = {0, 0, 0, 0, 0, 0};
  TakeFloats(p, left, bv, 6);
  const m3dV base{bv[0], bv[1], bv[2]}, value{bv[3], bv[4], bv[5]};

  ReadHostile(grids, base, labelMode, p, left);
  RoundTrip(grids, base, value, labelMode);
  return 0;
}
