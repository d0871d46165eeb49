// POSIX implementation of the operating-system layer.
#include "platform/os/plat_os.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <new>

static_assert(sizeof(pthread_mutex_t) <= 48, "platMUTEX storage too small");
static_assert(sizeof(pthread_cond_t) <= 48, "platCONDITION storage too small");

// ---------------------------------------------------------------------------
// Clocks
// ---------------------------------------------------------------------------

uint64_t platMonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t platUtcTimeMs() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000ull + static_cast<uint64_t>(ts.tv_nsec) / 1000000ull;
}

uint64_t platUtcTimeNs() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

void platSleepMs(uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void platYield() { sched_yield(); }

uint64_t platBootTimeMs() {
  timespec ts;
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

int64_t platWallClockSeconds() { return static_cast<int64_t>(time(nullptr)); }

static bool Calendar(int64_t seconds, platCALENDAR *out, bool local) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm parts;
  bool ok = (local ? localtime_r(&t, &parts) : gmtime_r(&t, &parts)) != nullptr;
  if (!ok) std::memset(&parts, 0, sizeof(parts));
  out->year = parts.tm_year + 1900;
  out->month = parts.tm_mon + 1;
  out->day = parts.tm_mday;
  out->hour = parts.tm_hour;
  out->minute = parts.tm_min;
  out->second = parts.tm_sec;
  out->utcOffsetSeconds = parts.tm_gmtoff;
  return ok;
}

bool platLocalCalendar(int64_t seconds, platCALENDAR *out) { return Calendar(seconds, out, true); }
bool platUtcCalendar(int64_t seconds, platCALENDAR *out) { return Calendar(seconds, out, false); }

bool platLocalCalendarToSeconds(const platCALENDAR &calendar, bool epochDst, int64_t *out) {
  struct tm parts;
  std::memset(&parts, 0, sizeof(parts));
  parts.tm_isdst = -1;
  if (epochDst) {
    const time_t epoch = 0;
    if (!localtime_r(&epoch, &parts)) return false;
  }
  parts.tm_year = calendar.year - 1900;
  parts.tm_mon = calendar.month - 1;
  parts.tm_mday = calendar.day;
  parts.tm_hour = calendar.hour;
  parts.tm_min = calendar.minute;
  parts.tm_sec = calendar.second;
  const struct tm asked = parts;
  const time_t t = mktime(&parts);
  if (t == static_cast<time_t>(-1)) {
    // -1 is also the second before 1970 UTC: a real answer only when it
    // converts back to the time that was asked for.
    struct tm back;
    const time_t minusOne = -1;
    if (!localtime_r(&minusOne, &back) || back.tm_year != asked.tm_year || back.tm_mon != asked.tm_mon ||
        back.tm_mday != asked.tm_mday || back.tm_hour != asked.tm_hour || back.tm_min != asked.tm_min ||
        back.tm_sec != asked.tm_sec)
      return false;
  }
  *out = static_cast<int64_t>(t);
  return true;
}

void platLoadTimeZone() { tzset(); }

// ---------------------------------------------------------------------------
// Randomness
// ---------------------------------------------------------------------------

bool platRandomBytes(void *buffer, size_t bytes) {
  return getrandom(buffer, bytes, 0) == static_cast<ssize_t>(bytes);
}

// ---------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------

bool platThreadStart(uint64_t *outHandle, platTHREAD_ENTRY entry, void *arg,
                     size_t stackSize, const char *name) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  if (stackSize != 0) {
    if (stackSize < platMIN_THREAD_STACK) stackSize = platMIN_THREAD_STACK;
    size_t page = platPageSize();
    stackSize = (stackSize + page - 1) / page * page;
    pthread_attr_setstacksize(&attr, stackSize);
  }
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, entry, arg);
  pthread_attr_destroy(&attr);
  if (rc != 0) return false;
  if (name) {
    // An empty name is a name too: the thread does not keep its creator's.
    char cut[16];
    std::strncpy(cut, name, 15);
    cut[15] = '\0';
    pthread_setname_np(thread, cut);
  }
  *outHandle = static_cast<uint64_t>(thread);
  return true;
}

void *platThreadJoin(uint64_t handle) {
  void *result = nullptr;
  pthread_join(static_cast<pthread_t>(handle), &result);
  return result;
}

void platThreadDetach(uint64_t handle) { pthread_detach(static_cast<pthread_t>(handle)); }

void platThreadSetName(const char *name) {
  char cut[16];
  std::strncpy(cut, name ? name : "", 15);
  cut[15] = '\0';
  pthread_setname_np(pthread_self(), cut);
}

uint32_t platCurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

uint64_t platThreadSelf() { return static_cast<uint64_t>(pthread_self()); }

void platThreadSetNameById(uint32_t threadId, const char *name) {
  char cut[16];
  std::strncpy(cut, name ? name : "", 15);
  cut[15] = '\0';
  if (threadId == platCurrentThreadId()) {
    pthread_setname_np(pthread_self(), cut);
    return;
  }
  // Any thread of the process can be named through its comm file.
  char path[64];
  std::snprintf(path, sizeof(path), "/proc/self/task/%u/comm", threadId);
  if (FILE *f = std::fopen(path, "w")) {
    std::fputs(cut, f);
    std::fclose(f);
  }
}

uint64_t platThreadStackSize(uint64_t handle) {
  pthread_attr_t attr;
  uint64_t size = 0;
  if (pthread_getattr_np(static_cast<pthread_t>(handle), &attr) == 0) {
    size_t bytes = 0;
    if (pthread_attr_getstacksize(&attr, &bytes) == 0) size = bytes;
    pthread_attr_destroy(&attr);
  }
  return size;
}

bool platThreadSetNiceness(uint32_t threadId, int32_t nice) {
  return setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), nice) == 0;
}

bool platThreadIsGone(uint32_t threadId) {
  // Signal 0 checks that the thread exists without touching it.
  if (syscall(SYS_tgkill, getpid(), static_cast<pid_t>(threadId), 0) == 0) return false;
  return errno == ESRCH;
}

bool platAffinityGet(int32_t id, uint64_t *outMask) {
  cpu_set_t set;
  if (sched_getaffinity(static_cast<pid_t>(id), sizeof(set), &set) != 0) return false;
  uint64_t mask = 0;
  for (int i = 0; i < 64; ++i)
    if (CPU_ISSET(i, &set)) mask |= uint64_t{1} << i;
  *outMask = mask;
  return true;
}

bool platAffinitySet(int32_t id, uint64_t mask) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int i = 0; i < 64; ++i)
    if ((mask >> i) & 1) CPU_SET(i, &set);
  return sched_setaffinity(static_cast<pid_t>(id), sizeof(set), &set) == 0;
}

int platProcessorCount() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

int32_t platProcessorsOnline() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int32_t>(n) : 1;
}

// ---------------------------------------------------------------------------
// Thread-local storage
// ---------------------------------------------------------------------------

bool platTlsKeyCreate(uint32_t *outKey) {
  pthread_key_t key;
  if (pthread_key_create(&key, nullptr) != 0) return false;
  *outKey = static_cast<uint32_t>(key);
  return true;
}

bool platTlsKeyDelete(uint32_t key) { return pthread_key_delete(static_cast<pthread_key_t>(key)) == 0; }
void *platTlsKeyGet(uint32_t key) { return pthread_getspecific(static_cast<pthread_key_t>(key)); }
bool platTlsKeySet(uint32_t key, void *value) {
  return pthread_setspecific(static_cast<pthread_key_t>(key), value) == 0;
}

// ---------------------------------------------------------------------------
// Locks
// ---------------------------------------------------------------------------

static pthread_mutex_t *Native(unsigned char *storage) {
  return reinterpret_cast<pthread_mutex_t *>(storage);
}

platMUTEX::platMUTEX() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(new (storage_) pthread_mutex_t, &attr);
  pthread_mutexattr_destroy(&attr);
}
platMUTEX::~platMUTEX() { pthread_mutex_destroy(Native(storage_)); }
void platMUTEX::Lock() { pthread_mutex_lock(Native(storage_)); }
bool platMUTEX::TryLock() { return pthread_mutex_trylock(Native(storage_)) == 0; }
void platMUTEX::Unlock() { pthread_mutex_unlock(Native(storage_)); }

platCONDITION::platCONDITION() {
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(new (storage_) pthread_cond_t, &attr);
  pthread_condattr_destroy(&attr);
}
platCONDITION::~platCONDITION() { pthread_cond_destroy(reinterpret_cast<pthread_cond_t *>(storage_)); }

bool platCONDITION::Wait(platMUTEX &mutex, int64_t timeoutMs) {
  auto *cond = reinterpret_cast<pthread_cond_t *>(storage_);
  if (timeoutMs < 0) {
    pthread_cond_wait(cond, Native(mutex.storage_));
    return true;
  }
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  ts.tv_sec += static_cast<time_t>(timeoutMs / 1000);
  ts.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_sec += 1;
    ts.tv_nsec -= 1000000000L;
  }
  return pthread_cond_timedwait(cond, Native(mutex.storage_), &ts) != ETIMEDOUT;
}
void platCONDITION::Signal() { pthread_cond_signal(reinterpret_cast<pthread_cond_t *>(storage_)); }
void platCONDITION::Broadcast() { pthread_cond_broadcast(reinterpret_cast<pthread_cond_t *>(storage_)); }

// ---------------------------------------------------------------------------
// Virtual memory
// ---------------------------------------------------------------------------

size_t platPageSize() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

void *platVirtualReserve(size_t size) {
  void *p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

bool platVirtualCommit(void *addr, size_t size) {
  return mprotect(addr, size, PROT_READ | PROT_WRITE) == 0;
}

bool platVirtualDecommit(void *addr, size_t size) {
  // Fresh anonymous pages in place of the old ones: the memory goes back to the
  // system and the range stays reserved but inaccessible.
  void *p = mmap(addr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
  return p != MAP_FAILED;
}

bool platVirtualRelease(void *addr, size_t size) { return munmap(addr, size) == 0; }

void *platVirtualAllocCommitted(size_t size, void *hint) {
  void *p = mmap(hint, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

size_t platAllocationGranularity() {
  const size_t page = platPageSize();
  return page > 65536 ? page : 65536;
}

// ---------------------------------------------------------------------------
// Errors and standard streams
// ---------------------------------------------------------------------------

const char *platErrorText(int32_t error, char *buffer, size_t bufferSize) {
  return ::strerror_r(error, buffer, bufferSize);
}

void platWriteStandardError(const char *text, size_t length) {
  ssize_t ignored = ::write(STDERR_FILENO, text, length);
  (void)ignored;
}

void platWriteStandardOutput(const char *text, size_t length) {
  ssize_t ignored = ::write(STDOUT_FILENO, text, length);
  (void)ignored;
}

bool platStandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) != 0; }

namespace {
std::mutex g_consoleTitleLock;
char g_consoleTitle[1024];
}  // namespace

void platConsoleSetTitle(const char *title) {
  if (!title) title = "";
  {
    std::lock_guard<std::mutex> hold(g_consoleTitleLock);
    std::snprintf(g_consoleTitle, sizeof(g_consoleTitle), "%s", title);
  }
  if (isatty(STDOUT_FILENO)) {
    char sequence[1100];
    const int n = std::snprintf(sequence, sizeof(sequence), "\033]0;%s\007", title);
    if (n > 0) platWriteStandardOutput(sequence, std::min(size_t(n), sizeof(sequence) - 1));
  }
}

void platConsoleGetTitle(char *buffer, size_t bufferSize) {
  if (!buffer || !bufferSize) return;
  std::lock_guard<std::mutex> hold(g_consoleTitleLock);
  std::snprintf(buffer, bufferSize, "%s", g_consoleTitle);
}
