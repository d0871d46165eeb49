// Type descriptors of the script runtime: kvlTYPE_INFO (the static type of a
// declaration, a binding or a value), kvlTYPE_REF (a descriptor shared through
// the process-wide reference pool), kvlCLASS_HANDLE (the class a descriptor
// names) and kvlSIGNATURE (parameter and return types of a function).
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_strid.h"
#include "common/ds/ds_string.h"

class kvlCLASS;
class kvlSIGNATURE;
class kvlSYSTEM;
class kvlTYPE_INFO;
class kvlVAL;
struct kvlCLASS_HANDLE;

// A script system moving its classes to another one (a compile job's scratch
// system committing into the live one): built-in classes of the old system
// are replaced by the new system's built-in class in the same role.
struct kvlRELINK_MAP {
  kvlSYSTEM *from = nullptr;
  kvlSYSTEM *to = nullptr;
};

// Kinds of a type descriptor, with the names their constructors store.
enum kvlTYPE_KIND : int32_t {
  kvlTYPE_UNKNOWN = 0,        // "unknown": a fresh descriptor
  kvlTYPE_VOID = 1,           // "void"
  kvlTYPE_NULL = 2,           // "null": the null literal
  kvlTYPE_INT = 3,            // "int"
  kvlTYPE_BOOL = 4,           // "bool"
  kvlTYPE_FLOAT = 5,          // "float"
  kvlTYPE_STRING = 6,         // "string"
  kvlTYPE_CLASS = 7,          // an object of a script class: the class's name
  kvlTYPE_DELEGATE = 8,       // a reference to a function of a given signature
  kvlTYPE_GENERIC_PARAM = 9,  // a generic parameter such as "T"
  kvlTYPE_ENUM = 10,          // a class marked as enum: the enum's name
  kvlTYPE_CAPTURE_INFO = 11,  // "__capture_info"
  kvlTYPE_UNDEF = 12,         // "undef": checked at run time
  kvlTYPE_VARIANT = 13,       // "variant": any value
  kvlTYPE_CLASS_NAME = 14,    // a class or enum named as a value
  kvlTYPE_SIGNATURE = 15,     // "__SIGNATURE__": a function signature
};

// Traits bits.
constexpr uint32_t kvlTYPE_TRAIT_DYNAMIC = 0x1;
constexpr uint32_t kvlTYPE_TRAIT_REFERENCE = 0x2;  // default value is a null object
constexpr uint32_t kvlTYPE_TRAIT_STORABLE = 0x10;
constexpr uint32_t kvlTYPE_TRAIT_CLASS_OBJECT = 0x20;
constexpr uint32_t kvlTYPE_TRAIT_GENERIC = 0x40;
constexpr uint32_t kvlTYPE_TRAIT_ARG1_BOUND = 0x80;
constexpr uint32_t kvlTYPE_TRAIT_ARG2_BOUND = 0x100;

// State bits.
constexpr uint32_t kvlTYPE_STATE_RESOLVED = 0x1;
constexpr uint32_t kvlTYPE_STATE_ARG1 = 0x2;
constexpr uint32_t kvlTYPE_STATE_ARG2 = 0x4;
constexpr uint32_t kvlTYPE_STATE_DELEGATE_BY_NAME = 0x8;
constexpr uint32_t kvlTYPE_STATE_PRINT_DELEGATE_NAME = 0x20;

/*
 * kvlTYPE_REF
 *
 * A pointer to a heap copy of a descriptor and the index of its slot in the
 * process-wide type reference pool, where the count lives. Copies add to the
 * count; the last release destroys and frees the descriptor. Counts are
 * atomic and slots never move, so references may be copied and released on
 * any thread (engine threads allocate script objects, whose generic type is
 * one); taking and returning pool slots is locked.
 */
class kvlTYPE_REF {
public:
  kvlTYPE_REF() : info_(nullptr), slot_(0) {}
  kvlTYPE_REF(const kvlTYPE_REF &other);
  kvlTYPE_REF &operator=(const kvlTYPE_REF &other);
  ~kvlTYPE_REF() { Release(); }

  // A new pooled copy of the descriptor with count 1 (a null handle with slot
  // 0 when the pool is exhausted, which is logged).
  static kvlTYPE_REF Create(const kvlTYPE_INFO &type);
  // Drops this handle's count (the handle becomes null in every case).
  void Release();
  // Forward to the descriptor (nothing for a null handle). The descriptor is
  // shared: resolving it through one handle resolves it for all.
  void Resolve(kvlSYSTEM *system) const;
  void Relink(const kvlRELINK_MAP &map) const;

  kvlTYPE_INFO *Get() const { return info_; }
  bool IsNull() const { return info_ == nullptr; }
  int32_t GetSlot() const { return slot_; }
  // The pool count of this handle's slot (0 for a null handle); for tests
  // and accounting.
  int32_t GetCount() const;

private:
  kvlTYPE_INFO *info_;
  int32_t slot_;
};

/*
 * kvlCLASS_RECORD
 *
 * What a class handle asks of a class that is not (yet) a run-time kvlCLASS:
 * a class declaration of the compiler or a class record of a compiled
 * module. Each answers the same questions; flags come back as kvlCLASS flag
 * bits (kvlCLASS_ENUM, kvlCLASS_GENERIC, kvlCLASS_NATIVE, kvlCLASS_ABSTRACT,
 * kvlCLASS_DEPRECATED, kvlCLASS_GLOBAL).
 */
class kvlCLASS_RECORD {
public:
  virtual dsSTRID GetRecordName() const = 0;
  virtual dsSTRID GetRecordModuleName() const = 0;
  // The run-time class the record has produced, null before that.
  virtual kvlCLASS *GetRecordRuntimeClass() const = 0;
  virtual kvlCLASS_HANDLE GetRecordParent() const = 0;
  virtual uint32_t GetRecordClassFlags() const = 0;

protected:
  ~kvlCLASS_RECORD() = default;
};

// A compiled module keeps a class's flags as link flags: bit 0 native, bit 1
// generic, bit 2 deprecated, bit 3 enum, bit 4 abstract. The class flags
// they stand for.
uint32_t kvlClassFlagsFromLinkFlags(uint32_t linkFlags);

// A delegate type declared by name, before its signature is resolved.
class kvlDELEGATE_RECORD {
public:
  virtual kvlSIGNATURE *GetDelegateSignature() const = 0;

protected:
  ~kvlDELEGATE_RECORD() = default;
};

/*
 * kvlCLASS_HANDLE
 *
 * The class a descriptor names, in one of three forms: a compiler
 * declaration (kind 1), a compiled module's class record (kind 2) or the
 * run-time kvlCLASS (kind 3). Every form answers the same questions, so the
 * compiler can check types before the classes it declares exist at run time.
 */
struct kvlCLASS_HANDLE {
  enum KIND : int32_t { NONE = 0, DECLARATION = 1, MODULE_RECORD = 2, RUNTIME = 3 };

  kvlCLASS_RECORD *declaration = nullptr;
  kvlCLASS_RECORD *record = nullptr;
  kvlCLASS *runtime = nullptr;
  int32_t kind = NONE;

  // A null pointer gives an empty handle.
  static kvlCLASS_HANDLE FromClass(kvlCLASS *cls);
  static kvlCLASS_HANDLE FromDeclaration(kvlCLASS_RECORD *decl);
  static kvlCLASS_HANDLE FromModuleRecord(kvlCLASS_RECORD *rec);

  bool IsEmpty() const { return kind == NONE; }
  dsSTRID GetName() const;
  dsSTRID GetModuleName() const;
  // Kind 3: the class; kinds 1 and 2: the class the record produced.
  kvlCLASS *GetRuntimeClass() const;
  // A kind-3 handle of the run-time class (empty when there is none).
  kvlCLASS_HANDLE ToRuntime() const { return FromClass(GetRuntimeClass()); }
  // Empty at the root.
  kvlCLASS_HANDLE GetParent() const;
  uint32_t GetClassFlags() const;
  bool IsEnum() const;
  bool IsGeneric() const;
  bool IsNative() const;
  bool IsAbstract() const;
  bool IsDeprecated() const;
  bool IsGlobal() const;

  // True when b is a or one of a's ancestors. Records of the same form
  // match by identity; different forms (or run-time classes) by the
  // run-time class they lead to.
  static bool DerivesFrom(const kvlCLASS_HANDLE &a, const kvlCLASS_HANDLE &b);
  static bool Equal(const kvlCLASS_HANDLE &a, const kvlCLASS_HANDLE &b);

private:
  const kvlCLASS_RECORD *Record() const;
};

/*
 * kvlTYPE_INFO
 *
 * One declared type: its kind, interned name, traits and state words, and,
 * by kind, a signature, a class or a delegate target; a generic type (such as
 * array<int>) carries its arguments as pooled references. A descriptor copies
 * by taking references to its arguments.
 */
class kvlTYPE_INFO {
public:
  kvlTYPE_INFO() { Init(); }
  kvlTYPE_INFO(const kvlTYPE_INFO &other) = default;
  kvlTYPE_INFO &operator=(const kvlTYPE_INFO &other) = default;
  ~kvlTYPE_INFO() = default;

  // Construction by kind
  // Kind 0 "unknown", everything empty, resolved.
  void Init();
  // Releases both generic arguments.
  void Destroy();
  void InitVoid();
  void InitNull();
  void InitInt();
  void InitBool();
  void InitFloat();
  void InitString();
  void InitUndef();
  void InitVariant();
  void InitCaptureInfo();
  // The type of a run-time class: kind 10 for an enum class, else 7, resolved
  // against the class's system. A null class gives an unresolved kind 7 with
  // no class.
  void InitClass(kvlCLASS *cls);
  // The same from a counted class slot (a null slot or null class as above).
  void InitFromClassSlot(kvlCLASS *const *slot);
  // Kind 10 when the handle says enum, else kind 7; unresolved.
  void InitClassHandle(const kvlCLASS_HANDLE &handle);
  // Kind 14: a class or enum named as a value (member access reaches only
  // its constants); unresolved.
  void InitClassName(const kvlCLASS_HANDLE &handle);
  // Kind 8 over a signature (not owned), resolved; a non-empty name is what
  // the type prints.
  void InitDelegate(kvlSIGNATURE *signature, const char *delegateName);
  // Kind 8 over a delegate declaration, unresolved: resolution takes the
  // declaration's signature.
  void InitDelegateDecl(kvlDELEGATE_RECORD *declaration, const char *delegateName);
  // Kind 8 found by its name when resolved (kvlSYSTEM::FindDelegateByHash).
  void InitDelegateByName(const char *typeName, const char *delegateName);
  // Kind 9 named name, resolved.
  void InitGenericParam(const char *name);
  // Kind 9 standing for the first (second) generic argument of another
  // descriptor: its name and resolved bit, state 0x2 (0x4).
  void InitGenericParamFrom(const kvlTYPE_INFO &other);
  void InitGenericParamFromSecond(const kvlTYPE_INFO &other);
  // Kind 15 over a signature (not owned).
  void InitSignature(kvlSIGNATURE *signature);
  // The generic type with its first argument bound to arg.
  static kvlTYPE_INFO Instantiate(const kvlTYPE_INFO &genericType, const kvlTYPE_INFO &arg);

  // Reading
  int32_t GetKind() const { return kind; }
  const dsSTRID &GetName() const { return name; }
  uint32_t GetTraits() const { return traits; }
  uint32_t GetState() const { return state; }
  bool IsResolved() const { return (state & kvlTYPE_STATE_RESOLVED) != 0; }
  // The run-time class of the handle, null when there is none.
  kvlCLASS *GetClass() const { return cls.GetRuntimeClass(); }
  const kvlCLASS_HANDLE &GetClassHandle() const { return cls; }
  // The first generic argument (an array's element type), null when absent.
  const kvlTYPE_INFO *GetSubType() const;
  const kvlTYPE_REF &GetArg1() const { return arg1; }
  const kvlTYPE_REF &GetArg2() const { return arg2; }
  void SetArg1(const kvlTYPE_REF &ref) { arg1 = ref; }
  void SetArg2(const kvlTYPE_REF &ref) { arg2 = ref; }
  void SetTraits(uint32_t bits) { traits = bits; }
  void SetState(uint32_t bits) { state = bits; }
  // Kind 8: the delegate's signature (null before resolution); other kinds:
  // the signature field (kind 15).
  kvlSIGNATURE *GetSignature() const;
  const dsSTRID &GetDelegateName() const { return delegateName; }
  // Every generic argument present is bound.
  bool IsClosed() const;
  // On an enum type: an integer read from the text ("%d" rules), else the
  // value of the constant of that name. Raises "Attempt to parse incorrect
  // string '%s' to enum. In File: %s" (result untouched) when neither
  // applies. True when an error was raised. (kvl_format.cpp)
  bool ParseEnumValue(const char *text, kvlVAL &result) const;

  // Operations
  // Marks the descriptor resolved, resolving its signature and present
  // arguments first; nothing for a resolved descriptor.
  void Resolve(kvlSYSTEM *system);
  // Moves class references from the map's old system to its new one (no
  // resolved test: the whole structure is walked).
  void Relink(const kvlRELINK_MAP &map);
  // Three-way comparison: kind, traits, name, signature, generic arguments.
  static int32_t Compare(const kvlTYPE_INFO &a, const kvlTYPE_INFO &b);
  bool operator==(const kvlTYPE_INFO &other) const { return Compare(*this, other) == 0; }
  // The printed form: "int", "array<int>", "(int, float) : bool".
  dsSTRING ToString() const;
  void AppendTo(dsSTRING &out) const;
  // The default value of a variable of this type.
  void MakeDefaultValue(kvlVAL &out) const;
  int32_t MemorySize() const;

private:
  void InitSimple(int32_t k, const char *typeName, uint32_t traitBits);

  int32_t kind;
  dsSTRID name;
  uint32_t traits;
  uint32_t state;
  kvlSIGNATURE *signature;
  kvlCLASS_HANDLE cls;
  // Kind 8: the kvlSIGNATURE once resolved; before that the
  // kvlDELEGATE_RECORD that holds it (or nothing, when found by name).
  void *delegateTarget;
  dsSTRID delegateName;
  kvlTYPE_REF arg2;
  kvlTYPE_REF arg1;
};

// True for kind 8.
bool kvlTypeIsDelegate(const kvlTYPE_INFO &type);
// The value's own type: simple kinds for int, bool, float and string; "null"
// for a null or disposed object; a live object's class specialised with its
// element type; "variant" for type-info values; kind 11 for capture words.
kvlTYPE_INFO kvlTypeOfValue(const kvlVAL &value);

/*
 * kvlSIGNATURE
 *
 * Parameter types and return type of a function or delegate. A fresh
 * signature has no parameters, returns "null" and has an unknown generic
 * parameter type.
 */
class kvlSIGNATURE {
public:
  kvlSIGNATURE();

  void AddParam(const kvlTYPE_INFO &type) { params.Add(type); }
  void SetReturnType(const kvlTYPE_INFO &type) { returnType = type; }
  // Sets flag bits 0 and 1.
  void SetGenericParam(const kvlTYPE_INFO &type);
  int32_t GetParamCount() const { return params.Length(); }
  const kvlTYPE_INFO &GetParam(int32_t i) const { return params[i]; }
  const kvlTYPE_INFO &GetReturnType() const { return returnType; }
  uint32_t GetFlags() const { return flags; }
  void SetFlagBits(uint32_t bits) { flags |= bits; }

  void SetGenericParamSecond(const kvlTYPE_INFO &type);
  const kvlTYPE_INFO &GetGenericParam() const { return genericParam; }
  bool IsResolved() const { return (state & 1) != 0; }

  void Resolve(kvlSYSTEM *system);
  void Relink(const kvlRELINK_MAP &map);
  static int32_t Compare(const kvlSIGNATURE &a, const kvlSIGNATURE &b);
  // "(int, float) : bool".
  void AppendTo(dsSTRING &out) const;

private:
  dsARRAY<kvlTYPE_INFO> params;
  kvlTYPE_INFO returnType;
  uint32_t flags;
  kvlTYPE_INFO genericParam;
  uint32_t state;
};
