// Stream forms of curves: the chunked form (any kind, compressed storage
// included), the raw form of a known kind, the tagged curve field, and the
// pair forms of the shared scalar, colour and cubic curves. Readers check
// everything they read (chunk ids, widths, counts, sizes, compressed block
// layout) and refuse a damaged curve with a logged error instead of using it.
#pragma once

#include "common/m3d/curve/m3d_curve.h"

class apSTREAM;
struct m3dCURVE_TABLE;
struct m3dCOLOR_TABLE;

// Chunk ids of the chunked form.
enum : uint16_t {
  m3dCURVE_CHUNK_KIND = 240,
  m3dCURVE_CHUNK_FLAGS = 241,
  m3dCURVE_CHUNK_VALUE_COUNT = 242,
  m3dCURVE_CHUNK_STORED_COUNT = 243,
  m3dCURVE_CHUNK_KEY_COUNT = 244,
  m3dCURVE_CHUNK_DATA_BYTES = 245,
  m3dCURVE_CHUNK_DATA = 246,
};

// Limits on what a stream may ask a reader to allocate.
constexpr int32_t m3dCURVE_MAX_STREAM_KEYS = 1 << 22;
constexpr int32_t m3dCURVE_MAX_STREAM_BYTES = 1 << 28;

// A new plain curve, or null (logged) when the form is damaged.
m3dCURVE *m3dReadCurveChunked(apSTREAM &s);
void m3dWriteCurveChunked(const m3dCURVE &c, apSTREAM &s);
// Replaces the held plain curve by the one read; on failure the holder keeps its curve.
bool m3dReadCurveChunkedInto(m3dCURVE *&holder, apSTREAM &s);

m3dCURVE *m3dReadCurveRaw(int32_t kind, apSTREAM &s);
// Tagged field: -1 then the chunked form, or a kind then its raw form.
m3dCURVE *m3dReadCurveTagged(apSTREAM &s);
void m3dWriteCurveTagged(const m3dCURVE &c, apSTREAM &s);

// Pair forms of the shared curves; a holder owns one reference. A count of 0
// (or a refused read) leaves the holder as it was.
using m3dSHARED_SCALAR_CURVE = m3dCURVE_SHARED<m3dCURVE_LINEAR>;
using m3dSHARED_COLOR_CURVE = m3dCURVE_SHARED<m3dCURVE_LINEAR4>;
using m3dSHARED_CUBIC_CURVE = m3dCURVE_SHARED<m3dCURVE_BSPLINE>;
void m3dWriteCurve(const m3dSHARED_SCALAR_CURVE *holder, apSTREAM &s);
bool m3dReadCurve(m3dSHARED_SCALAR_CURVE *&holder, apSTREAM &s);
void m3dWriteColorCurve(const m3dSHARED_COLOR_CURVE *holder, apSTREAM &s);
bool m3dReadColorCurve(m3dSHARED_COLOR_CURVE *&holder, apSTREAM &s);
void m3dWriteCubicCurve(const m3dSHARED_CUBIC_CURVE *holder, apSTREAM &s);
bool m3dReadCubicCurve(m3dSHARED_CUBIC_CURVE *&holder, apSTREAM &s);

// Float-list fields: a count, then that many floats handed to a table or
// curve builder. A count of 0 changes nothing; a bad count or a short stream
// is refused and changes nothing. The write side writes nothing: such fields
// are only ever read.
bool m3dReadCurveTableField(m3dCURVE_TABLE *&holder, apSTREAM &s);
bool m3dReadColorTableField(m3dCOLOR_TABLE *&holder, apSTREAM &s);
bool m3dReadCurveListField(m3dCURVE &curve, apSTREAM &s);
void m3dWriteFloatListField(apSTREAM &s);
// Shared tables are released by reference; the last release frees them.
void m3dReleaseCurveTable(m3dCURVE_TABLE *t);
void m3dReleaseColorTable(m3dCOLOR_TABLE *t);
