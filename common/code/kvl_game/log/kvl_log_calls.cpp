// The script log calls and their cache of registered log-call ids.
#include "kvl_game/log/kvl_log_calls.h"

#include <string>
#include <unordered_map>

#include "common/ap/log/ap_log.h"
#include "common/ap/log/ap_logger.h"
#include "common/ds/ds_name_hash.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_object.h"
#include "kvl/runtime/kvl_value.h"
#include "kvl_game/startup/kvl_game_bind_util.h"

namespace {

struct CACHED {
  int32_t id;
  int32_t count;
  int8_t kinds[kvlLOG_SCRIPT_ARGS];
};

struct CACHE {
  std::unordered_map<std::string, CACHED> map;
  uint32_t generation = 0;
};

CACHE &Cache() {
  static CACHE cache;  // thread-safe first use
  return cache;
}

int32_t KindOf(const kvlVAL &v) {
  switch (v.GetTag()) {
    case kvlVAL_INT: return apLOG_ARG_INT;
    case kvlVAL_BOOL: return apLOG_ARG_BOOL;
    case kvlVAL_FLOAT: return apLOG_ARG_FLOAT;
    case kvlVAL_STRING: return apLOG_ARG_STRING;
    default: return -1;
  }
}

// The kinds of the call's arguments; false (reported) at the first that has none.
bool Kinds(const char *format, const kvlVAL *args, int32_t count, int8_t *kinds) {
  for (int32_t i = 0; i < count; ++i) {
    const int32_t k = KindOf(args[i]);
    if (k < 0) {
      apLOG(apLOG_LEVEL_ERROR, "log", "Log format checking has failed. Arg%d has undefined type. Full log str: '%s'",
            i, format);
      return false;
    }
    kinds[i] = int8_t(k);
  }
  return true;
}

}  // namespace

int32_t kvlLogArgCount(const kvlVAL *args, int32_t count) {
  while (count > 0) {
    const kvlVAL &v = args[count - 1];
    if (v.GetTag() != kvlVAL_OBJECT || (v.GetObject() && !v.GetObject()->IsDisposed())) break;
    --count;
  }
  return count;
}

int32_t gsKvlLogCallRegister(int32_t level, const char *logCategory, const char *format, const kvlVAL *args,
                             int32_t count) {
  int8_t kinds[kvlLOG_SCRIPT_ARGS];
  if (count > kvlLOG_SCRIPT_ARGS || !Kinds(format, args, count, kinds)) return apLOG_INVALID_ID;
  apLOGGER &logger = apGetLogger();
  apLOG_CALL *call = logger.CreateLogCall(level, logCategory, "", format);
  for (int32_t i = 0; i < count; ++i) call->AddArgType(kinds[i]);
  return logger.RegisterLogCall(call);
}

int32_t gsKVL_LOG_CALL_CACHE::Get(int32_t level, const char *category, const char *format, const kvlVAL *args,
                                  int32_t count) {
  if (!apLogIsInitialized() || !category || !format) return apLOG_INVALID_ID;
  CACHE &cache = Cache();
  if (cache.generation != apLogGeneration) {
    cache.map.clear();
    cache.generation = apLogGeneration;
  }
  count = kvlLogArgCount(args, count < kvlLOG_SCRIPT_ARGS ? count : kvlLOG_SCRIPT_ARGS);
  int8_t kinds[kvlLOG_SCRIPT_ARGS];
  if (!Kinds(format, args, count, kinds)) return apLOG_INVALID_ID;
  // The level is part of the key: LogError and Log with one format are two
  // log calls, each written at its own level.
  std::string key = std::to_string(level);
  key += '\x1f';
  key += category;
  key += '\x1f';
  key += format;
  auto found = cache.map.find(key);
  if (found != cache.map.end()) {
    const CACHED &c = found->second;
    bool same = c.count == count;
    for (int32_t i = 0; same && i < count; ++i) same = c.kinds[i] == kinds[i];
    if (same) return c.id;
    apLOG(apLOG_LEVEL_ERROR, "log", "Log call arguments differ from the first call of this format (%d given, %d registered). Full log str: '%s'",
          count, c.count, format);
    return apLOG_INVALID_ID;
  }
  const std::string logCategory = std::string("scripts/") + category;
  const int32_t id = gsKvlLogCallRegister(level, logCategory.c_str(), format, args, count);
  if (id == apLOG_INVALID_ID) return id;
  CACHED c{id, count, {}};
  for (int32_t i = 0; i < count; ++i) c.kinds[i] = kinds[i];
  cache.map.emplace(std::move(key), c);
  return id;
}

void gsKvlLogCallWrite(int32_t id, const kvlVAL *args, int32_t count) {
  apLOGGER &logger = apGetLogger();
  const apLOG_CALL *call = logger.GetLogCall(id);
  if (!call || !logger.IsLogCallEnabled(id)) return;
  apLOG_MESSAGE m = logger.BeginMessage(id);
  for (int32_t i = 0; i < call->argCount && i < count; ++i) {
    const kvlVAL &v = args[i];
    switch (call->argTypes[i]) {
      case apLOG_ARG_BOOL: apLogWriteArgByte(logger, m, v.GetBool() ? 1 : 0, apLOG_ARG_BOOL); break;
      case apLOG_ARG_INT: apLogWriteArgInt(logger, m, v.GetInt(), apLOG_ARG_INT); break;
      case apLOG_ARG_FLOAT: apLogWriteArgFloat(logger, m, v.GetFloat(), apLOG_ARG_FLOAT); break;
      case apLOG_ARG_STRING: apLogWriteArgString(logger, m, v.GetString().CStr(), apLOG_ARG_STRING); break;
      default: break;
    }
  }
  logger.EndMessage(m);
}

namespace {

template <int32_t LEVEL>
bool LogThunk(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *) {
  if (argc < 2 || argc > 2 + kvlLOG_SCRIPT_ARGS) return context->ReportArgCountMismatch(argc, 2 + kvlLOG_SCRIPT_ARGS);
  kvlClearNativeError();
  if (args[0].GetTag() != kvlVAL_STRING || args[1].GetTag() != kvlVAL_STRING)
    return kvlReportRuntimeError("a log call takes a category and a format string");
  const int32_t id = gsKVL_LOG_CALL_CACHE::Get(LEVEL, args[0].GetString().CStr(), args[1].GetString().CStr(),
                                               args + 2, argc - 2);
  if (id != apLOG_INVALID_ID) gsKvlLogCallWrite(id, args + 2, argc - 2);
  return false;
}

}  // namespace

namespace {
// Each level is bound under its name and under a second key that script
// libraries declare the same function by (known by its key only).
const struct {
  const char *name;
  uint32_t secondKey;
  kvlNATIVE_THUNK thunk;
} natives[] = {
    {"LogTrace", 0x74cebd92u, &LogThunk<1>}, {"LogDebug", 0xb548e56cu, &LogThunk<2>},
    {"Log", 0xeafc0ca5u, &LogThunk<3>},      {"LogWarning", 0xcbd39450u, &LogThunk<4>},
    {"LogError", 0xab38f4a5u, &LogThunk<5>}, {"LogCritical", 0x4df2e197u, &LogThunk<6>},
};
}  // namespace

namespace {

// Strong assertions stop nothing in this program: the condition is not even
// read, so a script's assertion never turns into a failed call. Scripts keep
// calling them, so they stay bound.
bool StrongAssert(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *, kvlVAL *) {
  if (argc != 2) return context->ReportArgCountMismatch(argc, 2);
  kvlClearNativeError();
  return false;
}

// A debugging hook that takes one object and does nothing with it here.
bool ObjectNoOp(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *, kvlVAL *) {
  if (argc != 1) return context->ReportArgCountMismatch(argc, 1);
  kvlClearNativeError();
  return false;
}

constexpr uint32_t kStrongAssertKey = kvlNameHash("StrongAssert");
// The object hook is bound under its name here and under the key that
// script libraries already declare it by.
constexpr uint32_t kObjectNoOpKey = kvlNameHash("ObjectNoOp");
constexpr uint32_t kObjectNoOpLibraryKey = 0x67f6f560u;

}  // namespace

void kvlLogNativesRegister(kvlSYSTEM &system) {
  for (const auto &n : natives) {
    kvlGameAddGlobalNative(system, kvlNameHash(n.name), n.thunk);
    kvlGameAddGlobalNative(system, n.secondKey, n.thunk);
  }
  kvlGameAddGlobalNative(system, kStrongAssertKey, &StrongAssert);
  kvlGameAddGlobalNative(system, kObjectNoOpKey, &ObjectNoOp);
  kvlGameAddGlobalNative(system, kObjectNoOpLibraryKey, &ObjectNoOp);
}

void kvlLogNativesUnregister(kvlSYSTEM &system) {
  for (const auto &n : natives) {
    system.RemoveGlobalObjectCallback(kvlNameHash(n.name));
    system.RemoveGlobalObjectCallback(n.secondKey);
  }
  system.RemoveGlobalObjectCallback(kStrongAssertKey);
  system.RemoveGlobalObjectCallback(kObjectNoOpKey);
  system.RemoveGlobalObjectCallback(kObjectNoOpLibraryKey);
}
