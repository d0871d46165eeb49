// The fixture of the engine script library tests: the live script system with
// stand-ins for the game library's value classes (Vector3d, Vector2d, Aabb,
// ScriptTransform, Color and Future) installed through the value hooks and
// the promise maker, and helpers that declare classes and global functions
// the way a module commit does, then call them through the runtime.
#pragma once

#include <initializer_list>
#include <new>
#include <string>

#include "common/ap/ps/ps_section.h"
#include "gs/kvl/gs_kvl_lib.h"
#include "gs/kvl/gs_kvl_water_query.h"
#include "kvl/tests/kvl_test_util.h"

struct TEST_VEC_HOST : kvlNATIVE_HOST {
  m3dV v{0, 0, 0};
};
struct TEST_BOX_HOST : kvlNATIVE_HOST {
  m3dV lo{0, 0, 0}, hi{0, 0, 0};
};
struct TEST_PS_HOST : kvlNATIVE_HOST {
  psSECTION section;
};
struct TEST_FUTURE_HOST : kvlNATIVE_HOST {
  int state = 0;  // 0 pending, 1 completed, 2 failed
  kvlVAL value;
  int32_t code = 0;
  std::string message;
};

class GsKvlLibFixture : public KvlFixture {
protected:
  void SetUp() override {
    KvlFixture::SetUp();
    self = this;
    vec3 = CommitHosted<TEST_VEC_HOST>("Vector3d");
    vec2 = CommitHosted<TEST_VEC_HOST>("Vector2d");
    box = CommitHosted<TEST_BOX_HOST>("Aabb");
    transform = CommitHosted<TEST_BOX_HOST>("ScriptTransform");  // lo: position, hi: uniform axes scale
    color = CommitHosted<TEST_BOX_HOST>("Color");                // lo: a r g, hi.x: b
    future = CommitHosted<TEST_FUTURE_HOST>("Future");
    psClass = CommitHosted<TEST_PS_HOST>("PsSection");
    gsKVL_VALUE_HOOKS hooks;
    hooks.readVector3d = [](const kvlOBJ_REF &o, m3dV &out) {
      if (o->GetClass() != self->vec3) return false;
      out = kvlGetNative<TEST_VEC_HOST>(o)->v;
      return true;
    };
    hooks.makeVector3d = [](const m3dV &v) { return self->Vec(v); };
    hooks.makeVector2d = [](float x, float y) {
      kvlOBJ_REF o = self->Make(self->vec2);
      kvlGetNative<TEST_VEC_HOST>(o)->v = m3dV{x, y, 0};
      return o;
    };
    hooks.readVector2d = [](const kvlOBJ_REF &o, float &x, float &y) {
      if (o->GetClass() != self->vec2) return false;
      x = kvlGetNative<TEST_VEC_HOST>(o)->v.x;
      y = kvlGetNative<TEST_VEC_HOST>(o)->v.y;
      return true;
    };
    hooks.readAabb = [](const kvlOBJ_REF &o, m3dV &lo, m3dV &hi) {
      if (o->GetClass() != self->box) return false;
      lo = kvlGetNative<TEST_BOX_HOST>(o)->lo;
      hi = kvlGetNative<TEST_BOX_HOST>(o)->hi;
      return true;
    };
    hooks.readTransform = [](const kvlOBJ_REF &o, m3dV axes[3], m3dV &position) {
      if (o->GetClass() != self->transform) return false;
      const TEST_BOX_HOST *t = kvlGetNative<TEST_BOX_HOST>(o);
      const float s = t->hi.x;
      axes[0] = m3dV{s, 0, 0};
      axes[1] = m3dV{0, s, 0};
      axes[2] = m3dV{0, 0, s};
      position = t->lo;
      return true;
    };
    hooks.readColor = [](const kvlOBJ_REF &o, float argb[4]) {
      if (o->GetClass() != self->color) return false;
      const TEST_BOX_HOST *c = kvlGetNative<TEST_BOX_HOST>(o);
      argb[0] = c->lo.x, argb[1] = c->lo.y, argb[2] = c->lo.z, argb[3] = c->hi.x;
      return true;
    };
    hooks.makePsSection = [](const psSECTION &section) {
      kvlOBJ_REF o = self->Make(self->psClass);
      kvlGetNative<TEST_PS_HOST>(o)->section = section;
      return o;
    };
    hooks.completeFuture = [](const kvlOBJ_REF &f, const kvlVAL &value) {
      TEST_FUTURE_HOST *h = kvlGetNative<TEST_FUTURE_HOST>(f);
      if (h->state) return false;
      h->state = 1;
      h->value.Assign(value);
      return true;
    };
    hooks.failFuture = [](const kvlOBJ_REF &f, int32_t code, const char *message) {
      TEST_FUTURE_HOST *h = kvlGetNative<TEST_FUTURE_HOST>(f);
      if (h->state) return false;
      h->state = 2;
      h->code = code;
      h->message = message;
      return true;
    };
    gsKvlSetValueHooks(hooks);
    gsKvlSetPromiseMaker([]() { return self->Make(self->future); });
  }
  void TearDown() override {
    gsKvlSetValueHooks(gsKVL_VALUE_HOOKS());
    gsKvlSetPromiseMaker(nullptr);
    KvlFixture::TearDown();
  }

  template <typename HOST>
  kvlCLASS *CommitHosted(const char *name) {
    kvlCLASS *cls = NewClass(name);
    cls->SetNativeHooks(
        [](kvlCONTEXT *, kvlOBJECT *o) {
          new (o->GetHostBlock()) HOST();
          o->ChangeFlags(kvlOBJ_HAS_HOST, true);
          return false;
        },
        []() { return uint32_t(sizeof(HOST)); }, []() { return uint32_t(alignof(HOST)); });
    return Commit(cls);
  }

  kvlOBJ_REF Make(kvlCLASS *cls) {
    kvlOBJ_REF out;
    EXPECT_FALSE(sys->MakeObj(sys->GetMainContext(), cls, out));
    return out;
  }
  kvlOBJ_REF Vec(const m3dV &v) {
    kvlOBJ_REF o = Make(vec3);
    kvlGetNative<TEST_VEC_HOST>(o)->v = v;
    return o;
  }
  static m3dV VecOf(const kvlOBJ_REF &o) {
    const TEST_VEC_HOST *h = kvlGetNative<TEST_VEC_HOST>(o);
    EXPECT_NE(h, nullptr);
    return h ? h->v : m3dV{-999, -999, -999};
  }
  static m3dV VecOf(const kvlVAL &v) { return VecOf(kvlObjRefMake(v.GetObject())); }
  static TEST_FUTURE_HOST *FutureOf(const kvlVAL &v) {
    return v.GetTag() == kvlVAL_OBJECT ? kvlGetNative<TEST_FUTURE_HOST>(v.GetObject()) : nullptr;
  }

  // A script class with native functions (by label and hash) and native
  // variables (by name), committed so its binder runs.
  kvlCLASS *DeclareClass(const char *name, std::initializer_list<std::pair<const char *, uint32_t>> functions,
                         std::initializer_list<const char *> vars = {}, kvlTYPE_INFO varType = IntType()) {
    kvlCLASS *cls = NewClass(name);
    for (const auto &f : functions) cls->AddNativeFunction(f.first, f.second);
    for (const char *v : vars) cls->AddNativeVar(v, varType);
    return Commit(cls);
  }
  static kvlTYPE_INFO IntType() {
    kvlTYPE_INFO t;
    t.InitInt();
    return t;
  }

  // A global function declared by label and hash alone, the way engine code
  // declares one: no types, so only the call checks the argument count.
  // (argc documents the call; the typed checks run on compiled scripts.)
  void DeclareGlobal(const char *label, uint32_t hash, int32_t argc = 0) {
    (void)argc;
    kvlNATIVE_FUNCTION *fn = nullptr;
    sys->GetGlobalClass()->AddNativeFunction(label, hash, &fn);
    sys->AddPendingFunction(hash, fn, sys->GetPendingModule("test"));
    sys->CommitLinked();
  }
  // A global function declared "label(a : int, ...) : void" with argc
  // parameters, as a script would declare it.
  void DeclareGlobalInts(const char *label, uint32_t hash, int32_t argc) {
    kvlNATIVE_FUNCTION *fn = nullptr;
    sys->GetGlobalClass()->AddNativeFunction(label, hash, &fn);
    kvlFUNC_DECL *decl = new kvlFUNC_DECL(dsStrIdFromCStr(label));
    for (int32_t i = 0; i < argc; ++i) decl->AddArgument("a", IntType());
    fn->SetDecl(decl);
    sys->AddPendingFunction(hash, fn, sys->GetPendingModule("test"));
    sys->CommitLinked();
  }
  // Calls a global function as a script does; true when it raised an error.
  bool CallGlobal(uint32_t hash, std::initializer_list<kvlVAL> args, kvlVAL &result) {
    kvlCONTEXT *context = sys->GetMainContext();
    kvlCLASS *global = sys->GetGlobalClass();
    const int32_t index = global->FindMemberByHash(hash);
    EXPECT_GE(index, 0) << std::hex << hash;
    kvlVAL copies[8];
    int32_t n = 0;
    for (const kvlVAL &a : args) copies[n++].Assign(a);
    kvlClearNativeError();
    return global->CallFunction(context, context->GetGlobalObject().Get(), index, n, copies, &result);
  }
  // Calls a member by hash; true when it raised an error.
  bool CallMember(const kvlOBJ_REF &object, uint32_t hash, std::initializer_list<kvlVAL> args, kvlVAL &result) {
    kvlVAL copies[8];
    int32_t n = 0;
    for (const kvlVAL &a : args) copies[n++].Assign(a);
    kvlClearNativeError();
    return object->CallFunctionByHash(hash, n, copies, &result);
  }
  std::string LastError() { return kvlGetNativeError().code ? kvlGetNativeError().message.CStr() : ""; }

  static kvlVAL I(int32_t v) {
    kvlVAL out;
    out.SetInt(v);
    return out;
  }
  static kvlVAL F(float v) {
    kvlVAL out;
    out.SetFloat(v);
    return out;
  }
  static kvlVAL B(bool v) {
    kvlVAL out;
    out.SetBool(v);
    return out;
  }
  static kvlVAL S(const char *v) {
    kvlVAL out;
    out.SetString(v);
    return out;
  }
  static kvlVAL O(const kvlOBJ_REF &v) {
    kvlVAL out;
    out.SetObjRef(v);
    return out;
  }

  static inline GsKvlLibFixture *self = nullptr;
  kvlCLASS *vec3 = nullptr, *vec2 = nullptr, *box = nullptr, *transform = nullptr, *color = nullptr,
           *future = nullptr, *psClass = nullptr;
};
