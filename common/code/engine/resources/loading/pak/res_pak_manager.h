// The pak manager: every package of the process mounted by name from one
// folder, kept in mount order, searched by tag (the last mounted first), with
// listeners told of each mount and unmount and objects other modules attach
// to a package's name.
#pragma once

#include <cstdint>

#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_callable.h"
#include "common/ds/ds_hash_map.h"
#include "common/ds/ds_string.h"

class fioZIP_PAK;
class fnmSEARCH;
class resPAK_MANAGER;
struct resPAK_LIST_SETTINGS;

// One mounted package; the list holds one reference to the pak.
struct resMOUNTED_PAK {
  dsSTRING name;
  fioZIP_PAK *pak = nullptr;
};

// What FindFile answers: a new reference to the pak (the caller releases it)
// and the entry, or {null, -1}.
struct resPAK_FILE {
  fioZIP_PAK *pak = nullptr;
  int64_t index = -1;
};

// A read-only view of a name list.
struct resPAK_NAMES {
  const dsSTRING *names;
  int32_t count;
};

// An object attached to a package's name; destroyed when the package
// unmounts (the standard unmount listener) or the manager goes.
class resPAK_ATTACHMENT {
public:
  virtual ~resPAK_ATTACHMENT() = default;
};

typedef dsCALLABLE<void(resPAK_MANAGER &, fioZIP_PAK *, const resMOUNTED_PAK &)> resPAK_LISTENER;

/*
  resPAK_MANAGER: one per process in the game (start-up puts it in the
  service registry); tests make their own. Lock order: the manager's lock,
  then the opened-pak cache's lock, then a pak's own lock. Both locks are
  re-entrant, so a listener may call back into the manager on its thread.
  Opened paks stay in the cache until the manager is destroyed, so mounting
  a name again reuses its pak.
*/
class resPAK_MANAGER {
public:
  // search: where the standard listeners register the block sources (null:
  // the process-wide search).
  explicit resPAK_MANAGER(fnmSEARCH *search = nullptr);
  ~resPAK_MANAGER();
  resPAK_MANAGER(const resPAK_MANAGER &) = delete;
  resPAK_MANAGER &operator=(const resPAK_MANAGER &) = delete;

  // Mounting
  // Mounts boot, then initial, then the other names. A boot or initial name
  // is recorded even when its pak does not open. Always true.
  bool Init(const resPAK_LIST_SETTINGS &settings);
  void SetBasePath(const dsSTRING_REF &path) { basePath_ = path; }
  const dsSTRING &GetBasePath() const { return basePath_; }
  // The file a name mounts from: the base path normalised, a backslash when
  // neither side brings one, then the name.
  dsSTRING GetPakPath(const dsSTRING_REF &name) const;
  // A new reference to the mounted pak, or null when its file does not open
  // as a pak (nothing is recorded then).
  fioZIP_PAK *Mount(const dsSTRING_REF &name);
  // Tells the unmount listeners, then drops the first pak of that name.
  void Unmount(const dsSTRING_REF &name);
  // Unmounts every pak, the last mounted first.
  void UnmountAll();

  // Lookup
  // A new reference to the first mounted pak of that name (exact case).
  fioZIP_PAK *LookupPak(const dsSTRING_REF &name);
  // The pak holding the encoded tag: the last mounted wins.
  resPAK_FILE FindFile(const dsSTRING_REF &tag);
  int32_t MountedCount();
  resPAK_NAMES GetBootPaks() const { return {bootNames_.Begin(), bootNames_.Length()}; }
  resPAK_NAMES GetInitialPaks() const { return {initialNames_.Begin(), initialNames_.Length()}; }
  // How many times a pak file was opened (the cache's size).
  int32_t OpenedCount();

  // Listeners: called under the manager's lock.
  void AddMountListener(const resPAK_LISTENER &listener);
  void AddUnmountListener(const resPAK_LISTENER &listener);

  // Attachments: several may share a name; the manager owns them.
  void AddAttachment(const dsSTRING_REF &name, resPAK_ATTACHMENT *attachment);
  void RemoveAttachments(const dsSTRING_REF &name);
  int32_t AttachmentCount(const dsSTRING_REF &name);

  fnmSEARCH *GetSearch() const;

private:
  struct ATTACHED {
    dsSTRING name;
    resPAK_ATTACHMENT *object;
  };
  fioZIP_PAK *OpenCached(const dsSTRING_REF &name);

  dsARRAY<resMOUNTED_PAK> mounted_;
  dsARRAY<ATTACHED> attachments_;
  osCRITICAL_SECTION lock_;
  dsSTRING basePath_;
  dsARRAY<dsSTRING> bootNames_;
  dsARRAY<dsSTRING> initialNames_;
  dsARRAY<resPAK_LISTENER> mountListeners_;
  dsARRAY<resPAK_LISTENER> unmountListeners_;
  dsHASH_MAP<dsSTRING, fioZIP_PAK *> opened_;
  osCRITICAL_SECTION openedLock_;
  fnmSEARCH *search_;
};
