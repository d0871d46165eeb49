// Heap spaces: boundary-tagged chunks in segments of system memory.
//
// Invariants, stated once for the whole file:
//  - Chunks are 16-byte aligned, sizes are multiples of 16, the smallest is 32.
//  - Every chunk starts with two words: the previous foot (the size of the
//    previous chunk when that chunk is free) and the head (size | CINUSE |
//    PINUSE). There are no footers: a free chunk's size is repeated in the
//    next chunk's previous foot, which an in-use chunk lends to its block.
//  - No two free chunks are adjacent; every free chunk is in exactly one bin,
//    or is the designated victim (dv), or is the top.
//  - The top is followed by an 80-byte foot up to its segment's end; other
//    segments end in a 48-byte record chunk and fencepost heads (value 11).
//  - A directly mapped chunk keeps its offset into its region, with bit 0 set,
//    in its previous foot, and has PINUSE clear in its head.
// A failed check, or a free of a block that is not an in-use chunk of the
// space, stops the process: a damaged heap must not be allowed to hand out
// more memory.
#include "common/ap/memory/allocator/ap_heap_space.h"
#include "common/ap/memory/allocator/ap_heap_segments.h"

#include "common/ap/services/ap_hooks.h"
#include "platform/os/plat_os.h"

#include <cstdio>
#include <cstring>

#ifdef QDM_SANITIZE
#include <sanitizer/lsan_interface.h>
#endif

// ---------------------------------------------------------------------------
// Sizes and flags
// ---------------------------------------------------------------------------

namespace {

constexpr size_t kSizeT = sizeof(size_t);  // 8
constexpr size_t kAlign = 16;
constexpr size_t kAlignMask = kAlign - 1;
constexpr size_t kMinChunk = 32;
constexpr size_t kChunkOverhead = 8;
constexpr size_t kMmapChunkOverhead = 16;
constexpr size_t kMmapFootPad = 32;
constexpr size_t kMinRequest = kMinChunk - kChunkOverhead - 1;  // 23
constexpr size_t kMaxRequest = apSPACE_MAX_REQUEST;

constexpr size_t PINUSE = 1;
constexpr size_t CINUSE = 2;
constexpr size_t INUSE = PINUSE | CINUSE;
constexpr size_t FLAG_BITS = 7;
constexpr size_t FENCEPOST_HEAD = INUSE | kSizeT;  // 11
constexpr size_t IS_MMAPPED_BIT = 1;

constexpr uint32_t kSegMapped = 1;
constexpr uint32_t kSegExtern = 8;

constexpr uint32_t kNumSmallBins = 32;
constexpr uint32_t kNumTreeBins = 32;
constexpr uint32_t kSmallBinShift = 3;
constexpr uint32_t kTreeBinShift = 8;
constexpr size_t kMinLargeSize = size_t{1} << kTreeBinShift;  // 256
constexpr size_t kMaxSmallSize = kMinLargeSize - 1;
constexpr size_t kMaxSmallRequest = kMaxSmallSize - kAlignMask - kChunkOverhead;  // 232

constexpr uint32_t kMagic = 0x58585858;
constexpr uint32_t kDefaultFlags = 5;  // direct mapping allowed, regions need not be contiguous
constexpr uint32_t kUseMmapFlag = 1;

// A chunk's boundary word (its head, or the previous chunk's foot in front of
// it). The thread caches read the words of blocks they own without the heap
// lock, while a neighbour's free or split rewrites the same words under it:
// every access is a relaxed atomic one, which costs nothing on x86-64 and
// keeps the sharing defined. Updates are not read-modify-write atomics: all
// writers hold the heap lock, and the owner only reads.
struct HEAP_WORD {
  size_t word;
  operator size_t() const { return __atomic_load_n(&word, __ATOMIC_RELAXED); }
  HEAP_WORD &operator=(size_t x) {
    __atomic_store_n(&word, x, __ATOMIC_RELAXED);
    return *this;
  }
  HEAP_WORD &operator=(const HEAP_WORD &other) { return *this = size_t(other); }
  HEAP_WORD &operator&=(size_t x) { return *this = size_t(*this) & x; }
  HEAP_WORD &operator|=(size_t x) { return *this = size_t(*this) | x; }
};

struct CHUNK {
  HEAP_WORD prevFoot;
  HEAP_WORD head;
  CHUNK *fd;
  CHUNK *bk;
};

struct TCHUNK {
  HEAP_WORD prevFoot;
  HEAP_WORD head;
  TCHUNK *fd;
  TCHUNK *bk;
  TCHUNK *child[2];
  TCHUNK *parent;
  uint32_t index;
};

struct SEGMENT {
  char *base;
  size_t size;
  SEGMENT *next;
  uint32_t flags;
};

constexpr size_t PadRequest(size_t n) { return (n + kChunkOverhead + kAlignMask) & ~kAlignMask; }
constexpr size_t RequestToSize(size_t n) { return n < kMinRequest ? kMinChunk : PadRequest(n); }

// 80: a segment record chunk plus a minimum chunk, kept free at a segment's end.
constexpr size_t kTopFootSize = PadRequest(sizeof(SEGMENT)) + kMinChunk;
static_assert(kTopFootSize == 80, "top foot");
static_assert(PadRequest(sizeof(SEGMENT)) == 48, "segment record chunk");

}  // namespace

// The space state, in the order of its fields; a created space keeps it in
// the first chunk of its first region.
struct apHEAP_SPACE {
  uint32_t smallMap;
  uint32_t treeMap;
  size_t dvSize;
  size_t topSize;
  char *leastAddr;
  CHUNK *dv;
  CHUNK *top;
  size_t trimCheck;
  size_t magic;
  CHUNK *smallBins[(kNumSmallBins + 1) * 2];
  TCHUNK *treeBins[kNumTreeBins];
  size_t footprint;
  size_t maxFootprint;
  uint32_t flags;
  SEGMENT seg;
};

static_assert(PadRequest(sizeof(apHEAP_SPACE)) == 912, "space state chunk");

namespace {

// Parameters, one set per process.
struct PARAMS {
  size_t magic;
  size_t pageSize;
  size_t granularity;
  size_t mmapThreshold;
  size_t trimThreshold;
  uint32_t defaultFlags;
};

PARAMS s_params;
apHEAP_SPACE s_globalSpace;  // apGlobalSpace: zero until its first allocation

// ---------------------------------------------------------------------------
// Stopping on damage
// ---------------------------------------------------------------------------

[[noreturn]] void HeapDamaged(const char *what) {
  // No allocation and no stdio buffering: the heap cannot be trusted now.
  static const char prefix[] = "Heap space check failed: ";
  platWriteStandardError(prefix, sizeof(prefix) - 1);
  platWriteStandardError(what, std::strlen(what));
  platWriteStandardError("\n", 1);
  apCrashStop(1);
}

#define HEAP_CHECK(cond)                                 \
  do {                                                   \
    if (__builtin_expect(!(cond), 0)) HeapDamaged(#cond); \
  } while (0)

// The consistency checks on every allocation and free (chunk sizes, bin
// membership, the top's bounds) cost as much as the heap operation itself:
// they are compiled into debug and sanitizer builds only, or on request with
// QDM_HEAP_CHECKS. The cheap tests that keep a bad free from damaging the
// heap (in-use bits, neighbour flags, list links within the space) stay in
// every build, and so do the explicit state checks and the checks on the
// rare paths (growth, trimming, segments).
#if !defined(NDEBUG) || defined(QDM_SANITIZE) || defined(QDM_HEAP_CHECKS)
#define HEAP_HOT_CHECKS 1
#define HEAP_DCHECK(cond) HEAP_CHECK(cond)
#define HEAP_DVERIFY(call) call
#else
#define HEAP_DCHECK(cond) ((void)sizeof(cond))
#define HEAP_DVERIFY(call) ((void)0)
#endif

// ---------------------------------------------------------------------------
// Chunk helpers
// ---------------------------------------------------------------------------

inline void *ChunkToMem(const void *p) { return (char *)p + 2 * kSizeT; }
inline CHUNK *MemToChunk(const void *m) { return (CHUNK *)((char *)m - 2 * kSizeT); }
inline size_t AlignOffset(const void *a) {
  uintptr_t x = reinterpret_cast<uintptr_t>(a);
  return (x & kAlignMask) == 0 ? 0 : (kAlign - (x & kAlignMask)) & kAlignMask;
}
inline CHUNK *AlignAsChunk(char *a) { return (CHUNK *)(a + AlignOffset(ChunkToMem(a))); }
inline bool IsAligned(const void *a) { return (reinterpret_cast<uintptr_t>(a) & kAlignMask) == 0; }

inline size_t ChunkSize(const void *p) { return static_cast<const CHUNK *>(p)->head & ~FLAG_BITS; }
inline bool CInUse(const void *p) { return static_cast<const CHUNK *>(p)->head & CINUSE; }
inline bool PInUse(const void *p) { return static_cast<const CHUNK *>(p)->head & PINUSE; }
inline CHUNK *ChunkPlus(const void *p, size_t s) { return (CHUNK *)((char *)p + s); }
inline CHUNK *ChunkMinus(const void *p, size_t s) { return (CHUNK *)((char *)p - s); }
inline CHUNK *NextChunk(const void *p) { return ChunkPlus(p, ChunkSize(p)); }
inline CHUNK *PrevChunk(const CHUNK *p) { return ChunkMinus(p, p->prevFoot); }
inline bool NextPInUse(const void *p) { return NextChunk(p)->head & PINUSE; }
inline bool IsMmapped(const CHUNK *p) { return !(p->head & PINUSE) && (p->prevFoot & IS_MMAPPED_BIT); }
inline size_t OverheadFor(const CHUNK *p) { return IsMmapped(p) ? kMmapChunkOverhead : kChunkOverhead; }

inline void SetFoot(CHUNK *p, size_t s) { ChunkPlus(p, s)->prevFoot = s; }
inline void SetSizeAndPInUseOfFreeChunk(CHUNK *p, size_t s) {
  p->head = s | PINUSE;
  SetFoot(p, s);
}
inline void SetFreeWithPInUse(CHUNK *p, size_t s, CHUNK *n) {
  n->head &= ~PINUSE;
  SetSizeAndPInUseOfFreeChunk(p, s);
}
inline void SetInUse(CHUNK *p, size_t s) {
  p->head = (p->head & PINUSE) | s | CINUSE;
  ChunkPlus(p, s)->head |= PINUSE;
}
inline void SetInUseAndPInUse(CHUNK *p, size_t s) {
  p->head = s | PINUSE | CINUSE;
  ChunkPlus(p, s)->head |= PINUSE;
}
inline void SetSizeAndPInUseOfInUseChunk(CHUNK *p, size_t s) { p->head = s | PINUSE | CINUSE; }

// Region rounding: one unit more than a plain round-up when the count is
// already a multiple, as the space has always sized its regions.
inline size_t GranularityAlign(size_t s) { return (s + s_params.granularity) & ~(s_params.granularity - 1); }

// ---------------------------------------------------------------------------
// Bins
// ---------------------------------------------------------------------------

inline bool IsSmall(size_t s) { return (s >> kSmallBinShift) < kNumSmallBins; }
inline uint32_t SmallIndex(size_t s) { return static_cast<uint32_t>(s >> kSmallBinShift); }
inline size_t SmallIndexToSize(uint32_t i) { return size_t{i} << kSmallBinShift; }
inline CHUNK *SmallBinAt(apHEAP_SPACE *m, uint32_t i) { return (CHUNK *)(&m->smallBins[i << 1]); }
inline TCHUNK **TreeBinAt(apHEAP_SPACE *m, uint32_t i) { return &m->treeBins[i]; }

inline uint32_t IndexToBit(uint32_t i) { return 1u << i; }
inline uint32_t LeastBit(uint32_t x) { return x & (0u - x); }
inline uint32_t LeftBits(uint32_t x) { return (x << 1) | (0u - (x << 1)); }
inline uint32_t BitToIndex(uint32_t x) { return static_cast<uint32_t>(__builtin_ctz(x)); }

inline void MarkSmallMap(apHEAP_SPACE *m, uint32_t i) { m->smallMap |= IndexToBit(i); }
inline void ClearSmallMap(apHEAP_SPACE *m, uint32_t i) { m->smallMap &= ~IndexToBit(i); }
inline bool SmallMapIsMarked(apHEAP_SPACE *m, uint32_t i) { return m->smallMap & IndexToBit(i); }
inline void MarkTreeMap(apHEAP_SPACE *m, uint32_t i) { m->treeMap |= IndexToBit(i); }
inline void ClearTreeMap(apHEAP_SPACE *m, uint32_t i) { m->treeMap &= ~IndexToBit(i); }
inline bool TreeMapIsMarked(apHEAP_SPACE *m, uint32_t i) { return m->treeMap & IndexToBit(i); }

inline uint32_t ComputeTreeIndex(size_t s) {
  const size_t x = s >> kTreeBinShift;
  if (x == 0) return 0;
  if (x > 0xFFFF) return kNumTreeBins - 1;
  const uint32_t k = 31 - static_cast<uint32_t>(__builtin_clz(static_cast<uint32_t>(x)));
  return (k << 1) + static_cast<uint32_t>((s >> (k + (kTreeBinShift - 1))) & 1);
}
inline uint32_t LeftShiftForTreeIndex(uint32_t i) {
  return i == kNumTreeBins - 1 ? 0 : (sizeof(size_t) * 8 - 1) - ((i >> 1) + kTreeBinShift - 2);
}
inline size_t MinSizeForTreeIndex(uint32_t i) {
  return (size_t{1} << ((i >> 1) + kTreeBinShift)) | (size_t{i & 1} << ((i >> 1) + kTreeBinShift - 1));
}
inline TCHUNK *LeftmostChild(TCHUNK *t) { return t->child[0] ? t->child[0] : t->child[1]; }

inline bool OkAddress(apHEAP_SPACE *m, const void *a) { return (const char *)a >= m->leastAddr; }
inline bool OkNext(const void *p, const void *n) { return (const char *)p < (const char *)n; }

inline bool IsGlobal(apHEAP_SPACE *m) { return m == &s_globalSpace; }
inline bool IsInitialized(apHEAP_SPACE *m) { return m->top != nullptr; }
inline bool UseMmap(apHEAP_SPACE *m) { return m->flags & kUseMmapFlag; }

// ---------------------------------------------------------------------------
// Segments
// ---------------------------------------------------------------------------

inline bool SegmentHolds(const SEGMENT *s, const void *a) {
  return (const char *)a >= s->base && (const char *)a < s->base + s->size;
}

SEGMENT *SegmentHolding(apHEAP_SPACE *m, const void *a) {
  for (SEGMENT *sp = &m->seg; sp; sp = sp->next)
    if (SegmentHolds(sp, a)) return sp;
  return nullptr;
}

bool HasSegmentLink(apHEAP_SPACE *m, const SEGMENT *ss) {
  for (SEGMENT *sp = &m->seg; sp; sp = sp->next)
    if ((const char *)sp >= ss->base && (const char *)sp < ss->base + ss->size) return true;
  return false;
}

// True when the chunk's block is a segment record of the space.
bool IsSegmentRecordChunk(apHEAP_SPACE *m, const CHUNK *q) {
  for (SEGMENT *sp = m->seg.next; sp; sp = sp->next)
    if (ChunkToMem(q) == sp) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Parameters
// ---------------------------------------------------------------------------

void InitParams() {
  if (s_params.magic != 0) return;
  const size_t page = platPageSize();
  const size_t granularity = platAllocationGranularity();
  if ((page & (page - 1)) != 0 || (granularity & (granularity - 1)) != 0) HeapDamaged("page size or granularity");
  s_params.pageSize = page;
  s_params.granularity = granularity;
  s_params.mmapThreshold = 256 * 1024;
  s_params.trimThreshold = 2 * 1024 * 1024;
  s_params.defaultFlags = kDefaultFlags;
  s_params.magic = kMagic;
}

inline apHEAP_SPACE *Space(apHEAP_SPACE *space) {
  InitParams();
  return space ? space : &s_globalSpace;
}

// ---------------------------------------------------------------------------
// Checks
// ---------------------------------------------------------------------------

void CheckAnyChunk(apHEAP_SPACE *m, const CHUNK *p) {
  HEAP_CHECK(IsAligned(ChunkToMem(p)) || p->head == FENCEPOST_HEAD);
  HEAP_CHECK(OkAddress(m, p));
}

void CheckTopChunk(apHEAP_SPACE *m, const CHUNK *p) {
  const SEGMENT *sp = SegmentHolding(m, p);
  const size_t sz = p->head & ~INUSE;
  HEAP_CHECK(sp != nullptr);
  HEAP_CHECK(IsAligned(ChunkToMem(p)) || p->head == FENCEPOST_HEAD);
  HEAP_CHECK(OkAddress(m, p));
  HEAP_CHECK(sz == m->topSize);
  HEAP_CHECK(sz > 0);
  HEAP_CHECK(sz == static_cast<size_t>((sp->base + sp->size) - (const char *)p) - kTopFootSize);
  HEAP_CHECK(PInUse(p));
  HEAP_CHECK(!NextPInUse(p));
}

void CheckMmappedChunk(apHEAP_SPACE *m, const CHUNK *p) {
  const size_t sz = ChunkSize(p);
  const size_t len = sz + (p->prevFoot & ~IS_MMAPPED_BIT) + kMmapFootPad;
  HEAP_CHECK(IsMmapped(p));
  HEAP_CHECK(IsAligned(ChunkToMem(p)) || p->head == FENCEPOST_HEAD);
  HEAP_CHECK(OkAddress(m, p));
  HEAP_CHECK(!IsSmall(sz));
  HEAP_CHECK((len & (s_params.pageSize - 1)) == 0);
  HEAP_CHECK(ChunkPlus(p, sz)->head == FENCEPOST_HEAD);
  HEAP_CHECK(ChunkPlus(p, sz + kSizeT)->head == 0);
}

void CheckInUseChunk(apHEAP_SPACE *m, const CHUNK *p) {
  CheckAnyChunk(m, p);
  HEAP_CHECK(CInUse(p));
  HEAP_CHECK(NextPInUse(p));
  // A free predecessor's size must lead back here.
  HEAP_CHECK(IsMmapped(p) || PInUse(p) || NextChunk(PrevChunk(p)) == p);
  if (IsMmapped(p)) CheckMmappedChunk(m, p);
}

void CheckFreeChunk(apHEAP_SPACE *m, const CHUNK *p) {
  const size_t sz = ChunkSize(p);
  const CHUNK *next = ChunkPlus(p, sz);
  CheckAnyChunk(m, p);
  HEAP_CHECK(!CInUse(p));
  HEAP_CHECK(!NextPInUse(p));
  HEAP_CHECK(!IsMmapped(p));
  if (p != m->dv && p != m->top) {
    if (sz >= kMinChunk) {
      HEAP_CHECK((sz & kAlignMask) == 0);
      HEAP_CHECK(IsAligned(ChunkToMem(p)));
      HEAP_CHECK(next->prevFoot == sz);
      HEAP_CHECK(PInUse(p));
      HEAP_CHECK(next == m->top || CInUse(next));
      HEAP_CHECK(p->fd->bk == p);
      HEAP_CHECK(p->bk->fd == p);
    } else {
      HEAP_CHECK(sz == kSizeT);
    }
  }
}

void CheckMallocedChunk(apHEAP_SPACE *m, void *mem, size_t s) {
  if (!mem) return;
  const CHUNK *p = MemToChunk(mem);
  const size_t sz = p->head & ~INUSE;
  CheckInUseChunk(m, p);
  HEAP_CHECK((sz & kAlignMask) == 0);
  HEAP_CHECK(sz >= kMinChunk);
  HEAP_CHECK(sz >= s);
  HEAP_CHECK(IsMmapped(p) || sz < s + kMinChunk);
}

void CheckTree(apHEAP_SPACE *m, TCHUNK *t) {
  TCHUNK *head = nullptr;
  TCHUNK *u = t;
  const uint32_t tindex = t->index;
  const size_t tsize = ChunkSize(t);
  const uint32_t idx = ComputeTreeIndex(tsize);
  HEAP_CHECK(tindex == idx);
  HEAP_CHECK(tsize >= kMinLargeSize);
  HEAP_CHECK(tsize >= MinSizeForTreeIndex(idx));
  HEAP_CHECK(idx == kNumTreeBins - 1 || tsize < MinSizeForTreeIndex(idx + 1));
  do {
    CheckAnyChunk(m, (CHUNK *)u);
    HEAP_CHECK(u->index == tindex);
    HEAP_CHECK(ChunkSize(u) == tsize);
    HEAP_CHECK(!CInUse(u));
    HEAP_CHECK(!NextPInUse(u));
    HEAP_CHECK(u->fd->bk == u);
    HEAP_CHECK(u->bk->fd == u);
    if (u->parent == nullptr) {
      HEAP_CHECK(u->child[0] == nullptr);
      HEAP_CHECK(u->child[1] == nullptr);
    } else {
      HEAP_CHECK(head == nullptr);  // one tree node per size
      head = u;
      HEAP_CHECK(u->parent != u);
      HEAP_CHECK(u->parent->child[0] == u || u->parent->child[1] == u || *((TCHUNK **)(u->parent)) == u);
      if (u->child[0]) {
        HEAP_CHECK(u->child[0]->parent == u);
        HEAP_CHECK(u->child[0] != u);
        CheckTree(m, u->child[0]);
      }
      if (u->child[1]) {
        HEAP_CHECK(u->child[1]->parent == u);
        HEAP_CHECK(u->child[1] != u);
        CheckTree(m, u->child[1]);
      }
      if (u->child[0] && u->child[1]) HEAP_CHECK(ChunkSize(u->child[0]) < ChunkSize(u->child[1]));
    }
    u = u->fd;
  } while (u != t);
  HEAP_CHECK(head != nullptr);
}

void CheckTreeBin(apHEAP_SPACE *m, uint32_t i) {
  TCHUNK *t = *TreeBinAt(m, i);
  const bool empty = !TreeMapIsMarked(m, i);
  if (!t) HEAP_CHECK(empty);
  if (!empty) CheckTree(m, t);
}

void CheckSmallBin(apHEAP_SPACE *m, uint32_t i) {
  CHUNK *b = SmallBinAt(m, i);
  CHUNK *p = b->bk;
  const bool empty = !SmallMapIsMarked(m, i);
  if (p == b) HEAP_CHECK(empty);
  if (empty) return;
  for (; p != b; p = p->bk) {
    const size_t size = ChunkSize(p);
    CheckFreeChunk(m, p);
    HEAP_CHECK(SmallIndex(size) == i);
    HEAP_CHECK(p->bk == b || ChunkSize(p->bk) == ChunkSize(p));
    CHUNK *q = NextChunk(p);
    if (q->head != FENCEPOST_HEAD) CheckInUseChunk(m, q);
  }
}

bool BinFind(apHEAP_SPACE *m, CHUNK *x) {
  const size_t size = ChunkSize(x);
  if (IsSmall(size)) {
    const uint32_t sidx = SmallIndex(size);
    CHUNK *b = SmallBinAt(m, sidx);
    if (SmallMapIsMarked(m, sidx)) {
      CHUNK *p = b;
      do {
        if (p == x) return true;
      } while ((p = p->fd) != b);
    }
    return false;
  }
  const uint32_t tidx = ComputeTreeIndex(size);
  if (!TreeMapIsMarked(m, tidx)) return false;
  TCHUNK *t = *TreeBinAt(m, tidx);
  size_t sizebits = size << LeftShiftForTreeIndex(tidx);
  while (t && ChunkSize(t) != size) {
    t = t->child[(sizebits >> (sizeof(size_t) * 8 - 1)) & 1];
    sizebits <<= 1;
  }
  if (t) {
    TCHUNK *u = t;
    do {
      if (u == (TCHUNK *)x) return true;
    } while ((u = u->fd) != t);
  }
  return false;
}

size_t TraverseAndCheck(apHEAP_SPACE *m) {
  size_t sum = 0;
  if (!IsInitialized(m)) return 0;
  for (SEGMENT *s = &m->seg; s; s = s->next) {
    CHUNK *q = AlignAsChunk(s->base);
    CHUNK *lastq = nullptr;
    HEAP_CHECK(PInUse(q));
    while (SegmentHolds(s, q) && q != m->top && q->head != FENCEPOST_HEAD) {
      sum += ChunkSize(q);
      if (CInUse(q)) {
        HEAP_CHECK(!BinFind(m, q));
        CheckInUseChunk(m, q);
      } else {
        HEAP_CHECK(q == m->dv || BinFind(m, q));
        HEAP_CHECK(lastq == nullptr || CInUse(lastq));  // never two free chunks in a row
        CheckFreeChunk(m, q);
      }
      lastq = q;
      q = NextChunk(q);
    }
  }
  return sum;
}

void CheckState(apHEAP_SPACE *m, bool full) {
  if (!IsInitialized(m)) return;
  for (uint32_t i = 0; i < kNumSmallBins; ++i) CheckSmallBin(m, i);
  for (uint32_t i = 0; i < kNumTreeBins; ++i) CheckTreeBin(m, i);
  if (m->dvSize != 0) {
    CheckAnyChunk(m, m->dv);
    HEAP_CHECK(m->dvSize == ChunkSize(m->dv));
    HEAP_CHECK(m->dvSize >= kMinChunk);
    HEAP_CHECK(!BinFind(m, m->dv));
  }
  CheckTopChunk(m, m->top);
  HEAP_CHECK(m->topSize > 0);
  HEAP_CHECK(!BinFind(m, m->top));
  if (full) {
    const size_t total = TraverseAndCheck(m);
    HEAP_CHECK(total <= m->footprint);
    HEAP_CHECK(m->footprint <= m->maxFootprint);
  }
}

// ---------------------------------------------------------------------------
// Bin operations
// ---------------------------------------------------------------------------

void InsertSmallChunk(apHEAP_SPACE *m, CHUNK *p, size_t s) {
  const uint32_t i = SmallIndex(s);
  CHUNK *b = SmallBinAt(m, i);
  CHUNK *f = b;
  HEAP_DCHECK(s >= kMinChunk);
  if (!SmallMapIsMarked(m, i)) {
    MarkSmallMap(m, i);
  } else {
    HEAP_CHECK(OkAddress(m, b->fd));
    f = b->fd;
  }
  b->fd = p;
  f->bk = p;
  p->fd = f;
  p->bk = b;
}

void UnlinkSmallChunk(apHEAP_SPACE *m, CHUNK *p, size_t s) {
  CHUNK *f = p->fd;
  CHUNK *b = p->bk;
  const uint32_t i = SmallIndex(s);
  HEAP_DCHECK(p != b && p != f);
  HEAP_DCHECK(ChunkSize(p) == SmallIndexToSize(i));
  if (f == b) {
    ClearSmallMap(m, i);
  } else {
    HEAP_CHECK((f == SmallBinAt(m, i) || OkAddress(m, f)) && (b == SmallBinAt(m, i) || OkAddress(m, b)));
    f->bk = b;
    b->fd = f;
  }
}

void UnlinkFirstSmallChunk(apHEAP_SPACE *m, CHUNK *b, CHUNK *p, uint32_t i) {
  CHUNK *f = p->fd;
  HEAP_DCHECK(p != b && p != f);
  HEAP_DCHECK(ChunkSize(p) == SmallIndexToSize(i));
  if (b == f) {
    ClearSmallMap(m, i);
  } else {
    HEAP_CHECK(OkAddress(m, f));
    b->fd = f;
    f->bk = b;
  }
}

// The designated victim becomes p; the old one goes into its small bin.
void ReplaceDv(apHEAP_SPACE *m, CHUNK *p, size_t s) {
  const size_t dvs = m->dvSize;
  if (dvs != 0) {
    HEAP_DCHECK(IsSmall(dvs));
    InsertSmallChunk(m, m->dv, dvs);
  }
  m->dvSize = s;
  m->dv = p;
}

void InsertLargeChunk(apHEAP_SPACE *m, TCHUNK *x, size_t s) {
  const uint32_t i = ComputeTreeIndex(s);
  TCHUNK **h = TreeBinAt(m, i);
  x->index = i;
  x->child[0] = x->child[1] = nullptr;
  if (!TreeMapIsMarked(m, i)) {
    MarkTreeMap(m, i);
    *h = x;
    x->parent = (TCHUNK *)h;
    x->fd = x->bk = x;
    return;
  }
  TCHUNK *t = *h;
  size_t k = s << LeftShiftForTreeIndex(i);
  for (;;) {
    if (ChunkSize(t) != s) {
      TCHUNK **c = &t->child[(k >> (sizeof(size_t) * 8 - 1)) & 1];
      k <<= 1;
      if (*c) {
        t = *c;
      } else {
        HEAP_CHECK(OkAddress(m, c));
        *c = x;
        x->parent = t;
        x->fd = x->bk = x;
        return;
      }
    } else {
      TCHUNK *f = t->fd;
      HEAP_CHECK(OkAddress(m, t) && OkAddress(m, f));
      t->fd = f->bk = x;
      x->fd = f;
      x->bk = t;
      x->parent = nullptr;
      return;
    }
  }
}

void UnlinkLargeChunk(apHEAP_SPACE *m, TCHUNK *x) {
  TCHUNK *xp = x->parent;
  TCHUNK *r;
  if (x->bk != x) {
    TCHUNK *f = x->fd;
    r = x->bk;
    HEAP_CHECK(OkAddress(m, f));
    f->bk = r;
    r->fd = f;
  } else {
    TCHUNK **rp;
    if (((r = *(rp = &x->child[1])) != nullptr) || ((r = *(rp = &x->child[0])) != nullptr)) {
      TCHUNK **cp;
      while ((*(cp = &r->child[1]) != nullptr) || (*(cp = &r->child[0]) != nullptr)) r = *(rp = cp);
      HEAP_CHECK(OkAddress(m, rp));
      *rp = nullptr;
    }
  }
  if (!xp) return;
  TCHUNK **h = TreeBinAt(m, x->index);
  if (x == *h) {
    if ((*h = r) == nullptr) ClearTreeMap(m, x->index);
  } else {
    HEAP_CHECK(OkAddress(m, xp));
    if (xp->child[0] == x)
      xp->child[0] = r;
    else
      xp->child[1] = r;
  }
  if (!r) return;
  HEAP_CHECK(OkAddress(m, r));
  r->parent = xp;
  TCHUNK *c0 = x->child[0];
  TCHUNK *c1 = x->child[1];
  if (c0) {
    HEAP_CHECK(OkAddress(m, c0));
    r->child[0] = c0;
    c0->parent = r;
  }
  if (c1) {
    HEAP_CHECK(OkAddress(m, c1));
    r->child[1] = c1;
    c1->parent = r;
  }
}

inline void InsertChunk(apHEAP_SPACE *m, CHUNK *p, size_t s) {
  if (IsSmall(s))
    InsertSmallChunk(m, p, s);
  else
    InsertLargeChunk(m, (TCHUNK *)p, s);
}

inline void UnlinkChunk(apHEAP_SPACE *m, CHUNK *p, size_t s) {
  if (IsSmall(s))
    UnlinkSmallChunk(m, p, s);
  else
    UnlinkLargeChunk(m, (TCHUNK *)p);
}

// ---------------------------------------------------------------------------
// Top and bins set-up
// ---------------------------------------------------------------------------

void InitTop(apHEAP_SPACE *m, CHUNK *p, size_t psize) {
  const size_t offset = AlignOffset(ChunkToMem(p));
  p = ChunkPlus(p, offset);
  psize -= offset;
  m->top = p;
  m->topSize = psize;
  p->head = psize | PINUSE;
  // The foot's head holds its size without flags: the top is never followed
  // by an in-use chunk.
  ChunkPlus(p, psize)->head = kTopFootSize;
  m->trimCheck = s_params.trimThreshold;
}

void InitBins(apHEAP_SPACE *m) {
  for (uint32_t i = 0; i < kNumSmallBins; ++i) {
    CHUNK *bin = SmallBinAt(m, i);
    bin->fd = bin->bk = bin;
  }
}

// ---------------------------------------------------------------------------
// System memory
// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Leak checking
// ---------------------------------------------------------------------------
// In sanitizer builds operator new belongs to the sanitizer, but apMalloc
// blocks live here, in memory the leak checker does not look into: an object
// made with new and reachable only through an apMalloc block (a dsARRAY of
// pointers, say) would be reported as leaked. Every region of the spaces is
// therefore a root region of the leak checker. A registration is dropped only
// with the exact range it was made for; a region given back in part stays
// registered, which the checker copes with (it reads only mapped memory).

#ifdef QDM_SANITIZE
constexpr int kMaxRootRegions = 4096;
struct ROOT_REGION {
  const void *base;
  size_t size;
};
ROOT_REGION s_roots[kMaxRootRegions];
int s_rootCount;

void RegisterRoot(const void *base, size_t size) {
  if (s_rootCount == kMaxRootRegions) return;
  __lsan_register_root_region(base, size);
  s_roots[s_rootCount++] = ROOT_REGION{base, size};
}

void UnregisterRoot(const void *base, size_t size) {
  for (int i = 0; i < s_rootCount; ++i)
    if (s_roots[i].base == base && s_roots[i].size == size) {
      __lsan_unregister_root_region(base, size);
      s_roots[i] = s_roots[--s_rootCount];
      return;
    }
}
#else
inline void RegisterRoot(const void *, size_t) {}
inline void UnregisterRoot(const void *, size_t) {}
#endif

char *SystemAlloc(size_t size, void *hint = nullptr) {
  char *region = static_cast<char *>(platVirtualAllocCommitted(size, hint));
  if (region) RegisterRoot(region, size);
  return region;
}

// The global space grows inside one reserved range of address space, region
// after region upward, so that it stays a single segment whose top can be
// given back when memory is freed (the system hands out fresh mappings
// top-down, which would leave every later region in front of the first and
// out of reach of trimming). Without the reservation, regions come from the
// system one by one.
constexpr size_t kArenaBytes = size_t{64} << 30;
char *s_arenaBase;
char *s_arenaTop;  // committed below, reserved above
bool s_arenaTried;

char *ArenaAlloc(size_t size) {
  if (!s_arenaTried) {
    s_arenaTried = true;
    s_arenaBase = static_cast<char *>(platVirtualReserve(kArenaBytes));
    s_arenaTop = s_arenaBase;
    if (s_arenaBase) RegisterRoot(s_arenaBase, kArenaBytes);
  }
  if (!s_arenaBase || size > static_cast<size_t>(s_arenaBase + kArenaBytes - s_arenaTop)) return nullptr;
  if (!platVirtualCommit(s_arenaTop, size)) return nullptr;
  char *region = s_arenaTop;
  s_arenaTop += size;
  return region;
}

bool InArena(const void *base) {
  return s_arenaBase && (const char *)base >= s_arenaBase && (const char *)base < s_arenaBase + kArenaBytes;
}

// A segment region for a space: the global space's from the arena first.
char *SegmentAlloc(apHEAP_SPACE *m, size_t size, void *hint) {
  if (IsGlobal(m)) {
    if (char *region = ArenaAlloc(size)) return region;
  }
  return SystemAlloc(size, hint);
}

bool SystemRelease(void *base, size_t size) {
  if (!InArena(base)) {
    if (!platVirtualRelease(base, size)) return false;
    UnregisterRoot(base, size);
    return true;
  }
  // The pages go back to the system; the range stays reserved, and the arena
  // shrinks when the range was its last part.
  if (!platVirtualDecommit(base, size)) return false;
  if ((char *)base + size == s_arenaTop) s_arenaTop = (char *)base;
  return true;
}

// Growth and trimming of the global space. A batch of blocks that is freed
// and allocated again, frame after frame, must not give its pages back to the
// system in between: they would be faulted in again on the next batch. So a
// free that leaves a large top trims only when the space has not grown for a
// while, and then keeps the trim threshold's worth of top. An explicit trim
// (apSpaceTrim) still gives back everything at once.
constexpr size_t kMinGrowthStep = size_t{1} << 20;
constexpr size_t kMaxGrowthStep = size_t{64} << 20;
constexpr uint64_t kTrimDelayNs = 1000000000;  // 1 s since the last growth
uint64_t s_globalGrewNs;

size_t GlobalGrowthStep(size_t footprint) {
  const size_t step = footprint / 8;
  return step < kMinGrowthStep ? kMinGrowthStep : step > kMaxGrowthStep ? kMaxGrowthStep : step;
}

size_t SysTrim(apHEAP_SPACE *m, size_t pad);

void AutoTrim(apHEAP_SPACE *m) {
  if (!IsGlobal(m)) {
    SysTrim(m, 0);
    return;
  }
  if (platMonotonicNs() - s_globalGrewNs < kTrimDelayNs) {
    // Look again once the top has grown by another threshold.
    m->trimCheck = m->topSize + s_params.trimThreshold;
    return;
  }
  SysTrim(m, s_params.trimThreshold);
}

// Hands out the first nb bytes of the top chunk (more than nb long); the
// rest stays the top.
inline void *SplitTop(apHEAP_SPACE *m, size_t nb) {
  const size_t rsize = m->topSize -= nb;
  CHUNK *p = m->top;
  CHUNK *r = m->top = ChunkPlus(p, nb);
  r->head = rsize | PINUSE;
  SetSizeAndPInUseOfInUseChunk(p, nb);
  void *mem = ChunkToMem(p);
  HEAP_DVERIFY(CheckTopChunk(m, m->top));
  HEAP_DVERIFY(CheckMallocedChunk(m, mem, nb));
  return mem;
}

void *MmapAlloc(apHEAP_SPACE *m, size_t nb) {
  const size_t mmsize = GranularityAlign(nb + 6 * kSizeT + kAlignMask);
  if (mmsize <= nb) return nullptr;  // wrapped
  char *mm = SystemAlloc(mmsize);
  if (!mm) return nullptr;
  const size_t offset = AlignOffset(ChunkToMem(mm));
  const size_t psize = mmsize - offset - kMmapFootPad;
  CHUNK *p = (CHUNK *)(mm + offset);
  p->prevFoot = offset | IS_MMAPPED_BIT;
  p->head = psize | CINUSE;
  ChunkPlus(p, psize)->head = FENCEPOST_HEAD;
  ChunkPlus(p, psize + kSizeT)->head = 0;
  if (m->leastAddr == nullptr || mm < m->leastAddr) m->leastAddr = mm;
  if ((m->footprint += mmsize) > m->maxFootprint) m->maxFootprint = m->footprint;
  HEAP_CHECK(IsAligned(ChunkToMem(p)));
  CheckMmappedChunk(m, p);
  return ChunkToMem(p);
}

// Carves nb from the front of a region placed just before an existing
// segment, merging the rest with that segment's first chunk.
void *PrependAlloc(apHEAP_SPACE *m, char *newBase, char *oldBase, size_t nb) {
  CHUNK *p = AlignAsChunk(newBase);
  CHUNK *oldFirst = AlignAsChunk(oldBase);
  const size_t psize = static_cast<size_t>((char *)oldFirst - (char *)p);
  CHUNK *q = ChunkPlus(p, nb);
  size_t qsize = psize - nb;
  SetSizeAndPInUseOfInUseChunk(p, nb);

  if (oldFirst == m->top) {
    const size_t tsize = m->topSize += qsize;
    m->top = q;
    q->head = tsize | PINUSE;
    CheckTopChunk(m, q);
  } else if (oldFirst == m->dv) {
    const size_t dsize = m->dvSize += qsize;
    m->dv = q;
    SetSizeAndPInUseOfFreeChunk(q, dsize);
  } else {
    if (!CInUse(oldFirst)) {
      const size_t nsize = ChunkSize(oldFirst);
      UnlinkChunk(m, oldFirst, nsize);
      oldFirst = ChunkPlus(oldFirst, nsize);
      qsize += nsize;
    }
    SetFreeWithPInUse(q, qsize, oldFirst);
    InsertChunk(m, q, qsize);
    CheckFreeChunk(m, q);
  }
  CheckMallocedChunk(m, ChunkToMem(p), nb);
  return ChunkToMem(p);
}

// Makes a new region the home of the top; the old top's segment is closed
// with a record chunk (holding the previous first record) and fenceposts.
void AddSegment(apHEAP_SPACE *m, char *tbase, size_t tsize, uint32_t mmapped) {
  char *oldTop = (char *)m->top;
  SEGMENT *oldSp = SegmentHolding(m, oldTop);
  HEAP_CHECK(oldSp != nullptr);
  char *oldEnd = oldSp->base + oldSp->size;
  const size_t ssize = PadRequest(sizeof(SEGMENT));
  char *rawSp = oldEnd - (ssize + 4 * kSizeT + kAlignMask);
  const size_t offset = AlignOffset(ChunkToMem(rawSp));
  char *asp = rawSp + offset;
  char *csp = (asp < oldTop + kMinChunk) ? oldTop : asp;
  CHUNK *sp = (CHUNK *)csp;
  SEGMENT *ss = (SEGMENT *)ChunkToMem(sp);
  CHUNK *tnext = ChunkPlus(sp, ssize);
  CHUNK *p = tnext;
  int nfences = 0;

  InitTop(m, (CHUNK *)tbase, tsize - kTopFootSize);
  // The record is written through a typed pointer: a misplaced one means the
  // old segment's bounds are damaged.
  HEAP_CHECK(IsAligned(ss));

  SetSizeAndPInUseOfInUseChunk(sp, ssize);
  *ss = m->seg;
  m->seg.base = tbase;
  m->seg.size = tsize;
  m->seg.flags = mmapped;
  m->seg.next = ss;

  for (;;) {
    CHUNK *nextp = ChunkPlus(p, kSizeT);
    p->head = FENCEPOST_HEAD;
    ++nfences;
    if ((char *)(&nextp->head) < oldEnd)
      p = nextp;
    else
      break;
  }
  HEAP_CHECK(nfences >= 2);

  if (csp != oldTop) {
    CHUNK *q = (CHUNK *)oldTop;
    const size_t psize = static_cast<size_t>(csp - oldTop);
    CHUNK *tn = ChunkPlus(q, psize);
    SetFreeWithPInUse(q, psize, tn);
    InsertChunk(m, q, psize);
  }
  CheckTopChunk(m, m->top);
}

void *SysAlloc(apHEAP_SPACE *m, size_t nb) {
  if (UseMmap(m) && nb >= s_params.mmapThreshold) {
    if (void *mem = MmapAlloc(m, nb)) return mem;
  }
  size_t asize = GranularityAlign(nb + kTopFootSize + 1);
  if (asize <= nb) return nullptr;  // wrapped: the request is too large
  // Ask for the range just past the top's segment: the system places regions
  // top-down otherwise, and a heap that grows upward keeps one segment whose
  // top can be trimmed when the memory is freed again.
  void *hint = nullptr;
  if (IsInitialized(m)) {
    if (SEGMENT *topSeg = SegmentHolding(m, m->top)) hint = topSeg->base + topSeg->size;
  }
  char *tbase = nullptr;
  if (IsGlobal(m)) {
    // The global space grows in steps of an eighth of its footprint (1 to
    // 64 MiB): a growing program asks the system rarely, and committed pages
    // cost nothing until they are touched. When the system refuses the step,
    // the request alone is tried.
    const size_t step = GranularityAlign(GlobalGrowthStep(m->footprint));
    if (step > asize) {
      tbase = SegmentAlloc(m, step, hint);
      if (tbase) asize = step;
    }
    s_globalGrewNs = platMonotonicNs();
  }
  if (!tbase) tbase = SegmentAlloc(m, asize, hint);
  if (!tbase) return nullptr;
  if ((m->footprint += asize) > m->maxFootprint) m->maxFootprint = m->footprint;

  if (!IsInitialized(m)) {
    if (m->leastAddr == nullptr || tbase < m->leastAddr) m->leastAddr = tbase;
    m->seg.base = tbase;
    m->seg.size = asize;
    m->seg.flags = kSegMapped;
    m->magic = s_params.magic;
    if (m->flags == 0) m->flags = s_params.defaultFlags;
    InitBins(m);
    if (IsGlobal(m)) {
      InitTop(m, (CHUNK *)tbase, asize - kTopFootSize);
    } else {
      CHUNK *mn = NextChunk(MemToChunk(m));
      InitTop(m, mn, static_cast<size_t>((tbase + asize) - (char *)mn) - kTopFootSize);
    }
  } else {
    SEGMENT *sp = &m->seg;
    while (sp && tbase != sp->base + sp->size) sp = sp->next;
    if (sp && !(sp->flags & kSegExtern) && (sp->flags & kSegMapped) && SegmentHolds(sp, m->top)) {
      sp->size += asize;
      InitTop(m, m->top, m->topSize + asize);
    } else {
      if (tbase < m->leastAddr) m->leastAddr = tbase;
      sp = &m->seg;
      while (sp && sp->base != tbase + asize) sp = sp->next;
      if (sp && !(sp->flags & kSegExtern) && (sp->flags & kSegMapped)) {
        char *oldBase = sp->base;
        sp->base = tbase;
        sp->size += asize;
        return PrependAlloc(m, tbase, oldBase, nb);
      }
      AddSegment(m, tbase, asize, kSegMapped);
    }
  }

  if (nb < m->topSize) return SplitTop(m, nb);
  return nullptr;
}

size_t ReleaseUnusedSegments(apHEAP_SPACE *m) {
  size_t released = 0;
  SEGMENT *pred = &m->seg;
  SEGMENT *sp = pred->next;
  while (sp) {
    char *base = sp->base;
    const size_t size = sp->size;
    SEGMENT *next = sp->next;
    if ((sp->flags & kSegMapped) && !(sp->flags & kSegExtern)) {
      CHUNK *p = AlignAsChunk(base);
      const size_t psize = ChunkSize(p);
      if (!CInUse(p) && (char *)p + psize >= base + size - kTopFootSize) {
        TCHUNK *tp = (TCHUNK *)p;
        if (p == m->dv) {
          m->dv = nullptr;
          m->dvSize = 0;
        } else {
          UnlinkLargeChunk(m, tp);
        }
        if (SystemRelease(base, size)) {
          released += size;
          m->footprint -= size;
          sp = pred;
          sp->next = next;
        } else {
          InsertLargeChunk(m, tp, psize);
        }
      }
    }
    pred = sp;
    sp = next;
  }
  return released;
}

size_t SysTrim(apHEAP_SPACE *m, size_t pad) {
  size_t released = 0;
  if (pad >= kMaxRequest || !IsInitialized(m)) return 0;
  pad += kTopFootSize;
  if (m->topSize > pad) {
    const size_t unit = s_params.granularity;
    const size_t extra = ((m->topSize - pad + (unit - 1)) / unit - 1) * unit;
    SEGMENT *sp = SegmentHolding(m, m->top);
    if (extra != 0 && sp && !(sp->flags & kSegExtern) && (sp->flags & kSegMapped) && sp->size >= extra &&
        !HasSegmentLink(m, sp)) {
      const size_t newSize = sp->size - extra;
      if (SystemRelease(sp->base + newSize, extra)) released = extra;
    }
    if (released != 0) {
      sp->size -= released;
      m->footprint -= released;
      InitTop(m, m->top, m->topSize - released);
      CheckTopChunk(m, m->top);
    }
  }
  released += ReleaseUnusedSegments(m);
  // Nothing to give back: stop trying on every free until the top is set up
  // again (which restores the threshold).
  if (released == 0) m->trimCheck = ~size_t{0};
  return released;
}

// ---------------------------------------------------------------------------
// Allocation
// ---------------------------------------------------------------------------

// Unlinks tree chunk v (rsize bytes more than nb) and hands it out for nb
// bytes. A remainder too small to be a chunk goes with it; otherwise it is
// split off and becomes the designated victim (remainderAsDv, small requests:
// the next small request is served from it) or goes back to the bins.
inline void *TakeTreeChunk(apHEAP_SPACE *m, TCHUNK *v, size_t nb, size_t rsize, bool remainderAsDv) {
  HEAP_CHECK(OkAddress(m, v));
  CHUNK *r = ChunkPlus(v, nb);
  HEAP_DCHECK(ChunkSize(v) == rsize + nb);
  HEAP_CHECK(OkNext(v, r));
  UnlinkLargeChunk(m, v);
  if (rsize < kMinChunk) {
    SetInUseAndPInUse((CHUNK *)v, rsize + nb);
  } else {
    SetSizeAndPInUseOfInUseChunk((CHUNK *)v, nb);
    SetSizeAndPInUseOfFreeChunk(r, rsize);
    if (remainderAsDv)
      ReplaceDv(m, r, rsize);
    else
      InsertChunk(m, r, rsize);
  }
  return ChunkToMem(v);
}

// Follows t down its leftmost children; a chunk leaving less than rsize
// beyond nb becomes the new best fit v (the first of equal fits stays).
inline void LeastRemainderDown(TCHUNK *t, size_t nb, TCHUNK *&v, size_t &rsize) {
  for (; t != nullptr; t = LeftmostChild(t)) {
    const size_t trem = ChunkSize(t) - nb;
    if (trem < rsize) {
      rsize = trem;
      v = t;
    }
  }
}

// Smallest chunk of the smallest non-empty tree bin, for a small request.
void *TmallocSmall(apHEAP_SPACE *m, size_t nb) {
  const uint32_t i = BitToIndex(LeastBit(m->treeMap));
  TCHUNK *v = nullptr;
  size_t rsize = ~size_t{0};
  LeastRemainderDown(*TreeBinAt(m, i), nb, v, rsize);
  return TakeTreeChunk(m, v, nb, rsize, true);
}

// Best fit from the tries for a large request, taken only when it leaves
// less than the designated victim would.
void *TmallocLarge(apHEAP_SPACE *m, size_t nb) {
  TCHUNK *v = nullptr;
  size_t rsize = 0 - nb;  // unsigned: larger than any real remainder
  TCHUNK *t;
  const uint32_t idx = ComputeTreeIndex(nb);
  if ((t = *TreeBinAt(m, idx)) != nullptr) {
    size_t sizebits = nb << LeftShiftForTreeIndex(idx);
    TCHUNK *rst = nullptr;  // deepest untaken right subtree
    for (;;) {
      const size_t trem = ChunkSize(t) - nb;
      if (trem < rsize) {
        v = t;
        if ((rsize = trem) == 0) break;
      }
      TCHUNK *rt = t->child[1];
      t = t->child[(sizebits >> (sizeof(size_t) * 8 - 1)) & 1];
      if (rt && rt != t) rst = rt;
      if (!t) {
        t = rst;
        break;
      }
      sizebits <<= 1;
    }
  }
  if (!t && !v) {
    const uint32_t leftbits = LeftBits(IndexToBit(idx)) & m->treeMap;
    if (leftbits) t = *TreeBinAt(m, BitToIndex(LeastBit(leftbits)));
  }
  LeastRemainderDown(t, nb, v, rsize);
  if (v && rsize < m->dvSize - nb) return TakeTreeChunk(m, v, nb, rsize, false);
  return nullptr;
}

void *InternalMalloc(apHEAP_SPACE *m, size_t bytes) {
  size_t nb;
  if (bytes <= kMaxSmallRequest) {
    nb = RequestToSize(bytes);
    uint32_t idx = SmallIndex(nb);
    uint32_t smallbits = m->smallMap >> idx;

    if (smallbits & 0x3u) {
      // Exact fit (or the bin after it): taken whole.
      idx += ~smallbits & 1;
      CHUNK *b = SmallBinAt(m, idx);
      CHUNK *p = b->fd;
      HEAP_DCHECK(ChunkSize(p) == SmallIndexToSize(idx));
      UnlinkFirstSmallChunk(m, b, p, idx);
      SetInUseAndPInUse(p, SmallIndexToSize(idx));
      void *mem = ChunkToMem(p);
      HEAP_DVERIFY(CheckMallocedChunk(m, mem, nb));
      return mem;
    }
    if (nb > m->dvSize) {
      if (smallbits != 0) {
        const uint32_t leftbits = (smallbits << idx) & LeftBits(IndexToBit(idx));
        const uint32_t i = BitToIndex(LeastBit(leftbits));
        CHUNK *b = SmallBinAt(m, i);
        CHUNK *p = b->fd;
        HEAP_DCHECK(ChunkSize(p) == SmallIndexToSize(i));
        UnlinkFirstSmallChunk(m, b, p, i);
        const size_t rsize = SmallIndexToSize(i) - nb;
        if (rsize < kMinChunk) {
          SetInUseAndPInUse(p, SmallIndexToSize(i));
        } else {
          SetSizeAndPInUseOfInUseChunk(p, nb);
          CHUNK *r = ChunkPlus(p, nb);
          SetSizeAndPInUseOfFreeChunk(r, rsize);
          ReplaceDv(m, r, rsize);
        }
        void *mem = ChunkToMem(p);
        HEAP_DVERIFY(CheckMallocedChunk(m, mem, nb));
        return mem;
      }
      if (m->treeMap != 0) {
        if (void *mem = TmallocSmall(m, nb)) {
          HEAP_DVERIFY(CheckMallocedChunk(m, mem, nb));
          return mem;
        }
      }
    }
  } else if (bytes >= kMaxRequest) {
    return nullptr;
  } else {
    nb = PadRequest(bytes);
    if (m->treeMap != 0) {
      if (void *mem = TmallocLarge(m, nb)) {
        HEAP_DVERIFY(CheckMallocedChunk(m, mem, nb));
        return mem;
      }
    }
  }

  // A request at the mapping threshold gets its own region even when the top
  // could hold it: the top is larger than a request since the global space
  // grows in steps, and such a block must go back to the system when freed.
  if (nb >= s_params.mmapThreshold && UseMmap(m)) {
    if (void *mem = MmapAlloc(m, nb)) return mem;
  }
  if (nb <= m->dvSize) {
    const size_t rsize = m->dvSize - nb;
    CHUNK *p = m->dv;
    if (rsize >= kMinChunk) {
      CHUNK *r = m->dv = ChunkPlus(p, nb);
      m->dvSize = rsize;
      SetSizeAndPInUseOfFreeChunk(r, rsize);
      SetSizeAndPInUseOfInUseChunk(p, nb);
    } else {
      const size_t dvs = m->dvSize;
      m->dvSize = 0;
      m->dv = nullptr;
      SetInUseAndPInUse(p, dvs);
    }
    void *mem = ChunkToMem(p);
    HEAP_DVERIFY(CheckMallocedChunk(m, mem, nb));
    return mem;
  }
  if (nb < m->topSize) return SplitTop(m, nb);
  return SysAlloc(m, nb);
}

void InternalFree(apHEAP_SPACE *m, void *mem) {
  if (!mem) return;
  CHUNK *p = MemToChunk(mem);
  if (!OkAddress(m, p) || !CInUse(p)) HeapDamaged("free of a block that is not in use");
  HEAP_DVERIFY(CheckInUseChunk(m, p));
  size_t psize = ChunkSize(p);
  CHUNK *next = ChunkPlus(p, psize);
  if (!PInUse(p)) {
    size_t prevsize = p->prevFoot;
    if (prevsize & IS_MMAPPED_BIT) {
      prevsize &= ~IS_MMAPPED_BIT;
      psize += prevsize + kMmapFootPad;
      if (SystemRelease((char *)p - prevsize, psize)) m->footprint -= psize;
      return;
    }
    CHUNK *prev = ChunkMinus(p, prevsize);
    psize += prevsize;
    p = prev;
    if (!OkAddress(m, prev)) HeapDamaged("free: previous chunk out of range");
    if (p != m->dv) {
      UnlinkChunk(m, p, prevsize);
    } else if ((next->head & INUSE) == INUSE) {
      m->dvSize = psize;
      SetFreeWithPInUse(p, psize, next);
      return;
    }
  }
  if (!OkNext(p, next) || !PInUse(next)) HeapDamaged("free: next chunk does not see the block in use");
  if (!CInUse(next)) {
    if (next == m->top) {
      const size_t tsize = m->topSize += psize;
      m->top = p;
      p->head = tsize | PINUSE;
      if (p == m->dv) {
        m->dv = nullptr;
        m->dvSize = 0;
      }
      if (tsize > m->trimCheck) AutoTrim(m);
      return;
    }
    if (next == m->dv) {
      const size_t dsize = m->dvSize += psize;
      m->dv = p;
      SetSizeAndPInUseOfFreeChunk(p, dsize);
      return;
    }
    const size_t nsize = ChunkSize(next);
    psize += nsize;
    UnlinkChunk(m, next, nsize);
    SetSizeAndPInUseOfFreeChunk(p, psize);
    if (p == m->dv) {
      m->dvSize = psize;
      return;
    }
  } else {
    SetFreeWithPInUse(p, psize, next);
  }
  InsertChunk(m, p, psize);
  HEAP_DVERIFY(CheckFreeChunk(m, p));
}

void *InternalMemalign(apHEAP_SPACE *m, size_t alignment, size_t bytes) {
  if (alignment <= kAlign) return InternalMalloc(m, bytes);
  if (alignment < kMinChunk) alignment = kMinChunk;
  if ((alignment & (alignment - 1)) != 0) {
    size_t a = kMinChunk;
    while (a < alignment) a <<= 1;
    alignment = a;
  }
  if (bytes >= kMaxRequest - alignment) return nullptr;
  const size_t nb = RequestToSize(bytes);
  const size_t req = nb + alignment + kMinChunk - kChunkOverhead;
  char *mem = (char *)InternalMalloc(m, req);
  if (!mem) return nullptr;
  void *leader = nullptr;
  void *trailer = nullptr;
  CHUNK *p = MemToChunk(mem);
  if ((reinterpret_cast<uintptr_t>(mem) % alignment) != 0) {
    // The first aligned position whose lead gap can stand as a chunk.
    char *br = (char *)MemToChunk((void *)((reinterpret_cast<uintptr_t>(mem) + alignment - 1) & (0 - alignment)));
    char *pos = (static_cast<size_t>(br - (char *)p) >= kMinChunk) ? br : br + alignment;
    CHUNK *newp = (CHUNK *)pos;
    const size_t leadsize = static_cast<size_t>(pos - (char *)p);
    const size_t newsize = ChunkSize(p) - leadsize;
    if (IsMmapped(p)) {
      newp->prevFoot = p->prevFoot + leadsize;
      newp->head = newsize | CINUSE;
    } else {
      SetInUse(newp, newsize);
      SetInUse(p, leadsize);
      leader = ChunkToMem(p);
    }
    p = newp;
  }
  if (!IsMmapped(p)) {
    const size_t size = ChunkSize(p);
    if (size > nb + kMinChunk) {
      const size_t remainderSize = size - nb;
      CHUNK *remainder = ChunkPlus(p, nb);
      SetInUse(p, nb);
      SetInUse(remainder, remainderSize);
      trailer = ChunkToMem(remainder);
    }
  }
  HEAP_DCHECK(ChunkSize(p) >= nb);
  HEAP_DCHECK((reinterpret_cast<uintptr_t>(ChunkToMem(p)) % alignment) == 0);
  HEAP_DVERIFY(CheckInUseChunk(m, p));
  if (leader) InternalFree(m, leader);
  if (trailer) InternalFree(m, trailer);
  return ChunkToMem(p);
}

void *InternalRealloc(apHEAP_SPACE *m, void *oldmem, size_t bytes, size_t alignment) {
  if (bytes >= kMaxRequest) return nullptr;
  CHUNK *oldp = MemToChunk(oldmem);
  const size_t oldsize = ChunkSize(oldp);
  CHUNK *next = ChunkPlus(oldp, oldsize);
  if (!OkAddress(m, oldp) || !CInUse(oldp) || !OkNext(oldp, next) || !PInUse(next))
    HeapDamaged("realloc of a block that is not in use");
  HEAP_DVERIFY(CheckInUseChunk(m, oldp));
  const size_t nb = RequestToSize(bytes);

  if (IsMmapped(oldp)) {
    // Kept in place while it is large, big enough and not much too big.
    if (!IsSmall(nb) && oldsize >= nb + kSizeT && (oldsize - nb) <= (s_params.granularity << 1)) return oldmem;
  } else if (oldsize >= nb) {
    const size_t rsize = oldsize - nb;
    if (rsize >= kMinChunk) {
      CHUNK *remainder = ChunkPlus(oldp, nb);
      SetInUse(oldp, nb);
      SetInUse(remainder, rsize);
      InternalFree(m, ChunkToMem(remainder));
    }
    HEAP_DVERIFY(CheckInUseChunk(m, oldp));
    return oldmem;
  } else if (next == m->top && oldsize + m->topSize > nb) {
    const size_t newsize = oldsize + m->topSize;
    const size_t newtopsize = newsize - nb;
    CHUNK *newtop = ChunkPlus(oldp, nb);
    SetInUse(oldp, nb);
    newtop->head = newtopsize | PINUSE;
    m->top = newtop;
    m->topSize = newtopsize;
    HEAP_DVERIFY(CheckTopChunk(m, m->top));
    HEAP_DVERIFY(CheckInUseChunk(m, oldp));
    return oldmem;
  }

  void *newmem = InternalMemalign(m, alignment, bytes);
  if (!newmem) return nullptr;
  const size_t oc = oldsize - OverheadFor(oldp);
  std::memcpy(newmem, oldmem, oc < bytes ? oc : bytes);
  InternalFree(m, oldmem);
  return newmem;
}

// Lays a space's state into the first chunk of [tbase, tbase + tsize).
apHEAP_SPACE *InitUserState(char *tbase, size_t tsize) {
  const size_t msize = PadRequest(sizeof(apHEAP_SPACE));
  CHUNK *msp = AlignAsChunk(tbase);
  apHEAP_SPACE *m = (apHEAP_SPACE *)ChunkToMem(msp);
  std::memset((void *)m, 0, sizeof(apHEAP_SPACE));
  msp->head = msize | PINUSE | CINUSE;
  m->seg.base = m->leastAddr = tbase;
  m->seg.size = m->footprint = m->maxFootprint = tsize;
  m->magic = s_params.magic;
  m->flags = s_params.defaultFlags;
  InitBins(m);
  CHUNK *mn = NextChunk(MemToChunk(m));
  InitTop(m, mn, static_cast<size_t>((tbase + tsize) - (char *)mn) - kTopFootSize);
  CheckTopChunk(m, m->top);
  return m;
}

void **IndependentAlloc(apHEAP_SPACE *m, size_t n, const size_t *sizes, int opts, void **chunks) {
  void **marray;
  size_t arraySize;
  if (chunks) {
    if (n == 0) return chunks;
    marray = chunks;
    arraySize = 0;
  } else {
    if (n == 0) return (void **)InternalMalloc(m, 0);
    if (n > kMaxRequest / sizeof(void *)) return nullptr;
    marray = nullptr;
    arraySize = RequestToSize(n * sizeof(void *));
  }
  size_t elementSize = 0;
  size_t contentsSize = 0;
  if (opts & 1) {
    if (*sizes >= kMaxRequest) return nullptr;
    elementSize = RequestToSize(*sizes);
    if (__builtin_mul_overflow(n, elementSize, &contentsSize)) return nullptr;
  } else {
    for (size_t i = 0; i < n; ++i) {
      if (sizes[i] >= kMaxRequest || __builtin_add_overflow(contentsSize, RequestToSize(sizes[i]), &contentsSize))
        return nullptr;
    }
  }
  size_t size;
  if (__builtin_add_overflow(contentsSize, arraySize, &size) || size >= kMaxRequest) return nullptr;

  // One ordinary chunk holds everything, so no direct mapping for it.
  const uint32_t flags = m->flags;
  m->flags &= ~kUseMmapFlag;
  void *mem = InternalMalloc(m, size - kChunkOverhead);
  m->flags = flags;
  if (!mem) return nullptr;

  CHUNK *p = MemToChunk(mem);
  size_t remainderSize = ChunkSize(p);
  if (opts & 2) std::memset(mem, 0, remainderSize - kSizeT - arraySize);
  if (!marray) {
    CHUNK *arrayChunk = ChunkPlus(p, contentsSize);
    const size_t arrayChunkSize = remainderSize - contentsSize;
    marray = (void **)ChunkToMem(arrayChunk);
    SetSizeAndPInUseOfInUseChunk(arrayChunk, arrayChunkSize);
    remainderSize = contentsSize;
  }
  for (size_t i = 0;; ++i) {
    marray[i] = ChunkToMem(p);
    if (i != n - 1) {
      const size_t sz = elementSize ? elementSize : RequestToSize(sizes[i]);
      remainderSize -= sz;
      SetSizeAndPInUseOfInUseChunk(p, sz);
      p = ChunkPlus(p, sz);
    } else {
      SetSizeAndPInUseOfInUseChunk(p, remainderSize);
      break;
    }
  }
  for (size_t i = 0; i < n; ++i) CheckInUseChunk(m, MemToChunk(marray[i]));
  return marray;
}

// Visits chunks of every segment up to the top, skipping segment records.
template <typename VISIT>
void WalkChunks(apHEAP_SPACE *m, VISIT visit) {
  if (!IsInitialized(m)) return;
  for (SEGMENT *s = &m->seg; s; s = s->next) {
    CHUNK *q = AlignAsChunk(s->base);
    while (SegmentHolds(s, q) && q != m->top && q->head != FENCEPOST_HEAD) {
      if (!(CInUse(q) && IsSegmentRecordChunk(m, q))) visit(s, q);
      q = NextChunk(q);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Interface
// ---------------------------------------------------------------------------

void *apSpaceMalloc(apHEAP_SPACE *space, size_t size) { return InternalMalloc(Space(space), size); }

void apSpaceFree(apHEAP_SPACE *space, void *block) {
  if (block) InternalFree(Space(space), block);
}

void *apSpaceCalloc(apHEAP_SPACE *space, size_t count, size_t size) {
  size_t req = 0;
  if (count != 0) {
    req = count * size;
    if (((count | size) & ~size_t{0xFFFF}) && (req / count != size)) req = ~size_t{0};  // fails below
  }
  void *mem = InternalMalloc(Space(space), req);
  // Directly mapped chunks come zeroed from the system.
  if (mem && !IsMmapped(MemToChunk(mem))) std::memset(mem, 0, req);
  return mem;
}

void *apSpaceRealloc(apHEAP_SPACE *space, void *block, size_t size, size_t alignment) {
  apHEAP_SPACE *m = Space(space);
  if (!block) return InternalMemalign(m, alignment, size);
  return InternalRealloc(m, block, size, alignment);
}

void *apSpaceMemalign(apHEAP_SPACE *space, size_t alignment, size_t size) {
  return InternalMemalign(Space(space), alignment, size);
}

void *apSpaceValloc(apHEAP_SPACE *space, size_t size) {
  apHEAP_SPACE *m = Space(space);
  return InternalMemalign(m, s_params.pageSize, size);
}

void *apSpacePvalloc(apHEAP_SPACE *space, size_t size) {
  apHEAP_SPACE *m = Space(space);
  const size_t page = s_params.pageSize;
  if (size > kMaxRequest - page) return nullptr;
  return InternalMemalign(m, page, (size + page - 1) & ~(page - 1));
}

void **apSpaceIndependentCalloc(apHEAP_SPACE *space, size_t count, size_t elementSize, void **chunks) {
  const size_t sz = elementSize;
  return IndependentAlloc(Space(space), count, &sz, 3, chunks);
}

void **apSpaceIndependentComalloc(apHEAP_SPACE *space, size_t count, const size_t *sizes, void **chunks) {
  return IndependentAlloc(Space(space), count, sizes, 0, chunks);
}

uint32_t apSpaceTrim(apHEAP_SPACE *space, size_t pad) {
  return static_cast<uint32_t>(SysTrim(Space(space), pad));
}

apSPACE_INFO apSpaceInfo(apHEAP_SPACE *space) {
  apHEAP_SPACE *m = Space(space);
  apSPACE_INFO info{};
  if (!IsInitialized(m)) return info;
  CheckState(m, false);
  size_t nfree = 1;  // the top
  size_t mfree = m->topSize + kTopFootSize;
  size_t sum = mfree;
  for (SEGMENT *s = &m->seg; s; s = s->next) {
    CHUNK *q = AlignAsChunk(s->base);
    while (SegmentHolds(s, q) && q != m->top && q->head != FENCEPOST_HEAD) {
      const size_t sz = ChunkSize(q);
      sum += sz;
      if (!CInUse(q)) {
        mfree += sz;
        ++nfree;
      }
      q = NextChunk(q);
    }
  }
  info.arena = sum;
  info.ordblks = nfree;
  info.hblkhd = m->footprint - sum;
  info.usmblks = m->maxFootprint;
  info.uordblks = m->footprint - mfree;
  info.fordblks = mfree;
  info.keepcost = m->topSize;
  return info;
}

void apSpacePrintStats(apHEAP_SPACE *space) {
  apHEAP_SPACE *m = Space(space);
  size_t maxfp = 0, fp = 0, used = 0;
  CheckState(m, true);
  if (IsInitialized(m)) {
    maxfp = m->maxFootprint;
    fp = m->footprint;
    used = fp - (m->topSize + kTopFootSize);
    WalkChunks(m, [&](SEGMENT *, CHUNK *q) {
      if (!CInUse(q)) used -= ChunkSize(q);
    });
  }
  std::fprintf(stderr, "max system bytes = %10lu\n", static_cast<unsigned long>(static_cast<uint32_t>(maxfp)));
  std::fprintf(stderr, "system bytes     = %10lu\n", static_cast<unsigned long>(static_cast<uint32_t>(fp)));
  std::fprintf(stderr, "in use bytes     = %10lu\n", static_cast<unsigned long>(static_cast<uint32_t>(used)));
}

uint64_t apSpaceFootprint(apHEAP_SPACE *space) { return Space(space)->footprint; }
uint64_t apSpaceMaxFootprint(apHEAP_SPACE *space) { return Space(space)->maxFootprint; }
uint64_t apSpaceMaxFootprintOf(apHEAP_SPACE *space) { return Space(space)->maxFootprint; }

uint64_t apSpaceSystemBytes(apHEAP_SPACE *space) {
  apHEAP_SPACE *m = Space(space);
  if (!IsInitialized(m)) return 0;
  uint64_t total = 0;
  for (SEGMENT *s = &m->seg; s; s = s->next) total += s->size;
  return total;
}

size_t apSpaceUsableSize(const void *block) {
  if (!block) return 0;
  const CHUNK *p = MemToChunk(block);
  return CInUse(p) ? ChunkSize(p) - OverheadFor(p) : 0;
}

int apSpaceSetParam(int param, size_t value) {
  InitParams();
  switch (param) {
    case apSPACE_PARAM_TRIM_THRESHOLD:
      s_params.trimThreshold = value;
      return 1;
    case apSPACE_PARAM_GRANULARITY:
      if (value >= s_params.pageSize && (value & (value - 1)) == 0) {
        s_params.granularity = value;
        return 1;
      }
      return 0;
    case apSPACE_PARAM_MMAP_THRESHOLD:
      s_params.mmapThreshold = value;
      return 1;
    default:
      return 0;
  }
}

apHEAP_SPACE *apCreateSpace(size_t capacity, int) {
  InitParams();
  const size_t msize = PadRequest(sizeof(apHEAP_SPACE));
  if (capacity >= ~size_t{0} - (msize + kTopFootSize + s_params.pageSize)) return nullptr;
  const size_t rs = capacity == 0 ? s_params.granularity : capacity + kTopFootSize + msize;
  const size_t tsize = GranularityAlign(rs);
  char *tbase = SystemAlloc(tsize);
  if (!tbase) return nullptr;
  apHEAP_SPACE *m = InitUserState(tbase, tsize);
  m->seg.flags = kSegMapped;
  return m;
}

apHEAP_SPACE *apCreateSpaceWithBase(void *base, size_t capacity) {
  InitParams();
  const size_t msize = PadRequest(sizeof(apHEAP_SPACE));
  if (!base || capacity <= msize + kTopFootSize || capacity >= ~size_t{0} - (msize + kTopFootSize + s_params.pageSize))
    return nullptr;
  apHEAP_SPACE *m = InitUserState(static_cast<char *>(base), capacity);
  m->seg.flags = kSegExtern;
  return m;
}

size_t apDestroySpace(apHEAP_SPACE *space) {
  if (!space) return 0;
  size_t freed = 0;
  SEGMENT *sp = &space->seg;
  while (sp) {
    char *base = sp->base;
    const size_t size = sp->size;
    const uint32_t flags = sp->flags;
    sp = sp->next;  // read before the region holding it goes
    if ((flags & kSegMapped) && !(flags & kSegExtern) && SystemRelease(base, size)) freed += size;
  }
  return freed;
}

void apSpaceMarkFirstSegmentMapped(apHEAP_SPACE *space) {
  if (space) space->seg.flags |= kSegMapped;
}

void apSpaceWalkUsed(apHEAP_SPACE *space, void *context, apSPACE_WALK_USED callback) {
  apHEAP_SPACE *m = Space(space);
  WalkChunks(m, [&](SEGMENT *, CHUNK *q) {
    if (CInUse(q)) callback(context, ChunkToMem(q), static_cast<uint32_t>(ChunkSize(q) - 16), ChunkToMem(q));
  });
}

void apSpaceWalkAll(apHEAP_SPACE *space, void *context, apSPACE_WALK_ALL callback) {
  apHEAP_SPACE *m = Space(space);
  if (!IsInitialized(m)) return;
  for (SEGMENT *s = &m->seg; s; s = s->next) callback(context, s->base, static_cast<uint32_t>(s->size), 2);
  WalkChunks(m, [&](SEGMENT *, CHUNK *q) {
    callback(context, &q->head, static_cast<uint32_t>(ChunkSize(q)), CInUse(q) ? 0 : 1);
  });
}

void apDumpFreeChunks() {
  apHEAP_SPACE *m = Space(nullptr);
  CheckState(m, true);
  if (IsInitialized(m)) {
    WalkChunks(m, [&](SEGMENT *, CHUNK *q) {
      if (!CInUse(q)) std::fprintf(stderr, "size = %ld\n", static_cast<long>(ChunkSize(q)));
    });
    std::fprintf(stderr, "size = %ld\n", static_cast<long>(m->topSize + kTopFootSize));
  }
  apSpacePrintStats(nullptr);
}

void apSpaceCheckState(apHEAP_SPACE *space, bool full) { CheckState(Space(space), full); }

uint64_t apSpaceChunkHead(const void *block) { return MemToChunk(block)->head; }
void apSpaceDamaged(const char *what) { HeapDamaged(what); }
static_assert(apSPACE_PINUSE_BIT == PINUSE && apSPACE_CINUSE_BIT == CINUSE, "head flags");
bool apSpaceIsMappedBlock(const void *block) { return IsMmapped(MemToChunk(block)); }
uintptr_t apSpaceLeastAddress(apHEAP_SPACE *space) {
  return reinterpret_cast<uintptr_t>(Space(space)->leastAddr);
}

// ---------------------------------------------------------------------------
// Chunk notes
// ---------------------------------------------------------------------------

constexpr size_t kNoteOffset = 64;  // past the links of a tree chunk

uint16_t apNoteChecksum(const void *bytes, size_t length) {
  uint32_t sum = 0xDEAD;
  const unsigned char *b = static_cast<const unsigned char *>(bytes);
  const size_t words = length / 2 >= 1 ? length / 2 - 1 : 0;
  for (size_t i = 0; i < words; ++i) {
    uint16_t w;
    std::memcpy(&w, b + 2 * i, 2);
    sum += w;
  }
  return static_cast<uint16_t>(sum);
}

bool apChunkStoreNote(void *chunk, const void *source, size_t length) {
  if (!chunk || length < 2) return false;
  const size_t size = ChunkSize(chunk);
  if (size < kNoteOffset || size - kNoteOffset < length) return false;
  char *body = static_cast<char *>(chunk) + kNoteOffset;
  std::memcpy(body, source, length - 2);
  const uint16_t sum = apNoteChecksum(body, length);
  std::memcpy(body + length - 2, &sum, 2);
  return true;
}

bool apChunkLoadNote(void *chunkHead, void *destination, size_t length) {
  if (!chunkHead || length < 2) return false;
  char *chunk = static_cast<char *>(chunkHead) - kSizeT;
  const size_t size = ChunkSize(chunk);
  if (size < kNoteOffset || size - kNoteOffset < length) return false;
  const char *body = chunk + kNoteOffset;
  uint16_t stored;
  std::memcpy(&stored, body + length - 2, 2);
  if (apNoteChecksum(body, length) != stored) return false;
  std::memcpy(destination, body, length - 2);
  return true;
}

// ---------------------------------------------------------------------------
// Segment addition
// ---------------------------------------------------------------------------

void apHeapAddSegment(apHEAP_SPACE *space, void *base, size_t size, uint32_t flags) {
  AddSegment(Space(space), static_cast<char *>(base), size, flags);
}
static_assert(apHEAP_SEGMENT_MAPPED == kSegMapped && apHEAP_SEGMENT_EXTERNAL == kSegExtern, "segment flags");
