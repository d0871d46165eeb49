// Curves: the counter record, the curve record and its storage, creation and
// copying, key access and editing, and the interval search.
#include "common/m3d/curve/m3d_curve.h"

#include <cmath>
#include <cstring>
#include <new>

#include "common/ap/memory/allocator/ap_dlalloc.h"

// ---------------------------------------------------------------------------
// Counters
// ---------------------------------------------------------------------------

void m3dCOUNTERS::Reset() {
  *this = m3dCOUNTERS{};
  minValue = 134217727;
}

m3dCOUNTERS &m3dCOUNTERS::Merge(const m3dCOUNTERS &o) {
  c0 += o.c0, c1 += o.c1, c2 += o.c2;
  c5 += o.c5, c6 += o.c6, c7 += o.c7, c8 += o.c8, c9 += o.c9, c10 += o.c10;
  if (o.minValue < minValue) minValue = o.minValue;
  if (o.maxValue > maxValue) maxValue = o.maxValue;
  return *this;
}

// ---------------------------------------------------------------------------
// Record and storage
// ---------------------------------------------------------------------------

m3dCURVE::m3dCURVE(int32_t k, int32_t keyBytes, int32_t valueBytes) {
  kind = static_cast<uint8_t>(k & 0xFF);
  storedCount = static_cast<uint8_t>(keyBytes / 4 - 1);
  valueCount = static_cast<uint8_t>(valueBytes / 4);
}

m3dCURVE::m3dCURVE(const m3dCURVE &src)
    : flags(src.flags),
      kind(src.kind),
      valueCount(src.valueCount),
      storedCount(src.storedCount),
      keyCount(src.keyCount),
      dataBytes(src.dataBytes) {
  if (dataBytes > 0) {
    data = apRealloc(nullptr, static_cast<size_t>(dataBytes));
    if (data) {
      std::memcpy(data, src.data, static_cast<size_t>(dataBytes));
    } else {
      keyCount = dataBytes = 0;
    }
  }
}

m3dCURVE::~m3dCURVE() {
  if (data) apFree(data);
}

bool m3dCURVE::ReserveBytes(int32_t bytes) {
  if (bytes <= 0) {
    if (data) apFree(data);
    data = nullptr;
    dataBytes = 0;
    return true;
  }
  void *p = apRealloc(data, static_cast<size_t>(bytes));
  if (!p) return false;
  data = p;
  dataBytes = bytes;
  return true;
}

m3dCURVE *m3dCreateCurve(int32_t kind, int32_t keyCount) {
  m3dCURVE *c = nullptr;
  switch (kind) {
    case 0: c = new (std::nothrow) m3dCURVE_LINEAR(); break;
    case 1: c = new (std::nothrow) m3dCURVE_LINEAR2(); break;
    case 2: c = new (std::nothrow) m3dCURVE_LINEAR3(); break;
    case 3: c = new (std::nothrow) m3dCURVE_HERMITE(); break;
    case 6: c = new (std::nothrow) m3dCURVE_POLY(); break;
    case 7: c = new (std::nothrow) m3dCURVE_QUAT(); break;
    case 8: c = new (std::nothrow) m3dCURVE_LINEAR4(); break;
    default: return nullptr;
  }
  if (c && keyCount > 0) c->Resize(keyCount);
  return c;
}

m3dCURVE *m3dCURVE::Clone() const {
  m3dCURVE *c = m3dCreateCurve(kind, 0);
  if (c) c->CopyFrom(*this);
  return c;
}

void m3dCURVE::CopyFrom(const m3dCURVE &o) {
  if (&o == this) return;
  if (!ReserveBytes(o.dataBytes)) return;
  if (o.dataBytes > 0) std::memcpy(data, o.data, static_cast<size_t>(o.dataBytes));
  flags = o.flags;
  keyCount = o.keyCount;
}

void m3dCURVE::Swap(m3dCURVE &o) {
  uint8_t f = flags;
  flags = o.flags;
  o.flags = f;
  int32_t k = keyCount;
  keyCount = o.keyCount;
  o.keyCount = k;
  int32_t b = dataBytes;
  dataBytes = o.dataBytes;
  o.dataBytes = b;
  void *d = data;
  data = o.data;
  o.data = d;
}

// ---------------------------------------------------------------------------
// Sizing and editing
// ---------------------------------------------------------------------------

void m3dCURVE::Resize(int32_t n) {
  if (n < 0) n = 0;
  int64_t bytes = static_cast<int64_t>(n) * (storedCount + 1) * 4;
  if (bytes > INT32_MAX) return;  // more keys than a curve can hold
  if (!ReserveBytes(static_cast<int32_t>(bytes))) return;
  flags = 0;
  keyCount = n;
}

void m3dCURVE::ResizeZeroed(int32_t n) {
  int64_t oldUsed = static_cast<int64_t>(keyCount) * Stride();
  Resize(n);
  if (keyCount != (n < 0 ? 0 : n)) return;
  if (oldUsed < dataBytes)
    std::memset(static_cast<char *>(data) + oldUsed, 0, static_cast<size_t>(dataBytes - oldUsed));
}

void m3dCURVE::InsertKeys(int32_t at, int32_t n) {
  if (n <= 0 || IsCompressed()) return;
  if (at < 0) at = 0;
  if (at > keyCount) at = keyCount;
  int32_t stride = Stride();
  int64_t bytes = static_cast<int64_t>(keyCount + static_cast<int64_t>(n)) * stride;
  if (bytes > INT32_MAX || !ReserveBytes(static_cast<int32_t>(bytes))) return;
  char *p = static_cast<char *>(data);
  std::memmove(p + static_cast<size_t>(at + n) * stride, p + static_cast<size_t>(at) * stride,
               static_cast<size_t>(keyCount - at) * stride);
  keyCount += n;
}

void m3dCURVE::RemoveKeys(int32_t first, int32_t n) {
  if (n <= 0 || keyCount < 2 || IsCompressed()) return;
  if (first < 0 || first >= keyCount) return;
  if (n > keyCount - first) n = keyCount - first;
  int32_t stride = Stride();
  char *p = static_cast<char *>(data);
  std::memmove(p + static_cast<size_t>(first) * stride, p + static_cast<size_t>(first + n) * stride,
               static_cast<size_t>(keyCount - first - n) * stride);
  keyCount -= n;
  ReserveBytes(keyCount * stride);
}

void m3dCURVE::AppendKeys(int32_t n) {
  if (n <= 0 || IsCompressed()) return;
  int64_t bytes = static_cast<int64_t>(keyCount + static_cast<int64_t>(n)) * Stride();
  if (bytes > INT32_MAX || !ReserveBytes(static_cast<int32_t>(bytes))) return;
  keyCount += n;
}

// ---------------------------------------------------------------------------
// Key access
// ---------------------------------------------------------------------------

float *m3dCURVE::KeyRecord(int32_t i) {
  if (IsCompressed() || i < 0 || i >= keyCount || !data) return nullptr;
  if (static_cast<int64_t>(i + 1) * Stride() > dataBytes) return nullptr;
  return reinterpret_cast<float *>(static_cast<char *>(data) + static_cast<size_t>(i) * Stride());
}

float *m3dCURVE::KeyStored(int32_t i) {
  float *r = KeyRecord(i);
  return r && !HasImplicitPositions() ? r + 1 : r;
}

const float *m3dCURVE::ReadStored(int32_t i) const { return const_cast<m3dCURVE *>(this)->KeyStored(i); }

float m3dCURVE::GetX(int32_t i) const {
  if (HasImplicitPositions()) return static_cast<float>((flags & m3dCURVE_STEP2) ? 2 * i : i);
  const float *r = const_cast<m3dCURVE *>(this)->KeyRecord(i);
  return r ? r[0] : 0.0f;
}

void m3dCURVE::GetStored(int32_t i, float *out) const {
  if (IsCompressed()) {
    DecodeKey(i, out);
    return;
  }
  const float *s = ReadStored(i);
  for (int k = 0; k < storedCount; ++k) out[k] = s ? s[k] : 0.0f;
}

void m3dCURVE::GetValue(int32_t i, float *out) const {
  if (IsCompressed()) {
    float all[256];
    DecodeKey(i, all);
    for (int k = 0; k < valueCount; ++k) out[k] = all[k];
    return;
  }
  const float *s = ReadStored(i);
  for (int k = 0; k < valueCount; ++k) out[k] = s ? s[k] : 0.0f;
}

void m3dCURVE::GetKey(int32_t i, float *out) const {
  out[0] = GetX(i);
  GetStored(i, out + 1);
}

float m3dCURVE::GetScalar(int32_t i) const {
  if (IsCompressed()) {
    float all[256];
    DecodeKey(i, all);
    return all[0];
  }
  const float *s = ReadStored(i);
  return s ? s[0] : 0.0f;
}

void m3dCURVE::SetX(int32_t i, float x) {
  if (HasImplicitPositions()) return;
  if (float *r = KeyRecord(i)) r[0] = x;
}

void m3dCURVE::SetWeight(int32_t i, float w) { SetX(i + 1, w); }

void m3dCURVE::SetValue(int32_t i, const float *in) {
  if (float *s = KeyStored(i))
    for (int k = 0; k < valueCount; ++k) s[k] = in[k];
}

void m3dCURVE::SetStored(int32_t i, const float *in) {
  if (float *s = KeyStored(i))
    for (int k = 0; k < storedCount; ++k) s[k] = in[k];
}

void m3dCURVE::SetKey(int32_t i, const float *in) {
  if (IsCompressed()) return;
  SetX(i, in[0]);
  SetStored(i, in + 1);
}

void m3dCURVE::SetKey(int32_t i, float x, float a) {
  float in[5] = {x, a, 0, 0, 0};
  SetX(i, x);
  if (float *s = KeyStored(i))
    for (int k = 0; k < storedCount && k < 1; ++k) s[k] = in[k + 1];
}

void m3dCURVE::SetKey(int32_t i, float x, float a, float b) {
  const float v[2] = {a, b};
  SetX(i, x);
  if (float *s = KeyStored(i))
    for (int k = 0; k < storedCount && k < 2; ++k) s[k] = v[k];
}

void m3dCURVE::SetKey(int32_t i, float x, float a, float b, float c) {
  const float v[3] = {a, b, c};
  SetX(i, x);
  if (float *s = KeyStored(i))
    for (int k = 0; k < storedCount && k < 3; ++k) s[k] = v[k];
}

void m3dCURVE::SetKey(int32_t i, float x, float a, float b, float c, float d) {
  const float v[4] = {a, b, c, d};
  SetX(i, x);
  if (float *s = KeyStored(i))
    for (int k = 0; k < storedCount && k < 4; ++k) s[k] = v[k];
}

void m3dCURVE::SetKey(int32_t i, float x, const m3dV2 &v) { SetKey(i, x, v.x, v.y); }
void m3dCURVE::SetKey(int32_t i, float x, const m3dV &v) { SetKey(i, x, v.x, v.y, v.z); }
void m3dCURVE::SetKey(int32_t i, float x, const m3dV4 &v) { SetKey(i, x, v.x, v.y, v.z, v.w); }

void m3dCURVE::SetValue(int32_t i, float a, float b) {
  const float v[2] = {a, b};
  if (float *s = KeyStored(i))
    for (int k = 0; k < valueCount && k < 2; ++k) s[k] = v[k];
}

void m3dCURVE::SetValue(int32_t i, const m3dV &a, const m3dV &b, const m3dV &c) {
  const float v[9] = {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
  if (float *s = KeyStored(i))
    for (int k = 0; k < valueCount && k < 9; ++k) s[k] = v[k];
}

void m3dCURVE::SquarePositions() {
  if (HasImplicitPositions()) return;
  for (int32_t i = 0; i < keyCount; ++i)
    if (float *r = KeyRecord(i)) r[0] *= r[0];
}

void m3dCURVE::ScaleValuesToUnit() {
  if (IsCompressed()) return;
  for (int32_t i = 0; i < keyCount; ++i)
    if (float *s = KeyStored(i))
      for (int k = 0; k < 4 && k < storedCount; ++k) s[k] *= 0.003921569f;
}

// ---------------------------------------------------------------------------
// Key search
// ---------------------------------------------------------------------------

int32_t m3dCURVE::FindKey(float x) const {
  if (keyCount <= 1) return -1;
  if (HasImplicitPositions()) {
    float u = (flags & m3dCURVE_STEP2) ? x * 0.5f : x;
    if (!(u >= 0.000001f)) return -1;
    if (u > static_cast<float>(keyCount) - 1.000001f) return -2;
    int32_t f = static_cast<int32_t>(std::floor(u));
    return f < keyCount - 2 ? f : keyCount - 2;
  }
  if (!(x > GetX(0))) return -1;
  if (x >= GetX(keyCount - 1)) return -2;
  int32_t lo = 0, hi = keyCount - 1;
  while (hi - lo > 1) {
    int32_t mid = (lo + hi) / 2;
    if (GetX(mid) <= x)
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}
