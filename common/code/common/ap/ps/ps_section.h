// psSECTION: the handle to a property-sheet section, with key paths, lookup
// through inheritance, typed reads with defaults, storing, merging, cloning.
#pragma once

#include <cstdint>

#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_value.h"
#include "common/ds/ds_strid.h"
#include "common/ds/ds_string.h"

struct psSECTION_NODE;
template <class CURVE> class m3dCURVE_SHARED;
class m3dCURVE_LINEAR;
class m3dCURVE_LINEAR3;
class m3dCURVE_LINEAR4;
class m3dCURVE_QUAT;
class dsCONDITION;

// Lookup flags of Find and the typed reads.
enum psLOOKUP_FLAGS : uint32_t {
  psLOOKUP_SKIP_OWN = 1,        // the section's own entries are skipped at the top level
  psLOOKUP_NO_INHERIT = 2,      // neither parent links nor owners are followed
  psLOOKUP_NO_OWNER = 4,        // parent links are followed, owners are not
  psLOOKUP_PREFIX = 8,          // the last component matches a key's beginning
};

// Store flags of SetValue and Merge.
enum psSTORE_FLAGS : uint32_t {
  psSTORE_REPLACE = 1,  // an existing entry of the key is removed first
  psSTORE_APPEND = 2,   // no check for an existing key
};

// A key path holds at most this many components (the owner names that Find
// pushes while climbing share the slots).
constexpr int32_t psKEY_PATH_MAX = 64;

/*
  psSECTION: a counted handle to a section node, or null. All nodes of one
  containment tree share one count of outside references, so a handle to any
  section keeps its whole tree alive. Counts are plain integers: a tree is
  used by one thread at a time. Lookups never fail loudly: a null handle, a
  missing key or a failed conversion gives the caller's default.
*/
class psSECTION {
public:
  psSECTION() : m_node(nullptr) {}
  psSECTION(const psSECTION &other);
  psSECTION(psSECTION &&other) noexcept : m_node(other.m_node) { other.m_node = nullptr; }
  ~psSECTION() { Release(); }
  psSECTION &operator=(const psSECTION &other);
  psSECTION &operator=(psSECTION &&other) noexcept;
  bool operator==(const psSECTION &other) const { return m_node == other.m_node; }
  bool operator!=(const psSECTION &other) const { return m_node != other.m_node; }

  // Lifetime
  void Create();
  void Release();
  psSECTION Clone() const;
  bool IsNull() const { return m_node == nullptr; }
  bool IsEmpty() const;
  bool IsEmptyWithParents() const;
  // Written as property-sheet text at depth 0.
  void ToText(dsSTRING &out, bool compact) const;

  // Name, path and owner
  dsSTRID GetName() const;
  void SetName(const char *name);
  dsSTRING GetPath() const;
  psSECTION GetOwner() const;
  void SetOwner(const psSECTION &owner);

  // Inheritance
  void AddParent(const psSECTION &parent);
  void RemoveParent(const psSECTION &parent);
  int32_t GetParentCount() const;
  psSECTION GetParentAt(int32_t index) const;
  void SetIgnoreParents(bool on);
  void SetNoParent(bool on);
  bool GetIgnoreParents() const;
  bool GetNoParent() const;

  // Lookup mode and storage
  void SetLookupMode(bool sorted);
  void SortIndex();
  void ShrinkToFit();

  // Entries by position
  int32_t GetCount() const;
  dsSTRID GetKeyAt(int32_t index) const;
  psVALUE GetValueAt(int32_t index) const;
  // The stored value itself, for walks that need no copy; an empty value out of range.
  const psVALUE &RefValueAt(int32_t index) const;
  void SetValueAt(int32_t index, const psVALUE &value);
  void RemoveAt(int32_t index);
  int32_t CheckIndex(int32_t index) const;

  // Paths
  psVALUE Find(const char *path, uint32_t flags = 0) const;
  bool Has(const char *path, uint32_t flags = 0) const;
  bool SetValue(const char *path, const psVALUE &value, uint32_t storeFlags = 0, int32_t line = 0);
  bool SetKeyValue(const char *key, const psVALUE &value, uint32_t storeFlags = 0);
  bool Remove(const char *path);
  void Merge(const psSECTION &other, uint32_t storeFlags = 0);

  // Typed reads at a path
  int32_t GetInt(const char *path, int32_t def, uint32_t flags = 0) const;
  bool GetBool(const char *path, bool def, uint32_t flags = 0) const;
  float GetFloat(const char *path, float def, uint32_t flags = 0) const;
  dsSTRING GetString(const char *path, const char *def, uint32_t flags = 0) const;
  dsSTRID GetStrId(const char *path, const char *def, uint32_t flags = 0) const;
  psSECTION GetSection(const char *path, uint32_t flags = 0) const;
  psARRAY GetArray(const char *path, uint32_t flags = 0) const;
  bool ReadInt(const char *path, int32_t &out, uint32_t flags = 0) const;
  bool ReadBool(const char *path, bool &out, uint32_t flags = 0) const;
  bool ReadFloat(const char *path, float &out, uint32_t flags = 0) const;
  bool ReadString(const char *path, dsSTRING &out, uint32_t flags = 0) const;
  bool ReadSection(const char *path, psSECTION &out, uint32_t flags = 0) const;
  bool ReadArray(const char *path, psARRAY &out, uint32_t flags = 0) const;
  bool ReadText(const char *path, char *buffer, int32_t size, uint32_t flags = 0) const;
  bool ReadIntPair(const char *path, int32_t &first, int32_t &second, uint32_t flags = 0) const;
  bool ReadFloatPair(const char *path, float &first, float &second, uint32_t flags = 0) const;
  // A true bool sets the mask bits, false clears them. Not found: default -1
  // leaves the word, 0 clears the bits, anything else sets them.
  bool ReadFlag(const char *path, uint8_t &word, uint8_t mask, int32_t def, uint32_t flags = 0) const;
  bool ReadFlag(const char *path, uint16_t &word, uint16_t mask, int32_t def, uint32_t flags = 0) const;
  bool ReadFlag(const char *path, uint32_t &word, uint32_t mask, int32_t def, uint32_t flags = 0) const;
  bool ReadFlag(const char *path, uint64_t &word, uint64_t mask, int32_t def, uint32_t flags = 0) const;

  // Math values at a path (see psVALUE::ReadVec2 and its relatives).
  bool ReadVec2(const char *path, m3dV2 &out, uint32_t flags = 0) const;
  bool ReadVec3(const char *path, m3dV &out, uint32_t flags = 0) const;
  bool ReadVec4(const char *path, m3dV4 &out, uint32_t flags = 0) const;
  bool ReadColor(const char *path, m3dV4 &out, uint32_t flags = 0) const;
  bool ReadInt3(const char *path, int32_t out[3], uint32_t flags = 0) const;
  bool ReadQuat(const char *path, m3dQUAT &out, uint32_t flags = 0) const;
  // Curves: on success the handle's curve is replaced by a new one (the old
  // one released); on failure the handle is left as it was.
  bool ReadCurve(const char *path, m3dCURVE_SHARED<m3dCURVE_LINEAR> *&curve, uint32_t flags = 0) const;
  bool ReadVec3Curve(const char *path, m3dCURVE_SHARED<m3dCURVE_LINEAR3> *&curve, uint32_t flags = 0) const;
  bool ReadQuatCurve(const char *path, m3dCURVE_SHARED<m3dCURVE_QUAT> *&curve, uint32_t flags = 0) const;
  bool ReadColorCurve(const char *path, m3dCURVE_SHARED<m3dCURVE_LINEAR4> *&curve, uint32_t flags = 0) const;
  // The ids of the array's elements, inserted into a sorted set. True.
  bool ReadStrIdSet(const char *path, dsARRAY<dsSTRID> &out, uint32_t flags = 0) const;
  // The text at the path (other values as text) compiled as a condition
  // (ds_condition.cpp); true for an absent or empty text and for a program
  // that compiled, false with an empty program on a syntax error.
  bool ReadCondition(const char *path, uint32_t flags, dsCONDITION &out) const;
  // The same compilation under the name the typed accessors use, with their
  // argument order.
  bool ReadExpression(const char *path, dsCONDITION &out, uint32_t flags = 0) const {
    return ReadCondition(path, flags, out);
  }

  psSECTION_NODE *Node() const { return m_node; }
  // A counted handle to a node (adds a reference).
  static psSECTION FromNode(psSECTION_NODE *node);
  // A handle taking over a reference the caller already owns.
  static psSECTION Adopt(psSECTION_NODE *node);

private:
  void MergeAt(const psSECTION &other, uint32_t storeFlags, int32_t depth);

  psSECTION_NODE *m_node;
};
