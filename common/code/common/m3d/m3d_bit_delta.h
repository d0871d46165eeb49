// Grid quantisation and delta packing of floats and vectors on the labelled
// bit stream: values snapped onto a decimal grid, written either as a delta
// against a base both sides hold or as a value, and vectors in polar form.
#pragma once

#include <cstdint>

#include "common/ds/ds_bit_streams_impl/ds_bit_stream_label.h"
#include "common/m3d/bv/m3d_box.h"
#include "common/m3d/m3d_v.h"

// ---------------------------------------------------------------------------
// Decimal grids
// ---------------------------------------------------------------------------

// 10 to the number of decimal places of step (0.01 gives 100, 0.5 gives 10,
// 1 gives 1), counting at most five places. A step too small to have a
// decimal place in five (0, negative or NaN included) gives 1.
float dsGridDecimalScale(float step);

// A float stored as its number of steps from min, in the bits that
// (max - min) / step needs, computed in integer units after scaling by
// dsGridDecimalScale(step). A step below 0.00001 (or not a number), or a min
// above max, is refused with the stream's check text: the writer writes
// nothing and the reader reads nothing.
bool dsWriteQuantizedToGrid(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, float min, float max, float step,
                            float value);
bool dsReadQuantizedToGrid(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, float min, float max, float step,
                           float &out);

// value moved onto the grid {min + k step} inside [min, max]. With an unusable
// step (below 0.00001 or not a number) the value is only clamped to the range.
float m3dSnapToGrid(float min, float max, float step, float value);

// ---------------------------------------------------------------------------
// Delta packing
// ---------------------------------------------------------------------------

// Delta packing is allowed only while this is on. The configuration layer
// sets it from "GalvorGlobals.deltaCompressionEnable"; it starts off.
void m3dSetDeltaCompressionEnabled(bool enabled);
bool m3dIsDeltaCompressionEnabled();

/*
 * m3dDELTA_CTX: the quantisation of one delta-packed float: the value range,
 * the range a delta may take, the grid step, and whether the base already
 * lies on the grid (so the writer need not snap it).
 */
struct m3dDELTA_CTX {
  float valueMin, valueMax, deltaMin, deltaMax, step;
  uint8_t baseOnGrid;

  m3dDELTA_CTX(float vMin, float vMax, float dMin, float dMax, float s, bool onGrid)
      : valueMin(vMin), valueMax(vMax), deltaMin(dMin), deltaMax(dMax), step(s), baseOnGrid(onGrid ? 1 : 0) {}
};

/*
 * m3dVEC_DELTA_CTX: the same for a vector, with boxes for the value and the
 * delta ranges.
 */
struct m3dVEC_DELTA_CTX {
  m3dBOX valueBox;
  m3dBOX deltaBox;
  float step;
  uint8_t baseOnGrid;
};

// The writer puts the label, the bool "is-delta" and then either the delta in
// the delta range or the snapped value in the value range. snappedOut gets
// the value as the reader will reconstruct it; isDeltaOut the decision.
bool m3dWriteDelta(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, const m3dDELTA_CTX &ctx, float base, float value,
                   float *snappedOut = nullptr, bool *isDeltaOut = nullptr);
bool m3dReadDelta(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, const m3dDELTA_CTX &ctx, float base, float &out);

// The label, then "x", "y", "z", each quantised between the box's matching
// corners; the first failing component stops the vector.
bool m3dWriteVecToGrid(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, const m3dBOX &box, float step,
                       const m3dV &v);
bool m3dReadVecToGrid(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, const m3dBOX &box, float step, m3dV &out);

// Vector form of m3dWriteDelta with one "is-delta" for the whole vector. The
// snapped base and the snapped value are stored back into the caller's base
// and value, so the writer keeps exactly what the reader will rebuild.
bool m3dWriteVecDelta(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, const m3dVEC_DELTA_CTX &ctx, m3dV &base,
                      m3dV &value, m3dV *snappedOut = nullptr, bool *isDeltaOut = nullptr);
bool m3dReadVecDelta(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, const m3dVEC_DELTA_CTX &ctx, const m3dV &base,
                     m3dV &out);

// A vector as its length, polar angle from +Z and azimuth atan2(y, x) (both in
// degrees), each delta-packed against the base's. isDeltaOut is true only
// when all three used their delta form.
bool m3dWriteVecPolarQuantizedDelta(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, const m3dDELTA_CTX &lengthCtx,
                                    const m3dDELTA_CTX &angleCtx, const m3dV &base, const m3dV &value,
                                    bool *isDeltaOut = nullptr);
bool m3dReadVecPolarQuantizedDelta(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, const m3dDELTA_CTX &lengthCtx,
                                   const m3dDELTA_CTX &angleCtx, const m3dV &base, m3dV &out);

// The vector the polar codec reproduces for these grids; (0, 0, 0) for a
// vector shorter than 1e-6.
m3dV m3dSnapVecPolarToGrid(float lengthMax, float lengthStep, float angleStep, const m3dV &v);
