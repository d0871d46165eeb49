// The game library tests' fixture: the live script system with a capturing
// logger, and helpers that declare classes and global functions the way a
// compiled module would, so that the library's binders bind them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "kvl/tests/kvl_test_util.h"

// One declared native function: script name, binding key, parameter types
// and result type.
struct kvlGAME_DECL {
  const char *name;
  uint32_t hash;
  std::vector<kvlTYPE_INFO> params;
  kvlTYPE_INFO result;
};

class KvlGameFixture : public KvlFixture {
protected:
  static kvlTYPE_INFO Type(int32_t kind) {
    kvlTYPE_INFO t;
    switch (kind) {
      case kvlTYPE_VOID: t.InitVoid(); break;
      case kvlTYPE_INT: t.InitInt(); break;
      case kvlTYPE_BOOL: t.InitBool(); break;
      case kvlTYPE_FLOAT: t.InitFloat(); break;
      case kvlTYPE_STRING: t.InitString(); break;
      default: t.InitVariant(); break;
    }
    return t;
  }
  static kvlTYPE_INFO ClassType(kvlCLASS *cls) {
    kvlTYPE_INFO t;
    t.InitClass(cls);
    return t;
  }

  // Adds the functions and float vars to a new class, not yet committed.
  kvlCLASS *Declare(const char *name, const std::vector<kvlGAME_DECL> &functions,
                    const std::vector<const char *> &floatVars = {}) {
    kvlCLASS *cls = NewClass(name);
    AddMembers(cls, functions, floatVars);
    return cls;
  }
  void AddMembers(kvlCLASS *cls, const std::vector<kvlGAME_DECL> &functions,
                  const std::vector<const char *> &floatVars = {}) {
    for (const char *var : floatVars) cls->AddNativeVar(var, Type(kvlTYPE_FLOAT));
    for (const kvlGAME_DECL &f : functions) {
      kvlNATIVE_DECLARER d(cls, f.hash, f.name);
      int i = 0;
      for (const kvlTYPE_INFO &p : f.params) d.AddArgument(("arg" + std::to_string(i++)).c_str(), p);
      d.SetReturnType(f.result);
      d.Finish();
    }
  }
  // A global native declared by module "test"; its binder (if registered)
  // runs at the commit. A key declared before gives the same function.
  kvlNATIVE_FUNCTION *DeclareGlobal(const kvlGAME_DECL &f) {
    if (auto it = globals.find(f.hash); it != globals.end()) return it->second;
    kvlNATIVE_DECLARER d(sys->GetGlobalClass(), f.hash, f.name);
    int i = 0;
    for (const kvlTYPE_INFO &p : f.params) d.AddArgument(("arg" + std::to_string(i++)).c_str(), p);
    d.SetReturnType(f.result);
    d.Finish();
    sys->AddPendingFunction(f.hash, d.GetFunction(), sys->GetPendingModule("test"));
    sys->CommitLinked();
    globals[f.hash] = d.GetFunction();
    return d.GetFunction();
  }
  // Runs a bound global's thunk; `failed` tells whether it raised an error.
  kvlVAL CallGlobal(kvlNATIVE_FUNCTION *fn, std::vector<kvlVAL> args, bool *failed = nullptr) {
    kvlVAL result;
    bool error = true;
    if (fn && fn->thunk) error = fn->thunk(sys->GetMainContext(), nullptr, int32_t(args.size()), args.data(), &result);
    if (failed) *failed = error;
    else EXPECT_FALSE(error) << fn->GetName() << ": " << kvlGetNativeError().message.CStr();
    return result;
  }

  static kvlVAL Int(int32_t v) {
    kvlVAL x;
    x.SetInt(v);
    return x;
  }
  static kvlVAL Float(float v) {
    kvlVAL x;
    x.SetFloat(v);
    return x;
  }
  static kvlVAL Str(const char *v) {
    kvlVAL x;
    x.SetString(v);
    return x;
  }
  static kvlVAL Obj(const kvlOBJ_REF &ref) {
    kvlVAL x;
    if (ref.IsNull()) x.SetNullObj();
    else x.SetObjRef(ref);
    return x;
  }
  std::map<uint32_t, kvlNATIVE_FUNCTION *> globals;
  std::string Pending() const { return kvlGetNativeError().message.CStr(); }
};
