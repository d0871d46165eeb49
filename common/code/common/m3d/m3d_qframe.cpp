// Quantised vertex positions and scaled pairs.
#include "common/m3d/m3d_qframe.h"

#include <cmath>

#include "common/m3d/bv/m3d_box.h"

float m3dRoundHalfAway(float x) {
  if (!(std::fabs(x) < 2147483647.0f)) return x;
  return x >= 0.0f ? std::floor(x + 0.5f) : std::ceil(x - 0.5f);
}

namespace {

// Float to a 16-bit field: clamped, so out-of-range input saturates instead
// of wrapping into a code of the opposite sign.
int16_t ToI16(float v) {
  if (!(v == v)) return 0;
  if (v >= 32767.0f) return 32767;
  if (v <= -32768.0f) return -32768;
  return static_cast<int16_t>(v);
}

float Axis(const m3dV &v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

void Frame(const m3dQFRAME &f, float c[3], float e[3]) {
  c[0] = f.cx, c[1] = f.cy, c[2] = f.cz;
  e[0] = f.ex, e[1] = f.ey, e[2] = f.ez;
}

}  // namespace

bool m3dQFrameFromBoxEx(const m3dBOX &box, m3dQFRAME &f, int32_t *outEx, int32_t *outEy, int32_t *outEz) {
  int16_t *centre[3] = {&f.cx, &f.cy, &f.cz};
  int32_t ext[3];
  bool ok = true;
  for (int i = 0; i < 3; ++i) {
    float lo = std::floor(Axis(box.bll, i)), hi = std::ceil(Axis(box.fur, i));
    int16_t c = ToI16((lo + hi) * 0.5f);
    *centre[i] = c;
    float e = std::fmax(std::fmax(std::fabs(std::floor(Axis(box.bll, i) - c)), std::fabs(std::ceil(Axis(box.fur, i) - c))), 1.0f);
    ext[i] = e >= 2147483647.0f || !(e == e) ? INT32_MAX : static_cast<int32_t>(e);
    if (ext[i] < 1 || ext[i] >= 32500) ok = false;
  }
  if (outEx) *outEx = ext[0];
  if (outEy) *outEy = ext[1];
  if (outEz) *outEz = ext[2];
  if (!ok) return false;
  f.ex = static_cast<uint16_t>(ext[0]);
  f.ey = static_cast<uint16_t>(ext[1]);
  f.ez = static_cast<uint16_t>(ext[2]);
  return true;
}

bool m3dQFrameFromBox(const m3dBOX &box, m3dQFRAME &frame) {
  return m3dQFrameFromBoxEx(box, frame, nullptr, nullptr, nullptr);
}

void m3dQuantizePos(const m3dV &p, int16_t out[3], const m3dQFRAME &f) {
  float c[3], e[3];
  Frame(f, c, e);
  for (int i = 0; i < 3; ++i) {
    float k = m3dRoundHalfAway((Axis(p, i) - c[i]) * (32500.0f / e[i]));
    k = !(k == k) ? 0.0f : (k > 32500.0f ? 32500.0f : (k < -32500.0f ? -32500.0f : k));
    out[i] = static_cast<int16_t>(k);
  }
}

void m3dQuantizePos4(const m3dV &p, int16_t out[4], const m3dQFRAME &f) {
  float c[3], e[3];
  Frame(f, c, e);
  for (int i = 0; i < 3; ++i) {
    float t = (Axis(p, i) - c[i]) / e[i];
    t = !(t == t) ? 0.0f : (t > 1.0f ? 1.0f : (t < -1.0f ? -1.0f : t));
    out[i] = static_cast<int16_t>(t * 32500.0f);
  }
  out[3] = 32767;
}

void m3dDequantizeVec(const int16_t k[4], m3dV &out, const m3dQFRAME &f) {
  out = m3dV{k[0] * (f.ex / 32500.0f) + f.cx, k[1] * (f.ey / 32500.0f) + f.cy, k[2] * (f.ez / 32500.0f) + f.cz};
}

void m3dSnapToQFrame(m3dV &p, const m3dQFRAME &f) {
  float c[3], e[3];
  Frame(f, c, e);
  float r[3];
  for (int i = 0; i < 3; ++i)
    r[i] = m3dRoundHalfAway((Axis(p, i) - c[i]) * (32500.0f / e[i])) * (e[i] * 3.076923e-05f) + c[i];
  p = m3dV{r[0], r[1], r[2]};
}

namespace {
float Unit(float v, float f) {
  float t = v * f;
  if (!(t > -1.0f)) return -1.0f;
  return t > 1.0f ? 1.0f : t;
}
}  // namespace

void m3dPackScaledSnorm16x2(uint16_t s, const float in[2], int16_t out[2]) {
  float f = 1.0f / static_cast<float>(s);
  for (int i = 0; i < 2; ++i) out[i] = static_cast<int16_t>(Unit(in[i], f) * 32767.0f);
}

void m3dPackScaledSnorm8x2(uint16_t s, const float in[2], int8_t out[2]) {
  float f = 1.0f / static_cast<float>(s);
  for (int i = 0; i < 2; ++i) out[i] = static_cast<int8_t>(Unit(in[i], f) * 127.0f);
}

void m3dUnpackScaledSnorm16x2(uint16_t s, const int16_t in[2], float out[2]) {
  for (int i = 0; i < 2; ++i) out[i] = in[i] * 3.051851e-05f * s;
}

void m3dUnpackScaledSnorm8x2(uint16_t s, const int8_t in[2], float out[2]) {
  for (int i = 0; i < 2; ++i) out[i] = in[i] * 0.007874016f * s;
}
