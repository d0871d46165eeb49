// Curve stream forms: chunked, raw, tagged and the shared pair forms.
#include "common/m3d/curve/m3d_curve_stream.h"

#include <cstring>
#include <memory>
#include <new>

#include "common/ap/streams/ap_stream.h"
#include "common/ap/log/ap_log.h"
#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "common/m3d/curve/m3d_curve_table.h"
#include <vector>

namespace {

void Refuse(const char *why) { apLOG(apLOG_LEVEL_ERROR, "engine/math", "Curve refused: %s", why); }

template <typename T>
void Put(apSTREAM &s, T v) {
  s.Write(&v, sizeof(T), sizeof(T));
}

template <typename T>
T Get(apSTREAM &s, T init = T()) {
  T v = init;
  s.Read(&v, sizeof(T), sizeof(T));
  return v;
}

// A count or size from the stream; outside [0, max] it is refused (logged).
bool GetBounded(apSTREAM &s, int32_t max, const char *refusal, int32_t &out) {
  out = Get<int32_t>(s);
  if (out < 0 || out > max) {
    Refuse(refusal);
    return false;
  }
  return true;
}

// A chunk holding one value.
template <typename T>
void PutChunk(apSTREAM &s, uint16_t id, T v) {
  apSTREAM_CHUNK ch;
  s.BeginChunk(id, &ch);
  Put<T>(s, v);
  s.EndChunk(&ch);
}

bool Swapping(const apSTREAM &s) { return (s.GetFlags() & apSTREAM_SWAP_BYTES) != 0; }

// The storage must match the key count exactly: a mismatch would make key
// reads run past it.
bool StorageConsistent(const m3dCURVE &c) {
  if (c.keyCount < 0 || c.dataBytes < 0) return false;
  if (c.IsCompressed()) return c.IsCompressedStorageValid();
  return static_cast<int64_t>(c.keyCount) * c.Stride() == c.dataBytes && (c.dataBytes == 0 || c.data);
}

}  // namespace

// ---------------------------------------------------------------------------
// Chunked form
// ---------------------------------------------------------------------------

void m3dWriteCurveChunked(const m3dCURVE &c, apSTREAM &s) {
  PutChunk<uint8_t>(s, m3dCURVE_CHUNK_KIND, c.kind);
  PutChunk<uint8_t>(s, m3dCURVE_CHUNK_FLAGS, c.flags);
  PutChunk<uint8_t>(s, m3dCURVE_CHUNK_VALUE_COUNT, c.valueCount);
  PutChunk<uint8_t>(s, m3dCURVE_CHUNK_STORED_COUNT, c.storedCount);
  PutChunk<int32_t>(s, m3dCURVE_CHUNK_KEY_COUNT, c.keyCount);
  PutChunk<int32_t>(s, m3dCURVE_CHUNK_DATA_BYTES, c.dataBytes);
  apSTREAM_CHUNK ch;
  if (c.dataBytes > 0 && c.data) {
    s.BeginChunk(m3dCURVE_CHUNK_DATA, &ch);
    if (Swapping(s)) {
      // Convert a copy: the writer's own curve stays as it is.
      m3dCURVE_LINEAR tmp;
      tmp.flags = c.flags;
      tmp.storedCount = c.storedCount;
      tmp.valueCount = c.valueCount;
      tmp.keyCount = c.keyCount;
      tmp.data = apRealloc(nullptr, static_cast<size_t>(c.dataBytes));
      if (tmp.data) {
        tmp.dataBytes = c.dataBytes;
        std::memcpy(tmp.data, c.data, static_cast<size_t>(c.dataBytes));
        tmp.SwapByteOrder(true);
        s.Write(tmp.data, tmp.dataBytes, 1);
      } else {
        s.SetErrorFlags(apSTREAM_ERR_WRITE);
      }
    } else {
      s.Write(c.data, c.dataBytes, 1);
    }
    s.EndChunk(&ch);
  }
  s.BeginChunk(apSTREAM_CHUNK_END_ID, &ch);
  s.EndChunk(&ch);
}

m3dCURVE *m3dReadCurveChunked(apSTREAM &s) {
  std::unique_ptr<m3dCURVE> c;
  uint8_t defaultValue = 0, defaultStored = 0;
  bool gotData = false;
  for (;;) {
    apSTREAM_CHUNK ch;
    uint16_t id = s.ReadChunkHeader(&ch);
    if (id == apSTREAM_CHUNK_END_ID || s.HasError()) break;
    if (!c && id != m3dCURVE_CHUNK_KIND) {
      Refuse("the chunked form does not start with its kind");
      return nullptr;
    }
    switch (id) {
      case m3dCURVE_CHUNK_KIND: {
        if (c) {
          Refuse("a second kind chunk");
          return nullptr;
        }
        uint8_t kind = Get<uint8_t>(s);
        c.reset(m3dCreateCurve(kind, 0));
        if (!c) {
          Refuse("a kind this engine cannot make");
          return nullptr;
        }
        defaultValue = c->valueCount;
        defaultStored = c->storedCount;
        break;
      }
      case m3dCURVE_CHUNK_FLAGS: {
        uint8_t f = Get<uint8_t>(s);
        if (f & ~(m3dCURVE_STEP2 | m3dCURVE_COMPRESSED | m3dCURVE_IMPLICIT)) {
          Refuse("unknown storage flags");
          return nullptr;
        }
        c->flags = f;
        break;
      }
      case m3dCURVE_CHUNK_VALUE_COUNT:
      case m3dCURVE_CHUNK_STORED_COUNT: {
        // The kind's evaluation reads exactly its own widths.
        uint8_t w = Get<uint8_t>(s);
        if (w != (id == m3dCURVE_CHUNK_VALUE_COUNT ? defaultValue : defaultStored)) {
          Refuse("widths that do not belong to the kind");
          return nullptr;
        }
        break;
      }
      case m3dCURVE_CHUNK_KEY_COUNT: {
        int32_t n;
        if (!GetBounded(s, m3dCURVE_MAX_STREAM_KEYS, "a negative or oversized key count", n)) return nullptr;
        c->keyCount = n;
        break;
      }
      case m3dCURVE_CHUNK_DATA_BYTES: {
        int32_t b;
        if (!GetBounded(s, m3dCURVE_MAX_STREAM_BYTES, "a negative or oversized storage size", b)) return nullptr;
        void *p = b > 0 ? apRealloc(c->data, static_cast<size_t>(b)) : nullptr;
        if (b > 0 && !p) {
          Refuse("no memory for the keys");
          return nullptr;
        }
        if (b == 0 && c->data) apFree(c->data);
        c->data = p;
        c->dataBytes = b;
        break;
      }
      case m3dCURVE_CHUNK_DATA:
        if (s.GetChunkDataSize(&ch) != c->dataBytes || c->dataBytes <= 0) {
          Refuse("key data of the wrong size");
          return nullptr;
        }
        s.Read(c->data, c->dataBytes, 1);
        gotData = true;
        break;
      default:
        s.SkipChunk(&ch);  // not ours: step over it by its end offset
        break;
    }
  }
  if (!c) {
    Refuse("no kind chunk");
    return nullptr;
  }
  if (s.HasError() || (c->dataBytes > 0 && !gotData)) {
    Refuse("the stream ended inside the curve");
    return nullptr;
  }
  if (Swapping(s) && !c->SwapByteOrder(false)) {
    Refuse("damaged compressed storage");
    return nullptr;
  }
  if (!StorageConsistent(*c)) {
    Refuse("storage that does not match its key count");
    return nullptr;
  }
  return c.release();
}

bool m3dReadCurveChunkedInto(m3dCURVE *&holder, apSTREAM &s) {
  m3dCURVE *c = m3dReadCurveChunked(s);
  if (!c) return false;
  delete holder;
  holder = c;
  return true;
}

// ---------------------------------------------------------------------------
// Raw and tagged forms
// ---------------------------------------------------------------------------

m3dCURVE *m3dReadCurveRaw(int32_t kind, apSTREAM &s) {
  int32_t n = Get<int32_t>(s);
  if (s.HasError() || n < 0 || n > m3dCURVE_MAX_STREAM_KEYS) {
    Refuse("a negative or oversized key count");
    return nullptr;
  }
  std::unique_ptr<m3dCURVE> c(m3dCreateCurve(kind, n));
  if (!c) {
    Refuse("a kind this engine cannot make");
    return nullptr;
  }
  if (c->keyCount != n) {
    Refuse("no memory for the keys");
    return nullptr;
  }
  if (c->dataBytes > 0) s.Read(c->data, c->dataBytes, 4);
  if (s.HasError()) {
    Refuse("the stream ended inside the keys");
    return nullptr;
  }
  return c.release();
}

m3dCURVE *m3dReadCurveTagged(apSTREAM &s) {
  int32_t tag = Get<int32_t>(s, -2);
  if (s.HasError()) return nullptr;
  return tag == -1 ? m3dReadCurveChunked(s) : m3dReadCurveRaw(tag, s);
}

void m3dWriteCurveTagged(const m3dCURVE &c, apSTREAM &s) {
  Put<int32_t>(s, -1);
  m3dWriteCurveChunked(c, s);
}

// ---------------------------------------------------------------------------
// Pair forms
// ---------------------------------------------------------------------------

namespace {

// Per key: the position, then the value floats in the given component order.
template <typename SHARED>
void WritePairs(const SHARED *h, apSTREAM &s, const int *order, int n) {
  int32_t count = h ? h->keyCount : 0;
  Put<int32_t>(s, count);
  float v[256];
  for (int32_t i = 0; i < count; ++i) {
    Put<float>(s, h->GetX(i));
    h->GetValue(i, v);
    for (int k = 0; k < n; ++k) Put<float>(s, v[order[k]]);
  }
}

template <typename SHARED>
bool ReadPairs(SHARED *&holder, apSTREAM &s, const int *order, int n) {
  int32_t count = Get<int32_t>(s);
  if (s.HasError()) return false;
  if (count == 0) return true;
  if (count < 0 || count > m3dCURVE_MAX_STREAM_KEYS) {
    Refuse("a negative or oversized key count");
    return false;
  }
  SHARED *c = new (std::nothrow) SHARED();
  if (!c) return false;
  c->Resize(count);
  if (c->keyCount != count) {
    c->Release();
    Refuse("no memory for the keys");
    return false;
  }
  float v[4], stored[256] = {};
  for (int32_t i = 0; i < count && !s.HasError(); ++i) {
    float x = Get<float>(s);
    for (int k = 0; k < n; ++k) v[k] = Get<float>(s);
    for (int k = 0; k < n; ++k) stored[order[k]] = v[k];
    c->SetX(i, x);
    c->SetStored(i, stored);
  }
  if (s.HasError()) {
    // Keep the holder's curve rather than a half-read one.
    c->Release();
    Refuse("the stream ended inside the keys");
    return false;
  }
  if (holder) holder->Release();
  holder = c;
  return true;
}

const int kScalarOrder[1] = {0};
const int kColorOrder[4] = {3, 0, 1, 2};

}  // namespace

void m3dWriteCurve(const m3dSHARED_SCALAR_CURVE *h, apSTREAM &s) { WritePairs(h, s, kScalarOrder, 1); }
bool m3dReadCurve(m3dSHARED_SCALAR_CURVE *&h, apSTREAM &s) { return ReadPairs(h, s, kScalarOrder, 1); }
void m3dWriteColorCurve(const m3dSHARED_COLOR_CURVE *h, apSTREAM &s) { WritePairs(h, s, kColorOrder, 4); }
bool m3dReadColorCurve(m3dSHARED_COLOR_CURVE *&h, apSTREAM &s) { return ReadPairs(h, s, kColorOrder, 4); }
void m3dWriteCubicCurve(const m3dSHARED_CUBIC_CURVE *h, apSTREAM &s) { WritePairs(h, s, kScalarOrder, 1); }
bool m3dReadCubicCurve(m3dSHARED_CUBIC_CURVE *&h, apSTREAM &s) { return ReadPairs(h, s, kScalarOrder, 1); }

// ---------------------------------------------------------------------------
// Float-list fields
// ---------------------------------------------------------------------------

namespace {

// Reads the count and the floats; 0 floats means "nothing to change".
bool ReadFloatList(apSTREAM &s, std::vector<float> &out) {
  int32_t count = Get<int32_t>(s);
  if (s.HasError()) return false;
  if (count < 0 || count > m3dCURVE_MAX_STREAM_KEYS) {
    Refuse("a negative or oversized float-list count");
    return false;
  }
  out.resize(static_cast<size_t>(count));
  if (count > 0) s.Read(out.data(), count * 4, 4);
  if (s.HasError()) {
    Refuse("the stream ended inside a float list");
    return false;
  }
  return true;
}

// Shared tables are counted references; the last release deletes.
template <typename TABLE>
void ReleaseTable(TABLE *t) {
  if (t && apAtomicDecrement(&t->refCount) <= 0) delete t;
}

// Builds a new table from the list and swaps it in for the held one.
template <typename TABLE>
bool ReadTableField(TABLE *&holder, apSTREAM &s) {
  std::vector<float> list;
  if (!ReadFloatList(s, list)) return false;
  if (list.empty()) return true;
  auto *t = new (std::nothrow) TABLE();
  if (!t) return false;
  m3dFLOAT_LIST_VIEW view{list.data(), static_cast<int32_t>(list.size())};
  t->Build(view);
  ReleaseTable(holder);
  holder = t;
  return true;
}

}  // namespace

void m3dReleaseCurveTable(m3dCURVE_TABLE *t) { ReleaseTable(t); }
void m3dReleaseColorTable(m3dCOLOR_TABLE *t) { ReleaseTable(t); }
bool m3dReadCurveTableField(m3dCURVE_TABLE *&holder, apSTREAM &s) { return ReadTableField(holder, s); }
bool m3dReadColorTableField(m3dCOLOR_TABLE *&holder, apSTREAM &s) { return ReadTableField(holder, s); }

bool m3dReadCurveListField(m3dCURVE &curve, apSTREAM &s) {
  std::vector<float> list;
  if (!ReadFloatList(s, list)) return false;
  if (list.empty()) return true;
  m3dFLOAT_LIST_VIEW view{list.data(), static_cast<int32_t>(list.size())};
  return m3dCurveFromFloatList(view, curve);
}

void m3dWriteFloatListField(apSTREAM &) {}
