// The shared pieces of the binding conventions: the by-name type test, the
// stub setter, the common object-created callable and class teardown.
#include "kvl_game/binding/kvl_game_binding.h"

#include <cstring>

namespace kvlGameDetail {

bool TypeNameIs(const kvlTYPE_INFO &declared, const char *nativeName) {
  dsSTRING text;
  declared.AppendTo(text);
  return std::strcmp(text.CStr(), nativeName) == 0;
}

}  // namespace kvlGameDetail

bool kvlGameStubSetter(kvlCONTEXT *, kvlOBJECT *object, int32_t memberIndex, kvlVAL *) {
  const kvlCLASS *cls = object ? object->GetClass() : nullptr;
  const char *className = cls ? cls->GetName() : "";
  const char *memberName = cls ? cls->GetMemberName(memberIndex) : "";
  kvlGAME_FAIL("Stub setter called for getter-only native var '%s.%s' ", className, memberName ? memberName : "");
  return true;
}

bool kvlGameObjectCreated(kvlOBJECT *object) {
  const kvlOBJ_REF hold = kvlObjRefMake(object);
  return false;
}

void kvlGameUnbindClass(uint32_t classHash, dsWEAK_PTR<kvlCLASS> &cls) {
  if (kvlSYSTEM *system = kvlGetSystem()) system->RemoveClassLoadedCallback(classHash);
  cls.Reset();
}
