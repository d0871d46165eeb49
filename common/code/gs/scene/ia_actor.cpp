// Actor event ids and the global actor list.
#include "gs/scene/ia_actor.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<int32_t> g_nextEventId{0};

dsARRAY<iaIACTOR *> &Actors() {
  static dsARRAY<iaIACTOR *> actors;
  return actors;
}

}  // namespace

int32_t iaNewEventId() { return g_nextEventId.fetch_add(1); }

void iaACTOR_CLASS::AddHandler(int32_t eventId, int32_t priority, const iaEVENT_HANDLER &handler) {
  if (eventId < 0) return;
  while (lists.Length() <= eventId) lists.Add(dsARRAY<ENTRY>());
  lists[eventId].Add(ENTRY{priority, handler});
}

iaIACTOR::iaIACTOR(const char *actorName, iaACTOR_CLASS *cls) : name(actorName ? actorName : ""), actorClass(cls) {
  Actors().Add(this);
}

iaIACTOR::~iaIACTOR() {
  dsARRAY<iaIACTOR *> &list = Actors();
  for (int32_t i = 0; i < list.Length(); ++i)
    if (list[i] == this) {
      list.RemoveAt(i);  // the list keeps its order: lookups take the first match
      break;
    }
}

iaIACTOR *iaFindActorByName(const char *actorName) {
  for (iaIACTOR *actor : Actors())
    if (std::strcmp(actor->GetName().CStr(), actorName) == 0) return actor;
  return nullptr;
}
