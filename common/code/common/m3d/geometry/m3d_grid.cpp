// The uniform cell grid and its iterators: growing cubic shells for boxes and
// points, and the digital differential analyser for segments.
#include "common/m3d/geometry/m3d_grid.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "common/m3d/geometry/m3d_geom_inl.h"
#include "common/m3d/m3d_matrix.h"
#include "common/m3d/bv/m3d_obb.h"

using namespace m3dg;

namespace {

constexpr float kFar = 2000000.0f;

// Truncation toward zero that saturates instead of overflowing: points far
// outside the grid (or cell sizes near zero) must not become undefined
// integer conversions. Not-a-number truncates to 0.
int32_t Trunc(float v) {
  if (!(v == v)) return 0;
  if (v >= 1073741824.0f) return 1073741824;
  if (v <= -1073741824.0f) return -1073741824;
  return static_cast<int32_t>(v);
}

int32_t Clamp(int32_t v, int32_t n) {
  // For n = 0 the range is [-1, 0].
  int32_t hi = n - 1 < 0 ? 0 : n - 1;
  int32_t lo = n <= 0 ? -1 : 0;
  return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

// ---------------------------------------------------------------------------
// The grid
// ---------------------------------------------------------------------------

int32_t m3dGridCellsForSize(float extent, float size) { return Trunc(extent / size) + 1; }

bool m3dGRID::Init(float sx, float sy, float sz, int32_t maxX, int32_t maxY, int32_t maxZ, const m3dBOX &b) {
  if (sx < 0.0f) sx = 10.0f;
  if (sz < 0.0f) sz = 10.0f;
  box = b;
  nx = m3dGridCellsForSize(b.fur.x - b.bll.x, sx);
  ny = sy >= 0.0f ? m3dGridCellsForSize(b.fur.y - b.bll.y, sy) : 1;
  nz = m3dGridCellsForSize(b.fur.z - b.bll.z, sz);
  if (maxX != 0 && maxX < nx) nx = maxX;
  if (maxY != 0 && maxY < ny) ny = maxY;
  if (maxZ != 0 && maxZ < nz) nz = maxZ;
  if (nx > 0 && ny > 0 && nz > 0)
    cellSize = V((b.fur.x - b.bll.x) / nx, (b.fur.y - b.bll.y) / ny, (b.fur.z - b.bll.z) / nz);
  return true;
}

int32_t m3dGRID::CellCount() const {
  int64_t n = static_cast<int64_t>(nx) * ny * nz;
  return n > INT32_MAX ? INT32_MAX : (n < INT32_MIN ? INT32_MIN : static_cast<int32_t>(n));
}

bool m3dGRID::IsValidCell(int32_t ix, int32_t iy, int32_t iz) const {
  return ix >= 0 && ix < nx && iy >= 0 && iy < ny && iz >= 0 && iz < nz;
}

bool m3dGRID::UpdateCellSizes() {
  if (nx <= 0 || ny <= 0 || nz <= 0) return false;
  m3dV ext = Sub(box.fur, box.bll);
  cellSize = V(ext.x / nx, ext.y / ny, ext.z / nz);
  return std::fabs(ext.x) >= 1e-6f && std::fabs(ext.y) >= 1e-6f && std::fabs(ext.z) >= 1e-6f;
}

void m3dGRID::UpdateCounts() {
  nx = m3dGridCellsForSize(box.fur.x - box.bll.x, cellSize.x);
  ny = m3dGridCellsForSize(box.fur.y - box.bll.y, cellSize.y);
  nz = m3dGridCellsForSize(box.fur.z - box.bll.z, cellSize.z);
}

void m3dGRID::CellOfPoint(const m3dV &p, int32_t *ix, int32_t *iy, int32_t *iz, bool clamp) const {
  // The 1e-6 bias puts a point on a cell's upper face into the lower cell.
  if (ix) *ix = Trunc((p.x - box.bll.x - 1e-6f) / cellSize.x);
  if (iy) *iy = Trunc((p.y - box.bll.y - 1e-6f) / cellSize.y);
  if (iz) *iz = Trunc((p.z - box.bll.z - 1e-6f) / cellSize.z);
  if (clamp) ClampCell(ix, iy, iz);
}

void m3dGRID::ClampCell(int32_t *ix, int32_t *iy, int32_t *iz) const {
  if (ix) *ix = Clamp(*ix, nx);
  if (iy) *iy = Clamp(*iy, ny);
  if (iz) *iz = Clamp(*iz, nz);
}

int32_t m3dGRID::IndexOfPoint(const m3dV &p) const {
  int32_t x, y, z;
  CellOfPoint(p, &x, &y, &z, true);
  return IndexOfCell(x, y, z);
}

void m3dGRID::SplitIndex(int32_t index, int32_t *ix, int32_t *iy, int32_t *iz) const {
  int32_t layer = ny * nz;
  if (layer <= 0) {
    if (ix) *ix = 0;
    if (iy) *iy = 0;
    if (iz) *iz = 0;
    return;
  }
  if (ix) *ix = index / layer;
  if (iy) *iy = (index % layer) / nz;
  if (iz) *iz = (index % layer) % nz;
}

void m3dGRID::CellBox(int32_t ix, int32_t iy, int32_t iz, m3dBOX &out) const {
  out.bll = V(box.bll.x + ix * cellSize.x, box.bll.y + iy * cellSize.y, box.bll.z + iz * cellSize.z);
  out.fur = Add(out.bll, cellSize);
}

void m3dGRID::CellToGridBox(int32_t ix, int32_t iy, int32_t iz, m3dGRID &out) const { CellBox(ix, iy, iz, out.box); }

// ---------------------------------------------------------------------------
// Shell iterators
// ---------------------------------------------------------------------------

bool m3dGRID_SHELL_ITER::SetBox(const m3dBOX &b) {
  query[0] = b.bll;
  query[1] = b.fur;
  return true;
}

void m3dGRID_SHELL_ITER::Transform(const m3dMATRIX &m) {
  m3dBOX b;
  b.bll = query[0];
  b.fur = query[1];
  m3dOBB o;
  b.ToOBB(m, o);
  m3dV c[8];
  o.GetCorners(c);
  m3dBoxFromPoints(b, c, 8);
  query[0] = b.bll;
  query[1] = b.fur;
}

void m3dGRID_SHELL_ITER::TransformCube(const m3dMATRIX &m) {
  float h = (query[1].x - query[0].x) * 0.5f;
  m3dV c = m.TransformPoint(Mul(Add(query[0], query[1]), 0.5f));
  query[0] = Sub(c, V(h, h, h));
  query[1] = Add(c, V(h, h, h));
}

void m3dGRID_SHELL_ITER::SetRadiusAndStep(const m3dV &c) {
  radius = kFar;
  step = kFar;
  const int32_t n[3] = {grid->nx, grid->ny, grid->nz};
  for (int k = 0; k < 3; ++k) {
    if (n[k] < 2) continue;
    float cs = Comp(grid->cellSize, k);
    float lo = Comp(grid->box.bll, k) + shellMin[k] * cs;
    float ck = Comp(c, k);
    radius = std::fmin(radius, std::fmin(ck - lo, lo + cs - ck));
    step = std::fmin(step, cs);
  }
  if (radius > 1000000.0f) {
    radius = 0.0f;
    step = std::fmin(std::fmin(grid->cellSize.x, grid->cellSize.y), grid->cellSize.z);
  }
}

bool m3dGRID_BOX_ITER::Start() {
  const m3dGRID &g = *grid;
  if (g.cellSize.x < 1e-6f || g.cellSize.y < 1e-6f || g.cellSize.z < 1e-6f) return false;
  // Clipping would quietly replace a not-a-number corner by the grid's bound.
  if (!query[0].IsFinite() || !query[1].IsFinite()) return false;
  const m3dV &qb = query[0], &qf = query[1];
  if (g.box.bll.x > qf.x || g.box.bll.z > qf.z || g.box.bll.y > qf.y || g.box.fur.x < qb.x || g.box.fur.z < qb.z ||
      g.box.fur.y < qb.y)
    return false;
  query[0] = Max(query[0], g.box.bll);
  query[1] = Min(query[1], g.box.fur);
  if (!query[0].IsFinite() || !query[1].IsFinite()) return false;
  g.CellOfPoint(query[0], &rangeMin[0], &rangeMin[1], &rangeMin[2], true);
  g.CellOfPoint(query[1], &rangeMax[0], &rangeMax[1], &rangeMax[2], true);
  m3dV c = Mul(Add(query[0], query[1]), 0.5f);
  g.CellOfPoint(c, &shellMin[0], &shellMin[1], &shellMin[2], true);
  for (int k = 0; k < 3; ++k) shellMax[k] = shellMin[k];
  SetRadiusAndStep(c);
  return true;
}

bool m3dGRID_BOX_ITER_UNCLIPPED::Start() {
  if (!query[0].IsFinite() || !query[1].IsFinite()) return false;
  const m3dGRID &g = *grid;
  g.CellOfPoint(query[0], &rangeMin[0], &rangeMin[1], &rangeMin[2], true);
  g.CellOfPoint(query[1], &rangeMax[0], &rangeMax[1], &rangeMax[2], true);
  m3dV c = Mul(Add(query[0], query[1]), 0.5f);
  g.CellOfPoint(c, &shellMin[0], &shellMin[1], &shellMin[2], false);
  for (int k = 0; k < 3; ++k) shellMax[k] = shellMin[k];
  SetRadiusAndStep(c);
  return true;
}

void m3dGRID_POINT_ITER::SetPoint(const m3dV &p) {
  query[0] = p;
  query[1] = p;
}

bool m3dGRID_POINT_ITER::Start() {
  const m3dGRID &g = *grid;
  rangeMin[0] = rangeMin[1] = rangeMin[2] = 0;
  rangeMax[0] = g.nx - 1;
  rangeMax[1] = g.ny - 1;
  rangeMax[2] = g.nz - 1;
  m3dV c = Mul(Add(query[0], query[1]), 0.5f);
  m3dV h = Mul(g.cellSize, 0.499999f);
  g.CellOfPoint(Sub(c, h), &shellMin[0], &shellMin[1], &shellMin[2], false);
  g.CellOfPoint(Add(c, h), &shellMax[0], &shellMax[1], &shellMax[2], false);
  return true;
}

bool m3dGRID_SHELL_ITER::ShellStep(int32_t *out, int32_t &count, int32_t capacity, bool truncating) {
  const int32_t *lo = rangeMin, *hi = rangeMax;
  if (shellMin[0] < lo[0] && shellMin[1] < lo[1] && shellMin[2] < lo[2] && shellMax[0] > hi[0] &&
      shellMax[1] > hi[1] && shellMax[2] > hi[2])
    return false;
  count = 0;
  const int32_t x0 = shellMin[0], y0 = shellMin[1], z0 = shellMin[2];
  const int32_t x1 = shellMax[0], y1 = shellMax[1], z1 = shellMax[2];
  const int32_t xs0 = x0 > lo[0] ? x0 : lo[0], xs1 = x1 < hi[0] ? x1 : hi[0];
  const int32_t zs0 = z0 > lo[2] ? z0 : lo[2], zs1 = z1 < hi[2] ? z1 : hi[2];
  const int32_t xi0 = x0 + 1 > lo[0] ? x0 + 1 : lo[0], xi1 = x1 - 1 < hi[0] ? x1 - 1 : hi[0];
  const int32_t yi0 = y0 + 1 > lo[1] ? y0 + 1 : lo[1], yi1 = y1 - 1 < hi[1] ? y1 - 1 : hi[1];
  const m3dGRID &g = *grid;
  bool full = false;
  auto put = [&](int32_t x, int32_t y, int32_t z) {
    if (full) return;
    if (count >= capacity) {
      full = true;
      return;
    }
    out[count++] = g.IndexOfCell(x, y, z);
  };
  auto inY = [&](int32_t y) { return y >= lo[1] && y <= hi[1]; };
  auto inX = [&](int32_t x) { return x >= lo[0] && x <= hi[0]; };
  auto inZ = [&](int32_t z) { return z >= lo[2] && z <= hi[2]; };
  // Faces at y0 and y1: x over the clip span, z inner.
  auto faceY = [&](int32_t y) {
    if (!inY(y)) return;
    for (int32_t x = xs0; x <= xs1; ++x)
      for (int32_t z = zs0; z <= zs1; ++z) put(x, y, z);
  };
  // Faces at x0 and x1: y over the inner span, z over the clip span.
  auto faceX = [&](int32_t x) {
    if (!inX(x)) return;
    for (int32_t y = yi0; y <= yi1; ++y)
      for (int32_t z = zs0; z <= zs1; ++z) put(x, y, z);
  };
  // Faces at z0 and z1: x and y over the inner spans.
  auto faceZ = [&](int32_t z) {
    if (!inZ(z)) return;
    for (int32_t x = xi0; x <= xi1; ++x)
      for (int32_t y = yi0; y <= yi1; ++y) put(x, y, z);
  };
  faceY(y0);
  if (y1 != y0) faceY(y1);
  faceX(x0);
  if (x1 != x0) faceX(x1);
  faceZ(z0);
  if (z1 != z0) faceZ(z1);
  if (full && !truncating) return false;
  for (int k = 0; k < 3; ++k) {
    --shellMin[k];
    ++shellMax[k];
  }
  radius += step;
  return true;
}

// ---------------------------------------------------------------------------
// Segment iterator
// ---------------------------------------------------------------------------

bool m3dGRID_SEGMENT_ITER::SetSegment(const m3dV &start, const m3dV &end) {
  query[0] = start;
  query[1] = end;
  return true;
}

bool m3dGRID_SEGMENT_ITER::SetSegmentRadius(const m3dV &start, const m3dV &end, float r) {
  SetSegment(start, end);
  segmentRadius = r;
  return true;
}

void m3dGRID_SEGMENT_ITER::Transform(const m3dMATRIX &m) {
  query[0] = m.TransformPoint(query[0]);
  query[1] = m.TransformPoint(query[1]);
}

bool m3dGRID_SEGMENT_ITER::Start() {
  if (!query[0].IsFinite() || !query[1].IsFinite()) return false;
  const m3dGRID &g = *grid;
  m3dV A, B;
  if (!g.box.ClipSegment(query[0], query[1], A, B)) return false;
  const int32_t n[3] = {g.nx, g.ny, g.nz};
  float a[3], b[3], d[3];
  bool degenerate[3];
  for (int k = 0; k < 3; ++k) {
    float cs = Comp(g.cellSize, k), bl = Comp(g.box.bll, k), top = n[k] * 0.999999f;
    a[k] = std::fmin(std::fmax((Comp(A, k) - bl) / cs, 0.0f), top);
    b[k] = std::fmin(std::fmax((Comp(B, k) - bl) / cs, 0.0f), top);
    if (!(a[k] == a[k])) a[k] = 0.0f;  // a zero cell size gives not-a-number
    if (!(b[k] == b[k])) b[k] = 0.0f;
    d[k] = b[k] - a[k];
    degenerate[k] = !(std::fabs(d[k]) >= 1e-6f);
  }
  float S = 0.0f;
  for (int k = 0; k < 3; ++k)
    if (!degenerate[k]) S += d[k] * d[k];
  for (int k = 0; k < 3; ++k) {
    float cs = Comp(g.cellSize, k);
    if (!degenerate[k]) {
      dir[k] = b[k] > a[k] ? 1 : -1;
      tDelta[k] = 1.0f / std::fabs(d[k]);
      float frac = a[k] - std::floor(a[k]);
      tMax[k] = dir[k] < 0 ? frac * tDelta[k] : (1.0f - frac) * tDelta[k];
      lenFactor[k] = S >= 1e-12f ? d[k] * cs / (d[k] / std::sqrt(S)) : cs;
    } else {
      dir[k] = 0;
      tDelta[k] = 0.0f;
      tMax[k] = kFar;
      lenFactor[k] = kFar;
      b[k] = a[k];
    }
  }
  int32_t ca[3] = {Trunc(a[0]), Trunc(a[1]), Trunc(a[2])}, cb[3] = {Trunc(b[0]), Trunc(b[1]), Trunc(b[2])};
  g.ClampCell(&ca[0], &ca[1], &ca[2]);
  g.ClampCell(&cb[0], &cb[1], &cb[2]);
  total = 1;
  for (int k = 0; k < 3; ++k) {
    rangeMin[k] = ca[k];
    rangeMax[k] = cb[k];
    cell[k] = ca[k];
    total += std::abs(cb[k] - ca[k]);
    if (ca[k] == cb[k]) tMax[k] = kFar;
  }
  visited = 0;
  radius = 0.0f;
  return true;
}

bool m3dGRID_SEGMENT_ITER::Next(int32_t *out, int32_t &count, int32_t capacity) {
  count = 0;
  if (visited >= total || capacity < 1) return false;
  int k;
  if (tMax[0] >= tMax[1])
    k = tMax[1] < tMax[2] ? 1 : 2;
  else
    k = tMax[0] < tMax[2] ? 0 : 2;
  radius = tMax[k] * lenFactor[k];
  out[0] = grid->IndexOfCell(cell[0], cell[1], cell[2]);
  count = 1;
  cell[k] += dir[k];
  if (cell[k] == rangeMax[k])
    tMax[k] = kFar;
  else
    tMax[k] += tDelta[k];
  ++visited;
  return true;
}

bool m3dGridSegmentIterStart(m3dGRID_SEGMENT_ITER &it) { return it.Start(); }
