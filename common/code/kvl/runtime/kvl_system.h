// kvlSYSTEM: the root of one script runtime: the module registry with its
// classes and global functions, the built-in value types and classes, the
// contexts, object creation and destruction, named objects, error handlers
// and the callback tables through which native binders learn of classes.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_callable.h"
#include "common/ds/ds_strid.h"
#include "common/ds/ds_string.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/debug/kvl_debugger.h"
#include "kvl/runtime/debug/kvl_pdb_source.h"
#include "kvl/runtime/kvl_debug_db.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_object.h"
#include "kvl/runtime/kvl_type_info.h"

class kvlCONTEXT;
struct dsSTRING_PAIR;

/*
 * kvlMODULE: one module's declarations: its classes (counted) and global
 * functions, each table sorted by name hash, first entry of a hash kept.
 */
class kvlMODULE {
public:
  explicit kvlMODULE(dsSTRID moduleName) : name(moduleName) {}
  ~kvlMODULE() { Clear(); }
  kvlMODULE(const kvlMODULE &) = delete;
  kvlMODULE &operator=(const kvlMODULE &) = delete;

  dsSTRID GetName() const { return name; }
  // Inserts with a reference unless the hash is present.
  void AddClass(uint32_t hash, kvlCLASS *cls);
  void AddFunction(uint32_t hash, kvlFUNC_SIGNATURE *function);
  // A delegate type declared by name (the signature belongs to the
  // registry's interned signatures) and a global object with its type.
  void AddDelegate(uint32_t hash, kvlSIGNATURE *signature);
  void AddGlobal(uint32_t hash, const kvlTYPE_INFO &type);
  kvlCLASS *const *FindClass(uint32_t hash) const;
  kvlFUNC_SIGNATURE *FindFunction(uint32_t hash) const;
  kvlSIGNATURE *FindDelegate(uint32_t hash) const;
  const kvlTYPE_INFO *FindGlobal(uint32_t hash) const;
  int32_t GetDelegateCount() const { return delegates.Length(); }
  uint32_t GetDelegateHashAt(int32_t i) const { return delegates[i].hash; }
  kvlSIGNATURE *GetDelegateAt(int32_t i) const { return delegates[i].signature; }
  int32_t GetGlobalCount() const { return globals.Length(); }
  uint32_t GetGlobalHashAt(int32_t i) const { return globals[i].hash; }
  const kvlTYPE_INFO &GetGlobalAt(int32_t i) const { return globals[i].type; }
  // Points the delegate entries holding from at to (signatures interned).
  void ReplaceDelegateSignature(const kvlSIGNATURE *from, kvlSIGNATURE *to);
  int32_t GetClassCount() const { return classes.Length(); }
  kvlCLASS *GetClassAt(int32_t i) const { return classes[i].cls; }
  int32_t GetFunctionCount() const { return functions.Length(); }
  kvlFUNC_SIGNATURE *GetFunctionAt(int32_t i) const { return functions[i].function; }
  uint32_t GetFunctionHashAt(int32_t i) const { return functions[i].hash; }
  // Releases the classes and forgets the functions.
  void Clear();

private:
  struct CLASS_ENTRY {
    uint32_t hash;
    kvlCLASS *cls;
  };
  struct FUNCTION_ENTRY {
    uint32_t hash;
    kvlFUNC_SIGNATURE *function;
  };
  struct DELEGATE_ENTRY {
    uint32_t hash;
    kvlSIGNATURE *signature;
  };
  struct GLOBAL_ENTRY {
    uint32_t hash;
    kvlTYPE_INFO type;
  };
  dsSTRID name;
  dsARRAY<CLASS_ENTRY> classes;
  dsARRAY<FUNCTION_ENTRY> functions;
  dsARRAY<DELEGATE_ENTRY> delegates;
  dsARRAY<GLOBAL_ENTRY> globals;
};

/*
 * kvlMODULE_TABLE: the registry of loaded modules, sorted by name without
 * regard to case, with indices from class and function name hashes to the
 * module that declared them first.
 */
class kvlMODULE_TABLE {
public:
  kvlMODULE_TABLE() = default;
  ~kvlMODULE_TABLE() { Clear(); }
  kvlMODULE_TABLE(const kvlMODULE_TABLE &) = delete;
  kvlMODULE_TABLE &operator=(const kvlMODULE_TABLE &) = delete;

  // Takes the module; when one of that name (ignoring case) is registered
  // already, its entries join that one and the given record is destroyed.
  // Hashes not indexed yet are indexed. Returns the registered module.
  kvlMODULE *AddModule(kvlMODULE *module);
  kvlMODULE *FindModule(const char *moduleName) const;
  // Takes the module out of the registry and destroys it. An index entry
  // goes only when it names this module; when another registered module
  // declares the same hash, the index then names the first such module.
  // False (nothing changed) when the record is not registered.
  bool RemoveModule(kvlMODULE *module);
  int32_t GetModuleIndex(const char *moduleName) const;
  kvlMODULE *GetModuleAt(int32_t i) const { return modules[i]; }
  bool HasModule(const char *moduleName) const { return FindModule(moduleName) != nullptr; }
  kvlMODULE *FindModuleOfClass(uint32_t hash) const;
  kvlMODULE *FindModuleOfFunction(uint32_t hash) const;
  kvlMODULE *FindModuleOfDelegate(uint32_t hash) const;
  kvlMODULE *FindModuleOfGlobal(uint32_t hash) const;
  // The registry's one copy of a signature equal to the given one: the
  // given signature is taken (and freed when an equal one is kept already).
  kvlSIGNATURE *InternSignature(kvlSIGNATURE *signature);
  kvlSIGNATURE *FindSignature(const kvlSIGNATURE &signature) const;
  int32_t GetModuleCount() const { return modules.Length(); }
  // Destroys every module, empties the indices, frees the signatures.
  void Clear();

private:
  // The index keeps the module record itself: records live as long as the
  // registry (a module joining one of the same name merges into it), and a
  // lookup then costs no name comparison.
  struct INDEX_ENTRY {
    uint32_t hash;
    kvlMODULE *module;
  };
  static void Index(dsARRAY<INDEX_ENTRY> &index, uint32_t hash, kvlMODULE *module);
  static void Unindex(dsARRAY<INDEX_ENTRY> &index, uint32_t hash, const kvlMODULE *module);
  void Reindex();
  kvlMODULE *FindIndexed(const dsARRAY<INDEX_ENTRY> &index, uint32_t hash) const;
  int32_t SignatureLowerBound(const kvlSIGNATURE &signature) const;

  dsARRAY<kvlMODULE *> modules;
  dsARRAY<INDEX_ENTRY> classIndex;
  dsARRAY<INDEX_ENTRY> delegateIndex;
  dsARRAY<INDEX_ENTRY> globalIndex;
  dsARRAY<INDEX_ENTRY> functionIndex;
  dsARRAY<kvlSIGNATURE *> signatures;
};

/*
 * kvlOBJECT_INIT: how one object is made. The native initialiser builds the
 * native part (null: the class's construct hook does, when it has one); the
 * post-creation callable may veto the object; a non-empty name registers it.
 */
struct kvlOBJECT_INIT {
  kvlCONSTRUCT_HOOK nativeInit;
  dsCALLABLE<bool(kvlOBJECT *object)> postCreate;
  // The post-creation callable applies a description of its own: the
  // class's default description is not applied first.
  bool ownDescription = false;
  const char *name = nullptr;
  int32_t nameLength = -1;  // -1: zero-terminated
};

// Handlers the system calls with its current context.
typedef dsCALLABLE<void(kvlCONTEXT *context, const kvlERROR &error)> kvlERROR_HANDLER;
typedef dsCALLABLE<void(kvlCONTEXT *context, const char *message)> kvlBREAK_HANDLER;
// Told of every class announced or withdrawn.
typedef dsCALLABLE<void(kvlCLASS &cls)> kvlCLASS_CALLBACK;
// Told of a global function of __global (its descriptor) when it exists.
typedef dsCALLABLE<void(kvlFUNC_SIGNATURE &function)> kvlGLOBAL_FUNCTION_CALLBACK;
// Told of every script error reported: the message, the running script
// frames as JSON texts, and {name, value} pairs the callback may take over.
typedef dsCALLABLE<void(const char *message, const dsARRAY<dsSTRING> &frames, dsARRAY<dsSTRING_PAIR> &pairs)>
    kvlERROR_CALLBACK;

// Told of one debug-database block: its bytes.
typedef dsCALLABLE<void(const void *data, int32_t size)> kvlDEBUG_BLOCK_CALLBACK;

/*
 * kvlSYSTEM
 *
 * One live system per process, made by kvlSystemInit and reachable through
 * kvlGetSystem while it runs. Everything is keyed by kvlNameHash values;
 * only module names are compared as text. A system belongs to the thread
 * that runs scripts: nothing here is locked.
 */
class kvlSYSTEM {
public:
  // Built-in class slots, in this order.
  enum BUILTIN : int32_t {
    BUILTIN_GLOBAL = 0,
    BUILTIN_OBJECT,
    BUILTIN_ARRAY,
    BUILTIN_ARRAY_ITERATOR,
    BUILTIN_DICT,
    BUILTIN_DICT_ITERATOR,
    BUILTIN_DELEGATE,
    BUILTIN_ENUM_ITERATOR,
    BUILTIN_COUNT
  };

  kvlSYSTEM();
  ~kvlSYSTEM();
  kvlSYSTEM(const kvlSYSTEM &) = delete;
  kvlSYSTEM &operator=(const kvlSYSTEM &) = delete;

  // Life cycle
  // Makes the system live and current, registers the built-in types and
  // classes and creates the registry. Always true.
  bool Start();
  // Prepares a compile job's scratch system: built-in types and classes, no
  // registry (the job points it at the live one through UseRegistry or
  // makes its own with CreateRegistry), no class ids.
  bool StartCompileMode();
  void CreateRegistry();
  // A scratch system shares the live system's registry and never frees it.
  void UseRegistry(kvlMODULE_TABLE *shared) { registry = shared; ownsRegistry = false; }
  // The stop of a scratch system: pending tables, the compile signature,
  // the built-in classes.
  void ClearCompileState();
  // Flushes deferred destruction, destroys the contexts, the named objects,
  // the registry and the built-in classes; the system is no longer current.
  void Shutdown();
  bool IsLive() const { return live != 0; }

  // Contexts
  kvlCONTEXT *CreateContext(int32_t valueCount, bool isMain);
  void DestroyContext(kvlCONTEXT *context);
  kvlCONTEXT *GetMainContext() const { return mainContext; }

  // Lookups. The class lookups return a slot that holds null when no class
  // has the hash, never a null slot.
  kvlCLASS *const *FindClassByHash(uint32_t hash) const;
  kvlCLASS *const *FindClassByName(const char *className) const;
  kvlFUNC_SIGNATURE *FindGlobalFunctionByHash(uint32_t hash) const;
  // The signature of the delegate type of that name, or null.
  kvlSIGNATURE *FindDelegateByHash(uint32_t hash) const;
  // The declared type of a global object; the `object` class type when no
  // module declares it.
  const kvlTYPE_INFO &FindGlobalType(uint32_t hash) const;
  // The module that declares the delegate type, or an empty text.
  dsSTRING FindDelegateModule(uint32_t hash) const;
  const kvlTYPE_INFO &FindBuiltinType(uint32_t hash) const;
  int32_t GetBuiltinTypeCount() const { return builtinTypes.Length(); }
  const kvlTYPE_INFO &GetBuiltinTypeAt(int32_t i) const { return builtinTypes[i].type; }
  kvlCLASS *GetBuiltinClass(int32_t which) const {
    return which >= 0 && which < BUILTIN_COUNT ? builtinClasses[which] : nullptr;
  }
  // The built-in slot that holds the class, -1 when it is none of them.
  int32_t GetBuiltinRole(const kvlCLASS *cls) const;
  const kvlTYPE_INFO &GetObjectType() const { return objectType; }
  // Only in a compile job's system: (variant) : void.
  kvlSIGNATURE *GetCompileSignature() const { return compileSignature; }
  kvlCLASS *GetObjectClass() const { return builtinClasses[BUILTIN_OBJECT]; }
  kvlCLASS *GetGlobalClass() const { return builtinClasses[BUILTIN_GLOBAL]; }
  kvlCLASS *GetArrayClass() const { return builtinClasses[BUILTIN_ARRAY]; }
  kvlMODULE_TABLE *GetRegistry() const { return registry; }
  // A global function of __global that the system itself declares: entered
  // in the built-in module's function table (found by hash like any other).
  void AddBuiltinGlobalFunction(uint32_t hash, kvlFUNC_SIGNATURE *function);

  // Declaring without the compiler: classes and global functions wait in the
  // pending tables, grouped by module, until CommitLinked moves them into the
  // registry and announces them. The linker and the compiler use the same
  // entries.
  kvlMODULE *GetPendingModule(const char *moduleName);
  // Enters the class (one reference) under its name hash, unless the hash is
  // pending already.
  void AddPendingClass(kvlCLASS *cls, kvlMODULE *module);
  // Enters a global function; its member of __global is added by the caller.
  void AddPendingFunction(uint32_t hash, kvlFUNC_SIGNATURE *function, kvlMODULE *module);
  // A delegate type (the signature is interned by the registry) and a global
  // object of a module being loaded.
  void AddPendingDelegate(uint32_t hash, kvlSIGNATURE *signature, kvlMODULE *module);
  void AddPendingGlobal(uint32_t hash, const kvlTYPE_INFO &type, kvlMODULE *module);
  // Commits every pending module: registered, its classes announced, its
  // global functions' callbacks run; __global is announced first. The
  // pending tables are emptied.
  bool CommitLinked();
  // The commit of a compile job that finished without error: the scratch
  // system's pending modules, their classes (moved to this system) and
  // signatures, and the job's new global members (appended to __global).
  // Transactional: when a module of the batch is registered already (one
  // module is never linked twice) nothing changes and the answer is false.
  // The scratch system's pending tables are emptied on success.
  bool CommitCompiled(kvlSYSTEM &scratch, const dsARRAY<kvlMEMBER> &newGlobalMembers);
  // Withdraws the module's classes and takes it out of the registry; a name
  // that is not loaded changes nothing (false).
  bool UnloadModule(const char *moduleName);
  int32_t GetPendingModuleCount() const { return pendingModules.Length(); }
  kvlMODULE *GetPendingModuleAt(int32_t i) const { return pendingModules[i]; }
  // A class made at run time: named, finalised and announced (not entered in
  // the registry). Returns a counted class.
  kvlCLASS *CreateClass(const char *className, kvlCLASS *parentClass);

  // Callbacks and listeners
  // Runs at once for a loaded class of that hash, and again at every announcement.
  void AddClassLoadedCallback(uint32_t classHash, const kvlCLASS_CALLBACK &callback);
  // Removes every callback of the hash.
  void RemoveClassLoadedCallback(uint32_t classHash);
  // Runs at once when __global has a function of that hash, and whenever a
  // committed module brings one.
  void AddGlobalObjectCallback(uint32_t functionHash, const kvlGLOBAL_FUNCTION_CALLBACK &callback);
  void RemoveGlobalObjectCallback(uint32_t functionHash);
  void AnnounceClass(kvlCLASS &cls);
  void RunGlobalFunctionCallbacks(kvlFUNC_SIGNATURE &function);
  // The same for a function entered under a hash of its own.
  void RunGlobalFunctionCallbacks(uint32_t hash, kvlFUNC_SIGNATURE &function);
  void WithdrawClass(kvlCLASS &cls);
  void AddClassLoadedListener(const kvlCLASS_CALLBACK &listener) { classLoadedListeners.Add(listener); }
  void AddClassUnloadedListener(const kvlCLASS_CALLBACK &listener) { classUnloadedListeners.Add(listener); }
  void AddObjectCreatedListener(const kvlOBJECT_LISTENER &listener) { objectCreatedListeners.Add(listener); }
  void AddObjectDisposedListener(const kvlOBJECT_LISTENER &listener) { objectDisposedListeners.Add(listener); }
  void AddObjectDestroyedListener(const kvlOBJECT_LISTENER &listener) { objectDestroyedListeners.Add(listener); }

  // Object creation (each true when an error was raised; out is then unchanged)
  // Allocates and initialises: native initialiser (or the class's construct
  // hook), the nearest object-created hook, the variables.
  bool AllocateObject(kvlCONTEXT *context, kvlCLASS *cls, const kvlOBJECT_INIT &init, kvlOBJ_REF &out);
  // AllocateObject, the post-creation callable, the name.
  bool NewObject(kvlCONTEXT *context, kvlCLASS *cls, const kvlOBJECT_INIT &init, kvlOBJ_REF &out);
  // NewObject, then the class's constructor with no arguments.
  bool CreateObject(kvlCONTEXT *context, kvlCLASS *cls, const kvlOBJECT_INIT &init, kvlOBJ_REF &out);
  // Runs the class's constructor, when it has one, on the object with no
  // arguments (KVL_OP_CALL_CONSTRUCTOR runs constructors with arguments).
  bool CallConstructor(kvlCONTEXT *context, kvlCLASS *cls, kvlOBJECT *object);
  // The object of a native-bound class: construct hook, the system's object
  // hook (by default the create hooks), the script constructor. None and
  // true when the slot holds no class.
  bool MakeObj(kvlCONTEXT *context, kvlCLASS *const *classSlot, kvlOBJ_REF &out);
  bool MakeObj(kvlCONTEXT *context, kvlCLASS *cls, kvlOBJ_REF &out) { return MakeObj(context, &cls, out); }
  bool MakeNamedObj(kvlCONTEXT *context, const char *name, kvlCLASS *const *classSlot, kvlOBJ_REF &out);
  // Plain creation with the class's construct hook: no hook, no constructor.
  bool CreateObjectPlain(kvlCONTEXT *context, kvlCLASS *const *classSlot, kvlOBJ_REF &out);
  // MakeObj with the given hook in place of the system's object hook; a hook
  // that answers true vetoes the object before its constructor runs.
  bool MakeObjWithHook(kvlCONTEXT *context, kvlCLASS *const *classSlot, const dsCALLABLE<bool(kvlOBJECT *object)> &hook,
                       kvlOBJ_REF &out) {
    return MakeObjWithHook(context, nullptr, classSlot, hook, out);
  }
  void SetObjectHook(const dsCALLABLE<bool(kvlOBJECT *object)> &hook) { objectHook = hook; }
  // Delegates (kvl_delegate.cpp). Both answer out, null when the delegate
  // can't be made: no delegate class, a target member that is not a
  // function, more than 16 parameters, or (with a signature) a map entry
  // naming neither a call argument nor a captured value.
  // The identity map over the signature's parameters, no captures.
  kvlOBJ_REF &MakeDelegate(kvlOBJ_REF &out, kvlSIGNATURE *signature, const kvlOBJ_REF &target, int32_t memberIndex);
  kvlOBJ_REF &MakeDelegateEx(kvlOBJ_REF &out, kvlSIGNATURE *signature, const kvlOBJ_REF &target,
                             int32_t memberIndex, int32_t argCount, uint64_t argMap, int32_t captureCount,
                             const kvlVAL *captures);

  // Named objects, disposal, destruction
  kvlOBJ_REF *FindNamedObject(const char *name);
  bool AddNamedObject(const char *name, kvlOBJECT *object);
  // AddNamedObject; a taken name leaves the object unnamed with a warning.
  void NameObject(kvlOBJECT *object, const char *name);
  void RemoveNamedObject(kvlOBJECT *object);
  // False for a null or already disposed object; else unnamed and disposed.
  bool DisposeObject(kvlOBJECT *object);
  bool DisposeObjRef(const kvlOBJ_REF &ref) { return DisposeObject(ref.Get()); }
  // The last reference went: deferred or destroyed now.
  void DestroyObject(kvlOBJECT *object);
  void FlushDeferredDestruction();
  int32_t GetDeferredCount() const { return deferredDestroy.Length(); }

  // Class and function ids: stable across runs, computed from names alone
  static uint64_t ClassIdOf(const kvlCLASS *cls);
  static uint64_t FunctionIdOf(const kvlFUNC_SIGNATURE *function);
  // Enters the class, its own functions, events and handlers, its
  // constructor and initialiser; the first entry of an id is kept.
  void AddClassId(kvlCLASS *cls);
  void RemoveClassId(kvlCLASS *cls);
  void AddFunctionId(kvlFUNC_SIGNATURE *function);
  void RemoveFunctionId(kvlFUNC_SIGNATURE *function);
  // A class being destroyed: drops the entries that point at it or at its
  // functions, whatever other class shares their ids.
  void ForgetClassIds(const kvlCLASS *cls);
  kvlCLASS *FindClassById(uint64_t id) const;
  kvlFUNC_SIGNATURE *FindFunctionById(uint64_t id) const;
  bool HasClassId(uint64_t id) const { return FindClassById(id) != nullptr; }
  bool HasFunctionId(uint64_t id) const { return FindFunctionById(id) != nullptr; }
  void SetClassIdCallback(const dsCALLABLE<void(uint64_t id)> &callback) { onClassId = callback; }
  void SetFunctionIdCallback(const dsCALLABLE<void(uint64_t id)> &callback) { onFunctionId = callback; }

  // Debug databases
  // Attaches a database (one more reference): it joins the list and becomes
  // the current one; the modules are to be handed to it again (not synced),
  // and the modules-changed callable runs. A null database only records a
  // failed attachment.
  bool AttachDebugDb(kvlDEBUG_DB *db);
  // Starts a new database file in the directory, named after the local time
  // and the process id; a name another database of this run already took
  // gets a counter, so a second attachment never empties the first file.
  // The built-in classes' block is written at once. False (logged) when the
  // file cannot be created; nothing is attached then.
  bool AttachDebugDb(const char *directory);
  // Adds a database (one more reference) without making it current: a
  // database that shipped with the game, for one. With `read`, each of its
  // blocks goes to the debug-block callable, then the modules-changed one runs.
  void AddDebugDb(kvlDEBUG_DB *db, bool read);
  // Writes the built-in classes' block to the current database, once.
  void SyncDebugDb();
  // Appends an encoded block to the current database (the built-in block
  // first, unless this block holds the built-in records). False when there
  // is no database or the write failed.
  bool WriteDebugBlock(const dsARRAY<uint8_t> &bytes, bool holdsBuiltin = false);
  // A reader over the blocks of every attached database, in attachment
  // order; null when none is attached.
  kvlPDB_READER_REF OpenDebugReader() const;
  kvlDEBUGGER &GetDebugger() { return debugger; }
  // True on the thread that started the system (the one that runs scripts).
  bool IsOwnerThread() const;
  kvlDEBUG_DB *GetCurrentDebugDb() const { return currentDebugDb; }
  int32_t GetDebugDbCount() const { return debugDbs.Length(); }
  kvlDEBUG_DB *GetDebugDbAt(int32_t i) const { return debugDbs[i]; }
  bool IsDebugDbAttached() const { return debugDbAttached != 0; }
  bool IsDebugDbSynced() const { return debugDbSynced != 0; }
  void SetDebugDbSynced(bool synced) { debugDbSynced = synced ? 1 : 0; }
  const dsSTRING &GetDebugDbName() const { return debugDbName; }
  void SetDebugDbName(const char *fileName) { debugDbName = fileName ? fileName : ""; }
  // When set, committing compiled modules also writes their debug records.
  bool GetWriteDebugDb() const { return writeDebugDb != 0; }
  void SetWriteDebugDb(bool write) { writeDebugDb = write ? 1 : 0; }
  // Told of every block read from or written to a debug database.
  void SetDebugBlockCallback(const kvlDEBUG_BLOCK_CALLBACK &callback) { onDebugBlock = callback; }
  void CallDebugBlockCallback(const void *data, int32_t size) const;
  // Run after a database was attached and after a compile job committed.
  void SetModulesChangedCallback(const dsCALLABLE<void()> &callback) { onModulesChanged = callback; }
  void NotifyModulesChanged() const;
  // Drops every attached database.
  void ReleaseDebugDbs();

  // Errors
  // The message with the running function (and, with a debug database,
  // its source position).
  dsSTRING FormatError(const char *message) const;
  void SetErrorHandler(const kvlERROR_HANDLER &handler) { onError = handler; }
  const kvlERROR_HANDLER &GetErrorHandler() const { return onError; }
  void SetBreakHandler(const kvlBREAK_HANDLER &handler) { onBreak = handler; }
  void CallErrorHandler(const kvlERROR &error);
  void CallBreakHandler(const char *message);
  // The current context: the main context (null before it is made).
  kvlCONTEXT *GetCurrentContext() const { return mainContext; }
  void NotifyObjectDisposed(kvlOBJECT *object);
  // Every class made for this system, so that the shutdown can detach those
  // that outlive it (held by objects native code still keeps).
  void TrackClass(kvlCLASS *cls) { classes.Add(cls); }
  void UntrackClass(kvlCLASS *cls);
  // Tears down and frees an object whose class belongs to no system.
  static void FreeOrphanObject(kvlOBJECT *object);

private:
  struct HASH_CLASS {
    uint32_t hash;
    kvlCLASS *cls;
  };
  struct HASH_FUNCTION {
    uint32_t hash;
    kvlFUNC_SIGNATURE *function;
  };
  struct CLASS_CALLBACK_ENTRY {
    uint32_t hash;
    kvlCLASS_CALLBACK callback;
  };
  struct FUNCTION_CALLBACK_ENTRY {
    uint32_t hash;
    kvlGLOBAL_FUNCTION_CALLBACK callback;
  };
  struct ID_CLASS {
    uint64_t id;
    kvlCLASS *cls;
  };
  struct ID_FUNCTION {
    uint64_t id;
    kvlFUNC_SIGNATURE *function;
  };
  struct HASH_SIGNATURE {
    uint32_t hash;
    kvlSIGNATURE *signature;
  };
  struct HASH_TYPE {
    uint32_t hash;
    kvlTYPE_INFO type;
  };
  struct BUILTIN_TYPE {
    uint32_t hash;
    kvlTYPE_INFO type;
  };
  struct NAMED_OBJECT {
    dsSTRING name;
    kvlOBJ_REF object;
  };

  void RegisterBuiltins();
  kvlCLASS *MakeBuiltinClass(int32_t which, const char *className, kvlCLASS *parentClass);
  void AddBuiltinClass(kvlCLASS *cls);
  void ReleaseBuiltinClasses();
  void ClearPending();
  void ClearPendingEntriesOf(const dsARRAY<kvlCLASS *> &classes, const dsARRAY<uint32_t> &functionHashes);
  bool MakeObjWithHook(kvlCONTEXT *context, const char *name, kvlCLASS *const *classSlot,
                       const dsCALLABLE<bool(kvlOBJECT *object)> &hook, kvlOBJ_REF &out);

  uint8_t live;
  bool ownsRegistry = true;
  kvlMODULE_TABLE *registry;
  kvlMODULE *builtinModule;
  dsARRAY<kvlMODULE *> pendingModules;
  dsARRAY<HASH_CLASS> pendingClasses;
  dsARRAY<HASH_FUNCTION> pendingFunctions;
  dsARRAY<HASH_SIGNATURE> pendingDelegates;
  dsARRAY<HASH_TYPE> pendingGlobals;
  dsARRAY<kvlSIGNATURE *> pendingSignatures;  // owned until the commit interns them
  kvlTYPE_INFO objectType;
  kvlSIGNATURE *compileSignature = nullptr;
  dsARRAY<ID_CLASS> classIds;
  dsARRAY<ID_FUNCTION> functionIds;
  dsCALLABLE<void(uint64_t id)> onClassId;
  dsCALLABLE<void(uint64_t id)> onFunctionId;
  dsARRAY<kvlOBJECT *> deferredDestroy;
  int32_t flushingDeferred;
  dsARRAY<BUILTIN_TYPE> builtinTypes;
  kvlCLASS *builtinClasses[BUILTIN_COUNT];
  dsARRAY<NAMED_OBJECT> namedObjects;
  kvlCONTEXT *contexts;
  kvlCONTEXT *mainContext;
  kvlERROR_HANDLER onError;
  kvlBREAK_HANDLER onBreak;
  dsARRAY<CLASS_CALLBACK_ENTRY> classLoadedCallbacks;
  dsARRAY<FUNCTION_CALLBACK_ENTRY> globalFunctionCallbacks;
  dsCALLABLE<bool(kvlOBJECT *object)> objectHook;
  dsARRAY<kvlCLASS_CALLBACK> classLoadedListeners;
  dsARRAY<kvlCLASS_CALLBACK> classUnloadedListeners;
  dsARRAY<kvlOBJECT_LISTENER> objectCreatedListeners;
  dsARRAY<kvlOBJECT_LISTENER> objectDisposedListeners;
  dsARRAY<kvlOBJECT_LISTENER> objectDestroyedListeners;
  dsARRAY<kvlCLASS *> classes;
  uint8_t debugDbSynced = 0;
  dsARRAY<kvlDEBUG_DB *> debugDbs;  // one reference each
  kvlDEBUG_DB *currentDebugDb = nullptr;  // one reference
  dsSTRING debugDbName;
  uint8_t debugDbAttached = 0;
  uint8_t writeDebugDb = 0;
  kvlDEBUG_BLOCK_CALLBACK onDebugBlock;
  dsCALLABLE<void()> onModulesChanged;
  kvlDEBUGGER debugger;
  uint32_t ownerThread = 0;
};

// With "KVL.Compiler.DebugInfo.Enabled" set: attaches a new debug database in
// "KVL.Compiler.DebugInfo.OutputDirectory" and has committed batches write
// their blocks. False when the key is off or the file cannot be made.
bool kvlAttachConfiguredDebugDb(kvlSYSTEM &system);
// A database over an existing file, to be added to a system (count 1).
kvlDEBUG_DB *kvlOpenDebugDbFile(const char *path);

// The 32-bit text hash of class and function ids: the text's full 32-bit
// little-endian words, last word first, then its remaining bytes, last byte
// first, each step h = h * 31 + x. "ab" gives 3135.
uint32_t kvlIdHash(const char *text, int32_t length = -1);

// The live system: made, started and given its main context by
// kvlSystemInit (false when one runs already); kvlSystemDone shuts it down
// and destroys it. kvlGetSystem is null outside that span.
// A negative stack size takes the configured one (kvlConfiguredStackSize).
bool kvlSystemInit(int32_t stackSize = -1);
// The main context's value stack in slots: "KVL.Runtime.StackSize" of the
// configuration, 1024 when it is not set or not a positive int.
int32_t kvlConfiguredStackSize();
void kvlSystemDone();
kvlSYSTEM *kvlGetSystem();

// Appends a callback that every reported script error reaches (the default
// error handler of the live system calls them in registration order).
void kvlAddErrorCallback(const kvlERROR_CALLBACK &callback);
// Forgets every error callback (shutdown and tests).
void kvlClearErrorCallbacks();
// The handler a system starts with: passes the message and the running
// frames to the error callbacks.
void kvlDefaultErrorHandler(kvlCONTEXT *context, const kvlERROR &error);
