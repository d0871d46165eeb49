// Stream forms of the math value types: raw 4-byte components in memory order
// with no header, each component byte-reversed by swapping streams.
#pragma once

#include <cstdint>

#include "common/m3d/m3d_v.h"

class apSTREAM;
struct m3dMATRIX;
struct m3dQUAT;
struct m3dPOLYGON2D;
struct m3dPOLYGON3D;

// Writers return the stream position after the write, readers the stream's
// status flags after the read. A short read leaves apSTREAM_ERR_EOF set and
// the remaining components as they were.
int64_t m3dStreamWriteV(const m3dV &v, apSTREAM *stream);
int32_t m3dStreamReadV(m3dV &v, apSTREAM *stream);
int64_t m3dStreamWriteV2(const m3dV2 &v, apSTREAM *stream);
int32_t m3dStreamReadV2(m3dV2 &v, apSTREAM *stream);
int64_t m3dStreamWriteV4(const m3dV4 &v, apSTREAM *stream);
int32_t m3dStreamReadV4(m3dV4 &v, apSTREAM *stream);
int64_t m3dStreamWriteMatrix(const m3dMATRIX &m, apSTREAM *stream);
int32_t m3dStreamReadMatrix(m3dMATRIX &m, apSTREAM *stream);
int64_t m3dStreamWriteQuat(const m3dQUAT &q, apSTREAM *stream);
int32_t m3dStreamReadQuat(m3dQUAT &q, apSTREAM *stream);

// Arrays: count values back to back in one stream call. A negative count, or
// one whose byte size does not fit the stream's 32-bit count, is refused with
// the stream's error flag.
int64_t m3dStreamWriteV3Array(const m3dV *v, int32_t count, apSTREAM *stream);
int32_t m3dStreamReadV3Array(m3dV *v, int32_t count, apSTREAM *stream);
int64_t m3dStreamWriteV2Array(const m3dV2 *v, int32_t count, apSTREAM *stream);
int32_t m3dStreamReadV2Array(m3dV2 *v, int32_t count, apSTREAM *stream);
int64_t m3dStreamWriteV4Array(const m3dV4 *v, int32_t count, apSTREAM *stream);
int32_t m3dStreamReadV4Array(m3dV4 *v, int32_t count, apSTREAM *stream);
int64_t m3dStreamWriteMatrices(const m3dMATRIX *m, int32_t count, apSTREAM *stream);
int32_t m3dStreamReadMatrices(m3dMATRIX *m, int32_t count, apSTREAM *stream);
int64_t m3dStreamWriteQuats(const m3dQUAT *q, int32_t count, apSTREAM *stream);
int32_t m3dStreamReadQuats(m3dQUAT *q, int32_t count, apSTREAM *stream);

// Counted vertex arrays: an int32 count, then count vertices. The reader
// refuses a stored count outside [0, capacity] (the record could not hold
// it): it sets apSTREAM_ERR_EOF, returns false and leaves count and vertices
// as they were.
int64_t m3dStreamWriteCountedV2(int32_t count, const m3dV2 *verts, apSTREAM *stream);
bool m3dStreamReadCountedV2(int32_t &count, m3dV2 *verts, int32_t capacity, apSTREAM *stream);
int64_t m3dStreamWriteCountedV(int32_t count, const m3dV *verts, apSTREAM *stream);
bool m3dStreamReadCountedV(int32_t &count, m3dV *verts, int32_t capacity, apSTREAM *stream);

// The same for the polygon records (at most 20 vertices).
int64_t m3dStreamWritePolygon(const m3dPOLYGON2D &poly, apSTREAM *stream);
bool m3dStreamReadPolygon(m3dPOLYGON2D &poly, apSTREAM *stream);
int64_t m3dStreamWritePolygon(const m3dPOLYGON3D &poly, apSTREAM *stream);
bool m3dStreamReadPolygon(m3dPOLYGON3D &poly, apSTREAM *stream);
