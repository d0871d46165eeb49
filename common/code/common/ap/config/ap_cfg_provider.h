// The "Config" console provider: the configuration tree shown as directories
// (its objects) and values (everything else), so that /Config/Video/VSync in
// the console is the dotted path "Video.VSync".
#pragma once

#include "common/ap/console/ap_console.h"
#include "common/ds/ds_hash_map.h"

// A directory of the provider; console handles point at these.
struct apCFG_PROVIDER_DIR {
  dsSTRING name;  // empty for the root
  apCFG_PROVIDER_DIR *parent = nullptr;
  dsHASH_MAP<dsSTRING, apCFG_PROVIDER_DIR *> subdirectories;
  dsHASH_MAP<dsSTRING, bool> valueNames;
};

/*
 * apCFG_PROVIDER
 *
 * Built from the tree on first use. A provider is registered at every apply;
 * should the registry's tree be replaced under a provider that is still
 * registered, the provider builds a new view and keeps the old directories
 * alive, so handles held by consoles stay valid.
 */
class apCFG_PROVIDER : public apCONSOLE_PROVIDER {
public:
  apCFG_PROVIDER();
  ~apCFG_PROVIDER() override;

  dsSTRING GetName() const override { return dsSTRING("Config"); }
  bool OpenDirectory(const dsARRAY<dsSTRING> &names, void *&out, void *base) override;
  void *GetRoot() override;
  bool ListDirectories(void *handle, dsARRAY<apCONSOLE_DIR_ENTRY> &out) override;
  bool ListValues(void *handle, dsARRAY<apCONSOLE_ENTRY> &out) override;
  bool SetValue(void *handle, const char *name, const apCONSOLE_VALUE &value) override;
  bool GetValue(void *handle, const char *name, apCONSOLE_ENTRY &out) override;

  void Build();
  static dsSTRING GetPath(const apCFG_PROVIDER_DIR *directory, const char *name);

private:
  apCFG_PROVIDER_DIR *root;
  dsARRAY<apCFG_PROVIDER_DIR *> retired;
  const void *builtFrom = nullptr;
};

// Registers a new "Config" provider (the configuration apply does this).
void apCfgRegisterConsoleProvider();
