// Matrix validity checks, handedness and orthonormality tests, tolerant
// comparisons and the conditioning estimate.
#include "common/m3d/m3d_matrix_check.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/m3d/m3d_matrix.h"

namespace {

bool IsFiniteBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return (bits & 0x7F800000u) != 0x7F800000u;
}

float PairAngleDeg(const m3dV &a, const m3dV &b) {
  const float root = std::sqrt(m3dLengthSq(a) * m3dLengthSq(b));
  float c = root < 1e-6f ? 1.0f : m3dDot(a, b) / root;
  c = std::clamp(c, -1.0f, 1.0f);
  return std::acos(c) * M3D_RAD2DEG;
}

bool PairsPerpendicular(const m3dV rows[3], float tolDeg) {
  static const int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (const auto &p : kPairs)
    if (std::fabs(90.0f - PairAngleDeg(rows[p[0]], rows[p[1]])) >= tolDeg) return false;
  return true;
}

float AbsRowSumMax(const m3dMATRIX &m) {
  float best = 0.0f;
  for (int r = 0; r < 3; ++r)
    best = std::max(best, std::fabs(m.m[r][0]) + std::fabs(m.m[r][1]) + std::fabs(m.m[r][2]));
  return best;
}

}  // namespace

m3dMATRIX_CHECK_RESULT m3dMATRIX::Check(float tolDeg) const {
  using R = m3dMATRIX_CHECK_RESULT;
  for (int i = 0; i < 16; ++i)
    if (!IsFiniteBits(Data()[i])) return R::ELEMENT_IS_INVALID;
  if (std::fabs(m[0][3]) >= 1e-6f || std::fabs(m[1][3]) >= 1e-6f || std::fabs(m[2][3]) >= 1e-6f ||
      std::fabs(m[3][3] - 1.0f) >= 1e-6f)
    return R::LAST_COLUMN_IS_INVALID;

  // Perpendicularity is only judged under uniform scale: a non-uniformly
  // scaled rotation legitimately has skewed rows.
  m3dV rows[3] = {GetRow(0), GetRow(1), GetRow(2)};
  const float l0 = m3dLength(rows[0]), l1 = m3dLength(rows[1]), l2 = m3dLength(rows[2]);
  if (std::fabs(l0 - l1) < 1e-4f && std::fabs(l1 - l2) < 1e-4f) {
    for (m3dV &r : rows) m3dVecNormalizeSafe(r);
    if (!PairsPerpendicular(rows, tolDeg)) return R::NOT_ORTHONORMAL;
  }
  for (int r = 0; r < 3; ++r)
    if (m3dLengthSq(GetRow(r)) <= 1e-11f) return R::ROW_IS_ZERO_VECTOR;
  for (int c = 0; c < 3; ++c)
    if (m[0][c] * m[0][c] + m[1][c] * m[1][c] + m[2][c] * m[2][c] <= 1e-11f) return R::COLUMN_IS_ZERO_VECTOR;
  return R::NO_ERRORS;
}

dsSTRING m3dMatrixCheckResultText(const float *m, int32_t code) {
  static const char *const kNames[] = {"NO_ERRORS",       "ELEMENT_IS_INVALID", "LAST_COLUMN_IS_INVALID",
                                       "NOT_ORTHONORMAL", "ROW_IS_ZERO_VECTOR", "COLUMN_IS_ZERO_VECTOR"};
  dsSTRING text = dsSTRING::Format("Matrix check result: %i: ", static_cast<int>(code));
  text += (code >= 0 && code <= 5) ? kNames[code] : "UNKNOWN_CHECK_RESULT";
  text += "; elements: ";
  for (int i = 0; i < 16; ++i) text += dsSTRING::Format("%f;", static_cast<double>(m[i]));
  return text;
}

bool m3dMATRIX::IsOrthonormalBasis(float tol, bool rightHanded) const {
  for (int r = 0; r < 3; ++r)
    if (m3dLengthSq(GetRow(r)) - 1.0f > tol) return false;
  const m3dV c = m3dCross(GetRow(0), GetRow(1));
  const m3dV d = rightHanded ? c - GetRow(2) : c + GetRow(2);
  return std::fabs(d.x) <= tol && std::fabs(d.y) <= tol && std::fabs(d.z) <= tol;
}

bool m3dMATRIX::AreAxesPerpendicular(float tolDeg) const {
  const m3dV rows[3] = {GetRow(0), GetRow(1), GetRow(2)};
  return PairsPerpendicular(rows, tolDeg);
}

bool m3dMATRIX::IsImproperRotation() const {
  if (!(m3dDot(m3dCross(GetRow(0), GetRow(1)), GetRow(2)) > 0.0f)) return true;
  for (int r = 0; r < 3; ++r)
    if (std::fabs(m3dLength(GetRow(r)) - 1.0f) > 1e-4f) return true;
  return false;
}

bool m3dMATRIX::IsRightHanded() const { return m3dDot(m3dCross(GetRow(0), GetRow(1)), GetRow(2)) > 0.0f; }

bool m3dMATRIX::IsIdentity() const {
  const m3dMATRIX id = m3dIdentityMatrix();
  for (int i = 0; i < 16; ++i)
    if (!(std::fabs(Data()[i] - id.Data()[i]) < 1e-6f)) return false;
  return true;
}

bool m3dMATRIX::NearlyEqual(const m3dMATRIX &a, const m3dMATRIX &b, float axisTol, float translationTol) {
  for (int r = 0; r < 4; ++r) {
    const float tol = r < 3 ? axisTol : translationTol;
    for (int c = 0; c < 4; ++c)
      if (!(std::fabs(a.m[r][c] - b.m[r][c]) <= tol)) return false;
  }
  return true;
}

bool m3dMATRIX::DiffersFrom(const m3dMATRIX &a, const m3dMATRIX &b, float rotationTol, float distance) {
  if (m3dDistSq(a.GetTranslation(), b.GetTranslation()) > distance * distance) return true;
  for (int r = 0; r < 3; ++r)
    if (m3dDot(a.GetRow(r), b.GetRow(r)) < 1.0f - rotationTol) return true;
  return false;
}

float m3dMATRIX::GetNormInf() const { return AbsRowSumMax(*this); }

float m3dMATRIX::GetConditionNumber() const {
  m3dMATRIX inv;
  if (!Invert(inv)) return M3D_UNLIMITED;
  return GetNormInf() * inv.GetNormInf();
}
