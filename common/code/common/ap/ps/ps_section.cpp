// psSECTION: section nodes, their shared tree records and reference counts,
// key paths, lookup through inheritance, storing, removing, merging, cloning.
#include "common/ap/ps/ps_section.h"

#include <algorithm>
#include <cstring>

#include "common/ap/ps/ps_iterator.h"
#include "common/ap/ps/ps_section_node.h"
#include "common/ds/ds_pool_allocator.h"

// ---------------------------------------------------------------------------
// Nodes and tree records
// ---------------------------------------------------------------------------

namespace {

// Walks through parent links and owners are recursive; a sheet whose parent
// links form a loop (a names b, b names a) would otherwise recurse until the
// stack is gone, and loops through several links would branch without end.
// Past this depth, or after this many sections visited, a walk gives up and
// finds nothing.
constexpr int32_t kMaxWalkDepth = 256;
constexpr int32_t kMaxWalkVisits = 65536;

struct psWALK {
  int32_t visits = 0;
  bool Enter(int32_t depth) { return depth <= kMaxWalkDepth && ++visits <= kMaxWalkVisits; }
};

psSECTION_TREE *NewTree(psSECTION_NODE *root, uint8_t flags) {
  psSECTION_TREE *t = new psSECTION_TREE();
  t->count = 0;
  t->root = root;
  t->flags = flags;
  return t;
}

void AddToTree(psSECTION_NODE *n, psSECTION_TREE *t) {
  n->tree = t;
  n->treeIndex = t->nodes.Length();
  t->nodes.Add(n);
}

void RemoveFromTree(psSECTION_NODE *n) {
  dsARRAY<psSECTION_NODE *> &nodes = n->tree->nodes;
  int32_t i = n->treeIndex;
  psSECTION_NODE *last = nodes.Back();
  nodes[i] = last;
  last->treeIndex = i;
  nodes.RemoveAt(nodes.Length() - 1);
}

// Section nodes are many and small: they come from a pool of their own,
// created on first use and never torn down (trees may outlive any order).
[[maybe_unused]] dsPOOL_ALLOCATOR &NodePool() {
  static dsPOOL_ALLOCATOR *pool = new dsPOOL_ALLOCATOR();
  return *pool;
}

// Sanitizer builds take nodes from the sanitizer's heap instead, so that a
// tree that is never freed, or a node used after its tree went, is reported.
void *AllocNode() {
#ifdef QDM_SANITIZE
  return ::operator new(sizeof(psSECTION_NODE));
#else
  return NodePool().Alloc(static_cast<int32_t>(sizeof(psSECTION_NODE)), 8);
#endif
}

void FreeNode(psSECTION_NODE *n) {
  n->~psSECTION_NODE();
#ifdef QDM_SANITIZE
  ::operator delete(n);
#else
  NodePool().Free(n, static_cast<int32_t>(sizeof(psSECTION_NODE)), 8);
#endif
}

psSECTION_NODE *NewNode() {
  psSECTION_NODE *n = new (AllocNode()) psSECTION_NODE();
  n->refCount = 1;
  n->owner = nullptr;
  n->flags = 0;
  n->heldRefs = 0;
  // The one reference is the creator's handle: the count is exact from birth.
  psSECTION_TREE *t = NewTree(n, 0);
  t->count = 1;
  AddToTree(n, t);
  return n;
}

// A section held by an entry value, or null.
psSECTION_NODE *EntrySection(const psENTRY &e) {
  if (!e.value.IsType(psTypePsSection())) return nullptr;
  return e.value.As<psSECTION>().Node();
}

void Recount(psSECTION_TREE *t) {
  if (!(t->flags & psTREE_RECOUNT)) return;
  t->flags &= static_cast<uint8_t>(~psTREE_RECOUNT);
  int32_t sum = 0;
  for (psSECTION_NODE *n : t->nodes) {
    sum += n->refCount;
    for (psSECTION_NODE *p : n->parents)
      if (p->tree == t) --sum;
    for (const psENTRY &e : n->entries) {
      psSECTION_NODE *held = EntrySection(e);
      if (held && held->tree == t) --sum;
    }
  }
  t->count = sum;
}

void ReleaseNode(psSECTION_NODE *n);

void DestroyTree(psSECTION_TREE *t) {
  t->flags |= psTREE_DESTROYING;
  // Every node stays allocated until the last step, so a release that comes
  // back into this tree from another one still finds its record and returns.
  dsARRAY<psSECTION_NODE *> nodes = static_cast<dsARRAY<psSECTION_NODE *> &&>(t->nodes);
  for (psSECTION_NODE *n : nodes) {
    for (psSECTION_NODE *p : n->parents) {
      if (p->tree == t) continue;
      --p->heldRefs;
      ReleaseNode(p);
    }
    n->parents.Free();
  }
  for (psSECTION_NODE *n : nodes) {
    for (psENTRY &e : n->entries) {
      psSECTION_NODE *held = EntrySection(e);
      if (!held) continue;
      if (held->tree == t)
        e.value.Forget();
      else
        --held->heldRefs;  // released with the entries below
    }
  }
  for (psSECTION_NODE *n : nodes) n->entries.Free();
  for (psSECTION_NODE *n : nodes) FreeNode(n);
  delete t;
}

void AddRefNode(psSECTION_NODE *n) {
  ++n->refCount;
  ++n->tree->count;
}

void ReleaseNode(psSECTION_NODE *n) {
  psSECTION_TREE *t = n->tree;
  if (t->flags & psTREE_DESTROYING) return;
  Recount(t);
  --n->refCount;
  if (--t->count <= 0) DestroyTree(t);
}

// An entry or link of node n now holds x. Inside one tree that reference
// does not count as an outside one, so the tree's count gives it back.
void HeldBy(psSECTION_NODE *x, const psSECTION_NODE *n) {
  ++x->heldRefs;
  if (x->tree == n->tree) --x->tree->count;
}

// An entry or link of node n lets go of x; called before the reference is
// released, which then balances the count again.
void UnheldBy(psSECTION_NODE *x, const psSECTION_NODE *n) {
  --x->heldRefs;
  if (x->tree == n->tree) {
    Recount(x->tree);
    ++x->tree->count;
  }
}

bool IsBelow(const psSECTION_NODE *x, const psSECTION_NODE *n) {
  for (; x; x = x->owner)
    if (x == n) return true;
  return false;
}

// Adds the whole tree `from` to the count of `to`, exactly when that can be
// shown without walking `to`: the only held references into `from` from
// outside must be the ones the caller knows of (the owner's new entry).
// Otherwise `to` is left to be recounted on its next release.
void MergeCount(psSECTION_TREE *from, psSECTION_TREE *to, int32_t knownHeldFromTo) {
  if (to->flags & psTREE_RECOUNT) return;
  Recount(from);
  int32_t held = 0, internal = 0, intoTo = 0;
  for (psSECTION_NODE *x : from->nodes) {
    held += x->heldRefs;
    for (psSECTION_NODE *p : x->parents) {
      if (p->tree == from) ++internal;
      else if (p->tree == to) ++intoTo;
    }
    for (const psENTRY &e : x->entries) {
      psSECTION_NODE *h = EntrySection(e);
      if (!h) continue;
      if (h->tree == from) ++internal;
      else if (h->tree == to) ++intoTo;
    }
  }
  if (held - internal != knownHeldFromTo) {
    to->flags |= psTREE_RECOUNT;
    return;
  }
  // References between the two trees stop counting as outside ones.
  to->count += from->count - knownHeldFromTo - intoTo;
}

// ownerHolds: the owner's entry holding n was just stored (and counted).
void SetOwnerNode(psSECTION_NODE *n, psSECTION_NODE *owner, bool ownerHolds = false) {
  if (n->owner == owner) return;
  if (IsBelow(owner, n)) return;  // the owner lies below this node: a cycle
  psSECTION_TREE *oldTree = n->tree;
  n->owner = owner;
  psSECTION_TREE *newTree = owner ? owner->tree : NewTree(n, 0);
  if (oldTree == newTree) return;  // ownership inside one tree changes no count
  if (oldTree->root == n) {
    // The whole tree moves.
    if (owner)
      MergeCount(oldTree, newTree, ownerHolds ? 1 : 0);
    else
      newTree->flags |= psTREE_RECOUNT;
    for (psSECTION_NODE *x : oldTree->nodes) AddToTree(x, newTree);
    delete oldTree;
    return;
  } else {
    // The node and every node owned through it move; the rest stays.
    dsARRAY<psSECTION_NODE *> moving;
    for (psSECTION_NODE *x : oldTree->nodes)
      if (IsBelow(x, n)) moving.Add(x);
    for (psSECTION_NODE *x : moving) {
      RemoveFromTree(x);
      AddToTree(x, newTree);
    }
    oldTree->flags |= psTREE_RECOUNT;
  }
  newTree->flags |= psTREE_RECOUNT;
}

// ---------------------------------------------------------------------------
// Key lookup inside one section
// ---------------------------------------------------------------------------

void SortIndexNode(psSECTION_NODE *n) {
  int32_t count = n->entries.Length();
  // Sort slots ordered by the key's interned address; up to 256 entries the
  // scratch lives on the stack.
  int32_t local[256];
  dsARRAY<int32_t> heap;
  int32_t *slots = local;
  if (count > 256) {
    heap.Resize(count);
    slots = heap.Begin();
  }
  for (int32_t i = 0; i < count; ++i) slots[i] = i;
  const psENTRY *entries = n->entries.Begin();
  std::sort(slots, slots + count, [entries](int32_t a, int32_t b) {
    return entries[a].key.CStr() < entries[b].key.CStr();
  });
  for (int32_t i = 0; i < count; ++i) n->entries[i].sortSlot = slots[i];
  n->flags &= static_cast<uint8_t>(~psNODE_SORT_STALE);
}

int32_t FindEntry(psSECTION_NODE *n, dsSTRID key) {
  int32_t count = n->entries.Length();
  if (n->flags & psNODE_LINEAR) {
    for (int32_t i = count - 1; i >= 0; --i)
      if (n->entries[i].key == key) return i;
    return -1;
  }
  if (n->flags & psNODE_SORT_STALE) SortIndexNode(n);
  const char *k = key.CStr();
  int32_t lo = 0, hi = count - 1;
  while (lo <= hi) {
    int32_t mid = (lo + hi) / 2;
    int32_t idx = n->entries[mid].sortSlot;
    const char *mk = n->entries[idx].key.CStr();
    if (mk == k) return idx;
    if (mk < k)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

int32_t FindPrefix(psSECTION_NODE *n, const dsSTRING &prefix) {
  for (int32_t i = n->entries.Length() - 1; i >= 0; --i)
    if (strncmp(n->entries[i].key.CStr(), prefix.CStr(), static_cast<size_t>(prefix.Length())) == 0) return i;
  return -1;
}

void ResetSortSlots(psSECTION_NODE *n) {
  for (int32_t i = 0; i < n->entries.Length(); ++i) n->entries[i].sortSlot = i;
  n->flags |= psNODE_SORT_STALE;
}

void RemoveAtNode(psSECTION_NODE *n, int32_t index) {
  psSECTION_NODE *child = EntrySection(n->entries[index]);
  if (child && child->owner == n) SetOwnerNode(child, nullptr);
  if (child) UnheldBy(child, n);
  // Take the value out before releasing it, so that a release that reaches
  // back into this node sees the entry gone.
  psVALUE old = static_cast<psVALUE &&>(n->entries[index].value);
  n->entries.RemoveAt(index);
  ResetSortSlots(n);
  old.Reset();
}

// Appends an entry; the store rules of SetValue's last step.
bool StoreEntry(psSECTION_NODE *n, dsSTRID key, const psVALUE &value, uint32_t storeFlags) {
  if (key.IsSet() && !(storeFlags & psSTORE_APPEND)) {
    int32_t idx = FindEntry(n, key);
    if (idx >= 0) {
      if (!(storeFlags & psSTORE_REPLACE)) return false;
      RemoveAtNode(n, idx);
    }
  }
  psENTRY e;
  e.key = key;
  e.value = value;
  e.sortSlot = n->entries.Length();
  psENTRY &stored = n->entries.Add(static_cast<psENTRY &&>(e));
  n->flags |= psNODE_SORT_STALE;
  psSECTION_NODE *child = EntrySection(stored);
  if (child) {
    HeldBy(child, n);
    SetOwnerNode(child, n, true);
    child->name = key;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Key paths
// ---------------------------------------------------------------------------

// Components kept last first, so that Find can push owner names in front of
// the remaining path by appending.
struct psKEY_PATH {
  dsSTRID ids[psKEY_PATH_MAX];
  int32_t count = 0;
  bool prefix = false;
  dsSTRING prefixText;
};

enum psPATH_RESULT { psPATH_OK, psPATH_INVALID, psPATH_UNKNOWN };

psPATH_RESULT SplitPath(const char *path, bool findOnly, bool prefix, psKEY_PATH &kp) {
  kp.count = 0;
  kp.prefix = prefix;
  if (!path) return psPATH_INVALID;
  dsSTRID comps[psKEY_PATH_MAX];
  int32_t n = 0;
  bool unknown = false;
  const char *p = path;
  for (;;) {
    const char *dot = strchr(p, '.');
    int32_t len = dot ? static_cast<int32_t>(dot - p) : static_cast<int32_t>(strlen(p));
    if (n == psKEY_PATH_MAX) return psPATH_INVALID;
    bool last = dot == nullptr;
    if (last && prefix) {
      kp.prefixText = dsSTRING(p, len);
      comps[n++] = dsSTRID();
    } else {
      if (len == 0) return psPATH_INVALID;
      dsSTRING text(p, len);
      dsSTRID id = dsStrIdFromCStr(text.CStr(), findOnly);
      if (!id.IsSet()) unknown = true;
      comps[n++] = id;
    }
    if (last) break;
    p = dot + 1;
  }
  if (unknown) return psPATH_UNKNOWN;
  for (int32_t i = 0; i < n; ++i) kp.ids[i] = comps[n - 1 - i];
  kp.count = n;
  return psPATH_OK;
}

// Find's walk: remaining path is kp.ids[0..k), its first component ids[k-1].
const psVALUE *FindIn(psSECTION_NODE *n, psKEY_PATH &kp, int32_t k, uint32_t flags, bool ownerPass,
                      int32_t depth, psWALK &walk) {
  if (!walk.Enter(depth)) return nullptr;
  if (!(flags & psLOOKUP_SKIP_OWN) && !ownerPass) {
    bool last = k == 1;
    int32_t idx = (last && kp.prefix) ? FindPrefix(n, kp.prefixText) : FindEntry(n, kp.ids[k - 1]);
    if (idx >= 0) {
      const psVALUE &v = n->entries[idx].value;
      if (last) return &v;
      psSECTION_NODE *child = EntrySection(n->entries[idx]);
      if (child) {
        const psVALUE *hit = FindIn(child, kp, k - 1, flags, false, depth + 1, walk);
        if (hit) return hit;
      }
    }
  }
  if (flags & psLOOKUP_NO_INHERIT) return nullptr;
  if (!(n->flags & psNODE_IGNORE_PARENTS)) {
    for (int32_t i = n->parents.Length() - 1; i >= 0; --i) {
      const psVALUE *hit = FindIn(n->parents[i], kp, k, flags & ~psLOOKUP_SKIP_OWN, false, depth + 1, walk);
      if (hit) return hit;
    }
  }
  if (!(flags & psLOOKUP_NO_OWNER) && !(n->flags & psNODE_NO_PARENT) && n->owner && k < psKEY_PATH_MAX) {
    kp.ids[k] = n->name;
    const psVALUE *hit = FindIn(n->owner, kp, k + 1, flags, true, depth + 1, walk);
    if (hit) return hit;
  }
  return nullptr;
}

// Find's walk with the path used up: every section where it would look the
// last component up is collected.
void CollectIn(psSECTION_NODE *n, psKEY_PATH &kp, int32_t k, uint32_t flags, bool ownerPass, int32_t depth,
               dsARRAY<psSECTION> &out, psWALK &walk) {
  if (!walk.Enter(depth)) return;
  if (!(flags & psLOOKUP_SKIP_OWN) && !ownerPass) {
    if (k == 0) {
      out.Add(psSECTION::FromNode(n));
    } else {
      int32_t idx = FindEntry(n, kp.ids[k - 1]);
      psSECTION_NODE *child = idx >= 0 ? EntrySection(n->entries[idx]) : nullptr;
      if (child) CollectIn(child, kp, k - 1, flags, false, depth + 1, out, walk);
    }
  }
  if (flags & psLOOKUP_NO_INHERIT) return;
  if (!(n->flags & psNODE_IGNORE_PARENTS)) {
    for (int32_t i = n->parents.Length() - 1; i >= 0; --i)
      CollectIn(n->parents[i], kp, k, flags & ~psLOOKUP_SKIP_OWN, false, depth + 1, out, walk);
  }
  if (!(flags & psLOOKUP_NO_OWNER) && !(n->flags & psNODE_NO_PARENT) && n->owner && k < psKEY_PATH_MAX) {
    kp.ids[k] = n->name;
    CollectIn(n->owner, kp, k + 1, flags, true, depth + 1, out, walk);
  }
}

bool IsEmptyWithParentsNode(psSECTION_NODE *n, int32_t depth, psWALK &walk) {
  if (!walk.Enter(depth)) return true;
  if (n->entries.Length() > 0) return false;
  for (psSECTION_NODE *p : n->parents)
    if (!IsEmptyWithParentsNode(p, depth + 1, walk)) return false;
  return true;
}

void AppendPath(const psSECTION_NODE *n, dsSTRING &out) {
  if (n->owner) {
    AppendPath(n->owner, out);
    out += ".";
  }
  out += n->name.CStr();
}

psSECTION_NODE *CloneNode(psSECTION_NODE *src) {
  psSECTION_NODE *n = NewNode();
  n->name = src->name;
  n->flags = src->flags;
  for (psSECTION_NODE *p : src->parents) {
    AddRefNode(p);
    HeldBy(p, n);
    n->parents.Add(p);
  }
  n->entries.Reserve(src->entries.Length());
  for (const psENTRY &e : src->entries) {
    psENTRY copy;
    copy.key = e.key;
    copy.sortSlot = e.sortSlot;
    psSECTION_NODE *child = EntrySection(e);
    if (child && child->owner == src) {
      copy.value = psVALUE::FromSection(psSECTION::Adopt(CloneNode(child)));
      psENTRY &stored = n->entries.Add(static_cast<psENTRY &&>(copy));
      psSECTION_NODE *c = EntrySection(stored);
      HeldBy(c, n);
      SetOwnerNode(c, n, true);
    } else {
      copy.value = e.value;
      if (child) HeldBy(child, n);
      n->entries.Add(static_cast<psENTRY &&>(copy));
    }
  }
  return n;
}

}  // namespace

void psCollectLookupSections(const psSECTION &section, uint32_t flags, dsARRAY<psSECTION> &out) {
  if (section.IsNull()) return;
  psKEY_PATH kp;
  psWALK walk;
  CollectIn(section.Node(), kp, 0, flags, false, 0, out, walk);
}

// ---------------------------------------------------------------------------
// psSECTION: lifetime
// ---------------------------------------------------------------------------

psSECTION::psSECTION(const psSECTION &other) : m_node(other.m_node) {
  if (m_node) AddRefNode(m_node);
}

psSECTION &psSECTION::operator=(const psSECTION &other) {
  if (m_node == other.m_node) return *this;
  psSECTION_NODE *n = other.m_node;
  if (n) AddRefNode(n);
  Release();
  m_node = n;
  return *this;
}

psSECTION &psSECTION::operator=(psSECTION &&other) noexcept {
  if (this == &other) return *this;
  Release();
  m_node = other.m_node;
  other.m_node = nullptr;
  return *this;
}

psSECTION psSECTION::FromNode(psSECTION_NODE *node) {
  psSECTION s;
  if (node) {
    AddRefNode(node);
    s.m_node = node;
  }
  return s;
}

psSECTION psSECTION::Adopt(psSECTION_NODE *node) {
  psSECTION s;
  s.m_node = node;
  return s;
}

void psSECTION::Create() {
  Release();
  m_node = NewNode();
}

void psSECTION::Release() {
  psSECTION_NODE *n = m_node;
  m_node = nullptr;
  if (n) ReleaseNode(n);
}

psSECTION psSECTION::Clone() const {
  psSECTION s;
  if (!m_node) return s;
  return Adopt(CloneNode(m_node));
}

bool psSECTION::IsEmpty() const { return !m_node || m_node->entries.Length() == 0; }

bool psSECTION::IsEmptyWithParents() const {
  psWALK walk;
  return !m_node || IsEmptyWithParentsNode(m_node, 0, walk);
}

// ---------------------------------------------------------------------------
// Name, path and owner
// ---------------------------------------------------------------------------

dsSTRID psSECTION::GetName() const { return m_node ? m_node->name : dsSTRID(); }

void psSECTION::SetName(const char *name) {
  if (!name) name = "";
  if (!m_node) {
    if (!*name) return;
    Create();
  }
  // '.' separates path components, so a name never holds one.
  dsSTRING text(name);
  text.Replace('.', '_');
  m_node->name = dsStrIdFromCStr(text.CStr(), false);
}

dsSTRING psSECTION::GetPath() const {
  dsSTRING out;
  if (m_node) AppendPath(m_node, out);
  return out;
}

psSECTION psSECTION::GetOwner() const { return FromNode(m_node ? m_node->owner : nullptr); }

void psSECTION::SetOwner(const psSECTION &owner) {
  if (m_node) SetOwnerNode(m_node, owner.m_node);
}

// ---------------------------------------------------------------------------
// Inheritance
// ---------------------------------------------------------------------------

void psSECTION::AddParent(const psSECTION &parent) {
  if (!parent.m_node) return;
  if (!m_node) Create();
  RemoveParent(parent);
  psSECTION_NODE *p = parent.m_node;
  // A link inside one tree does not keep that tree alive.
  AddRefNode(p);
  HeldBy(p, m_node);
  m_node->parents.Add(p);
}

void psSECTION::RemoveParent(const psSECTION &parent) {
  if (!m_node || !parent.m_node) return;
  for (int32_t i = 0; i < m_node->parents.Length(); ++i) {
    psSECTION_NODE *p = m_node->parents[i];
    if (p != parent.m_node) continue;
    m_node->parents.RemoveAt(i);
    UnheldBy(p, m_node);
    ReleaseNode(p);
    return;
  }
}

int32_t psSECTION::GetParentCount() const { return m_node ? m_node->parents.Length() : 0; }

psSECTION psSECTION::GetParentAt(int32_t index) const {
  if (!m_node || index < 0 || index >= m_node->parents.Length()) return psSECTION();
  return FromNode(m_node->parents[index]);
}

void psSECTION::SetIgnoreParents(bool on) {
  if (!m_node) Create();
  if (on)
    m_node->flags |= psNODE_IGNORE_PARENTS;
  else
    m_node->flags &= static_cast<uint8_t>(~psNODE_IGNORE_PARENTS);
}

void psSECTION::SetNoParent(bool on) {
  if (!m_node) Create();
  if (on)
    m_node->flags |= psNODE_NO_PARENT;
  else
    m_node->flags &= static_cast<uint8_t>(~psNODE_NO_PARENT);
}

bool psSECTION::GetIgnoreParents() const { return m_node && (m_node->flags & psNODE_IGNORE_PARENTS); }
bool psSECTION::GetNoParent() const { return m_node && (m_node->flags & psNODE_NO_PARENT); }

// ---------------------------------------------------------------------------
// Lookup mode and storage
// ---------------------------------------------------------------------------

void psSECTION::SetLookupMode(bool sorted) {
  if (!m_node) return;
  if (sorted) {
    m_node->flags |= psNODE_SORT_STALE;
    m_node->flags &= static_cast<uint8_t>(~psNODE_LINEAR);
  } else {
    m_node->flags |= psNODE_LINEAR;
    m_node->flags &= static_cast<uint8_t>(~psNODE_SORT_STALE);
  }
}

void psSECTION::SortIndex() {
  if (m_node) SortIndexNode(m_node);
}

void psSECTION::ShrinkToFit() {
  if (!m_node) return;
  if (m_node->parents.Length() == 0)
    m_node->parents.Free();
  else
    m_node->parents.Realloc(m_node->parents.Length(), dsARRAY<psSECTION_NODE *>::kElemInfo);
  if (m_node->entries.Length() == 0)
    m_node->entries.Free();
  else
    m_node->entries.Realloc(m_node->entries.Length(), dsARRAY<psENTRY>::kElemInfo);
}

// ---------------------------------------------------------------------------
// Entries by position
// ---------------------------------------------------------------------------

int32_t psSECTION::GetCount() const { return m_node ? m_node->entries.Length() : 0; }

dsSTRID psSECTION::GetKeyAt(int32_t index) const {
  if (!m_node || index < 0 || index >= m_node->entries.Length()) return dsSTRID();
  return m_node->entries[index].key;
}

const psVALUE &psSECTION::RefValueAt(int32_t index) const {
  static const psVALUE *empty = new psVALUE();
  if (!m_node || index < 0 || index >= m_node->entries.Length()) return *empty;
  return m_node->entries[index].value;
}

psVALUE psSECTION::GetValueAt(int32_t index) const { return RefValueAt(index); }

void psSECTION::SetValueAt(int32_t index, const psVALUE &value) {
  if (!m_node || index < 0 || index >= m_node->entries.Length()) return;
  psVALUE copy(value);
  psSECTION_NODE *child = EntrySection(m_node->entries[index]);
  if (child && child->owner == m_node) SetOwnerNode(child, nullptr);
  if (child) UnheldBy(child, m_node);
  psVALUE old = static_cast<psVALUE &&>(m_node->entries[index].value);
  m_node->entries[index].value = static_cast<psVALUE &&>(copy);
  if (psSECTION_NODE *held = EntrySection(m_node->entries[index])) HeldBy(held, m_node);
  old.Reset();
}

void psSECTION::RemoveAt(int32_t index) {
  if (!m_node || index < 0 || index >= m_node->entries.Length()) return;
  RemoveAtNode(m_node, index);
  if (m_node->entries.Length() == 0 && m_node->parents.Length() == 0) Release();
}

int32_t psSECTION::CheckIndex(int32_t index) const {
  if (!m_node) return 0;
  return (index >= 0 && index < m_node->entries.Length()) ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Paths
// ---------------------------------------------------------------------------

psVALUE psSECTION::Find(const char *path, uint32_t flags) const {
  if (!m_node) return psVALUE();
  psKEY_PATH kp;
  if (SplitPath(path, true, (flags & psLOOKUP_PREFIX) != 0, kp) != psPATH_OK) return psVALUE();
  psWALK walk;
  const psVALUE *hit = FindIn(m_node, kp, kp.count, flags, false, 0, walk);
  return hit ? *hit : psVALUE();
}

bool psSECTION::Has(const char *path, uint32_t flags) const { return !Find(path, flags).IsEmpty(); }

bool psSECTION::SetValue(const char *path, const psVALUE &value, uint32_t storeFlags, int32_t line) {
  (void)line;  // the parser passes the key's line; nothing keeps it
  if (!m_node) Create();
  // Hold a copy: value may live inside an entry this store replaces.
  psVALUE held(value);
  if (path && !*path) return StoreEntry(m_node, dsSTRID(), held, storeFlags);
  psKEY_PATH kp;
  if (SplitPath(path, false, false, kp) != psPATH_OK) return false;
  psSECTION cur = *this;
  for (int32_t k = kp.count; k > 1; --k) {
    dsSTRID key = kp.ids[k - 1];
    psSECTION_NODE *n = cur.m_node;
    int32_t idx = FindEntry(n, key);
    psSECTION next;
    if (idx >= 0) {
      psSECTION_NODE *child = EntrySection(n->entries[idx]);
      if (child) {
        next = FromNode(child);
      } else {
        RemoveAtNode(n, idx);
      }
    }
    if (next.IsNull()) {
      next.Create();
      if (!StoreEntry(n, key, psVALUE::FromSection(next), storeFlags)) return false;
    }
    cur = next;
  }
  return StoreEntry(cur.m_node, kp.ids[0], held, storeFlags);
}

bool psSECTION::SetKeyValue(const char *key, const psVALUE &value, uint32_t storeFlags) {
  if (!m_node) Create();
  psVALUE held(value);
  return StoreEntry(m_node, dsStrIdFromCStr(key ? key : "", false), held, storeFlags);
}

bool psSECTION::Remove(const char *path) {
  if (!m_node) return false;
  psKEY_PATH kp;
  if (SplitPath(path, true, false, kp) != psPATH_OK) return false;
  psSECTION_NODE *n = m_node;
  for (int32_t k = kp.count; k > 1; --k) {
    int32_t idx = FindEntry(n, kp.ids[k - 1]);
    if (idx < 0) return false;
    n = EntrySection(n->entries[idx]);
    if (!n) return false;
  }
  int32_t idx = FindEntry(n, kp.ids[0]);
  if (idx < 0) return false;
  psSECTION keep = FromNode(n);  // n stays valid while its entry goes
  RemoveAtNode(n, idx);
  keep.Release();
  if (m_node->entries.Length() == 0 && m_node->parents.Length() == 0) Release();
  return true;
}

void psSECTION::Merge(const psSECTION &other, uint32_t storeFlags) { MergeAt(other, storeFlags, 0); }

void psSECTION::MergeAt(const psSECTION &other, uint32_t storeFlags, int32_t depth) {
  if (!m_node) Create();
  if (!other.m_node) return;
  // Entries may hold sections that hold them back (code can store a section
  // inside itself); such a merge stops at this depth instead of recursing
  // until the stack is gone.
  if (depth > kMaxWalkDepth) return;
  psSECTION src = other;  // keeps the source alive whatever the stores release
  int32_t count = src.m_node->entries.Length();
  for (int32_t i = 0; i < count && i < src.m_node->entries.Length(); ++i) {
    dsSTRID key = src.m_node->entries[i].key;
    psVALUE value = src.m_node->entries[i].value;
    psSECTION_NODE *srcChild = EntrySection(src.m_node->entries[i]);
    if (srcChild) {
      int32_t idx = key.IsSet() ? FindEntry(m_node, key) : -1;
      if (idx < 0) {
        psSECTION section = psSECTION::FromNode(srcChild).Clone();
        StoreEntry(m_node, key, psVALUE::FromSection(section), storeFlags);
      } else if (psSECTION_NODE *mine = EntrySection(m_node->entries[idx])) {
        psSECTION target = FromNode(mine);
        target.MergeAt(psSECTION::FromNode(srcChild), storeFlags, depth + 1);
      }
    } else {
      StoreEntry(m_node, key, value, storeFlags);
    }
  }
}

// ---------------------------------------------------------------------------
// Typed reads
// ---------------------------------------------------------------------------

int32_t psSECTION::GetInt(const char *path, int32_t def, uint32_t flags) const {
  int32_t v = def;
  return ReadInt(path, v, flags) ? v : def;
}

bool psSECTION::GetBool(const char *path, bool def, uint32_t flags) const {
  bool v = def;
  return ReadBool(path, v, flags) ? v : def;
}

float psSECTION::GetFloat(const char *path, float def, uint32_t flags) const {
  float v = def;
  return ReadFloat(path, v, flags) ? v : def;
}

dsSTRING psSECTION::GetString(const char *path, const char *def, uint32_t flags) const {
  dsSTRING v;
  if (ReadString(path, v, flags)) return v;
  return dsSTRING(def);
}

dsSTRID psSECTION::GetStrId(const char *path, const char *def, uint32_t flags) const {
  dsSTRING v;
  if (ReadString(path, v, flags)) return dsStrIdFromCStr(v.CStr(), false);
  return dsStrIdFromCStr(def ? def : "", false);
}

psSECTION psSECTION::GetSection(const char *path, uint32_t flags) const {
  if (!path || !*path) return *this;
  return Find(path, flags).AsSection();
}

psARRAY psSECTION::GetArray(const char *path, uint32_t flags) const {
  psARRAY a;
  Find(path, flags).GetArray(a);
  return a;
}

bool psSECTION::ReadInt(const char *path, int32_t &out, uint32_t flags) const { return Find(path, flags).GetInt(out); }
bool psSECTION::ReadBool(const char *path, bool &out, uint32_t flags) const { return Find(path, flags).GetBool(out); }
bool psSECTION::ReadFloat(const char *path, float &out, uint32_t flags) const { return Find(path, flags).GetFloat(out); }
bool psSECTION::ReadString(const char *path, dsSTRING &out, uint32_t flags) const { return Find(path, flags).GetString(out); }
bool psSECTION::ReadSection(const char *path, psSECTION &out, uint32_t flags) const { return Find(path, flags).GetSection(out); }
bool psSECTION::ReadArray(const char *path, psARRAY &out, uint32_t flags) const { return Find(path, flags).GetArray(out); }

bool psSECTION::ReadText(const char *path, char *buffer, int32_t size, uint32_t flags) const {
  return Find(path, flags).GetText(buffer, size);
}

bool psSECTION::ReadIntPair(const char *path, int32_t &first, int32_t &second, uint32_t flags) const {
  psVALUE v = Find(path, flags);
  if (v.IsType(psTypePsArray())) {
    const psARRAY &a = v.As<psARRAY>();
    first = a.GetCount() > 0 ? a.GetInt(0, 0) : 0;
    second = a.GetCount() > 1 ? a.GetInt(1, first) : first;
    return true;
  }
  int32_t x = 0;
  if (!v.GetInt(x)) return false;
  first = second = x;
  return true;
}

bool psSECTION::ReadFloatPair(const char *path, float &first, float &second, uint32_t flags) const {
  psVALUE v = Find(path, flags);
  if (v.IsType(psTypePsArray())) {
    const psARRAY &a = v.As<psARRAY>();
    first = a.GetCount() > 0 ? a.GetFloat(0, 0.0f) : 0.0f;
    second = a.GetCount() > 1 ? a.GetFloat(1, first) : first;
    return true;
  }
  float x = 0;
  if (!v.GetFloat(x)) return false;
  first = second = x;
  return true;
}

namespace {
template <typename W>
bool ReadFlagT(const psSECTION &s, const char *path, W &word, W mask, int32_t def, uint32_t flags) {
  bool b = false;
  if (s.ReadBool(path, b, flags)) {
    word = b ? static_cast<W>(word | mask) : static_cast<W>(word & ~mask);
    return true;
  }
  if (def == 0)
    word = static_cast<W>(word & ~mask);
  else if (def != -1)
    word = static_cast<W>(word | mask);
  return false;
}
}  // namespace

bool psSECTION::ReadFlag(const char *path, uint8_t &word, uint8_t mask, int32_t def, uint32_t flags) const {
  return ReadFlagT(*this, path, word, mask, def, flags);
}
bool psSECTION::ReadFlag(const char *path, uint16_t &word, uint16_t mask, int32_t def, uint32_t flags) const {
  return ReadFlagT(*this, path, word, mask, def, flags);
}
bool psSECTION::ReadFlag(const char *path, uint32_t &word, uint32_t mask, int32_t def, uint32_t flags) const {
  return ReadFlagT(*this, path, word, mask, def, flags);
}
bool psSECTION::ReadFlag(const char *path, uint64_t &word, uint64_t mask, int32_t def, uint32_t flags) const {
  return ReadFlagT(*this, path, word, mask, def, flags);
}
