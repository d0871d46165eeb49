// The profile storage interface: where the user's saved configuration sections
// live (the user profile layer, the sandbox). Counted, because the registry and
// the configuration component share one.
#pragma once

#include <cstdint>

#include "common/ds/ds_json.h"

/*
 * apCFG_STORAGE
 *
 * Loads and saves one saved section document by its save key. Load gives an
 * empty handle when nothing is stored under the key. The save flag belongs to
 * the caller (synchronous or not) and is passed through unchanged.
 */
class apCFG_STORAGE {
public:
  virtual ~apCFG_STORAGE() = default;
  virtual void Load(dsJSON &out, const char *key) = 0;
  virtual void Save(const char *key, const dsJSON &document, bool flag) = 0;

  // Counting: a new storage starts with one reference, owned by its maker.
  void AddRef() { __atomic_add_fetch(&refs, 1, __ATOMIC_RELAXED); }
  void Release() {
    if (__atomic_sub_fetch(&refs, 1, __ATOMIC_ACQ_REL) == 0) delete this;
  }

private:
  int32_t refs = 1;
};

// Gives the storage a registry uses when it is applied without one (the
// sandbox storage, installed by the sandbox's start-up). The returned storage
// carries a reference for the caller. Without a factory such a registry has no
// storage, and section loads and saves are reported and skipped.
typedef apCFG_STORAGE *(*apCFG_DEFAULT_STORAGE_FACTORY)();
void apCfgSetDefaultStorageFactory(apCFG_DEFAULT_STORAGE_FACTORY factory);
apCFG_STORAGE *apCfgMakeDefaultStorage();
