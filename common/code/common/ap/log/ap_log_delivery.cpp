// The handler base and its delivery loop, logger filters, and the registry
// of handler factories.
#include "common/ap/log/ap_log_delivery.h"

#include <cstring>
#include <map>
#include <mutex>

#include "common/ap/log/ap_log_record.h"

// ---------------------------------------------------------------------------
// Handlers
// ---------------------------------------------------------------------------

bool LogHandler::Takes(const uint8_t *record) const {
  uint32_t mask;
  memcpy(&mask, record + 4, 4);
  return (mask & bit) != 0;
}

apLOG_OUTPUT_HANDLER::apLOG_OUTPUT_HANDLER(const char *typeName, int deliveryMode, apLOG_FORMATTER *formatter)
    : LogHandler(typeName), deliveryMode(deliveryMode), formatter(formatter) {}

apLOG_OUTPUT_HANDLER::~apLOG_OUTPUT_HANDLER() {
  delete output;
  delete formatter;
}

void apLOG_OUTPUT_HANDLER::Process(apLOGGER &logger, const apLOG_UPDATE_BATCH &batch) {
  if (!formatter || !output) return;
  bool batchOpen = false;
  auto endBatch = [&]() {
    formatter->EndBatch();
    output->Flush();
    batchOpen = false;
  };
  if (deliveryMode == kGlobalOrder) {
    for (const uint8_t *r : batch.records) {
      if (!Takes(r)) continue;
      if (!batchOpen) {
        formatter->SetOutput(output);
        batchOpen = true;
      }
      apLOG_RECORD_READER reader(logger, r);
      if (!formatter->Format(logger, reader)) endBatch();
    }
    if (batchOpen) endBatch();
    return;
  }
  for (const apLOG_TAKEN_CHAIN &chain : batch.chains) {
    bool threadOpen = false;
    for (const uint8_t *r : chain.records) {
      if (!Takes(r)) continue;
      apLOG_RECORD_READER reader(logger, r);
      if (!batchOpen) {
        formatter->SetOutput(output);
        batchOpen = true;
      }
      if (!threadOpen) {
        formatter->BeginThread(reader);
        threadOpen = true;
      }
      if (!formatter->Format(logger, reader)) {
        formatter->EndThread();
        threadOpen = false;
        endBatch();
      }
    }
    if (threadOpen) formatter->EndThread();
  }
  if (batchOpen) endBatch();
}

// ---------------------------------------------------------------------------
// Loggers
// ---------------------------------------------------------------------------

bool apLogCategoryTakes(const std::string &entry, const char *category, size_t length) {
  if (entry.empty()) return true;
  if (entry.size() > length) return false;
  if (memcmp(entry.data(), category, entry.size()) != 0) return false;
  return entry.size() == length || category[entry.size()] == '/';
}

bool apLOG_LOGGER::Accepts(const char *category, size_t length) const {
  bool taken = false;
  for (const std::string &c : categories)
    if (apLogCategoryTakes(c, category, length)) {
      taken = true;
      break;
    }
  if (!taken) return false;
  for (const std::string &x : excludes)
    if (apLogCategoryTakes(x, category, length)) return false;
  return true;
}

void apLOG_LOGGER::Match(int32_t messageLevel, const char *category, size_t length, uint32_t &mask) const {
  if (!enable || messageLevel < level) return;
  if (!Accepts(category, length)) return;
  for (const LogHandler *h : handlers) mask |= h->bit;
}

// ---------------------------------------------------------------------------
// Factories
// ---------------------------------------------------------------------------

namespace {
struct FACTORIES {
  std::mutex lock;
  std::map<std::string, apLOG_HANDLER_FACTORY> map;
};
FACTORIES &Factories() {
  static FACTORIES *f = new FACTORIES;
  return *f;
}
}  // namespace

void apLogRegisterHandlerFactory(const char *typeName, apLOG_HANDLER_FACTORY factory) {
  FACTORIES &f = Factories();
  std::lock_guard<std::mutex> hold(f.lock);
  f.map[typeName ? typeName : ""] = std::move(factory);
}

const apLOG_HANDLER_FACTORY *apLogFindHandlerFactory(const char *typeName) {
  FACTORIES &f = Factories();
  std::lock_guard<std::mutex> hold(f.lock);
  auto it = f.map.find(typeName ? typeName : "");
  return it == f.map.end() ? nullptr : &it->second;
}
