// Stack capture through the unwinder and symbols through dladdr.
#include "platform/crash/plat_crash_stack.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <unwind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct WALK {
  uint64_t *out;
  int32_t max;
  int32_t skip;
  int32_t count;
};

_Unwind_Reason_Code WalkOne(struct _Unwind_Context *context, void *arg) {
  WALK *walk = static_cast<WALK *>(arg);
  int beforeInstruction = 0;
  uint64_t ip = static_cast<uint64_t>(_Unwind_GetIPInfo(context, &beforeInstruction));
  if (ip == 0) return _URC_END_OF_STACK;
  if (walk->skip > 0) {
    --walk->skip;
    return _URC_NO_REASON;
  }
  if (walk->count >= walk->max) return _URC_END_OF_STACK;
  walk->out[walk->count++] = ip;
  return _URC_NO_REASON;
}

void CopyText(char *out, size_t size, const char *text) {
  if (!size) return;
  size_t n = text ? std::strlen(text) : 0;
  if (n >= size) n = size - 1;
  if (n) std::memcpy(out, text, n);
  out[n] = '\0';
}

}  // namespace

int32_t platCaptureStack(uint64_t *out, int32_t max, int32_t skip) {
  if (!out || max <= 0) return 0;
  // One more than asked: this function's own frame.
  WALK walk{out, max, skip + 1, 0};
  _Unwind_Backtrace(WalkOne, &walk);
  return walk.count;
}

bool platSymbolizeRaw(uint64_t address, platSYMBOL *out) {
  *out = platSYMBOL();
  Dl_info info;
  std::memset(&info, 0, sizeof(info));
  if (!dladdr(reinterpret_cast<void *>(address), &info) || !info.dli_fbase) return false;
  out->found = true;
  CopyText(out->module, sizeof(out->module), info.dli_fname);
  out->moduleBase = reinterpret_cast<uint64_t>(info.dli_fbase);
  out->moduleOffset = address - out->moduleBase;
  if (info.dli_sname && info.dli_saddr) {
    CopyText(out->function, sizeof(out->function), info.dli_sname);
    out->functionOffset = address - reinterpret_cast<uint64_t>(info.dli_saddr);
  }
  return true;
}

std::string platDemangle(const char *symbol) {
  if (!symbol) return std::string();
  int status = -1;
  char *demangled = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
  std::string text = status == 0 && demangled ? demangled : symbol;
  std::free(demangled);
  return text;
}

bool platSymbolize(uint64_t address, platSYMBOL *out) {
  if (!platSymbolizeRaw(address, out)) return false;
  if (out->function[0]) CopyText(out->function, sizeof(out->function), platDemangle(out->function).c_str());
  return true;
}

const char *platBaseName(const char *path) {
  if (!path) return "";
  const char *slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}
