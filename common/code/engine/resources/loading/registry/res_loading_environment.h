// The loading environment: the one service object through which loads find
// the disk queue, the package manager and the file system, the resource
// object of each tag (made once, kept for the dependency walks and the
// loading tasks), and the resource handlers by kind name.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_callable.h"
#include "common/ds/ds_hash_map.h"
#include "common/ds/ds_strid.h"
#include "common/ds/ds_string.h"
#include "engine/resources/loading/folders/res_resource_folders.h"
#include "engine/resources/loading/registry/res_counted.h"

class fioFILESYSTEM;
class resLOADING_DISK_QUEUE;
class resPAK_MANAGER;

// Called once per name a resource object enumerates.
typedef dsCALLABLE<void(const dsSTRING &)> resNAME_VISITOR;

/*
  resRESOURCE_OBJECT: what stands for a tag while it is loaded and after:
  the scene-object module derives the real ones. It names its description
  class and enumerates the names it holds and the tags it depends on.
*/
class resRESOURCE_OBJECT : public resCOUNTED {
public:
  virtual const char *GetClassName() const = 0;
  virtual void EnumerateNames(const resNAME_VISITOR &visitor) { (void)visitor; }
  virtual void EnumerateTags(const resNAME_VISITOR &visitor) { (void)visitor; }
};

// Makes the resource object of a tag (a new reference), or null.
typedef dsCALLABLE<resRESOURCE_OBJECT *(const dsSTRID &tag)> resRESOURCE_FACTORY;
// Makes an empty description of a class of the ".resource" library (a new
// reference), or null when the library has no such class. The description
// module installs it: it lives above this one.
typedef resCOUNTED *(*resDESCRIPTION_MAKER)(const char *className);
void resSetDescriptionMaker(resDESCRIPTION_MAKER maker);

/*
  resTAG_ENTRY: one per tag, owned by the environment's table; holds its
  resource object counted.
*/
class resTAG_ENTRY {
public:
  resTAG_ENTRY() = default;
  ~resTAG_ENTRY() { resAssignCounted<resRESOURCE_OBJECT>(resource, nullptr); }
  resTAG_ENTRY(const resTAG_ENTRY &) = delete;
  resTAG_ENTRY &operator=(const resTAG_ENTRY &) = delete;

  // Hand the visitor to the resource object (nothing without one).
  void EnumerateNames(const resNAME_VISITOR &visitor) const;
  void EnumerateTags(const resNAME_VISITOR &visitor) const;
  // An empty description of the resource object's class (a new reference),
  // or null when there is no object, no maker or no such class.
  resCOUNTED *CreateDescription() const;

  dsSTRID tag;
  resRESOURCE_OBJECT *resource = nullptr;
};

class resSERVICE_SET;

// The bytes one file of a resource is read into, shared by the handler that
// asked for them and the loading task that reads them.
class resSUB_LOAD_BYTES : public resCOUNTED {
public:
  dsARRAY<char> bytes;
  bool loaded = false;
};

// One file a resource needs read before it can be finished. The handler
// keeps its own reference to destination; the reading task takes another.
struct resSUB_REQUEST {
  dsSTRID tag;  // a tagged name of the resource folders
  uint64_t offset = 0;
  int32_t size = 0;  // bytes to read; must be positive
  resSUB_LOAD_BYTES *destination = nullptr;
};

/*
  resRESOURCE_HANDLER: the handler of one kind of resource ("res_desc_scene"),
  registered with the environment by the module that knows the kind. A
  LOAD_RESOURCE command asks it for the files a resource needs, reads them,
  then lets it finish the resource; both receive the description that the
  ALLOC_RESOURCE command made.
*/
class resRESOURCE_HANDLER {
public:
  virtual ~resRESOURCE_HANDLER() = default;
  virtual void ListSubRequests(resCOUNTED *description, resSERVICE_SET *services, dsARRAY<resSUB_REQUEST> &out) {
    (void)description;
    (void)services;
    (void)out;
  }
  virtual void Finish(resCOUNTED *description, resSERVICE_SET *services) {
    (void)description;
    (void)services;
  }
};

/*
  resLOADING_ENVIRONMENT: no lock; the entry table is used by the loading
  tasks on the loading side of the level system, handlers are registered at
  start-up. Owns its entries and handlers; the services it points to belong
  to start-up.
*/
class resLOADING_ENVIRONMENT {
public:
  resLOADING_ENVIRONMENT() = default;
  ~resLOADING_ENVIRONMENT();
  resLOADING_ENVIRONMENT(const resLOADING_ENVIRONMENT &) = delete;
  resLOADING_ENVIRONMENT &operator=(const resLOADING_ENVIRONMENT &) = delete;

  // Entries
  // The entry of a tag, made on first request with the factory's object.
  // Entries stay in the table and never move.
  resTAG_ENTRY &GetEntry(const dsSTRID &tag);
  // The entry of a tag, or null when nobody asked for it yet.
  resTAG_ENTRY *FindEntry(const dsSTRID &tag) const;
  int32_t EntryCount() const { return entries_.Count(); }
  void SetResourceFactory(const resRESOURCE_FACTORY &factory) { factory_ = factory; }

  // Handlers: the environment owns them; a second under one name replaces
  // (and destroys) the first.
  void RegisterHandler(const dsSTRING_REF &kind, resRESOURCE_HANDLER *handler);
  resRESOURCE_HANDLER *FindHandler(const dsSTRING_REF &kind) const;

  // Resource folders, over the environment's file system (which must be set)
  void AddResourceRoot(const dsSTRING_REF &token, int32_t mode, const dsSTRING_REF &path,
                       const resNAME_FILTER *filter = nullptr) {
    resourceFolders.AddRoot(*fileSystem, token, mode, path, filter);
  }
  void ReindexResources(const dsSTRING_REF &token) { resourceFolders.Reindex(*fileSystem, token); }
  bool ResolveResource(const dsSTRING_REF &taggedName, dsSTRING &out) const {
    return resourceFolders.Resolve(*fileSystem, taggedName, out);
  }
  // Reads through the asynchronous file system when there is one.
  dsFUTURE<fioREAD_RESULT> OpenResourceAsync(const resFILE_READ_REQUEST &request) {
    return resOpenFileFuture(asyncFileSystem ? *asyncFileSystem : *fileSystem, request);
  }

  resRESOURCE_FOLDERS resourceFolders;
  resLOADING_DISK_QUEUE *diskQueue = nullptr;
  resPAK_MANAGER *pakManager = nullptr;
  fioFILESYSTEM *fileSystem = nullptr;
  fioFILESYSTEM *asyncFileSystem = nullptr;

private:
  dsHASH_MAP<dsSTRID, resTAG_ENTRY *> entries_;
  dsHASH_MAP<dsSTRING, resRESOURCE_HANDLER *> handlers_;
  resRESOURCE_FACTORY factory_;
};
