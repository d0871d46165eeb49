// Locator requests and the tracker record.
#include "gs/kvl/gs_kvl_locator.h"

#include <cstring>

#include "gs/scene/ia_actor.h"

kvlTRACKER::kvlTRACKER() {
  for (m3dMATRIX &m : matrices) m.SetIdentity();
}

int32_t gsLocatorEventId() {
  // Taken once, by whichever thread asks first; the others wait for it.
  static const int32_t id = iaNewEventId();
  return id;
}

apREF_PTR<kvlTRACKER> gsMsgDispatch(iaIACTOR &actor, const dsSTRING &locator, apREF_PTR<kvlTRACKER> given) {
  apREF_PTR<kvlTRACKER> answer;
  const int32_t eventId = gsLocatorEventId();
  const iaACTOR_CLASS *cls = actor.GetActorClass();
  const dsARRAY<iaACTOR_CLASS::ENTRY> *handlers = cls ? cls->Handlers(eventId) : nullptr;
  if (!handlers) return answer;
  for (const iaACTOR_CLASS::ENTRY &entry : *handlers)
    if (entry.handler) entry.handler(actor, locator, given.Get(), answer);
  return answer;
}

apREF_PTR<kvlTRACKER> gsRequestLocator(const char *path) {
  if (!path) return apREF_PTR<kvlTRACKER>();
  const char *split = std::strchr(path, '\\');
  if (!split) split = std::strchr(path, '/');
  const dsSTRING actorName = split ? dsSTRING(path, int32_t(split - path)) : dsSTRING(path);
  const dsSTRING locator = split ? dsSTRING(split + 1) : dsSTRING();
  iaIACTOR *actor = iaFindActorByName(actorName.CStr());
  return actor ? gsMsgDispatch(*actor, locator, apREF_PTR<kvlTRACKER>()) : apREF_PTR<kvlTRACKER>();
}

apREF_PTR<kvlTRACKER> gsRequestLocator(iaIACTOR &actor, const dsSTRID *locator) {
  return gsMsgDispatch(actor, locator ? dsSTRING(locator->CStr()) : dsSTRING(), apREF_PTR<kvlTRACKER>());
}
