// Where a message starts: the log site registers its call once and caches
// the id; before start-up it formats the message into the early queue
// instead. Start-up replays that queue, takes the platform's log hooks and
// makes the session id; shutdown hands the hooks back.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "common/ap/services/ap_hooks.h"
#include "common/ap/os/ap_time.h"
#include "common/ap/log/ap_log.h"
#include "common/ap/log/ap_log_delivery.h"
#include "common/ap/log/ap_log_format.h"
#include "common/ap/log/ap_log_state.h"
#include "platform/os/plat_os.h"

bool apLogInitializedFlag = false;
uint32_t apLogGeneration = 1;

// ---------------------------------------------------------------------------
// Sites
// ---------------------------------------------------------------------------

int32_t apLogSiteRegister(apLOG_SITE &site, int32_t level, const char *category, const char *tag, const char *format,
                          const int32_t *types, int count) {
  uint32_t generation = __atomic_load_n(&apLogGeneration, __ATOMIC_ACQUIRE);
  for (;;) {
    int32_t guard = __atomic_load_n(&site.guard, __ATOMIC_ACQUIRE);
    if (guard == 2 && __atomic_load_n(&site.generation, __ATOMIC_ACQUIRE) == generation)
      return __atomic_load_n(&site.id, __ATOMIC_RELAXED);
    if (guard == 1) {
      platYield();
      continue;
    }
    if (__atomic_compare_exchange_n(&site.guard, &guard, 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) break;
  }
  __atomic_store_n(&site.id, apLOG_INVALID_ID, __ATOMIC_RELAXED);
  apLOGGER &logger = apGetLogger();
  apLOG_CALL *call = logger.CreateLogCall(level, category, tag, format);
  for (int i = 0; i < count; ++i) call->AddArgType(types[i]);
  const int32_t id = logger.RegisterLogCall(call);
  __atomic_store_n(&site.id, id, __ATOMIC_RELAXED);
  __atomic_store_n(&site.generation, generation, __ATOMIC_RELEASE);
  __atomic_store_n(&site.guard, 2, __ATOMIC_RELEASE);
  return id;
}

// ---------------------------------------------------------------------------
// Early queue
// ---------------------------------------------------------------------------

namespace {

// apLOG_EARLY_ENTRY: one message logged before start-up, already formatted.
struct apLOG_EARLY_ENTRY {
  int32_t flags;
  int32_t level;
  std::string category;
  std::string tag;
  std::string text;
};

struct EARLY_QUEUE {
  std::mutex lock;
  std::vector<apLOG_EARLY_ENTRY> entries;
};

EARLY_QUEUE &Early() {
  static EARLY_QUEUE *queue = new EARLY_QUEUE;  // outlives every static that logs
  return *queue;
}

}  // namespace

void apLogBeforeInitArgs(int32_t flags, int32_t level, const char *category, const char *tag, const char *format,
                         const apLOG_ARG *args, int count) {
  apLOG_EARLY_ENTRY e{flags, level, category ? category : "", tag ? tag : "", {}};
  apLogFormatArgs(e.text, format, args, count);
  EARLY_QUEUE &q = Early();
  std::lock_guard<std::mutex> hold(q.lock);
  q.entries.push_back(std::move(e));
}

size_t apLogEarlyQueueSize() {
  EARLY_QUEUE &q = Early();
  std::lock_guard<std::mutex> hold(q.lock);
  return q.entries.size();
}

// ---------------------------------------------------------------------------
// Start-up and shutdown
// ---------------------------------------------------------------------------

namespace {

void MakeSessionId(char (&out)[40]) {
  // All zero when no random GUID could be made.
  uint8_t g[16] = {};
  osGUID guid;
  if (osCreateGuid(&guid) == 0) memcpy(g, &guid, sizeof(g));
  uint32_t d1 = static_cast<uint32_t>(g[0]) | (g[1] << 8) | (g[2] << 16) | (static_cast<uint32_t>(g[3]) << 24);
  unsigned d2 = g[4] | (g[5] << 8);
  unsigned d3 = g[6] | (g[7] << 8);
  snprintf(out, sizeof(out), "{%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}", d1, d2, d3, g[8], g[9], g[10],
           g[11], g[12], g[13], g[14], g[15]);
}

void ReplayEarlyQueue(apLOGGER &logger) {
  EARLY_QUEUE &q = Early();
  std::lock_guard<std::mutex> hold(q.lock);
  for (const apLOG_EARLY_ENTRY &e : q.entries) {
    if (e.flags != 0) continue;
    apLOG_CALL *call = logger.CreateLogCall(e.level, e.category.c_str(), "", "%s (log before init)");
    call->AddArgType(apLOG_ARG_STRING);
    int32_t id = logger.RegisterLogCall(call);
    if (logger.IsLogCallEnabled(id)) logger.LogStr(id, e.text.c_str());
  }
  q.entries.clear();
}

}  // namespace

// Low-level code logs through the platform's text hook: a call per level and
// channel with the text as its only argument, or the early queue before
// start-up.
static void LogTextHook(int level, const char *channel, const char *text) {
  if (!apLogIsInitialized()) {
    apLogBeforeInit(0, level, channel, "", "%s", text ? text : "");
    return;
  }
  apLOGGER &logger = apGetLogger();
  apLOG_CALL *call = logger.CreateLogCall(level, channel, "", "%s");
  call->AddArgType(apLOG_ARG_STRING);
  logger.LogStr(logger.RegisterLogCall(call), text ? text : "");
}

// The hooks that were in place before the logger took them over, handed back
// at shutdown: text logged after the logger has gone must reach the fallback
// (or whoever held the hook before), not a queue that nothing will replay.
static apLOG_TEXT_HOOK s_textHookBefore;
static apLOG_FLUSH_HOOK s_flushHookBefore;
static bool s_hooksTaken;

void apLogInstallHooks() {
  if (apGetLogTextHook() == LogTextHook) return;
  s_textHookBefore = apGetLogTextHook();
  s_flushHookBefore = apGetLogFlushHook();
  s_hooksTaken = true;
  apSetLogTextHook(LogTextHook);
  apSetLogFlushHook(apLogUpdateIfReady);
}

static void RestoreHooks() {
  if (!s_hooksTaken) return;
  s_hooksTaken = false;
  // Someone who replaced our hooks since keeps theirs.
  if (apGetLogTextHook() == LogTextHook) apSetLogTextHook(s_textHookBefore);
  if (apGetLogFlushHook() == apLogUpdateIfReady) apSetLogFlushHook(s_flushHookBefore);
}

bool apLogInit(const apLOG_SETTINGS &settings) {
  apLOGGER &logger = apGetLogger();
  apLogInstallHooks();
  {
    // Handlers read it while they deliver, and a thread that began a message
    // before the last shutdown may be delivering still.
    std::lock_guard<std::recursive_mutex> hold(logger.UpdateLock());
    MakeSessionId(logger.sessionId);
  }
  logger.crashOnInvalidLogFormat = settings.crashOnInvalidLogFormat;
  logger.logMaxMsgsBeforeUpdate = settings.logMaxMsgsBeforeUpdate;
  // Calls registered before start-up were matched against no loggers.
  logger.RecomputeAllMasks();
  __atomic_store_n(&apLogInitializedFlag, true, __ATOMIC_RELEASE);
  apLogCreateStateTable();
  ReplayEarlyQueue(logger);
  return true;
}

void apLogShutdown() {
  __atomic_store_n(&apLogInitializedFlag, false, __ATOMIC_RELEASE);
  apGetLogger().Clear();
  apLogDestroyStateTable();
  RestoreHooks();
}

void apLogUpdateIfReady() {
  if (apLogIsInitialized()) apGetLogger().Update();
}
