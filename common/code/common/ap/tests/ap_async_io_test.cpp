// Asynchronous file I/O: reads in flight, waits, cancellation and failures.
#include "common/ap/fio/ap_async_io.h"
#include "testing/test_temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string Pattern(size_t n) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 4096) & 0xFF);
  return s;
}

struct ALIGNED_FREE {
  void operator()(void *p) const { std::free(p); }
};

struct REQUESTS {
  explicit REQUESTS(int n) : list(n) {
    for (auto &r : list) {
      std::memset(static_cast<void *>(&r), 0, sizeof(r));
      osAsyncRequestUseEvent(&r, true);
    }
  }
  ~REQUESTS() {
    for (auto &r : list) osAsyncRequestUseEvent(&r, false);
  }
  std::vector<osASYNC_REQUEST> list;
};

}  // namespace

TEST(apAsyncIo, ReadsAFileWithSeveralRequestsInFlight) {
  qdmtest::TempDir dir;
  const int32_t block = 8192;
  std::string data = Pattern(block * 7 + 1000);
  ASSERT_TRUE(dir.Write("big.bin", data));
  osASYNC_HANDLE h = nullptr;
  ASSERT_TRUE(osFileOpenAsync(&h, dir.File("big.bin").c_str(), osASYNC_READ));
  EXPECT_EQ(osFileGetSizeAsync(h), static_cast<int64_t>(data.size()));

  const int n = 3;
  REQUESTS requests(n);
  std::unique_ptr<char, ALIGNED_FREE> buffer(static_cast<char *>(std::aligned_alloc(4096, block * n)));
  std::string got;
  int32_t blocks = static_cast<int32_t>((data.size() + block - 1) / block);
  for (int32_t b = 0; b < blocks + n; ++b) {
    int i = b % n;
    if (b >= n) {  // reuse: wait for the oldest read first
      int32_t bytes = -1;
      ASSERT_TRUE(osFileWaitAsync(h, &requests.list[i], &bytes));
      got.append(buffer.get() + i * block, static_cast<size_t>(bytes));
    }
    if (b < blocks) {
      ASSERT_TRUE(osFileReadAsync(h, buffer.get() + i * block, int64_t(b) * block, block, &requests.list[i]));
    }
  }
  EXPECT_EQ(got, data);

  // At the end of the file: started fine, completes with nothing.
  ASSERT_TRUE(osFileReadAsync(h, buffer.get(), int64_t(data.size() + 24) / 512 * 512, 512, &requests.list[0]));
  int32_t bytes = -1;
  EXPECT_TRUE(osFileWaitAsync(h, &requests.list[0], &bytes));
  EXPECT_EQ(bytes, 0);
  EXPECT_TRUE(osFileCancelIOAsync(h, &requests.list[0]));  // already complete

  // Unbuffered handles need sector-aligned buffers.
  EXPECT_FALSE(osFileReadAsync(h, buffer.get() + 1, 0, 512, &requests.list[1]));
  osFileCloseAsyncHandle(h);
}

TEST(apAsyncIo, WaitAnyFindsTheSignalledRequest) {
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("a.bin", Pattern(100)));
  osASYNC_HANDLE h = nullptr;
  ASSERT_TRUE(osFileOpenAsync(&h, dir.File("a.bin").c_str(), osASYNC_READ | osASYNC_BUFFERED));
  REQUESTS requests(3);
  osASYNC_REQUEST *list[3] = {&requests.list[0], &requests.list[1], &requests.list[2]};
  EXPECT_EQ(osAsyncWaitAny(list, 3, 20), -1);
  char buf[100];
  ASSERT_TRUE(osFileReadAsync(h, buf, 10, 50, list[2]));
  EXPECT_EQ(osAsyncWaitAny(list, 3, -1), 2);
  int32_t bytes = 0;
  EXPECT_TRUE(osFilePollAsync(h, list[2], &bytes));
  EXPECT_EQ(bytes, 50);
  osAsyncRequestReset(list[2]);
  EXPECT_EQ(osAsyncWaitAny(list, 3, 0), -1);
  osFileCloseAsyncHandle(h);
}

// A failed read must come back as a failure, not as a short success.
TEST(apAsyncIo, FailedReadsAreFailures) {
  qdmtest::TempDir dir;
  osASYNC_HANDLE h = nullptr;
  EXPECT_FALSE(osFileOpenAsync(&h, dir.File("missing.bin").c_str(), osASYNC_READ));
  EXPECT_EQ(h, nullptr);
  EXPECT_FALSE(osFileOpenAsync(&h, dir.Path().c_str(), osASYNC_READ));  // a folder
  // A handle opened for writing only cannot be read.
  ASSERT_TRUE(osFileOpenAsync(&h, dir.File("w.bin").c_str(), osASYNC_WRITE | osASYNC_BUFFERED));
  REQUESTS requests(1);
  char buf[64];
  ASSERT_TRUE(osFileReadAsync(h, buf, 0, 64, &requests.list[0]));
  int32_t bytes = -1;
  EXPECT_FALSE(osFileWaitAsync(h, &requests.list[0], &bytes));
  EXPECT_EQ(bytes, 0);
  EXPECT_FALSE(osFilePollAsync(h, &requests.list[0], &bytes));
  osFileCloseAsyncHandle(h);
}

TEST(apAsyncIo, WritesLandAtTheirOffsets) {
  qdmtest::TempDir dir;
  osASYNC_HANDLE h = nullptr;
  ASSERT_TRUE(osFileOpenAsync(&h, dir.File("w.bin").c_str(), osASYNC_WRITE | osASYNC_BUFFERED));
  REQUESTS requests(2);
  ASSERT_TRUE(osFileWriteAsync(h, "world", 6, 5, &requests.list[0]));
  ASSERT_TRUE(osFileWriteAsync(h, "hello ", 0, 6, &requests.list[1]));
  int32_t a = 0, b = 0;
  EXPECT_TRUE(osFileWaitAsync(h, &requests.list[0], &a));
  EXPECT_TRUE(osFileWaitAsync(h, &requests.list[1], &b));
  EXPECT_EQ(a + b, 11);
  osFileCloseAsyncHandle(h);
  EXPECT_EQ(dir.Read("w.bin"), "hello world");
}

TEST(apAsyncIo, WaitAllAndAnyOverEvents) {
  osHANDLE events[3] = {osCreateEvent(false), osCreateAutoEvent(false), osCreateEvent(false)};
  EXPECT_EQ(osWaitAnyHandle(3, events, 10), -2);
  osSetEvent(events[1]);
  EXPECT_EQ(osWaitAll(3, events, 10), -2);
  EXPECT_EQ(osWaitAnyHandle(3, events, 0), 1);
  EXPECT_EQ(osWaitAnyHandle(3, events, 0), -2);  // the auto-reset signal was taken
  for (osHANDLE e : events) osSetEvent(e);
  EXPECT_EQ(osWaitAll(3, events, -1), 0);
  osHANDLE withNull[2] = {events[0], nullptr};
  EXPECT_EQ(osWaitAll(2, withNull, 0), -1);
  EXPECT_EQ(osWaitAnyHandle(0, events, 0), -1);
  for (osHANDLE e : events) osCloseHandle(e);
}
