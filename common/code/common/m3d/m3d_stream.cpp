// Raw component stream forms of vectors, matrices and quaternions, their
// arrays, and counted vertex arrays.
#include "common/m3d/m3d_stream.h"

#include "common/ap/streams/ap_stream.h"
#include "common/m3d/m3d_matrix.h"
#include "common/m3d/geometry/m3d_polygon.h"
#include "common/m3d/m3d_quat.h"

namespace {

// Every math value is streamed as 4-byte elements, never as one value-sized
// element, so swapping streams reverse each component on its own.
constexpr int32_t kElement = 4;

int64_t WriteBlock(const void *data, int64_t bytes, apSTREAM *stream) {
  if (bytes < 0 || bytes > 0x7FFFFFFF) {
    stream->SetErrorFlags(apSTREAM_ERR_WRITE);
    return stream->GetPosition();
  }
  stream->Write(data, static_cast<int32_t>(bytes), kElement);
  return stream->GetPosition();
}

int32_t ReadBlock(void *data, int64_t bytes, apSTREAM *stream) {
  if (bytes < 0 || bytes > 0x7FFFFFFF) {
    stream->SetErrorFlags(apSTREAM_ERR_EOF);
    return stream->GetFlags();
  }
  stream->Read(data, static_cast<int32_t>(bytes), kElement);
  return stream->GetFlags();
}

template <typename T>
int64_t WriteCounted(int32_t count, const T *verts, apSTREAM *stream) {
  WriteBlock(&count, sizeof count, stream);
  if (count <= 0) return stream->GetPosition();
  return WriteBlock(verts, static_cast<int64_t>(count) * sizeof(T), stream);
}

template <typename T>
bool ReadCounted(int32_t &count, T *verts, int32_t capacity, apSTREAM *stream) {
  int32_t stored = 0;
  ReadBlock(&stored, sizeof stored, stream);
  if (stream->HasError()) return false;
  if (stored < 0 || stored > capacity) {
    stream->SetErrorFlags(apSTREAM_ERR_EOF);
    return false;
  }
  ReadBlock(verts, static_cast<int64_t>(stored) * sizeof(T), stream);
  count = stored;
  return !stream->HasError();
}

// A record whose own count is out of range writes only the vertices it holds,
// under that count, so the reader refuses it rather than reading past it.
template <typename POLYGON>
int64_t WritePolygon(const POLYGON &poly, apSTREAM *stream) {
  WriteBlock(&poly.count, sizeof poly.count, stream);
  const int32_t n = poly.count < m3dPOLYGON_MAX_VERTS ? poly.count : m3dPOLYGON_MAX_VERTS;
  if (n <= 0) return stream->GetPosition();
  return WriteBlock(poly.verts, int64_t(n) * sizeof poly.verts[0], stream);
}

}  // namespace

int64_t m3dStreamWriteV(const m3dV &v, apSTREAM *s) { return WriteBlock(&v, sizeof v, s); }
int32_t m3dStreamReadV(m3dV &v, apSTREAM *s) { return ReadBlock(&v, sizeof v, s); }
int64_t m3dStreamWriteV2(const m3dV2 &v, apSTREAM *s) { return WriteBlock(&v, sizeof v, s); }
int32_t m3dStreamReadV2(m3dV2 &v, apSTREAM *s) { return ReadBlock(&v, sizeof v, s); }
int64_t m3dStreamWriteV4(const m3dV4 &v, apSTREAM *s) { return WriteBlock(&v, sizeof v, s); }
int32_t m3dStreamReadV4(m3dV4 &v, apSTREAM *s) { return ReadBlock(&v, sizeof v, s); }
int64_t m3dStreamWriteMatrix(const m3dMATRIX &m, apSTREAM *s) { return WriteBlock(&m, sizeof m, s); }
int32_t m3dStreamReadMatrix(m3dMATRIX &m, apSTREAM *s) { return ReadBlock(&m, sizeof m, s); }
int64_t m3dStreamWriteQuat(const m3dQUAT &q, apSTREAM *s) { return WriteBlock(&q, sizeof q, s); }
int32_t m3dStreamReadQuat(m3dQUAT &q, apSTREAM *s) { return ReadBlock(&q, sizeof q, s); }

int64_t m3dStreamWriteV3Array(const m3dV *v, int32_t n, apSTREAM *s) { return WriteBlock(v, int64_t(n) * 12, s); }
int32_t m3dStreamReadV3Array(m3dV *v, int32_t n, apSTREAM *s) { return ReadBlock(v, int64_t(n) * 12, s); }
int64_t m3dStreamWriteV2Array(const m3dV2 *v, int32_t n, apSTREAM *s) { return WriteBlock(v, int64_t(n) * 8, s); }
int32_t m3dStreamReadV2Array(m3dV2 *v, int32_t n, apSTREAM *s) { return ReadBlock(v, int64_t(n) * 8, s); }
int64_t m3dStreamWriteV4Array(const m3dV4 *v, int32_t n, apSTREAM *s) { return WriteBlock(v, int64_t(n) * 16, s); }
int32_t m3dStreamReadV4Array(m3dV4 *v, int32_t n, apSTREAM *s) { return ReadBlock(v, int64_t(n) * 16, s); }
int64_t m3dStreamWriteMatrices(const m3dMATRIX *m, int32_t n, apSTREAM *s) {
  return WriteBlock(m, int64_t(n) * 64, s);
}
int32_t m3dStreamReadMatrices(m3dMATRIX *m, int32_t n, apSTREAM *s) { return ReadBlock(m, int64_t(n) * 64, s); }
int64_t m3dStreamWriteQuats(const m3dQUAT *q, int32_t n, apSTREAM *s) { return WriteBlock(q, int64_t(n) * 16, s); }
int32_t m3dStreamReadQuats(m3dQUAT *q, int32_t n, apSTREAM *s) { return ReadBlock(q, int64_t(n) * 16, s); }

int64_t m3dStreamWriteCountedV2(int32_t count, const m3dV2 *verts, apSTREAM *s) {
  return WriteCounted(count, verts, s);
}
bool m3dStreamReadCountedV2(int32_t &count, m3dV2 *verts, int32_t capacity, apSTREAM *s) {
  return ReadCounted(count, verts, capacity, s);
}
int64_t m3dStreamWriteCountedV(int32_t count, const m3dV *verts, apSTREAM *s) { return WriteCounted(count, verts, s); }
bool m3dStreamReadCountedV(int32_t &count, m3dV *verts, int32_t capacity, apSTREAM *s) {
  return ReadCounted(count, verts, capacity, s);
}

int64_t m3dStreamWritePolygon(const m3dPOLYGON2D &poly, apSTREAM *s) { return WritePolygon(poly, s); }
bool m3dStreamReadPolygon(m3dPOLYGON2D &poly, apSTREAM *s) {
  return ReadCounted(poly.count, poly.verts, m3dPOLYGON_MAX_VERTS, s);
}
int64_t m3dStreamWritePolygon(const m3dPOLYGON3D &poly, apSTREAM *s) { return WritePolygon(poly, s); }
bool m3dStreamReadPolygon(m3dPOLYGON3D &poly, apSTREAM *s) {
  return ReadCounted(poly.count, poly.verts, m3dPOLYGON_MAX_VERTS, s);
}
