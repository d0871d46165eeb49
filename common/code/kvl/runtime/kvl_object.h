// Script objects: the kvlOBJECT block (header, native host block, variable
// slots), the counted kvlOBJ_REF through which native code and values hold
// objects, the kvlNATIVE_HOST base of native parts, and the object helpers.
#pragma once

#include <cstdint>

#include "kvl/runtime/kvl_type_info.h"
#include "kvl/runtime/kvl_value.h"

class kvlCLASS;
class kvlCONTEXT;
struct dsWEAK_REF;

// Object flags (copied from the class's instance flags at creation).
constexpr uint16_t kvlOBJ_HAS_HOST = 0x1;          // the native host block holds a live engine object
constexpr uint16_t kvlOBJ_NAMED = 0x2;             // in the system's named-object table
constexpr uint16_t kvlOBJ_DISPOSED = 0x4;          // host detached, variables released
constexpr uint16_t kvlOBJ_DISPOSING = 0x8;         // dropping the last reference destroys nothing
constexpr uint16_t kvlOBJ_DEFERRED = 0x10;         // destroyed through the deferred list
constexpr uint16_t kvlOBJ_QUEUED = 0x20;           // on the deferred list
constexpr uint16_t kvlOBJ_TELL_CREATED = 0x40;     // the system's object-created listeners hear of it
constexpr uint16_t kvlOBJ_TELL_DISPOSED = 0x80;    // the system's object-disposed listeners hear of it
constexpr uint16_t kvlOBJ_TELL_DESTROYED = 0x100;  // the system's object-destroyed listeners hear of it
constexpr uint16_t kvlOBJ_NO_EXPLICIT_DISPOSE = 0x200;

/*
 * kvlNATIVE_HOST
 *
 * The base of every native part that lives in an object's host block: the
 * block begins with its table pointer. Disposal runs the destructor in place
 * (the block itself belongs to the object), so an engine class releases what
 * it holds in its destructor.
 */
class kvlNATIVE_HOST {
public:
  virtual ~kvlNATIVE_HOST() = default;
  // Heap bytes the native part owns (memory accounting).
  virtual int32_t GetExtraMemory() const { return 0; }
};

/*
 * kvlOBJECT
 *
 * One block from the script system: this 64-byte header, the native host
 * block at hostOffset (the header size rounded up to the host alignment) and
 * one kvlVAL per variable slot at varOffset. Reference counts are plain
 * integers: objects belong to the thread that runs scripts.
 */
class kvlOBJECT {
public:
  // Reference counting
  void AddRef() { ++refcount; }
  // Drops one reference; the last one hands the object to its system.
  void Release();
  uint32_t GetRefCount() const { return refcount; }

  // Reading
  kvlCLASS *GetClass() const { return cls; }
  uint16_t GetFlags() const { return flags; }
  bool TestFlags(uint16_t bits) const { return (flags & bits) != 0; }
  // Sets or clears bits; returns the new flags when setting, the old ones
  // when clearing.
  uint16_t ChangeFlags(uint16_t bits, bool set);
  bool IsDisposed() const { return (flags & kvlOBJ_DISPOSED) != 0; }
  void *GetHostBlock() { return reinterpret_cast<unsigned char *>(this) + hostOffset; }
  // The live native part, null without one (or once disposed).
  kvlNATIVE_HOST *GetHost();
  kvlVAL *GetSlot(int32_t slot);
  int32_t GetSlotCount() const;
  const kvlTYPE_REF &GetElementType() const { return elementType; }
  void SetElementType(const kvlTYPE_INFO &type);
  void SetElementType(const kvlTYPE_REF &type);
  uint64_t GetSpare(int32_t i) const { return spare[i]; }
  void SetSpare(int32_t i, uint64_t word) { spare[i] = word; }
  // The class name, followed by "<%s>" with the element type for a generic class.
  dsSTRING GetTypeName() const;
  // Calls the object's ToString member; true when it raised an error.
  bool ToString(dsSTRING &out);
  // Heap bytes the object accounts for: its element type, and unless it is
  // disposed its native part's own report and its variables (strings
  // included). MemorySize adds the header.
  int32_t HeapSize() const;
  int32_t MemorySize() const { return int32_t(sizeof(kvlOBJECT)) + HeapSize(); }
  // The proxy slot of dsWEAK_PTR<kvlOBJECT>; cleared when the block is torn down.
  dsWEAK_REF *&GetWeakSlot() { return weakAnchor; }

  // Members by index or name hash (true when an error was raised)
  bool GetVar(int32_t index, kvlVAL &out);
  bool GetVarByHash(uint32_t nameHash, kvlVAL &out);
  bool SetVar(int32_t index, const kvlVAL &value);
  bool SetVarByHash(uint32_t nameHash, const kvlVAL &value);
  // -1 when the hash names no function member.
  int32_t FindFunctionByHash(uint32_t nameHash) const;
  bool CallFunction(int32_t index, int32_t argc, const kvlVAL *args, kvlVAL *result = nullptr);
  bool CallFunctionByHash(uint32_t nameHash, int32_t argc, const kvlVAL *args, kvlVAL *result = nullptr);
  // An object-typed variable into a reference; any other value raises
  // "var '%s' is not an object".
  bool GetObjVar(int32_t index, kvlOBJ_REF &out);
  bool GetObjVarByHash(uint32_t nameHash, kvlOBJ_REF &out);
  // Writes that move from the value (left invalid or holding the old content).
  bool SetVarMove(int32_t index, kvlVAL &value);
  bool SetVarMoveByHash(uint32_t nameHash, kvlVAL &value);
  // The member as the given class implements it (a parent's version of an
  // overridden function, say).
  bool CallFunctionOfClass(kvlCLASS *implementer, int32_t index, int32_t argc, const kvlVAL *args,
                           kvlVAL *result = nullptr);
  // Raises the event with the arguments; the value stack is back where it
  // was afterwards.
  bool RaiseEvent(int32_t eventIndex, int32_t argc, const kvlVAL *args);
  // Runs the class's constructor with the arguments.
  bool Construct(int32_t argc, const kvlVAL *args);
  // The member index when the hash names an event, else -1.
  int32_t FindEvent(uint32_t nameHash) const;

  // Life cycle (the script system drives these)
  // Fills the header of a fresh block for the class.
  void Init(kvlCLASS *objectClass, uint32_t hostOffsetBytes, uint32_t varOffsetBytes);
  // Destroys the host and releases the variables, at most once.
  void Dispose(bool explicitCall);
  // Before the block is freed: disposes when needed, releases type and class.
  void Teardown();

private:
  kvlOBJECT() = delete;
  ~kvlOBJECT() = delete;

  dsWEAK_REF *weakAnchor;
  uint32_t refcount;
  uint16_t flags;
  uint16_t hostOffset;
  uint32_t varOffset;
  kvlCLASS *cls;
  kvlTYPE_REF elementType;
  uint64_t spare[2];
};

inline dsWEAK_REF *&dsWeakSlot(kvlOBJECT *object) { return object->GetWeakSlot(); }

static_assert(sizeof(kvlTYPE_REF) == 16, "a type reference is a pointer and a slot index");

/*
 * kvlOBJ_REF: one counted pointer to a kvlOBJECT; null means no object.
 */
class kvlOBJ_REF {
public:
  kvlOBJ_REF() : object(nullptr) {}
  kvlOBJ_REF(const kvlOBJ_REF &other) : object(other.object) {
    if (object) object->AddRef();
  }
  kvlOBJ_REF(kvlOBJ_REF &&other) noexcept : object(other.object) { other.object = nullptr; }
  ~kvlOBJ_REF() { Reset(); }
  kvlOBJ_REF &operator=(const kvlOBJ_REF &other) {
    if (other.object) other.object->AddRef();
    kvlOBJECT *old = object;
    object = other.object;
    if (old) old->Release();
    return *this;
  }
  kvlOBJ_REF &operator=(kvlOBJ_REF &&other) noexcept {
    if (this != &other) {
      kvlOBJECT *old = object;
      object = other.object;
      other.object = nullptr;
      if (old) old->Release();
    }
    return *this;
  }

  // Takes over a reference the caller already holds (no count added).
  static kvlOBJ_REF Adopt(kvlOBJECT *owned) {
    kvlOBJ_REF ref;
    ref.object = owned;
    return ref;
  }
  void Reset() {
    kvlOBJECT *old = object;
    object = nullptr;
    if (old) old->Release();
  }

  kvlOBJECT *Get() const { return object; }
  kvlOBJECT *operator->() const { return object; }
  bool IsNull() const { return object == nullptr; }
  // Null or disposed.
  bool IsDead() const { return object == nullptr || object->IsDisposed(); }

private:
  kvlOBJECT *object;
};

// References and helpers
inline kvlOBJ_REF kvlObjRefNull() { return kvlOBJ_REF(); }
// A reference to the object, adding one count.
kvlOBJ_REF kvlObjRefMake(kvlOBJECT *object);
kvlCLASS *kvlObjRefGetClass(const kvlOBJ_REF &ref);
// The live native part: none for a null reference, a disposed object, a
// detached host or an object without a native part.
kvlNATIVE_HOST *kvlObjRefNativePart(const kvlOBJ_REF &ref);
template <typename T>
T *kvlGetNative(const kvlOBJ_REF &ref) {
  return static_cast<T *>(kvlObjRefNativePart(ref));
}
template <typename T>
T *kvlGetNative(kvlOBJECT *object) {
  return object ? static_cast<T *>(object->GetHost()) : nullptr;
}
const kvlTYPE_REF &kvlObjRefGetElementType(const kvlOBJ_REF &ref);
// "null" for a dead reference (no error), else the object's ToString;
// true when that call raised an error.
bool kvlObjRefToString(const kvlOBJ_REF &ref, dsSTRING &out);
// The last reference went: the object's system destroys it (at once or
// through the deferred list) unless a dispose is in progress.
void kvlObjectOnLastRelease(kvlOBJECT *object);
// Calls a member of the referenced object; a null reference does nothing.
bool kvlObjRefCallFunction(const kvlOBJ_REF &ref, int32_t index, int32_t argc, const kvlVAL *args,
                           kvlVAL *result = nullptr);
bool kvlObjRefGetVar(const kvlOBJ_REF &ref, int32_t index, kvlVAL &out);
bool kvlObjRefSetVar(const kvlOBJ_REF &ref, int32_t index, const kvlVAL &value);
bool kvlObjRefGetVarByHash(const kvlOBJ_REF &ref, uint32_t nameHash, kvlVAL &out);
bool kvlObjRefSetVarByHash(const kvlOBJ_REF &ref, uint32_t nameHash, const kvlVAL &value);
bool kvlObjRefGetObjVar(const kvlOBJ_REF &ref, int32_t index, kvlOBJ_REF &out);
bool kvlObjRefGetObjVarByHash(const kvlOBJ_REF &ref, uint32_t nameHash, kvlOBJ_REF &out);
bool kvlObjRefCallFunctionByHash(const kvlOBJ_REF &ref, uint32_t nameHash, int32_t argc, const kvlVAL *args,
                                 kvlVAL *result = nullptr);
bool kvlObjRefRaiseEvent(const kvlOBJ_REF &ref, int32_t eventIndex, int32_t argc, const kvlVAL *args);
bool kvlObjRefConstruct(const kvlOBJ_REF &ref, int32_t argc, const kvlVAL *args);
// Calls the object's "Dispose" member (the script-visible disposal, which a
// class may override).
bool kvlObjectCallDispose(const kvlOBJ_REF &ref);
// Flags of a referenced object (0 and nothing changed for a null reference).
uint16_t kvlObjRefGetFlags(const kvlOBJ_REF &ref);
// Returns the new flags when setting, the old ones when clearing.
uint16_t kvlObjRefChangeFlags(const kvlOBJ_REF &ref, uint16_t bits, bool set);
bool kvlObjRefTestFlags(const kvlOBJ_REF &ref, uint16_t bits);
// The nearest native create hook (when asked), then the nearest non-empty
// list of created listeners. Always false.
bool kvlObjRefRunCreateHooks(const kvlOBJ_REF &ref, bool runNativeHook);
