// The compile pipeline: the compiler object that declares a parsed batch in a
// private scratch script system and commits it into the live system only when
// the whole batch compiled, and the module loader that parses modules and
// their imports into a batch.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_callable.h"
#include "common/ds/ds_string.h"
#include "kvl/compiler/parser/kvlc_parser.h"
#include "kvl/pipeline/kvlp_module_image.h"
#include "kvl/runtime/kvl_system.h"

struct kvlCOMPILE_OPTIONS {
  bool warningsAsErrors = false;
  int32_t configurationMode = 0;  // 0 debug, 1 profile, 2 retail
  bool debugInfo = false;
  int32_t setting = 1;
};

class kvlCOMPILE_CONTEXT;
class kvlPDB_BUILDER;
class kvlFUNC_DECL;
class kvlFUNC_SIGNATURE;
class kvlSIGNATURE;
class kvlSCRIPT_FUNCTION;

// Orders the batch's classes by inheritance, roots first (a work stack, so
// the last root pushed comes out first); Raises 2001 on a cycle. Each class's
// parent within the batch is read from the compiler object.
bool kvlSortClasses(kvlCOMPILE_CONTEXT &compiler, kvlREF_ARRAY<kvlAST_CLASS> &list);

/*
  kvlCOMPILE_CONTEXT: the compiler of one batch. Everything is declared in a
  scratch system that sees the live registry; Finish commits into the live
  system only when no error was reported, so a failed batch leaves the live
  system as it was.
*/
class kvlCOMPILE_CONTEXT {
public:
  // live may be null: the scratch system then keeps a registry of its own and
  // nothing is committed.
  kvlCOMPILE_CONTEXT(kvlAST_MODULE &batch, kvlSYSTEM *live, const kvlCOMPILE_OPTIONS &options,
                     kvlMODULE_IMAGES &images, kvlDIAG_HANDLER *handler);
  ~kvlCOMPILE_CONTEXT();
  kvlCOMPILE_CONTEXT(const kvlCOMPILE_CONTEXT &) = delete;
  kvlCOMPILE_CONTEXT &operator=(const kvlCOMPILE_CONTEXT &) = delete;

  // Class declarations, then the member pass with emission. False at the first error.
  bool Run();
  // Commits (when nothing failed and there is a live system) and releases the
  // scratch system. True when the batch reached the live system.
  bool Finish();

  kvlSYSTEM &GetSystem() { return *scratch; }
  bool HasErrors() const { return hasErrors; }
  const kvlREF_ARRAY<kvlAST_CLASS> &GetClasses() const { return classes; }
  // The batch class a class derives from, or null (none, or a class of the system).
  kvlAST_CLASS *GetParentDecl(const kvlAST_CLASS *cls) const;
  kvlCLASS *GetRuntimeClass(const kvlAST_CLASS *cls) const;
  kvlDIAG_REPORTER *Reporter() { return &reporter; }
  const kvlCOMPILE_OPTIONS &GetOptions() const { return *options; }
  // A built-in type, a class or enum of the batch, or a class of the system.
  bool ResolveTypeName(const kvlAST_TYPE *type, kvlTYPE_INFO &out);
  // The type a name denotes, its generic argument left aside.
  bool ResolveBaseTypeName(const kvlAST_TYPE *type, kvlTYPE_INFO &out);

private:
  struct DECL_INFO {
    kvlAST_CLASS *decl;
    kvlAST_CLASS *parentDecl;
    kvlCLASS *parentClass;  // counted
    kvlCLASS *runtime;      // counted
  };
  class OWN_HANDLER : public kvlDIAG_HANDLER {
  public:
    void OnDiagnostic(const kvlDIAGNOSTICS_EVENT &event) override;
    kvlCOMPILE_CONTEXT *owner = nullptr;
    kvlDIAG_HANDLER *caller = nullptr;
  };

  // A script function whose body is compiled once every declaration is in.
  struct PENDING_BODY {
    kvlAST_FUNCTION *function;
    kvlCLASS *owner;
    kvlMODULE_IMAGE *image;
    int32_t functionIndex;
    kvlAST_CLASS *initializerOf;  // the class whose initialiser this is, else null
    kvlSCRIPT_FUNCTION *target;   // the live record that runs the code (the initialiser's is made on emission)
  };

  DECL_INFO *Info(const kvlAST_CLASS *cls) const;
  // Where the batch's built-in classes (object, array, ...) come from: the
  // live system's, so that classes, inherited members and types committed
  // from the batch never point into the scratch system that goes away.
  kvlSYSTEM *Builtins() const { return live && live->GetRegistry() ? live : scratch; }
  bool DeclareClasses();
  bool DeclareMembers();
  bool CreateRuntimeClass(kvlAST_CLASS *decl);
  bool DeclareEnumConstants(kvlAST_CLASS *decl, kvlCLASS *cls);
  bool DeclareClassConstants(kvlAST_CLASS *decl, kvlCLASS *cls);
  bool DeclareVariables(kvlAST_CLASS *decl, kvlCLASS *cls);
  bool DeclareFunctions(kvlAST_CLASS *decl, kvlCLASS *cls, bool global);
  bool EmitFunction(const PENDING_BODY &body);
  // Debug records (kvlp_debug_records.cpp): a compiled function's line table
  // and locals, kept while debug information is asked for; written to the
  // live system's debug database when the batch is committed (and dropped
  // when it is not).
  void RecordDebugFunction(const PENDING_BODY &body, kvlSCRIPT_FUNCTION *target, const kvlFUNC_BUILDER &builder);
  void StoreDebugRecords(bool committed);
  bool InstallCode(kvlSCRIPT_FUNCTION *target, const kvlAST_FUNCTION &function, kvlFUNC_BUILDER &builder);
  bool FillDecl(const kvlAST_FUNCTION *function, kvlFUNC_DECL *decl);
  bool DeclareConstructor(kvlAST_CLASS *decl, kvlCLASS *cls);
  void DeclareInitializer(kvlAST_CLASS *decl, kvlCLASS *cls);
  bool ResolveDefaultArgs(kvlAST_FUNCTION *function, kvlCLASS *cls);
  bool DeclareGlobalObjects();
  bool SettleDeclarations();
  kvlSIGNATURE *DeclareDelegate(kvlAST_DELEGATE *d);
  kvlSIGNATURE *BuildDelegateSignature(kvlAST_DELEGATE *d);
  bool CheckEvents(kvlAST_CLASS *decl, kvlCLASS *cls);
  bool DeclareEvents(kvlAST_CLASS *decl, kvlCLASS *cls);
  bool DeclareHandlers(kvlAST_CLASS *decl, kvlCLASS *cls);
  void RelinkBuiltinTypes(dsARRAY<kvlMEMBER> &globalMembers);
  bool SubscriberType(kvlFUNC_DECL *eventDecl, const char *name, kvlTYPE_INFO &out);
  bool Failed() const { return reporter.Failed(); }
  // Attributes: the flags they set (with the placement checks) before any
  // declaration is read, and their records on the classes and members once
  // those exist.
  bool PlaceAttributes();
  bool PlaceAttributesOf(kvlAST_DECL *decl);
  bool RecordAttributes(const kvlAST_DECL *decl, kvlCLASS *owner, dsARRAY<kvlATTRIBUTE> &out);
  bool AttachAttributeRecords();
  void RecordImageAttributes();

  kvlAST_MODULE *batch;
  kvlSYSTEM *live;
  const kvlCOMPILE_OPTIONS *options;
  kvlMODULE_IMAGES *images;
  kvlSYSTEM *scratch;
  OWN_HANDLER ownHandler;
  kvlDIAG_REPORTER reporter;
  kvlREF_ARRAY<kvlAST_CLASS> classes;
  kvlREF_ARRAY<kvlAST_CLASS> enums;
  mutable dsARRAY<DECL_INFO> infos;
  dsARRAY<PENDING_BODY> bodies;
  struct SIGNED_FUNCTION {
    kvlMODULE_IMAGE *image;
    int32_t functionIndex;
    kvlFUNC_SIGNATURE *function;
  };
  dsARRAY<SIGNED_FUNCTION> signedFunctions;
  kvlPDB_BUILDER *debugRecords = nullptr;
  struct FORWARD_VAR {
    kvlAST_VAR *var;
    kvlCLASS *cls;
    kvlIMAGE_CLASS *record;
    int32_t memberEntry;
    kvlMODULE_IMAGE *image;
  };
  dsARRAY<FORWARD_VAR> forwardVars;
  struct DEFERRED_DECL {
    kvlAST_FUNCTION *function;
    kvlAST_CLASS *owner;
    kvlFUNC_SIGNATURE *descriptor;  // the new function's, or the overridden one's
    int32_t inherited;              // an override's member index, else -1
  };
  dsARRAY<DEFERRED_DECL> deferredDecls;
  bool forwardRef = false;  // the last failed type lookup named a batch class not created yet  // image records completed from their declarations
  struct BACKING_TYPE {
    kvlAST_VAR *var;
    kvlTYPE_INFO type;
  };
  struct DELEGATE_DECL {
    kvlAST_DELEGATE *decl;
    kvlSIGNATURE *signature;  // the registry's interned copy
  };
  dsARRAY<DELEGATE_DECL> delegateDecls;
  dsARRAY<BACKING_TYPE> backingTypes;  // an event's subscriber array type
  dsARRAY<kvlFUNC_DECL *> eventDecls;   // owned, one class at a time: the signatures those types point at
  kvlREF_ARRAY<kvlAST_FUNCTION> constructors;  // constructors and initialisers taken out of the tree
  int32_t liveGlobalCount = 0;
  bool hasErrors = false;
  bool finished = false;
};

// Where module sources come from: the text of a module by name, trying the
// extensions in order. False when there is none.
class kvlSOURCE_PROVIDER {
public:
  virtual ~kvlSOURCE_PROVIDER() = default;
  virtual bool OpenModule(const char *moduleName, const char *const *extensions, int32_t count, dsSTRING &outText) = 0;
  virtual bool ModuleExists(const char *moduleName, const char *const *extensions, int32_t count) = 0;
};

// "KVL.Compiler.ConfigurationMode" as text: "debug" 0, "profile" 1,
// "retail" 2; anything else (or nothing) is 0.
int32_t kvlParseConfigurationMode(const char *text);

// Module files under search directories: "a.b.c" is "a/b/c.kvc" (then
// ".kvl") in each directory in order. Names that are not dotted identifiers
// never reach the file system.
class kvlDIR_SOURCE_PROVIDER : public kvlSOURCE_PROVIDER {
public:
  void AddSearchDir(const char *dir);
  void RemoveSearchDir(const char *dir);
  bool FindModuleFile(const char *moduleName, const char *const *extensions, int32_t count, dsSTRING *outPath) const;
  bool OpenModule(const char *moduleName, const char *const *extensions, int32_t count, dsSTRING &outText) override;
  bool ModuleExists(const char *moduleName, const char *const *extensions, int32_t count) override {
    return FindModuleFile(moduleName, extensions, count, nullptr);
  }
  dsARRAY<dsSTRING> searchDirs;
};

// Parses one module into the batch: logs "parsing module '%s'" on
// "kvl/imports", enters the name in the batch's parsed names, parses.
bool kvlParseModuleSource(kvlAST_MODULE &batch, const kvlCOMPILE_OPTIONS *options, kvlDIAG_HANDLER *handler,
                          const dsSTRING &moduleName, const char *text, int32_t length, const kvlIMPORT_HOOK &hook);

/*
  kvlMODULE_LOADER: the compile entry of the host. Modules are queued by name
  or text; running the queue parses them and, breadth-first, every module
  they import, each once; CompileBatch compiles the batch into the live
  system.
*/
class kvlMODULE_LOADER {
public:
  kvlMODULE_LOADER(kvlSYSTEM *liveSystem, kvlSOURCE_PROVIDER *provider);
  virtual ~kvlMODULE_LOADER();
  kvlMODULE_LOADER(const kvlMODULE_LOADER &) = delete;
  kvlMODULE_LOADER &operator=(const kvlMODULE_LOADER &) = delete;

  virtual kvlDIAG_HANDLER *GetHandler() = 0;

  // False (nothing queued) when the module is known or its name is not a
  // dotted name of identifiers. A module without a source runs the fallback
  // (when given) and the job answers what it answers.
  bool AddModuleByName(const dsSTRING &name, const dsCALLABLE<bool()> &fallback = dsCALLABLE<bool()>());
  bool AddModuleText(const dsSTRING &name, const char *text, int32_t length = -1);
  // A source arriving as bytes (a resource): copied, parsed when the queue runs.
  bool AddModuleBuffer(const dsSTRING &name, const void *data, int32_t size);
  bool RunImportQueue();
  bool CompileBatch();
  void ResetBatch();
  bool IsModuleKnown(const char *name) const;

  kvlCOMPILE_OPTIONS options;
  dsCALLABLE<void()> onCompiled;
  const kvlAST_MODULE &GetBatch() const { return batch; }
  const kvlMODULE_IMAGES &GetImages() const { return images; }
  // The images of the last successful compile (kept until the next one).
  const kvlMODULE_IMAGES &GetCompiledImages() const { return compiled; }

private:
  using JOB = dsCALLABLE<bool()>;
  void RequestModule(const dsSTRING &name, const JOB &job);
  bool ParseSource(const dsSTRING &name, const char *text, int32_t length);
  bool ParseByName(const dsSTRING &name, kvlSOURCE_POS position, bool fromImport,
                   const dsCALLABLE<bool()> &fallback = dsCALLABLE<bool()>());
  void OnImport(const dsSTRING &name, kvlSOURCE_POS position, kvlPARSE_CONTEXT *context);

  kvlSYSTEM *system;
  kvlSOURCE_PROVIDER *sourceProvider;
  dsARRAY<JOB> importQueue;
  int32_t queueHead = 0;
  dsARRAY<dsSTRING> requestedNames;
  kvlAST_MODULE batch;
  kvlMODULE_IMAGES images;
  kvlMODULE_IMAGES compiled;
};
