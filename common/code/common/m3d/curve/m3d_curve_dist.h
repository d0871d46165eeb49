// Distribution curves: weights turned into a cumulative distribution in the
// key positions, so that the key search picks an element with probability
// proportional to its weight; indices, or uniform points on triangles.
#pragma once

#include "common/m3d/curve/m3d_curve.h"

/*
 * m3dCURVE_INDEX_PICKER: m elements as m + 1 keys; the weight of element i is
 * the position of key i + 1 (SetWeight).
 */
class m3dCURVE_INDEX_PICKER : public m3dCURVE {
public:
  m3dCURVE_INDEX_PICKER() : m3dCURVE(0, 8, 4) {}
  void Evaluate(float, float *) const override {}
  // Weights to running fractions: position 0 is 0, the last exactly 1. A
  // total weight of 0 spreads the elements evenly.
  virtual void BuildDistribution();
  // Picks an element with the process-wide random state.
  virtual int32_t Sample(float *out) const;

protected:
  int32_t Pick(float u) const;
};

/*
 * m3dCURVE_TRI_PICKER: m triangles as m + 1 keys of nine floats (three
 * corners), weighted by area; samples uniform points on their surface.
 */
class m3dCURVE_TRI_PICKER : public m3dCURVE_INDEX_PICKER {
public:
  m3dCURVE_TRI_PICKER();
  void BuildDistribution() override;
  // out: the triangle index, then x, y, z of the point.
  int32_t Sample(float *out) const override;
};
