// Symmetric 3x3 eigensolvers: the iterative reflection solver and the
// closed form over the characteristic cubic.
#include "common/m3d/m3d_eigen.h"

#include <cmath>

#include "common/m3d/geometry/m3d_geom_inl.h"

using namespace m3dg;

void m3dGivensCosSin(float u, float v, float &cs, float &sn) {
  float m = std::fmax(std::fabs(u), std::fabs(v));
  if (m > 0.0f) {
    u /= m;
    v /= m;
    float l = 1.0f / std::sqrt(u * u + v * v);
    cs = u * l;
    sn = v * l;
    if (cs > 0.0f) {
      cs = -cs;
      sn = -sn;
    }
  } else {
    cs = -1.0f;
    sn = 0.0f;
  }
}

bool m3dSortThree(float d0, float d1, float d2, int &i0, int &i1, int &i2) {
  if (d0 >= d1) {
    if (d1 <= d2) {
      if (d0 > d2) {
        i0 = 1, i1 = 2, i2 = 0;
        return true;
      }
      i0 = 1, i1 = 0, i2 = 2;
      return false;
    }
    i0 = 2, i1 = 1, i2 = 0;
    return false;
  }
  if (d0 > d2) {
    i0 = 2, i1 = 0, i2 = 1;
    return true;
  }
  if (d1 <= d2) {
    i0 = 0, i1 = 1, i2 = 2;
    return true;
  }
  i0 = 0, i1 = 2, i2 = 1;
  return false;
}

namespace {

// Q <- Q * G for the four reflection shapes of the solver.
void Update0(float Q[3][3], float c, float s) {
  for (int r = 0; r < 3; ++r) {
    float t0 = c * Q[r][0] + s * Q[r][1], t1 = Q[r][2], t2 = c * Q[r][1] - s * Q[r][0];
    Q[r][0] = t0, Q[r][1] = t1, Q[r][2] = t2;
  }
}
void Update1(float Q[3][3], float c, float s) {
  for (int r = 0; r < 3; ++r) {
    float t0 = c * Q[r][1] - s * Q[r][2], t1 = Q[r][0], t2 = c * Q[r][2] + s * Q[r][1];
    Q[r][0] = t0, Q[r][1] = t1, Q[r][2] = t2;
  }
}
void Update2(float Q[3][3], float c, float s) {
  for (int r = 0; r < 3; ++r) {
    float t0 = c * Q[r][0] + s * Q[r][1], t1 = s * Q[r][0] - c * Q[r][1];
    Q[r][0] = t0, Q[r][1] = t1;
  }
}
void Update3(float Q[3][3], float c, float s) {
  for (int r = 0; r < 3; ++r) {
    float t0 = c * Q[r][1] + s * Q[r][2], t1 = s * Q[r][1] - c * Q[r][2];
    Q[r][1] = t0, Q[r][2] = t1;
  }
}

bool Converged(bool aggressive, float d0, float d1, float super) {
  if (aggressive) return super == 0.0f;
  float sum = std::fabs(d0) + std::fabs(d1);
  return sum + std::fabs(super) == sum;
}

// cos and sin of the half angle from the double-angle pair (c2, s2).
void HalfAngle(float c2, float s2, float &c, float &s) {
  s = std::sqrt(0.5f * (1.0f - c2));
  c = 0.5f * s2 / s;
}

// The reflection (c, s) that annihilates xy in the 2 x 2 block (x xy; xy y).
void BlockReflection(float x, float xy, float y, float &c, float &s) {
  float c2, s2;
  m3dGivensCosSin(0.5f * (x - y), xy, c2, s2);
  HalfAngle(c2, s2, c, s);
}

// Diagonalises the 2 x 2 block (x xy; xy y) that closes a converged sweep.
void CloseBlock(float &x, float xy, float &y, float c, float s) {
  const float sx = x, sxy = xy, sy = y;
  float t0 = c * sx + s * sxy, t1 = c * sxy + s * sy;
  x = c * t0 + s * t1;
  t0 = s * sx - c * sxy;
  t1 = s * sxy - c * sy;
  y = s * t0 - c * t1;
}

// Implicit-shift sweeps over the tridiagonal band lead, leadOff, mid,
// tailOff, tail until leadOff vanishes, then one closing reflection. The
// mirrored form is handed the band from the other end (b22 first), so its
// reflections act on the other columns of Q and its closing block is
// (mid, lead). Returns the iteration that converged, or the limit.
template <bool kMirrored>
int Sweep(float Q[3][3], bool aggressive, float &lead, float &leadOff, float &mid, float &tailOff, float &tail,
          bool &isRotation) {
  const int kMaxIterations = 2 * (1 + 24 + 125);
  int iteration;
  constexpr void (*kSweepQ)(float[3][3], float, float) = kMirrored ? Update1 : Update0;
  constexpr void (*kCloseQ)(float[3][3], float, float) = kMirrored ? Update3 : Update2;
  for (iteration = 0; iteration < kMaxIterations; ++iteration) {
    float c, s;
    BlockReflection(lead, leadOff, mid, c, s);
    kSweepQ(Q, c, s);
    isRotation = !isRotation;
    const float sLead = lead, sLeadOff = leadOff, sMid = mid;
    float t0 = c * sLead + s * sLeadOff, t1 = c * sLeadOff + s * sMid;
    lead = c * t0 + s * t1;
    mid = tail;
    t0 = c * sLeadOff - s * sLead;
    t1 = c * sMid - s * sLeadOff;
    tail = c * t1 - s * t0;
    leadOff = s * tailOff;
    tailOff = c * tailOff;
    if (Converged(aggressive, lead, mid, leadOff)) {
      float &x = kMirrored ? mid : lead;
      float &y = kMirrored ? lead : mid;
      BlockReflection(x, leadOff, y, c, s);
      kCloseQ(Q, c, s);
      isRotation = !isRotation;
      CloseBlock(x, leadOff, y, c, s);
      break;
    }
  }
  return iteration;
}

}  // namespace

int m3dSymEigenIterative(float a00, float a01, float a02, float a11, float a12, float a22, bool sortIncreasing,
                         bool aggressive, float outValues[3], m3dV outVectors[3]) {
  float Q[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  float diag[3] = {a00, a11, a22};
  bool isRotation = true;
  int iteration = 0;
  if (a01 != 0.0f || a02 != 0.0f || a12 != 0.0f) {
    // Householder reflection making b02 zero.
    float c, s;
    m3dGivensCosSin(a12, -a02, c, s);
    Q[0][0] = c, Q[0][1] = s, Q[0][2] = 0;
    Q[1][0] = s, Q[1][1] = -c, Q[1][2] = 0;
    Q[2][0] = 0, Q[2][1] = 0, Q[2][2] = 1;
    isRotation = false;
    float t0 = c * a00 + s * a01, t1 = c * a01 + s * a11;
    float b00 = c * t0 + s * t1, b01 = s * t0 - c * t1;
    t0 = s * a00 - c * a01;
    t1 = s * a01 - c * a11;
    float b11 = s * t0 - c * t1, b12 = s * a02 - c * a12, b22 = a22;

    // Sweep from the end whose off-diagonal element is the larger; from the
    // b22 end the band is handed over mirrored.
    if (std::fabs(b12) <= std::fabs(b01))
      iteration = Sweep<false>(Q, aggressive, b00, b01, b11, b12, b22, isRotation);
    else
      iteration = Sweep<true>(Q, aggressive, b22, b12, b11, b01, b00, isRotation);
    diag[0] = b00, diag[1] = b11, diag[2] = b22;
  }
  int i[3] = {0, 1, 2};
  if (sortIncreasing) {
    bool even = m3dSortThree(diag[0], diag[1], diag[2], i[0], i[1], i[2]);
    if (!even) isRotation = !isRotation;
  }
  for (int k = 0; k < 3; ++k) {
    outValues[k] = diag[i[k]];
    outVectors[k] = V(Q[0][i[k]], Q[1][i[k]], Q[2][i[k]]);
  }
  if (!isRotation) outVectors[2] = Neg(outVectors[2]);
  return iteration;
}

bool m3dCubicRoots(float a, float b, float c, float &out0, float &out1, float &out2) {
  double A = a, B = b, C = c;
  double p = B - A * A / 3.0, q = C - A * B / 3.0 + 2.0 * A * A * A / 27.0;
  double delta = p * p * p / 27.0 + q * q / 4.0;
  if (delta > 0.0) return false;
  float a3 = a * 0.33333334f;
  if (delta == 0.0 && q == 0.0) {
    out0 = out1 = out2 = -a3;
    return true;
  }
  double rho = std::sqrt(q * q / 4.0 - delta);
  double m = rho >= 0.0 ? std::pow(rho, 1.0 / 3.0) : -std::pow(-rho, 1.0 / 3.0);
  double arg = -0.5 * q / rho;
  arg = arg < -1.0 ? -1.0 : (arg > 1.0 ? 1.0 : arg);  // rounding may step past the domain
  double phi = std::acos(arg) / 3.0;
  double cphi = std::cos(phi), sphi = std::sin(phi), r3 = std::sqrt(3.0);
  out0 = static_cast<float>(2.0 * m * cphi - a3);
  out1 = static_cast<float>(-m * (cphi + r3 * sphi) - a3);
  out2 = static_cast<float>(m * (r3 * sphi - cphi) - a3);
  return true;
}

namespace {

// A unit vector perpendicular to v.
m3dV AnyPerpendicular(const m3dV &v) {
  m3dV axis = std::fabs(v.x) < 0.57f ? V(1, 0, 0) : (std::fabs(v.y) < 0.57f ? V(0, 1, 0) : V(0, 0, 1));
  return Normalized(Cross(v, axis));
}

// The null direction of A - lambda I: the longest cross product of its rows;
// for a rank-one remainder any direction across its row.
m3dV EigenVector(float a00, float a11, float a22, float a01, float a02, float a12, float lambda) {
  m3dV r0 = V(a00 - lambda, a01, a02), r1 = V(a01, a11 - lambda, a12), r2 = V(a02, a12, a22 - lambda);
  m3dV c = Cross(r0, r1);
  float best = LenSq(c);
  m3dV alt = Cross(r0, r2);
  if (LenSq(alt) > best) c = alt, best = LenSq(alt);
  alt = Cross(r1, r2);
  if (LenSq(alt) > best) c = alt, best = LenSq(alt);
  float scale = std::fmax(std::fmax(LenSq(r0), LenSq(r1)), LenSq(r2));
  if (best > 1e-12f * scale * scale && best > 0.0f) return Normalized(c);
  const m3dV *row = LenSq(r0) >= LenSq(r1) ? (LenSq(r0) >= LenSq(r2) ? &r0 : &r2) : (LenSq(r1) >= LenSq(r2) ? &r1 : &r2);
  if (LenSq(*row) < 1e-24f) return V(1, 0, 0);
  return AnyPerpendicular(Normalized(*row));
}

}  // namespace

bool m3dSymEigenClosedForm(float a00, float a11, float a22, float a01, float a02, float a12, m3dV &v0, m3dV &v1,
                           m3dV &v2) {
  float r = -(a00 + a11 + a22);
  float o = a00 * a11 + a00 * a22 + a11 * a22 - a01 * a01 - a02 * a02 - a12 * a12;
  float k = a00 * a12 * a12 + a11 * a02 * a02 + a22 * a01 * a01 - 2.0f * a01 * a02 * a12 - a00 * a11 * a22;
  float l[3];
  auto axes = [&]() {
    v0 = V(1, 0, 0);
    v1 = V(0, 1, 0);
    v2 = V(0, 0, 1);
  };
  if (!m3dCubicRoots(r, o, k, l[0], l[1], l[2])) {
    axes();
    return false;
  }
  m3dV v[3];
  for (int i = 0; i < 3; ++i) v[i] = EigenVector(a00, a11, a22, a01, a02, a12, l[i]);
  // Repeated eigenvalues give the same direction twice: rebuild from the others.
  if (std::fabs(Dot(v[0], v[1])) > 0.1f) {
    if (std::fabs(Dot(v[0], v[2])) <= 0.1f && std::fabs(Dot(v[1], v[2])) <= 0.1f)
      v[1] = Normalized(Cross(v[2], v[0]));
    else if (std::fabs(Dot(v[0], v[2])) <= 0.1f)
      v[1] = Normalized(Cross(v[2], v[0]));
    else
      v[1] = AnyPerpendicular(v[0]);
  }
  if (std::fabs(Dot(v[0], v[2])) > 0.1f || std::fabs(Dot(v[1], v[2])) > 0.1f) v[2] = Normalized(Cross(v[0], v[1]));
  if (std::fabs(Dot(v[0], v[1])) > 0.1f || std::fabs(Dot(v[0], v[2])) > 0.1f || std::fabs(Dot(v[1], v[2])) > 0.1f) {
    axes();
    return false;
  }
  v0 = v[0];
  v1 = v[1];
  v2 = v[2];
  return true;
}
