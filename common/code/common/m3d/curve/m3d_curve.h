// m3dCURVE: the keyed function of one float parameter (scalar, point,
// quaternion and colour tracks), its storage, key access and editing, the
// interval search, the per-kind evaluations, and the counter record kept
// beside it.
#pragma once

#include <cstdint>

#include "common/ap/threads/ap_atomic.h"
#include "common/m3d/m3d_v.h"

/*
 * m3dCOUNTERS: eleven counters that can be reset and merged; maxValue merges
 * by maximum, minValue by minimum, the others by sum.
 */
struct m3dCOUNTERS {
  int32_t c0, c1, c2, maxValue, minValue, c5, c6, c7, c8, c9, c10;

  void Reset();
  m3dCOUNTERS &Merge(const m3dCOUNTERS &o);
};
static_assert(sizeof(m3dCOUNTERS) == 44, "counter records are eleven ints");

// Storage flags of a curve.
enum : uint8_t {
  m3dCURVE_STEP2 = 1,       // implicit positions step by 2
  m3dCURVE_COMPRESSED = 2,  // compressed keys: readable, not writable
  m3dCURVE_IMPLICIT = 4,    // positions not stored: key i sits at i
};

/*
 * m3dCURVE: a sorted list of keys, each a position with storedCount floats,
 * the first valueCount of which are its value. Positions never decrease from
 * key to key; every search relies on it. The storage is owned by the curve
 * (engine allocator). Each kind is a class that supplies the evaluation; the
 * base class is abstract. A curve is built on one thread and then read by
 * any number of threads.
 *
 * Key indices outside 0..keyCount-1 are ignored by the writers and read as
 * zeros: key counts can come from files, and a bad one must never reach
 * memory outside the storage. A curve without keys evaluates to zeros.
 */
class m3dCURVE {
public:
  m3dCURVE(int32_t kind, int32_t keyBytes, int32_t valueBytes);
  m3dCURVE(const m3dCURVE &src);
  m3dCURVE &operator=(const m3dCURVE &) = delete;
  virtual ~m3dCURVE();

  // Evaluation (valueCount floats are written)
  virtual void Evaluate(float x, float *out) const = 0;
  virtual void EvaluateNearest(float x, float *out) const { Evaluate(x, out); }
  virtual void Blend(const float *a, const float *b, float t, float *out) const;
  virtual float ClosestPoint(const m3dV &point, int32_t *outIndex, float *outT, m3dV *outPoint) const;
  float EvaluateScalar(float x) const;
  // -1 at or before the first key, -2 at or after the last, else the interval.
  int32_t FindKey(float x) const;
  bool GetBracketKeys(float x, float *outA, float *outB) const;
  bool HasUnitSpacing() const;
  m3dCURVE *Resample(float start, float end, float step) const;
  void ValueBounds(float start, float end, float step, float *outMin, float *outMax) const;

  // Copying
  m3dCURVE *Clone() const;
  void CopyFrom(const m3dCURVE &other);
  void Swap(m3dCURVE &other);

  // Sizing and editing
  void Resize(int32_t n);
  void ResizeZeroed(int32_t n);
  void InsertKeys(int32_t at, int32_t n);
  void RemoveKeys(int32_t first, int32_t n);
  void AppendKeys(int32_t n);

  // Key access
  float GetX(int32_t i) const;
  void GetValue(int32_t i, float *out) const;
  void GetStored(int32_t i, float *out) const;
  void GetKey(int32_t i, float *out) const;
  float GetScalar(int32_t i) const;
  void SetX(int32_t i, float x);
  void SetWeight(int32_t i, float w);
  void SetValue(int32_t i, const float *in);
  void SetStored(int32_t i, const float *in);
  void SetKey(int32_t i, const float *in);
  void SetKey(int32_t i, float x, float a);
  void SetKey(int32_t i, float x, float a, float b);
  void SetKey(int32_t i, float x, float a, float b, float c);
  void SetKey(int32_t i, float x, float a, float b, float c, float d);
  void SetKey(int32_t i, float x, const m3dV2 &v);
  void SetKey(int32_t i, float x, const m3dV &v);
  void SetKey(int32_t i, float x, const m3dV4 &v);
  void SetValue(int32_t i, float a, float b);
  void SetValue(int32_t i, const m3dV &a, const m3dV &b, const m3dV &c);

  // Compressed storage (read-only quantised blocks of keys)
  void DecodeKey(int32_t i, float *out) const;
  // Checks every header field, descriptor and block of compressed storage
  // against its size; storage that fails is never decoded past its end.
  bool IsCompressedStorageValid() const;
  void Optimize(const struct m3dCURVE_COMPRESS_PARAMS &params);
  bool CollapseIfConstant(float tolerance);
  void RemoveFlatRuns(float tolerance);
  // Appends the compressed form with the given block size; false when it cannot be built.
  bool CompressBlocks(int32_t blockKeys, struct m3dGROW_BUFFER &out, const struct m3dCURVE_COMPRESS_PARAMS &params) const;
  void ChannelRanges(int32_t first, int32_t count, float *outMin, float *outRange) const;
  // Statistics of the compressed storage in counter form: c0 storage bytes,
  // c1 channel-blocks with deltas, c2 blocks, maxValue / minValue block size
  // (keys), c5 channel-blocks with deltas times block size, c6 constant
  // channels, c7 8-bit and c8 16-bit channel-blocks, c9 flat channel-blocks,
  // c10 blocks sharing earlier data. All zero but c0 when not compressed.
  void CompressionStats(m3dCOUNTERS &out) const;
  // Converts the storage between byte orders; storageIsNative tells which
  // side it is on now. False (storage untouched past the failing field) when
  // compressed storage does not hold together.
  bool SwapByteOrder(bool storageIsNative);

  // Text form "x;y|x;y|...": lenient, malformed divisions skipped; y times
  // scale. False (curve unchanged) when no key point could be read.
  bool ParseText(const char *text, float scale);

  // Whole-curve utilities
  void SquarePositions();
  void ScaleValuesToUnit();

  // Layout
  bool IsCompressed() const { return (flags & m3dCURVE_COMPRESSED) != 0; }
  bool HasImplicitPositions() const { return (flags & (m3dCURVE_COMPRESSED | m3dCURVE_IMPLICIT)) != 0; }
  int32_t Stride() const { return (HasImplicitPositions() ? storedCount : storedCount + 1) * 4; }
  // Raw record of key i (uncompressed curves only; null outside the keys).
  float *KeyRecord(int32_t i);
  float *KeyStored(int32_t i);

  uint8_t flags = 0;
  uint8_t kind = 0;
  uint8_t valueCount = 0;
  uint8_t storedCount = 0;
  int32_t keyCount = 0;
  int32_t dataBytes = 0;
  void *data = nullptr;

protected:
  const float *ReadStored(int32_t i) const;
  bool ReserveBytes(int32_t bytes);
};

// Options of the key optimiser.
enum : uint32_t {
  M3D_CURVE_OPT_COMPRESS = 0x1,
  M3D_CURVE_OPT_STEP2 = 0x2,
  M3D_CURVE_OPT_DROP_POSITIONS = 0x4,
  M3D_CURVE_OPT_UNIFORM = 0x8,
  M3D_CURVE_OPT_ANY_BLOCK = 0x10,
  M3D_CURVE_OPT_KEEP_DUPLICATES = 0x20,
};

struct m3dCURVE_COMPRESS_PARAMS {
  uint32_t options = 0;
  int32_t minBlockKeys = 2;
  int32_t maxBlockKeys = 32;
  float tolerance = 0.0001f;      // below: constant channel, flat block
  float byteTolerance = 0.001f;   // 8-bit deltas when their quantum is below
};

// A growable byte buffer (engine allocator) the compressor appends to.
struct m3dGROW_BUFFER {
  uint8_t *bytes = nullptr;
  int32_t size = 0;
  int32_t capacity = 0;
  m3dGROW_BUFFER() = default;
  m3dGROW_BUFFER(const m3dGROW_BUFFER &) = delete;
  m3dGROW_BUFFER &operator=(const m3dGROW_BUFFER &) = delete;
  ~m3dGROW_BUFFER();
  // Reserves n bytes at the end and returns their offset; -1 when memory runs out.
  int32_t Reserve(int32_t n);
  void Clear() { size = 0; }
};

// The kinds the factory makes.
enum {
  m3dCURVE_KIND_LINEAR = 0,
  m3dCURVE_KIND_LINEAR2 = 1,
  m3dCURVE_KIND_LINEAR3 = 2,
  m3dCURVE_KIND_HERMITE = 3,
  m3dCURVE_KIND_POLY = 6,
  m3dCURVE_KIND_QUAT = 7,
  m3dCURVE_KIND_LINEAR4 = 8,
  m3dCURVE_KIND_BSPLINE = 10,
};

class m3dCURVE_LINEAR : public m3dCURVE {
public:
  m3dCURVE_LINEAR() : m3dCURVE(0, 8, 4) {}
  void Evaluate(float x, float *out) const override;
};

// Linear per component for kinds 1, 2 and 8.
class m3dCURVE_LINEARN : public m3dCURVE {
public:
  m3dCURVE_LINEARN(int32_t kind, int32_t n) : m3dCURVE(kind, (n + 1) * 4, n * 4) {}
  void Evaluate(float x, float *out) const override;
};

class m3dCURVE_LINEAR2 : public m3dCURVE_LINEARN {
public:
  m3dCURVE_LINEAR2() : m3dCURVE_LINEARN(1, 2) {}
};

class m3dCURVE_LINEAR3 : public m3dCURVE_LINEARN {
public:
  m3dCURVE_LINEAR3() : m3dCURVE_LINEARN(2, 3) {}
  void EvaluateNearest(float x, float *out) const override;
  float ClosestPoint(const m3dV &point, int32_t *outIndex, float *outT, m3dV *outPoint) const override;
};

class m3dCURVE_LINEAR4 : public m3dCURVE_LINEARN {
public:
  m3dCURVE_LINEAR4() : m3dCURVE_LINEARN(8, 4) {}
};

class m3dCURVE_HERMITE : public m3dCURVE {
public:
  m3dCURVE_HERMITE() : m3dCURVE(3, 16, 4) {}
  void Evaluate(float x, float *out) const override;
};

class m3dCURVE_POLY : public m3dCURVE {
public:
  m3dCURVE_POLY() : m3dCURVE(6, 8, 4) {}
  void Evaluate(float x, float *out) const override;
};

class m3dCURVE_QUAT : public m3dCURVE {
public:
  m3dCURVE_QUAT() : m3dCURVE(7, 20, 16) {}
  void Evaluate(float x, float *out) const override;
  void EvaluateNearest(float x, float *out) const override;
  void Blend(const float *a, const float *b, float t, float *out) const override;
};

class m3dCURVE_BSPLINE : public m3dCURVE {
public:
  m3dCURVE_BSPLINE() : m3dCURVE(10, 8, 4) {}
  void Evaluate(float x, float *out) const override;
};

/*
 * The shared form of kinds 0, 2, 7, 8 and 10: the curve followed by a
 * reference count that starts at 1; the last Release destroys it.
 */
template <class CURVE>
class m3dCURVE_SHARED : public CURVE {
public:
  void AddRef();
  // True when this call destroyed the curve.
  bool Release();
  volatile int32_t refCount = 1;
};

template <class CURVE>
void m3dCURVE_SHARED<CURVE>::AddRef() {
  apAtomicIncrement(&refCount);
}

template <class CURVE>
bool m3dCURVE_SHARED<CURVE>::Release() {
  if (apAtomicDecrement(&refCount) > 0) return false;
  delete this;
  return true;
}

// One key point "x;y" of the lenient text parser.
bool m3dParseKeyPoint(const char *division, int32_t length, float &outX, float &outY);
// The strict checkers: true when valid, else one fixed message (two for a
// bad key point) on the given log channel.
bool m3dCheckSplineText(const char *text, const char *channel);
bool m3dCheckKeyPoint(const char *keyPoint, const char *channel);

// The process-wide sums of the statistics of every curve the optimiser
// compressed (one thread: the optimiser runs offline).
m3dCOUNTERS &m3dCurveCompressionTotals();

// A new plain curve of kind 0, 1, 2, 3, 6, 7 or 8 with keyCount keys of
// undefined contents; null for any other kind. Released with delete.
m3dCURVE *m3dCreateCurve(int32_t kind, int32_t keyCount);
