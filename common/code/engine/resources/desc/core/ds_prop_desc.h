// dsPROP_DESC: the record of one description class or one brand (a named
// variant): name and hash, parent, factory, copy function and the default
// instance that holds the class's defaults or the brand's data.
#pragma once

#include <cstdint>

#include "common/ds/ds_json.h"
#include "common/ds/ds_string.h"
#include "engine/resources/desc/core/ds_desc.h"

class psSECTION;

// The hash of class and brand names: bytes taken as signed values, no
// terminator (unlike kvlNameHash).
constexpr uint32_t dsDescNameHash(const char *name, int32_t length) {
  uint32_t h = 0;
  for (int32_t i = 0; i < length; ++i) {
    h += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(name[i])));
    h *= 1025u;
    h ^= h >> 6;
  }
  h *= 9u;
  h ^= h >> 11;
  h *= 32769u;
  return h;
}

constexpr uint32_t dsDescNameHash(const char *name) {
  int32_t n = 0;
  while (name[n] != 0) ++n;
  return dsDescNameHash(name, n);
}

/*
  dsPROP_DESC: class records are made with lazyDefault 1 and create their
  default instance on first Resolve; brand records (lazyDefault 0) carry
  their data from the start. A registered class is unresolved until its
  library binds its parent on first lookup, so classes register in any order.
*/
class dsPROP_DESC {
public:
  explicit dsPROP_DESC(const char *name);
  virtual ~dsPROP_DESC() = default;
  dsPROP_DESC(const dsPROP_DESC &) = delete;
  dsPROP_DESC &operator=(const dsPROP_DESC &) = delete;

  // Binding to the parent
  // Takes copy, factory (and the runtime factory) from source, makes it the
  // parent, then Resolve.
  virtual void Inherit(dsPROP_DESC *source);
  // A brand takes its parent's current values; a class makes its default
  // instance from the parent's default (or fresh) when it has none.
  virtual void Resolve();
  // Points a brand at another class: its data becomes a fresh object of that
  // class (no values copied). Sets loading.
  virtual void Rebase(dsPROP_DESC *classRecord);
  // Takes another record's data and parent (reloading a brand in place).
  void Adopt(dsPROP_DESC *other);
  void Bind(dsPROP_DESC *newParent);
  void BindAndLoad(dsPROP_DESC *newParent, const psSECTION *section, const dsJSON &json);
  // JSON when present and not JSON null, else the section.
  void LoadDefault(const psSECTION *section, const dsJSON &json);
  void SetOrigin(int32_t value) {
    if (origin == 0 && value != origin) origin = value;
  }

  // Instances
  // A new description of this record's class: from the template (through the
  // template's own record's copy), else from the default instance.
  apREF_PTR<dsDESC> CreateInstance(const dsDESC *templateDesc) const;

  // Queries
  bool HasAncestorNamed(const char *ancestorName) const;
  bool IsDerivedFrom(const dsPROP_DESC *record) const;
  dsDESC *GetDefault() const { return defaultInstance.Get(); }

  dsDESC_COPY copy = nullptr;
  dsDESC_FACTORY factory = nullptr;
  uint8_t lazyDefault = 1;
  uint8_t loading = 0;
  uint8_t resolved = 1;
  dsSTRING parentName;
  dsSTRING name;
  dsPROP_DESC *parent = nullptr;
  apREF_PTR<dsDESC> defaultInstance;
  uint32_t nameHash;
  int32_t origin = 0;  // 1: made by the level loader, purged when the level unloads

protected:
  virtual void TakeFactories(const dsPROP_DESC *source);
};

/*
  dsPROP_DESC_RT: a record that also makes the runtime object its
  description configures (the component of a prop, the body of an effect).
*/
typedef void *(*dsDESC_RUNTIME_FACTORY)(dsDESC *desc);

class dsPROP_DESC_RT : public dsPROP_DESC {
public:
  explicit dsPROP_DESC_RT(const char *name) : dsPROP_DESC(name) {}
  dsDESC_RUNTIME_FACTORY runtimeFactory = nullptr;

protected:
  void TakeFactories(const dsPROP_DESC *source) override;
};

// Creation from a record with the text forms.
apREF_PTR<dsDESC> dsDescCreateFromPs(const dsPROP_DESC *record, const psSECTION &section, const dsDESC *templateDesc);
apREF_PTR<dsDESC> dsDescCreateFromJson(const dsPROP_DESC *record, const dsJSON &json, const dsDESC *templateDesc);

// Sets "__type" of the object: the class record's name, else the type name.
void dsDescWriteTypeTag(const dsDESC *desc, dsJSON &object);
