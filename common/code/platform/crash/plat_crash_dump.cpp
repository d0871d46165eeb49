// Writing and reading "CrashDump.dmp", our own dump format.
#include "platform/crash/plat_crash_dump.h"

#include "platform/crash/plat_crash.h"
#include "platform/crash/plat_crash_modules.h"
#include "platform/crash/plat_crash_stack.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {
// Version 2 writes raw symbol names; version 1 wrote them demangled.
const char kDumpHeader[] = "QDM crash dump 2";
const char kDumpHeaderV1[] = "QDM crash dump 1";
}  // namespace

namespace {

// Buffered writes straight to the descriptor. The writer runs inside a signal
// handler, possibly while another thread (or this one) holds the heap's lock
// or stdio's: it formats numbers itself and never allocates or locks. Its
// buffers are static, set aside before any crash.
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
  void Text(const char *text) { Put(text, std::strlen(text)); }
  // "0x" and the value in upper-case hex: 16 digits when padded, else as
  // few as the value needs.
  void Hex(uint64_t value, bool padded) {
    static const char kDigits[] = "0123456789ABCDEF";
    char digits[18] = {'0', 'x'};
    int count = 0;
    char reversed[16];
    do {
      reversed[count++] = kDigits[value & 15];
      value >>= 4;
    } while (value && count < 16);
    while (padded && count < 16) reversed[count++] = '0';
    for (int i = 0; i < count; ++i) digits[2 + i] = reversed[count - 1 - i];
    Put(digits, static_cast<size_t>(2 + count));
  }
  void Decimal(int64_t value) {
    char reversed[24];
    int count = 0;
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
      reversed[count++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude);
    if (value < 0) reversed[count++] = '-';
    for (int i = count - 1; i >= 0; --i) Put(&reversed[i], 1);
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
  w->Text("module ");
  w->Hex(module.base, true);
  w->Put(" ", 1);
  w->Hex(module.size, false);
  w->Put(" ", 1);
  w->Escaped(module.path);
  w->Put("\n", 1);
  return true;
}

bool WriteThread(void *arg, int32_t id, const char *name) {
  WRITER *w = static_cast<WRITER *>(arg);
  w->Text("threadname ");
  w->Decimal(id);
  w->Put(" ", 1);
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
  w->Text("stack ");
  w->Hex(sp, true);
  w->Put(" ", 1);
  WriteHex(w, bytes, static_cast<int32_t>(got));
  w->Put("\n", 1);
}

// One frame: the raw address, the module's file name and the offset in it,
// and the symbol as the dynamic symbol table spells it. Names are not
// demangled here (the demangler allocates); the reader does that.
void WriteFrame(WRITER *w, uint64_t address) {
  platSYMBOL symbol;
  platSymbolizeRaw(address, &symbol);
  w->Text("frame ");
  w->Hex(address, true);
  w->Put(" ", 1);
  w->Text(symbol.found ? platBaseName(symbol.module) : "?");
  w->Put("+", 1);
  w->Hex(symbol.moduleOffset, false);
  w->Put(" ", 1);
  w->Escaped(symbol.function[0] ? symbol.function : "??");
  w->Put("\n", 1);
}

}  // namespace

bool platWriteCrashDump(const char *path, const platCRASH_CONTEXT &context, const char *comment,
                        int32_t *systemError, uint32_t userStreamType, const uint8_t *userStream,
                        int32_t userStreamSize) {
  if (systemError) *systemError = 0;
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (systemError) *systemError = errno;
    return false;
  }
  // One dump at a time: the crash path admits one crashing thread.
  static WRITER w;
  w.fd = fd;
  w.failed = false;
  w.savedErrno = 0;
  w.used = 0;
  w.Text(kDumpHeader);
  w.Text("\nsignal ");
  w.Decimal(context.signal);
  w.Put(" ", 1);
  w.Text(platCrashSignalName(context.signal));
  w.Text("\ncode ");
  w.Decimal(context.code);
  w.Text("\nthread ");
  w.Decimal(context.threadId);
  w.Text("\nfault_address ");
  w.Hex(context.faultAddress, true);
  w.Text("\npc ");
  w.Hex(context.pc, true);
  w.Text("\nreason ");
  w.Escaped(context.reason);
  w.Text("\ncomment ");
  w.Escaped(comment);
  w.Put("\n", 1);
  if (userStream && userStreamSize >= 0) {
    w.Text("user_stream ");
    w.Decimal(userStreamType);
    w.Put(" ", 1);
    WriteHex(&w, userStream, userStreamSize);
    w.Put("\n", 1);
  }
  if (context.hasRegisters)
    for (int32_t i = 0; i < platCRASH_REGISTER_COUNT; ++i) {
      w.Text("register ");
      w.Text(platCrashRegisterName(i));
      w.Put(" ", 1);
      w.Hex(context.registers[i], true);
      w.Put("\n", 1);
    }
  for (int32_t i = 0; i < context.frameCount; ++i) WriteFrame(&w, context.frames[i]);
  platListThreads(WriteThread, &w);
  platListModules(WriteModule, &w);
  WriteStack(&w, context);
  w.Text("end\n");
  w.Flush();
  bool ok = !w.failed;
  if (!ok && systemError) *systemError = w.savedErrno;
  if (close(fd) != 0 && ok) {
    ok = false;
    if (systemError) *systemError = errno;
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
  bool rawNames = false;
  if (!std::getline(in, line) || (line != kDumpHeader && line != kDumpHeaderV1)) {
    if (error) *error = std::string(path) + " is not a crash dump";
    return false;
  }
  rawNames = line == kDumpHeader;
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
      frame.symbol = Unescape(function);
      frame.function = rawNames ? platDemangle(frame.symbol.c_str()) : frame.symbol;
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
