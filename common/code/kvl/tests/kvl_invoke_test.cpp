// Member access, native binding, object creation, delegates, events and the
// run-time-typed operators, each driven from native code and from
// hand-assembled script code run by the interpreter.
#include <climits>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "kvl/runtime/kvl_delegate.h"
#include "kvl/runtime/kvl_interp.h"
#include "kvl/runtime/kvl_operators.h"
#include "kvl_asm.h"
#include "kvl/runtime/natives/kvl_global_natives.h"
#include "kvl_test_util.h"

namespace {

kvlTYPE_INFO IntType() {
  kvlTYPE_INFO t;
  t.InitInt();
  return t;
}

kvlTYPE_INFO AnyType() {
  kvlTYPE_INFO t;
  t.InitVariant();
  return t;
}

kvlVAL Int(int32_t v) {
  kvlVAL r;
  r.SetInt(v);
  return r;
}
kvlVAL Float(float v) {
  kvlVAL r;
  r.SetFloat(v);
  return r;
}
kvlVAL Bool(bool v) {
  kvlVAL r;
  r.SetBool(v);
  return r;
}
kvlVAL Str(const char *v) {
  kvlVAL r;
  r.SetString(v);
  return r;
}
kvlVAL Null() {
  kvlVAL r;
  r.SetNullObj();
  return r;
}

std::string Pending() { return kvlGetNativeError().message.CStr(); }

// ---------------------------------------------------------------------------
// Operators
// ---------------------------------------------------------------------------

using KvlOperators = KvlFixture;

std::string Show(const kvlVAL &v) {
  switch (v.GetTag()) {
    case kvlVAL_INT: return "int " + std::to_string(v.GetInt());
    case kvlVAL_BOOL: return v.GetBool() ? "bool true" : "bool false";
    case kvlVAL_FLOAT: return dsSTRING::Format("float %g", double(v.GetFloat())).CStr();
    case kvlVAL_STRING: return std::string("string ") + v.GetString().CStr();
    default: return "tag " + std::to_string(v.GetTag());
  }
}

TEST_F(KvlOperators, NativeTableOfResultsAndErrors) {
  typedef bool (*BINARY)(kvlCONTEXT *, const kvlVAL &, const kvlVAL &, kvlVAL &);
  struct CASE {
    const char *name;
    BINARY op;
    kvlVAL left, right;
    const char *expect;  // Show() of the result, or the error text
  } const cases[] = {
      {"a+1", kvlOpAdd, Str("a"), Int(1), "string a1"},
      {"1+a", kvlOpAdd, Int(1), Str("a"), "string 1a"},
      {"1.5+x", kvlOpAdd, Float(1.5f), Str("x"), "string 1.5x"},
      {"null+x", kvlOpAdd, Null(), Str("x"), "string nullx"},
      {"true+x", kvlOpAdd, Bool(true), Str("x"), "string truex"},
      {"1+2.5", kvlOpAdd, Int(1), Float(2.5f), "float 3.5"},
      {"true+1", kvlOpAdd, Bool(true), Int(1), "can't apply binary operator + to values of types 'bool' and 'int'"},
      {"true+true", kvlOpAdd, Bool(true), Bool(true),
       "can't apply binary operator + to values of types 'bool' and 'bool'"},
      {"max+1", kvlOpAdd, Int(INT_MAX), Int(1), "int -2147483648"},
      {"5-7", kvlOpSub, Int(5), Int(7), "int -2"},
      {"x-1", kvlOpSub, Str("x"), Int(1), "can't apply binary operator - to values of types 'string' and 'int'"},
      {"3*2.5", kvlOpMul, Int(3), Float(2.5f), "float 7.5"},
      {"null*1", kvlOpMul, Null(), Int(1), "can't apply binary operator * to values of types 'object' and 'int'"},
      {"7/2", kvlOpDiv, Int(7), Int(2), "int 3"},
      {"-7/2", kvlOpDiv, Int(-7), Int(2), "int -3"},
      {"5/0", kvlOpDiv, Int(5), Int(0), "division by zero"},
      {"5/1e-7", kvlOpDiv, Float(5.0f), Float(0.0000001f), "division by zero"},
      {"5/1e-6", kvlOpDiv, Float(5.0f), Float(0.000001f), "float 5e+06"},
      {"5/nan", kvlOpDiv, Float(5.0f), Float(NAN), "division by zero"},
      {"min/-1", kvlOpDiv, Int(INT_MIN), Int(-1), "int -2147483648"},
      {"x/1", kvlOpDiv, Str("x"), Int(1), "can't apply binary operator / to values of types 'string' and 'int'"},
      {"7%-2", kvlOpMod, Int(7), Int(-2), "int 1"},
      {"-7%2", kvlOpMod, Int(-7), Int(2), "int -1"},
      {"min%-1", kvlOpMod, Int(INT_MIN), Int(-1), "int 0"},
      {"5%0", kvlOpMod, Int(5), Int(0), "can't calculate remainder from division by zero"},
      {"5.5%2.0", kvlOpMod, Float(5.5f), Float(2.0f),
       "can't apply binary operator % to values of types 'float' and 'float'"},
  };
  for (const CASE &c : cases) {
    kvlClearNativeError();
    kvlVAL result;
    const bool failed = c.op(nullptr, c.left, c.right, result);
    EXPECT_EQ(failed ? Pending() : Show(result), c.expect) << c.name;
    if (failed) {
      EXPECT_EQ(result.GetTag(), kvlVAL_INVALID) << c.name << ": the result stays untouched";
    }
  }
}

TEST_F(KvlOperators, UnaryComparisonsAndResultInAnOperandsSlot) {
  kvlVAL v = Int(INT_MIN);
  ASSERT_FALSE(kvlOpNegate(nullptr, v, v));
  EXPECT_EQ(v.GetInt(), INT_MIN);
  v = Bool(true);
  ASSERT_FALSE(kvlOpNot(nullptr, v, v));
  EXPECT_FALSE(v.GetBool());
  EXPECT_TRUE(kvlOpNot(nullptr, Int(0), v));
  EXPECT_EQ(Pending(), "can't apply not operation to value of type 'int'");
  EXPECT_TRUE(kvlOpNegate(nullptr, Str("a"), v));
  EXPECT_EQ(Pending(), "can't apply unary minus operator to value of type 'string'");
  // The left operand's slot takes the result.
  kvlVAL left = Str("a");
  ASSERT_FALSE(kvlOpAdd(nullptr, left, Int(1), left));
  EXPECT_EQ(Show(left), "string a1");

  struct CASE {
    int32_t code;
    kvlVAL left, right;
    bool expect;
  } const cases[] = {
      {9, Str("B"), Str("a"), true},     {9, Str("abc"), Str("abd"), true}, {9, Str("ab"), Str("abc"), true},
      {10, Str("ab"), Str("abc"), false}, {9, Int(2), Float(2.5f), true},   {12, Float(NAN), Float(1), false},
      {11, Float(NAN), Float(NAN), false}, {9, Int(-1), Int(1), true},      {11, Int(3), Int(3), true},
      {9, Int(10), Str("9"), true},  // either side a string: both compare as text
  };
  for (const CASE &c : cases) {
    kvlVAL r;
    ASSERT_FALSE(kvlOpCompare(nullptr, c.code, c.left, c.right, r)) << Pending();
    EXPECT_EQ(r.GetBool(), c.expect) << Show(c.left) << " code " << c.code << " " << Show(c.right);
  }
  kvlVAL r;
  EXPECT_TRUE(kvlOpCompare(nullptr, 9, Bool(true), Int(1), r));
  EXPECT_EQ(Pending(), "can't apply comparison operator to values of types 'bool' and 'int'");
}

// The generic opcodes of script code reach the same operators.
TEST_F(KvlOperators, ScriptCodeUsesTheSameRules) {
  kvlCLASS *cls = NewClass("Ops");
  // concat(n) = "a" + n
  kvlASM concat(cls, "concat", 1);
  concat(KVL_OP_PUSH_CONST, concat.ConstString("a"))(KVL_OP_PUSH_LOCAL, 1)(KVL_OP_ADD)(KVL_OP_RETURN_VALUE, 2);
  // div(a, b) = a / b and mod(a, b) = a % b, through the run-time-typed forms
  kvlASM div(cls, "div", 2);
  div(KVL_OP_PUSH_LOCAL, 1)(KVL_OP_PUSH_LOCAL, 2)(KVL_OP_DIV)(KVL_OP_RETURN_VALUE, 3);
  kvlASM mod(cls, "mod", 2);
  mod(KVL_OP_PUSH_LOCAL, 1)(KVL_OP_PUSH_LOCAL, 2)(KVL_OP_MOD)(KVL_OP_RETURN_VALUE, 3);
  for (kvlASM *a : {&concat, &div, &mod}) ASSERT_TRUE(a->Verify());
  Commit(cls);
  kvlOBJ_REF obj;
  ASSERT_FALSE(sys->MakeObj(nullptr, cls, obj));
  kvlVAL r;
  kvlVAL one = Int(1);
  ASSERT_FALSE(obj->CallFunction(concat.index, 1, &one, &r)) << Pending();
  EXPECT_EQ(Show(r), "string a1");
  const kvlVAL minByMinusOne[] = {Int(INT_MIN), Int(-1)};
  ASSERT_FALSE(obj->CallFunction(div.index, 2, minByMinusOne, &r)) << Pending();
  EXPECT_EQ(r.GetInt(), INT_MIN);
  ASSERT_FALSE(obj->CallFunction(mod.index, 2, minByMinusOne, &r)) << Pending();
  EXPECT_EQ(r.GetInt(), 0);
  const kvlVAL byZero[] = {Int(1), Int(0)};
  EXPECT_TRUE(obj->CallFunction(mod.index, 2, byZero, &r));
  EXPECT_EQ(Pending(), "{mod} : can't calculate remainder from division by zero");
}

// ---------------------------------------------------------------------------
// Native binding, registered before the class exists
// ---------------------------------------------------------------------------

// The engine object a Lamp script object hosts.
struct LAMP : public kvlNATIVE_HOST {
  int32_t brightness = 5;
  int32_t toggles = 0;
  static int32_t alive;
  LAMP() { ++alive; }
  ~LAMP() override { --alive; }
};
int32_t LAMP::alive = 0;

LAMP *LampOf(kvlOBJECT *object) {
  return object && !object->IsDisposed() ? static_cast<LAMP *>(object->GetHost()) : nullptr;
}

// Toggle(times) : int, a method thunk as binders generate them.
bool ToggleThunk(kvlCONTEXT *context, kvlOBJECT *object, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (argc != 1) return context->ReportArgCountMismatch(argc, 1);
  LAMP *lamp = LampOf(object);
  if (!lamp) return kvlReportNullHost(context, object);
  kvlClearNativeError();
  lamp->toggles += args[0].GetInt();
  result->SetInt(lamp->toggles);
  return kvlGetNativeError().code != 0;
}

bool GetBrightness(kvlCONTEXT *context, kvlOBJECT *object, int32_t, kvlVAL *out) {
  LAMP *lamp = LampOf(object);
  if (!lamp) return kvlReportNullHost(context, object);
  out->SetInt(lamp->brightness);
  return false;
}

bool SetBrightness(kvlCONTEXT *context, kvlOBJECT *object, int32_t, kvlVAL *value) {
  LAMP *lamp = LampOf(object);
  if (!lamp) return kvlReportNullHost(context, object);
  lamp->brightness = value->GetInt();
  return false;
}

class KvlBindingLate : public KvlFixture {
protected:
  int32_t switched = -1;
  int32_t binds = 0;
};

TEST_F(KvlBindingLate, ABinderRegisteredFirstBindsWhenTheClassIsAnnounced) {
  const uint32_t lampHash = kvlNameHash("Lamp");
  sys->AddClassLoadedCallback(lampHash, [this](kvlCLASS &c) {
    ++binds;
    c.SetNativeHooks(
        [](kvlCONTEXT *, kvlOBJECT *object) {
          ::new (object->GetHostBlock()) LAMP();
          return false;
        },
        []() { return uint32_t(sizeof(LAMP)); }, []() { return uint32_t(alignof(LAMP)); });
    int32_t index = -2;
    EXPECT_TRUE(c.BindFunction(kvlNameHash("Toggle"), ToggleThunk, nullptr, &index));
    EXPECT_GE(index, 0);
    EXPECT_TRUE(c.BindVar(kvlNameHash("brightness"), GetBrightness, SetBrightness, 1, nullptr));
    EXPECT_TRUE(c.BindEvent(kvlNameHash("Switched"), &switched));
    // A name the class does not declare: logged, -1, and binding goes on.
    EXPECT_TRUE(c.BindFunction(kvlNameHash("Dim"), ToggleThunk, nullptr, &index));
    EXPECT_EQ(index, -1);
    c.MarkNativeSubtree();
  });
  EXPECT_EQ(binds, 0);  // no class yet

  kvlCLASS *lamp = NewClass("Lamp");
  kvlNATIVE_DECLARER toggle(lamp, kvlNameHash("Toggle"), "Toggle");
  toggle.AddArgument("times", IntType());
  toggle.SetReturnType(IntType());
  toggle.Finish();
  const int32_t brightness = lamp->AddNativeVar("brightness", IntType());
  kvlEVENT *event = nullptr;
  const int32_t ev = lamp->AddEvent("Switched", &event);
  // flip(n) = this.Toggle(n), in script code
  kvlASM flip(lamp, "flip", 1);
  flip(KVL_OP_PUSH_INT, 0)(KVL_OP_PUSH_LOCAL, 1)(KVL_OP_PUSH_LOCAL, 0)(KVL_OP_PUSH_INT, 1)
      (KVL_OP_CALL_VIRTUAL, toggle.GetIndex())(KVL_OP_RETURN_VALUE, 2);
  // bright() = this.brightness
  kvlASM bright(lamp, "bright");
  bright(KVL_OP_PUSH_LOCAL, 0)(KVL_OP_GET_MEMBER, brightness)(KVL_OP_RETURN_VALUE, 1);
  ASSERT_TRUE(flip.Verify());
  ASSERT_TRUE(bright.Verify());
  Commit(lamp);
  EXPECT_EQ(binds, 1);
  EXPECT_EQ(switched, ev);
  EXPECT_TRUE(WasLogged("kvl/errors", dsSTRING::Format("Can't bind function 'Lamp.0x%08x': no such native function "
                                                       "declaration",
                                                       kvlNameHash("Dim"))
                                          .CStr()));
  EXPECT_EQ(kvlGetNativeError().code, 0);  // logged and cleared
  EXPECT_TRUE(lamp->GetInstanceFlags() & kvlOBJ_DEFERRED);

  // A binder registered now runs at once for the loaded class.
  int32_t late = 0;
  sys->AddClassLoadedCallback(lampHash, [&](kvlCLASS &) { ++late; });
  EXPECT_EQ(late, 1);

  kvlOBJ_REF obj;
  ASSERT_FALSE(sys->MakeObj(nullptr, lamp, obj));
  EXPECT_EQ(LAMP::alive, 1);
  kvlVAL r;
  kvlVAL two = Int(2);
  ASSERT_FALSE(obj->CallFunction(toggle.GetIndex(), 1, &two, &r)) << Pending();  // native to native
  EXPECT_EQ(r.GetInt(), 2);
  ASSERT_FALSE(obj->CallFunction(flip.index, 1, &two, &r)) << Pending();  // script to native
  EXPECT_EQ(r.GetInt(), 4);
  ASSERT_FALSE(obj->SetVarByHash(kvlNameHash("brightness"), Int(9))) << Pending();
  ASSERT_FALSE(obj->CallFunction(bright.index, 0, nullptr, &r)) << Pending();
  EXPECT_EQ(r.GetInt(), 9);

  // The thunk's own checks.
  const kvlVAL twoArgs[] = {Int(1), Int(1)};
  EXPECT_TRUE(obj->CallFunction(toggle.GetIndex(), 2, twoArgs, &r));
  EXPECT_EQ(Pending(), "{Toggle} : Arguments count mismatch while calling function Lamp.Toggle(times : int) : int\n"
                       "Arguments provided 2, expected 1");
  EXPECT_TRUE(sys->DisposeObjRef(obj));
  EXPECT_EQ(LAMP::alive, 0);
  EXPECT_TRUE(obj->CallFunction(toggle.GetIndex(), 1, &two, &r));
  EXPECT_EQ(Pending(), "{Toggle} : Object of class 'Lamp' has null or disposed host");
  obj.Reset();
  sys->FlushDeferredDestruction();
  sys->RemoveClassLoadedCallback(lampHash);
}

// ---------------------------------------------------------------------------
// Member access by hash, moving writes, constructors
// ---------------------------------------------------------------------------

int32_t g_constructed = 0;
bool CountConstruct(kvlCONTEXT *, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *) {
  g_constructed += argc == 1 ? args[0].GetInt() : 1000;
  return false;
}

TEST_F(KvlBindingLate, MemberAccessByHashAndConstructors) {
  kvlCLASS *cls = NewClass("Box");
  const int32_t count = cls->AddVar("count", IntType());
  const int32_t other = cls->AddVar("other", AnyType());
  kvlNATIVE_FUNCTION *ctor = cls->SetNativeConstructor();
  ctor->GetDecl()->AddArgument("n", IntType()).SetDefault(Int(1));
  cls->SetConstructorThunk(CountConstruct);
  Commit(cls);
  g_constructed = 0;
  kvlOBJ_REF box;
  ASSERT_FALSE(sys->MakeObj(nullptr, cls, box)) << Pending();
  EXPECT_EQ(g_constructed, 1);  // MakeObj runs the constructor, the argument from its default
  kvlVAL five = Int(5);
  ASSERT_FALSE(box->Construct(1, &five));
  EXPECT_EQ(g_constructed, 6);

  kvlVAL v;
  EXPECT_TRUE(box->GetVarByHash(kvlNameHash("missing"), v));
  EXPECT_EQ(kvlGetNativeError().code, kvlERROR_MEMBER_NOT_FOUND);
  EXPECT_EQ(Pending(), dsSTRING::Format("var '0x%08x' not found in class 'Box'", kvlNameHash("missing")).CStr());
  EXPECT_TRUE(box->CallFunctionByHash(kvlNameHash("count"), 0, nullptr));
  EXPECT_EQ(Pending(), dsSTRING::Format("function '0x%08x' not found in class 'Box'", kvlNameHash("count")).CStr());

  kvlOBJ_REF ref;
  EXPECT_TRUE(box->GetObjVar(count, ref));
  EXPECT_EQ(Pending(), "var 'count' is not an object");
  kvlVAL self;
  self.SetObjRef(box);
  ASSERT_FALSE(box->SetVarMove(other, self));
  ASSERT_FALSE(box->GetObjVarByHash(kvlNameHash("other"), ref));
  EXPECT_EQ(ref.Get(), box.Get());
  kvlVAL text = Str("x");
  EXPECT_TRUE(box->SetVarMove(count, text));  // the checks are SetVar's
  EXPECT_EQ(Pending(), "can't convert value of type 'string' to 'int'");
  ASSERT_FALSE(box->SetVarMoveByHash(kvlNameHash("other"), text));
  ref.Reset();
  // Setting answers the new flags, clearing the old ones.
  EXPECT_TRUE(kvlObjRefChangeFlags(box, kvlOBJ_TELL_CREATED, true) & kvlOBJ_TELL_CREATED);
  EXPECT_TRUE(kvlObjRefChangeFlags(box, kvlOBJ_TELL_CREATED, false) & kvlOBJ_TELL_CREATED);
  EXPECT_FALSE(kvlObjRefTestFlags(box, kvlOBJ_TELL_CREATED));
  ASSERT_FALSE(kvlObjectCallDispose(box)) << Pending();  // the script-visible Dispose; breaks the cycle through `other`
  EXPECT_TRUE(box->IsDisposed());
}

TEST_F(KvlBindingLate, MemberReadsAndWritesRefuseWhatTheyCannotDo) {
  kvlCLASS *cls = NewClass("Box");
  const int32_t i = cls->AddVar("i", IntType());
  kvlTYPE_INFO floatType;
  floatType.InitFloat();
  const int32_t f = cls->AddVar("f", floatType);
  const int32_t k = cls->AddConst("k", IntType(), Int(3));
  const int32_t nv = cls->AddNativeVar("nv", IntType());
  const int32_t fn = cls->AddScriptFunction("fn");
  Commit(cls);
  kvlOBJ_REF box;
  ASSERT_FALSE(sys->MakeObj(nullptr, cls, box));
  kvlVAL v;
  ASSERT_FALSE(box->GetVar(k, v));
  EXPECT_EQ(v.GetInt(), 3);
  ASSERT_FALSE(box->SetVar(f, Int(2)));  // converted on the way in
  ASSERT_FALSE(box->GetVar(f, v));
  EXPECT_EQ(v.GetTag(), kvlVAL_FLOAT);
  EXPECT_FALSE(box->SetVar(nv, Int(1)));  // no setter: logged, ignored
  struct CASE {
    bool write;
    int32_t index;
    kvlVAL value;
    const char *error;
  } const cases[] = {
      {false, 99, Int(0), "index 99 is not in range for class 'Box'"},
      {true, -1, Int(0), "index -1 is not in range for class 'Box'"},
      {false, fn, Int(0), "element 'Box.fn' is not a var or const"},
      {true, k, Int(0), "element 'Box.k' is not a var"},
      {true, i, Float(1.5f), "can't convert value of type 'float' to 'int'"},
      {true, i, Str("x"), "can't convert value of type 'string' to 'int'"},
      {false, nv, Int(0),
       "'Box.nv' : unbound native var getter called(particularly check that kvl class is registered in code)"},
  };
  for (const CASE &c : cases) {
    kvlClearNativeError();
    kvlVAL out;
    EXPECT_TRUE(c.write ? box->SetVar(c.index, c.value) : box->GetVar(c.index, out)) << c.error;
    EXPECT_EQ(Pending(), c.error);
  }
  // Member keys: zlib's CRC-32 of the type text followed by the name.
  struct KEY_CASE {
    int32_t index;
    uint32_t key;
  } const keys[] = {{i, 0x5a1ee4b1u}, {f, 0xf67fe975u}, {k, 0xb410859du}, {nv, 0x981930bdu}};
  for (const KEY_CASE &c : keys) EXPECT_EQ(kvlMemberKey(*cls->GetMember(c.index)), c.key) << c.index;
  kvlVAR_DESC *constDesc = cls->GetMember(k)->GetVarDesc();
  EXPECT_TRUE(constDesc->Set(nullptr, box.Get(), k, Int(1)));
  EXPECT_EQ(Pending(), "Can't set value to const");

  // A call that can't fit on the value stack leaves it as it was.
  kvlCONTEXT *context = sys->GetMainContext();
  std::vector<kvlVAL> many(size_t(context->GetCapacity()));
  EXPECT_TRUE(box->CallFunction(fn, int32_t(many.size()), many.data()));
  EXPECT_EQ(Pending(), "kvl stack overflow, please increase stack size value in config");
  EXPECT_EQ(context->GetUsedSlots(), 0);
}

TEST_F(KvlBindingLate, DeclaredConstructorsValueReadsAndMemory) {
  kvlCLASS *cls = NewClass("Sheet");
  const int32_t label = cls->AddVar("label", AnyType());
  const int32_t fn = cls->AddScriptFunction("fn");
  kvlEVENT *event = nullptr;
  const int32_t ev = cls->AddEvent("Changed", &event);
  event->subscriberVar = cls->AddHiddenVar("__Changed", AnyType());
  kvlNATIVE_CTOR_DECLARER ctor(cls);
  ctor.AddArgument("n", IntType()).SetDefault(Int(2));
  ctor.FinishAndSetThunk(CountConstruct);
  EXPECT_EQ(ctor.GetFunction()->GetDeclText(), "Sheet(n : int = 2) : void");
  Commit(cls);
  g_constructed = 0;
  kvlOBJ_REF sheet;
  ASSERT_FALSE(sys->MakeObj(nullptr, cls, sheet)) << Pending();
  EXPECT_EQ(g_constructed, 2);
  // Made by class name, the object is constructed once.
  g_constructed = 0;
  kvlOBJ_REF byName = kvlCreateObjectByClassName(nullptr, "Sheet", "sheet1");
  ASSERT_FALSE(byName.IsNull()) << Pending();
  EXPECT_EQ(g_constructed, 2);
  kvlDestroyObjectByName("sheet1");

  const int32_t empty = sheet->MemorySize();
  EXPECT_EQ(empty, 64 + sheet->HeapSize());
  ASSERT_FALSE(sheet->SetVar(label, Str("a text long enough to live on the heap, not inside the value")));
  EXPECT_GT(sheet->MemorySize(), empty);

  kvlVAL holder;
  holder.SetObjRef(sheet);
  kvlVAL out;
  ASSERT_TRUE(holder.GetObjectVarByName("label", out));
  EXPECT_EQ(Show(out), "string a text long enough to live on the heap, not inside the value");
  EXPECT_FALSE(holder.GetObjectVarByName("fn", out));  // a function is no variable
  EXPECT_FALSE(holder.GetObjectVarByName("nothing", out));
  ASSERT_FALSE(holder.GetObjectVar(ev, out));  // the event's subscribers: nobody yet
  EXPECT_EQ(out.GetTag(), kvlVAL_OBJECT);
  EXPECT_TRUE(out.IsDeadObject());
  ASSERT_FALSE(holder.GetObjectVar(label, holder));  // onto the value that held the object
  EXPECT_EQ(holder.GetTag(), kvlVAL_STRING);
  (void)fn;
  EXPECT_TRUE(sys->DisposeObjRef(sheet));
  EXPECT_EQ(sheet->HeapSize(), 0);  // disposed: the variables are gone
}

// Variable initialisers run root class first, after every slot has its
// type's default and the class's initial values.
TEST_F(KvlBindingLate, InitialisersRunParentFirst) {
  kvlCLASS *base = NewClass("Base");
  const int32_t v = base->AddVar("v", IntType());
  kvlSCRIPT_FUNCTION *init = base->SetInitFunction();
  // this.v = 5
  for (uint32_t w : {kvlInstrMake(KVL_OP_PUSH_INT, 5), kvlInstrMake(KVL_OP_PUSH_LOCAL, 0),
                     kvlInstrMake(KVL_OP_SET_MEMBER, v), kvlInstrMake(KVL_OP_POP, 0), kvlInstrMake(KVL_OP_RETURN, 0)})
    init->code.Add(w);
  ASSERT_TRUE(kvlVerifyCode(*init));
  Commit(base);
  kvlCLASS *derived = NewClass("Derived", base);
  const int32_t w = derived->AddVar("w", IntType());
  init = derived->SetInitFunction();
  // this.w = this.v + 1
  for (uint32_t word : {kvlInstrMake(KVL_OP_PUSH_LOCAL, 0), kvlInstrMake(KVL_OP_GET_MEMBER, v),
                        kvlInstrMake(KVL_OP_PUSH_INT, 1), kvlInstrMake(KVL_OP_ADD_INT, 0),
                        kvlInstrMake(KVL_OP_PUSH_LOCAL, 0), kvlInstrMake(KVL_OP_SET_MEMBER, w),
                        kvlInstrMake(KVL_OP_POP, 0), kvlInstrMake(KVL_OP_RETURN, 0)})
    init->code.Add(word);
  ASSERT_TRUE(kvlVerifyCode(*init));
  Commit(derived);
  kvlOBJ_REF obj;
  ASSERT_FALSE(sys->MakeObj(nullptr, derived, obj)) << Pending();
  kvlVAL r;
  ASSERT_FALSE(obj->GetVar(w, r));
  EXPECT_EQ(r.GetInt(), 6);
  EXPECT_EQ(sys->GetMainContext()->GetUsedSlots(), 0);
}

TEST_F(KvlBindingLate, AFailingConstructorLeavesNoNamedObject) {
  kvlCLASS *cls = NewClass("Faulty");
  cls->SetNativeConstructor();
  cls->SetConstructorThunk([](kvlCONTEXT *, kvlOBJECT *, int32_t, kvlVAL *, kvlVAL *) {
    return kvlReportRuntimeError("constructor refused");
  });
  Commit(cls);
  kvlOBJ_REF out;
  EXPECT_TRUE(sys->MakeNamedObj(nullptr, "faulty", &cls, out));
  EXPECT_TRUE(out.IsNull());
  EXPECT_TRUE(sys->FindNamedObject("faulty")->IsNull());
}

TEST_F(KvlBindingLate, AVetoingHookStopsTheObjectBeforeItsConstructor) {
  kvlCLASS *cls = NewClass("Vetoed");
  cls->SetNativeConstructor();
  cls->SetConstructorThunk(CountConstruct);
  Commit(cls);
  g_constructed = 0;
  int32_t destroyed = 0;
  sys->AddObjectDestroyedListener([&](kvlOBJECT *) { ++destroyed; });
  cls->SetInstanceFlags(kvlOBJ_TELL_DESTROYED);
  kvlOBJ_REF out;
  const bool vetoed = sys->MakeObjWithHook(nullptr, &cls, [](kvlOBJECT *) { return true; }, out);
  EXPECT_TRUE(vetoed);
  EXPECT_TRUE(out.IsNull());
  EXPECT_EQ(g_constructed, 0);
  EXPECT_EQ(destroyed, 1);
}

// ---------------------------------------------------------------------------
// Delegates
// ---------------------------------------------------------------------------

bool Digits(kvlCONTEXT *, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  int32_t v = 0;
  for (int32_t i = 0; i < argc; ++i) v = v * 10 + args[i].GetInt();
  result->SetInt(v);
  return false;
}

class KvlDelegates : public KvlFixture {
protected:
  void SetUp() override {
    KvlFixture::SetUp();
    cls = NewClass("Target");
    kvlNATIVE_DECLARER d2(cls, kvlNameHash("Two"), "Two");
    d2.AddArgument("x", IntType());
    d2.AddArgument("y", IntType());
    d2.FinishAndBind(Digits);
    two = d2.GetIndex();
    kvlNATIVE_DECLARER d3(cls, kvlNameHash("Three"), "Three");
    for (const char *n : {"x", "y", "z"}) d3.AddArgument(n, IntType());
    d3.FinishAndBind(Digits);
    three = d3.GetIndex();
    Commit(cls);
    ASSERT_FALSE(sys->MakeObj(nullptr, cls, target));
    for (int32_t i = 0; i < 3; ++i) sig3.AddParam(IntType());
    sig1.AddParam(IntType());
    sig2.AddParam(IntType());
    sig2.AddParam(IntType());
  }
  kvlCLASS *cls = nullptr;
  int32_t two = -1, three = -1;
  kvlOBJ_REF target;
  kvlSIGNATURE sig1, sig2, sig3;
};

TEST_F(KvlDelegates, MapsCapturesAndResultsFromNativeCode) {
  kvlOBJ_REF d;
  sys->MakeDelegate(d, &sig3, target, three);
  ASSERT_FALSE(d.IsNull());
  EXPECT_EQ(kvlDelegateFromObject(d.Get())->argumentMap, 0x210u);
  const kvlVAL xyz[] = {Int(1), Int(2), Int(3)};
  kvlVAL r;
  ASSERT_FALSE(kvlDelegateInvoke(d, 3, xyz, &r)) << Pending();
  EXPECT_EQ(r.GetInt(), 123);

  // Nibbles 1, 0: the target gets the call's arguments swapped.
  sys->MakeDelegateEx(d, &sig2, target, two, 2, 0x01, 0, nullptr);
  ASSERT_FALSE(kvlDelegateInvoke(d, 2, xyz, &r)) << Pending();
  EXPECT_EQ(r.GetInt(), 21);

  // Parameter 0 from capture 0, parameter 1 from call argument 0.
  const kvlVAL captured = Int(7);
  sys->MakeDelegateEx(d, &sig1, target, two, 2, 0x01, 1, &captured);
  ASSERT_FALSE(kvlDelegateInvoke(d, 1, xyz, &r)) << Pending();
  EXPECT_EQ(r.GetInt(), 71);
  EXPECT_EQ(sys->GetMainContext()->GetUsedSlots(), 0);
  EXPECT_EQ(kvlDelegateGetTarget(d).Get(), target.Get());
}

TEST_F(KvlDelegates, AMapEntryNamingAMissingCaptureIsRefused) {
  kvlOBJ_REF d;
  // With the signature known: refused when made.
  const kvlVAL captured = Int(9);
  sys->MakeDelegateEx(d, &sig1, target, two, 2, 0x21, 1, &captured);
  EXPECT_TRUE(d.IsNull());
  EXPECT_EQ(Pending(), "delegate creation: parameter 1 takes captured value 1, which the delegate does not hold");
  // Without one (a record filled by other means): refused at every call, and
  // the callee never runs on an unfilled parameter.
  sys->MakeDelegateEx(d, nullptr, target, two, 2, 0x21, 0, nullptr);
  ASSERT_FALSE(d.IsNull());
  const kvlVAL x = Int(4);
  kvlVAL r = Int(-5);
  EXPECT_TRUE(kvlDelegateInvoke(d, 1, &x, &r));
  EXPECT_EQ(Pending(), "delegate call error: parameter 0 of 'Target.Two' takes captured value 0, which the delegate "
                       "does not hold");
  EXPECT_EQ(r.GetInt(), -5);
  EXPECT_EQ(sys->GetMainContext()->GetUsedSlots(), 0);
}

TEST_F(KvlDelegates, ADisposedTargetOrDelegateIsReported) {
  kvlOBJ_REF d;
  sys->MakeDelegate(d, &sig2, target, two);
  const kvlVAL xy[] = {Int(1), Int(2)};
  kvlVAL r;
  EXPECT_TRUE(sys->DisposeObjRef(target));
  EXPECT_TRUE(kvlDelegateInvoke(d, 2, xy, &r));
  EXPECT_EQ(Pending(), "delegate call error: can't call function 'Target.Two' from null object");
  EXPECT_TRUE(sys->DisposeObjRef(d));
  EXPECT_TRUE(kvlDelegateInvoke(d, 2, xy, &r));
  EXPECT_EQ(Pending(), "can't call 'null' delegate object");
  EXPECT_EQ(sys->GetMainContext()->GetUsedSlots(), 0);
}

// ---------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------

std::vector<int32_t> g_notes;
bool Note(kvlCONTEXT *, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  g_notes.push_back(argc == 1 ? args[0].GetInt() : -1);
  result->SetInt(0);
  return false;
}

// A handler body: this.Note(tag), optionally disposing `this` first
// through the object's Dispose.
void HandlerNoting(kvlEVENT_HANDLER *h, int32_t note, int32_t tag) {
  h->code.Add(kvlInstrMake(KVL_OP_PUSH_INT, 0));
  h->code.Add(kvlInstrMake(KVL_OP_PUSH_INT, tag));
  h->code.Add(kvlInstrMake(KVL_OP_PUSH_LOCAL, 0));
  h->code.Add(kvlInstrMake(KVL_OP_PUSH_INT, 1));
  h->code.Add(kvlInstrMake(KVL_OP_CALL_VIRTUAL, note));
  h->code.Add(kvlInstrMake(KVL_OP_POP, 0));
  h->code.Add(kvlInstrMake(KVL_OP_RETURN, 0));
}

class KvlEvents : public KvlFixture {
protected:
  void SetUp() override {
    KvlFixture::SetUp();
    g_notes.clear();
    // Grand declares the event and Note; Grand, Parent and Child each
    // handle it (noting 1, 2, 3).
    grand = NewClass("Grand");
    kvlNATIVE_DECLARER note(grand, kvlNameHash("Note"), "Note");
    note.AddArgument("tag", IntType());
    note.FinishAndBind(Note);
    noteIndex = note.GetIndex();
    kvlNATIVE_DECLARER grow(grand, kvlNameHash("Grow"), "Grow");
    grow.AddArgument("n", IntType());
    grow.FinishAndBind(Grow);
    growIndex = grow.GetIndex();
    kvlEVENT *event = nullptr;
    ev = grand->AddEvent("Changed", &event);
    event->GetDecl()->AddArgument("n", IntType());
    event->subscriberVar = grand->AddHiddenVar("__Changed", AnyType());
    subscribers = event->subscriberVar;
    AddHandler(grand, 1);
    Commit(grand);
    parent = NewClass("Parent", grand);
    AddHandler(parent, 2);
    Commit(parent);
    child = NewClass("Child", parent);
    AddHandler(child, 3);
    // fire(n) = this.Changed(n)
    fire = new kvlASM(child, "fire", 1);
    (*fire)(KVL_OP_PUSH_NULL)(KVL_OP_PUSH_LOCAL, 1)(KVL_OP_PUSH_LOCAL, 0)(KVL_OP_PUSH_INT, 1)
        (KVL_OP_FIRE_EVENT, fire->ConstInt(ev))(KVL_OP_PUSH_INT, 0)(KVL_OP_RETURN_VALUE, 2);
    ASSERT_TRUE(fire->Verify());
    Commit(child);
    ASSERT_FALSE(sys->MakeObj(nullptr, child, obj));
  }
  void TearDown() override {
    delete fire;
    // Subscribers bound to obj itself make a cycle through its subscriber
    // array; disposing breaks it, as scripts do.
    if (!obj.IsDead()) sys->DisposeObject(obj.Get());
    obj.Reset();
    KvlFixture::TearDown();
  }
  void AddHandler(kvlCLASS *cls, int32_t tag) {
    kvlEVENT_HANDLER *h = cls->AddEventHandler(ev);
    ASSERT_NE(h, nullptr);
    HandlerNoting(h, noteIndex, tag);
    ASSERT_TRUE(kvlVerifyCode(*h));
  }
  // Subscribes a delegate to Note on `on`: with a capture it notes the
  // captured value, else the event's argument.
  void Subscribe(const kvlOBJ_REF &on, const kvlVAL *capture, int32_t member = -1) {
    kvlOBJ_REF d;
    sys->MakeDelegateEx(d, nullptr, on, member < 0 ? noteIndex : member, 1, capture ? 1 : 0, capture ? 1 : 0,
                        capture);
    ASSERT_FALSE(d.IsNull());
    kvlVAL list;
    ASSERT_FALSE(obj->GetVar(subscribers, list));
    if (list.GetTag() != kvlVAL_OBJECT || list.IsDeadObject()) {
      list.SetObjRef(kvlArrayCreateOfType(AnyType()));
      ASSERT_FALSE(obj->SetVar(subscribers, list));
    }
    kvlVAL dv;
    dv.SetObjRef(d);
    kvlArrayFromRef(list.GetObjRef())->Append(dv);
  }

  kvlCLASS *grand = nullptr, *parent = nullptr, *child = nullptr;
  int32_t noteIndex = -1, growIndex = -1, ev = -1, subscribers = -1;
  static KvlEvents *current;
  static bool Grow(kvlCONTEXT *, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result);
  kvlASM *fire = nullptr;
  kvlOBJ_REF obj;
};

KvlEvents *KvlEvents::current = nullptr;

// A subscriber that, the first time, subscribes another delegate and raises
// the event again from inside the raise.
bool KvlEvents::Grow(kvlCONTEXT *, kvlOBJECT *, int32_t, kvlVAL *, kvlVAL *result) {
  result->SetInt(0);
  static bool nested = false;
  g_notes.push_back(nested ? 51 : 50);
  if (nested) return false;
  nested = true;
  const kvlVAL nine = Int(9);
  current->Subscribe(current->obj, &nine);
  const kvlVAL eight = Int(8);
  const bool failed = current->obj->RaiseEvent(current->ev, 1, &eight);
  nested = false;
  return failed;
}

TEST_F(KvlEvents, SubscribingDuringARaiseChangesOnlyTheNextRaise) {
  current = this;
  Subscribe(obj, nullptr, growIndex);
  const kvlVAL four = Int(4);
  Subscribe(obj, &four);
  const kvlVAL seven = Int(7);
  ASSERT_FALSE(obj->RaiseEvent(ev, 1, &seven)) << Pending();
  // The outer raise calls the two it copied; the nested one sees the third.
  EXPECT_EQ(g_notes, (std::vector<int32_t>{1, 2, 3, 50, 1, 2, 3, 51, 4, 9, 4}));
  EXPECT_EQ(sys->GetMainContext()->GetEventScratch().Length(), 0);
  EXPECT_EQ(sys->GetMainContext()->GetUsedSlots(), 0);
}

TEST_F(KvlEvents, HandlersRunRootClassFirstThenTheSubscribers) {
  const kvlVAL four = Int(4);
  Subscribe(obj, &four);
  Subscribe(obj, nullptr);
  const kvlVAL seven = Int(7);
  ASSERT_FALSE(obj->RaiseEvent(ev, 1, &seven)) << Pending();  // native raise
  EXPECT_EQ(g_notes, (std::vector<int32_t>{1, 2, 3, 4, 7}));
  g_notes.clear();
  kvlVAL r;
  ASSERT_FALSE(obj->CallFunction(fire->index, 1, &seven, &r)) << Pending();  // raised by script code
  EXPECT_EQ(g_notes, (std::vector<int32_t>{1, 2, 3, 4, 7}));
  EXPECT_EQ(sys->GetMainContext()->GetUsedSlots(), 0);
  EXPECT_EQ(sys->GetMainContext()->GetEventScratch().Length(), 0);
  // A parent object runs only the handlers its own chain declares.
  kvlOBJ_REF p;
  ASSERT_FALSE(sys->MakeObj(nullptr, parent, p));
  g_notes.clear();
  ASSERT_FALSE(p->RaiseEvent(ev, 1, &seven)) << Pending();
  EXPECT_EQ(g_notes, (std::vector<int32_t>{1, 2}));
}

TEST_F(KvlEvents, AHandlerThatDisposesTheCalleeStopsTheSubscribers) {
  // Killer's own handler disposes `this` after the inherited ones ran.
  kvlCLASS *killer = NewClass("Killer", child);
  kvlEVENT_HANDLER *h = killer->AddEventHandler(ev);
  ASSERT_NE(h, nullptr);
  h->code.Add(kvlInstrMake(KVL_OP_PUSH_INT, 0));
  h->code.Add(kvlInstrMake(KVL_OP_PUSH_LOCAL, 0));
  h->code.Add(kvlInstrMake(KVL_OP_PUSH_INT, 0));
  h->code.Add(kvlInstrMake(KVL_OP_CALL_VIRTUAL, killer->FindMemberByName("Dispose")));
  h->code.Add(kvlInstrMake(KVL_OP_POP, 0));
  h->code.Add(kvlInstrMake(KVL_OP_RETURN, 0));
  ASSERT_TRUE(kvlVerifyCode(*h));
  Commit(killer);
  ASSERT_FALSE(sys->MakeObj(nullptr, killer, obj));
  Subscribe(obj, nullptr);
  const kvlVAL seven = Int(7);
  EXPECT_TRUE(obj->RaiseEvent(ev, 1, &seven));
  EXPECT_EQ(Pending(), "{Changed} : Event callee was disposed while processing event handlers");
  EXPECT_EQ(g_notes, (std::vector<int32_t>{1, 2, 3}));  // the handlers ran, the subscriber did not
  EXPECT_TRUE(obj->IsDisposed());
  // A null callee fails too, and leaves the stacks as they were.
  EXPECT_TRUE(killer->RaiseEventPop(nullptr, ev, 1, &seven));
  EXPECT_EQ(sys->GetMainContext()->GetUsedSlots(), 0);
  EXPECT_EQ(sys->GetMainContext()->GetCallDepth(), 0);
  EXPECT_EQ(sys->GetMainContext()->GetEventScratch().Length(), 0);
}

}  // namespace
