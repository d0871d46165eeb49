// Curve key compression: the quantised block format, its decoder and
// validator, the optimiser that produces it, and the byte-order conversion.
//
// Layout (native byte order in memory): u16 constantMask, u8 blockKeys, u8 0,
// storedCount x {f32 base, f32 scale}, one u32 descriptor per block (bits
// 0-3 eight-bit deltas, 4-7 flat, 8-31 data offset), then the block data:
// per non-constant channel a u16 start and (unless flat) a u16 step, then per
// key and channel with deltas one u8 or u16 delta.
#include <cmath>
#include <cstring>

#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "common/m3d/curve/m3d_curve.h"

namespace {

constexpr float kStartScale = 1.5625e-5f;   // 1 / 64000
constexpr float kStep8 = 6.25e-8f;          // 1 / 64000 / 250
constexpr float kStep16 = 2.4414062e-10f;   // 1 / 64000 / 64000

uint16_t Rd16(const uint8_t *p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
uint32_t Rd32(const uint8_t *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
float RdF(const uint8_t *p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}
void Swap2(uint8_t *p) {
  uint8_t t = p[0];
  p[0] = p[1];
  p[1] = t;
}
void Swap4(uint8_t *p) {
  uint8_t a = p[0], b = p[1];
  p[0] = p[3], p[1] = p[2], p[2] = b, p[3] = a;
}

// What one block of compressed storage looks like to the decoder.
struct BlockShape {
  int32_t offset;
  int32_t headBytes;  // starts and steps
  int32_t keyBytes;   // deltas per key
  int32_t keys;       // keys in the block
  int32_t Bytes() const { return headBytes + keys * keyBytes; }
};

bool Flat(uint32_t desc, int j) { return j < 4 && (desc & (16u << j)); }
bool Byte(uint32_t desc, int j) { return j < 4 && (desc & (1u << j)); }

BlockShape Shape(uint32_t desc, uint16_t constMask, int storedCount, int32_t keys) {
  BlockShape s{static_cast<int32_t>(desc >> 8), 0, 0, keys};
  for (int j = 0; j < storedCount; ++j) {
    if (constMask & (1u << j)) continue;
    s.headBytes += 2;
    if (Flat(desc, j)) continue;
    s.headBytes += 2;
    s.keyBytes += Byte(desc, j) ? 1 : 2;
  }
  return s;
}

int32_t HeaderBytes(int storedCount, int32_t blocks) { return 4 + 8 * storedCount + 4 * blocks; }

}  // namespace

// ---------------------------------------------------------------------------
// Growable buffer
// ---------------------------------------------------------------------------

m3dGROW_BUFFER::~m3dGROW_BUFFER() {
  if (bytes) apFree(bytes);
}

int32_t m3dGROW_BUFFER::Reserve(int32_t n) {
  if (n < 0 || size > INT32_MAX - n) return -1;
  if (size + n > capacity) {
    int64_t want = static_cast<int64_t>(capacity) * 2;
    if (want < size + n) want = size + n;
    if (want > INT32_MAX) want = INT32_MAX;
    void *p = apRealloc(bytes, static_cast<size_t>(want));
    if (!p) return -1;
    bytes = static_cast<uint8_t *>(p);
    capacity = static_cast<int32_t>(want);
  }
  int32_t at = size;
  size += n;
  return at;
}

// ---------------------------------------------------------------------------
// Validation and decoding
// ---------------------------------------------------------------------------

bool m3dCURVE::IsCompressedStorageValid() const {
  if (keyCount < 0 || storedCount > 16 || !data) return keyCount == 0 && dataBytes == 0;
  const uint8_t *p = static_cast<const uint8_t *>(data);
  if (dataBytes < 4 + 8 * storedCount) return false;
  uint16_t constMask = Rd16(p);
  int32_t blockKeys = p[2];
  if (blockKeys < 1) return false;
  int32_t blocks = (keyCount + blockKeys - 1) / blockKeys;
  int64_t head = HeaderBytes(storedCount, blocks);
  if (head > dataBytes) return false;
  for (int32_t b = 0; b < blocks; ++b) {
    uint32_t desc = Rd32(p + 4 + 8 * storedCount + 4 * b);
    int32_t keys = keyCount - b * blockKeys < blockKeys ? keyCount - b * blockKeys : blockKeys;
    BlockShape s = Shape(desc, constMask, storedCount, keys);
    if (s.offset < head || static_cast<int64_t>(s.offset) + s.Bytes() > dataBytes) return false;
  }
  return true;
}

void m3dCURVE::DecodeKey(int32_t i, float *out) const {
  for (int k = 0; k < storedCount; ++k) out[k] = 0.0f;
  if (i < 0 || i >= keyCount || !data || storedCount > 16 || dataBytes < 4 + 8 * storedCount) return;
  const uint8_t *p = static_cast<const uint8_t *>(data);
  uint16_t constMask = Rd16(p);
  int32_t blockKeys = p[2];
  if (blockKeys < 1) return;
  int32_t b = i / blockKeys;
  int64_t descAt = 4 + 8 * storedCount + 4 * static_cast<int64_t>(b);
  if (descAt + 4 > dataBytes) return;
  uint32_t desc = Rd32(p + descAt);
  int32_t keys = keyCount - b * blockKeys < blockKeys ? keyCount - b * blockKeys : blockKeys;
  BlockShape shape = Shape(desc, constMask, storedCount, keys);
  if (static_cast<int64_t>(shape.offset) + shape.Bytes() > dataBytes) return;  // damaged storage reads as zeros
  const uint8_t *r = p + shape.offset;
  float step[16] = {};
  for (int j = 0; j < storedCount; ++j) {
    float base = RdF(p + 4 + 8 * j), scale = RdF(p + 8 + 8 * j);
    if (constMask & (1u << j)) {
      out[j] = base;
      continue;
    }
    out[j] = Rd16(r) * kStartScale * scale + base;
    r += 2;
    if (Flat(desc, j)) continue;
    step[j] = Rd16(r) * (Byte(desc, j) ? kStep8 : kStep16) * scale;
    r += 2;
  }
  r += static_cast<size_t>(i % blockKeys) * shape.keyBytes;
  for (int j = 0; j < storedCount; ++j) {
    if ((constMask & (1u << j)) || Flat(desc, j)) continue;
    if (Byte(desc, j)) {
      out[j] += static_cast<float>(*r) * step[j];
      r += 1;
    } else {
      out[j] += static_cast<float>(Rd16(r)) * step[j];
      r += 2;
    }
  }
}

// ---------------------------------------------------------------------------
// Statistics
// ---------------------------------------------------------------------------

m3dCOUNTERS &m3dCurveCompressionTotals() {
  static m3dCOUNTERS totals = [] {
    m3dCOUNTERS c;
    c.Reset();
    return c;
  }();
  return totals;
}

void m3dCURVE::CompressionStats(m3dCOUNTERS &out) const {
  out = m3dCOUNTERS{};
  out.c0 = dataBytes;
  if (!IsCompressed() || !IsCompressedStorageValid() || keyCount <= 0) return;
  const uint8_t *p = static_cast<const uint8_t *>(data);
  uint16_t constMask = Rd16(p);
  int32_t blockKeys = p[2];
  int32_t blocks = (keyCount + blockKeys - 1) / blockKeys;
  out.c2 = blocks;
  out.maxValue = out.minValue = blockKeys;
  for (int j = 0; j < storedCount; ++j) out.c6 += (constMask >> j) & 1;
  int32_t seenEnd = HeaderBytes(storedCount, blocks);
  for (int32_t b = 0; b < blocks; ++b) {
    uint32_t desc = Rd32(p + 4 + 8 * storedCount + 4 * b);
    if (static_cast<int32_t>(desc >> 8) < seenEnd) ++out.c10;
    int32_t keys = keyCount - b * blockKeys < blockKeys ? keyCount - b * blockKeys : blockKeys;
    BlockShape s = Shape(desc, constMask, storedCount, keys);
    if (s.offset + s.Bytes() > seenEnd) seenEnd = s.offset + s.Bytes();
    for (int j = 0; j < storedCount; ++j) {
      if (constMask & (1u << j)) continue;
      if (Flat(desc, j)) {
        ++out.c9;
        continue;
      }
      ++out.c1;
      out.c5 += blockKeys;
      if (Byte(desc, j))
        ++out.c7;
      else
        ++out.c8;
    }
  }
}

// ---------------------------------------------------------------------------
// Byte order
// ---------------------------------------------------------------------------

bool m3dCURVE::SwapByteOrder(bool storageIsNative) {
  if (!data || dataBytes <= 0) return true;
  uint8_t *p = static_cast<uint8_t *>(data);
  if (!IsCompressed()) {
    for (int32_t k = 0; k + 4 <= dataBytes; k += 4) Swap4(p + k);
    return true;
  }
  if (storedCount > 16 || dataBytes < 4 + 8 * storedCount) return false;
  // Each header field is read in native order: before reversing it when the
  // storage is native, after reversing it when it has just been read.
  if (!storageIsNative) Swap2(p);
  uint16_t constMask = Rd16(p);
  int32_t blockKeys = p[2];
  bool ok = blockKeys >= 1;
  for (int j = 0; j < storedCount; ++j) {
    Swap4(p + 4 + 8 * j);
    Swap4(p + 8 + 8 * j);
  }
  int32_t blocks = ok ? (keyCount + blockKeys - 1) / blockKeys : 0;
  int64_t head = HeaderBytes(storedCount, blocks);
  if (head > dataBytes) blocks = 0, ok = false;
  int64_t converted = head;
  for (int32_t b = 0; b < blocks; ++b) {
    uint8_t *dp = p + 4 + 8 * storedCount + 4 * b;
    if (!storageIsNative) Swap4(dp);
    uint32_t desc = Rd32(dp);
    if (storageIsNative) Swap4(dp);
    int32_t keys = keyCount - b * blockKeys < blockKeys ? keyCount - b * blockKeys : blockKeys;
    BlockShape s = Shape(desc, constMask, storedCount, keys);
    if (s.offset < head || static_cast<int64_t>(s.offset) + s.Bytes() > dataBytes) {
      ok = false;
      continue;
    }
    if (s.offset < converted) continue;  // shared data, already converted
    uint8_t *r = p + s.offset;
    for (int j = 0; j < storedCount; ++j) {
      if (constMask & (1u << j)) continue;
      Swap2(r);
      r += 2;
      if (Flat(desc, j)) continue;
      Swap2(r);
      r += 2;
    }
    for (int32_t k = 0; k < keys; ++k)
      for (int j = 0; j < storedCount; ++j) {
        if ((constMask & (1u << j)) || Flat(desc, j)) continue;
        if (Byte(desc, j)) {
          r += 1;
        } else {
          Swap2(r);
          r += 2;
        }
      }
    converted = s.offset + s.Bytes();
  }
  if (storageIsNative) Swap2(p);
  return ok;
}

// ---------------------------------------------------------------------------
// Optimiser
// ---------------------------------------------------------------------------

void m3dCURVE::ChannelRanges(int32_t first, int32_t count, float *outMin, float *outRange) const {
  float hi[256];
  for (int j = 0; j < storedCount; ++j) outMin[j] = 2000000.0f, hi[j] = -2000000.0f;
  float v[256];
  for (int32_t i = first; i < first + count && i < keyCount; ++i) {
    if (i < 0) continue;
    GetStored(i, v);
    for (int j = 0; j < storedCount; ++j) {
      if (v[j] < outMin[j]) outMin[j] = v[j];
      if (v[j] > hi[j]) hi[j] = v[j];
    }
  }
  for (int j = 0; j < storedCount; ++j) outRange[j] = hi[j] - outMin[j];
}

bool m3dCURVE::CollapseIfConstant(float tolerance) {
  if (keyCount <= 1) return true;
  float k0[256], v[256];
  GetStored(0, k0);
  for (int32_t i = 1; i < keyCount; ++i) {
    GetStored(i, v);
    for (int j = 0; j < storedCount; ++j)
      if (!(std::fabs(v[j] - k0[j]) < tolerance)) return false;
  }
  Resize(1);
  SetX(0, 0.0f);
  SetStored(0, k0);
  return true;
}

void m3dCURVE::RemoveFlatRuns(float tolerance) {
  if (keyCount < 3 || IsCompressed()) return;
  int32_t a = 0;
  float ka[256], v[256];
  GetStored(0, ka);
  for (int32_t i = 1; i < keyCount; ++i) {
    GetStored(i, v);
    bool differs = false;
    for (int j = 0; j < storedCount; ++j) differs |= !(std::fabs(v[j] - ka[j]) < tolerance);
    if (!differs) continue;
    if (i - a > 1) {
      RemoveKeys(a + 1, i - a - 1);
      i = a + 1;
    }
    a = i;
    GetStored(a, ka);
  }
  if (keyCount - 1 - a > 1) RemoveKeys(a + 1, keyCount - 2 - a);
}

bool m3dCURVE::CompressBlocks(int32_t blockKeys, m3dGROW_BUFFER &out, const m3dCURVE_COMPRESS_PARAMS &params) const {
  if (blockKeys < 1 || blockKeys > 255 || storedCount > 16 || keyCount <= 0) return false;
  int sc = storedCount;
  float base[16], scale[16];
  ChannelRanges(0, keyCount, base, scale);
  uint16_t constMask = 0;
  for (int j = 0; j < sc; ++j)
    if (params.tolerance > scale[j] || !(scale[j] > 0.0f)) constMask |= static_cast<uint16_t>(1u << j);
  int32_t blocks = (keyCount + blockKeys - 1) / blockKeys;
  int32_t start = out.size;
  int32_t at = out.Reserve(HeaderBytes(sc, blocks));
  if (at < 0) return false;
  auto put16 = [&](uint16_t v) {
    int32_t o = out.Reserve(2);
    if (o >= 0) std::memcpy(out.bytes + o, &v, 2);
    return o >= 0;
  };
  std::memcpy(out.bytes + at, &constMask, 2);
  out.bytes[at + 2] = static_cast<uint8_t>(blockKeys);
  out.bytes[at + 3] = 0;
  for (int j = 0; j < sc; ++j) {
    std::memcpy(out.bytes + at + 4 + 8 * j, &base[j], 4);
    std::memcpy(out.bytes + at + 8 + 8 * j, &scale[j], 4);
  }
  float v[256];
  for (int32_t b = 0; b < blocks; ++b) {
    int32_t first = b * blockKeys, keys = keyCount - first < blockKeys ? keyCount - first : blockKeys;
    float lo[256], span[256];
    ChannelRanges(first, keys, lo, span);
    uint16_t starts[16] = {}, steps[16] = {};
    float blockStart[16] = {}, H[16] = {};
    uint32_t flat = 0, byte = 0;
    for (int j = 0; j < sc; ++j) {
      if (constMask & (1u << j)) continue;
      float sc_ = scale[j];
      int32_t s = static_cast<int32_t>((lo[j] - base[j]) / sc_ * 64000.0f) & 0xFFFF;
      while (s > 0 && s * kStartScale * sc_ + base[j] > lo[j]) --s;
      float bs = s * kStartScale * sc_ + base[j];
      float stf = (span[j] + lo[j] - bs) / sc_ * 64000.0f + 0.99999f;
      int32_t st = stf <= 0.0f ? 0 : (stf >= 64000.0f ? 64000 : static_cast<int32_t>(stf));
      while (st < 64000 && bs + st * sc_ / 64000.0f < lo[j] + span[j]) ++st;
      float h = st * kStartScale * sc_;
      if (j < 4 && (st == 0 || h < params.tolerance)) {
        flat |= 1u << j;
        s = static_cast<int32_t>((span[j] * 0.5f + lo[j] - base[j]) / sc_ * 64000.0f) & 0xFFFF;
        bs = s * kStartScale * sc_ + base[j];
      } else if (j < 4 && h * 0.004f < params.byteTolerance) {
        byte |= 1u << j;
      }
      starts[j] = static_cast<uint16_t>(s);
      steps[j] = static_cast<uint16_t>(st);
      blockStart[j] = bs;
      H[j] = h;
    }
    uint32_t low4 = (byte | constMask | flat) & 0xF;
    uint32_t desc = low4 | ((flat & 0xF) << 4) | (static_cast<uint32_t>(out.size - start) << 8);
    std::memcpy(out.bytes + at + 4 + 8 * sc + 4 * b, &desc, 4);
    for (int j = 0; j < sc; ++j) {
      if (constMask & (1u << j)) continue;
      if (!put16(starts[j])) return false;
      if (!(flat & (1u << j)) && !put16(steps[j])) return false;
    }
    for (int32_t k = 0; k < keys; ++k) {
      GetStored(first + k, v);
      for (int j = 0; j < sc; ++j) {
        if ((constMask & (1u << j)) || (flat & (1u << j))) continue;
        float t = H[j] > 0.0f ? (v[j] - blockStart[j]) / H[j] : 0.0f;
        if (byte & (1u << j)) {
          float q = t * 250.0f + 0.5f;
          int32_t o = out.Reserve(1);
          if (o < 0) return false;
          out.bytes[o] = static_cast<uint8_t>(q <= 0.0f ? 0 : (q >= 255.0f ? 255 : static_cast<int32_t>(q)));
        } else {
          float q = t * 64000.0f + 0.5f;
          if (!put16(static_cast<uint16_t>(q <= 0.0f ? 0 : (q >= 65535.0f ? 65535 : static_cast<int32_t>(q)))))
            return false;
        }
      }
    }
  }
  // Blocks with byte-identical data share the earlier copy.
  if (!(params.options & M3D_CURVE_OPT_KEEP_DUPLICATES) && blocks >= 2) {
    uint8_t *descs = out.bytes + at + 4 + 8 * sc;
    auto offOf = [&](int32_t b) { return static_cast<int32_t>(Rd32(descs + 4 * b) >> 8); };
    for (int32_t j = 1; j < blocks; ++j) {
      int32_t oj = offOf(j), ej = j + 1 < blocks ? offOf(j + 1) : out.size - start;
      int32_t len = ej - oj;
      for (int32_t k = j - 1; k >= 0; --k) {
        int32_t ok = offOf(k), ek = k + 1 < blocks ? offOf(k + 1) : out.size - start;
        if (ek - ok != len || ok == oj) continue;
        if (std::memcmp(out.bytes + start + ok, out.bytes + start + oj, static_cast<size_t>(len)) != 0) continue;
        std::memmove(out.bytes + start + oj, out.bytes + start + ej, static_cast<size_t>(out.size - start - ej));
        out.size -= len;
        for (int32_t m = j + 1; m < blocks; ++m) {
          uint32_t d = Rd32(descs + 4 * m);
          d = (d & 0xFF) | (((d >> 8) - static_cast<uint32_t>(len)) << 8);
          std::memcpy(descs + 4 * m, &d, 4);
        }
        uint32_t d = Rd32(descs + 4 * j);
        d = (d & 0xFF) | (static_cast<uint32_t>(ok) << 8);
        std::memcpy(descs + 4 * j, &d, 4);
        break;
      }
    }
  }
  return true;
}

void m3dCURVE::Optimize(const m3dCURVE_COMPRESS_PARAMS &params) {
  if (keyCount < 2 || IsCompressed()) return;
  CollapseIfConstant(params.tolerance);
  auto takeKeys = [&](m3dCURVE *r) {
    if (!r) return;
    Swap(*r);
    delete r;
  };
  if ((params.options & (M3D_CURVE_OPT_COMPRESS | M3D_CURVE_OPT_DROP_POSITIONS | M3D_CURVE_OPT_UNIFORM)) &&
      !HasImplicitPositions() && !HasUnitSpacing())
    takeKeys(Resample(0.0f, GetX(keyCount - 1), 1.0f));
  if ((params.options & M3D_CURVE_OPT_COMPRESS) && keyCount > 4) {
    if ((params.options & M3D_CURVE_OPT_STEP2) && !(flags & m3dCURVE_STEP2)) {
      takeKeys(Resample(0.0f, GetX(keyCount - 1), 2.0f));
      flags |= m3dCURVE_STEP2;
    }
    bool any = (params.options & M3D_CURVE_OPT_ANY_BLOCK) != 0;
    int32_t lo = params.minBlockKeys, hi = params.maxBlockKeys, step = any ? 1 : 2;
    if (!any) lo &= ~1, hi &= ~1;
    if (lo < 1) lo = any ? 1 : 2;
    if (hi > 256) hi = 256;
    m3dGROW_BUFFER best, trial;
    bool haveBest = false;
    for (int32_t size = lo; size < hi && size <= 255; size += step) {
      if (!haveBest) {
        haveBest = CompressBlocks(size, best, params);
        continue;
      }
      trial.Clear();
      if (!CompressBlocks(size, trial, params)) break;
      int32_t loser;
      if (trial.size <= best.size) {
        loser = best.size;
        std::swap(best.bytes, trial.bytes);
        std::swap(best.size, trial.size);
        std::swap(best.capacity, trial.capacity);
      } else {
        loser = trial.size;
      }
      if (2 * static_cast<int64_t>(best.size) < loser) break;
    }
    if (haveBest && best.size < dataBytes) {
      void *p = apRealloc(nullptr, static_cast<size_t>(best.size));
      if (p) {
        std::memcpy(p, best.bytes, static_cast<size_t>(best.size));
        if (data) apFree(data);
        data = p;
        dataBytes = best.size;
        flags |= m3dCURVE_COMPRESSED;
        m3dCOUNTERS stats;
        CompressionStats(stats);
        m3dCurveCompressionTotals().Merge(stats);
      }
    }
  }
  if ((params.options & M3D_CURVE_OPT_DROP_POSITIONS) && !IsCompressed() && !(flags & m3dCURVE_IMPLICIT)) {
    float *p = static_cast<float *>(data);
    for (int32_t i = 0; i < keyCount; ++i)
      std::memmove(p + static_cast<size_t>(i) * storedCount, p + static_cast<size_t>(i) * (storedCount + 1) + 1,
                   sizeof(float) * storedCount);
    flags |= m3dCURVE_IMPLICIT;
    dataBytes = keyCount * storedCount * 4;
  }
}
