// Log calls, blocks and delivery, the early queue and shutdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "testing/log_capture.h"
#include "common/ap/services/ap_hooks.h"
#include "common/ap/log/ap_log_state.h"
#include "common/ds/ds_string.h"

namespace {

using Logger = LogFixture;

TEST_F(Logger, SitesStoreTypedValuesThatFormatLater) {
  Start();
  const long wide = 1L << 40;  // long is 64-bit here and must not be cut
  std::string s255(255, 'a'), s256(256, 'b');
  int local = 0;
  apLOG(apLOG_LEVEL_WARNING, "engine/ps", "b=%d c=%c i=%d l=%ld u=%u f=%.1f d=%.3f", true, 'x', -7, wide, 4000000000u,
        1.5f, 2.25);
  apLOG(apLOG_LEVEL_MESSAGE, "engine/ps", "%s|%s", dsSTRING(s255.c_str()), s256);
  apLOG(apLOG_LEVEL_MESSAGE, "engine/ps", "%p", static_cast<const void *>(&local));
  apLOG(apLOG_LEVEL_MESSAGE, "engine/ps", "no arguments");
  apLogUpdateIfReady();
  ASSERT_EQ(capture->records.size(), 4u);
  EXPECT_EQ(capture->records[0].text, "b=1 c=x i=-7 l=1099511627776 u=4000000000 f=1.5 d=2.250");
  EXPECT_EQ(capture->records[0].level, apLOG_LEVEL_WARNING);
  EXPECT_EQ(capture->records[0].category, "engine/ps");
  EXPECT_EQ(capture->records[1].text, s255 + "|" + s256);
  char expect[32];
  snprintf(expect, sizeof(expect), "%p", static_cast<const void *>(&local));
  EXPECT_EQ(capture->records[2].text, expect);
  EXPECT_EQ(capture->records[3].text, "no arguments");
  EXPECT_EQ(capture->records[0].sequence + 3, capture->records[3].sequence);
}

TEST_F(Logger, RegistrationSharesIdsAndRefusesMismatchedFormats) {
  Start();
  apLOGGER &L = apGetLogger();
  EXPECT_EQ(L.GetCategoryId("cat/a"), L.GetCategoryId("cat/a"));
  EXPECT_NE(L.GetCategoryId("cat/a"), L.GetCategoryId("cat/b"));

  apLOG_CALL *a = L.CreateLogCall(apLOG_LEVEL_ERROR, "cat/a", "", "value %d");
  a->AddArgType(apLOG_ARG_INT);
  apLOG_CALL *b = L.CreateLogCall(apLOG_LEVEL_ERROR, "cat/a", "", "value %d");
  b->AddArgType(apLOG_ARG_INT);
  int32_t ida = L.RegisterLogCall(a);
  EXPECT_GE(ida, 0);
  EXPECT_EQ(L.RegisterLogCall(b), ida);
  // A different tag is a different call.
  apLOG_CALL *c = L.CreateLogCall(apLOG_LEVEL_ERROR, "cat/a", "TAG", "value %d");
  c->AddArgType(apLOG_ARG_INT);
  EXPECT_NE(L.RegisterLogCall(c), ida);

  apLOG_CALL *bad = L.CreateLogCall(apLOG_LEVEL_MESSAGE, "cat/a", "", "%s");
  bad->AddArgType(apLOG_ARG_INT);
  EXPECT_EQ(L.RegisterLogCall(bad), -1);
  EXPECT_FALSE(L.IsLogCallEnabled(-1));
  // A refused site reports once and its messages vanish.
  for (int i = 0; i < 3; ++i) apLOG(apLOG_LEVEL_MESSAGE, "cat/a", "%s", i);
  apLogUpdateIfReady();
  ASSERT_EQ(capture->records.size(), 2u);
  for (const CapturedRecord &r : capture->records) {
    EXPECT_EQ(r.category, "log");
    EXPECT_EQ(r.level, apLOG_LEVEL_ERROR);
    EXPECT_EQ(r.text,
              "Log format checking has failed. Argument type mismatch: expected = 'char*', got = 'int' (argument 1 "
              "of format string '%s'). Full log str: '%s'");
  }
}

// A restart first moves the generation on, which sends every site back to
// registration while other threads are still reading it. Readers must see the
// site's id or no call (-1) for the moment of re-registration, never a torn
// pair (the thread sanitizer build reports the unguarded reads).
TEST_F(Logger, SitesReregisterWhileOtherThreadsReadThem) {
  Start();
  static apLOG_SITE site;
  static constexpr int32_t types[] = {apLOG_ARG_INT};
  auto idOf = [] { return apLogSiteId(site, apLOG_LEVEL_MESSAGE, "race/site", "", "value %d", types, 1); };
  const int32_t expected = idOf();
  ASSERT_GE(expected, 0);
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::atomic<int> reads{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t)
    readers.emplace_back([&] {
      while (!stop.load(std::memory_order_relaxed)) {
        const int32_t id = idOf();
        if (id != expected && id != apLOG_INVALID_ID) wrong.fetch_add(1);
        reads.fetch_add(1, std::memory_order_relaxed);
      }
    });
  for (int bump = 0; bump < 300; ++bump) {
    __atomic_add_fetch(&apLogGeneration, 1, __ATOMIC_ACQ_REL);
    std::this_thread::yield();
  }
  while (reads.load(std::memory_order_relaxed) < 1000) std::this_thread::yield();
  stop = true;
  for (std::thread &t : readers) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(idOf(), expected);
}

// Restarts while other threads keep logging. A thread may have read its
// call (or its site's cached id) just before the shutdown and write through
// it just after, or after the next start: the call must still be readable
// then, and the old id must not name the call another site registered in the
// new run (the two sites here take different argument types, so a record
// read against the wrong call shows in its text). The sanitizer builds also
// report a call freed under a writer, and the thread sanitizer build the
// settings a start rewrites while a writer of the last run reads them.
TEST_F(Logger, RestartsWhileOtherThreadsLogNeverMixUpOrFreeTheirCalls) {
  // The writers take messages from a budget the restarting thread fills just
  // before each start and each shutdown: they write through both, and a slow
  // machine (or the sanitizer build) never piles up records without end.
  std::atomic<bool> stop{false};
  std::atomic<int> budget{0};
  auto writer = [&](bool number) {
    while (!stop.load(std::memory_order_relaxed)) {
      if (budget.fetch_sub(1, std::memory_order_relaxed) <= 0) {
        std::this_thread::yield();
        continue;
      }
      if (number) apLOG(apLOG_LEVEL_MESSAGE, "race/number", "number %d", 7);
      else apLOG(apLOG_LEVEL_MESSAGE, "race/text", "text %s", "abc");
    }
  };
  std::thread numbers(writer, true), texts(writer, false);
  int wrong = 0, seen = 0;
  std::string example;
  for (int round = 0; round < 400; ++round) {
    budget.store(500);
    Start();
    // The writers get their turn even on a busy machine.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (budget.load() > 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    apLogUpdateIfReady();
    {
      // A writer past the update limit delivers into the capture too.
      std::lock_guard<std::recursive_mutex> hold(apGetLogger().UpdateLock());
      for (const CapturedRecord &r : capture->records) {
        ++seen;
        bool number = r.category == "race/number" && r.text.rfind("number 7", 0) == 0;
        bool text = r.category == "race/text" && r.text.rfind("text abc", 0) == 0;
        if (!number && !text) {
          ++wrong;
          example = r.category + ": " + r.text;
        }
      }
    }
    budget.store(500);
    apLogShutdown();
  }
  stop = true;
  numbers.join();
  texts.join();
  DrainEarlyQueue();
  EXPECT_EQ(wrong, 0) << example;
  EXPECT_GT(seen, 0);
}

TEST_F(Logger, FormatFailureIsCriticalWhenConfiguredSo) {
  Start(1000, apLOG_LEVEL_TRACE, true);
  apLOG(apLOG_LEVEL_MESSAGE, "x", "%d and %d", 1);
  apLogUpdateIfReady();
  ASSERT_EQ(capture->records.size(), 1u);
  EXPECT_EQ(capture->records[0].level, apLOG_LEVEL_CRITICAL);
}

TEST_F(Logger, CallsFromFormatTextTakeTheirTypesFromIt) {
  Start();
  apLOGGER &L = apGetLogger();
  int32_t id = apLogCreateLogCallFromFormat(apLOG_LEVEL_MESSAGE, "engine/cmd", "", "100%% %d of %s at %5.2f");
  ASSERT_GE(id, 0);
  const apLOG_CALL *call = L.GetLogCall(id);
  ASSERT_EQ(call->argCount, 3);
  EXPECT_EQ(call->argTypes[0], apLOG_ARG_INT);
  EXPECT_EQ(call->argTypes[1], apLOG_ARG_STRING);
  EXPECT_EQ(call->argTypes[2], apLOG_ARG_DOUBLE);
  L.WriteMessage(id, 3, "ten", 0.5);
  EXPECT_EQ(apLogCreateLogCallFromFormat(apLOG_LEVEL_MESSAGE, "engine/cmd", "", "%u"), -1);
  apLogUpdateIfReady();
  ASSERT_GE(capture->records.size(), 1u);
  EXPECT_EQ(capture->records[0].text, "100% 3 of ten at  0.50");
}

TEST_F(Logger, DeliveryStartsAtTheLimitOnTheLoggingThread) {
  Start(10);
  for (int i = 1; i < 10; ++i) apLOG(apLOG_LEVEL_MESSAGE, "t", "m %d", i);
  EXPECT_TRUE(capture->records.empty());
  apLOG(apLOG_LEVEL_MESSAGE, "t", "m %d", 10);
  ASSERT_EQ(capture->records.size(), 10u);
  EXPECT_EQ(capture->records[9].text, "m 10");
  // An update with nothing pending still calls the handler.
  int before = capture->updates;
  apLogUpdateIfReady();
  EXPECT_EQ(capture->updates, before + 1);
}

TEST_F(Logger, RecordsCrossBlocksWhole) {
  Start(1000000);
  // 250-byte texts make records that straddle every block boundary.
  std::string text(250, 'q');
  const int n = 1000;
  for (int i = 0; i < n; ++i) apLOG(apLOG_LEVEL_MESSAGE, "t", "%d %s %d", i, text.c_str(), -i);
  apLogUpdateIfReady();
  ASSERT_EQ(capture->records.size(), static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    ASSERT_EQ(capture->records[i].text, std::to_string(i) + " " + text + " " + std::to_string(-i));
}

TEST_F(Logger, ThreadsKeepEveryMessageInSequenceOrder) {
  Start(97);  // many deliveries while the threads run
  const int threads = 8, each = 5000;
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([t] {
      for (int i = 0; i < each; ++i) apLOG(apLOG_LEVEL_MESSAGE, "mt", "%d %d", t, i);
    });
  for (auto &th : pool) th.join();
  apLogUpdateIfReady();
  ASSERT_EQ(capture->records.size(), static_cast<size_t>(threads * each));
  std::map<int, int> next;
  for (size_t k = 0; k < capture->records.size(); ++k) {
    if (k) {
      ASSERT_LT(capture->records[k - 1].sequence, capture->records[k].sequence);
    }
    int t, i;
    ASSERT_EQ(sscanf(capture->records[k].text.c_str(), "%d %d", &t, &i), 2);
    ASSERT_EQ(i, next[t]++) << "thread " << t;
  }
  EXPECT_EQ(apGetLogger().DroppedMessages(), 0u);
}

TEST_F(Logger, AnEmptyPoolDropsAndCountsWithoutBlocking) {
  Start(1000000);
  apLOGGER::SetBlockLimitForTest(1);
  std::string text(200, 'z');
  const int n = 1000;  // about three blocks' worth
  for (int i = 0; i < n; ++i) apLOG(apLOG_LEVEL_MESSAGE, "t", "%d %s", i, text.c_str());
  uint64_t dropped = apGetLogger().DroppedMessages();
  EXPECT_GT(dropped, 0u);
  apLogUpdateIfReady();
  ASSERT_EQ(capture->records.size() + dropped, static_cast<size_t>(n));
  for (size_t i = 0; i < capture->records.size(); ++i)
    ASSERT_EQ(capture->records[i].text, std::to_string(i) + " " + text);
  // Once the update gave the block back, logging goes on.
  apLOG(apLOG_LEVEL_MESSAGE, "t", "after %d", 1);
  apLogUpdateIfReady();
  EXPECT_EQ(capture->records.back().text, "after 1");
}

TEST_F(Logger, AThreadThatEndsBeforeTheUpdateKeepsItsMessages) {
  Start(1000000);
  std::thread([] {
    apLOG(apLOG_LEVEL_MESSAGE, "t", "from a short thread %s", std::string(300, 'x'));
  }).join();
  apLogUpdateIfReady();
  ASSERT_EQ(capture->records.size(), 1u);
  EXPECT_EQ(capture->records[0].text, "from a short thread " + std::string(300, 'x'));
  apLogUpdateIfReady();  // the ended thread's writer is gone; nothing is delivered twice
  EXPECT_EQ(capture->records.size(), 1u);
}

// Logs from inside its own delivery.
class ChattyHandler : public CaptureHandler {
public:
  void Process(apLOGGER &logger, const apLOG_UPDATE_BATCH &batch) override {
    size_t before = records.size();
    CaptureHandler::Process(logger, batch);
    for (size_t i = before; i < records.size(); ++i)
      if (records[i].category == "in") apLOG(apLOG_LEVEL_MESSAGE, "echo", "echo of %s", records[i].text);
  }
};

TEST_F(Logger, MessagesLoggedDuringDeliveryWaitForTheNextUpdate) {
  auto *h = new ChattyHandler;
  ASSERT_TRUE(apGetLogger().AddHandler("chatty", h, nullptr));
  AddLoggerFor(h, apLOG_LEVEL_TRACE);
  apLOG_SETTINGS s;
  s.logMaxMsgsBeforeUpdate = 1;
  apLogInit(s);
  apLOG(apLOG_LEVEL_MESSAGE, "in", "first");
  ASSERT_EQ(h->Texts(), std::vector<std::string>({"first"}));
  apLogUpdateIfReady();
  EXPECT_EQ(h->Texts(), std::vector<std::string>({"first", "echo of first"}));
}

TEST(LogEarly, QueuedMessagesReplayAfterStartUp) {
  ASSERT_FALSE(apLogIsInitialized());
  DrainEarlyQueue();
  apLOG(apLOG_LEVEL_MESSAGE, "engine/ap/file", "File '%s' open blocked", "a.txt");
  apLOG(apLOG_LEVEL_MESSAGE, "engine/ap/file", "File '%s' open blocked", "b.txt");
  apLogBeforeInit(apLOG_EARLY_BINARY, apLOG_LEVEL_MESSAGE, "net", "", "binary %d", 1);
  apLOG_SET_STATE("diag/frame_id", "FRAME_ID", "Current frame: %d", 5);
  EXPECT_EQ(apLogEarlyQueueSize(), 4u);

  auto *capture = new CaptureHandler;
  apGetLogger().AddHandler("capture", capture, nullptr);
  AddLoggerFor(capture, apLOG_LEVEL_TRACE);
  apLogInit(apLOG_SETTINGS());
  EXPECT_EQ(apLogEarlyQueueSize(), 0u);
  apLogUpdateIfReady();
  ASSERT_EQ(capture->records.size(), 2u);
  EXPECT_EQ(capture->records[0].text, "File 'a.txt' open blocked (log before init)");
  EXPECT_EQ(capture->records[1].text, "File 'b.txt' open blocked (log before init)");
  EXPECT_EQ(capture->records[0].category, "engine/ap/file");
  EXPECT_EQ(capture->records[0].level, apLOG_LEVEL_MESSAGE);
  EXPECT_EQ(capture->records[0].tag, "");
  EXPECT_EQ(apGetLogger().LogCallCount(), 1);  // both share one replay call
  apLogShutdown();
}

TEST(LogEarly, ShutdownSendsSitesBackToTheQueueAndARestartReregistersThem) {
  auto site = [](int v) { apLOG(apLOG_LEVEL_MESSAGE, "s", "value %d", v); };
  auto other = [](const char *v) { apLOG(apLOG_LEVEL_MESSAGE, "s", "text %s", v); };
  DrainEarlyQueue();
  auto start = [] {
    auto *c = new CaptureHandler;
    apGetLogger().AddHandler("capture", c, nullptr);
    AddLoggerFor(c, apLOG_LEVEL_TRACE);
    apLogInit(apLOG_SETTINGS());
    return c;
  };
  CaptureHandler *c = start();
  site(1);
  apLogUpdateIfReady();
  apLogShutdown();
  EXPECT_FALSE(apLogIsInitialized());
  site(2);
  EXPECT_EQ(apLogEarlyQueueSize(), 1u);
  // After a restart the ids are handed out again in a new order; the cached
  // id of the first site must not be reused for the other site's call.
  c = start();
  other("abc");
  site(3);
  apLogUpdateIfReady();
  ASSERT_EQ(c->Texts(), std::vector<std::string>({"value 2 (log before init)", "text abc", "value 3"}));
  apLogShutdown();
}

TEST(LogHandlers, EveryHandlerKeepsABitOfItsOwn) {
  apLOGGER &L = apGetLogger();
  uint32_t seen = 0;
  std::vector<CaptureHandler *> hs;
  for (int i = 0; i < 32; ++i) {
    auto *h = new CaptureHandler;
    ASSERT_TRUE(L.AddHandler(("h" + std::to_string(i)).c_str(), h, nullptr));
    EXPECT_EQ(seen & h->bit, 0u);
    seen |= h->bit;
    hs.push_back(h);
  }
  std::string err;
  EXPECT_FALSE(L.AddHandler("h32", new CaptureHandler, &err));
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(L.FindHandler("h32"), nullptr);
  EXPECT_EQ(L.FindHandler("h5"), hs[5]);
  L.Clear();
}

TEST(LogLoggers, CategoriesLevelsAndExcludesSelectHandlers) {
  CaptureHandler h;
  h.bit = 4;
  apLOG_LOGGER l;
  l.enable = true;
  l.level = apLOG_LEVEL_WARNING;
  l.categories = {"engine"};
  l.handlers = {&h};
  struct Case {
    int32_t level;
    const char *category;
    uint32_t mask;
  } cases[] = {
      {apLOG_LEVEL_WARNING, "engine", 4},   {apLOG_LEVEL_CRITICAL, "engine/ps", 4},
      {apLOG_LEVEL_MESSAGE, "engine", 0},   {apLOG_LEVEL_ERROR, "engineering", 0},
      {apLOG_LEVEL_ERROR, "eng", 0},        {apLOG_LEVEL_ERROR, "other/engine", 0},
  };
  for (const Case &c : cases) {
    uint32_t mask = 0;
    l.Match(c.level, c.category, strlen(c.category), mask);
    EXPECT_EQ(mask, c.mask) << c.category << " " << c.level;
  }
  l.categories = {""};
  l.excludes = {"render"};
  EXPECT_TRUE(l.Accepts("anything", 8));
  EXPECT_FALSE(l.Accepts("render/d3d", 10));
  EXPECT_TRUE(l.Accepts("renderer", 8));
  l.enable = false;
  uint32_t mask = 0;
  l.Match(apLOG_LEVEL_CRITICAL, "anything", 8, mask);
  EXPECT_EQ(mask, 0u);
}

TEST_F(Logger, StatesKeepTheLastValuePerTagInTagOrder) {
  Start();
  apLOG_SET_STATE("diag/timezero", "TIMEZERO", "Start time: %lld", static_cast<int64_t>(1234567890123LL));
  apLOG_SET_STATE("diag/project_name", "PROJECT_NAME", "Project name: %s", "qdm");
  for (int frame = 1; frame <= 2; ++frame) apLOG_SET_STATE("diag/frame_id", "FRAME_ID", "Current frame: %d", frame);
  const auto *states = apLogStates();
  ASSERT_NE(states, nullptr);
  ASSERT_EQ(states->size(), 3u);
  EXPECT_EQ((*states)[0].tag, "FRAME_ID");
  EXPECT_EQ((*states)[0].values[0].i, 2);
  EXPECT_EQ((*states)[1].tag, "PROJECT_NAME");
  EXPECT_EQ((*states)[2].tag, "TIMEZERO");
  apLogResendStates();
  apLogUpdateIfReady();
  EXPECT_EQ(capture->Texts(),
            std::vector<std::string>({"Start time: 1234567890123", "Project name: qdm", "Current frame: 1",
                                      "Current frame: 2", "Current frame: 2", "Project name: qdm",
                                      "Start time: 1234567890123"}));
  EXPECT_EQ(capture->records.back().tag, "TIMEZERO");
}

}  // namespace

namespace {

TEST(LogHooks, ShutdownHandsTheHooksBack) {
  static std::vector<std::string> seen;
  seen.clear();
  const apLOG_TEXT_HOOK before = apGetLogTextHook();
  apSetLogTextHook([](int, const char *, const char *text) { seen.push_back(text); });
  const apLOG_TEXT_HOOK mine = apGetLogTextHook();
  apLogInit(apLOG_SETTINGS());
  EXPECT_NE(apGetLogTextHook(), mine);
  apLogShutdown();
  EXPECT_EQ(apGetLogTextHook(), mine);
  // Text after shutdown is not queued for a start-up that never comes.
  apLogText(apLOG_LEVEL_ERROR, "ap_os/win32", "after shutdown");
  EXPECT_EQ(seen, std::vector<std::string>({"after shutdown"}));
  apSetLogTextHook(before);
}

TEST(LogHooks, LowLevelTextReachesTheLoggerBeforeAndAfterStartUp) {
  DrainEarlyQueue();
  // What building the logger does the first time; a shutdown before this in
  // the same process handed the hooks back.
  apLogInstallHooks();
  apLogText(apLOG_LEVEL_ERROR, "ap_os/win32", "early 100% text");
  auto *capture = new CaptureHandler;
  apGetLogger().AddHandler("capture", capture, nullptr);
  AddLoggerFor(capture, apLOG_LEVEL_TRACE);
  apLogInit(apLOG_SETTINGS());
  apLogText(apLOG_LEVEL_WARNING, "ap_os/win32", "late %d");
  apRunLogFlushHook();
  ASSERT_EQ(capture->records.size(), 2u);
  EXPECT_EQ(capture->records[0].text, "early 100% text (log before init)");
  EXPECT_EQ(capture->records[0].level, apLOG_LEVEL_ERROR);
  EXPECT_EQ(capture->records[1].text, "late %d");
  EXPECT_EQ(capture->records[1].category, "ap_os/win32");
  apLogShutdown();
}

}  // namespace

namespace {

// Keeps copies of its records past the update, as a buffering handler does.
class KeepingHandler : public LogHandler {
public:
  KeepingHandler() : LogHandler("keep") {}
  void Process(apLOGGER &logger, const apLOG_UPDATE_BATCH &batch) override {
    for (const uint8_t *r : batch.records) {
      if (!Takes(r)) continue;
      kept.emplace_back();
      apLOG_RECORD_READER(logger, r).CopyOut(kept.back(), texts);
    }
  }
  std::vector<std::vector<uint8_t>> kept;
  std::deque<std::string> texts;
};

TEST(LogRecords, CopiesOutliveTheirBlocks) {
  DrainEarlyQueue();
  auto *h = new KeepingHandler;
  apGetLogger().AddHandler("keep", h, nullptr);
  AddLoggerFor(h, apLOG_LEVEL_TRACE);
  apLogInit(apLOG_SETTINGS());
  std::string big(400, 'B');
  apLOG(apLOG_LEVEL_MESSAGE, "k", "%d %s %s %f", 5, "short", big.c_str(), 2.5);
  apLogUpdateIfReady();
  // Later traffic reuses the blocks the record lived in.
  for (int i = 0; i < 2000; ++i) apLOG(apLOG_LEVEL_MESSAGE, "k", "%d %s %s %f", i, "xxxxx", "other", 0.0);
  apLogUpdateIfReady();
  ASSERT_EQ(h->kept.size(), 2001u);
  std::string text;
  apLOG_RECORD_READER(apGetLogger(), h->kept[0].data()).FormatMessage(text);
  EXPECT_EQ(text, "5 short " + big + " 2.500000");
  apLogShutdown();
}

}  // namespace
