// Lua 5.4 peer of kvl_game_call_bench: a Lua loop calling a C function
// float(float) 10^7 times, the way a Lua programmer binds a native.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include <lua.hpp>

namespace {

const char *const kSource = R"(
function bench_calls()
  local step = step
  local i, s = 0, 0.0
  while i < 10000000 do s = step(s); i = i + 1 end
  return s
end
)";

int Step(lua_State *L) {
  lua_pushnumber(L, float(luaL_checknumber(L, 1)) * 0.5f + 1.0f);
  return 1;
}

lua_State *State() {
  static lua_State *L = [] {
    lua_State *s = luaL_newstate();
    luaL_openlibs(s);
    lua_register(s, "step", Step);
    if (luaL_dostring(s, kSource) != LUA_OK) {
      std::fprintf(stderr, "%s\n", lua_tostring(s, -1));
      std::abort();
    }
    return s;
  }();
  return L;
}

void BM_LuaCFunctionCalls1e7(benchmark::State &state) {
  lua_State *L = State();
  double last = 0.0;
  for (auto _ : state) {
    lua_getglobal(L, "bench_calls");
    lua_call(L, 0, 1);
    last = lua_tonumber(L, -1);
    benchmark::DoNotOptimize(last);
    lua_pop(L, 1);
  }
  if (last < 1.99) state.SkipWithError("the Lua loop did not call the C function");
}
BENCHMARK(BM_LuaCFunctionCalls1e7)->Unit(benchmark::kMillisecond);

}  // namespace
