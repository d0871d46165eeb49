// Range quantisers and the compact direction and offset codecs.
#include "common/m3d/m3d_quantize.h"

#include <cmath>

#include "common/m3d/m3d_sincos.h"
#include "common/m3d/m3d_vec_helpers.h"

// ---------------------------------------------------------------------------
// Range quantisers
// ---------------------------------------------------------------------------

namespace {

uint32_t Bits(uint32_t bits) { return bits < 1 ? 1 : (bits > 31 ? 31 : bits); }

uint32_t QuantizeTop(float value, float a, float b, float top) {
  float lo = a < b ? a : b, hi = a < b ? b : a;
  float atMin = b >= a ? 0.0f : top, atMax = b >= a ? top : 0.0f;
  if (!(value > lo)) return static_cast<uint32_t>(atMin);
  if (value >= hi) return static_cast<uint32_t>(atMax);
  float w = hi - lo;
  float r = w >= 1e-6f ? (value - lo) * (atMax - atMin) / w + atMin : atMin;
  if (!(r > 0.0f)) return 0;
  return r >= top ? static_cast<uint32_t>(top) : static_cast<uint32_t>(r);
}

}  // namespace

uint32_t m3dQuantize(float value, float a, float b, uint32_t bits) {
  return QuantizeTop(value, a, b, static_cast<float>((1u << Bits(bits)) - 1u));
}

float m3dDequantize(uint32_t code, uint32_t bits, float a, float b) {
  uint32_t topCode = (1u << Bits(bits)) - 1u;
  float top = static_cast<float>(topCode);
  if (!(code > 0)) return a;
  if (code >= topCode) return b;
  if (top < 1e-6f) return a;
  return a + static_cast<float>(code) * (b - a) / top;
}

uint32_t m3dQuantizeU8(float value, float a, float b) { return QuantizeTop(value, a, b, 255.0f); }
uint32_t m3dQuantizeU16(float value, float a, float b) { return QuantizeTop(value, a, b, 65535.0f); }

float m3dDequantizeU8(uint32_t code, float a, float b) {
  code &= 0xFF;
  if (code == 0) return a;
  if (code >= 255) return b;
  return (b - a) * static_cast<float>(code) * 0.003921569f + a;
}

float m3dDequantizeU16(uint32_t code, float a, float b) {
  code &= 0xFFFF;
  if (code == 0) return a;
  if (code >= 65535) return b;
  return (b - a) * static_cast<float>(code) * 1.5259022e-05f + a;
}

void m3dQRANGE::Set(uint32_t codeBits, float start, float end) {
  bits = static_cast<uint8_t>(Bits(codeBits));
  lo = static_cast<uint16_t>(m3dQuantize(start, -5000.0f, 5000.0f, 16));
  hi = static_cast<uint16_t>(m3dQuantize(end, -5000.0f, 5000.0f, 16));
}

uint32_t m3dQRANGE::Quantize(float value) const {
  return m3dQuantize(value, m3dDequantize(lo, 16, -5000.0f, 5000.0f), m3dDequantize(hi, 16, -5000.0f, 5000.0f), bits);
}

float m3dQRANGE::Dequantize(uint32_t code) const {
  return m3dDequantize(code, bits, m3dDequantize(lo, 16, -5000.0f, 5000.0f), m3dDequantize(hi, 16, -5000.0f, 5000.0f));
}

// ---------------------------------------------------------------------------
// The wide codec table
// ---------------------------------------------------------------------------

namespace {

enum { kOffX, kOffY, kOffZ, kLen, kTheta8, kPhi8, kTheta12, kPhi12 };

void SetParams(m3dQPARAMS &p, float min, float max, int32_t top) {
  p.min = min;
  p.max = max;
  p.qMin = 0;
  p.qMax = top;
  p.encScale = static_cast<float>(top) / (max - min);
  p.encOffset = -min * p.encScale;
  p.decOffset = min;
  p.decScale = (max - min) / static_cast<float>(top);
}

uint32_t Enc(const m3dQPARAMS &p, float v) {
  if (!(v >= p.min)) return static_cast<uint32_t>(p.qMin);
  if (v > p.max) return static_cast<uint32_t>(p.qMax);
  float r = v * p.encScale + p.encOffset;
  if (!(r > 0.0f)) return 0;
  return r >= static_cast<float>(p.qMax) ? static_cast<uint32_t>(p.qMax) : static_cast<uint32_t>(r);
}

float Dec(const m3dQPARAMS &p, uint32_t code) {
  if (static_cast<int64_t>(code) < p.qMin) return p.min;
  if (static_cast<int64_t>(code) > p.qMax) return p.max;
  return static_cast<float>(code) * p.decScale + p.decOffset;
}

float Theta(const m3dV &v) { return std::acos(m3dV::CosAngle(v, m3dV{0, 1, 0})) * 57.295776f; }
float Phi(const m3dV &v) { return m3dSignedAngleXZDeg(v, m3dV{0, 0, 1}); }

// Direction from theta and the negated azimuth, both in radians.
m3dV Rebuild(float thetaRad, float negPhiRad, float len) {
  float sT, cT, sP, cP;
  m3dSinCos(sT, cT, thetaRad);
  m3dSinCos(sP, cP, negPhiRad);
  return m3dV{sT * sP * len, cT * len, sT * cP * len};
}

const float kPi = 3.1415927f;

float Theta8Rad(uint32_t c) { return c == 0 ? 0.0f : (c >= 255 ? kPi : c * 0.012319972f); }
float NegPhi8Rad(uint32_t c) { return c == 0 ? kPi : (c >= 255 ? -kPi : kPi - c * 0.024639944f); }
float Theta16Rad(uint32_t c) { return c == 0 ? 0.0f : (c >= 65535 ? kPi : c * 4.7937632e-05f); }
float NegPhi16Rad(uint32_t c) { return c == 0 ? kPi : (c >= 65535 ? -kPi : kPi - c * 9.5875264e-05f); }
float Len16(uint32_t c) { return c == 0 ? 0.0f : (c >= 65535 ? 500.0f : c * 0.007629511f); }

}  // namespace

m3dQPARAMS *m3dInitWideCodecTable(m3dQPARAMS t[8]) {
  SetParams(t[kOffX], -6000, 6000, 131071);
  SetParams(t[kOffY], -3000, 3000, 16383);
  SetParams(t[kOffZ], -6000, 6000, 131071);
  SetParams(t[kLen], 0, 500, 65535);
  SetParams(t[kTheta8], 0, 180, 255);
  SetParams(t[kPhi8], -180, 180, 255);
  SetParams(t[kTheta12], 0, 180, 4095);
  SetParams(t[kPhi12], -180, 180, 4095);
  return t;
}

const m3dQPARAMS *m3dWideCodecTable() {
  struct Table {
    m3dQPARAMS p[8];
    Table() { m3dInitWideCodecTable(p); }
  };
  static const Table table;
  return table.p;
}

// ---------------------------------------------------------------------------
// Directions
// ---------------------------------------------------------------------------

void m3dPackDir8(const m3dV &v, uint8_t out[2]) {
  const m3dQPARAMS *t = m3dWideCodecTable();
  out[0] = static_cast<uint8_t>(Enc(t[kTheta8], Theta(v)));
  out[1] = static_cast<uint8_t>(Enc(t[kPhi8], Phi(v)));
}

void m3dUnpackDir8(const uint8_t in[2], m3dV &out) {
  const m3dQPARAMS *t = m3dWideCodecTable();
  out = Rebuild(Dec(t[kTheta8], in[0]) * 0.017453292f, Dec(t[kPhi8], in[1]) * -0.017453292f, 1.0f);
}

void m3dQuantizeDir8(const m3dV &v, uint8_t out[2]) {
  out[0] = static_cast<uint8_t>(m3dQuantizeU8(Theta(v), 0, 180));
  out[1] = static_cast<uint8_t>(m3dQuantizeU8(Phi(v), -180, 180));
}

void m3dDequantizeDir8(const uint8_t in[2], m3dV &out) { out = Rebuild(Theta8Rad(in[0]), NegPhi8Rad(in[1]), 1.0f); }

namespace {
void Put12(uint32_t th, uint32_t ph, uint8_t out[3]) {
  out[0] = static_cast<uint8_t>(th & 0xFF);
  out[1] = static_cast<uint8_t>(ph & 0xFF);
  out[2] = static_cast<uint8_t>(((th >> 8) & 0xF) | (((ph >> 8) & 0xF) << 4));
}
void Get12(const uint8_t in[3], uint32_t &th, uint32_t &ph) {
  th = in[0] | ((in[2] & 0xFu) << 8);
  ph = in[1] | ((in[2] >> 4) << 8);
}
}  // namespace

void m3dPackDir12(const m3dV &v, uint8_t out[3]) {
  const m3dQPARAMS *t = m3dWideCodecTable();
  Put12(Enc(t[kTheta12], Theta(v)), Enc(t[kPhi12], Phi(v)), out);
}

void m3dUnpackDir12(const uint8_t in[3], m3dV &out) {
  const m3dQPARAMS *t = m3dWideCodecTable();
  uint32_t th, ph;
  Get12(in, th, ph);
  out = Rebuild(Dec(t[kTheta12], th) * 0.017453292f, Dec(t[kPhi12], ph) * -0.017453292f, 1.0f);
}

void m3dQuantizeDir12(const m3dV &v, uint8_t out[3]) {
  Put12(m3dQuantize(Theta(v), 0, 180, 12), m3dQuantize(Phi(v), -180, 180, 12), out);
}

void m3dDequantizeDir12(const uint8_t in[3], m3dV &out) {
  uint32_t th, ph;
  Get12(in, th, ph);
  out = Rebuild(m3dDequantize(th, 12, 0, 180) * 0.017453292f, m3dDequantize(ph, 12, -180, 180) * -0.017453292f, 1.0f);
}

void m3dPackDirLen(const m3dV &v, uint8_t &theta, uint8_t &phi, uint16_t &len) {
  const m3dQPARAMS *t = m3dWideCodecTable();
  theta = static_cast<uint8_t>(Enc(t[kTheta8], Theta(v)));
  phi = static_cast<uint8_t>(Enc(t[kPhi8], Phi(v)));
  len = static_cast<uint16_t>(Enc(t[kLen], m3dLength(v)));
}

void m3dUnpackDirLen(uint8_t theta, uint8_t phi, uint16_t len, m3dV &out) {
  const m3dQPARAMS *t = m3dWideCodecTable();
  out = Rebuild(Dec(t[kTheta8], theta) * 0.017453292f, Dec(t[kPhi8], phi) * -0.017453292f, Dec(t[kLen], len));
}

uint32_t m3dPackDirLen32(const m3dV &v) {
  uint8_t th, ph;
  uint16_t len;
  m3dPackDirLen(v, th, ph, len);
  return (static_cast<uint32_t>(th) << 24) | (static_cast<uint32_t>(ph) << 16) | len;
}

void m3dQuantizeDirLen8(const m3dV &v, uint8_t &theta, uint8_t &phi, uint16_t &len) {
  theta = static_cast<uint8_t>(m3dQuantizeU8(Theta(v), 0, 180));
  phi = static_cast<uint8_t>(m3dQuantizeU8(Phi(v), -180, 180));
  len = static_cast<uint16_t>(m3dQuantizeU16(m3dLength(v), 0, 500));
}

void m3dDequantizeDirLen8(uint8_t theta, uint8_t phi, uint16_t len, m3dV &out) {
  out = Rebuild(Theta8Rad(theta), NegPhi8Rad(phi), Len16(len));
}

void m3dQuantizeDirLen16(const m3dV &v, uint16_t out[3]) {
  out[0] = static_cast<uint16_t>(m3dQuantizeU16(Theta(v), 0, 180));
  out[1] = static_cast<uint16_t>(m3dQuantizeU16(Phi(v), -180, 180));
  out[2] = static_cast<uint16_t>(m3dQuantizeU16(m3dLength(v), 0, 500));
}

void m3dDequantizeDirLen16(const uint16_t in[3], m3dV &out) {
  out = Rebuild(Theta16Rad(in[0]), NegPhi16Rad(in[1]), Len16(in[2]));
}

// ---------------------------------------------------------------------------
// Offsets
// ---------------------------------------------------------------------------

namespace {
void PutOffset(uint32_t x, uint32_t y, uint32_t z, uint16_t out[3]) {
  out[0] = static_cast<uint16_t>(x & 0xFFFF);
  out[1] = static_cast<uint16_t>(z & 0xFFFF);
  out[2] = static_cast<uint16_t>((y & 0x3FFF) | (((x >> 16) & 1) << 14) | (((z >> 16) & 1) << 15));
}
void GetOffset(const uint16_t in[3], uint32_t &x, uint32_t &y, uint32_t &z) {
  x = in[0] | (((in[2] >> 14) & 1u) << 16);
  z = in[1] | (((in[2] >> 15) & 1u) << 16);
  y = in[2] & 0x3FFFu;
}
}  // namespace

void m3dPackOffset(const m3dV &v, uint16_t out[3]) {
  const m3dQPARAMS *t = m3dWideCodecTable();
  PutOffset(Enc(t[kOffX], v.x), Enc(t[kOffY], v.y), Enc(t[kOffZ], v.z), out);
}

void m3dUnpackOffset(const uint16_t in[3], m3dV &out) {
  const m3dQPARAMS *t = m3dWideCodecTable();
  uint32_t x, y, z;
  GetOffset(in, x, y, z);
  out = m3dV{Dec(t[kOffX], x), Dec(t[kOffY], y), Dec(t[kOffZ], z)};
}

void m3dQuantizeOffset(const m3dV &v, uint16_t out[3]) {
  PutOffset(m3dQuantize(v.x, -2000, 2000, 17), m3dQuantize(v.y, -250, 250, 14), m3dQuantize(v.z, -2000, 2000, 17), out);
}

void m3dDequantizeOffset(const uint16_t in[3], m3dV &out) {
  uint32_t x, y, z;
  GetOffset(in, x, y, z);
  out = m3dV{m3dDequantize(x, 17, -2000, 2000), m3dDequantize(y, 14, -250, 250), m3dDequantize(z, 17, -2000, 2000)};
}
