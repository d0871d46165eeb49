// One-dimensional tuning splines (damage over distance, speed over time):
// the three kinds of spline description, their evaluation, and their binary,
// JSON and property-sheet forms, each of which its reader takes back. Each kind keeps its keys in a curve of one argument and one value
// per key, in increasing argument order.
#pragma once

#include <cstdint>

#include "common/m3d/curve/m3d_curve_stream.h"
#include "engine/resources/desc/core/ds_desc.h"
#include "kvl_game/desc/kvl_game_desc_object.h"

// Binary type tags written before each kind's fields.
constexpr uint32_t kvlSPLINE_LINEAR_TAG = 0xAAD73107u;
constexpr uint32_t kvlSPLINE_CURVE_TAG = 0x969D487Eu;
constexpr uint32_t kvlSPLINE_BEZIER_TAG = 0xB2CA7F6Fu;

// Piecewise-linear value at x: the end values outside the keys, a segment
// narrower than 1e-6 gives the value at its smaller argument, no keys give 0.
float kvlSplineLinearValue(const m3dCURVE_LINEAR &c, float x);
// Smooth cubic value at x through the keys (uniform B-spline controls
// solved so that the curve passes through every key).
float kvlSplineSmoothValue(const m3dCURVE_BSPLINE &c, float x);
// The argument at which a monotonic linear curve reaches y.
float kvlSplineLinearArgument(const m3dCURVE &c, float y);

// The common surface of the three kinds: script-bound descriptions whose
// binding and member values come first in every form, then the curve and
// the argument scale.
class kvlSPLINE_DESC : public gsDESC_OBJECT {
public:
  bool IsKindOf(const char *typeName) const override;
  virtual float GetValue(float x) const = 0;
  // -1 when the kind has no inverse.
  virtual float GetArgument(float) const { return -1.0f; }
  float GetMaxArgument() const;
  float GetMinArgument() const;
  // The held keys (null when there is no curve).
  virtual const m3dCURVE *Keys() const = 0;
  // JSON form {"spline": [argument, value, ...], "argumentScale": s}: the
  // flat pair list the engine's curve fields use, read back by LoadJson.
  void SaveJson(dsJSON &j) const override;
  // Property-sheet form {spline = <curve value>; argumentScale = s}, in
  // the engine's curve value form for every kind.
  void SavePs(psSECTION &out) const override;
  // The binding and member values ("kvlClass", "kvlModule"), then the curve
  // and the scale.
  void LoadPs(const psSECTION &s) override;
  // Replaces the keys by those of keys (a new curve for the shared kinds).
  virtual void ReplaceKeys(const m3dCURVE &keys) = 0;

  // Takes a scale from data: a zero (below 1e-6) or non-finite scale would
  // divide every argument into infinity or NaN, so it is refused with a
  // logged error and the present scale kept.
  bool SetArgumentScale(float scale);

  float argumentScale = 1.0f;
};

class kvlSPLINE_LINEAR_DESC : public kvlSPLINE_DESC {
public:
  kvlSPLINE_LINEAR_DESC() = default;
  kvlSPLINE_LINEAR_DESC(const kvlSPLINE_LINEAR_DESC &) = delete;
  // A copy shares the curve by reference.
  kvlSPLINE_LINEAR_DESC &operator=(const kvlSPLINE_LINEAR_DESC &o);
  ~kvlSPLINE_LINEAR_DESC() override;
  const char *GetTypeName() const override { return "SplineLinear1d"; }
  float GetValue(float x) const override;
  float GetArgument(float y) const override;
  const m3dCURVE *Keys() const override { return spline; }
  void WriteBin(apSTREAM &s) const override;
  bool ReadBin(apSTREAM &s) override;
  void LoadJson(const dsJSON &j) override;
  void ReplaceKeys(const m3dCURVE &keys) override;

  m3dSHARED_SCALAR_CURVE *spline = nullptr;  // one counted reference
};

class kvlSPLINE_CURVE_DESC : public kvlSPLINE_DESC {
public:
  kvlSPLINE_CURVE_DESC() = default;
  kvlSPLINE_CURVE_DESC(const kvlSPLINE_CURVE_DESC &) = delete;
  // A copy shares the curve by reference.
  kvlSPLINE_CURVE_DESC &operator=(const kvlSPLINE_CURVE_DESC &o);
  ~kvlSPLINE_CURVE_DESC() override;
  const char *GetTypeName() const override { return "SplineCurve1d"; }
  float GetValue(float x) const override;
  const m3dCURVE *Keys() const override { return spline; }
  void WriteBin(apSTREAM &s) const override;
  bool ReadBin(apSTREAM &s) override;
  void LoadJson(const dsJSON &j) override;
  void ReplaceKeys(const m3dCURVE &keys) override;

  m3dSHARED_CUBIC_CURVE *spline = nullptr;  // one counted reference
};

// Authored as Bezier knots, held as the flattened polyline.
class kvlSPLINE_BEZIER_DESC : public kvlSPLINE_DESC {
public:
  kvlSPLINE_BEZIER_DESC() = default;
  kvlSPLINE_BEZIER_DESC(const kvlSPLINE_BEZIER_DESC &) = delete;
  // A copy has its own keys.
  kvlSPLINE_BEZIER_DESC &operator=(const kvlSPLINE_BEZIER_DESC &o);
  const char *GetTypeName() const override { return "SplineBezier1d"; }
  float GetValue(float x) const override;
  float GetArgument(float y) const override;
  const m3dCURVE *Keys() const override { return &spline; }
  // The polyline is written as straight Bezier knots so that reading it
  // back gives the same keys.
  void WriteBin(apSTREAM &s) const override;
  bool ReadBin(apSTREAM &s) override;
  void LoadJson(const dsJSON &j) override;
  void ReplaceKeys(const m3dCURVE &keys) override;

  m3dCURVE_LINEAR spline;
};

// Declares the three description classes in the script description library
// (parent "object") and registers the spline script classes; the start-up
// step of the splines.
bool kvlGameSplinesInit();
// Removes the spline classes' binders; the description classes stay.
void kvlGameSplinesDone();
