// The interpreter: calls and recursion, the call-depth and stack limits,
// the printed call stack, error texts, arithmetic edge cases, the verifier,
// object creation with constructors, delegates and events.
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "common/ap/config/ap_cfg_source.h"
#include "common/ap/config/ap_config.h"
#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "kvl/runtime/kvl_dict.h"
#include "kvl_asm.h"
#include "kvl_test_util.h"

namespace {

class KvlInterp : public KvlFixture {
protected:
  void SetUp() override {
    KvlFixture::SetUp();
    // 120 nested calls need more than the fixture's 256 slots: the default
    // main context size.
    kvlSystemDone();
    ASSERT_TRUE(kvlSystemInit(1024));
    sys = kvlGetSystem();
    cls = NewClass("Probe");
  }
  // Commits the class and makes one object of it.
  void Finish() {
    Commit(cls);
    ASSERT_FALSE(sys->MakeObj(nullptr, cls, obj));
  }
  // Calls a member with int arguments; the result, or the error text.
  bool Call(int32_t index, std::initializer_list<int32_t> ints, kvlVAL &result) {
    kvlVAL args[8];
    int32_t n = 0;
    for (int32_t v : ints) args[n++].SetInt(v);
    return obj->CallFunction(index, n, args, &result);
  }
  std::string Pending() { return kvlGetNativeError().message.CStr(); }

  kvlCLASS *cls = nullptr;
  kvlOBJ_REF obj;
};

TEST_F(KvlInterp, RecursiveFibonacciAndTheStackAfterIt) {
  kvlASM fib(cls, "fib", 1);
  kvlAsmFib(fib);
  ASSERT_TRUE(fib.Verify());
  Finish();
  kvlCONTEXT *context = sys->GetMainContext();
  kvlVAL *top = context->GetTop();
  kvlVAL result;
  ASSERT_FALSE(Call(fib.index, {20}, result));
  ASSERT_EQ(result.GetTag(), kvlVAL_INT);
  EXPECT_EQ(result.GetInt(), 6765);
  EXPECT_EQ(context->GetTop(), top);
  EXPECT_EQ(context->GetCallDepth(), 0);
  // Every slot a call used was released (the stack below top is invalid).
  for (kvlVAL *v = context->GetLimit(); v < top; ++v) ASSERT_EQ(v->GetTag(), kvlVAL_INVALID);
}

int64_t g_usedAtDepth = -1;
bool ProbeMemory(kvlCONTEXT *, kvlOBJECT *, int32_t, kvlVAL *, kvlVAL *result) {
  g_usedAtDepth = apMemGetUsed(apGetThreadHeapIndex());
  result->SetInt(0);
  return false;
}

TEST_F(KvlInterp, NestedCallsTakeNoMemory) {
  kvlNATIVE_DECLARER probe(cls, kvlNameHash("Probe"), "Probe");
  probe.FinishAndBind(ProbeMemory);
  // down(n) = n == 0 ? Probe() : down(n - 1)
  kvlASM down(cls, "down", 1);
  down(KVL_OP_PUSH_LOCAL, 1)(KVL_OP_PUSH_INT, 0)(KVL_OP_COMPARE_INT, kvlCMP_GT);
  const int32_t branch = down.Here();
  down(KVL_OP_JUMP_IF_TRUE_POP, 0)(KVL_OP_PUSH_INT, 0)(KVL_OP_PUSH_LOCAL, 0)(KVL_OP_PUSH_INT, 0)
      (KVL_OP_CALL_VIRTUAL, probe.GetIndex())(KVL_OP_RETURN_VALUE, 2);
  down.Patch(branch, down.Here());
  down(KVL_OP_PUSH_INT, 0)(KVL_OP_PUSH_LOCAL, 1)(KVL_OP_PUSH_INT, 1)(KVL_OP_SUB_INT)(KVL_OP_PUSH_LOCAL, 0)
      (KVL_OP_PUSH_INT, 1)(KVL_OP_CALL_VIRTUAL, down.index)(KVL_OP_RETURN_VALUE, 2);
  ASSERT_TRUE(down.Verify());
  Finish();
  kvlVAL result;
  ASSERT_FALSE(Call(down.index, {0}, result));
  const int64_t shallow = g_usedAtDepth;
  ASSERT_FALSE(Call(down.index, {100}, result));
  EXPECT_EQ(g_usedAtDepth, shallow);  // 100 more frames, not one byte more
  // The measure does see allocations.
  void *block = apMalloc(4096);
  EXPECT_GE(apMemGetUsed(apGetThreadHeapIndex()), shallow + 4096);
  apFree(block);
}

TEST_F(KvlInterp, TheHundredAndTwentyFirstCallOverflowsTheCallStack) {
  // rec(n) = n == 0 ? 0 : rec(n - 1); the engine's call is the first frame.
  kvlASM rec(cls, "rec", 1);
  rec(KVL_OP_PUSH_LOCAL, 1);
  const int32_t branch = rec.Here();
  rec(KVL_OP_JUMP_IF_TRUE_POP, 0)(KVL_OP_PUSH_INT, 0)(KVL_OP_RETURN_VALUE, 2);
  rec.Patch(branch, rec.Here());
  rec(KVL_OP_PUSH_INT, 0)(KVL_OP_PUSH_LOCAL, 1)(KVL_OP_PUSH_INT, 1)(KVL_OP_SUB_INT)(KVL_OP_PUSH_LOCAL, 0)
      (KVL_OP_PUSH_INT, 1)(KVL_OP_CALL_VIRTUAL, rec.index)(KVL_OP_RETURN_VALUE, 2);
  ASSERT_TRUE(rec.Verify());
  Finish();
  kvlCONTEXT *context = sys->GetMainContext();
  kvlVAL *top = context->GetTop();
  kvlVAL result;
  EXPECT_FALSE(Call(rec.index, {119}, result));  // 120 frames
  EXPECT_TRUE(Call(rec.index, {120}, result));   // the 121st
  EXPECT_TRUE(WasLogged("kvl/errors", "kvl callstack overflow"));
  EXPECT_EQ(Pending(), "{rec} : kvl callstack overflow");
  EXPECT_EQ(context->GetCallDepth(), 0);
  EXPECT_EQ(context->GetTop(), top);
  // With no frame running, an error text is left as it is.
  EXPECT_STREQ(sys->FormatError("plain").CStr(), "plain");
}

dsSTRING g_printed;
bool PrintStack(kvlCONTEXT *context, kvlOBJECT *, int32_t, kvlVAL *, kvlVAL *result) {
  g_printed = dsSTRING();
  context->PrintCallStack(g_printed);
  result->SetInt(0);
  return false;
}
int32_t g_scriptIndex = -1;
bool CallScript(kvlCONTEXT *, kvlOBJECT *object, int32_t, kvlVAL *, kvlVAL *result) {
  return object->CallFunction(g_scriptIndex, 0, nullptr, result);
}

TEST_F(KvlInterp, CallStackTextNamesEveryFrameInnermostFirst) {
  kvlNATIVE_DECLARER print(cls, kvlNameHash("Print"), "Print");
  print.FinishAndBind(PrintStack);
  kvlNATIVE_DECLARER outer(cls, kvlNameHash("Outer"), "Outer");
  outer.FinishAndBind(CallScript);
  kvlASM script(cls, "Script");
  script(KVL_OP_PUSH_INT, 0)(KVL_OP_PUSH_LOCAL, 0)(KVL_OP_PUSH_INT, 0)(KVL_OP_CALL_VIRTUAL, print.GetIndex())
      (KVL_OP_RETURN_VALUE, 1);
  ASSERT_TRUE(script.Verify());
  g_scriptIndex = script.index;
  Finish();
  kvlVAL result;
  ASSERT_FALSE(Call(outer.GetIndex(), {}, result));
  EXPECT_STREQ(g_printed.CStr(),
               "(c++,  func) Probe.Print\n"
               "(kvl,  func) Probe.Script\n"
               "(c++,  func) Probe.Outer\n");
}

// Runs `body` (which leaves one value on the stack) as a function of no
// parameters and returns what it left, or the error.
class KvlExpr : public KvlInterp {
protected:
  bool Run(const std::function<void(kvlASM &)> &body, kvlVAL &result) {
    kvlASM a(cls, dsSTRING::Format("expr%d", serial++).CStr());
    body(a);
    a(KVL_OP_RETURN_VALUE, 1);
    EXPECT_TRUE(a.Verify());
    if (!obj.Get()) Finish();
    return Call(a.index, {}, result);
  }
  int32_t serial = 0;
};

TEST_F(KvlExpr, IntegerDivisionAndRemainderNeverTrap) {
  struct CASE {
    int32_t op, left, right, want;
  } const cases[] = {
      {KVL_OP_DIV_INT, 7, -2, -3},           {KVL_OP_MOD_INT, 7, -2, 1},
      {KVL_OP_MOD_INT, -7, 2, -1},           {KVL_OP_DIV_INT, INT_MIN, -1, INT_MIN},
      {KVL_OP_MOD_INT, INT_MIN, -1, 0},      {KVL_OP_DIV, INT_MIN, -1, INT_MIN},
      {KVL_OP_MOD, INT_MIN, -1, 0},          {KVL_OP_MUL_INT, INT_MAX, 2, -2},
      {KVL_OP_ADD_INT, INT_MAX, 1, INT_MIN}, {KVL_OP_SUB_INT, INT_MIN, 1, INT_MAX},
  };
  for (const CASE &c : cases) {
    kvlVAL result;
    // Operands beyond the 24-bit immediate come from constants.
    ASSERT_FALSE(Run([&](kvlASM &a) { a(KVL_OP_PUSH_CONST, a.ConstInt(c.left))(KVL_OP_PUSH_CONST, a.ConstInt(c.right))(c.op); },
                     result))
        << c.op << " " << c.left << " " << c.right;
    EXPECT_EQ(result.GetInt(), c.want) << c.op << " " << c.left << " " << c.right;
  }
  kvlVAL result;
  EXPECT_TRUE(Run([](kvlASM &a) { a(KVL_OP_PUSH_INT, 1)(KVL_OP_PUSH_INT, 0)(KVL_OP_DIV_INT); }, result));
  EXPECT_EQ(Pending(), "{expr10} : division by zero");
  EXPECT_TRUE(Run([](kvlASM &a) { a(KVL_OP_PUSH_INT, 1)(KVL_OP_PUSH_INT, 0)(KVL_OP_MOD_INT); }, result));
  EXPECT_EQ(Pending(), "{expr11} : can't calculate remainder from division by zero");
  EXPECT_EQ(sys->GetMainContext()->GetCallDepth(), 0);
}

TEST_F(KvlExpr, FloatsStringsComparisonsAndImmediates) {
  kvlVAL r;
  const auto pushFloat = [](kvlASM &a, float f) {
    kvlVAL v;
    v.SetFloat(f);
    a(KVL_OP_PUSH_CONST, a.Const(v));
  };
  EXPECT_TRUE(Run([&](kvlASM &a) { pushFloat(a, 1.0f); pushFloat(a, 1e-7f); a(KVL_OP_DIV_FLOAT); }, r));
  EXPECT_NE(Pending().find("division by zero"), std::string::npos);
  ASSERT_FALSE(Run([&](kvlASM &a) { pushFloat(a, 1.0f); pushFloat(a, 1e-5f); a(KVL_OP_DIV_FLOAT); }, r));
  EXPECT_FLOAT_EQ(r.GetFloat(), 1e5f);
  for (int32_t code = kvlCMP_LT; code <= kvlCMP_GE; ++code) {
    ASSERT_FALSE(Run([&](kvlASM &a) { pushFloat(a, NAN); pushFloat(a, 1.0f); a(KVL_OP_COMPARE_FLOAT, code); }, r));
    EXPECT_FALSE(r.GetBool()) << code;
  }
  struct { const char *l, *r; bool less; } const strings[] = {{"abc", "abd", true}, {"B", "a", true}, {"a", "B", false}};
  for (const auto &s : strings) {
    ASSERT_FALSE(Run([&](kvlASM &a) { a(KVL_OP_PUSH_CONST, a.ConstString(s.l))(KVL_OP_PUSH_CONST, a.ConstString(s.r))
                                        (KVL_OP_COMPARE_STRING, kvlCMP_LT); }, r));
    EXPECT_EQ(r.GetBool(), s.less) << s.l << " " << s.r;
  }
  ASSERT_FALSE(Run([&](kvlASM &a) { a(KVL_OP_PUSH_CONST, a.ConstString("ab"))(KVL_OP_PUSH_INT, 7)(KVL_OP_ADD); }, r));
  EXPECT_STREQ(r.GetString().CStr(), "ab7");
  // Opcode bytes outside the set do nothing; the immediates span 24 bits.
  ASSERT_FALSE(Run([](kvlASM &a) { a(0)(200)(KVL_OP_PUSH_INT, kvlOPERAND_MIN)(72); }, r));
  EXPECT_EQ(r.GetInt(), -8388608);
  ASSERT_FALSE(Run([](kvlASM &a) { a(KVL_OP_PUSH_INT, kvlOPERAND_MAX); }, r));
  EXPECT_EQ(r.GetInt(), 8388607);
  EXPECT_TRUE(Run([](kvlASM &a) { a(KVL_OP_PUSH_INT, 1)(KVL_OP_GET_MEMBER_BY_NAME, a.ConstString("x")); }, r));
  EXPECT_NE(Pending().find("can't retrieve member 'x' from value of type 'int'"), std::string::npos);
  EXPECT_TRUE(Run([](kvlASM &a) { a(KVL_OP_PUSH_NULL)(KVL_OP_GET_MEMBER_BY_NAME, a.ConstString("x")); }, r));
  EXPECT_NE(Pending().find("can't retrieve member 'x' of the null object"), std::string::npos);
  ASSERT_FALSE(Run([&](kvlASM &a) { a(KVL_OP_PUSH_CONST, a.ConstString("s"))(KVL_OP_CAST_OR_NULL, a.ConstType(sys->GetObjectType())); }, r));
  EXPECT_EQ(r.GetTag(), kvlVAL_OBJECT);
  EXPECT_TRUE(r.IsDeadObject());
}

// Dictionary instructions: the dictionary on top, then the key, then the
// value or the fallback.
TEST_F(KvlExpr, DictionaryInstructions) {
  kvlOBJ_REF dictRef = kvlDictCreateOfType(sys->FindBuiltinType(kvlNameHash("int")));
  kvlDICT *dict = kvlDictFromRef(dictRef);
  ASSERT_NE(dict, nullptr);
  kvlVAL dictVal;
  dictVal.SetObjRef(dictRef);
  const auto pushDict = [&](kvlASM &a) { a(KVL_OP_PUSH_CONST, a.Const(dictVal)); };
  const auto store = [&](int32_t op, const char *key, int32_t value) {
    return [=](kvlASM &a) {
      a(KVL_OP_PUSH_INT, value)(KVL_OP_PUSH_CONST, a.ConstString(key));
      pushDict(a);
      a(op);
    };
  };
  kvlVAL r;
  ASSERT_FALSE(Run(store(KVL_OP_DICT_SET, "a", 1), r));
  EXPECT_EQ(r.GetTag(), kvlVAL_OBJECT);
  ASSERT_FALSE(Run(store(KVL_OP_DICT_SET, "a", 2), r));  // replaces
  ASSERT_FALSE(Run(store(KVL_OP_DICT_ADD, "b", 3), r));
  EXPECT_TRUE(Run(store(KVL_OP_DICT_ADD, "b", 4), r));
  EXPECT_NE(Pending().find("value with key 'b' already exist in dictionary"), std::string::npos);
  EXPECT_EQ(dict->Count(), 2);

  ASSERT_FALSE(Run([&](kvlASM &a) { a(KVL_OP_PUSH_CONST, a.ConstString("a")); pushDict(a); a(KVL_OP_DICT_GET); }, r));
  EXPECT_EQ(r.GetInt(), 2);
  EXPECT_TRUE(Run([&](kvlASM &a) { a(KVL_OP_PUSH_CONST, a.ConstString("zz")); pushDict(a); a(KVL_OP_DICT_GET); }, r));
  EXPECT_NE(Pending().find("key 'zz' is not found in dictionary"), std::string::npos);
  for (const auto &c : {std::make_pair("b", 3), std::make_pair("zz", -9)}) {
    ASSERT_FALSE(Run([&](kvlASM &a) {
      a(KVL_OP_PUSH_INT, -9)(KVL_OP_PUSH_CONST, a.ConstString(c.first));
      pushDict(a);
      a(KVL_OP_DICT_GET_OR_DEFAULT);
    }, r));
    EXPECT_EQ(r.GetInt(), c.second) << c.first;
  }
  // A key that is not a string is refused rather than read as one.
  EXPECT_TRUE(Run([&](kvlASM &a) { a(KVL_OP_PUSH_INT, 5); pushDict(a); a(KVL_OP_DICT_GET); }, r));
  EXPECT_NE(Pending().find("dictionary key must be a string"), std::string::npos);
  EXPECT_TRUE(Run([&](kvlASM &a) { a(KVL_OP_PUSH_CONST, a.ConstString("a"))(KVL_OP_PUSH_NULL)(KVL_OP_DICT_GET); }, r));
  EXPECT_NE(Pending().find("can't get dict element from null object"), std::string::npos);
  EXPECT_TRUE(Run([&](kvlASM &a) {
    a(KVL_OP_PUSH_INT, 1)(KVL_OP_PUSH_CONST, a.ConstString("a"))(KVL_OP_PUSH_NULL)(KVL_OP_DICT_SET);
  }, r));
  EXPECT_NE(Pending().find("can't set dict element to null object"), std::string::npos);
}

TEST_F(KvlInterp, ReserveFitsExactlyToTheLimit) {
  kvlASM fits(cls, "fits");
  fits(KVL_OP_RESERVE, 14)(KVL_OP_RETURN);
  kvlASM over(cls, "over");
  over(KVL_OP_RESERVE, 15)(KVL_OP_RETURN);
  ASSERT_TRUE(fits.Verify());
  ASSERT_TRUE(over.Verify());
  Finish();
  // A context of 16 slots: `this` and the result take two.
  kvlCONTEXT *small = sys->CreateContext(16, false);
  for (kvlSCRIPT_FUNCTION *fn : {fits.fn, over.fn}) {
    ASSERT_FALSE(small->ReserveOrRaise(2));
    small->GetTop()[0].SetObjRef(obj);
    kvlVAL *top = small->GetTop();
    const bool failed = small->CallFunction(fn, 0);
    EXPECT_EQ(failed, fn == over.fn);
    EXPECT_EQ(small->GetTop(), top);
    small->ReleaseTo(small->GetStackEnd());
  }
  EXPECT_EQ(Pending(), "kvl stack overflow, please increase stack size value in config");
  sys->DestroyContext(small);
}

TEST_F(KvlInterp, VerifierRefusesCodeThatWouldReadOutsideItsData) {
  struct CASE {
    const char *what;
    std::function<void(kvlASM &)> body;
  } const cases[] = {
      {"empty", [](kvlASM &) {}},
      {"runs off the end", [](kvlASM &a) { a(KVL_OP_PUSH_INT, 1); }},
      {"jump past the end", [](kvlASM &a) { a(KVL_OP_JUMP, 5)(KVL_OP_RETURN); }},
      {"negative jump", [](kvlASM &a) { a(KVL_OP_JUMP, -1)(KVL_OP_RETURN); }},
      {"constant index", [](kvlASM &a) { a(KVL_OP_PUSH_CONST, 3)(KVL_OP_RETURN); }},
      {"constant tag", [](kvlASM &a) { a(KVL_OP_PUSH_NAMED, a.ConstInt(1))(KVL_OP_RETURN); }},
      {"slot above the result", [](kvlASM &a) { a(KVL_OP_PUSH_LOCAL, 3)(KVL_OP_RETURN); }},
      {"slot below the locals", [](kvlASM &a) { a(KVL_OP_RESERVE, 2)(KVL_OP_PUSH_LOCAL, -3)(KVL_OP_RETURN); }},
      {"pop with nothing pushed", [](kvlASM &a) { a(KVL_OP_POP)(KVL_OP_RETURN); }},
      {"pop into the locals", [](kvlASM &a) { a(KVL_OP_RESERVE, 1)(KVL_OP_POP)(KVL_OP_RETURN); }},
      {"binary op on one value", [](kvlASM &a) { a(KVL_OP_PUSH_INT, 1)(KVL_OP_ADD_INT)(KVL_OP_RETURN); }},
      {"unknown argument count",
       [](kvlASM &a) { a(KVL_OP_PUSH_INT, 0)(KVL_OP_PUSH_LOCAL, 0)(KVL_OP_PUSH_LOCAL, 1)(KVL_OP_CALL_VIRTUAL, 0)(KVL_OP_RETURN); }},
      {"argument count larger than the stack",
       [](kvlASM &a) { a(KVL_OP_PUSH_INT, 0)(KVL_OP_PUSH_LOCAL, 0)(KVL_OP_PUSH_INT, 5)(KVL_OP_CALL_VIRTUAL, 0)(KVL_OP_RETURN); }},
      {"heights differ where paths meet",
       [](kvlASM &a) { a(KVL_OP_PUSH_BOOL, 1)(KVL_OP_JUMP_IF_TRUE_POP, 3)(KVL_OP_PUSH_INT, 1)(KVL_OP_RETURN); }},
      {"comparison code", [](kvlASM &a) { a(KVL_OP_PUSH_INT, 1)(KVL_OP_PUSH_INT, 1)(KVL_OP_COMPARE_INT, 7)(KVL_OP_RETURN); }},
      {"breakpoint word", [](kvlASM &a) { a(KVL_OP_BREAKPOINT)(KVL_OP_RETURN); }},
  };
  int32_t n = 0;
  for (const CASE &c : cases) {
    kvlASM a(cls, dsSTRING::Format("bad%d", n++).CStr(), 1);
    c.body(a);
    dsSTRING why;
    EXPECT_FALSE(kvlVerifyCode(*a.fn, &why)) << c.what;
    EXPECT_FALSE(why.IsEmpty()) << c.what;
    EXPECT_EQ(a.fn->verified, 0) << c.what;
  }
  // Unverified code is not run: the call fails with an error.
  kvlASM unchecked(cls, "unchecked");
  unchecked(KVL_OP_POP)(KVL_OP_POP)(KVL_OP_RETURN);
  Finish();
  kvlVAL result;
  EXPECT_TRUE(Call(unchecked.index, {}, result));
  EXPECT_NE(Pending().find("has no verified code"), std::string::npos);
}

TEST_F(KvlInterp, NewAndConstructorsWithAndWithoutArguments) {
  kvlTYPE_INFO intType;
  intType.InitInt();
  const int32_t var = cls->AddVar("v", intType);
  // The constructor stores its argument (or 5 when called with none).
  kvlSCRIPT_FUNCTION *ctor = cls->SetScriptConstructor();
  ctor->GetDecl()->AddArgument("x", intType);
  {
    kvlVAL five;
    five.SetInt(5);
    ctor->GetDecl()->args[0].SetDefault(five);
  }
  ctor->code.Add(kvlInstrMake(KVL_OP_PUSH_LOCAL, 1));
  ctor->code.Add(kvlInstrMake(KVL_OP_PUSH_LOCAL, 0));
  ctor->code.Add(kvlInstrMake(KVL_OP_SET_MEMBER, var));
  ctor->code.Add(kvlInstrMake(KVL_OP_POP, 0));
  ctor->code.Add(kvlInstrMake(KVL_OP_RETURN, 0));
  ASSERT_TRUE(kvlVerifyCode(*ctor));
  // make(): new Probe(42).v
  kvlASM make(cls, "make");
  const int32_t type = make.ConstType(cls->GetType());
  make(KVL_OP_PUSH_NULL)(KVL_OP_PUSH_INT, 42)(KVL_OP_NEW, type)(KVL_OP_PUSH_INT, 1)(KVL_OP_CALL_CONSTRUCTOR, type)
      (KVL_OP_GET_MEMBER, var)(KVL_OP_RETURN_VALUE, 1);
  ASSERT_TRUE(make.Verify());
  Finish();
  kvlVAL result;
  ASSERT_FALSE(Call(make.index, {}, result));
  EXPECT_EQ(result.GetInt(), 42);
  // Native creation runs the constructor with no arguments: the default.
  kvlOBJ_REF made;
  kvlOBJECT_INIT init;
  ASSERT_FALSE(sys->CreateObject(nullptr, cls, init, made));
  kvlVAL v;
  ASSERT_FALSE(made->GetVar(var, v));
  EXPECT_EQ(v.GetInt(), 5);
}

int32_t g_handled = 0;
bool CountCall(kvlCONTEXT *, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  g_handled += argc == 1 ? args[0].GetInt() : 1000;
  result->SetInt(0);
  return false;
}

TEST_F(KvlInterp, EventsCallSubscribersInOrderAndClearByTarget) {
  kvlTYPE_INFO intType;
  intType.InitInt();
  kvlNATIVE_DECLARER count(cls, kvlNameHash("Count"), "Count");
  count.AddArgument("n", intType);
  count.FinishAndBind(CountCall);
  kvlEVENT *event = nullptr;
  const int32_t ev = cls->AddEvent("Changed", &event);
  event->GetDecl()->AddArgument("n", intType);
  kvlTYPE_INFO arrayType;
  arrayType.InitVariant();
  event->subscriberVar = cls->AddHiddenVar("__Changed", arrayType);
  // sub(): this.Changed += delegate(this.Count)
  kvlASM sub(cls, "sub");
  kvlVAL map;
  map.SetCaptureInfo(0);  // parameter 0 takes call argument 0
  kvlTYPE_INFO delegateType;
  delegateType.InitVariant();
  sub(KVL_OP_PUSH_LOCAL, 0)                      // the owner
      (KVL_OP_PUSH_INT, 0)(KVL_OP_PUSH_CONST, sub.Const(map))(KVL_OP_PUSH_INT, 1)(KVL_OP_PUSH_INT, count.GetIndex())
      (KVL_OP_PUSH_LOCAL, 0)(KVL_OP_MAKE_DELEGATE, sub.ConstType(delegateType))
      (KVL_OP_EVENT_SUBSCRIBE, sub.ConstInt(ev))(KVL_OP_RETURN_VALUE, 1);
  // fire(n): this.Changed(n)
  kvlASM fire(cls, "fire", 1);
  fire(KVL_OP_PUSH_NULL)(KVL_OP_PUSH_LOCAL, 1)(KVL_OP_PUSH_LOCAL, 0)(KVL_OP_PUSH_INT, 1)
      (KVL_OP_FIRE_EVENT, fire.ConstInt(ev))(KVL_OP_RETURN_VALUE, 2);
  // clear(): this.Changed.Clear(this)
  kvlASM clear(cls, "clear");
  clear(KVL_OP_PUSH_LOCAL, 0)(KVL_OP_PUSH_LOCAL, 0)(KVL_OP_EVENT_CLEAR, clear.ConstInt(ev))(KVL_OP_PUSH_INT, 0)
      (KVL_OP_RETURN_VALUE, 1);
  for (kvlASM *a : {&sub, &fire, &clear}) ASSERT_TRUE(a->Verify());
  Finish();
  kvlVAL result;
  g_handled = 0;
  ASSERT_FALSE(Call(fire.index, {3}, result));  // nobody subscribed
  EXPECT_EQ(g_handled, 0);
  ASSERT_FALSE(Call(clear.index, {}, result));  // nothing to clear, no error
  ASSERT_FALSE(Call(sub.index, {}, result)) << Pending();
  ASSERT_FALSE(Call(sub.index, {}, result));
  ASSERT_FALSE(Call(fire.index, {3}, result)) << Pending();
  EXPECT_EQ(g_handled, 6);  // subscribed twice, called twice
  ASSERT_FALSE(Call(clear.index, {}, result));
  ASSERT_FALSE(Call(fire.index, {3}, result));
  EXPECT_EQ(g_handled, 6);
  EXPECT_EQ(sys->GetMainContext()->GetCallDepth(), 0);
}

TEST_F(KvlInterp, CallsByNamePrepareTheirArguments) {
  kvlTYPE_INFO intType;
  intType.InitInt();
  const int32_t var = cls->AddVar("v", intType);
  (void)var;
  // two(a, b = 7) = a + b
  kvlASM two(cls, "two", 2);
  {
    kvlVAL seven;
    seven.SetInt(7);
    two.fn->GetDecl()->args[1].SetDefault(seven);
  }
  two(KVL_OP_PUSH_LOCAL, 1)(KVL_OP_PUSH_LOCAL, 2)(KVL_OP_ADD_INT)(KVL_OP_RETURN_VALUE, 3);
  ASSERT_TRUE(two.Verify());
  struct CASE {
    int32_t argc;
    const char *name;
    bool onInt;
    const char *error;  // null: the call returns 5 + 7
  } const cases[] = {
      {1, "two", false, nullptr},
      {0, "two", false, "not enough arguments passed to invoke 'Probe.two': passed 0, needed 2"},
      {3, "two", false, "too many arguments passed to invoke 'Probe.two': passed 3, needed 2"},
      {0, "v", false, "function 'v' is not found in class Probe"},
      {0, "two", true, "can't call function 'two' from value of type 'int'"},
  };
  std::vector<kvlASM *> callers;
  for (const CASE &c : cases) {
    kvlASM *a = new kvlASM(cls, dsSTRING::Format("caller%d", int(callers.size())).CStr());
    (*a)(KVL_OP_PUSH_INT, 0);
    for (int32_t i = c.argc; i >= 1; --i) (*a)(KVL_OP_PUSH_INT, i == 1 ? 5 : 100);
    if (c.onInt) (*a)(KVL_OP_PUSH_INT, 1);
    else (*a)(KVL_OP_PUSH_LOCAL, 0);
    (*a)(KVL_OP_PUSH_INT, c.argc)(KVL_OP_CALL_BY_NAME, a->ConstString(c.name))(KVL_OP_RETURN_VALUE, 1);
    EXPECT_TRUE(a->Verify());
    callers.push_back(a);
  }
  Finish();
  for (size_t i = 0; i < callers.size(); ++i) {
    kvlVAL result;
    const bool failed = Call(callers[i]->index, {}, result);
    if (!cases[i].error) {
      ASSERT_FALSE(failed) << Pending();
      EXPECT_EQ(result.GetInt(), 12);
    } else {
      EXPECT_TRUE(failed);
      EXPECT_EQ(Pending(), dsSTRING::Format("{caller%d} : %s", int(i), cases[i].error).CStr());
    }
    delete callers[i];
  }
  EXPECT_EQ(sys->GetMainContext()->GetCallDepth(), 0);
}

bool Sum2(kvlCONTEXT *, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  result->SetInt(argc == 2 ? args[0].GetInt() * 10 + args[1].GetInt() : -1);
  return false;
}

TEST_F(KvlInterp, DelegatesMapArgumentsAndCapturesAndRefuseADeadTarget) {
  kvlTYPE_INFO intType, anyType;
  intType.InitInt();
  anyType.InitVariant();
  kvlNATIVE_DECLARER sum2(cls, kvlNameHash("Sum2"), "Sum2");
  sum2.AddArgument("x", intType);
  sum2.AddArgument("y", intType);
  sum2.FinishAndBind(Sum2);
  const int32_t held = cls->AddVar("held", anyType);
  kvlVAL map;
  map.SetCaptureInfo(0x10);  // parameter 0: call argument 0; parameter 1: the first captured value
  // make(): this.held = delegate(target $victim, Sum2, captured 4)
  kvlASM make(cls, "make");
  make(KVL_OP_PUSH_INT, 4)(KVL_OP_PUSH_INT, 1)(KVL_OP_PUSH_CONST, make.Const(map))(KVL_OP_PUSH_INT, 2)
      (KVL_OP_PUSH_INT, sum2.GetIndex())(KVL_OP_PUSH_NAMED, make.ConstString("victim"))
      (KVL_OP_MAKE_DELEGATE, make.ConstType(anyType))(KVL_OP_PUSH_LOCAL, 0)(KVL_OP_SET_MEMBER, held)
      (KVL_OP_POP)(KVL_OP_PUSH_INT, 0)(KVL_OP_RETURN_VALUE, 1);
  // call(x) = this.held(x)
  kvlASM call(cls, "call", 1);
  call(KVL_OP_PUSH_INT, 0)(KVL_OP_PUSH_LOCAL, 1)(KVL_OP_PUSH_LOCAL, 0)(KVL_OP_GET_MEMBER, held)
      (KVL_OP_CALL_DELEGATE, 1)(KVL_OP_RETURN_VALUE, 2);
  ASSERT_TRUE(make.Verify());
  ASSERT_TRUE(call.Verify());
  Finish();
  kvlOBJ_REF victim;
  ASSERT_FALSE(sys->MakeObj(nullptr, cls, victim));
  sys->NameObject(victim.Get(), "victim");
  kvlVAL result;
  ASSERT_FALSE(Call(make.index, {}, result)) << Pending();
  ASSERT_FALSE(Call(call.index, {3}, result)) << Pending();
  EXPECT_EQ(result.GetInt(), 34);
  EXPECT_TRUE(sys->DisposeObject(victim.Get()));
  EXPECT_TRUE(Call(call.index, {3}, result));
  EXPECT_EQ(Pending(), "{call} : delegate call error: can't call function 'Probe.Sum2' from null object");
  // The name went with the disposal.
  EXPECT_TRUE(Call(make.index, {}, result));
  EXPECT_EQ(Pending(), "{make} : can't find global object '$victim'");
}

}  // namespace

namespace {

TEST(KvlStackSize, TheMainContextTakesTheConfiguredSize) {
  EXPECT_EQ(kvlConfiguredStackSize(), 1024);  // nothing configured
  const char *text = R"({"KVL": {"Runtime": {"StackSize": 300}}})";
  dsJSON document;
  ASSERT_TRUE(apCfgParseDocument(text, int32_t(std::strlen(text)), "test", document));
  apGetOrCreateConfig()->ApplyTree(document, "test", nullptr);
  EXPECT_EQ(kvlConfiguredStackSize(), 300);
  ASSERT_TRUE(kvlSystemInit());
  EXPECT_EQ(kvlGetSystem()->GetMainContext()->GetCapacity(), 300);
  kvlSystemDone();
  apCfgShutdown();
}

}  // namespace
