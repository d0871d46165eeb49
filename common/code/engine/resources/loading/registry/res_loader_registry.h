// The loader registry: one owned loader per resource type name, and the
// loading of a resource from a header and stream, a stream or a file.
#pragma once

#include <cstdint>

#include "common/ds/ds_hash_map.h"
#include "common/ds/ds_string.h"
#include "engine/resources/loading/registry/res_counted.h"
#include "engine/resources/loading/registry/res_loader.h"

class apSTREAM;
class resLOADING_ENVIRONMENT;
class resRESOURCE;
class resSERVICE_SET;

// The counted holder through which every loader finds the registry's shared
// service in its services set.
class resSHARED_SERVICE : public resCOUNTED {
public:
  explicit resSHARED_SERVICE(void *service) : object(service) {}
  void *object;
};

/*
  resLOADER_REGISTRY: process-wide, made on first use. No lock: loaders are
  registered and removed on the main thread during start-up and teardown;
  loads may run on loading threads while the map stands still. The last
  failure's code and text are shared: the last failing load wins, and a
  success leaves them as they were.

  Codes: 0 success, 1 the registry's own failures (no loader, no header, the
  file did not open), otherwise the loader's code.
*/
class resLOADER_REGISTRY {
public:
  static resLOADER_REGISTRY &Get();

  resLOADER_REGISTRY() = default;
  ~resLOADER_REGISTRY() { Clear(); }
  resLOADER_REGISTRY(const resLOADER_REGISTRY &) = delete;
  resLOADER_REGISTRY &operator=(const resLOADER_REGISTRY &) = delete;

  // Loaders. The registry owns what it is given; a loader already under the
  // name is destroyed and replaced. Names match byte for byte.
  void Register(const dsSTRING_REF &typeName, resLOADER *loader);
  void Unregister(const dsSTRING_REF &typeName);
  // Destroys every loader (resource shutdown, before the disk queue stops).
  void Clear();
  resLOADER *Find(const dsSTRING_REF &typeName) const;
  int32_t LoaderCount() const { return loaders_.Count(); }

  // Start-up attaches these; every load hands them to its loader.
  void SetEnvironment(resLOADING_ENVIRONMENT *environment) { environment_ = environment; }
  resLOADING_ENVIRONMENT *GetEnvironment() const { return environment_; }
  void SetSharedService(void *service) { sharedService_ = service; }
  void *GetSharedService() const { return sharedService_; }

  // Loading
  // Runs the loader of the header's type on the stream (which may be null).
  int32_t Load(const resRESOURCE &header, apSTREAM *stream, const dsSTRING_REF &tag, resSERVICE_SET *services);
  // Accepts a header with a type. Without one: with requireHeader a failure;
  // else header becomes the fallback when it has a type, else the header made
  // from the path's extension.
  int32_t CheckHeader(resRESOURCE &header, const dsSTRING_REF &path, bool requireHeader,
                      const resRESOURCE *fallback);
  // Reads the header at the stream's position and loads the rest.
  int32_t LoadStream(apSTREAM *stream, const dsSTRING_REF &path, resSERVICE_SET *services, bool requireHeader,
                     const resRESOURCE *fallback);
  // Resolves the path (project aliases, a scene folder becomes its
  // description file), opens it and loads it.
  int32_t LoadFile(const dsSTRING_REF &path, resSERVICE_SET *services, bool requireHeader,
                   const resRESOURCE *fallback);
  // The header of the file at path: 0, or 1 (logged) when the file does not
  // open or has no header. With fileOut the opened stream is handed to the
  // caller (positioned after the header) instead of being closed.
  int32_t ReadFileHeader(const dsSTRING_REF &path, resRESOURCE &header, apSTREAM **fileOut = nullptr);

  // The last failure
  int32_t GetLastError() const { return lastError_; }
  const dsSTRING &GetLastErrorMessage() const { return lastErrorMessage_; }

private:
  void Fail(int32_t code, const dsSTRING &message) {
    lastError_ = code;
    lastErrorMessage_ = message;
  }

  int32_t lastError_ = 0;
  dsSTRING lastErrorMessage_;
  resLOADING_ENVIRONMENT *environment_ = nullptr;
  void *sharedService_ = nullptr;
  dsHASH_MAP<dsSTRING, resLOADER *> loaders_;
};
