// Lattice noise kinds and the math library's start-up.
#include "common/m3d/m3d_noise.h"

#include <cmath>
#include <cstring>
#include <new>

#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "common/m3d/m3d_random.h"
#include "common/m3d/curve/m3d_curve.h"

namespace {

// One draw of the process-wide random state as a float in [0, 1).
float Draw() { return static_cast<float>(dsGlobalRandom.NextRaw() * 2.3283064365386963e-10); }

// Lattice cell and fraction of one coordinate; out-of-range or NaN
// coordinates saturate instead of overflowing the conversion.
int32_t Cell(float c, float &frac) {
  float f = std::floor(c);
  frac = c - f;
  if (!(f == f)) return 0;
  if (f >= 1073741824.0f) return 1073741824;
  if (f <= -1073741824.0f) return -1073741824;
  return static_cast<int32_t>(f);
}

// Catmull-Rom kernel of the distance (zero beyond 2).
float Kernel(float distSq) {
  if (distSq > 4.0f) return 0.0f;
  float x = std::sqrt(distSq);
  if (x < 1.0f) return 1.5f * x * x * x - 2.5f * x * x + 1.0f;
  return -0.5f * x * x * x + 2.5f * x * x - 4.0f * x + 2.0f;
}

// The cubic through four values at 0, 1, 2, 3 evaluated at t, as the shared
// polynomial curve does (differences in float, products in double).
float Lagrange4(const float v[4], float t) {
  if (std::fabs(1.0f - t) < 0.000001f) return v[1];
  if (std::fabs(2.0f - t) < 0.000001f) return v[2];
  double sum = 0.0;
  for (int k = 0; k < 4; ++k) {
    double prod = v[k];
    for (int j = 0; j < 4; ++j)
      if (j != k) prod *= static_cast<double>(t - static_cast<float>(j)) / static_cast<double>(k - j);
    sum += prod;
  }
  return static_cast<float>(sum);
}

// The value kinds' table: one draw in [-1, 1) per entry.
bool InitSignedValues(m3dRANDOM_FIELD &field) {
  if (!field.AllocTables()) return false;
  float *t = static_cast<float *>(field.table);
  for (int32_t i = 0; i < field.size; ++i) t[i] = 2.0f * Draw() - 1.0f;
  return true;
}

m3dRANDOM_FIELD *gSharedNoise = nullptr;
m3dCURVE *gSharedCurve = nullptr;
uint32_t gState = 2;

}  // namespace

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------

m3dRANDOM_FIELD::~m3dRANDOM_FIELD() {
  if (table) apFree(table);
  if (perm) apFree(perm);
}

bool m3dRANDOM_FIELD::AllocTables() {
  if (size <= 0 || (size & (size - 1)) != 0 || stride <= 0) return false;  // the hash masks with size - 1
  void *p = apRealloc(perm, sizeof(int32_t) * static_cast<size_t>(size));
  if (!p) return false;
  perm = static_cast<int32_t *>(p);
  void *t = apRealloc(table, static_cast<size_t>(size) * static_cast<size_t>(stride));
  if (!t) return false;
  table = t;
  for (int32_t i = 0; i < size; ++i) perm[i] = i;
  for (int32_t i = size - 1; i > 0; --i) {  // one draw per element
    int32_t j = static_cast<int32_t>(Draw() * static_cast<float>(i + 1));
    if (j > i) j = i;
    int32_t tmp = perm[i];
    perm[i] = perm[j];
    perm[j] = tmp;
  }
  return true;
}

const float *m3dRANDOM_FIELD::Entry(int32_t x, int32_t y, int32_t z) const {
  int32_t m = size - 1;
  int32_t h = perm[(x + perm[(y + perm[z & m]) & m]) & m];
  return reinterpret_cast<const float *>(static_cast<const char *>(table) + static_cast<size_t>(h) * stride);
}

// ---------------------------------------------------------------------------
// Kinds
// ---------------------------------------------------------------------------

bool m3dGRADIENT_NOISE::Init() {
  if (!AllocTables()) return false;
  float *t = static_cast<float *>(table);
  for (int32_t i = 0; i < size; ++i) {
    float u1 = Draw(), u2 = Draw();
    float z = 1.0f - 2.0f * u1, r = std::sqrt(std::fmax(1.0f - z * z, 0.0f)), a = 360.0f * u2;
    t[3 * i] = r * std::cos(a);
    t[3 * i + 1] = r * std::sin(a);
    t[3 * i + 2] = z;
  }
  return true;
}

float m3dGRADIENT_NOISE::Evaluate(const m3dV &p) const {
  float f[3];
  int32_t c[3] = {Cell(p.x, f[0]), Cell(p.y, f[1]), Cell(p.z, f[2])};
  float s[3];
  for (int k = 0; k < 3; ++k) {
    float t = std::fmax(f[k], 0.0f) >= 1.0f ? 1.0f : (f[k] > 0.0f ? f[k] : 0.0f);
    s[k] = (3.0f - 2.0f * t) * t * t;
  }
  float xs[2];
  for (int i = 0; i < 2; ++i) {
    float ys[2];
    for (int j = 0; j < 2; ++j) {
      float zs[2];
      for (int k = 0; k < 2; ++k) {
        const float *g = Entry(c[0] + i, c[1] + j, c[2] + k);
        zs[k] = (f[0] - i) * g[0] + (f[1] - j) * g[1] + (f[2] - k) * g[2];
      }
      ys[j] = zs[0] + s[2] * (zs[1] - zs[0]);
    }
    xs[i] = ys[0] + s[1] * (ys[1] - ys[0]);
  }
  float D = xs[0] + s[0] * (xs[1] - xs[0]);
  if (!(D > -0.5f)) return -1.0f;
  if (D >= 0.5f) return 1.0f;
  return ((D + 0.5f) + D) - 0.5f;
}

bool m3dVALUE_NOISE::Init() { return InitSignedValues(*this); }

float m3dVALUE_NOISE::Evaluate(const m3dV &p) const {
  // The same cubic the shared curve holds, evaluated on local values so that
  // value noise may run on several threads at once.
  float f[3];
  int32_t c[3] = {Cell(p.x, f[0]), Cell(p.y, f[1]), Cell(p.z, f[2])};
  float xs[4];
  for (int i = 0; i < 4; ++i) {
    float ys[4];
    for (int j = 0; j < 4; ++j) {
      float zs[4];
      for (int k = 0; k < 4; ++k) zs[k] = *Entry(c[0] + i - 2, c[1] + j - 2, c[2] + k - 2);
      ys[j] = Lagrange4(zs, f[2] + 2.0f);
    }
    xs[i] = Lagrange4(ys, f[1] + 2.0f);
  }
  return Lagrange4(xs, f[0] + 2.0f);
}

bool m3dVALUE_CONV_NOISE::Init() { return InitSignedValues(*this); }

float m3dVALUE_CONV_NOISE::Evaluate(const m3dV &p) const {
  float f[3];
  int32_t c[3] = {Cell(p.x, f[0]), Cell(p.y, f[1]), Cell(p.z, f[2])};
  float sum = 0.0f;
  for (int i = -2; i <= 2; ++i)
    for (int j = -2; j <= 2; ++j)
      for (int k = -2; k <= 2; ++k) {
        float s = (k - f[0]) * (k - f[0]) + (j - f[1]) * (j - f[1]) + (i - f[2]) * (i - f[2]);
        sum += Kernel(s) * *Entry(c[0] + k, c[1] + j, c[2] + i);
      }
  return sum;
}

bool m3dSPARSE_CONV_NOISE::Init() {
  if (!AllocTables()) return false;
  float *t = static_cast<float *>(table);
  for (int32_t i = 0; i < size; ++i) {
    t[4 * i] = Draw();
    t[4 * i + 1] = Draw();
    t[4 * i + 2] = Draw();
    t[4 * i + 3] = 1.0f - 2.0f * Draw();
  }
  return true;
}

float m3dSPARSE_CONV_NOISE::Evaluate(const m3dV &p) const {
  float f[3];
  int32_t c[3] = {Cell(p.x, f[0]), Cell(p.y, f[1]), Cell(p.z, f[2])};
  float sum = 0.0f;
  for (int i = -2; i <= 2; ++i)
    for (int j = -2; j <= 2; ++j)
      for (int k = -2; k <= 2; ++k) {
        const float *e = Entry(c[0] + i, c[1] + j, c[2] + k);
        float dx = f[0] - i - e[0], dy = f[1] - j - e[1], dz = f[2] - k - e[2];
        sum += Kernel(dx * dx + dy * dy + dz * dz) * e[3];
      }
  return sum;
}

// ---------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------

int32_t m3dNoiseCreateShared() {
  m3dNoiseShutdown();
  auto *curve = new (std::nothrow) m3dCURVE_POLY();
  if (!curve) return 0;
  curve->Resize(4);
  if (curve->keyCount != 4) {
    delete curve;
    return 0;
  }
  for (int i = 0; i < 4; ++i) curve->SetKey(i, static_cast<float>(i), 0.0f);
  auto *noise = new (std::nothrow) m3dGRADIENT_NOISE(512);
  if (!noise) {
    delete curve;
    return 0;
  }
  gSharedCurve = curve;
  gSharedNoise = noise;
  return noise->Init() ? 1 : 0;
}

bool m3dNoiseStartup() {
  gState = 2;
  return m3dNoiseCreateShared() == 1;
}

void m3dNoiseShutdown() {
  delete gSharedCurve;
  gSharedCurve = nullptr;
  delete gSharedNoise;
  gSharedNoise = nullptr;
}

m3dRANDOM_FIELD *m3dSharedNoise() { return gSharedNoise; }
m3dCURVE *m3dSharedNoiseCurve() { return gSharedCurve; }

bool m3dSetStarted() {
  gState = 2;
  return true;
}

uint32_t m3dSetStateFlag(bool on) {
  if (on)
    gState &= 0x7FFFFFFFu;
  else
    gState |= 0x80000000u;
  return gState & 0x7FFFFFFFu;
}

uint32_t m3dGetState() { return gState & 0x7FFFFFFFu; }
