// Named values: psPARAM, the parameter list ParamList and the keyed
// dictionary psPARAM_DICT, with the typed setters that fill them.
#pragma once

#include <cstdint>

#include "common/ap/ps/ps_value.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_hash_map.h"
#include "common/ds/ds_strid.h"

// One named value; names are interned ids compared by pointer.
struct psPARAM {
  dsSTRID name;
  psVALUE value;

  // Sets the name, then the value by psVALUE::SetAs (the value keeps its
  // type when it has one).
  template <class T> void Set(const dsSTRID &newName, const T &v);
};

/*
  ParamList: named values in insertion order. count and entries mirror the
  array and are refreshed after every change, for readers that walk the
  plain {count, pointer} pair.
*/
class ParamList {
public:
  ParamList() = default;
  ParamList(const ParamList &other) : params_(other.params_) { Refresh(); }
  ParamList &operator=(const ParamList &other) {
    if (this != &other) {
      params_ = other.params_;
      Refresh();
    }
    return *this;
  }

  // Sets the entry of that name, or appends one.
  void Set(const dsSTRID &name, const psVALUE &value);
  int32_t GetCount() const { return count_; }
  const psPARAM *GetEntries() const { return entries_; }
  const dsARRAY<psPARAM> &Params() const { return params_; }
  // True when every entry's value is plain (an empty list is).
  bool IsPlain() const;

private:
  void Refresh() {
    count_ = params_.Length();
    entries_ = params_.Begin();
  }

  int32_t count_ = 0;
  psPARAM *entries_ = nullptr;
  dsARRAY<psPARAM> params_;
};

// An owner whose second member is its array of named values.
struct psPARAM_OWNER {
  void *first;
  dsARRAY<psPARAM> params;
};

// Entry index of the owner's array read as an int (context 2). False for an
// index outside the array, and when the value does not convert to an int
// (the output is then unchanged): a failed read is not reported as success.
bool psParamGetInt(const psPARAM_OWNER &owner, int32_t index, int32_t &out);

/*
  psPARAM_DICT: named values in insertion order with a map from key text to
  the index of the newest entry of that key.
*/
class psPARAM_DICT {
public:
  template <class T> int32_t AddEntry(const char *key, const T &v);
  const dsARRAY<psPARAM> &Entries() const { return entries_; }
  // Index of the newest entry of the key, or -1.
  int32_t Find(const char *key) const;

private:
  dsARRAY<psPARAM> entries_;
  dsHASH_MAP<dsSTRID, int32_t> index_;  // ids: equal texts are one key
};
