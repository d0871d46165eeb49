// The part of a script class that native binding tables talk to: the members a
// script class declares (events, native functions, native variables), each
// found by its name hash, and the binding calls that attach native code to
// them and hand back the member index. The script runtime proper builds on it.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

class kvlCLASS;

// A native function or variable accessor as the script runtime calls it;
// returns whether it raised a native error.
typedef bool (*kvlNATIVE_THUNK)(void *context);
// Checks a native function's signature against the script declaration.
typedef bool (*kvlSIGNATURE_CHECKER)(const kvlCLASS &scriptClass, uint32_t nameHash);

/*
 * kvlCLASS
 *
 * A script class's member declarations in declaration order (the member index
 * is the position) with the native code bound to them. Binding looks a member
 * up by hash and kind, and logs members the class does not declare.
 */
class kvlCLASS {
public:
  enum MEMBER_KIND { EVENT, NATIVE_FUNCTION, NATIVE_VAR };

  explicit kvlCLASS(const char *className);

  // Declarations, as the script compiler records them; returns the member index.
  int32_t Declare(MEMBER_KIND kind, const char *memberName);
  // The same for a member known only by its name hash.
  int32_t DeclareHash(MEMBER_KIND kind, uint32_t nameHash);

  // Binding
  bool BindEvent(uint32_t nameHash, int32_t *outMemberIndex);
  bool BindFunction(uint32_t nameHash, kvlNATIVE_THUNK thunk, kvlSIGNATURE_CHECKER checker, void *user);
  // Flag bits 0 and 1 are copied to the variable.
  bool BindVar(uint32_t nameHash, kvlNATIVE_THUNK getter, kvlNATIVE_THUNK setter, int32_t flags,
               int32_t *outMemberIndex);
  // Ends a binding pass; bound members may be called from then on.
  void FinishBinding() { bindingFinished = true; }

  // Inspection
  const char *Name() const { return name.CStr(); }
  bool IsBindingFinished() const { return bindingFinished; }
  int32_t FindMember(MEMBER_KIND kind, uint32_t nameHash) const;
  kvlNATIVE_THUNK FunctionThunk(int32_t memberIndex) const { return members[memberIndex].thunk; }
  kvlNATIVE_THUNK VarGetter(int32_t memberIndex) const { return members[memberIndex].thunk; }
  kvlNATIVE_THUNK VarSetter(int32_t memberIndex) const { return members[memberIndex].setter; }
  void *FunctionUser(int32_t memberIndex) const { return members[memberIndex].user; }
  int32_t VarFlags(int32_t memberIndex) const { return members[memberIndex].flags; }

private:
  struct MEMBER {
    uint32_t hash;
    MEMBER_KIND kind;
    kvlNATIVE_THUNK thunk;   // function thunk or variable getter
    kvlNATIVE_THUNK setter;  // variables only
    void *user;
    int32_t flags;
  };

  dsSTRING name;
  dsARRAY<MEMBER> members;
  bool bindingFinished;
};
