// m3dGRID: a uniform cell grid over an axis-aligned box, mapping points to
// cells and cells to linear indices, and its cell iterators: growing cubic
// shells around a box or a point (nearest cells first), and the cells a
// segment passes through in order (a 3D digital differential analyser).
#pragma once

#include <cstdint>

#include "common/m3d/bv/m3d_box.h"
#include "common/m3d/m3d_v.h"

struct m3dMATRIX;

/*
 * m3dGRID: nx * ny * nz equal cells over `box`; owns no memory. The linear
 * index of cell (ix, iy, iz) is (ix * ny + iy) * nz + iz. Coordinates that do
 * not fit a 32-bit cell number saturate instead of overflowing.
 */
struct m3dGRID {
  int32_t nx = 0, ny = 0, nz = 0;
  m3dBOX box{};
  m3dV cellSize{};

  // Counts from the cell sizes (a negative sx or sz counts as 10, a negative
  // sy gives one layer), each lowered to its maximum when that is non-zero.
  bool Init(float sx, float sy, float sz, int32_t maxX, int32_t maxY, int32_t maxZ, const m3dBOX &b);
  int32_t CellCount() const;
  bool IsValidCell(int32_t ix, int32_t iy, int32_t iz) const;
  bool UpdateCellSizes();
  void UpdateCounts();

  // Cells of points and indices
  void CellOfPoint(const m3dV &p, int32_t *ix, int32_t *iy, int32_t *iz, bool clamp) const;
  void ClampCell(int32_t *ix, int32_t *iy, int32_t *iz) const;
  int32_t IndexOfPoint(const m3dV &p) const;
  int32_t IndexOfCell(int32_t ix, int32_t iy, int32_t iz) const { return (ix * ny + iy) * nz + iz; }
  void SplitIndex(int32_t index, int32_t *ix, int32_t *iy, int32_t *iz) const;
  void CellBox(int32_t ix, int32_t iy, int32_t iz, m3dBOX &out) const;
  void CellToGridBox(int32_t ix, int32_t iy, int32_t iz, m3dGRID &out) const;
};

int32_t m3dGridCellsForSize(float extent, float size);

/*
 * m3dGRID_ITER: the state every cell iterator shares. It keeps a pointer to
 * a grid that must outlive it; one iterator belongs to one thread at a time.
 * Start prepares a walk (false: nothing to walk); Next hands out linear cell
 * indices until it returns false.
 */
class m3dGRID_ITER {
public:
  explicit m3dGRID_ITER(const m3dGRID *g) : grid(g) {}
  virtual ~m3dGRID_ITER() = default;

  virtual void Transform(const m3dMATRIX &m) = 0;
  virtual bool Start() = 0;
  virtual bool Next(int32_t *outIndices, int32_t &outCount, int32_t capacity) = 0;

  void *user = nullptr;  // free for the caller; the grid code never reads it
  const m3dGRID *grid;
  // Box and point kinds: every cell within this distance of the query centre
  // has been handed out. Segment kind: distance along the segment to the exit
  // of the last cell handed out.
  float radius = 0.0f;
  m3dV query[2]{};  // box (bll, fur), the point twice, or the segment ends
  int32_t rangeMin[3]{}, rangeMax[3]{};
};

/*
 * The growing-shell walk shared by the box and point kinds.
 */
class m3dGRID_SHELL_ITER : public m3dGRID_ITER {
public:
  using m3dGRID_ITER::m3dGRID_ITER;

  bool SetBox(const m3dBOX &b);
  // Replaces the query box by the bounds of its corners under m.
  void Transform(const m3dMATRIX &m) override;
  // The query box taken as a cube: the centre moves, the size stays.
  void TransformCube(const m3dMATRIX &m);

  float step = 0.0f;  // radius gained per shell
  int32_t shellMin[3]{}, shellMax[3]{};

protected:
  // truncating: a full output ends this shell's writes and the shell still
  // grows; otherwise a full output ends the call with false.
  bool ShellStep(int32_t *out, int32_t &count, int32_t capacity, bool truncating);
  void SetRadiusAndStep(const m3dV &centre);
};

class m3dGRID_BOX_ITER : public m3dGRID_SHELL_ITER {
public:
  using m3dGRID_SHELL_ITER::m3dGRID_SHELL_ITER;
  bool Start() override;  // the query is clipped to the grid box
  bool Next(int32_t *out, int32_t &count, int32_t capacity) override { return ShellStep(out, count, capacity, false); }
};

class m3dGRID_BOX_ITER_UNCLIPPED : public m3dGRID_SHELL_ITER {
public:
  using m3dGRID_SHELL_ITER::m3dGRID_SHELL_ITER;
  bool Start() override;  // the centre cell may lie outside the grid
  bool Next(int32_t *out, int32_t &count, int32_t capacity) override { return ShellStep(out, count, capacity, true); }
};

class m3dGRID_POINT_ITER : public m3dGRID_SHELL_ITER {
public:
  using m3dGRID_SHELL_ITER::m3dGRID_SHELL_ITER;
  void SetPoint(const m3dV &p);
  bool Start() override;  // the one or two cells per axis nearest the point
  bool Next(int32_t *out, int32_t &count, int32_t capacity) override { return ShellStep(out, count, capacity, false); }
};

class m3dGRID_SEGMENT_ITER : public m3dGRID_ITER {
public:
  using m3dGRID_ITER::m3dGRID_ITER;

  bool SetSegment(const m3dV &start, const m3dV &end);
  // A capsule-shaped query: the radius is kept for callers, the walk ignores it.
  bool SetSegmentRadius(const m3dV &start, const m3dV &end, float r);
  void Transform(const m3dMATRIX &m) override;
  bool Start() override;
  // One cell per call, in the order the segment passes through them.
  bool Next(int32_t *out, int32_t &count, int32_t capacity) override;

  float tDelta[3]{}, tMax[3]{}, lenFactor[3]{};
  int32_t cell[3]{}, dir[3]{};
  int32_t total = 0, visited = 0;
  float segmentRadius = 0.0f;
};

// Starts a segment iterator.
bool m3dGridSegmentIterStart(m3dGRID_SEGMENT_ITER &it);
