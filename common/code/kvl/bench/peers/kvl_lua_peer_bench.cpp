// Lua 5.4 peers of kvl_interp_bench: the same five programs written as a
// Lua programmer would (local functions, a while loop with the same steps,
// a table as the array, a method found through the metatable chain of a
// derived object, a C function called from Lua).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include <lua.hpp>

namespace {

const char *const kSource = R"(
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
function bench_fib(n) return fib(n) end

function bench_loop()
  local i, f = 0, 0.0
  while i < 10000000 do f = f + 1.5; i = i + 1 end
  return f
end

local arr = {}
for i = 1, 1000000 do arr[i] = (i - 1) & 1023 end
function bench_sum()
  local i, s, n = 1, 0, #arr
  while i <= n do s = s + arr[i]; i = i + 1 end
  return s
end

local Base = {}; Base.__index = Base
function Base:inc(x) return x end
local Derived = setmetatable({}, Base); Derived.__index = Derived
function Derived:inc(x) return x + 1 end
local obj = setmetatable({}, Derived)
function bench_methods()
  local i, s = 0, 0
  while i < 1000000 do s = s + obj:inc(i); i = i + 1 end
  return s
end

function bench_natives()
  local add1 = add1
  local i, s = 0, 0
  while i < 1000000 do s = add1(s); i = i + 1 end
  return s
end
)";

int Add1(lua_State *L) {
  lua_pushinteger(L, luaL_checkinteger(L, 1) + 1);
  return 1;
}

lua_State *State() {
  static lua_State *L = [] {
    lua_State *s = luaL_newstate();
    luaL_openlibs(s);
    lua_register(s, "add1", Add1);
    if (luaL_dostring(s, kSource) != LUA_OK) {
      std::fprintf(stderr, "%s\n", lua_tostring(s, -1));
      std::abort();
    }
    return s;
  }();
  return L;
}

void Call(benchmark::State &state, const char *name, int arg, bool withArg) {
  lua_State *L = State();
  for (auto _ : state) {
    lua_getglobal(L, name);
    if (withArg) lua_pushinteger(L, arg);
    lua_call(L, withArg ? 1 : 0, 1);
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
}

void BM_LuaFib25(benchmark::State &state) { Call(state, "bench_fib", 25, true); }
BENCHMARK(BM_LuaFib25)->Unit(benchmark::kMillisecond);
void BM_LuaIntFloatLoop1e7(benchmark::State &state) { Call(state, "bench_loop", 0, false); }
BENCHMARK(BM_LuaIntFloatLoop1e7)->Unit(benchmark::kMillisecond);
void BM_LuaArraySum1e6(benchmark::State &state) { Call(state, "bench_sum", 0, false); }
BENCHMARK(BM_LuaArraySum1e6)->Unit(benchmark::kMillisecond);
void BM_LuaMethodCalls1e6(benchmark::State &state) { Call(state, "bench_methods", 0, false); }
BENCHMARK(BM_LuaMethodCalls1e6)->Unit(benchmark::kMillisecond);
void BM_LuaCFunctionCalls1e6(benchmark::State &state) { Call(state, "bench_natives", 0, false); }
BENCHMARK(BM_LuaCFunctionCalls1e6)->Unit(benchmark::kMillisecond);

}  // namespace
