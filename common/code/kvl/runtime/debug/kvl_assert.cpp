// Script assertions, reported once per call stack, and the script call
// stack sections of error reports.
#include "kvl/runtime/debug/kvl_assert.h"

#include <cstring>
#include <mutex>

#include "common/ap/errors/ap_error_entry.h"
#include "common/ap/log/ap_log.h"
#include "common/ap/threads/ap_thread.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_system.h"

namespace {

// Assertions are reported from the thread that runs scripts; these lists
// are not locked.
dsARRAY<uint32_t> &ReportedStacks() {
  static dsARRAY<uint32_t> list;
  return list;
}
dsARRAY<kvlASSERT_HANDLER> &Handlers() {
  static dsARRAY<kvlASSERT_HANDLER> list;
  return list;
}
dsARRAY<kvlASSERT_CONTEXT_PROVIDER> &Providers() {
  static dsARRAY<kvlASSERT_CONTEXT_PROVIDER> list;
  return list;
}

}  // namespace

bool kvlCallstackIsNew(const char *callstackText) {
  const uint32_t crc = apLogCrc32(0, callstackText, std::strlen(callstackText));
  dsARRAY<uint32_t> &list = ReportedStacks();
  int32_t low = 0, high = list.Length();
  while (low < high) {
    const int32_t mid = (low + high) / 2;
    if (list[mid] < crc) low = mid + 1;
    else high = mid;
  }
  if (low < list.Length() && list[low] == crc) return false;
  list.Insert(low, crc);
  return true;
}

void kvlAddAssertHandler(kvlASSERT_HANDLER handler) { Handlers().Add(handler); }
void kvlAddAssertContextProvider(kvlASSERT_CONTEXT_PROVIDER provider) { Providers().Add(provider); }

void kvlResetAssertions() {
  ReportedStacks().Free();
  Handlers().Free();
  Providers().Free();
}

bool kvlResolveCurrentCallStack(const kvlSYSTEM *system, kvlRESOLVED_CALLSTACK &out) {
  const kvlCONTEXT *context = system ? system->GetCurrentContext() : nullptr;
  if (!context || !system->IsOwnerThread()) return false;
  dsARRAY<kvlCALL_SITE> sites;
  context->GetCallStack(sites);
  kvlPDB_READER_REF reader = system->OpenDebugReader();
  kvlPdbResolveCallStack(reader.Get(), sites, out);
  return true;
}

void kvlNotifyAssertion(const char *message) {
  if (Handlers().IsEmpty()) return;
  dsARRAY<kvlASSERT_PAIR> pairs;
  for (kvlASSERT_CONTEXT_PROVIDER provider : Providers()) provider(pairs);
  kvlRESOLVED_CALLSTACK resolved;
  dsARRAY<dsSTRING> lines;
  if (kvlResolveCurrentCallStack(kvlGetSystem(), resolved)) lines = kvlPdbFormatCallStack(resolved);
  for (kvlASSERT_HANDLER handler : Handlers()) handler(message, lines, pairs);
}

void kvlCONTEXT::AssertFailed(const dsSTRING &message) {
  dsSTRING stack;
  PrintCallStack(stack);
  if (!kvlCallstackIsNew(stack.CStr())) return;
  const int32_t room = 4095 - message.Length();
  if (stack.Length() >= room) {
    const int32_t keep = room - 13 > 0 ? room - 13 : 0;
    stack = dsSTRING::Format("%s...Truncated", dsSTRING(stack.CStr(), keep).CStr());
  }
  apLOG(apLOG_LEVEL_ERROR, "kvl/errors", "KVL assertion failed: %s\nCallstack:\n%s", message.CStr(), stack.CStr());
  kvlNotifyAssertion(message.CStr());
}

// ---------------------------------------------------------------------------
// Error-report sections
// ---------------------------------------------------------------------------

namespace {

// The call stack resolved once per report and thread: the text and the JSON
// section of one report share it through the report's scratch table.
class RESOLVED_STACK final : public apERROR_LOG_SCRATCH_OBJECT {
public:
  bool valid = false;
  kvlRESOLVED_CALLSTACK stack;
};

class CALLSTACK_SOURCE final : public apERROR_LOG_SOURCE {
public:
  explicit CALLSTACK_SOURCE(bool jsonForm) : json(jsonForm) {}
  void Write(apERROR_LOG_SCRATCH &scratch, dsARRAY<dsSTRING> &lines) override {
    const dsSTRING name = dsSTRING::Format("RESOLVED_CALLSTACK_%u", osGetCurrentThreadId());
    auto *resolved = static_cast<RESOLVED_STACK *>(scratch.Get(name.CStr()));
    if (!resolved) {
      resolved = new RESOLVED_STACK();
      resolved->valid = kvlResolveCurrentCallStack(kvlGetSystem(), resolved->stack);
      scratch.Set(name.CStr(), resolved);
    }
    if (!resolved->valid) return;
    dsARRAY<dsSTRING> out =
        json ? kvlPdbFormatCallStackJson(resolved->stack) : kvlPdbFormatCallStack(resolved->stack);
    for (const dsSTRING &line : out) lines.Add(line);
  }
  dsSTRING GetTitle() const override { return dsSTRING(json ? "kvl callstack JSON" : "kvl callstack"); }
  dsSTRING GetKey() const override { return dsSTRING(json ? "callstack_kvl" : ""); }
  int32_t GetFlags() const override { return json ? 8 : 7; }

private:
  bool json;
};

}  // namespace

void kvlRegisterCallstackSources() {
  static std::once_flag once;
  std::call_once(once, [] {
    apErrorLogAddSource("kvl callstack", new CALLSTACK_SOURCE(false));
    apErrorLogAddSource("kvl callstack JSON", new CALLSTACK_SOURCE(true));
  });
}
