// The interpreter on hand-assembled code: recursive fib(25), a 10^7-step
// int/float loop, the sum of a 10^6-element array, 10^6 method calls through
// the object's class (an overriding method), and 10^6 calls of a native
// function. The Lua 5.4 peer of each runs in kvl_bench_peers (it must not
// run on the engine's operator new); docs/benchmarks.md compares them.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "kvl/runtime/kvl_runtime.h"
#include "kvl/tests/kvl_asm.h"

namespace {

constexpr int32_t kLoopSteps = 10000000;
constexpr int32_t kArrayLength = 1000000;
constexpr int32_t kCalls = 1000000;

bool Add1(kvlCONTEXT *, kvlOBJECT *, int32_t, kvlVAL *args, kvlVAL *result) {
  result->PutInt(args[0].GetInt() + 1);
  return false;
}

// `for (i = 0; i < limit; ++i) s = <body>` with i in local -1, s in -2;
// `body` pushes the new s (it may read s and i). Returns s.
template <typename BODY>
void AsmLoop(kvlASM &a, const kvlVAL &zero, int32_t limitConst, BODY body) {
  a(KVL_OP_RESERVE, 2)(KVL_OP_PUSH_INT, 0)(KVL_OP_STORE_LOCAL, -1)(KVL_OP_POP)(KVL_OP_PUSH_CONST, a.Const(zero))
      (KVL_OP_STORE_LOCAL, -2)(KVL_OP_POP);
  const int32_t loop = a.Here();
  a(KVL_OP_PUSH_LOCAL, -1);
  if (limitConst >= 0) a(KVL_OP_PUSH_CONST, limitConst);
  else a(KVL_OP_PUSH_LOCAL, 1)(KVL_OP_ARRAY_SIZE);
  a(KVL_OP_COMPARE_INT, kvlCMP_LT);
  const int32_t exit = a.Here();
  a(KVL_OP_JUMP_IF_FALSE_POP, 0);
  body(a);
  a(KVL_OP_STORE_LOCAL, -2)(KVL_OP_POP)(KVL_OP_PUSH_LOCAL, -1)(KVL_OP_PUSH_INT, 1)(KVL_OP_ADD_INT)
      (KVL_OP_STORE_LOCAL, -1)(KVL_OP_POP)(KVL_OP_JUMP, loop);
  a.Patch(exit, a.Here());
  a(KVL_OP_PUSH_LOCAL, -2)(KVL_OP_RETURN_VALUE, a.fn->GetParamCount() + 1);
}

struct WORLD {
  kvlSYSTEM *sys;
  kvlCONTEXT *context;
  kvlCLASS *base;
  kvlCLASS *derived;
  kvlOBJ_REF object;  // of the derived class
  kvlOBJ_REF array;
  kvlSCRIPT_FUNCTION *fib, *loop, *sum, *methods, *natives;

  WORLD() {
    kvlSystemInit(1024);
    sys = kvlGetSystem();
    context = sys->GetMainContext();
    kvlTYPE_INFO intType;
    intType.InitInt();
    base = new kvlCLASS(sys, sys->GetObjectClass());
    base->SetName("BenchBase");

    kvlNATIVE_DECLARER add1(base, kvlNameHash("Add1"), "Add1");
    add1.AddArgument("x", intType);
    add1.SetReturnType(intType);
    add1.FinishAndBind(Add1);

    kvlASM fibAsm(base, "fib", 1);
    kvlAsmFib(fibAsm);
    fib = fibAsm.fn;

    // inc(x) = x (overridden below as x + 1)
    kvlASM inc(base, "inc", 1);
    inc(KVL_OP_PUSH_LOCAL, 1)(KVL_OP_RETURN_VALUE, 2);

    kvlVAL zeroInt, zeroFloat, limit, step;
    zeroInt.SetInt(0);
    zeroFloat.SetFloat(0.0f);
    step.SetFloat(1.5f);
    {
      kvlASM a(base, "loop");
      limit.SetInt(kLoopSteps);
      const int32_t lim = a.Const(limit);
      const int32_t st = a.Const(step);
      AsmLoop(a, zeroFloat, lim, [&](kvlASM &x) { x(KVL_OP_PUSH_LOCAL, -2)(KVL_OP_PUSH_CONST, st)(KVL_OP_ADD_FLOAT); });
      loop = a.fn;
    }
    {
      kvlASM a(base, "sum", 1);  // the array is parameter 1
      AsmLoop(a, zeroInt, -1, [&](kvlASM &x) {
        x(KVL_OP_PUSH_LOCAL, -2)(KVL_OP_PUSH_LOCAL, -1)(KVL_OP_PUSH_LOCAL, 1)(KVL_OP_ARRAY_GET)(KVL_OP_ADD_INT);
      });
      sum = a.fn;
    }
    {
      kvlASM a(base, "methods");
      limit.SetInt(kCalls);
      const int32_t lim = a.Const(limit);
      AsmLoop(a, zeroInt, lim, [&](kvlASM &x) {
        x(KVL_OP_PUSH_LOCAL, -2)(KVL_OP_PUSH_INT, 0)(KVL_OP_PUSH_LOCAL, -1)(KVL_OP_PUSH_LOCAL, 0)(KVL_OP_PUSH_INT, 1)
            (KVL_OP_CALL_VIRTUAL, inc.index)(KVL_OP_ADD_INT);
      });
      methods = a.fn;
    }
    {
      kvlASM a(base, "natives");
      const int32_t lim = a.Const(limit);
      AsmLoop(a, zeroInt, lim, [&](kvlASM &x) {
        x(KVL_OP_PUSH_INT, 0)(KVL_OP_PUSH_LOCAL, -2)(KVL_OP_PUSH_LOCAL, 0)(KVL_OP_PUSH_INT, 1)
            (KVL_OP_CALL_VIRTUAL, add1.GetIndex());
      });
      natives = a.fn;
    }
    base->Finalize();
    derived = new kvlCLASS(sys, base);
    derived->SetName("BenchDerived");
    kvlSCRIPT_FUNCTION *incOverride = nullptr;
    derived->OverrideScriptFunction(inc.index, &incOverride);
    incOverride->code.Add(kvlInstrMake(KVL_OP_PUSH_LOCAL, 1));
    incOverride->code.Add(kvlInstrMake(KVL_OP_PUSH_INT, 1));
    incOverride->code.Add(kvlInstrMake(KVL_OP_ADD_INT, 0));
    incOverride->code.Add(kvlInstrMake(KVL_OP_RETURN_VALUE, 2));
    derived->Finalize();
    for (kvlSCRIPT_FUNCTION *f : {fib, loop, sum, methods, natives, inc.fn, incOverride}) {
      dsSTRING why;
      if (!kvlVerifyCode(*f, &why)) std::fprintf(stderr, "%s: %s\n", f->GetName(), why.CStr());
    }
    kvlMODULE *module = sys->GetPendingModule("bench");
    sys->AddPendingClass(base, module);
    sys->AddPendingClass(derived, module);
    base->Release();
    derived->Release();
    sys->CommitLinked();
    sys->MakeObj(nullptr, derived, object);
    array = kvlArrayCreateOfType(intType);
    kvlARRAY *a = kvlArrayFromRef(array);
    for (int32_t i = 0; i < kArrayLength; ++i) {
      kvlVAL v;
      v.SetInt(i & 1023);
      a->PushBack(v);
    }
  }

  // Calls f on the object with the argument; the result value.
  kvlVAL Run(kvlSCRIPT_FUNCTION *f, const kvlVAL *arg) {
    kvlVAL *top = context->GetTop();
    const int32_t argc = arg ? 1 : 0;
    context->ReserveOrRaise(argc + 2);
    context->GetTop()[0].SetObjRef(object);
    if (arg) context->GetTop()[1].Assign(*arg);
    context->GetTop()[argc + 1].SetInt(0);
    kvlVAL *callTop = context->GetTop();
    kvlVAL out;
    if (context->CallFunction(f, argc)) std::fprintf(stderr, "%s failed: %s\n", f->GetName(), kvlGetNativeError().message.CStr());
    else out.Assign(callTop[argc + 1]);
    context->ReleaseTo(top);
    return out;
  }
};

WORLD &World() {
  static WORLD *world = new WORLD;
  return *world;
}

void BM_Fib25(benchmark::State &state) {
  WORLD &w = World();
  kvlVAL n;
  n.SetInt(25);
  for (auto _ : state) benchmark::DoNotOptimize(w.Run(w.fib, &n).GetInt());
  if (w.Run(w.fib, &n).GetInt() != 75025) state.SkipWithError("fib(25) is wrong");
}
BENCHMARK(BM_Fib25)->Unit(benchmark::kMillisecond);

void BM_IntFloatLoop1e7(benchmark::State &state) {
  WORLD &w = World();
  for (auto _ : state) benchmark::DoNotOptimize(w.Run(w.loop, nullptr).GetFloat());
}
BENCHMARK(BM_IntFloatLoop1e7)->Unit(benchmark::kMillisecond);

void BM_ArraySum1e6(benchmark::State &state) {
  WORLD &w = World();
  kvlVAL a;
  a.SetObjRef(w.array);
  for (auto _ : state) benchmark::DoNotOptimize(w.Run(w.sum, &a).GetInt());
}
BENCHMARK(BM_ArraySum1e6)->Unit(benchmark::kMillisecond);

void BM_VirtualMethodCalls1e6(benchmark::State &state) {
  WORLD &w = World();
  for (auto _ : state) benchmark::DoNotOptimize(w.Run(w.methods, nullptr).GetInt());
}
BENCHMARK(BM_VirtualMethodCalls1e6)->Unit(benchmark::kMillisecond);

void BM_NativeCalls1e6(benchmark::State &state) {
  WORLD &w = World();
  for (auto _ : state) benchmark::DoNotOptimize(w.Run(w.natives, nullptr).GetInt());
  if (w.Run(w.natives, nullptr).GetInt() != kCalls) state.SkipWithError("native loop is wrong");
}
BENCHMARK(BM_NativeCalls1e6)->Unit(benchmark::kMillisecond);

}  // namespace
