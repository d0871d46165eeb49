// Class-wide passes and class records: event handlers collected at
// finalisation, relinking a class out of a compile job's system, refreshing
// inherited members, attributes and the call hook.
#include <vector>

#include "kvl_test_util.h"

namespace {

std::vector<kvlEVENT_HANDLER *> Handlers(const kvlEVENT_HANDLER_TABLE::LIST *list) {
  std::vector<kvlEVENT_HANDLER *> out;
  if (list)
    for (kvlEVENT_HANDLER *h : list->handlers) out.push_back(h);
  return out;
}

class KvlClassPasses : public KvlFixture {};

TEST_F(KvlClassPasses, FinalizeCollectsHandlersRootFirst) {
  kvlCLASS *base = NewClass("Base");
  kvlEVENT *hit = nullptr, *idle = nullptr;
  const int32_t hitIndex = base->AddEvent("OnHit", &hit);
  const int32_t idleIndex = base->AddEvent("OnIdle", &idle);
  kvlEVENT_HANDLER *h1 = base->AddEventHandler(hitIndex);
  Commit(base);
  kvlCLASS *mid = NewClass("Mid", base);
  kvlEVENT_HANDLER *h2 = mid->AddEventHandler(hitIndex);
  kvlEVENT *own = nullptr;
  const int32_t ownIndex = mid->AddEvent("OnOwn", &own);
  kvlEVENT_HANDLER *h3 = mid->AddEventHandler(ownIndex);
  Commit(mid);
  kvlCLASS *leaf = NewClass("Leaf", mid);
  kvlEVENT_HANDLER *h4 = leaf->AddEventHandler(hitIndex);
  kvlEVENT_HANDLER *h5 = leaf->AddEventHandler(ownIndex);
  EXPECT_EQ(leaf->AddEventHandler(leaf->FindMemberByName("ToString")), nullptr);  // not an event
  Commit(leaf);

  const kvlEVENT_HANDLER_TABLE &table = leaf->GetHandlerTable();
  ASSERT_NE(table.Find(hitIndex), nullptr);
  EXPECT_EQ(Handlers(table.Find(hitIndex)), (std::vector<kvlEVENT_HANDLER *>{h1, h2, h4}));
  EXPECT_EQ(table.Find(hitIndex)->event, hit);
  EXPECT_EQ(Handlers(table.Find(ownIndex)), (std::vector<kvlEVENT_HANDLER *>{h3, h5}));
  EXPECT_EQ(table.Find(idleIndex), nullptr);  // no handler, no entry
  EXPECT_EQ(table.Count(), 2);
  EXPECT_LT(table.IndexOf(hitIndex), table.IndexOf(ownIndex));  // sorted by event index
  EXPECT_EQ(base->GetHandlerTable().Find(hitIndex)->handlers.Length(), 1);

  leaf->Finalize();  // once only
  EXPECT_EQ(leaf->GetHandlerTable().Find(hitIndex)->handlers.Length(), 3);
}

TEST_F(KvlClassPasses, RelinkMovesEveryDescriptorToTheTarget) {
  kvlSYSTEM scratch;
  ASSERT_TRUE(scratch.StartCompileMode());
  scratch.UseRegistry(sys->GetRegistry());
  kvlCLASS *cls = new kvlCLASS(&scratch, scratch.GetObjectClass());
  cls->SetName("Moved");
  kvlTYPE_INFO arrayType, dictType;
  arrayType.InitClass(scratch.GetArrayClass());
  dictType.InitClass(scratch.GetBuiltinClass(kvlSYSTEM::BUILTIN_DICT));
  const int32_t var = cls->AddVar("items", arrayType);
  kvlSCRIPT_FUNCTION *fn = nullptr;
  cls->AddScriptFunction("Run", &fn);
  kvlVAL typeConstant;
  typeConstant.SetTypeInfo(kvlTYPE_REF::Create(dictType));
  fn->constants.Add(typeConstant);
  // A global function compiled in the job belongs to the job's __global.
  kvlSCRIPT_FUNCTION *global = new kvlSCRIPT_FUNCTION(scratch.GetGlobalClass());
  cls->Finalize();

  const kvlRELINK_MAP map{&scratch, sys};
  cls->Relink(map);
  global->Relink(map);
  EXPECT_EQ(cls->GetSystem(), sys);
  EXPECT_EQ(cls->GetParent(), sys->GetObjectClass());
  EXPECT_EQ(cls->GetMemberType(var).GetClass(), sys->GetArrayClass());
  EXPECT_EQ(fn->constants[0].GetTypeRef().Get()->GetClass(), sys->GetBuiltinClass(kvlSYSTEM::BUILTIN_DICT));
  EXPECT_EQ(global->GetOwner(), sys->GetGlobalClass());
  delete global;
  cls->Release();
  scratch.ClearCompileState();
}

TEST_F(KvlClassPasses, RefreshInheritedAndClearMembers) {
  kvlTYPE_INFO intType;
  intType.InitInt();
  kvlCLASS *parent = NewClass("Parent");
  kvlSCRIPT_FUNCTION *f = nullptr;
  const int32_t fIndex = parent->AddScriptFunction("f", &f);
  const int32_t gIndex = parent->AddScriptFunction("g");
  const int32_t vIndex = parent->AddVar("v", intType);
  kvlCLASS *child = NewClass("Child", parent);
  kvlSCRIPT_FUNCTION *override = nullptr;
  ASSERT_TRUE(child->OverrideScriptFunction(fIndex, &override));

  // The parent's records change after the child copied them.
  dsARRAY<kvlATTRIBUTE> attrs;
  attrs.Add(kvlATTRIBUTE{dsStrIdFromCStr("deprecated"), {}});
  parent->SetMemberAttributes(gIndex, attrs);
  kvlFUNC_DECL *decl = new kvlFUNC_DECL(dsStrIdFromCStr("f"));
  decl->AddArgument("x", intType);
  f->SetDecl(decl);

  child->RefreshInherited(parent);
  EXPECT_TRUE(kvlAttrIsDeprecated(child->GetMemberAttributes(gIndex)));
  EXPECT_TRUE(child->GetMember(gIndex)->IsInherited());
  EXPECT_TRUE(child->GetMember(vIndex)->IsInherited());
  EXPECT_EQ(child->GetMember(fIndex)->descriptor, override);  // the override stays
  EXPECT_EQ(override->GetDecl(), decl);                       // with the parent's declaration
  EXPECT_EQ(override->GetParamCount(), 1);

  // Clearing drops the records, not the descriptors: the caller puts them
  // back (or frees them).
  dsARRAY<kvlMEMBER> saved;
  for (int32_t i = 0; i < child->GetMemberCount(); ++i) saved.Add(*child->GetMember(i));
  child->ClearMembers();
  EXPECT_EQ(child->GetMemberCount(), 0);
  EXPECT_EQ(child->FindMemberByName("g"), gIndex);  // the parent still answers
  child->AddMembers(saved);
  EXPECT_EQ(child->GetMemberCount(), saved.Length());
  EXPECT_EQ(child->GetMember(fIndex)->descriptor, override);
  child->Release();
  parent->Release();
}

TEST_F(KvlClassPasses, AttributesAndTheCallHook) {
  struct {
    std::vector<const char *> names;
    bool deprecated;
    int32_t debugMode;
  } const cases[] = {{{}, false, 2},
                     {{"profile"}, false, 1},
                     {{"profile", "debug"}, false, 0},
                     {{"deprecated", "profile"}, true, 1}};
  for (const auto &c : cases) {
    dsARRAY<kvlATTRIBUTE> list;
    for (const char *n : c.names) list.Add(kvlATTRIBUTE{dsStrIdFromCStr(n), {}});
    EXPECT_EQ(kvlAttrIsDeprecated(list), c.deprecated);
    EXPECT_EQ(kvlAttrDebugMode(list), c.debugMode);
  }

  kvlCLASS *cls = NewClass("Hooked");
  kvlVAL arg;
  arg.SetInt(3);
  kvlATTRIBUTE attr{dsStrIdFromCStr("category"), {}};
  attr.args.Add(arg);
  cls->AddAttribute(attr);
  kvlNATIVE_FUNCTION *plain = nullptr, *hooked = nullptr;
  const int32_t plainIndex = cls->AddNativeFunction("Plain", kvlNameHash("Plain"), &plain);
  const int32_t hookedIndex = cls->AddNativeFunction("Hooked", kvlNameHash("Hooked"), &hooked);
  plain->thunk = hooked->thunk = [](kvlCONTEXT *, kvlOBJECT *, int32_t, kvlVAL *, kvlVAL *) { return false; };
  hooked->flags |= kvlFUNC_SIGNATURE::CALL_HOOK;
  static std::vector<kvlFUNC_SIGNATURE *> seen;
  seen.clear();
  cls->SetCallHook([](kvlCONTEXT *context, kvlFUNC_SIGNATURE *function) {
    EXPECT_NE(context, nullptr);
    seen.push_back(function);
  });
  Commit(cls);
  EXPECT_EQ(cls->GetAttributes()[0].args[0].GetInt(), 3);
  kvlOBJ_REF obj;
  ASSERT_FALSE(sys->MakeObj(nullptr, cls, obj));
  ASSERT_FALSE(obj->CallFunction(plainIndex, 0, nullptr));
  ASSERT_FALSE(obj->CallFunction(hookedIndex, 0, nullptr));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], hooked);
}

}  // namespace
