// Locator requests to actors: objects that follow a point on an actor ask it
// for a tracker of a named locator; the actor's props answer through the
// locator request event. Also the tracker record those answers carry.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/ds/ds_strid.h"
#include "common/ds/ds_string.h"
#include "common/m3d/m3d_matrix.h"
#include "engine/resources/desc/core/ds_desc.h"

class iaIACTOR;

/*
  kvlTRACKER: the counted record a locator answer carries. The tracker
  kinds build on it; the base gives three identity matrices and a cleared
  flag, and deletes through its virtual destructor at the last release.
*/
class kvlTRACKER {
public:
  kvlTRACKER();
  virtual ~kvlTRACKER() = default;
  kvlTRACKER(const kvlTRACKER &) = delete;
  kvlTRACKER &operator=(const kvlTRACKER &) = delete;

  void AddRef() { count.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  int32_t RefCount() const { return count.load(); }

  m3dMATRIX matrices[3];
  bool flag = false;

private:
  std::atomic<int32_t> count{1};
};

// The locator request event's id, taken from the actor event counter once.
int32_t gsLocatorEventId();

// Runs every handler of the actor class's list for the locator request
// event, in order; each may set or replace the answer. The given tracker is
// held for the call and let go afterwards. Null when no handler answers.
apREF_PTR<kvlTRACKER> gsMsgDispatch(iaIACTOR &actor, const dsSTRING &locator, apREF_PTR<kvlTRACKER> given);

// "actor\locator" or "actor/locator": the path splits at its first
// backslash, or at its first slash when it has none; without either it names
// an actor and the empty locator. Null when no actor has the name.
apREF_PTR<kvlTRACKER> gsRequestLocator(const char *path);
// The locator named by the id's text (empty without an id).
apREF_PTR<kvlTRACKER> gsRequestLocator(iaIACTOR &actor, const dsSTRID *locator);
