// The table of tagged states. It has no lock: states are set and re-sent by
// the main thread only.
#include "common/ap/log/ap_log_state.h"

#include <algorithm>
#include <cstring>

namespace {
struct STATE_TABLE {
  std::vector<apLOG_STATE> entries;
  uint32_t generation = 0;
};
STATE_TABLE *g_states = nullptr;

void WriteValue(apLOGGER &logger, apLOG_MESSAGE &m, const apLOG_VALUE &v) {
  switch (v.kind) {
    case apLOG_VALUE::kInt: apLogWriteArgInt(logger, m, v.i, apLOG_ARG_INT); break;
    case apLOG_VALUE::kInt64: apLogWriteArgInt64(logger, m, v.i64, apLOG_ARG_INT64); break;
    case apLOG_VALUE::kFloat: apLogWriteArgFloat(logger, m, v.f, apLOG_ARG_FLOAT); break;
    default: apLogWriteArgString(logger, m, v.text.c_str(), apLOG_ARG_STRING); break;
  }
}

void Record(int32_t id, const char *tag, const apLOG_VALUE &value) {
  if (!g_states) return;
  int index = apLogUpsertState(tag);
  apLOG_STATE &s = g_states->entries[index];
  s.logCallId = id;
  if (s.values.empty()) s.values.push_back(value);
  else s.values[0] = value;
}

bool Wanted(int32_t id) { return apGetLogger().IsLogCallEnabled(id); }

void LogOne(int32_t id, const apLOG_VALUE &v) {
  apLOGGER &logger = apGetLogger();
  apLOG_MESSAGE m = logger.BeginMessage(id);
  WriteValue(logger, m, v);
  logger.EndMessage(m);
}
}  // namespace

void apLogCreateStateTable() {
  delete g_states;
  g_states = new STATE_TABLE;
}

void apLogDestroyStateTable() {
  delete g_states;
  g_states = nullptr;
}

int apLogUpsertState(const char *tag) {
  if (!g_states) apLogCreateStateTable();
  std::string key(tag ? tag : "");
  auto &e = g_states->entries;
  auto it = std::lower_bound(e.begin(), e.end(), key, [](const apLOG_STATE &s, const std::string &k) {
    return strcmp(s.tag.c_str(), k.c_str()) < 0;
  });
  if (it != e.end() && it->tag == key) return static_cast<int>(it - e.begin());
  apLOG_STATE s;
  s.tag = key;
  it = e.insert(it, std::move(s));
  return static_cast<int>(it - e.begin());
}

void apLogSetState(int32_t id, const char *tag, const char *value) {
  if (!Wanted(id)) return;
  apGetLogger().LogStr(id, value ? value : "");
  apLOG_VALUE v;
  v.kind = apLOG_VALUE::kText;
  v.text = value ? value : "";
  Record(id, tag, v);
}

// A number state: logged as the call's one argument, then recorded.
template <class T>
static void SetNumberState(int32_t id, const char *tag, int32_t kind, T apLOG_VALUE::*field, T value) {
  if (!Wanted(id)) return;
  apLOG_VALUE v;
  v.kind = kind;
  v.*field = value;
  LogOne(id, v);
  Record(id, tag, v);
}

void apLogSetState(int32_t id, const char *tag, int64_t value) {
  SetNumberState(id, tag, apLOG_VALUE::kInt64, &apLOG_VALUE::i64, value);
}

void apLogSetState(int32_t id, const char *tag, int32_t value) {
  SetNumberState(id, tag, apLOG_VALUE::kInt, &apLOG_VALUE::i, value);
}

void apLOG_STATE::Emit() const {
  apLOGGER &logger = apGetLogger();
  if (!logger.IsLogCallEnabled(logCallId)) return;
  apLOG_MESSAGE m = logger.BeginMessage(logCallId);
  for (const apLOG_VALUE &v : values) WriteValue(logger, m, v);
  logger.EndMessage(m);
}

void apLogResendStates() {
  if (!g_states) return;
  ++g_states->generation;
  for (const apLOG_STATE &s : g_states->entries) s.Emit();
}

void apLogClearStates() {
  if (g_states) g_states->entries.clear();
}

const std::vector<apLOG_STATE> *apLogStates() { return g_states ? &g_states->entries : nullptr; }
uint32_t apLogStateGeneration() { return g_states ? g_states->generation : 0; }
