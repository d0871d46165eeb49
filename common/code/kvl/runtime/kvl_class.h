// kvlCLASS: the run-time form of one script class: name, parent and derived
// classes, the member table with its name-hash index, the variable slots of
// its objects, the native hooks through which an engine class lives inside
// its objects, and the native binding operations.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_callable.h"
#include "common/ds/ds_strid.h"
#include "kvl/runtime/kvl_member.h"
#include "kvl/runtime/kvl_type_info.h"

class dsDESC;
class kvlALLOCATOR;
class kvlCONTEXT;
class kvlOBJECT;
class kvlSYSTEM;
struct dsWEAK_REF;

// Class flags.
constexpr uint32_t kvlCLASS_GLOBAL = 0x1;        // __global: objects are destroyed without dispose
constexpr uint32_t kvlCLASS_COMPACTED = 0x2;
constexpr uint32_t kvlCLASS_FINALIZED = 0x4;     // loaded: native binders may bind it
constexpr uint32_t kvlCLASS_NATIVE = 0x8;
constexpr uint32_t kvlCLASS_ENUM = 0x10;
constexpr uint32_t kvlCLASS_GENERIC = 0x40;
constexpr uint32_t kvlCLASS_DELEGATE = 0x80;
constexpr uint32_t kvlCLASS_OWNS_CONSTRUCTOR = 0x100;
constexpr uint32_t kvlCLASS_DEPRECATED = 0x200;
constexpr uint32_t kvlCLASS_BUILTIN = 0x400;
constexpr uint32_t kvlCLASS_ABSTRACT = 0x800;
constexpr uint32_t kvlCLASS_OWN_HOOKS = 0x1000;
constexpr uint32_t kvlCLASS_INHERITED_HOOKS = 0x2000;

// Hooks of a class.
// Builds the engine object in the new object's native host block; true on error.
typedef dsCALLABLE<bool(kvlCONTEXT *context, kvlOBJECT *object)> kvlCONSTRUCT_HOOK;
// Size and alignment of the native host block.
typedef dsCALLABLE<uint32_t()> kvlSIZE_HOOK;
// Runs on a new object after its native part is built; true aborts the creation.
typedef dsCALLABLE<bool(kvlOBJECT *object)> kvlCREATE_HOOK;
// Told about an object (created or disposed).
typedef dsCALLABLE<void(kvlOBJECT *object)> kvlOBJECT_LISTENER;
// Run before a function whose flag 0x4 (call hook requested) is set runs.
typedef dsCALLABLE<void(kvlCONTEXT *context, kvlFUNC_SIGNATURE *function)> kvlCALL_HOOK;
// Told that a brand reload put a new description on a living object.
typedef dsCALLABLE<void(kvlOBJECT *object, dsDESC *desc)> kvlBRAND_RELOAD_HOOK;

/*
 * kvlEVENT_HANDLER_TABLE
 *
 * The event handlers a finalised class runs for each event it has: for every
 * event, the handlers of the root-most class first, then each subclass's
 * down to the class itself, each class's in declaration order. Entries are
 * sorted by the event's member index; the table owns its lists, not the
 * handlers (they belong to their classes).
 */
class kvlEVENT_HANDLER_TABLE {
public:
  struct LIST {
    kvlEVENT *event = nullptr;
    dsARRAY<kvlEVENT_HANDLER *> handlers;
  };

  kvlEVENT_HANDLER_TABLE() = default;
  ~kvlEVENT_HANDLER_TABLE() { Clear(); }
  kvlEVENT_HANDLER_TABLE(const kvlEVENT_HANDLER_TABLE &) = delete;
  kvlEVENT_HANDLER_TABLE &operator=(const kvlEVENT_HANDLER_TABLE &) = delete;

  // Builds the table of owner from every event of owner and its ancestors.
  void Collect(const kvlCLASS &owner);
  // The handlers of the event at that member index, null when it has none.
  const LIST *Find(int32_t eventIndex) const;
  int32_t IndexOf(int32_t eventIndex) const;
  int32_t Count() const { return entries.Length(); }
  void Clear();

private:
  struct ENTRY {
    int32_t eventIndex;
    LIST *list;
  };
  void Add(kvlEVENT *event, kvlEVENT_HANDLER *handler);
  void CollectInherited(kvlEVENT *event, const kvlCLASS *cls);
  dsARRAY<ENTRY> entries;
};

/*
 * kvlCLASS
 *
 * Reference counted (created with count 1, destroyed with the last
 * reference). The member table holds copies of every inherited record at the
 * parent's indices, so a member index found in an ancestor is valid in every
 * descendant; the name table holds only this class's own names, so an own
 * member shadows an ancestor's of the same name. A class is filled with
 * members, finalised, and only then bound and instantiated.
 */
class kvlCLASS {
public:
  kvlCLASS(kvlSYSTEM *owningSystem, kvlCLASS *parentClass);
  kvlCLASS(const kvlCLASS &) = delete;
  kvlCLASS &operator=(const kvlCLASS &) = delete;

  // Reference counting
  void AddRef() { ++refcount; }
  // Destroys the class with its last reference.
  void Release();
  int32_t GetRefCount() const { return refcount; }
  // The proxy slot of dsWEAK_PTR<kvlCLASS>; weak pointers read null once the
  // class is destroyed.
  dsWEAK_REF *&GetWeakSlot() { return weakAnchor; }

  // Identity and hierarchy
  void SetName(const char *className);
  const char *GetName() const { return name.CStr(); }
  dsSTRID GetNameId() const { return name; }
  uint32_t GetNameHash() const;
  void SetModuleName(dsSTRID module) { moduleName = module; }
  dsSTRID GetModuleName() const { return moduleName; }
  kvlCLASS *GetParent() const { return parent; }
  kvlSYSTEM *GetSystem() const { return system; }
  // The system shut down before the class went: objects released later are
  // torn down without it.
  void DetachFromSystem() { system = nullptr; }
  // Moves a class built in one system (a compile job's scratch system) to
  // another: the owner changes, and a built-in parent is replaced by the
  // built-in class of the same slot in the target.
  void Relink(const kvlRELINK_MAP &map);
  // For every index below the parent's member count: a member that still
  // belongs to the parent (its descriptor's owner has the parent's name) is
  // copied again from the parent as an inherited copy; an override takes the
  // parent member's declaration and resolves its types again.
  void RefreshInherited(const kvlCLASS *parentClass);
  // Empties the name table and the member table. The own descriptors are
  // not freed: the caller holds the records it takes out and adds them back
  // (AddMembers) or frees them.
  void ClearMembers();
  // Takes the members from index first on out of the table, descriptors and
  // all, and forgets the ones before it without freeing their descriptors
  // (they belong to another class). Used to empty a scratch __global that
  // borrowed the live members.
  void TakeMembers(int32_t first, dsARRAY<kvlMEMBER> &out);
  uint32_t GetFlags() const { return flags; }
  void SetFlags(uint32_t bits) { flags |= bits; }
  uint16_t GetInstanceFlags() const { return instanceFlags; }
  void SetInstanceFlags(uint16_t bits) { instanceFlags |= bits; }
  bool IsLoaded() const { return (flags & kvlCLASS_FINALIZED) != 0; }
  // The class's own type (kind class, or enum).
  const kvlTYPE_INFO &GetType() const { return type; }
  // Makes parentClass the parent of child and enters child in its derived list.
  static void SetParent(kvlCLASS *parentClass, kvlCLASS *child);
  void RemoveDerived(kvlCLASS *child);
  // Every class derived from this one, depth first.
  void CollectDerived(dsARRAY<kvlCLASS *> &out) const;
  int32_t GetDerivedCount() const { return derived.Length(); }

  // Declaring members (each returns the member index)
  int32_t AddMember(const kvlMEMBER &member);
  void AddMembers(const dsARRAY<kvlMEMBER> &records);
  int32_t AddScriptFunction(const char *memberName, kvlSCRIPT_FUNCTION **outDesc = nullptr);
  int32_t AddNativeFunction(const char *memberName, uint32_t nameHash, kvlNATIVE_FUNCTION **outDesc = nullptr);
  int32_t AddEvent(const char *memberName, kvlEVENT **outDesc = nullptr);
  int32_t AddNativeVar(const char *memberName, const kvlTYPE_INFO &varType);
  int32_t AddVar(const char *memberName, const kvlTYPE_INFO &varType);
  int32_t AddConst(const char *memberName, const kvlTYPE_INFO &constType, const kvlVAL &value);
  // A variable without a name-table entry (an event's subscriber list).
  int32_t AddHiddenVar(const char *memberName, const kvlTYPE_INFO &varType);
  // Places a copy of the record at index; a gap is filled with empty
  // records. A variable takes the next slot, an event joins the event list.
  void SetMemberAt(int32_t index, const kvlMEMBER &member);
  // The same without a name-table entry; the member is a variable.
  void SetHiddenMemberAt(int32_t index, const kvlMEMBER &member);
  // Overwrites the record of the same name (found by hash); false when none.
  bool ReplaceMemberByName(const kvlMEMBER &member);
  // Replaces an inherited function by one of this class that keeps the
  // member's name and index and shares its declaration.
  bool OverrideScriptFunction(int32_t index, kvlSCRIPT_FUNCTION **outDesc = nullptr);
  bool OverrideNativeFunction(int32_t index, kvlNATIVE_FUNCTION **outDesc = nullptr);
  // Event handlers, constructor and variable initialiser
  // A handler of the event at eventIndex sharing the event's declaration;
  // null when the index is not an event.
  kvlEVENT_HANDLER *AddEventHandler(int32_t eventIndex);
  void AddEventHandlerPtr(kvlEVENT_HANDLER *handler) { eventHandlers.Add(handler); }
  int32_t GetEventHandlerCount() const { return eventHandlers.Length(); }
  kvlEVENT_HANDLER *GetEventHandlerAt(int32_t i) const { return eventHandlers[i]; }
  // The handler's position in this class's list, -1 when it is not there.
  int32_t FindEventHandlerPosition(const kvlFUNC_SIGNATURE *function) const;
  kvlSCRIPT_FUNCTION *SetScriptConstructor();
  kvlNATIVE_FUNCTION *SetNativeConstructor();
  void SetConstructorThunk(kvlNATIVE_THUNK thunk);
  // Shares the parent's constructor (not owned).
  void InheritConstructor();
  const kvlCONSTRUCTOR *GetConstructorRecord() const { return constructor; }
  kvlFUNC_SIGNATURE *GetConstructor() const { return constructor ? constructor->function : nullptr; }
  const kvlFUNC_DECL *GetConstructorDecl() const {
    return constructor && constructor->function ? constructor->function->GetDecl() : nullptr;
  }
  kvlSCRIPT_FUNCTION *SetInitFunction();
  kvlSCRIPT_FUNCTION *GetInitFunction() const { return initFunction; }

  // The declared initial value of one of this class's variables.
  void SetInitialValue(int32_t memberIndex, const kvlVAL &value);

  // Lookup
  // Own names first, then the ancestors'; -1 when no class has the hash.
  int32_t FindMemberByHash(uint32_t nameHash) const;
  int32_t FindMemberByName(const char *memberName) const;
  // The index when the member is an event, else -1.
  int32_t FindEvent(uint32_t nameHash) const;
  // This class's own (not inherited) member of that hash and kind, else null.
  kvlNATIVE_FUNCTION *FindOwnNativeFunction(uint32_t nameHash, int32_t *outIndex = nullptr) const;
  kvlEVENT *FindOwnEvent(uint32_t nameHash, int32_t *outIndex = nullptr) const;
  kvlNATIVE_VAR *FindOwnNativeVar(uint32_t nameHash, int32_t *outIndex = nullptr) const;
  bool HasFunction(const char *memberName) const { return IsFunction(FindMemberByName(memberName)); }
  // The n-th slot variable in member order (null / empty past the last).
  kvlVAR_DESC *GetSlotVarDesc(int32_t n) const;
  dsSTRID GetSlotVarName(int32_t n) const;
  // Host size plus 64 plus 32 per slot, before any alignment.
  uint32_t GetPlainInstanceSize() const { return CallSizeHook() + 64u + 32u * uint32_t(varSlots.Length()); }
  int32_t GetMemberCount() const { return members.Length(); }
  const kvlMEMBER *GetMember(int32_t index) const;
  const char *GetMemberName(int32_t index) const;
  const kvlTYPE_INFO &GetMemberType(int32_t index) const;
  void *GetMemberDescriptor(int32_t index) const;
  bool IsMember(int32_t index) const;
  bool IsFunction(int32_t index) const;
  bool IsNativeFunction(int32_t index) const;
  bool IsScriptFunction(int32_t index) const;
  bool IsEvent(int32_t index) const;
  bool IsVar(int32_t index) const;
  bool IsSlotVar(int32_t index) const;
  bool IsConst(int32_t index) const;
  int32_t GetSlotCount() const { return varSlots.Length(); }
  int32_t GetSlotMember(int32_t slot) const { return varSlots[slot]; }
  // The parent's answer for an inherited index, else the declared initial
  // value, else the default of the member's type.
  void GetInitialValue(int32_t memberIndex, kvlVAL &out) const;

  // Class attributes
  void AddAttribute(const kvlATTRIBUTE &attribute) { attributes.Add(attribute); }
  const dsARRAY<kvlATTRIBUTE> &GetAttributes() const { return attributes; }
  // A member's attributes (empty for an index out of range).
  const dsARRAY<kvlATTRIBUTE> &GetMemberAttributes(int32_t index) const;
  void SetMemberAttributes(int32_t index, const dsARRAY<kvlATTRIBUTE> &list);

  // The call hook
  void SetCallHook(const kvlCALL_HOOK &hook) { callHook = hook; }
  // Runs the owner class's hook when the function asks for it (flag 0x4).
  static void RunCallHook(kvlCONTEXT *context, kvlFUNC_SIGNATURE *function);

  // Class-wide passes
  void Resolve();
  void Compact();
  // Resolves; the first time also compacts, marks the class loaded and
  // collects its event handlers.
  void Finalize();
  const kvlEVENT_HANDLER_TABLE &GetHandlerTable() const { return handlerTable; }
  // Collects the table again: handlers added after Finalize (the compiler
  // declares them once every class of its batch is final), parents first.
  void RefreshHandlerTable() { handlerTable.Collect(*this); }
  // The events this class declares.
  int32_t GetEventCount() const { return events.Length(); }
  kvlEVENT *GetEventAt(int32_t i) const { return events[i]; }

  // Native hooks and binding
  // Installs the native part's hooks once per class and hands them down to
  // derived classes that have none of their own.
  void SetNativeHooks(const kvlCONSTRUCT_HOOK &construct, const kvlSIZE_HOOK &size, const kvlSIZE_HOOK &align);
  void InheritNativeHooks(const kvlCONSTRUCT_HOOK &construct, const kvlSIZE_HOOK &size, const kvlSIZE_HOOK &align);
  // Marks this class and every class derived from it for deferred destruction.
  void MarkNativeSubtree();
  void GetConstructHook(kvlCONSTRUCT_HOOK &out) const { out = hookConstruct; }
  uint32_t CallSizeHook() const { return hookSize ? hookSize() : 0; }
  uint32_t CallAlignHook() const { return hookAlign ? hookAlign() : 0; }
  bool HasSizeHook() const { return !hookSize.IsEmpty(); }
  bool HasAlignHook() const { return !hookAlign.IsEmpty(); }
  // The object-created hook: run on every new object of this class and of
  // its descendants without a hook of their own, after the native part is
  // built; true aborts the creation.
  void SetCreateHook(const kvlCREATE_HOOK &hook) { hookCreate = hook; }
  // Run when native code asks for the create hooks (nearest class first).
  void SetNativeCreateHook(const kvlCREATE_HOOK &hook) { hookNativeCreate = hook; }
  void AddCreatedListener(const kvlOBJECT_LISTENER &listener) { createdListeners.Add(listener); }
  void AddDisposeListener(const kvlOBJECT_LISTENER &listener) { disposeListeners.Add(listener); }

  // Descriptions
  // The default description: applied to every new object of this class (and
  // of descendants without one of their own) after its initial values and
  // before its constructor; true aborts the creation. SetDefaultDescIfNone
  // keeps a callable already in place and answers whether it installed.
  void SetDefaultDesc(const kvlCREATE_HOOK &apply) { defaultDesc = apply; }
  bool SetDefaultDescIfNone(const kvlCREATE_HOOK &apply);
  bool HasDefaultDesc() const { return !defaultDesc.IsEmpty(); }
  bool RunDefaultDesc(kvlOBJECT *object) const;
  // The description hook: called with an object once a description was
  // applied to it; only the object's own class is asked. False without one.
  void SetDescHook(const kvlCREATE_HOOK &hook) { descHook = hook; }
  bool RunDescHook(kvlOBJECT *object) const { return descHook ? descHook(object) : false; }
  // The brand-reload hook: called with the object and its new description
  // after a brand reload; the nearest class up the chain that has one.
  void SetBrandReloadHook(const kvlBRAND_RELOAD_HOOK &hook) { brandReloadHook = hook; }
  void RunBrandReloadHook(kvlOBJECT *object, dsDESC *desc) const;
  // Drops the three: their callables may hold descriptions that hold this
  // class, a cycle the system breaks when it shuts down.
  void ClearDescCallables();

  // Binding natives by member name hash. A missing declaration (or a hash
  // that names an inherited copy) is logged, leaves -1 in the slot and still
  // answers true; only a checker's mismatch makes BindFunction false.
  bool BindFunction(uint32_t nameHash, kvlNATIVE_THUNK thunk, kvlSIGNATURE_CHECKER checker, int32_t *outIndex);
  bool BindEvent(uint32_t nameHash, int32_t *outIndex);
  // Flag bits: 1 read-write, 2 getter-only; they are added to the variable's.
  bool BindVar(uint32_t nameHash, kvlNATIVE_GETTER getter, kvlNATIVE_SETTER setter, int32_t bindFlags,
               int32_t *outIndex);
  // The same without the logging and clearing: true when the declaration is
  // missing (an error of code 7 is then pending).
  bool BindFunctionByHash(uint32_t nameHash, kvlNATIVE_THUNK thunk, int32_t *outIndex);
  bool BindEventByHash(uint32_t nameHash, int32_t *outIndex);
  bool BindVarByHash(uint32_t nameHash, kvlNATIVE_GETTER getter, kvlNATIVE_SETTER setter, int32_t bindFlags,
                     int32_t *outIndex);
  // Logs every own native function without a thunk and every native variable
  // without accessors.
  void CheckUnboundNatives() const;

  // Members of objects
  bool GetVar(kvlCONTEXT *context, kvlOBJECT *object, int32_t index, kvlVAL &out);
  bool SetVar(kvlCONTEXT *context, kvlOBJECT *object, int32_t index, const kvlVAL &value);
  // Calls a member function: natives through their thunk, script functions
  // through the interpreter; an event member is raised (its handlers, then
  // its subscribers).
  bool CallFunction(kvlCONTEXT *context, kvlOBJECT *object, int32_t index, int32_t argc, const kvlVAL *args,
                    kvlVAL *result);
  // The moving form of SetVar: a value the variable takes as it is is moved
  // in (a slot variable swaps with it); any other goes through SetVar.
  bool SetVarMove(kvlCONTEXT *context, kvlOBJECT *object, int32_t index, kvlVAL &value);
  // Runs the class's constructor on a new object with the arguments (missing
  // ones from the defaults); false at once when the class has none. A null
  // context takes the system's current one.
  bool Construct(kvlOBJECT *object, int32_t argc, const kvlVAL *args, kvlCONTEXT *context = nullptr);

  // Events (kvl_event.cpp). The index names an event member (kind 3).
  // Lays out object, arguments and a null result below the stack's end and
  // raises the event on that frame; the frame stays for the caller to
  // release. A null object runs the handlers and then fails.
  bool RaiseEvent(kvlCONTEXT *context, kvlOBJECT *object, int32_t eventIndex, int32_t argc, const kvlVAL *args);
  // RaiseEvent on the current context, releasing the frame afterwards.
  bool RaiseEventPop(kvlOBJECT *object, int32_t eventIndex, int32_t argc, const kvlVAL *args);
  // On a frame already laid out at the stack's end: a call-stack entry for
  // the event around DispatchEvent.
  bool RaiseEventInFrame(kvlCONTEXT *context, int32_t eventIndex, int32_t argc);
  // On the current call-stack entry's frame: the handlers declared for the
  // event along the class chain, root class first, each class's in
  // declaration order; then, while the object in slot 0 is alive, the
  // subscribed delegates.
  bool DispatchEvent(kvlCONTEXT *context, int32_t eventIndex, int32_t argc);
  bool DispatchToSubscribers(kvlCONTEXT *context, int32_t eventIndex, int32_t argc);

  // Steps of the script system's object creation
  bool RunCreateHook(kvlOBJECT *object) const;
  // Every variable gets its type's default, then the initial values, root first.
  bool InitObject(kvlCONTEXT *context, kvlOBJECT *object) const;
  void RunNativeCreateHooks(kvlOBJECT *object, bool runNativeHook) const;
  void NotifyDisposed(kvlOBJECT *object) const;

  // The object block of this class.
  uint32_t GetInstanceAlign() const;
  uint32_t GetInstanceSize() const;
  uint32_t GetHostOffset() const;
  uint32_t GetVarOffset() const;
  // The object pool the class's instances come from (owned by the class);
  // null: the default script allocator.
  kvlALLOCATOR *GetPool() const { return pool; }
  void SetPool(kvlALLOCATOR *instancePool) { pool = instancePool; }

private:
  ~kvlCLASS();
  struct NAME_ENTRY {
    uint32_t hash;
    int32_t index;
  };
  struct INITIAL_VALUE {
    int32_t index;
    kvlVAL value;
  };
  void EnterName(dsSTRID memberName, int32_t index);
  int32_t AddDeclared(const char *memberName, uint8_t kind, void *descriptor);
  bool Override(int32_t index, uint8_t kind, kvlFUNC_SIGNATURE *function);
  // The own, non-inherited member of that hash and kind, else -1.
  int32_t FindOwnOfKind(uint32_t nameHash, uint8_t kind) const;
  void ReportMissing(const char *what, uint32_t nameHash) const;
  // Runs a class's variable initialiser on the object (kvl_invoke.cpp).
  static bool RunInitFunction(kvlCONTEXT *context, kvlSCRIPT_FUNCTION *function, kvlOBJECT *object);

  int32_t refcount;
  dsWEAK_REF *weakAnchor;
  uint32_t flags;
  uint16_t instanceFlags;
  dsSTRID name;
  dsSTRID moduleName;
  kvlCLASS *parent;
  dsARRAY<kvlCLASS *> derived;
  kvlSYSTEM *system;
  dsARRAY<NAME_ENTRY> nameTable;
  dsARRAY<kvlMEMBER> members;
  dsARRAY<int32_t> varSlots;
  dsARRAY<kvlEVENT *> events;
  dsARRAY<kvlEVENT_HANDLER *> eventHandlers;
  dsARRAY<INITIAL_VALUE> initialValues;
  dsARRAY<kvlATTRIBUTE> attributes;
  kvlCALL_HOOK callHook;
  kvlEVENT_HANDLER_TABLE handlerTable;
  kvlCONSTRUCTOR *constructor = nullptr;
  kvlSCRIPT_FUNCTION *initFunction = nullptr;
  kvlTYPE_INFO type;
  kvlCONSTRUCT_HOOK hookConstruct;
  kvlSIZE_HOOK hookSize;
  kvlSIZE_HOOK hookAlign;
  dsARRAY<kvlOBJECT_LISTENER> createdListeners;
  dsARRAY<kvlOBJECT_LISTENER> disposeListeners;
  kvlCREATE_HOOK hookCreate;
  kvlCREATE_HOOK hookNativeCreate;
  kvlCREATE_HOOK defaultDesc;
  kvlCREATE_HOOK descHook;
  kvlBRAND_RELOAD_HOOK brandReloadHook;
  kvlALLOCATOR *pool = nullptr;
};

inline dsWEAK_REF *&dsWeakSlot(kvlCLASS *cls) { return cls->GetWeakSlot(); }

/*
 * kvlNATIVE_DECLARER
 *
 * Declares one native function of a class from code, the way built-in and
 * engine classes do without script sources: the member is added at once
 * (returning void), the arguments and the result follow, and Finish hands
 * the declaration to the function. A declarer left unfinished finishes when
 * it goes.
 */
class kvlNATIVE_DECLARER {
public:
  kvlNATIVE_DECLARER(kvlCLASS *cls, uint32_t nameHash, const char *name);
  ~kvlNATIVE_DECLARER();
  kvlNATIVE_DECLARER(const kvlNATIVE_DECLARER &) = delete;
  kvlNATIVE_DECLARER &operator=(const kvlNATIVE_DECLARER &) = delete;

  kvlFUNC_ARG &AddArgument(const char *argName, const kvlTYPE_INFO &type);
  void SetReturnType(const kvlTYPE_INFO &type);
  // A type parameter of the function itself ("T").
  void SetGenericParameter(const kvlTYPE_INFO &type);
  void Finish();
  // Finish, then bind the thunk under the hash of the declared name.
  void FinishAndBind(kvlNATIVE_THUNK thunk);

  int32_t GetIndex() const { return index; }
  kvlNATIVE_FUNCTION *GetFunction() const { return function; }

private:
  kvlCLASS *owner;
  kvlNATIVE_FUNCTION *function;
  kvlFUNC_DECL *decl;
  int32_t index;
};

/*
 * kvlNATIVE_CTOR_DECLARER
 *
 * Declares a class's native constructor from code: the constructor is
 * installed at once (named after the class, returning void), its arguments
 * follow, and FinishAndSetThunk binds the thunk that builds the object.
 */
class kvlNATIVE_CTOR_DECLARER {
public:
  explicit kvlNATIVE_CTOR_DECLARER(kvlCLASS *cls);
  kvlNATIVE_CTOR_DECLARER(const kvlNATIVE_CTOR_DECLARER &) = delete;
  kvlNATIVE_CTOR_DECLARER &operator=(const kvlNATIVE_CTOR_DECLARER &) = delete;

  kvlFUNC_ARG &AddArgument(const char *argName, const kvlTYPE_INFO &type);
  void FinishAndSetThunk(kvlNATIVE_THUNK thunk);
  kvlNATIVE_FUNCTION *GetFunction() const { return function; }

private:
  kvlCLASS *owner;
  kvlNATIVE_FUNCTION *function;
};

// True when b is not null and a is b or derives from it.
bool kvlClassIsKindOf(const kvlCLASS *a, const kvlCLASS *b);
// Counted class pointers.
void kvlClassPtrAssign(kvlCLASS *&slot, kvlCLASS *cls);
void kvlClassPtrRelease(kvlCLASS *&slot);

// Call-time reports of native thunks (both raise a run-time error and answer
// true).
bool kvlReportNullHost(kvlCONTEXT *context, kvlOBJECT *object);
