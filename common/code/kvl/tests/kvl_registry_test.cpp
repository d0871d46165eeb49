// The script system's registry and ids: name hashes, the built-in types and
// classes registered at start-up, sorted lookups of classes, delegate types
// and global objects, member shadowing with stable indices, class and
// function ids, and the type reference pool under several threads.
#include "kvl_test_util.h"

#include <thread>

#include "kvl/runtime/kvl_member_check.h"
#include "kvl/runtime/kvl_opcodes.h"

namespace {

class KvlRegistry : public KvlFixture {};

// The one-at-a-time hash over unsigned bytes, to show that the runtime's
// signed reading of bytes 0x80 and above makes a difference.
uint32_t UnsignedByteHash(const char *name) {
  uint32_t h = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name);; ++p) {
    h += *p;
    h += h << 10;
    h ^= h >> 6;
    if (!*p) break;
  }
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  return h;
}

TEST(KvlNameHash, KnownValuesAndSignedBytes) {
  static_assert(kvlNameHash("ToString") == 0x74AD8F19u, "computed at compile time");
  struct {
    const char *name;
    uint32_t hash;
  } cases[] = {{"ToString", 0x74AD8F19u}, {"array", 0x40ACADD9u}, {"dict", 0x15A4B10Fu},
               {"EnumIterator", 0xBA5A228Au}, {"", 0u}};
  for (const auto &c : cases) EXPECT_EQ(kvlNameHash(c.name), c.hash) << c.name;
  EXPECT_EQ(kvlNameHash("ToString"), UnsignedByteHash("ToString"));  // plain ASCII: the same
  EXPECT_NE(kvlNameHash("caf\xC3\xA9"), UnsignedByteHash("caf\xC3\xA9"));
  // An explicit length hashes that many bytes and the terminator after them.
  EXPECT_EQ(kvlNameHash("ToStringX", 8), kvlNameHash("ToString"));
}

TEST(KvlIdHash, WordsLastFirstThenBytesLastFirst) {
  EXPECT_EQ(kvlIdHash("ab"), 3135u);  // 98 * 31 + 97
  EXPECT_EQ(kvlIdHash(""), 0u);
  // "abcde": the word "abcd" (0x64636261), then 'e'.
  EXPECT_EQ(kvlIdHash("abcde"), 0x64636261u * 31u + uint32_t('e'));
  // Two words: the second word first.
  EXPECT_EQ(kvlIdHash("abcdefgh"), 0x68676665u * 31u + 0x64636261u);
}

TEST_F(KvlRegistry, StartUpRegistersTheBuiltinTypesAndClasses) {
  const char *types[] = {"void", "int", "bool", "float", "string", "variant"};
  ASSERT_EQ(sys->GetBuiltinTypeCount(), 6);
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_STREQ(sys->GetBuiltinTypeAt(i).ToString().CStr(), types[i]);
    EXPECT_TRUE(sys->GetBuiltinTypeAt(i).IsResolved());
    EXPECT_EQ(&sys->FindBuiltinType(kvlNameHash(types[i])), &sys->GetBuiltinTypeAt(i));
  }
  EXPECT_EQ(sys->FindBuiltinType(kvlNameHash("Vector")).GetKind(), kvlTYPE_UNKNOWN);
  EXPECT_EQ(sys->GetBuiltinTypeAt(5).GetTraits(), 0x13u);

  const char *classes[kvlSYSTEM::BUILTIN_COUNT] = {"__global", "object",       "array",    "ArrayIterator",
                                                   "dict",     "DictIterator", "delegate", "EnumIterator"};
  for (int32_t i = 0; i < kvlSYSTEM::BUILTIN_COUNT; ++i) {
    kvlCLASS *c = sys->GetBuiltinClass(i);
    ASSERT_NE(c, nullptr) << classes[i];
    EXPECT_STREQ(c->GetName(), classes[i]);
    EXPECT_TRUE(c->GetFlags() & kvlCLASS_BUILTIN);
    EXPECT_EQ(sys->GetBuiltinRole(c), i);
    EXPECT_EQ(*sys->FindClassByName(classes[i]), c);
    EXPECT_EQ(sys->FindClassById(kvlSYSTEM::ClassIdOf(c)), c);  // a live system enters their ids
  }
  EXPECT_TRUE(sys->GetBuiltinClass(kvlSYSTEM::BUILTIN_DELEGATE)->GetFlags() & kvlCLASS_DELEGATE);
  // ToString of object has a function id.
  kvlCLASS *object = sys->GetObjectClass();
  const int32_t toString = object->FindMemberByName("ToString");
  ASSERT_GE(toString, 0);
  kvlFUNC_SIGNATURE *fn = object->GetMember(toString)->GetFunction();
  EXPECT_EQ(sys->FindFunctionById(kvlSYSTEM::FunctionIdOf(fn)), fn);
}

TEST_F(KvlRegistry, LookupsGoThroughTheIndexThenThePendingTables) {
  kvlCLASS *cls = NewClass("Tank");
  cls->Finalize();
  kvlMODULE *module = sys->GetPendingModule("Game.Units");
  sys->AddPendingClass(cls, module);
  kvlSIGNATURE *sig = new kvlSIGNATURE;
  kvlTYPE_INFO f;
  f.InitFloat();
  sig->AddParam(f);
  sys->AddPendingDelegate(kvlNameHash("OnHit"), sig, module);
  kvlTYPE_INFO tankType;
  tankType.InitClass(cls);
  sys->AddPendingGlobal(kvlNameHash("$player"), tankType, module);

  // Before the commit: found among the pending declarations.
  EXPECT_EQ(*sys->FindClassByHash(kvlNameHash("Tank")), cls);
  EXPECT_EQ(sys->FindDelegateByHash(kvlNameHash("OnHit")), sig);
  EXPECT_EQ(sys->FindGlobalType(kvlNameHash("$player")).GetClass(), cls);
  cls->Release();

  ASSERT_TRUE(sys->CommitLinked());
  kvlCLASS *const *slot = sys->FindClassByHash(kvlNameHash("Tank"));
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(*slot, cls);
  EXPECT_EQ(sys->GetRegistry()->FindModuleOfClass(kvlNameHash("Tank")), sys->GetRegistry()->FindModule("game.units"));
  kvlSIGNATURE *committed = sys->FindDelegateByHash(kvlNameHash("OnHit"));
  ASSERT_NE(committed, nullptr);
  EXPECT_EQ(sys->GetRegistry()->FindSignature(*committed), committed);
  EXPECT_STREQ(sys->FindDelegateModule(kvlNameHash("OnHit")).CStr(), "Game.Units");
  EXPECT_EQ(sys->FindGlobalType(kvlNameHash("$player")).GetClass(), cls);

  // What no module declares.
  kvlCLASS *const *none = sys->FindClassByName("Nobody");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(*none, nullptr);
  EXPECT_EQ(sys->FindDelegateByHash(kvlNameHash("Nothing")), nullptr);
  EXPECT_EQ(sys->FindGlobalType(kvlNameHash("$nobody")).GetClass(), sys->GetObjectClass());

  // A delegate type found by name resolves to the committed signature.
  kvlTYPE_INFO byName;
  byName.InitDelegateByName("OnHit", "OnHit");
  EXPECT_FALSE(byName.IsResolved());
  byName.Resolve(sys);
  EXPECT_EQ(byName.GetSignature(), committed);

  // A second module with an equal signature shares the interned one.
  kvlSIGNATURE *again = new kvlSIGNATURE;
  again->AddParam(f);
  sys->AddPendingDelegate(kvlNameHash("OnMiss"), again, sys->GetPendingModule("game.other"));
  ASSERT_TRUE(sys->CommitLinked());
  EXPECT_EQ(sys->FindDelegateByHash(kvlNameHash("OnMiss")), committed);
}

TEST_F(KvlRegistry, ShadowingAndStableMemberIndices) {
  kvlTYPE_INFO i, f;
  i.InitInt();
  f.InitFloat();
  kvlCLASS *base = NewClass("Base");
  const int32_t hp = base->AddVar("hp", i);
  const int32_t speed = base->AddVar("speed", f);
  const int32_t move = base->AddScriptFunction("Move");
  Commit(base);
  kvlCLASS *mid = NewClass("Mid", base);
  const int32_t midSpeed = mid->AddVar("speed", i);  // shadows Base.speed
  const int32_t armour = mid->AddVar("armour", i);
  Commit(mid);
  kvlCLASS *leaf = NewClass("Leaf", mid);
  const int32_t leafOwn = leaf->AddConst("kind", i, kvlVAL());
  Commit(leaf);

  // Inherited members keep their index in every descendant.
  for (kvlCLASS *c : {base, mid, leaf}) {
    EXPECT_EQ(c->FindMemberByName("hp"), hp) << c->GetName();
    EXPECT_EQ(c->FindMemberByName("Move"), move) << c->GetName();
    EXPECT_STREQ(c->GetMemberName(hp), "hp");
  }
  EXPECT_EQ(mid->FindMemberByName("armour"), armour);
  EXPECT_EQ(leaf->FindMemberByName("armour"), armour);
  // The nearest declaration wins; the shadowed one stays reachable by index.
  EXPECT_EQ(base->FindMemberByName("speed"), speed);
  EXPECT_EQ(mid->FindMemberByName("speed"), midSpeed);
  EXPECT_EQ(leaf->FindMemberByName("speed"), midSpeed);
  EXPECT_NE(midSpeed, speed);
  EXPECT_STREQ(leaf->GetMemberName(speed), "speed");
  EXPECT_TRUE(leaf->GetMember(speed)->IsInherited());
  EXPECT_EQ(leaf->GetMemberType(speed).GetKind(), kvlTYPE_FLOAT);
  EXPECT_EQ(leaf->GetMemberType(midSpeed).GetKind(), kvlTYPE_INT);
  // Own members come after every inherited one; unknown names give -1.
  EXPECT_EQ(leafOwn, mid->GetMemberCount());
  EXPECT_EQ(leaf->FindMemberByName("nothing"), -1);
  EXPECT_EQ(base->FindMemberByName("armour"), -1);
  // Slots: inherited first, in the parent's order.
  ASSERT_EQ(leaf->GetSlotCount(), 4);
  EXPECT_EQ(leaf->GetSlotMember(0), hp);
  EXPECT_EQ(leaf->GetSlotMember(2), midSpeed);
}

TEST_F(KvlRegistry, ClassAndFunctionIds) {
  std::vector<uint64_t> classIdsSeen;
  sys->SetClassIdCallback([&](uint64_t id) { classIdsSeen.push_back(id); });
  kvlCLASS *ab = NewClass("ab");
  kvlTYPE_INFO i;
  i.InitInt();
  kvlEVENT *ev = nullptr;
  const int32_t evIndex = ab->AddEvent("Hit", &ev);
  kvlSCRIPT_FUNCTION *plain = nullptr;
  ab->AddScriptFunction("Hit2", &plain);
  kvlEVENT_HANDLER *handler = ab->AddEventHandler(evIndex);
  ASSERT_NE(handler, nullptr);
  kvlNATIVE_FUNCTION *native = nullptr;
  ab->AddNativeFunction("Fire", kvlNameHash("Fire"), &native);
  Commit(ab);

  EXPECT_EQ(kvlSYSTEM::ClassIdOf(ab), 3135u);
  EXPECT_EQ(sys->FindClassById(3135), ab);
  ASSERT_EQ(classIdsSeen.size(), 1u);
  EXPECT_EQ(classIdsSeen[0], 3135u);

  // A handler mixes its place in the handler list (0), other script code
  // mixes 0xFFFFFFFF, a native function mixes nothing.
  const uint32_t owner = kvlIdHash("ab");
  auto mix = [](uint32_t b) {
    const uint32_t t = b ^ (b >> 12) ^ (b >> 20);
    return t ^ (t >> 7) ^ (t >> 4);
  };
  EXPECT_EQ(kvlSYSTEM::FunctionIdOf(handler), uint64_t((owner * 31u + kvlIdHash("Hit")) * 31u + mix(0)));
  EXPECT_EQ(kvlSYSTEM::FunctionIdOf(plain), uint64_t((owner * 31u + kvlIdHash("Hit2")) * 31u + mix(0xFFFFFFFFu)));
  EXPECT_EQ(kvlSYSTEM::FunctionIdOf(native), uint64_t(owner * 31u + kvlIdHash("Fire")));
  EXPECT_EQ(kvlSYSTEM::FunctionIdOf(ev), uint64_t(owner * 31u + kvlIdHash("Hit")));
  for (kvlFUNC_SIGNATURE *fn : {static_cast<kvlFUNC_SIGNATURE *>(handler), static_cast<kvlFUNC_SIGNATURE *>(plain),
                                static_cast<kvlFUNC_SIGNATURE *>(native), static_cast<kvlFUNC_SIGNATURE *>(ev)})
    EXPECT_EQ(sys->FindFunctionById(kvlSYSTEM::FunctionIdOf(fn)), fn) << fn->GetName();

  // Entering again tells the callback again and keeps one entry.
  sys->AddClassId(ab);
  EXPECT_EQ(classIdsSeen.size(), 2u);
  sys->RemoveClassId(ab);
  EXPECT_FALSE(sys->HasClassId(3135));
  EXPECT_FALSE(sys->HasFunctionId(kvlSYSTEM::FunctionIdOf(native)));
}

TEST_F(KvlRegistry, AClassDestroyedLeavesNoIdBehind) {
  kvlCLASS *temp = sys->CreateClass("Transient", sys->GetObjectClass());
  const uint64_t id = kvlSYSTEM::ClassIdOf(temp);
  EXPECT_EQ(sys->FindClassById(id), temp);
  temp->Release();
  EXPECT_EQ(sys->FindClassById(id), nullptr);
}

TEST_F(KvlRegistry, ScratchSystemSharesTheLiveRegistry) {
  kvlCLASS *unit = Commit(NewClass("Unit"));
  {
    kvlSYSTEM scratch;
    ASSERT_TRUE(scratch.StartCompileMode());
    EXPECT_FALSE(scratch.IsLive());
    scratch.UseRegistry(sys->GetRegistry());
    EXPECT_EQ(*scratch.FindClassByName("Unit"), unit);
    ASSERT_NE(scratch.GetCompileSignature(), nullptr);
    dsSTRING text;
    scratch.GetCompileSignature()->AppendTo(text);
    EXPECT_STREQ(text.CStr(), "(variant) : void");
    // Scratch systems enter no ids.
    EXPECT_EQ(scratch.FindClassById(kvlSYSTEM::ClassIdOf(scratch.GetObjectClass())), nullptr);

    // Relinking moves built-in class references to the live system's.
    kvlTYPE_INFO arrayType;
    arrayType.InitClass(scratch.GetArrayClass());
    kvlRELINK_MAP map{&scratch, sys};
    arrayType.Relink(map);
    EXPECT_EQ(arrayType.GetClass(), sys->GetArrayClass());
    scratch.ClearCompileState();
  }
  EXPECT_EQ(*sys->FindClassByName("Unit"), unit);  // the shared registry survives
}

TEST(KvlTypeRefPool, CountsHoldAcrossThreads) {
  // Engine threads copy and drop references to shared descriptors while
  // others take new pool slots (which may add pool blocks).
  kvlTYPE_INFO i;
  i.InitInt();
  const kvlTYPE_REF shared = kvlTYPE_REF::Create(i);
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < 4; ++t) {
    threads.emplace_back([&shared, t] {
      std::vector<kvlTYPE_REF> mine;
      for (int32_t n = 0; n < 3000; ++n) {
        kvlTYPE_REF copy = shared;
        kvlTYPE_INFO g;
        g.InitGenericParam(t % 2 ? "T" : "U");
        mine.push_back(kvlTYPE_REF::Create(g));
        mine.push_back(copy);
        if (mine.size() > 64) mine.erase(mine.begin(), mine.begin() + 32);
      }
    });
  }
  for (std::thread &th : threads) th.join();
  EXPECT_EQ(shared.GetCount(), 1);
  EXPECT_EQ(shared.Get()->GetKind(), kvlTYPE_INT);
}


TEST(KvlOpcodes, WordsAndNamesKeyedByNumber) {
  struct {
    int32_t opcode, operand;
    uint32_t word;
    const char *name;
  } cases[] = {
      {KVL_OP_POP, 0, 0x80000002u, "KVL_OP_POP"},
      {KVL_OP_RESERVE, 3, 0x80000301u, "KVL_OP_RESERVE"},
      {KVL_OP_PUSH_LOCAL, 0, 0x80000007u, "KVL_OP_PUSH_LOCAL"},
      {KVL_OP_PUSH_LOCAL, -1, 0x7FFFFF07u, "KVL_OP_PUSH_LOCAL"},
      {KVL_OP_PUSH_INT, -0x800000, 0x00000004u, "KVL_OP_PUSH_INT"},
      {KVL_OP_PUSH_INT, 0x7FFFFF, 0xFFFFFF04u, "KVL_OP_PUSH_INT"},
      {KVL_OP_BREAKPOINT, 0, 0x8000003Eu, "KVL_OP_BREAKPOINT"},
      {KVL_OP_DICT_GET_OR_DEFAULT, 0, 0x80000047u, "KVL_OP_DICT_GET_OR_DEFAULT"},
  };
  for (const auto &c : cases) {
    const kvlINSTRUCTION_WORD w = kvlInstrMake(c.opcode, c.operand);
    EXPECT_EQ(w, c.word) << c.name;
    EXPECT_EQ(kvlInstrOpcode(w), c.opcode);
    EXPECT_EQ(kvlInstrOperand(w), c.operand);
    EXPECT_STREQ(kvlOpcodeName(c.opcode), c.name);
  }
  // Every number of the set has a name; 0 and 72 and above have none.
  for (int32_t op = 1; op <= 71; ++op) EXPECT_NE(kvlOpcodeName(op), nullptr) << op;
  EXPECT_EQ(kvlOpcodeName(0), nullptr);
  EXPECT_EQ(kvlOpcodeName(72), nullptr);
  EXPECT_TRUE(kvlOpcodeIsJump(22));
  EXPECT_TRUE(kvlOpcodeIsJump(26));
  EXPECT_FALSE(kvlOpcodeIsJump(27));
}

}  // namespace

namespace {

class KvlMembers : public KvlFixture {};

TEST_F(KvlMembers, NameChecksOfTheCompiler) {
  kvlTYPE_INFO i;
  i.InitInt();
  kvlCLASS *base = NewClass("Base");
  base->AddEvent("Hit");
  base->AddVar("hp", i);
  Commit(base);
  kvlCLASS *derived = NewClass("Derived", base);
  derived->AddConst("Max", i, kvlVAL());
  derived->AddScriptFunction("Run");
  Commit(derived);
  const kvlCLASS_HANDLE h = kvlCLASS_HANDLE::FromClass(derived);
  kvlMEMBER_CLASH clash;
  struct {
    const char *name;
    const char *description;  // null: no clash
  } cases[] = {{"Derived", "constructor"}, {"Hit", "event"}, {"hp", "variable"},
               {"Max", "constant"},        {"Run", "function"}, {"Fresh", nullptr}};
  for (const auto &c : cases) {
    const bool taken = kvlCheckMemberUnique(h, dsStrIdFromCStr(c.name), clash);
    EXPECT_EQ(taken, c.description != nullptr) << c.name;
    if (taken) {
      EXPECT_STREQ(clash.description, c.description) << c.name;
      EXPECT_STREQ(clash.className.CStr(), "Derived");  // the handle checked, not the declaring class
    }
  }
  // Only the ancestors: Derived's own constant is not seen.
  EXPECT_FALSE(kvlCheckMemberUniqueInAncestors(h, dsStrIdFromCStr("Max"), clash));
  EXPECT_TRUE(kvlCheckMemberUniqueInAncestors(h, dsStrIdFromCStr("hp"), clash));

  kvlVAR_SHADOW shadow;
  ASSERT_TRUE(kvlCheckVarShadowsMember(derived, dsStrIdFromCStr("hp"), false, shadow));
  EXPECT_STREQ(shadow.what, "variable");
  EXPECT_STREQ(shadow.where, "parent class");
  ASSERT_TRUE(kvlCheckVarShadowsMember(derived, dsStrIdFromCStr("Max"), false, shadow));
  EXPECT_STREQ(shadow.what, "constant");
  EXPECT_STREQ(shadow.where, "current class");
  EXPECT_FALSE(kvlCheckVarShadowsMember(derived, dsStrIdFromCStr("Run"), false, shadow));
}

TEST_F(KvlMembers, PlacingMembersByIndex) {
  kvlTYPE_INFO i;
  i.InitInt();
  kvlCLASS *cls = NewClass("Placed");
  const int32_t first = cls->GetMemberCount();
  kvlMEMBER var;
  var.name = dsStrIdFromCStr("late");
  var.kind = kvlMEMBER_KIND_VAR;
  var.descriptor = new kvlSLOT_VAR(i, cls, -1);
  cls->SetMemberAt(first + 3, var);  // beyond the end: a gap of empty records
  for (int32_t gap = first; gap < first + 3; ++gap) {
    EXPECT_FALSE(cls->IsMember(gap));
    EXPECT_FALSE(cls->IsVar(gap));
  }
  EXPECT_EQ(cls->FindMemberByName("late"), first + 3);
  EXPECT_TRUE(cls->IsSlotVar(first + 3));
  EXPECT_EQ(cls->GetSlotVarName(0), dsStrIdFromCStr("late"));
  EXPECT_EQ(static_cast<kvlSLOT_VAR *>(cls->GetSlotVarDesc(0))->slot, 0);
  const int32_t hidden = cls->AddHiddenVar("__subscribers", i);
  EXPECT_EQ(cls->FindMemberByName("__subscribers"), -1);  // no name entry
  EXPECT_EQ(cls->GetSlotCount(), 2);
  EXPECT_EQ(cls->GetSlotMember(1), hidden);
  EXPECT_EQ(cls->GetPlainInstanceSize(), 64u + 2u * 32u);
  cls->Release();
}

}  // namespace
