// The logger object: clock, log-call registration with its format check,
// categories, handlers, loggers, masks and shutdown. Blocks and delivery live
// in ap_log_block.cpp.
#include "common/ap/log/ap_logger.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "common/ap/log/ap_log.h"
#include "common/ap/log/ap_log_format.h"
#include "common/ap/log/ap_log_handler.h"
#include "platform/os/plat_os.h"

// ---------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------

namespace {
const char *const kLevelNames[] = {nullptr, "trace", "debug", "message", "warning", "error", "critical"};
const char *const kLevelAbbrevs[] = {"", "trc", "dbg", "msg", "wrn", "err", "crt"};
const char *const kArgTypeNames[] = {"bool", "char", "int", "INT64", "float", "double", "char*", "undefined"};
}  // namespace

const char *apLogLevelName(int32_t level) { return (level >= 1 && level <= 6) ? kLevelNames[level] : nullptr; }
const char *apLogLevelAbbrev(int32_t level) { return (level >= 1 && level <= 6) ? kLevelAbbrevs[level] : ""; }
int32_t apLogLevelFromName(const char *name) {
  if (!name) return 0;
  for (int32_t l = 1; l <= 6; ++l)
    if (strcmp(name, kLevelNames[l]) == 0) return l;
  return 0;
}
const char *apLogArgTypeName(int32_t code) { return (code >= 0 && code <= 7) ? kArgTypeNames[code] : "undefined"; }

bool apLOG_CALL::AddArgType(int32_t code) {
  if (argCount >= apLOG_MAX_ARGS) return false;
  argTypes[argCount++] = code;
  return true;
}

// ---------------------------------------------------------------------------
// Private tables
// ---------------------------------------------------------------------------

struct apLOGGER::CALL_MAP {
  struct KEY {
    int32_t level;
    int32_t category;
    std::string tag;
    std::string format;
    bool operator==(const KEY &o) const {
      return level == o.level && category == o.category && tag == o.tag && format == o.format;
    }
  };
  struct HASH {
    size_t operator()(const KEY &k) const {
      size_t h = std::hash<std::string>()(k.format);
      h ^= std::hash<std::string>()(k.tag) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
      h ^= static_cast<size_t>(k.level) * 31u + static_cast<size_t>(k.category) * 1000003u;
      return h;
    }
  };
  std::mutex lock;
  std::unordered_map<KEY, int32_t, HASH> map;
  CALL_MAP() { map.reserve(8192); }
};

struct apLOGGER::CATEGORIES {
  std::mutex lock;
  std::unordered_map<std::string, int32_t> map;
  int32_t next = 0;
};

apLOGGER::apLOGGER() : callMap_(new CALL_MAP), categories_(new CATEGORIES) {
  startTick_ = Tick();
  startTime_ = static_cast<int64_t>(platUtcTimeMs());
  apLogInstallHooks();
}

apLOGGER::~apLOGGER() {
  Clear();
  for (int32_t i = 0; i < categories_->next; ++i) delete[] categoryTexts_.Get(i);
  for (apLOG_PLUGIN *p : plugins_) delete p;
  plugins_.clear();
  for (apLOG_WRITER *w : writers_) delete w;
  writers_.clear();
  delete callMap_;
  delete categories_;
}

uint32_t apLOGGER::Tick() { return static_cast<uint32_t>(platMonotonicNs() / 1000000u); }

apLOGGER &apGetLogger() {
  static apLOGGER logger;
  return logger;
}

// ---------------------------------------------------------------------------
// Categories
// ---------------------------------------------------------------------------

int32_t apLOGGER::GetCategoryId(const char *category) {
  std::string key(category ? category : "");
  std::lock_guard<std::mutex> hold(categories_->lock);
  auto it = categories_->map.find(key);
  if (it != categories_->map.end()) return it->second;
  int32_t index = categories_->next;
  char *text = new char[key.size() + 1];
  memcpy(text, key.c_str(), key.size() + 1);
  if (!categoryTexts_.Set(index, text)) {
    delete[] text;
    return -1;
  }
  categories_->map.emplace(std::move(key), index);
  categories_->next = index + 1;
  return index;
}

const char *apLOGGER::GetCategoryText(int32_t index) const {
  const char *t = categoryTexts_.Get(index);
  return t ? t : "";
}

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

apLOG_CALL *apLOGGER::CreateLogCall(int32_t level, const char *category, const char *tag, const char *format) {
  apLOG_CALL *call = new apLOG_CALL;
  call->level = level;
  call->category = GetCategoryId(category);
  call->tag = tag ? tag : "";
  call->format = format ? format : "";
  return call;
}

void apLOGGER::ReportFormatFailure(const std::string &checkerText, const std::string &format) {
  int32_t level = crashOnInvalidLogFormat ? apLOG_LEVEL_CRITICAL : apLOG_LEVEL_ERROR;
  const char *fmt = "Log format checking has failed. %s. Full log str: '%s'";
  if (!apLogIsInitialized()) {
    apLogBeforeInit(0, level, "log", "", fmt, checkerText.c_str(), format.c_str());
    return;
  }
  // The report is an ordinary call with two texts; its own format is sound,
  // so registering it cannot come back here.
  apLOG_CALL *call = CreateLogCall(level, "log", "", fmt);
  call->AddArgType(apLOG_ARG_STRING);
  call->AddArgType(apLOG_ARG_STRING);
  int32_t id = RegisterLogCall(call);
  if (!IsLogCallEnabled(id)) return;
  apLOG_MESSAGE m = BeginMessage(id);
  apLogWriteArgString(*this, m, checkerText.c_str(), apLOG_ARG_STRING);
  apLogWriteArgString(*this, m, format.c_str(), apLOG_ARG_STRING);
  EndMessage(m);
}

int32_t apLOGGER::RegisterLogCall(apLOG_CALL *call) {
  if (!call) return apLOG_INVALID_ID;
  std::string err;
  if (!apLogCheckFormat(call->format.c_str(), call->argTypes, call->argCount, err)) {
    std::string format = call->format;
    delete call;
    ReportFormatFailure(err, format);
    return apLOG_INVALID_ID;
  }
  RecomputeMask(call);

  CALL_MAP::KEY key{call->level, call->category, call->tag, call->format};
  std::lock_guard<std::mutex> hold(callMap_->lock);
  auto it = callMap_->map.find(key);
  if (it != callMap_->map.end()) {
    delete call;
    return it->second;
  }
  int32_t id = callCount_.load(std::memory_order_relaxed);
  if (!calls_.Set(id, call)) {
    delete call;
    return apLOG_INVALID_ID;
  }
  callMap_->map.emplace(std::move(key), id);
  callCount_.store(id + 1, std::memory_order_release);
  return id;
}

// ---------------------------------------------------------------------------
// Handlers, loggers, masks
// ---------------------------------------------------------------------------

bool apLOGGER::AddHandler(const char *name, LogHandler *handler, std::string *error) {
  if (!handler) return false;
  std::lock_guard<std::recursive_mutex> hold(updateLock_);
  // Every handler keeps a bit of its own: with all 32 in use a new one is
  // refused rather than made to share a bit and receive another's records.
  if (usedBits_ == 0xFFFFFFFFu) {
    if (error) *error += "no free handler bit: at most 32 handlers";
    delete handler;
    return false;
  }
  uint32_t bit = 1;
  while (usedBits_ & bit) bit <<= 1;
  usedBits_ |= bit;
  handler->bit = bit;
  for (auto &entry : handlers_) {
    // A handler displaced from its name keeps running under an empty name:
    // loggers may still point at it and its bit stays in their masks.
    if (entry.first == (name ? name : "")) entry.first.clear();
  }
  handlers_.emplace_back(name ? name : "", handler);
  return true;
}

LogHandler *apLOGGER::FindHandler(const char *name) const {
  if (!name || !*name) return nullptr;
  for (const auto &entry : handlers_)
    if (entry.first == name) return entry.second;
  return nullptr;
}

void apLOGGER::AddLogger(apLOG_LOGGER *logger) {
  std::lock_guard<std::recursive_mutex> hold(updateLock_);
  loggers_.push_back(logger);
}

void apLOGGER::AddPlugin(apLOG_PLUGIN *plugin) {
  std::lock_guard<std::recursive_mutex> hold(updateLock_);
  plugins_.push_back(plugin);
}

void apLOGGER::RunPlugins() {
  for (apLOG_PLUGIN *p : plugins_) p->Run();
}

void apLOGGER::RecomputeMask(apLOG_CALL *call) {
  std::lock_guard<std::recursive_mutex> hold(updateLock_);
  uint32_t mask = 0;
  const char *category = GetCategoryText(call->category);
  size_t length = strlen(category);
  for (const apLOG_LOGGER *l : loggers_) l->Match(call->level, category, length, mask);
  call->SetMask(mask);
}

void apLOGGER::RecomputeAllMasks() {
  std::lock_guard<std::recursive_mutex> hold(updateLock_);
  int32_t n = LogCallCount();
  for (int32_t id = 0; id < n; ++id)
    if (apLOG_CALL *c = calls_.Get(id)) RecomputeMask(c);
}

void apLOGGER::Clear() {
  __atomic_store_n(&apLogInitializedFlag, false, __ATOMIC_RELEASE);
  // Sites re-register after a restart instead of trusting ids of freed calls.
  __atomic_add_fetch(&apLogGeneration, 1, __ATOMIC_ACQ_REL);
  std::lock_guard<std::recursive_mutex> hold(updateLock_);
  // Pending records name calls that are about to be freed; delivering them
  // later against new calls with the same ids would misread their bytes.
  DiscardPending();
  // The count belongs to the run that is ending.
  dropped_.store(0, std::memory_order_relaxed);
  for (auto &entry : handlers_) delete entry.second;
  handlers_.clear();
  usedBits_ = 0;
  for (apLOG_LOGGER *l : loggers_) delete l;
  loggers_.clear();
  std::lock_guard<std::mutex> holdCalls(callMap_->lock);
  int32_t n = callCount_.load(std::memory_order_relaxed);
  for (int32_t id = 0; id < n; ++id) {
    apLOG_CALL *c = calls_.Get(id);
    calls_.Set(id, nullptr);
    delete c;
  }
  callCount_.store(0, std::memory_order_release);
  callMap_->map.clear();
}
