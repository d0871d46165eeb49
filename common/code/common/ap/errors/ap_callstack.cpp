// Call-stack capture, frame lines and trimming.
#include "common/ap/errors/ap_callstack.h"

#include "platform/crash/plat_crash.h"
#include "platform/crash/plat_crash_stack.h"

#include <atomic>
#include <cctype>
#include <cstring>

namespace {

std::atomic<platCRASH_CONTEXT *> s_exceptionInfo{nullptr};
std::atomic<bool> s_symInit{false};
std::atomic<bool> s_symModules{false};

// The error machinery's own frames. Source names serve builds that carry
// line information; function names serve the dynamic symbols dladdr reads.
const char *const kInnerPatterns[] = {
    "ap_assert.cpp",    "ap_gpf_pc.cpp",    "apAssertHandler",  "apRaiseError",      "apERROR_PROCESSOR::",
    "apProcessException", "apFatalPath",    "apAssertPath",     "apFatalError",      "apAssertFailed",
    "apCrashStop",      "apCallstackGet",   "apCallstackCapture", "apErrorLogCollect", "apResolveCallstackSection",
};
const char *const kOuterPatterns[] = {" winmain ", " main "};

bool ContainsNoCase(const dsSTRING &text, const char *pattern) {
  return text.Find(dsSTRING_REF(pattern), 0, true) >= 0;
}

bool ContainsAny(const dsSTRING &text, const char *const *patterns, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (ContainsNoCase(text, patterns[i])) return true;
  return false;
}

}  // namespace

void apGpfSetExceptionInfo(platCRASH_CONTEXT *info) { s_exceptionInfo.store(info); }
platCRASH_CONTEXT *apGpfGetExceptionInfo() { return s_exceptionInfo.load(); }

bool apCallstackSymbolsInit(int32_t mode) {
  s_symInit.store(true);
  if (mode & apCALLSTACK_SYMBOLS_ALL_MODULES) s_symModules.store(true);
  return true;
}

bool apCallstackCapture(dsARRAY<uint64_t> &frames, uint32_t maxFrames) {
  if (!apCallstackSymbolsInit(apCALLSTACK_SYMBOLS_ALL_MODULES)) return false;
  frames.Reserve(frames.Length() + 128);
  int32_t limit = maxFrames > static_cast<uint32_t>(platCRASH_MAX_FRAMES) ? platCRASH_MAX_FRAMES
                                                                          : static_cast<int32_t>(maxFrames);
  if (platCRASH_CONTEXT *info = apGpfGetExceptionInfo()) {
    for (int32_t i = 0; i < info->frameCount && i < limit; ++i) frames.Add(info->frames[i]);
    return true;
  }
  uint64_t raw[platCRASH_MAX_FRAMES];
  int32_t n = platCaptureStack(raw, limit, 1);
  for (int32_t i = 0; i < n; ++i) frames.Add(raw[i]);
  return true;
}

dsSTRING apCallstackFormat(uint64_t address) {
  dsSTRING line = dsSTRING::Format("0x%016llX", static_cast<unsigned long long>(address));
  platSYMBOL symbol;
  if (!platSymbolize(address, &symbol)) {
    line += dsSTRING::Format("Symbol lookup failed: %s (%d)", "no loaded module holds this address", 0);
    return line;
  }
  // No line information is read here: the module offset takes the file's
  // place, which is what addr2line needs offline.
  line += dsSTRING::Format(" # %s # %s+0x%llX # ", symbol.function[0] ? symbol.function : "??", platBaseName(symbol.module),
              static_cast<unsigned long long>(symbol.moduleOffset));
  return line;
}

bool apCallstackFormat(const dsARRAY<uint64_t> &addresses, dsARRAY<dsSTRING> &lines) {
  for (uint64_t address : addresses) lines.Add(apCallstackFormat(address));
  return true;
}

void apCallstackTrim(dsARRAY<dsSTRING> &lines, const char *const *innerPatterns, int32_t innerCount,
                     const char *const *outerPatterns, int32_t outerCount) {
  for (int32_t i = lines.Length() - 1; i >= 0; --i) {
    if (!ContainsAny(lines[i], innerPatterns, innerCount)) continue;
    for (int32_t k = i; k >= 0; --k) lines.RemoveAt(k);
    break;
  }
  for (int32_t i = 0; i < lines.Length(); ++i) {
    if (!ContainsAny(lines[i], outerPatterns, outerCount)) continue;
    while (lines.Length() > i + 1) lines.RemoveAt(lines.Length() - 1);
    break;
  }
}

void apCallstackDefaultPatterns(const char *const **inner, int32_t *innerCount, const char *const **outer,
                                int32_t *outerCount) {
  *inner = kInnerPatterns;
  *innerCount = static_cast<int32_t>(sizeof(kInnerPatterns) / sizeof(kInnerPatterns[0]));
  *outer = kOuterPatterns;
  *outerCount = static_cast<int32_t>(sizeof(kOuterPatterns) / sizeof(kOuterPatterns[0]));
}

bool apCallstackGet(dsARRAY<dsSTRING> &lines) {
  dsARRAY<uint64_t> frames;
  if (!apCallstackCapture(frames, apCALLSTACK_NO_LIMIT)) return false;
  dsARRAY<dsSTRING> formatted;
  apCallstackFormat(frames, formatted);
  const char *const *inner, *const *outer;
  int32_t innerCount, outerCount;
  apCallstackDefaultPatterns(&inner, &innerCount, &outer, &outerCount);
  apCallstackTrim(formatted, inner, innerCount, outer, outerCount);
  for (const dsSTRING &line : formatted) lines.Add(line);
  return true;
}
