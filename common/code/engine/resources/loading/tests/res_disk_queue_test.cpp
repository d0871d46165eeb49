// The disk request queue on real files: ordering, the active and byte limits,
// cancellation, failures that must end their request, split reads, shared
// handles, stopping, and the completion worker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/ap/startup/ap_service_registry.h"
#include "engine/resources/loading/res_disk_queue.h"
#include "testing/log_capture.h"
#include "testing/test_temp_dir.h"

namespace {

uint8_t PatternAt(int64_t i) { return uint8_t((i * 31 + 7) ^ (i >> 8)); }

std::string PatternFile(int64_t size) {
  std::string bytes(size_t(size), '\0');
  for (int64_t i = 0; i < size; ++i) bytes[size_t(i)] = char(PatternAt(i));
  return bytes;
}

bool HoldsPattern(const void *buffer, int64_t offset, int64_t size) {
  const uint8_t *p = static_cast<const uint8_t *>(buffer);
  for (int64_t i = 0; i < size; ++i) {
    if (p[i] != PatternAt(offset + i)) return false;
  }
  return true;
}

// Polls, so that a queue that never finishes a request fails the test
// instead of hanging it.
bool Eventually(const std::function<bool()> &done, int ms = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

resDISK_REQUEST_DESC Desc(const std::string &file, int64_t offset, int64_t size, int32_t priority = 0) {
  resDISK_REQUEST_DESC d;
  d.fileName = file.c_str();
  d.offset = offset;
  d.size = size;
  d.priority = priority;
  return d;
}

class ResDiskQueue : public StartedLogFixture {
protected:
  void SetUp() override {
    StartedLogFixture::SetUp();
    ASSERT_TRUE(dir.Write("data.bin", PatternFile(kFileBytes)));
    file = dir.File("data.bin");
  }
  static constexpr int64_t kFileBytes = 3 << 20;
  qdmtest::TempDir dir;
  std::string file;
};

}  // namespace

TEST_F(ResDiskQueue, RequestsStartByPriorityThenPosition) {
  resLOADING_DISK_QUEUE queue;
  // Added before the disk thread runs, so that one dispatch sees them all.
  resDISK_REQUEST_HANDLE at900 = queue.AddRequest(Desc(file, 900 << 10, 4096));
  resDISK_REQUEST_HANDLE at100 = queue.AddRequest(Desc(file, 100 << 10, 4096));
  resDISK_REQUEST_HANDLE at500 = queue.AddRequest(Desc(file, 500 << 10, 4096));
  resDISK_REQUEST_HANDLE urgent = queue.AddRequest(Desc(file, 900 << 10, 4096, 1));
  EXPECT_EQ(at100->GetState(), resDISK_QUEUED);
  ASSERT_EQ(queue.Start(true), 1);
  resDISK_REQUEST_HANDLE all[] = {urgent, at100, at500, at900};
  for (int i = 0; i < 4; ++i) {
    dsFUTURE<resDISK_READ_RESULT> f = all[i].Wait();
    ASSERT_TRUE(f.HasValue()) << i;
    EXPECT_EQ(all[i]->GetStartSequence(), i);
    EXPECT_EQ(f.GetValue().size, 4096);
    EXPECT_TRUE(HoldsPattern(f.GetValue().buffer, all[i]->GetOffset(), 4096)) << i;
  }
}

TEST_F(ResDiskQueue, AtMostSixteenReadsAreActive) {
  resLOADING_DISK_QUEUE queue;
  std::vector<resDISK_REQUEST_HANDLE> handles;
  for (int i = 0; i < 48; ++i) handles.push_back(queue.AddRequest(Desc(file, int64_t(i) << 16, 1 << 16)));
  queue.Start(true);
  for (auto &h : handles) {
    dsFUTURE<resDISK_READ_RESULT> f = h.Wait();
    ASSERT_TRUE(f.HasValue());
    EXPECT_TRUE(HoldsPattern(f.GetValue().buffer, h->GetOffset(), 1 << 16));
  }
  EXPECT_EQ(queue.GetPeakActiveCount(), 16);
  EXPECT_TRUE(Eventually([&] { return queue.GetActiveCount() == 0; }));
}

TEST_F(ResDiskQueue, ByteBudgetHoldsBackABigRequestWhileSmallerOnesPass) {
  resDISK_QUEUE_LIMITS limits;
  limits.maxBytesInFlight = 1500 << 10;  // the game's 1,500 MB scaled to KB
  resLOADING_DISK_QUEUE queue(limits);
  resDISK_REQUEST_HANDLE first = queue.AddRequest(Desc(file, 0, 1000 << 10));
  resDISK_REQUEST_HANDLE second = queue.AddRequest(Desc(file, 1000 << 10, 1000 << 10));
  resDISK_REQUEST_HANDLE small = queue.AddRequest(Desc(file, 2500 << 10, 10 << 10));
  queue.Start(true);
  ASSERT_TRUE(first.Wait().HasValue());
  ASSERT_TRUE(small.Wait().HasValue());
  // The first buffer is still held here, so the second does not fit.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(second->GetState(), resDISK_QUEUED);
  EXPECT_EQ(queue.GetBytesInFlight(), int64_t(1010) << 10);
  EXPECT_LT(small->GetStartSequence(), 2);

  first.Release();  // the last reference: its buffer goes, and the second fits
  dsFUTURE<resDISK_READ_RESULT> f = second.Wait();
  ASSERT_TRUE(f.HasValue());
  EXPECT_TRUE(HoldsPattern(f.GetValue().buffer, 1000 << 10, 1000 << 10));
  EXPECT_EQ(second->GetStartSequence(), 2);
  small.Release();
  second.Release();
  // The disk thread drops its own references at its next pass.
  EXPECT_TRUE(Eventually([&] { return queue.GetBytesInFlight() == 0; }));
}

TEST_F(ResDiskQueue, ARequestLargerThanTheWholeBudgetStillStartsAlone) {
  resDISK_QUEUE_LIMITS limits;
  limits.maxBytesInFlight = 64 << 10;
  resLOADING_DISK_QUEUE queue(limits);
  queue.Start(false);
  resDISK_REQUEST_HANDLE big = queue.AddRequest(Desc(file, 0, 256 << 10));
  ASSERT_TRUE(Eventually([&] { return big.IsFinished(); }));
  EXPECT_EQ(big->GetState(), resDISK_DONE);
}

TEST_F(ResDiskQueue, CancelledRequestRunsItsCallbackAndFailsItsWaiter) {
  resLOADING_DISK_QUEUE queue;
  std::atomic<int> called{0};
  resDISK_REQUEST_DESC d = Desc(file, 0, 4096);
  d.onComplete = [&called](resDISK_REQUEST &r) { called += r.GetState() == resDISK_CANCELLED ? 1 : 100; };
  resDISK_REQUEST_HANDLE h = queue.AddRequest(d);
  h.Cancel();
  queue.Start(true);
  ASSERT_TRUE(Eventually([&] { return h.IsFinished(); }));
  EXPECT_EQ(h->GetState(), resDISK_CANCELLED);
  EXPECT_EQ(h->GetStatus(), resDISK_STATUS_CANCELLED);
  EXPECT_EQ(called.load(), 1);
  dsFUTURE<resDISK_READ_RESULT> f = h.Wait();
  ASSERT_TRUE(f.HasError());
  EXPECT_EQ(f.GetErrorCode(), 1);
  h.Cancel();  // cancelling a finished request changes nothing
  EXPECT_EQ(h->GetState(), resDISK_CANCELLED);
}

TEST_F(ResDiskQueue, FailuresEndTheirRequest) {
  struct CASE {
    const char *name;
    std::string file;
    int64_t offset, size;
    int32_t state, status;
    int errors;  // errors logged on "res/loading"
  };
  const CASE cases[] = {
      {"missing file", dir.File("missing.bin"), 0, 16, resDISK_FAILED, resDISK_STATUS_NOT_OPENED, 0},
      {"range past the end", file, kFileBytes - 100, 4096, resDISK_FAILED, resDISK_STATUS_PAST_END, 1},
      {"offset past the end", file, kFileBytes + 5000, 16, resDISK_FAILED, resDISK_STATUS_PAST_END, 1},
      {"zero bytes", file, 100, 0, resDISK_DONE, 0, 0},
      {"negative size", file, 0, -5, resDISK_FAILED, resDISK_STATUS_READ_FAILED, 1},
  };
  resLOADING_DISK_QUEUE queue;
  queue.Start(false);
  for (const CASE &c : cases) {
    int before = CountAt(apLOG_LEVEL_ERROR, "res/loading");
    resDISK_REQUEST_HANDLE h = queue.AddRequest(Desc(c.file, c.offset, c.size));
    ASSERT_TRUE(Eventually([&] { return h.IsFinished(); })) << c.name;
    EXPECT_EQ(h->GetState(), c.state) << c.name;
    EXPECT_EQ(h->GetStatus(), c.status) << c.name;
    dsFUTURE<resDISK_READ_RESULT> f = h.Wait();
    EXPECT_EQ(f.HasError(), c.state != resDISK_DONE) << c.name;
    if (f.HasError()) {
      EXPECT_EQ(f.GetErrorCode(), c.status) << c.name;
    }
    EXPECT_EQ(CountAt(apLOG_LEVEL_ERROR, "res/loading") - before, c.errors) << c.name;
  }
  // The missing file logged only its open trace.
  int opens = 0;
  for (const CapturedRecord &r : Logged()) {
    if (r.text == "osFileOpenAsync call " + dir.File("missing.bin")) ++opens;
    if (r.text.find("missing.bin") != std::string::npos) {
      EXPECT_EQ(r.level, apLOG_LEVEL_TRACE) << r.text;
    }
  }
  EXPECT_EQ(opens, 1);
  EXPECT_TRUE(Eventually([&] { return queue.GetBytesInFlight() == 0; }));
}

TEST_F(ResDiskQueue, LongRangesAreReadInPiecesIntoTheCallersBuffer) {
  resDISK_QUEUE_LIMITS limits;
  limits.maxReadBytes = 4096;  // stands in for the 32-bit limit of one system read
  resLOADING_DISK_QUEUE queue(limits);
  queue.Start(false);
  std::vector<uint8_t> mine(10000);
  resDISK_REQUEST_DESC d = Desc(file, 3, 10000);
  d.buffer = mine.data();
  resDISK_REQUEST_HANDLE h = queue.AddRequest(d);
  dsFUTURE<resDISK_READ_RESULT> f = h.Wait();
  ASSERT_TRUE(f.HasValue());
  EXPECT_EQ(f.GetValue().buffer, mine.data());
  EXPECT_TRUE(HoldsPattern(mine.data(), 3, 10000));
  EXPECT_EQ(queue.GetBytesInFlight(), 0);  // not the queue's buffer
  std::vector<std::string> reads;
  for (const CapturedRecord &r : Logged()) {
    if (r.category == "loading_time" && r.text.rfind("osFileReadAsync call", 0) == 0) reads.push_back(r.text);
  }
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads[0], "osFileReadAsync call " + file + " size 4096 offset 3");
  EXPECT_EQ(reads[2], "osFileReadAsync call " + file + " size 1808 offset 8195");
}

TEST_F(ResDiskQueue, PakModeKeepsIdleHandlesOpen) {
  for (bool pakMode : {true, false}) {
    resLOADING_DISK_QUEUE queue;
    queue.Start(pakMode);
    ASSERT_TRUE(queue.AddRequest(Desc(file, 0, 100)).Wait().HasValue());
    ASSERT_TRUE(queue.AddRequest(Desc(file, 100, 100)).Wait().HasValue());
    EXPECT_TRUE(Eventually([&] { return queue.GetOpenFileCount() == (pakMode ? 1 : 0); })) << pakMode;
  }
}

TEST_F(ResDiskQueue, PrefetchReadsTheWholeFileAndKeepsNothing) {
  resLOADING_DISK_QUEUE queue;
  queue.Start(true);
  EXPECT_TRUE(queue.PrefetchFile(file.c_str()));
  EXPECT_FALSE(queue.PrefetchFile(dir.File("missing.bin").c_str()));
  ASSERT_TRUE(Eventually([&] {
    int n = 0;
    for (const CapturedRecord &r : Logged()) n += r.text.rfind("request finished " + file, 0) == 0;
    return n >= 1 && queue.GetBytesInFlight() == 0 && queue.GetActiveCount() == 0;
  }));
}

TEST_F(ResDiskQueue, StoppingEndsEveryRequestLeft) {
  resDISK_REQUEST_HANDLE never;
  {
    resLOADING_DISK_QUEUE queue;
    never = queue.AddRequest(Desc(file, 0, 100));  // the queue never starts
  }
  EXPECT_EQ(never->GetState(), resDISK_CANCELLED);
  EXPECT_TRUE(never.Wait().HasError());

  resLOADING_DISK_QUEUE queue;
  queue.Start(true);
  queue.Stop();
  resDISK_REQUEST_HANDLE late = queue.AddRequest(Desc(file, 0, 100));
  EXPECT_EQ(late->GetState(), resDISK_CANCELLED);
  EXPECT_EQ(late.Wait().GetErrorCode(), resDISK_STATUS_CANCELLED);
}

TEST_F(ResDiskQueue, CompletionCallbacksHandWorkToTheWorker) {
  apSERVICE_REGISTRY registry;
  ASSERT_TRUE(resLoadingDiskQueueCreate(registry, true));
  resLOADING_DISK_QUEUE *queue = registry.Get<resLOADING_DISK_QUEUE>();
  ASSERT_NE(queue, nullptr);
  EXPECT_TRUE(queue->IsRunning());
  EXPECT_TRUE(queue->IsPakMode());

  struct CHECK : resCOMPLETION_TASK {
    explicit CHECK(std::atomic<int> *n, resDISK_REQUEST *r) : count(n), request(r) { request->AddRef(); }
    ~CHECK() override { request->Release(); }
    void Run() override { *count += HoldsPattern(request->GetBuffer(), request->GetOffset(), request->GetSize()); }
    std::atomic<int> *count;
    resDISK_REQUEST *request;
  };
  std::atomic<int> checked{0};
  for (int i = 0; i < 20; ++i) {
    resDISK_REQUEST_DESC d = Desc(file, i * 1000, 1000);
    d.onComplete = [queue, &checked](resDISK_REQUEST &r) {
      CHECK *task = new CHECK(&checked, &r);
      queue->GetCompletionWorker()->Push(task);
      task->Release();
    };
    queue->AddRequest(d);  // nobody waits: the callback runs
  }
  EXPECT_TRUE(Eventually([&] { return checked.load() == 20; }));
}

TEST(ResCompletionWorker, RunsInOrderGrowsAndStops) {
  struct RECORD : resCOMPLETION_TASK {
    RECORD(std::vector<int> *o, int v) : out(o), value(v) {}
    void Run() override { out->push_back(value); }
    std::vector<int> *out;
    int value;
  };
  std::vector<int> order;
  resCOMPLETION_WORKER worker(100);
  for (int i = 0; i < 100; ++i) {
    RECORD *r = new RECORD(&order, i);
    ASSERT_TRUE(worker.Push(r));
    r->Release();
    if (i % 3 == 0) {
      ASSERT_TRUE(worker.RunOne(false));
    }
  }
  EXPECT_EQ(worker.GetCount(), 66);
  while (worker.RunOne(false)) {
  }
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[size_t(i)], i);

  // With the thread running, a producer may push past the capacity: it waits for room.
  std::atomic<int> ran{0};
  struct COUNT : resCOMPLETION_TASK {
    explicit COUNT(std::atomic<int> *n) : ran(n) {}
    void Run() override { ++*ran; }
    std::atomic<int> *ran;
  };
  ASSERT_TRUE(worker.StartThread());
  for (int i = 0; i < 500; ++i) {
    COUNT *c = new COUNT(&ran);
    ASSERT_TRUE(worker.Push(c));
    c->Release();
  }
  EXPECT_TRUE(Eventually([&] { return ran.load() == 500; }));
  worker.Stop();
  COUNT *late = new COUNT(&ran);
  EXPECT_FALSE(worker.Push(late));
  late->Release();
  EXPECT_FALSE(worker.RunOne(true));
}
