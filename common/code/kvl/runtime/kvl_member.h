// Member records of script classes and their descriptors: function
// declarations (kvlFUNC_DECL), function descriptors (kvlFUNC_SIGNATURE and
// its native, script and event forms) and variable descriptors (kvlVAR_DESC
// and its slot, native and constant forms), plus the native thunk shapes.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_strid.h"
#include "kvl/runtime/kvl_opcodes.h"
#include "kvl/runtime/kvl_type_info.h"
#include "kvl/runtime/kvl_value.h"

class kvlCLASS;
class kvlCONTEXT;
class kvlFUNC_SIGNATURE;
class kvlOBJECT;
class kvlSYSTEM;

// A native function as scripts call it: (context, the object of frame slot 0,
// argument count, the arguments, the result value, tag 0 on entry). Returns
// true when a script error is pending. Every thunk: checks the count
// (kvlCONTEXT::ReportArgCountMismatch), checks the host of a method
// (kvlReportNullHost), clears the pending error, calls the engine, stores the
// result and returns whether the pending error's code is not 0.
typedef bool (*kvlNATIVE_THUNK)(kvlCONTEXT *context, kvlOBJECT *object, int32_t argc, kvlVAL *args, kvlVAL *result);
// Native variable accessors: (context, object, member index, value); true on error.
typedef bool (*kvlNATIVE_GETTER)(kvlCONTEXT *context, kvlOBJECT *object, int32_t memberIndex, kvlVAL *out);
typedef bool (*kvlNATIVE_SETTER)(kvlCONTEXT *context, kvlOBJECT *object, int32_t memberIndex, kvlVAL *value);
// Compares the bound function's declaration with the engine function; true
// on a mismatch (reported through the kvlFUNC_SIGNATURE checks).
typedef bool (*kvlSIGNATURE_CHECKER)(kvlFUNC_SIGNATURE &function);

// Member kinds.
enum kvlMEMBER_KIND : uint8_t {
  kvlMEMBER_KIND_EMPTY = 0,
  kvlMEMBER_KIND_NATIVE_FUNCTION = 1,
  kvlMEMBER_KIND_SCRIPT_FUNCTION = 2,
  kvlMEMBER_KIND_EVENT = 3,
  kvlMEMBER_KIND_NATIVE_VAR = 4,
  kvlMEMBER_KIND_VAR = 5,
  kvlMEMBER_KIND_CONST = 6,
};

// An attribute written on a class or a member ("debug", "deprecated",
// "profile" and others) with its argument values.
struct kvlATTRIBUTE {
  dsSTRID name;
  dsARRAY<kvlVAL> args;
};
// An attribute named "deprecated" is present.
bool kvlAttrIsDeprecated(const dsARRAY<kvlATTRIBUTE> &attributes);
// 0 with "debug", else 1 with "profile", else 2 (the scale of
// kvlFUNC_DECL::DebugMode).
int32_t kvlAttrDebugMode(const dsARRAY<kvlATTRIBUTE> &attributes);

// Member flags.
constexpr uint32_t kvlMEMBER_INHERITED = 0x1;
constexpr uint32_t kvlMEMBER_DEPRECATED = 0x2;

// One argument of a declaration.
struct kvlFUNC_ARG {
  dsSTRID name;
  kvlVAL defaultValue;
  uint8_t hasDefault = 0;

  // Assigns the default (nothing when it is the same value) and marks it set.
  void SetDefault(const kvlVAL &value) {
    if (!hasDefault || !kvlVAL::Equal(defaultValue, value)) defaultValue.Assign(value);
    hasDefault = 1;
  }
};

/*
 * kvlFUNC_DECL: the declaration of a function, event or handler: name,
 * arguments and the signature with the parameter and return types. Flag bit 0:
 * the declaration owns its signature.
 */
class kvlFUNC_DECL {
public:
  explicit kvlFUNC_DECL(dsSTRID declName);
  ~kvlFUNC_DECL();
  kvlFUNC_DECL(const kvlFUNC_DECL &) = delete;
  kvlFUNC_DECL &operator=(const kvlFUNC_DECL &) = delete;

  // Appends an argument and its type (the declaration then owns a signature).
  kvlFUNC_ARG &AddArgument(const char *argName, const kvlTYPE_INFO &type);
  void SetReturnType(const kvlTYPE_INFO &type);
  // Replaces the signature: one owned until now is freed first.
  void SetSignature(kvlSIGNATURE *sig, bool owns);
  // 0 debug-only (flag bit 1), 1 profile (bit 2), 2 neither.
  int32_t DebugMode() const { return (flags & 0x2) ? 0 : (flags & 0x4) ? 1 : 2; }
  // "name(a : int, b : float = 1.5) : bool", as binding messages print it.
  dsSTRING ToString() const;

  dsSTRID name;
  dsARRAY<kvlFUNC_ARG> args;
  kvlSIGNATURE *signature = nullptr;
  uint32_t flags = 0;
};

/*
 * kvlFUNC_SIGNATURE
 *
 * The base of function descriptors: flags, the function's type (kind
 * signature), its declaration and the class that declared it. Binders check
 * natives against it at bind time; each check logs and records a mismatch as
 * the pending error (code 4) and answers true, false when all is well.
 */
class kvlFUNC_SIGNATURE {
public:
  enum KIND : int32_t { FUNCTION = 0, NATIVE = 1, EVENT_HANDLER = 2, EVENT = 3 };
  static constexpr uint32_t OWNS_DECL = 0x1;
  static constexpr uint32_t RESOLVED = 0x2;
  static constexpr uint32_t CALL_HOOK = 0x4;

  explicit kvlFUNC_SIGNATURE(kvlCLASS *ownerClass);
  virtual ~kvlFUNC_SIGNATURE();
  kvlFUNC_SIGNATURE(const kvlFUNC_SIGNATURE &) = delete;
  kvlFUNC_SIGNATURE &operator=(const kvlFUNC_SIGNATURE &) = delete;

  virtual int32_t GetKind() const { return FUNCTION; }
  // Resolves the type and the owned declaration's signature (once: flag 0x2).
  virtual void Resolve(kvlSYSTEM *system);
  // Moves the type references to the map's target system; a function of the
  // source's built-in __global moves to the target's.
  virtual void Relink(const kvlRELINK_MAP &map);

  // Declaration
  // Takes the declaration (owned); the descriptor's type follows its signature.
  void SetDecl(kvlFUNC_DECL *declaration);
  // Uses another descriptor's declaration without owning it (an override).
  void ShareDecl(kvlFUNC_DECL *declaration);
  const kvlFUNC_DECL *GetDecl() const { return decl; }
  kvlFUNC_DECL *GetDecl() { return decl; }
  const char *GetName() const;
  // The declaration's text (empty without one).
  dsSTRING GetDeclText() const;
  int32_t GetParamCount() const;
  kvlCLASS *GetOwner() const { return owner; }
  // A global function compiled in a scratch system moves to the live __global.
  void SetOwner(kvlCLASS *ownerClass) { owner = ownerClass; }
  const kvlTYPE_INFO &GetType() const { return type; }

  // Binding checks
  bool CheckArgCount(int32_t engineCount);
  bool CheckArgType(int32_t index, const char *engineTypeName);
  bool CheckReturnType(const char *engineTypeName);

  uint32_t flags = 0;

protected:
  kvlTYPE_INFO type;
  kvlFUNC_DECL *decl = nullptr;
  kvlCLASS *owner;
};

// A native function: the thunk stays null until bound.
class kvlNATIVE_FUNCTION : public kvlFUNC_SIGNATURE {
public:
  explicit kvlNATIVE_FUNCTION(kvlCLASS *ownerClass) : kvlFUNC_SIGNATURE(ownerClass) {}
  int32_t GetKind() const override { return NATIVE; }
  kvlNATIVE_THUNK thunk = nullptr;
};

// A script function: its instruction words and constant pool (in the order
// the code indexes it; resolving and relinking reach its type-info
// constants). The loader fills them and runs kvlVerifyCode before the
// function can be called; the interpreter runs only verified code.
class kvlSCRIPT_FUNCTION : public kvlFUNC_SIGNATURE {
public:
  explicit kvlSCRIPT_FUNCTION(kvlCLASS *ownerClass) : kvlFUNC_SIGNATURE(ownerClass) {}
  // The system's debugger forgets the breakpoints patched into the code.
  ~kvlSCRIPT_FUNCTION() override;
  void Resolve(kvlSYSTEM *system) override;
  void Relink(const kvlRELINK_MAP &map) override;

  dsARRAY<kvlINSTRUCTION_WORD> code;
  dsARRAY<kvlVAL> constants;
  // Set by kvlVerifyCode; cleared whenever code or constants change.
  int32_t verified = 0;
  // The declared parameter count when the code was verified: the frame
  // layout the code was checked against.
  int32_t paramCount = 0;
};

// A script function that handles an event of its class: the handled event's
// member index.
class kvlEVENT_HANDLER : public kvlSCRIPT_FUNCTION {
public:
  kvlEVENT_HANDLER(kvlCLASS *ownerClass, int32_t eventMemberIndex)
      : kvlSCRIPT_FUNCTION(ownerClass), eventIndex(eventMemberIndex) {}
  int32_t GetKind() const override { return EVENT_HANDLER; }
  int32_t eventIndex;
};

// A class's constructor: kind 0 a script function, 1 a native one.
struct kvlCONSTRUCTOR {
  enum KIND : uint8_t { SCRIPT = 0, NATIVE = 1 };
  uint8_t kind = SCRIPT;
  kvlFUNC_SIGNATURE *function = nullptr;
};

// An event: its own member index and the hidden variable holding its
// subscribers (-1 when none).
class kvlEVENT : public kvlFUNC_SIGNATURE {
public:
  explicit kvlEVENT(kvlCLASS *ownerClass) : kvlFUNC_SIGNATURE(ownerClass) {}
  int32_t GetKind() const override { return EVENT; }
  int32_t memberIndex = -1;
  int32_t subscriberVar = -1;
};

/*
 * kvlVAR_DESC: the base of variable descriptors: storage kind, declared type,
 * flags (bits 0 and 1 of a native variable are its bind flags) and owner.
 */
class kvlVAR_DESC {
public:
  enum STORAGE : int32_t { SLOT = 0, NATIVE = 1, CONSTANT = 2 };

  kvlVAR_DESC(int32_t storageKind, const kvlTYPE_INFO &declaredType, kvlCLASS *ownerClass)
      : storage(storageKind), type(declaredType), owner(ownerClass) {}
  virtual ~kvlVAR_DESC() = default;
  kvlVAR_DESC(const kvlVAR_DESC &) = delete;
  kvlVAR_DESC &operator=(const kvlVAR_DESC &) = delete;

  // Stores a copy of the value (or moves from it); true on error.
  virtual bool Set(kvlCONTEXT *context, kvlOBJECT *object, int32_t memberIndex, const kvlVAL &value) = 0;
  virtual bool SetMoved(kvlCONTEXT *context, kvlOBJECT *object, int32_t memberIndex, kvlVAL &value) = 0;
  // Reads the value; true on error.
  virtual bool Get(kvlCONTEXT *context, kvlOBJECT *object, int32_t memberIndex, kvlVAL &out) = 0;

  int32_t storage;
  kvlTYPE_INFO type;
  uint32_t flags = 0;
  kvlCLASS *owner;
};

class kvlSLOT_VAR : public kvlVAR_DESC {
public:
  kvlSLOT_VAR(const kvlTYPE_INFO &declaredType, kvlCLASS *ownerClass, int32_t slotNumber)
      : kvlVAR_DESC(SLOT, declaredType, ownerClass), slot(slotNumber) {
    flags = 1;
  }
  bool Set(kvlCONTEXT *context, kvlOBJECT *object, int32_t memberIndex, const kvlVAL &value) override;
  bool SetMoved(kvlCONTEXT *context, kvlOBJECT *object, int32_t memberIndex, kvlVAL &value) override;
  bool Get(kvlCONTEXT *context, kvlOBJECT *object, int32_t memberIndex, kvlVAL &out) override;
  int32_t slot;
};

class kvlNATIVE_VAR : public kvlVAR_DESC {
public:
  kvlNATIVE_VAR(const kvlTYPE_INFO &declaredType, kvlCLASS *ownerClass) : kvlVAR_DESC(NATIVE, declaredType, ownerClass) {}
  bool Set(kvlCONTEXT *context, kvlOBJECT *object, int32_t memberIndex, const kvlVAL &value) override;
  bool SetMoved(kvlCONTEXT *context, kvlOBJECT *object, int32_t memberIndex, kvlVAL &value) override;
  bool Get(kvlCONTEXT *context, kvlOBJECT *object, int32_t memberIndex, kvlVAL &out) override;
  kvlNATIVE_SETTER setter = nullptr;
  kvlNATIVE_GETTER getter = nullptr;
};

class kvlCONST : public kvlVAR_DESC {
public:
  kvlCONST(const kvlTYPE_INFO &declaredType, kvlCLASS *ownerClass, const kvlVAL &constValue)
      : kvlVAR_DESC(CONSTANT, declaredType, ownerClass), value(constValue) {
    flags = 1;
  }
  bool Set(kvlCONTEXT *context, kvlOBJECT *object, int32_t memberIndex, const kvlVAL &value) override;
  bool SetMoved(kvlCONTEXT *context, kvlOBJECT *object, int32_t memberIndex, kvlVAL &value) override;
  bool Get(kvlCONTEXT *context, kvlOBJECT *object, int32_t memberIndex, kvlVAL &out) override;
  kvlVAL value;
};

/*
 * kvlMEMBER: one entry of a class's member table. The descriptor is owned by
 * the class that declared the member and shared by its inherited copies.
 */
struct kvlMEMBER {
  dsSTRID name;
  uint8_t kind = kvlMEMBER_KIND_EMPTY;
  uint32_t flags = 0;
  dsARRAY<kvlATTRIBUTE> attributes;
  void *descriptor = nullptr;

  // Kinds 1 to 3 through the descriptor, 4 to 6 through its type.
  void Resolve(kvlSYSTEM *system) const;
  void Relink(const kvlRELINK_MAP &map) const;

  bool IsInherited() const { return (flags & kvlMEMBER_INHERITED) != 0; }
  bool IsFunctionKind() const { return kind >= kvlMEMBER_KIND_NATIVE_FUNCTION && kind <= kvlMEMBER_KIND_EVENT; }
  bool IsVarKind() const { return kind >= kvlMEMBER_KIND_NATIVE_VAR && kind <= kvlMEMBER_KIND_CONST; }
  // The descriptor of kinds 1 to 3, else null.
  kvlFUNC_SIGNATURE *GetFunction() const {
    return IsFunctionKind() ? static_cast<kvlFUNC_SIGNATURE *>(descriptor) : nullptr;
  }
  // The descriptor of kinds 4 to 6, else null.
  kvlVAR_DESC *GetVarDesc() const { return IsVarKind() ? static_cast<kvlVAR_DESC *>(descriptor) : nullptr; }
  bool IsVarFlag0() const { return (kind == kvlMEMBER_KIND_NATIVE_VAR || kind == kvlMEMBER_KIND_VAR) && (GetVarDesc()->flags & 1); }
  bool IsVarFlag1() const { return (kind == kvlMEMBER_KIND_NATIVE_VAR || kind == kvlMEMBER_KIND_VAR) && (GetVarDesc()->flags & 2); }
};

// The member's type: the descriptor's type for kinds 1 to 6, else a shared
// descriptor of kind 0.
const kvlTYPE_INFO &kvlMemberGetType(const kvlMEMBER &member);
// The key of a member in per-class tables of attributed members: CRC-32 over
// the text of its type, continued over its name. Two members of one name but
// different types get different keys.
uint32_t kvlMemberKey(const kvlMEMBER &member);
