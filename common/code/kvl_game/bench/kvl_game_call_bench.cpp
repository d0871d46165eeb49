// 10^7 calls of a float(float) native: from script code through the thunk
// that the binding layer generates, against a direct C++ call and a call
// through std::function. The Lua 5.4 peer (a C function called from a Lua
// loop) runs in kvl_game_bench_peers; docs/benchmarks.md compares them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>

#include "kvl/runtime/kvl_runtime.h"
#include "kvl/tests/kvl_asm.h"
#include "kvl_game/binding/kvl_game_binding.h"

namespace {

constexpr int32_t kCalls = 10000000;

// The native: a contraction towards 2, so the loop's value stays finite and
// depends on every call.
[[gnu::noinline]] float Step(float x) { return x * 0.5f + 1.0f; }

struct WORLD {
  kvlSYSTEM *sys;
  kvlCONTEXT *context;
  kvlOBJ_REF object;
  kvlSCRIPT_FUNCTION *loop = nullptr;

  WORLD() {
    kvlSystemInit(1024);
    sys = kvlGetSystem();
    context = sys->GetMainContext();
    kvlTYPE_INFO floatType, intType;
    floatType.InitFloat();
    intType.InitInt();
    kvlCLASS *cls = new kvlCLASS(sys, sys->GetObjectClass());
    cls->SetName("CallBench");
    kvlNATIVE_DECLARER step(cls, kvlNameHash("Step"), "Step");
    step.AddArgument("x", floatType);
    step.SetReturnType(floatType);
    step.Finish();

    // for (i = 0; i < kCalls; ++i) s = this.Step(s); return s
    kvlASM a(cls, "loop");
    kvlVAL zero, limit;
    zero.SetFloat(0.0f);
    limit.SetInt(kCalls);
    const int32_t lim = a.Const(limit);
    a(KVL_OP_RESERVE, 2)(KVL_OP_PUSH_INT, 0)(KVL_OP_STORE_LOCAL, -1)(KVL_OP_POP)(KVL_OP_PUSH_CONST, a.Const(zero))
        (KVL_OP_STORE_LOCAL, -2)(KVL_OP_POP);
    const int32_t top = a.Here();
    a(KVL_OP_PUSH_LOCAL, -1)(KVL_OP_PUSH_CONST, lim)(KVL_OP_COMPARE_INT, kvlCMP_LT);
    const int32_t exit = a.Here();
    a(KVL_OP_JUMP_IF_FALSE_POP, 0);
    a(KVL_OP_PUSH_INT, 0)(KVL_OP_PUSH_LOCAL, -2)(KVL_OP_PUSH_LOCAL, 0)(KVL_OP_PUSH_INT, 1)
        (KVL_OP_CALL_VIRTUAL, step.GetIndex());
    a(KVL_OP_STORE_LOCAL, -2)(KVL_OP_POP)(KVL_OP_PUSH_LOCAL, -1)(KVL_OP_PUSH_INT, 1)(KVL_OP_ADD_INT)
        (KVL_OP_STORE_LOCAL, -1)(KVL_OP_POP)(KVL_OP_JUMP, top);
    a.Patch(exit, a.Here());
    a(KVL_OP_PUSH_LOCAL, -2)(KVL_OP_RETURN_VALUE, 1);
    loop = a.fn;
    cls->Finalize();
    dsSTRING why;
    if (!kvlVerifyCode(*loop, &why)) std::fprintf(stderr, "loop: %s\n", why.CStr());
    // Bound the way the game library binds its natives.
    if (!cls->BindFunction(kvlNameHash("Step"), kvlGameThunk<Step>, kvlGameSigCheck<Step>, nullptr))
      std::fprintf(stderr, "Step did not bind\n");
    sys->AddPendingClass(cls, sys->GetPendingModule("bench"));
    cls->Release();
    sys->CommitLinked();
    sys->MakeObj(nullptr, cls, object);
  }

  float Run() {
    kvlVAL *saved = context->GetTop();
    context->ReserveOrRaise(2);
    context->GetTop()[0].SetObjRef(object);
    context->GetTop()[1].SetInt(0);
    kvlVAL *callTop = context->GetTop();
    float out = -1.0f;
    if (context->CallFunction(loop, 0)) std::fprintf(stderr, "loop failed: %s\n", kvlGetNativeError().message.CStr());
    else out = callTop[1].GetFloat();
    context->ReleaseTo(saved);
    return out;
  }
};

WORLD &World() {
  static WORLD *world = new WORLD;
  return *world;
}

void BM_ScriptCallsFloatNative1e7(benchmark::State &state) {
  WORLD &w = World();
  for (auto _ : state) benchmark::DoNotOptimize(w.Run());
  if (w.Run() < 1.99f) state.SkipWithError("the script loop did not call the native");
}
BENCHMARK(BM_ScriptCallsFloatNative1e7)->Unit(benchmark::kMillisecond);

void BM_DirectCalls1e7(benchmark::State &state) {
  for (auto _ : state) {
    float s = 0.0f;
    for (int32_t i = 0; i < kCalls; ++i) s = Step(s);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_DirectCalls1e7)->Unit(benchmark::kMillisecond);

void BM_StdFunctionCalls1e7(benchmark::State &state) {
  std::function<float(float)> fn = Step;
  benchmark::DoNotOptimize(fn);
  for (auto _ : state) {
    float s = 0.0f;
    for (int32_t i = 0; i < kCalls; ++i) s = fn(s);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_StdFunctionCalls1e7)->Unit(benchmark::kMillisecond);

}  // namespace
