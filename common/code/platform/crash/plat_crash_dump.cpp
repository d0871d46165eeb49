// Writing and reading "CrashDump.dmp", our own dump format.
#include "platform/crash/plat_crash_dump.h"

#include "platform/crash/plat_crash.h"
#include "platform/crash/plat_crash_modules.h"
#include "platform/crash/plat_crash_stack.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

// Buffered writes straight to the descriptor: the writer runs inside a
// signal handler and keeps away from stdio's locks.
struct WRITER {
  int fd;
  bool failed;
  int savedErrno;
  char buffer[8192];
  size_t used;

  void Flush() {
    size_t done = 0;
    while (done < used && !failed) {
      ssize_t n = write(fd, buffer + done, used - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed = true;
        savedErrno = errno;
        break;
      }
      done += static_cast<size_t>(n);
    }
    used = 0;
  }
  void Put(const char *text, size_t n) {
    while (n) {
      if (used == sizeof(buffer)) Flush();
      size_t take = sizeof(buffer) - used < n ? sizeof(buffer) - used : n;
      std::memcpy(buffer + used, text, take);
      used += take;
      text += take;
      n -= take;
    }
  }
  void Printf(const char *format, ...) __attribute__((format(printf, 2, 3))) {
    char line[1600];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (n < 0) return;
    Put(line, static_cast<size_t>(n) < sizeof(line) ? static_cast<size_t>(n) : sizeof(line) - 1);
  }
  // Free text on one line: line breaks and backslashes escaped.
  void Escaped(const char *text) {
    for (const char *p = text ? text : ""; *p; ++p) {
      if (*p == '\n') Put("\\n", 2);
      else if (*p == '\r') Put("\\r", 2);
      else if (*p == '\\') Put("\\\\", 2);
      else Put(p, 1);
    }
  }
};

bool WriteModule(void *arg, const platMODULE_INFO &module) {
  WRITER *w = static_cast<WRITER *>(arg);
  w->Printf("module 0x%016llX 0x%llX ", static_cast<unsigned long long>(module.base),
            static_cast<unsigned long long>(module.size));
  w->Escaped(module.path);
  w->Put("\n", 1);
  return true;
}

bool WriteThread(void *arg, int32_t id, const char *name) {
  WRITER *w = static_cast<WRITER *>(arg);
  w->Printf("threadname %d ", id);
  w->Escaped(name);
  w->Put("\n", 1);
  return true;
}

void WriteHex(WRITER *w, const uint8_t *bytes, int32_t size) {
  static const char kHex[] = "0123456789ABCDEF";
  for (int32_t i = 0; i < size; ++i) {
    char pair[2] = {kHex[bytes[i] >> 4], kHex[bytes[i] & 15]};
    w->Put(pair, 2);
  }
}

uint64_t StackPointer(const platCRASH_CONTEXT &context) {
  if (!context.hasRegisters) return 0;
  for (int32_t i = 0; i < platCRASH_REGISTER_COUNT; ++i) {
    const char *name = platCrashRegisterName(i);
    if (!std::strcmp(name, "rsp") || !std::strcmp(name, "sp")) return context.registers[i];
  }
  return 0;
}

void WriteStack(WRITER *w, const platCRASH_CONTEXT &context) {
  uint64_t sp = StackPointer(context);
  if (!sp) return;
  // The stack pointer may sit in a guard page (an overflow): read through the
  // kernel, which fails cleanly where a plain read would fault again. Fewer
  // bytes are taken near the top of the stack.
  static uint8_t bytes[platCRASH_DUMP_STACK_BYTES];
  ssize_t got = -1;
  for (size_t want = sizeof(bytes); want >= 256 && got <= 0; want /= 2) {
    struct iovec local = {bytes, want};
    struct iovec remote = {reinterpret_cast<void *>(sp), want};
    got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  }
  if (got <= 0) return;
  w->Printf("stack 0x%016llX ", static_cast<unsigned long long>(sp));
  static const char kHex[] = "0123456789ABCDEF";
  for (ssize_t i = 0; i < got; ++i) {
    char pair[2] = {kHex[bytes[i] >> 4], kHex[bytes[i] & 15]};
    w->Put(pair, 2);
  }
  w->Put("\n", 1);
}

}  // namespace

bool platWriteCrashDump(const char *path, const platCRASH_CONTEXT &context, const char *comment,
                        std::string *error, uint32_t userStreamType, const uint8_t *userStream,
                        int32_t userStreamSize) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  static WRITER w;
  w.fd = fd;
  w.failed = false;
  w.savedErrno = 0;
  w.used = 0;
  w.Printf("QDM crash dump 1\n");
  w.Printf("signal %d %s\n", context.signal, platCrashSignalName(context.signal));
  w.Printf("code %d\n", context.code);
  w.Printf("thread %d\n", context.threadId);
  w.Printf("fault_address 0x%016llX\n", static_cast<unsigned long long>(context.faultAddress));
  w.Printf("pc 0x%016llX\n", static_cast<unsigned long long>(context.pc));
  w.Put("reason ", 7);
  w.Escaped(context.reason);
  w.Put("\ncomment ", 9);
  w.Escaped(comment);
  w.Put("\n", 1);
  if (userStream && userStreamSize >= 0) {
    w.Printf("user_stream %u ", userStreamType);
    WriteHex(&w, userStream, userStreamSize);
    w.Put("\n", 1);
  }
  if (context.hasRegisters)
    for (int32_t i = 0; i < platCRASH_REGISTER_COUNT; ++i)
      w.Printf("register %s 0x%016llX\n", platCrashRegisterName(i), static_cast<unsigned long long>(context.registers[i]));
  for (int32_t i = 0; i < context.frameCount; ++i) {
    platSYMBOL symbol;
    platSymbolize(context.frames[i], &symbol);
    w.Printf("frame 0x%016llX %s+0x%llX ", static_cast<unsigned long long>(context.frames[i]),
             symbol.found ? platBaseName(symbol.module) : "?", static_cast<unsigned long long>(symbol.moduleOffset));
    w.Escaped(symbol.function[0] ? symbol.function : "??");
    w.Put("\n", 1);
  }
  platListThreads(WriteThread, &w);
  platListModules(WriteModule, &w);
  WriteStack(&w, context);
  w.Printf("end\n");
  w.Flush();
  bool ok = !w.failed;
  if (!ok && error) *error = std::strerror(w.savedErrno);
  if (close(fd) != 0 && ok) {
    ok = false;
    if (error) *error = std::strerror(errno);
  }
  return ok;
}

namespace {

std::string Unescape(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      char c = text[++i];
      out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Splits "word rest" at the first blank.
void Split(const std::string &line, std::string &word, std::string &rest) {
  size_t blank = line.find(' ');
  word = line.substr(0, blank);
  rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
}

uint64_t Hex(const std::string &text) { return std::strtoull(text.c_str(), nullptr, 16); }

std::vector<uint8_t> HexBytes(const std::string &hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
  return out;
}

}  // namespace

bool platReadCrashDump(const char *path, platCRASH_DUMP *out, std::string *error) {
  *out = platCRASH_DUMP();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = std::string("cannot open ") + path;
    return false;
  }
  std::string line;
  if (!std::getline(in, line) || line != "QDM crash dump 1") {
    if (error) *error = std::string(path) + " is not a crash dump";
    return false;
  }
  while (std::getline(in, line)) {
    std::string word, rest;
    Split(line, word, rest);
    if (word == "signal") {
      std::string number;
      Split(rest, number, out->signalName);
      out->signal = std::atoi(number.c_str());
    } else if (word == "code") {
      out->code = std::atoi(rest.c_str());
    } else if (word == "thread") {
      out->threadId = std::atoi(rest.c_str());
    } else if (word == "fault_address") {
      out->faultAddress = Hex(rest);
    } else if (word == "pc") {
      out->pc = Hex(rest);
    } else if (word == "reason") {
      out->reason = Unescape(rest);
    } else if (word == "comment") {
      out->comment = Unescape(rest);
    } else if (word == "register") {
      std::string name, value;
      Split(rest, name, value);
      out->registers.emplace_back(name, Hex(value));
    } else if (word == "frame") {
      std::string address, tail, where, function;
      Split(rest, address, tail);
      Split(tail, where, function);
      platCRASH_DUMP::FRAME frame;
      frame.address = Hex(address);
      size_t plus = where.rfind("+0x");
      frame.module = where.substr(0, plus);
      frame.offset = plus == std::string::npos ? 0 : Hex(where.substr(plus + 1));
      frame.function = Unescape(function);
      out->frames.push_back(frame);
    } else if (word == "threadname") {
      std::string id, name;
      Split(rest, id, name);
      out->threads.emplace_back(std::atoi(id.c_str()), Unescape(name));
    } else if (word == "module") {
      std::string base, tail, size, modulePath;
      Split(rest, base, tail);
      Split(tail, size, modulePath);
      out->modules.push_back({Hex(base), Hex(size), Unescape(modulePath)});
    } else if (word == "stack") {
      std::string start, hex;
      Split(rest, start, hex);
      out->stackStart = Hex(start);
      out->stack = HexBytes(hex);
    } else if (word == "user_stream") {
      std::string type, hex;
      Split(rest, type, hex);
      out->userStreams.emplace_back(static_cast<uint32_t>(std::strtoul(type.c_str(), nullptr, 10)), HexBytes(hex));
    } else if (word == "end") {
      out->complete = true;
    }
  }
  return true;
}
