// The part of the actor layer the engine script library asks of actors:
// actor event ids, the per-class lists of event handlers that props register,
// and the global actor list searched by name. Stands in for the actor
// subsystem until it lands; its actors and actor classes will carry these.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_callable.h"
#include "common/ds/ds_string.h"
#include "engine/resources/desc/core/ds_desc.h"

class iaIACTOR;
class kvlTRACKER;

// The next actor event id (a process-wide counter from 0); each event kind
// takes its id once and keeps it.
int32_t iaNewEventId();

/*
  iaACTOR_CLASS: what actors of one kind share: per event id, the handlers
  the props of that kind registered, called in list order. A handler is
  given the actor, the locator name, the tracker the asker passed (or none)
  and the answer it may set or replace.
*/
typedef dsCALLABLE<void(iaIACTOR &actor, const dsSTRING &locator, kvlTRACKER *given, apREF_PTR<kvlTRACKER> &answer)>
    iaEVENT_HANDLER;

class iaACTOR_CLASS {
public:
  struct ENTRY {
    int32_t priority;
    iaEVENT_HANDLER handler;
  };

  void AddHandler(int32_t eventId, int32_t priority, const iaEVENT_HANDLER &handler);
  // The handlers of the event; null when none was registered.
  const dsARRAY<ENTRY> *Handlers(int32_t eventId) const {
    return eventId >= 0 && eventId < lists.Length() ? &lists[eventId] : nullptr;
  }

private:
  dsARRAY<dsARRAY<ENTRY>> lists;
};

/*
  iaIACTOR: a named actor of a class. Actors join the global list when made
  and leave it when destroyed (main thread).
*/
class iaIACTOR {
public:
  iaIACTOR(const char *name, iaACTOR_CLASS *cls);
  virtual ~iaIACTOR();
  iaIACTOR(const iaIACTOR &) = delete;
  iaIACTOR &operator=(const iaIACTOR &) = delete;

  const dsSTRING &GetName() const { return name; }
  iaACTOR_CLASS *GetActorClass() const { return actorClass; }

private:
  dsSTRING name;
  iaACTOR_CLASS *actorClass;
};

// The first actor of the global list whose name equals name; null when none.
iaIACTOR *iaFindActorByName(const char *name);
