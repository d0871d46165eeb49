// dsHASH_MAP<K, V>: the engine's associative container, a chained hash table
// with prime bucket counts (17, 71, 293, ... growing by four while small and
// by two from 10,000 buckets on, keeping the load at most one half) whose
// nodes come from per-map blocks of 16 and are recycled through a free list.
// Rehashing relinks nodes without copying keys or values, so a node's key and
// value never move while the node lives.
//
// Keys are hashed by dsHashKey(key) (ds_hash.h; a key type adds its own
// overload) and compared with ==.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "common/ds/ds_array.h"
#include "common/ds/ds_hash.h"

/*
  dsHASH_NODE_POOL: the untyped node supply of one map: blocks of 16 nodes,
  a free list linked through each node's first word. Blocks are given back
  only by FreeAll.
*/
struct dsHASH_NODE_POOL {
  int32_t nodesPerBlock = 0;
  dsARRAY<void *> blocks;
  void *freeList = nullptr;

  // A zero-filled node of nodeSize bytes.
  void *Alloc(size_t nodeSize);
  void Release(void *node) {
    *static_cast<void **>(node) = freeList;
    freeList = node;
  }
  void FreeAll();
};

template <typename K, typename V> class dsHASH_MAP {
public:
  struct NODE {
    NODE *next;
    K key;
    V value;
  };

  /*
    Position: a node of the map and its bucket; also the iterator. The end
    position is {null, null, 0}.
  */
  struct Position {
    dsHASH_MAP *map = nullptr;
    NODE *node = nullptr;
    uint32_t bucket = 0;

    bool IsEnd() const { return node == nullptr; }
    explicit operator bool() const { return node != nullptr; }
    const K &Key() const { return node->key; }
    V &Value() const { return node->value; }
    NODE &operator*() const { return *node; }
    NODE *operator->() const { return node; }
    bool operator==(const Position &o) const { return node == o.node; }
    bool operator!=(const Position &o) const { return node != o.node; }
    Position &operator++() {
      if (node->next) {
        node = node->next;
        return *this;
      }
      *this = map->FirstFrom(bucket + 1);
      return *this;
    }
  };

  struct InsertResult {
    Position pos;
    bool existed;
  };

  dsHASH_MAP() = default;
  dsHASH_MAP(const dsHASH_MAP &other) { CopyFrom(other); }
  dsHASH_MAP(dsHASH_MAP &&other) noexcept { Steal(other); }
  dsHASH_MAP &operator=(const dsHASH_MAP &other) {
    if (this != &other) {
      Clear();
      CopyFrom(other);
    }
    return *this;
  }
  dsHASH_MAP &operator=(dsHASH_MAP &&other) noexcept {
    if (this != &other) {
      Clear();
      Steal(other);
    }
    return *this;
  }
  ~dsHASH_MAP() { Clear(); }

  // Access
  int32_t Count() const { return m_count; }
  int32_t BucketCount() const { return m_buckets.Length(); }
  Position begin() const { return FirstFrom(0); }
  Position end() const { return Position(); }

  // Lookup: the node with an equal key, or the end position. Never creates buckets.
  Position Find(const K &key) const {
    if (m_buckets.Length() == 0) return Position();
    uint32_t b = BucketOf(key);
    for (NODE *n = m_buckets[int32_t(b)]; n; n = n->next)
      if (n->key == key) return Position{Self(), n, b};
    return Position();
  }
  V *FindValue(const K &key) const {
    Position p = Find(key);
    return p.node ? &p.node->value : nullptr;
  }

  // Insertion
  // An existing node gets the value assigned; a missing key is appended to
  // its chain (a new head when the bucket is empty, with no load check then).
  InsertResult FindOrInsertNode(const K &key, const V &value) {
    if (m_buckets.Length() == 0) InitBuckets();
    uint32_t b = BucketOf(key);
    NODE *head = m_buckets[int32_t(b)];
    if (!head) {
      ++m_count;
      NODE *n = NewNode(key, value);
      m_buckets[int32_t(b)] = n;
      return {Position{this, n, b}, false};
    }
    NODE *last = head;
    for (NODE *n = head; n; n = n->next) {
      if (n->key == key) {
        n->value = value;
        return {Position{this, n, b}, true};
      }
      last = n;
    }
    ++m_count;
    NODE *n = NewNode(key, value);
    last->next = n;
    if (CheckLoad()) b = BucketOf(key);
    return {Position{this, n, b}, false};
  }

  // The existing node, or a new one (as the head of its bucket) with a
  // value-initialised value.
  Position FindOrAdd(const K &key) {
    Position p = Find(key);
    if (p.node) return p;
    return LinkNewHead(key, nullptr);
  }

  // A new node for a key the caller knows to be absent (no search).
  Position AddNew(const K &key, const V &value) { return LinkNewHead(key, &value); }

  // Removal
  void Remove(const K &key) {
    if (m_buckets.Length() == 0) return;
    uint32_t b = BucketOf(key);
    for (NODE **link = &m_buckets[int32_t(b)]; *link; link = &(*link)->next) {
      if ((*link)->key == key) {
        NODE *n = *link;
        *link = n->next;
        --m_count;
        DestroyNode(n);
        return;
      }
    }
  }
  // Removes the node at pos; returns the position after it (end when the
  // node is not in its bucket).
  Position Remove(const Position &pos) {
    if (!pos.node || m_buckets.Length() == 0 || pos.bucket >= uint32_t(m_buckets.Length())) return Position();
    uint32_t b = pos.bucket;
    for (NODE **link = &m_buckets[int32_t(b)]; *link; link = &(*link)->next) {
      if (*link == pos.node) {
        NODE *n = *link;
        NODE *next = n->next;
        *link = next;
        --m_count;
        DestroyNode(n);
        return next ? Position{this, next, b} : FirstFrom(b + 1);
      }
    }
    return Position();
  }

  // Destroys every node and gives back all memory of the map.
  void Clear() {
    for (int32_t b = 0; b < m_buckets.Length(); ++b) {
      NODE *n = m_buckets[b];
      while (n) {
        NODE *next = n->next;
        DestroyNode(n);
        n = next;
      }
    }
    m_count = 0;
    m_pool.FreeAll();
    m_buckets.Free();
  }

  // Sizing
  // Rebuilds the buckets with a prime count >= n, relinking every node at
  // the head of its new bucket.
  void Rehash(int32_t n) {
    if (!dsIsPrime(n)) n = dsNextPrime(n);
    dsARRAY<NODE *> fresh;
    fresh.Resize(n, nullptr);
    for (int32_t b = 0; b < m_buckets.Length(); ++b) {
      NODE *node = m_buckets[b];
      while (node) {
        NODE *next = node->next;
        uint32_t nb = dsHashKey(node->key) % uint32_t(n);
        node->next = fresh[int32_t(nb)];
        fresh[int32_t(nb)] = node;
        node = next;
      }
    }
    m_buckets = static_cast<dsARRAY<NODE *> &&>(fresh);
  }
  // Grows the buckets when more than half full; true when it rehashed.
  bool CheckLoad() {
    int32_t buckets = m_buckets.Length();
    if (buckets == 0) {
      Rehash(17);
      return true;
    }
    if (int64_t(buckets) >= 2 * int64_t(m_count)) return false;
    int64_t target = buckets < 10000 ? 4 * int64_t(buckets) : 2 * int64_t(buckets);
    Rehash(target > INT32_MAX ? INT32_MAX : int32_t(target));
    return true;
  }
  // A zero-filled node from the pool.
  NODE *AllocNode() { return static_cast<NODE *>(m_pool.Alloc(sizeof(NODE))); }

  // The first node at or after bucket b (end when none); used by iteration.
  Position FirstFrom(uint32_t b) const {
    for (; b < uint32_t(m_buckets.Length()); ++b)
      if (m_buckets[int32_t(b)]) return Position{Self(), m_buckets[int32_t(b)], b};
    return Position();
  }

private:
  dsHASH_MAP *Self() const { return const_cast<dsHASH_MAP *>(this); }
  uint32_t BucketOf(const K &key) const { return dsHashKey(key) % uint32_t(m_buckets.Length()); }
  void InitBuckets() { m_buckets.Resize(17, nullptr); }

  NODE *NewNode(const K &key, const V &value) {
    NODE *n = AllocNode();
    new (&n->key) K(key);
    new (&n->value) V(value);
    return n;
  }
  void DestroyNode(NODE *n) {
    n->value.~V();
    n->key.~K();
    m_pool.Release(n);
  }
  Position LinkNewHead(const K &key, const V *value) {
    if (m_buckets.Length() == 0) InitBuckets();
    ++m_count;
    NODE *n = AllocNode();
    new (&n->key) K(key);
    if (value) new (&n->value) V(*value);
    else new (&n->value) V();
    uint32_t b = BucketOf(key);
    n->next = m_buckets[int32_t(b)];
    m_buckets[int32_t(b)] = n;
    if (CheckLoad()) b = BucketOf(key);
    return Position{this, n, b};
  }
  void CopyFrom(const dsHASH_MAP &other) {
    // An empty source leaves this map without buckets rather than with a
    // 2-bucket table that the first insertion would have to grow again.
    if (other.BucketCount() > 0) Rehash(other.BucketCount());
    for (Position p = other.begin(); p.node; ++p) FindOrInsertNode(p.node->key, p.node->value);
  }
  void Steal(dsHASH_MAP &other) {
    m_count = other.m_count;
    m_buckets = static_cast<dsARRAY<NODE *> &&>(other.m_buckets);
    m_pool.nodesPerBlock = other.m_pool.nodesPerBlock;
    m_pool.blocks = static_cast<dsARRAY<void *> &&>(other.m_pool.blocks);
    m_pool.freeList = other.m_pool.freeList;
    other.m_count = 0;
    other.m_pool.nodesPerBlock = 0;
    other.m_pool.freeList = nullptr;
  }

  int32_t m_count = 0;
  dsARRAY<NODE *> m_buckets;
  dsHASH_NODE_POOL m_pool;
};
