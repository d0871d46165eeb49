// Class ids: small class numbers with 384-bit ancestor sets, so that "is this
// object a kind of that class" is twelve word tests instead of a walk up a
// class tree.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"

constexpr int32_t dsCLASS_ID_MAX = 384;
constexpr int32_t dsCLASS_ID_WORDS = dsCLASS_ID_MAX / 32;

/*
  dsCLASS_ID: one per native class (a function-local static). Bit n of the set
  is on for every class number n that is this class or one of its ancestors.
  An id whose set is all zero is unregistered.
*/
struct dsCLASS_ID {
  dsARRAY<uint16_t> ancestors;  // only filled by a registry that keeps lists
  uint32_t set[dsCLASS_ID_WORDS] = {};

  bool IsRegistered() const;
  bool HasBit(int32_t n) const { return (set[n >> 5] >> (n & 31)) & 1u; }
};

/*
  dsCLASS_ID_REGISTRY: hands out class numbers 0 to 383. Every registered id
  carries its own number, roots included, so two classes registered without
  a parent are never kinds of each other.
*/
struct dsCLASS_ID_REGISTRY {
  uint8_t keepLists = 0;
  int32_t count = 0;

  // Numbers id under parent (or as a root). False, with an error logged, when
  // the registry is full: the id stays unregistered and is a kind of nothing.
  bool Register(dsCLASS_ID &id, const dsCLASS_ID *parent);
};

dsCLASS_ID_REGISTRY &dsGetClassIdRegistry();

// True when b's set is contained in a's. An unregistered b answers false
// (except for the same id): a class that could not be numbered is never
// taken for a kind of anything.
bool dsClassIdIsKindOf(const dsCLASS_ID &a, const dsCLASS_ID &b);
void dsClassIdIntersect(dsCLASS_ID &out, const dsCLASS_ID &a, const dsCLASS_ID &b);

// The root of the global registry (number 0) and the first class under it.
const dsCLASS_ID &dsRootClassId();
const dsCLASS_ID &dsObjectClassIdGet();

// The getter shape of every native class: registers the class's id in the
// registry under its parent's id on first use.
const dsCLASS_ID &dsClassIdGetOrRegister(dsCLASS_ID &id, const dsCLASS_ID *parent,
                                         dsCLASS_ID_REGISTRY &registry);
