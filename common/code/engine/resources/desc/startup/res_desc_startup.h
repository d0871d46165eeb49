// Bringing descriptions in: the resource system service with its kind
// handlers and scopes, the start-up registration of the resource description
// family (engineSharedInit's part and gsResInit), the ".resource" resolvers,
// and the pack loaders "desc", "bindsc", "kvl_data", "kvl", "kvl_vars".
#pragma once

#include <cstdint>

#include "common/ap/startup/ap_service_registry.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_json.h"
#include "common/ds/ds_string.h"
#include "engine/resources/desc/lifetime/ds_typed_object.h"

class apSTREAM;
class dsDESC;
class dsPROP_DESC;
class psSECTION;
class resDESC;
class resDESC_LIBRARY;
struct resDESC_REF;
class resRESOURCE_SYSTEM;
class resSERVICE_SET;

// A description kind handler: the loader asks it to issue and finish loads of
// its kind. The request side belongs to the resource loader.
class resKIND_HANDLER {
public:
  explicit resKIND_HANDLER(resRESOURCE_SYSTEM *system) : system(system) {}
  virtual ~resKIND_HANDLER() = default;
  virtual const char *GetKind() const = 0;
  resRESOURCE_SYSTEM *system;
};

/*
  resDESC_FILE_REQUEST: one text description file to read into a description
  library. With the name given the file is loaded into the record of that
  name (a brand, else a class record bound on the way) and its "__type" is
  not read; without, the file's "__type" names the parent brand or class and
  the library makes or updates the brand of the request's name from it.
*/
struct resDESC_FILE_REQUEST {
  apSTREAM *data = nullptr;  // the file's content; none reads as an empty file
  resDESC_LIBRARY *library = nullptr;
  dsSTRING name;
  bool nameGiven = false;

  // The record loaded into, or null (no library, an unreadable stream, no
  // such record, no parent to build a brand on; the parser and the library
  // log their own errors).
  dsPROP_DESC *Load() const;
};

class resRES_DESC_CLS_HANDLER final : public resKIND_HANDLER {
public:
  using resKIND_HANDLER::resKIND_HANDLER;
  const char *GetKind() const override { return "res_desc_cls"; }
  // Reads a description file; null for no request.
  dsPROP_DESC *LoadFile(const resDESC_FILE_REQUEST *request) const { return request ? request->Load() : nullptr; }
};

// A data blob that a scene description names: the blob's name and the
// location value its path context is made from.
struct resSCENE_BLOB_REF {
  dsSTRING name;
  int32_t location = 0;
};

// The five blobs of a scene description, in the order they are requested.
struct resSCENE_BLOBS {
  resSCENE_BLOB_REF lg;         // always requested
  resSCENE_BLOB_REF lgData;     // when named
  resSCENE_BLOB_REF classList;  // always
  resSCENE_BLOB_REF cdList;     // always
  resSCENE_BLOB_REF domList;    // when named
};

// The file a blob is read from; the requester's rule (the blob's name when
// none is installed).
typedef dsSTRING (*resBLOB_FILE_RESOLVER)(const resSCENE_BLOB_REF &blob);

class resRES_DESC_SCENE_HANDLER final : public resKIND_HANDLER {
public:
  using resKIND_HANDLER::resKIND_HANDLER;
  const char *GetKind() const override { return "res_desc_scene"; }
  // Requests the blobs of a loaded scene description in order through the
  // loader registry; a failed blob is logged and the others still go. The
  // number of blobs that failed.
  int32_t LoadBlobs(const resSCENE_BLOBS &blobs, resSERVICE_SET *services = nullptr) const;
  resBLOB_FILE_RESOLVER resolveFile = nullptr;
};

// Runs the loader registered for kind ("lg", "lg_data", "class_list",
// "cd_list", "dom_list") on the blob; a non-zero result is logged critical on
// "res/loading" as "Failed to load blob %s: %s" with the registry's last
// error text. The loader's result.
int32_t resLoadSceneBlob(const char *kind, const resSCENE_BLOB_REF &blob, resBLOB_FILE_RESOLVER resolveFile,
                         resSERVICE_SET *services);

// One entry of "ResourceManager.Scopes" for one path.
struct resSCOPE {
  enum KIND : int32_t { OTHER = 0, DIRECT = 1, SEARCH_DIR = 2, SEARCH_FILE = 3 };
  dsSTRING name;
  dsSTRING path;
  int32_t kind = OTHER;
  dsARRAY<dsSTRING> includeFiles;
  dsARRAY<dsSTRING> excludeFiles;
  dsARRAY<dsSTRING> excludeDirs;
};

/*
  resRESOURCE_SYSTEM: the application service of resource loading, kept in
  the service registry. Owns its kind handlers (one per kind name) and the
  scopes applied from the configuration.
*/
class resRESOURCE_SYSTEM {
public:
  resRESOURCE_SYSTEM() = default;
  resRESOURCE_SYSTEM(const resRESOURCE_SYSTEM &) = delete;
  resRESOURCE_SYSTEM &operator=(const resRESOURCE_SYSTEM &) = delete;
  ~resRESOURCE_SYSTEM();

  // The handler of its kind; an earlier handler of that kind is destroyed.
  void SetKindHandler(resKIND_HANDLER *handler);
  resKIND_HANDLER *FindKindHandler(const char *kind) const;
  int32_t KindHandlerCount() const { return handlers_.Length(); }

  // Every element of a JSON array of scope records; the number of elements.
  int32_t ApplyScopes(const dsJSON &scopes);
  const dsARRAY<resSCOPE> &Scopes() const { return scopes_; }
  const dsARRAY<dsSTRING> &SearchDirs() const { return searchDirs_; }
  const dsARRAY<dsSTRING> &SearchFiles() const { return searchFiles_; }

private:
  dsARRAY<resKIND_HANDLER *> handlers_;
  dsARRAY<resSCOPE> scopes_;
  dsARRAY<dsSTRING> searchDirs_;
  dsARRAY<dsSTRING> searchFiles_;
};

// Resolvers of the ".resource" library; each gives a counted reference
// (the caller releases it) or null.
dsDESC *resResolveResourceDesc(resDESC_LIBRARY *library, const char *name);
// "a::b::c": the brand or class a, its sub-resource b, that one's c.
dsDESC *resResolveResourcePath(resDESC_LIBRARY *library, const char *path);

// The target of a reference: when it holds none and has a name, the
// description of that name in the ".resource" library (brand first, then a
// class record bound on the way) is stored in it. The target or null; a
// description that is not a resource description is not stored.
resDESC *resResolveDescRef(resDESC_REF &ref, resDESC_LIBRARY *library = nullptr);
// The dependency walker: every sub-resource reference of root is resolved
// and handed to the filter, which answers whether to walk into the target's
// own sub-resources. A description met again further down (a cycle in the
// data) is not walked twice. The number of references handed to the filter.
typedef bool (*resDEPENDENCY_FILTER)(resDESC_REF &ref, resDESC *target, void *context);
int32_t resWalkDependencies(resDESC &root, resDEPENDENCY_FILTER filter, void *context,
                            resDESC_LIBRARY *library = nullptr);

// engineSharedInit's part: the grass preset class, the resource system
// service with the base class "res_desc" and the first resource classes, in
// this order. True.
bool resRegisterBaseResDesc(apSERVICE_REGISTRY &services);
bool resEngineSharedInit(apSERVICE_REGISTRY &services);
// The names of the steps resEngineSharedInit runs, in order (null-ended).
const char *const *resEngineSharedInitSteps();

/*
  The script runtime's side of resource loading. Until the script runtime
  installs it, the script steps only register their description classes and
  the script loaders refuse their files with "script runtime not available".
*/
struct resSCRIPT_RUNTIME {
  // gsResInit's steps, by name ("resKVLInit", ...); false stops start-up.
  bool (*initStep)(const char *step) = nullptr;
  // A script source module to compile.
  bool (*compileModule)(const char *baseName, const uint8_t *bytes, int32_t size) = nullptr;
  // A script-bound brand file (".kvo", ".cls", ".prop", ".kvolib").
  bool (*loadScriptBrand)(const char *baseName, const char *extension) = nullptr;
  // The current scene's templates take module M and their classes.
  bool (*applyKvlData)(apSTREAM &stream) = nullptr;
  // The current scene's templates merge these variables.
  bool (*mergeKvlVars)(const psSECTION &vars) = nullptr;
};
void resSetScriptRuntime(const resSCRIPT_RUNTIME *runtime);

// gsResInit: the ".resource" resolver with "::" paths, the four script
// resource steps, the scene class and handler, the configured scopes.
bool gsResInit(apSERVICE_REGISTRY &services);
void gsResDone();

// The pack loaders, registered through the loading module's registry.
typedef bool (*resPACK_LOADER)(const char *path, apSTREAM &stream);
typedef bool (*resPACK_REGISTER_LOADER)(const char *kind, resPACK_LOADER loader);
struct resPACK_LOADER_ENTRY {
  const char *kind;
  resPACK_LOADER loader;
};
// "desc", "bindsc", "kvl_data", "kvl", "kvl_vars", in that order.
const resPACK_LOADER_ENTRY *resPackLoaders(int32_t *count);
// Hands every pack loader to the registrar in order; the number accepted.
int32_t resRegisterPackLoaders(resPACK_REGISTER_LOADER registrar);

bool resLoadDescFile(const char *path, apSTREAM &stream);
bool resLoadBinaryDescFile(const char *path, apSTREAM &stream);
bool resLoadKvlDataFile(const char *path, apSTREAM &stream);
bool resLoadKvlSourceFile(const char *path, apSTREAM &stream);
bool resLoadKvlVarsFile(const char *path, apSTREAM &stream);
