// Script class member declarations and native binding by name hash.
#include "common/ds/ds_kvl_class.h"

#include "common/ap/ap_os_log.h"
#include "common/ds/ds_name_hash.h"

kvlCLASS::kvlCLASS(const char *className) : name(className), bindingFinished(false) {}

int32_t kvlCLASS::Declare(MEMBER_KIND kind, const char *memberName) {
  members.Add(MEMBER{kvlNameHash(memberName), kind, nullptr, nullptr, nullptr, 0});
  return members.Length() - 1;
}

int32_t kvlCLASS::DeclareHash(MEMBER_KIND kind, uint32_t nameHash) {
  members.Add(MEMBER{nameHash, kind, nullptr, nullptr, nullptr, 0});
  return members.Length() - 1;
}

int32_t kvlCLASS::FindMember(MEMBER_KIND kind, uint32_t nameHash) const {
  for (int32_t i = 0; i < members.Length(); ++i)
    if (members[i].hash == nameHash && members[i].kind == kind) return i;
  return -1;
}

// Members are known here only by hash, so the log names them by it.
bool kvlCLASS::BindEvent(uint32_t nameHash, int32_t *outMemberIndex) {
  const int32_t index = FindMember(EVENT, nameHash);
  if (index < 0) {
    apOsLog(5, "script", "Can't bind event '%s.0x%08x': no such event declaration", Name(), nameHash);
    return false;
  }
  if (outMemberIndex) *outMemberIndex = index;
  return true;
}

bool kvlCLASS::BindFunction(uint32_t nameHash, kvlNATIVE_THUNK thunk, kvlSIGNATURE_CHECKER checker, void *user) {
  const int32_t index = FindMember(NATIVE_FUNCTION, nameHash);
  if (index < 0) {
    apOsLog(5, "script", "Can't bind function '%s.0x%08x': no such native function declaration", Name(), nameHash);
    return false;
  }
  members[index].thunk = thunk;
  members[index].user = user;
  // Binding tables pass their member-index slot as the user pointer.
  if (user) *static_cast<int32_t *>(user) = index;
  return checker == nullptr || checker(*this, nameHash);
}

bool kvlCLASS::BindVar(uint32_t nameHash, kvlNATIVE_THUNK getter, kvlNATIVE_THUNK setter, int32_t flags,
                       int32_t *outMemberIndex) {
  const int32_t index = FindMember(NATIVE_VAR, nameHash);
  if (index < 0) {
    apOsLog(5, "script", "Can't bind native var '%s.0x%08x': no such native variable declaration", Name(),
            nameHash);
    return false;
  }
  members[index].thunk = getter;
  members[index].setter = setter;
  members[index].flags = (members[index].flags & ~3) | (flags & 3);
  if (outMemberIndex) *outMemberIndex = index;
  return true;
}
