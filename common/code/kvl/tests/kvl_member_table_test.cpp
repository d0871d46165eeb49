// Native binding: member tables bind every entry by hash into their binder's
// slots, missing declarations are logged and leave -1, signature checkers
// report mismatches without unbinding, and unbound natives are listed.
#include "kvl_test_util.h"

namespace {

bool Getter(kvlCONTEXT *, kvlOBJECT *, int32_t, kvlVAL *) { return false; }
bool Setter(kvlCONTEXT *, kvlOBJECT *, int32_t, kvlVAL *) { return false; }
bool Thunk(kvlCONTEXT *, kvlOBJECT *, int32_t, kvlVAL *, kvlVAL *) { return false; }
bool CheckerOk(kvlFUNC_SIGNATURE &) { return false; }
bool CheckerTwoArgs(kvlFUNC_SIGNATURE &fn) { return fn.CheckArgCount(2); }

// A binder as the binding layer writes them: one slot per member, entries
// added in slot order.
class SWARM_BINDER : public kvlMEMBER_TABLE {
public:
  int32_t onSpawn = -2;
  int32_t spawn = -2;
  int32_t speed = -2;
  int32_t missing = -2;

  SWARM_BINDER() {
    AddEvent(kvlNameHash("OnSpawn"), SlotOffset(onSpawn));
    AddFunction(kvlNameHash("Spawn"), Thunk, CheckerOk, SlotOffset(spawn));
    AddVar(kvlNameHash("speed"), Getter, Setter, 1 | 4, SlotOffset(speed));
    AddVar(kvlNameHash("notDeclared"), Getter, nullptr, 1, SlotOffset(missing));
  }
};

class KvlBinding : public KvlFixture {};

TEST_F(KvlBinding, MemberTableBindsEveryEntryAndLogsTheMissingOne) {
  kvlCLASS *cls = NewClass("Swarm");
  kvlTYPE_INFO floatType;
  floatType.InitFloat();
  const int32_t first = cls->AddNativeVar("speed", floatType);  // after the inherited members
  cls->AddEvent("OnSpawn");
  cls->AddNativeFunction("Spawn", kvlNameHash("Spawn"));
  Commit(cls);

  SWARM_BINDER binder;
  ASSERT_EQ(binder.EntryCount(), 4);
  // A missing declaration never fails the table: only a checker's mismatch does.
  EXPECT_TRUE(kvlBindMemberTable(binder, *cls));
  const std::string text = std::string("Can't bind native var 'Swarm.") +
                           dsSTRING::Format("0x%08x", kvlNameHash("notDeclared")).CStr() +
                           "': no such native variable declaration";
  EXPECT_TRUE(WasLogged("kvl/errors", text));
  EXPECT_TRUE(WasLogged("kvl", text));
  EXPECT_EQ(kvlGetNativeError().code, 0);  // logged and cleared

  EXPECT_EQ(binder.speed, first);
  EXPECT_EQ(binder.onSpawn, first + 1);
  EXPECT_EQ(binder.spawn, first + 2);
  EXPECT_EQ(binder.missing, -1);
  EXPECT_EQ(static_cast<kvlNATIVE_FUNCTION *>(cls->GetMember(first + 2)->GetFunction())->thunk, &Thunk);
  const kvlNATIVE_VAR *var = static_cast<const kvlNATIVE_VAR *>(cls->GetMember(first)->GetVarDesc());
  EXPECT_EQ(var->setter, &Setter);
  EXPECT_EQ(var->flags, 1u);  // only bits 0 and 1 are copied
}

TEST_F(KvlBinding, WhatCountsAsMissing) {
  // Natives bind on the class that declares them: a script function, an
  // inherited copy and an unknown hash all count as missing.
  kvlCLASS *base = NewClass("Base");
  const int32_t go = base->AddNativeFunction("Go", kvlNameHash("Go"));
  base->AddScriptFunction("Run");
  Commit(base);
  kvlCLASS *derived = Commit(NewClass("Derived", base));

  struct {
    kvlCLASS *cls;
    const char *member;
    int32_t index;
  } cases[] = {{base, "Run", -1}, {derived, "Go", -1}, {base, "Nope", -1}, {base, "Go", go}};
  for (const auto &c : cases) {
    int32_t slot = -2;
    EXPECT_TRUE(c.cls->BindFunction(kvlNameHash(c.member), Thunk, nullptr, &slot)) << c.member;
    EXPECT_EQ(slot, c.index) << c.cls->GetName() << "." << c.member;
  }
  EXPECT_TRUE(WasLogged("kvl/errors", dsSTRING::Format("Can't bind function 'Derived.0x%08x': no such native "
                                                       "function declaration",
                                                       kvlNameHash("Go"))
                                          .CStr()));
  int32_t slot = -2;
  EXPECT_TRUE(base->BindEvent(kvlNameHash("Go"), &slot));
  EXPECT_EQ(slot, -1);
  EXPECT_TRUE(WasLogged("kvl/errors", dsSTRING::Format("Can't bind event 'Base.0x%08x': no such event declaration",
                                                       kvlNameHash("Go"))
                                          .CStr()));
}

TEST_F(KvlBinding, ACheckerMismatchIsReportedButTheThunkStaysBound) {
  kvlCLASS *cls = NewClass("Timer");
  kvlNATIVE_FUNCTION *fn = nullptr;
  const int32_t start = cls->AddNativeFunction("Start", kvlNameHash("Start"), &fn);
  kvlFUNC_DECL *decl = new kvlFUNC_DECL(dsStrIdFromCStr("Start"));
  kvlTYPE_INFO floatType;
  floatType.InitFloat();
  decl->AddArgument("seconds", floatType);
  fn->SetDecl(decl);
  Commit(cls);

  int32_t slot = -2;
  EXPECT_FALSE(cls->BindFunction(kvlNameHash("Start"), Thunk, CheckerTwoArgs, &slot));
  EXPECT_EQ(slot, start);
  EXPECT_EQ(fn->thunk, &Thunk);
  EXPECT_EQ(kvlGetNativeError().code, 0);
  const std::string text = "Arguments count mismatch while binding function Timer.Start(seconds : float) : void\n"
                           "C++ - 2, KVL - 1";
  EXPECT_TRUE(WasLogged("kvl/errors", text));
  EXPECT_TRUE(WasLogged("kvl", text));

  // The type checks name the declared side.
  EXPECT_TRUE(fn->CheckArgType(0, "int"));
  EXPECT_EQ(std::string(kvlGetNativeError().message.CStr()),
            "Argument 'seconds' type mismatch while binding function 'Timer.Start(seconds : float) : void'\n"
            "C++ = int, KVL = float");
  EXPECT_EQ(kvlGetNativeError().code, kvlERROR_SIGNATURE_MISMATCH);
  EXPECT_TRUE(fn->CheckReturnType("int"));
  EXPECT_EQ(std::string(kvlGetNativeError().message.CStr()),
            "Return type mismatch while binding function 'Timer.Start(seconds : float) : void'\n"
            "C++ = int, KVL = void");
  EXPECT_FALSE(fn->CheckArgCount(1));
}

TEST_F(KvlBinding, UnboundNativesAreListedAfterATable) {
  kvlCLASS *cls = NewClass("Radio");
  kvlTYPE_INFO intType;
  intType.InitInt();
  cls->AddNativeFunction("Play", kvlNameHash("Play"));
  cls->AddNativeVar("volume", intType);
  Commit(cls);
  kvlMEMBER_TABLE empty;
  EXPECT_TRUE(kvlBindMemberTable(empty, *cls));
  EXPECT_TRUE(WasLogged("kvl", "unbound native function 'Radio.Play'(particularly check that kvl class is "
                               "registered in code)"));
  EXPECT_TRUE(WasLogged("kvl", "unbound native var 'Radio.volume'(particularly check that kvl class is "
                               "registered in code)"));
}

}  // namespace
