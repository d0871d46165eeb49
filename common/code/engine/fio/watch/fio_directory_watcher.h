// Directory watchers: changes to one folder's contents (optionally with its
// subfolders) handed to lists of listeners when the owner polls.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_callable.h"
#include "common/ds/ds_string.h"

// The change filter: which changes are reported.
enum : uint32_t {
  fioWATCH_FILE_NAME = 0x01,   // files added, removed, renamed
  fioWATCH_DIR_NAME = 0x02,    // folders added, removed, renamed
  fioWATCH_ATTRIBUTES = 0x04,  // metadata changed (reported as modified)
  fioWATCH_SIZE = 0x08,        // contents written (reported as modified)
  fioWATCH_LAST_WRITE = 0x10,  // contents written (reported as modified)
};

// Change actions.
enum : int32_t {
  fioCHANGE_ADDED = 1,
  fioCHANGE_REMOVED = 2,
  fioCHANGE_MODIFIED = 4,
  fioCHANGE_RENAMED = 8,
};

// One change: name is relative to the watched folder, path is the folder
// joined with it; a rename carries the old name and path as well.
struct fioDIR_CHANGE {
  dsSTRING name;
  dsSTRING path;
  int32_t action = 0;
  dsSTRING oldName;
  dsSTRING oldPath;
};

class fioDIRECTORY_WATCHER;
typedef dsCALLABLE<void(fioDIRECTORY_WATCHER &, const fioDIR_CHANGE &)> fioDIR_LISTENER;

/*
  fioDIRECTORY_WATCHER: the folder, the settings and the listener lists.
  Listeners run on the polling thread, in the order they were added.
*/
class fioDIRECTORY_WATCHER {
public:
  fioDIRECTORY_WATCHER(const dsSTRING_REF &folder, uint32_t notifyFilter, bool watchSubtree);
  virtual ~fioDIRECTORY_WATCHER() = default;
  // Begins watching; false when the folder cannot be watched (Poll then
  // reports nothing).
  virtual bool Start() = 0;
  // Hands out whatever has arrived; never blocks.
  virtual void Poll() = 0;

  const dsSTRING &GetFolder() const { return folder; }

  dsSTRING folder;
  bool watchSubtree;
  uint32_t notifyFilter;
  dsARRAY<fioDIR_LISTENER> onModified;
  dsARRAY<fioDIR_LISTENER> onAdded;
  dsARRAY<fioDIR_LISTENER> onRemoved;
  dsARRAY<fioDIR_LISTENER> onRenamed;

protected:
  // The change to the listeners of its action.
  void Dispatch(const fioDIR_CHANGE &change);
  // folder joined with a relative name.
  dsSTRING PathOf(const dsSTRING &name) const;
};

/*
  fioDIRECTORY_WATCHER_OS: over the system's folder notifications. Events
  are read into a fixed 61,440-byte buffer at each poll; the two halves of a
  move within the watched tree are paired by their cookie into one rename,
  a move out of the tree is a removal and a move into it an addition.
  Subfolders made while watching a subtree are watched as they appear.
*/
class fioDIRECTORY_WATCHER_OS : public fioDIRECTORY_WATCHER {
public:
  static constexpr int32_t kBufferBytes = 61440;

  fioDIRECTORY_WATCHER_OS(const dsSTRING_REF &folder, uint32_t notifyFilter, bool watchSubtree);
  ~fioDIRECTORY_WATCHER_OS() override;

  bool Start() override;
  void Poll() override;

private:
  struct WATCH {
    int32_t id;
    dsSTRING relative;  // "" for the folder itself, else "sub\dir"
  };
  struct PARSED {
    uint32_t kind;
    uint32_t cookie;
    dsSTRING name;  // relative to the watched folder
  };

  void WatchTree(const dsSTRING &relative);
  const WATCH *FindWatch(int32_t id) const;
  void Emit(const dsARRAY<PARSED> &events);

  int notifier_ = -1;
  dsARRAY<WATCH> watches_;
  unsigned char *buffer_ = nullptr;
};
