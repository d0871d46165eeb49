// Fuzzes the crash dump reader (the crash reporter's side): hostile text in a
// file read as "CrashDump.dmp". The fields a dump takes from the crash context
// (signal, code, thread, addresses, reason, comment, the user stream) are
// written again by the dump writer and must read back the same.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/crash/plat_crash.h"
#include "platform/crash/plat_crash_dump.h"

namespace {

#define CHECK(cond)                                                                    \
  do {                                                                                 \
    if (!(cond)) {                                                                     \
      fprintf(stderr, "fuzz invariant failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
      abort();                                                                         \
    }                                                                                  \
  } while (0)

const std::string &Folder() {
  // Never destroyed: removed at exit, after static destructors.
  static const std::string *folder = [] {
    char name[] = "/tmp/qdm_fuzz_dump_XXXXXX";
    if (!mkdtemp(name)) abort();
    atexit([] {
      for (const char *file : {"/in.dmp", "/out.dmp"}) unlink((Folder() + file).c_str());
      rmdir(Folder().c_str());
    });
    return new std::string(name);
  }();
  return *folder;
}

bool WriteFile(const std::string &path, const uint8_t *data, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = write(fd, data, size) == ssize_t(size);
  return close(fd) == 0 && ok;
}

// Text as a C string sees it: up to its first NUL.
std::string CText(const std::string &text, size_t limit) {
  std::string out(text.c_str());
  return out.size() > limit ? out.substr(0, limit) : out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::string in = Folder() + "/in.dmp", out = Folder() + "/out.dmp";
  CHECK(WriteFile(in, data, size));
  platCRASH_DUMP dump;
  std::string error;
  if (!platReadCrashDump(in.c_str(), &dump, &error)) {
    CHECK(!error.empty());
    return 0;
  }

  platCRASH_CONTEXT context;
  context.signal = dump.signal;
  context.code = dump.code;
  context.threadId = dump.threadId;
  context.faultAddress = dump.faultAddress;
  context.pc = dump.pc;
  const std::string reason = CText(dump.reason, sizeof(context.reason) - 1);
  memcpy(context.reason, reason.c_str(), reason.size() + 1);
  const std::string comment = CText(dump.comment, std::string::npos);
  const bool hasUser = !dump.userStreams.empty();
  const uint32_t userType = hasUser ? dump.userStreams[0].first : 0;
  const std::vector<uint8_t> user = hasUser ? dump.userStreams[0].second : std::vector<uint8_t>();
  // An empty stream is still a record: its pointer must not be null.
  static const uint8_t kNone = 0;
  const uint8_t *userBytes = user.empty() ? &kNone : user.data();
  int32_t systemError = 0;
  CHECK(platWriteCrashDump(out.c_str(), context, comment.c_str(), &systemError, userType, hasUser ? userBytes : nullptr,
                           int32_t(user.size())));

  platCRASH_DUMP back;
  CHECK(platReadCrashDump(out.c_str(), &back, &error));
  CHECK(back.complete);
  CHECK(back.signal == dump.signal && back.code == dump.code && back.threadId == dump.threadId);
  CHECK(back.faultAddress == dump.faultAddress && back.pc == dump.pc);
  CHECK(back.reason == reason);
  CHECK(back.comment == comment);
  CHECK(back.userStreams.size() == (hasUser ? 1u : 0u));
  if (hasUser) CHECK(back.userStreams[0].first == userType && back.userStreams[0].second == user);
  return 0;
}
