// What a module needs to log: the site macros, start-up and shutdown, the
// early queue, and the typed argument writers the sites expand to.
//
//   apLOG(apLOG_LEVEL_WARNING, "engine/ps", "Can't load '%s' (%d)", path, code);
//
// A site registers its log call once (format checked against the argument
// types then), caches the id, and from then on stores only the id and the
// raw values; formatting happens later in the handlers that want the call.
//
// The log room, file by file in the order a message travels:
//   site, early queue      this file (site macros, argument writers);
//                          ap_log_site.cpp (site registration, the queue of
//                          messages before start-up, start-up and shutdown);
//                          ap_log_state (tagged state messages)
//   call registry          ap_log_types.h (levels, argument codes, the call
//                          descriptor and its map key); ap_log_registry.cpp
//                          (names, the key hash, calls from a format and of
//                          fixed shapes, checks of dynamic callers)
//   thread writer, blocks  ap_log_writer.h (a thread's writer and its
//                          blocks); ap_log_block.cpp (the block pool)
//   delivery               ap_log_delivery (handlers, loggers, plugins,
//                          handler factories); ap_log_record (reading a
//                          stored record back)
//   formatters             ap_log_format (message text, the format check);
//                          ap_log_line_format (simple and line formatters)
//   outputs                ap_log_text_handler (log files, the null handler);
//                          ap_fast_log_handler, ap_fast_log_reader and
//                          ap_fast_log.proto (the fast binary log);
//                          ap_log_backup (keeping the previous runs' logs)
//   set-up                 ap_log_config (the "Log" section, run-time changes)
// apLOGGER (ap_logger.h, ap_logger.cpp) is the one object every stage goes
// through; its file follows the same order: registry, thread writers and the
// fixed-shape record writers, delivery, handlers and loggers, shutdown.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <concepts>
#include <type_traits>

#include "common/ap/log/ap_log_types.h"
#include "common/ap/log/ap_logger.h"

class dsJSON;

// ---------------------------------------------------------------------------
// State and start-up
// ---------------------------------------------------------------------------

extern bool apLogInitializedFlag;
inline bool apLogIsInitialized() { return __atomic_load_n(&apLogInitializedFlag, __ATOMIC_ACQUIRE); }

// Settings of the "Log" section that are not handlers or loggers.
struct apLOG_SETTINGS {
  bool crashOnInvalidLogFormat = false;  // level of the format-check report
  int32_t logMaxMsgsBeforeUpdate = 1000; // messages begun between forced updates
};

// Starts the logger: built-in handler factories, session id, settings, then
// the early queue is replayed. Handlers and loggers are added by the caller
// before (apLogInitFromConfig does both from the "Log" section).
bool apLogInit(const apLOG_SETTINGS &settings);
// Starts the logger from the "Log" configuration section.
bool apLogInitFromConfig(const dsJSON &logSection);
void apLogShutdown();
// Delivers pending records when the logger runs; the main loop calls it once
// per frame.
void apLogUpdateIfReady();

// Routes the platform's log text and flush hooks into this logger (done by
// apLogInit and when the logger is first built, so that low-level messages
// before start-up are queued and replayed rather than lost to stderr).
void apLogInstallHooks();

// The handler types the logger knows without outside help; apLogInit
// registers them, tests may do so earlier.
void apLogRegisterBuiltinHandlers();

// ---------------------------------------------------------------------------
// Argument types of C++ values
// ---------------------------------------------------------------------------

template <class T>
constexpr int32_t apLogArgCode() {
  using U = std::remove_cv_t<std::remove_reference_t<T>>;
  if constexpr (std::is_same_v<U, bool>) return apLOG_ARG_BOOL;
  else if constexpr (std::is_same_v<U, char> || std::is_same_v<U, signed char> || std::is_same_v<U, unsigned char>)
    return apLOG_ARG_CHAR;
  else if constexpr (std::is_enum_v<U>) return sizeof(U) <= 4 ? apLOG_ARG_INT : apLOG_ARG_INT64;
  // long is 64-bit here, so it is stored whole.
  else if constexpr (std::is_integral_v<U>) return sizeof(U) <= 4 ? apLOG_ARG_INT : apLOG_ARG_INT64;
  else if constexpr (std::is_same_v<U, float>) return apLOG_ARG_FLOAT;
  else if constexpr (std::is_same_v<U, double>) return apLOG_ARG_DOUBLE;
  else if constexpr (std::is_same_v<std::decay_t<U>, const char *> || std::is_same_v<std::decay_t<U>, char *> ||
                     std::is_same_v<U, std::string>)
    return apLOG_ARG_STRING;
  // Engine strings (dsSTRING and its kin) log their text.
  else if constexpr (requires(const U &u) { { u.CStr() } -> std::convertible_to<const char *>; })
    return apLOG_ARG_STRING;
  else if constexpr (std::is_pointer_v<std::decay_t<U>> || std::is_null_pointer_v<U>) return apLOG_ARG_POINTER;
  else {
    static_assert(sizeof(U) == 0, "this value type cannot be logged");
    return -1;
  }
}

template <class T>
inline apLOG_ARG apLogMakeArg(const T &v) {
  apLOG_ARG a;
  a.type = apLogArgCode<T>();
  using U = std::remove_cv_t<std::remove_reference_t<T>>;
  if constexpr (std::is_same_v<U, bool>) a.b = v;
  else if constexpr (std::is_same_v<U, char> || std::is_same_v<U, signed char> || std::is_same_v<U, unsigned char>)
    a.c = static_cast<char>(v);
  else if constexpr (std::is_enum_v<U> || std::is_integral_v<U>) {
    if (a.type == apLOG_ARG_INT) a.i = static_cast<int32_t>(v);
    else a.i64 = static_cast<int64_t>(v);
  } else if constexpr (std::is_same_v<U, float>) a.f = v;
  else if constexpr (std::is_same_v<U, double>) a.d = v;
  else if constexpr (std::is_same_v<U, std::string>) a.s = v.c_str();
  else if constexpr (requires(const U &u) { { u.CStr() } -> std::convertible_to<const char *>; }) a.s = v.CStr();
  else if constexpr (std::is_same_v<std::decay_t<U>, const char *> || std::is_same_v<std::decay_t<U>, char *>)
    a.s = v;
  else a.p = reinterpret_cast<const void *>(v);
  return a;
}

// ---------------------------------------------------------------------------
// Argument writers: store a value in the encoding of its own type
// ---------------------------------------------------------------------------

inline int32_t apLogGetArgType(const apLOG_MESSAGE &m, int i) {
  return (m.call && i >= 0 && i < m.call->argCount) ? m.call->argTypes[i] : -1;
}
inline void apLogWriteBytes(apLOG_MESSAGE &m, const void *bytes, uint32_t n) {
  if (m.writer) apLogWriterPut(m.writer, bytes, n);
}
inline void apLogWriteArgByte(apLOGGER &, apLOG_MESSAGE &m, uint8_t v, int32_t) { apLogWriteBytes(m, &v, 1); }
inline void apLogWriteArgInt(apLOGGER &, apLOG_MESSAGE &m, int32_t v, int32_t) { apLogWriteBytes(m, &v, 4); }
inline void apLogWriteArgUInt(apLOGGER &, apLOG_MESSAGE &m, uint32_t v, int32_t) { apLogWriteBytes(m, &v, 4); }
inline void apLogWriteArgInt64(apLOGGER &, apLOG_MESSAGE &m, int64_t v, int32_t) { apLogWriteBytes(m, &v, 8); }
inline void apLogWriteArgUInt64(apLOGGER &, apLOG_MESSAGE &m, uint64_t v, int32_t) { apLogWriteBytes(m, &v, 8); }
inline void apLogWriteArgFloat(apLOGGER &, apLOG_MESSAGE &m, float v, int32_t) { apLogWriteBytes(m, &v, 4); }
inline void apLogWriteArgDouble(apLOGGER &, apLOG_MESSAGE &m, double v, int32_t) { apLogWriteBytes(m, &v, 8); }
inline void apLogWriteArgPointer(apLOGGER &, apLOG_MESSAGE &m, const void *v, int32_t) { apLogWriteBytes(m, &v, 8); }
// Texts under 256 bytes are stored inline with their NUL; longer ones are
// copied once and referenced.
void apLogWriteArgString(apLOGGER &logger, apLOG_MESSAGE &m, const char *text, int32_t declared);

template <class T>
inline void apLogWriteArg(apLOGGER &logger, apLOG_MESSAGE &m, const T &v) {
  constexpr int32_t code = apLogArgCode<T>();
  apLOG_ARG a = apLogMakeArg(v);
  if constexpr (code == apLOG_ARG_BOOL) apLogWriteArgByte(logger, m, a.b ? 1 : 0, code);
  else if constexpr (code == apLOG_ARG_CHAR) apLogWriteArgByte(logger, m, static_cast<uint8_t>(a.c), code);
  else if constexpr (code == apLOG_ARG_INT) apLogWriteArgInt(logger, m, a.i, code);
  else if constexpr (code == apLOG_ARG_INT64) apLogWriteArgInt64(logger, m, a.i64, code);
  else if constexpr (code == apLOG_ARG_FLOAT) apLogWriteArgFloat(logger, m, a.f, code);
  else if constexpr (code == apLOG_ARG_DOUBLE) apLogWriteArgDouble(logger, m, a.d, code);
  else if constexpr (code == apLOG_ARG_STRING) apLogWriteArgString(logger, m, a.s, code);
  else apLogWriteArgPointer(logger, m, a.p, code);
}

// ---------------------------------------------------------------------------
// The early queue
// ---------------------------------------------------------------------------

// Flags of early entries that are never replayed.
constexpr int32_t apLOG_EARLY_BINARY = 1;  // binary-log calls
constexpr int32_t apLOG_EARLY_STATE = 2;   // tagged state messages

void apLogBeforeInitArgs(int32_t flags, int32_t level, const char *category, const char *tag, const char *format,
                         const apLOG_ARG *args, int count);
template <class... A>
inline void apLogBeforeInit(int32_t flags, int32_t level, const char *category, const char *tag, const char *format,
                            const A &...a) {
  apLOG_ARG args[sizeof...(A) + 1] = {apLogMakeArg(a)...};
  apLogBeforeInitArgs(flags, level, category, tag, format, args, static_cast<int>(sizeof...(A)));
}
// Number of queued early messages (for start-up diagnostics and tests).
size_t apLogEarlyQueueSize();

// ---------------------------------------------------------------------------
// Log sites
// ---------------------------------------------------------------------------

// Per-site cache: guard 0 not started, 1 registering, 2 done. The id is
// valid for the logger generation it was registered in: a shutdown retires
// every call, and its id then names no call (ids are never handed out
// twice, and a retired call stays readable until the logger goes). A site is
// re-registered while other threads may be reading it, so id and generation
// are read and written atomically; the generation is stored after the id
// (release), so a reader that sees the current generation sees its id. A
// reader caught in the middle of a re-registration may get -1 (no call),
// which logs nothing.
struct apLOG_SITE {
  int32_t guard = 0;
  int32_t id = -1;
  uint32_t generation = 0;
};
extern uint32_t apLogGeneration;

int32_t apLogSiteRegister(apLOG_SITE &site, int32_t level, const char *category, const char *tag, const char *format,
                          const int32_t *types, int count);

inline int32_t apLogSiteId(apLOG_SITE &site, int32_t level, const char *category, const char *tag,
                           const char *format, const int32_t *types, int count) {
  if (__atomic_load_n(&site.guard, __ATOMIC_ACQUIRE) == 2 &&
      __atomic_load_n(&site.generation, __ATOMIC_ACQUIRE) == __atomic_load_n(&apLogGeneration, __ATOMIC_RELAXED))
    return __atomic_load_n(&site.id, __ATOMIC_RELAXED);
  return apLogSiteRegister(site, level, category, tag, format, types, count);
}

template <class... A>
inline void apLogSiteWrite(apLOG_SITE &site, int32_t flags, int32_t level, const char *category, const char *tag,
                           const char *format, const A &...a) {
  static_assert(sizeof...(A) <= apLOG_MAX_ARGS, "a log call takes at most 16 arguments");
  if (!apLogIsInitialized()) {
    apLogBeforeInit(flags, level, category, tag, format, a...);
    return;
  }
  static constexpr int32_t types[sizeof...(A) + 1] = {apLogArgCode<A>()...};
  int32_t id = apLogSiteId(site, level, category, tag, format, types, static_cast<int>(sizeof...(A)));
  apLOGGER &logger = apGetLogger();
  if (!logger.IsLogCallEnabled(id)) return;
  apLOG_MESSAGE m = logger.BeginMessage(id);
  (apLogWriteArg(logger, m, a), ...);
  logger.EndMessage(m);
}

#define apLOG_TAGGED(level, category, tag, format, ...)                                         \
  do {                                                                                          \
    static apLOG_SITE apLogSite_;                                                               \
    apLogSiteWrite(apLogSite_, 0, (level), (category), (tag), (format) __VA_OPT__(, ) __VA_ARGS__); \
  } while (0)
#define apLOG(level, category, format, ...) apLOG_TAGGED(level, category, "", format __VA_OPT__(, ) __VA_ARGS__)

// Calls of a fixed argument shape (the assertion record "[%u]: %s(%d): %s:
// %s" is int, text, int, text, text; LD is a 64-bit integer and a double).
// id is -1 first, then the registered id (-1 when the format check fails).
void apRegisterLogCall5(int32_t &id, int32_t level, const char *category, const char *tag, const char *format);
void apRegisterLogCallLD(int32_t &id, int32_t level, const char *category, const char *tag, const char *format);

// Registers a call whose argument types are read from the format itself
// (%d %i %x int, %f double, %s text); -1 when the checker refuses it.
int32_t apLogCreateLogCallFromFormat(int32_t level, const char *category, const char *tag, const char *format);

// Checks for dynamic callers (the script system's log binding).
bool apLogCheckArgCount(const apLOG_CALL *call, int n, std::string &error);
bool apLogCheckArgType(const apLOG_CALL *call, int32_t valueCode, int32_t declaredCode, std::string &error);
void apLogReportLogCallError(const char *logcallText, const apLOG_CALL *call);

// The standard CRC-32 (zlib's crc32) from a start value.
uint32_t apLogCrc32(uint32_t start, const void *bytes, size_t length);
