// Front-end throughput: lexing and parsing a generated module of 10,000
// lines, in lines per second. The peer compiles an equivalent Lua chunk with
// the Lua 5.4 library (luaL_loadbuffer: lexing, parsing and code generation,
// what luac does short of writing the file), in the same process; Lua
// allocates through realloc, not through our allocator.
#include <benchmark/benchmark.h>

#include <string>

#include "kvl/compiler/parser/kvlc_parser.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

constexpr int kLines = 10000;

int CountLines(const std::string &s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

// The same logic per block in both languages: a class (a table in Lua) with
// fields and a method holding loops, branches, calls and arithmetic.
std::string MakeKvl() {
  std::string out;
  for (int i = 0; CountLines(out) < kLines; ++i) {
    const std::string n = std::to_string(i);
    out += "class C" + n + " : Base\n"
           "  var count : int = 0\n"
           "  var name = \"c" + n + "\"\n"
           "  func Update(dt : float, items : List<int>) : int\n"
           "    var total = 0\n"
           "    for var i = 0 to 10\n"
           "      total += i * 2 + count\n"
           "    end\n"
           "    for var x, k in items\n"
           "      if x > total and k != 3\n"
           "        total = total - x / 2\n"
           "      elif x == 0\n"
           "        break\n"
           "      else\n"
           "        total += 1\n"
           "      end\n"
           "    end\n"
           "    while total > 100\n"
           "      total = total % 7 + Helper(total, \"text\")\n"
           "    end\n"
           "    name = \"value \" + $names.Get(total)\n"
           "    return total\n"
           "  end\n"
           "end\n";
  }
  return out;
}

std::string MakeLua() {
  std::string out;
  for (int i = 0; CountLines(out) < kLines; ++i) {
    const std::string n = std::to_string(i);
    out += "C" + n + " = setmetatable({}, {__index = Base})\n"
           "C" + n + ".count = 0\n"
           "C" + n + ".name = \"c" + n + "\"\n"
           "function C" + n + ".Update(self, dt, items)\n"
           "  local total = 0\n"
           "  for i = 0, 10 do\n"
           "    total = total + i * 2 + self.count\n"
           "  end\n"
           "  for k, x in ipairs(items) do\n"
           "    if x > total and k ~= 3 then\n"
           "      total = total - x / 2\n"
           "    elseif x == 0 then\n"
           "      break\n"
           "    else\n"
           "      total = total + 1\n"
           "    end\n"
           "  end\n"
           "  while total > 100 do\n"
           "    total = total % 7 + Helper(total, \"text\")\n"
           "  end\n"
           "  self.name = \"value \" .. names:Get(total)\n"
           "  return total\n"
           "end\n"
           "\n";
  }
  return out;
}

void BM_KvlLexParse(benchmark::State &state) {
  const std::string text = MakeKvl();
  const dsSTRID name = dsStrIdFromCStr("bench");
  for (auto _ : state) {
    kvlAST_MODULE module;
    kvlPARSER parser(module);
    kvlTOKEN_STREAM stream(name, text.c_str(), int32_t(text.size()));
    if (!kvlParseModule(parser, stream)) {
      state.SkipWithError("the generated module does not parse");
      break;
    }
    benchmark::DoNotOptimize(module.classes.Length());
  }
  state.counters["lines/s"] = benchmark::Counter(CountLines(text), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_KvlLexParse)->Unit(benchmark::kMillisecond);

void BM_KvlLexOnly(benchmark::State &state) {
  const std::string text = MakeKvl();
  const dsSTRID name = dsStrIdFromCStr("bench");
  kvlDIAG_REPORTER reporter;
  for (auto _ : state) {
    kvlTOKEN_STREAM stream(name, text.c_str(), int32_t(text.size()));
    stream.reporter = &reporter;
    benchmark::DoNotOptimize(kvlTokenize(stream));
  }
  state.counters["lines/s"] = benchmark::Counter(CountLines(text), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_KvlLexOnly)->Unit(benchmark::kMillisecond);

void BM_LuaCompilePeer(benchmark::State &state) {
  const std::string text = MakeLua();
  lua_State *L = luaL_newstate();
  for (auto _ : state) {
    if (luaL_loadbuffer(L, text.c_str(), text.size(), "bench") != LUA_OK) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    lua_pop(L, 1);
  }
  lua_close(L);
  state.counters["lines/s"] = benchmark::Counter(CountLines(text), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LuaCompilePeer)->Unit(benchmark::kMillisecond);

}  // namespace
