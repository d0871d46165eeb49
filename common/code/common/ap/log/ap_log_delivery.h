// Delivery: what an update hands its records to. Handlers take the records
// of an update and write them somewhere through a formatter and an output;
// loggers decide, per log call, which handlers want it (the handler mask of
// each record); plugins run once at start-up before any handler exists. The
// factory registry turns a "type" name of the "Log" configuration into a
// handler.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/ap/log/ap_logger.h"

class apLOG_RECORD_READER;
class dsJSON;

// LogHandler: base of every handler. bit is its bit in handler masks.
class LogHandler {
public:
  explicit LogHandler(const char *typeName) : typeName(typeName ? typeName : "") {}
  virtual ~LogHandler() = default;

  // Consumes the records of one update that carry this handler's bit.
  virtual void Process(apLOGGER &logger, const apLOG_UPDATE_BATCH &batch) = 0;
  // Whether this handler can serve the entry: its "type" names our type.
  virtual bool IsSameConfig(const dsJSON &entry) const;
  // Adopts a changed entry in place.
  virtual void Reconfigure(const dsJSON &) {}

  bool Takes(const uint8_t *record) const;

  uint32_t bit = 0;
  std::string typeName;
};

// apLOG_FORMATTER: turns records into bytes on an output.
class apLOG_OUTPUT;
class apLOG_FORMATTER {
public:
  virtual ~apLOG_FORMATTER() = default;
  virtual void SetOutput(apLOG_OUTPUT *output) = 0;
  virtual void BeginThread(apLOG_RECORD_READER &reader) = 0;
  // False: the batch must end now.
  virtual bool Format(apLOGGER &logger, apLOG_RECORD_READER &reader) = 0;
  virtual void EndThread() = 0;
  virtual void EndBatch() = 0;
  virtual bool IsSameConfig(const dsJSON &) const { return true; }
  virtual void Configure(const dsJSON &) {}
};

// apLOG_OUTPUT: where a formatter's bytes go.
class apLOG_OUTPUT {
public:
  virtual ~apLOG_OUTPUT() = default;
  virtual void Write(const void *bytes, size_t n) = 0;
  virtual void Flush() = 0;
  virtual bool IsSameConfig(const dsJSON &entry) const = 0;
  virtual void Reconfigure(const dsJSON &) {}
};

// apLOG_OUTPUT_HANDLER: a formatter and an output, fed in global order
// (mode 1) or thread by thread (mode 0). Owns both.
class apLOG_OUTPUT_HANDLER : public LogHandler {
public:
  enum { kThreadByThread = 0, kGlobalOrder = 1 };
  apLOG_OUTPUT_HANDLER(const char *typeName, int deliveryMode, apLOG_FORMATTER *formatter);
  ~apLOG_OUTPUT_HANDLER() override;

  void Process(apLOGGER &logger, const apLOG_UPDATE_BATCH &batch) override;
  bool IsSameConfig(const dsJSON &entry) const override;
  void Reconfigure(const dsJSON &entry) override;

  apLOG_FORMATTER *GetFormatter() const { return formatter; }
  apLOG_OUTPUT *GetOutput() const { return output; }

  bool failed = false;
  std::string errorText;
  int deliveryMode;
  apLOG_FORMATTER *formatter;
  apLOG_OUTPUT *output = nullptr;
};

// apLOG_LOGGER: a named filter from (level, category) to handlers.
class apLOG_LOGGER {
public:
  bool enable = false;
  std::string name;
  int32_t level = 0;
  std::vector<std::string> categories;  // "" takes every category
  std::vector<std::string> excludes;
  std::vector<LogHandler *> handlers;   // not owned

  // ORs into mask the bits of the handlers that want (level, category).
  void Match(int32_t level, const char *category, size_t length, uint32_t &mask) const;
  // The category and exclude test alone.
  bool Accepts(const char *category, size_t length) const;
};

// True when the entry takes the category: "" takes all, otherwise equal
// text or a prefix followed by '/'.
bool apLogCategoryTakes(const std::string &entry, const char *category, size_t length);

// apLOG_PLUGIN: a start-up task of the "Log" section.
class apLOG_PLUGIN {
public:
  virtual ~apLOG_PLUGIN() = default;
  virtual bool Load(const dsJSON &entry, std::string &error) = 0;
  virtual void Run() {}
};

// Factory registry: type name -> (entry, error out) -> handler or null.
using apLOG_HANDLER_FACTORY = std::function<LogHandler *(const dsJSON &entry, std::string &error)>;
void apLogRegisterHandlerFactory(const char *typeName, apLOG_HANDLER_FACTORY factory);
const apLOG_HANDLER_FACTORY *apLogFindHandlerFactory(const char *typeName);
