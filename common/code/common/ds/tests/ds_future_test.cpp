// Futures: continuations before and after completion, errors, waiting across
// threads, and state lifetimes.
#include "common/ds/ds_future.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

struct READ_RESULT {
  void *buffer;
  int32_t bytes;
};

TEST(dsFuture, ContinuationsRunOnceInOrderWithTheValue) {
  dsFUTURE_SOURCE<READ_RESULT> source;
  dsFUTURE<READ_RESULT> future = source.GetFuture();
  EXPECT_EQ(future.GetState(), dsFUTURE_PENDING);
  std::vector<std::string> calls;
  future.Then([&calls](const dsFUTURE_RESULT &r) {
    calls.push_back("first " + std::to_string(static_cast<const READ_RESULT *>(r.value)->bytes));
  });
  future.Then([&calls](const dsFUTURE_RESULT &r) { calls.push_back(r.errorCode == 0 ? "second" : "bad"); });
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(source.Fulfil(READ_RESULT{nullptr, 42}));
  EXPECT_EQ(calls, (std::vector<std::string>{"first 42", "second"}));
  // Completed once: a later error does not replace the value.
  EXPECT_FALSE(source.Fail(-1, "late"));
  EXPECT_TRUE(future.HasValue());
  // Attached afterwards: runs at once with the stored value.
  future.Then([&calls](const dsFUTURE_RESULT &r) {
    calls.push_back("late " + std::to_string(static_cast<const READ_RESULT *>(r.value)->bytes));
  });
  EXPECT_EQ(calls.back(), "late 42");
  EXPECT_EQ(calls.size(), 3u);
}

TEST(dsFuture, FailedFuturesCarryCodeAndText) {
  dsFUTURE<int32_t> failed = dsMakeFailedFuture<int32_t>(-1, "Method `osFileReadAsync` failed");
  EXPECT_TRUE(failed.HasError());
  int32_t code = 0;
  std::string text;
  const void *value = &code;
  failed.Then([&](const dsFUTURE_RESULT &r) {
    code = r.errorCode;
    text = r.errorText.CStr();
    value = r.value;
  });
  EXPECT_EQ(code, -1);
  EXPECT_EQ(text, "Method `osFileReadAsync` failed");
  EXPECT_EQ(value, nullptr);

  dsFUTURE<int32_t> ready = dsMakeReadyFuture<int32_t>(7);
  EXPECT_TRUE(ready.HasValue());
  EXPECT_EQ(ready.GetValue(), 7);

  // Completed before it was handed out: stays completed.
  dsFUTURE_SOURCE<int32_t> early;
  early.Fail(3, "e");
  EXPECT_EQ(early.GetFuture().GetState(), dsFUTURE_ERROR);
}

TEST(dsFuture, WaitWakesWhenAnotherThreadCompletes) {
  dsFUTURE_SOURCE<int32_t> source;
  dsFUTURE<int32_t> future = source.GetFuture();
  EXPECT_FALSE(future.Wait(10));
  std::thread::id ranOn;
  future.Then([&ranOn](const dsFUTURE_RESULT &) { ranOn = std::this_thread::get_id(); });
  std::thread producer([source]() mutable { source.Fulfil(5); });
  EXPECT_TRUE(future.Wait(-1));
  producer.join();
  EXPECT_EQ(future.GetValue(), 5);
  EXPECT_NE(ranOn, std::this_thread::get_id());  // ran on the completing thread
}

// Completing the shared state directly, as the loading code does: a
// continuation registered after the failure runs once with its code and
// text, and a later value cannot replace the failure.
TEST(dsFuture, StateCompletedByFailRunsLateContinuationsOnce) {
  dsFUTURE_SOURCE<int32_t> source;
  dsFUTURE<int32_t> future = source.GetFuture();
  int before = 0;
  future.Then([&before](const dsFUTURE_RESULT &r) { before += r.errorCode; });
  dsFUTURE_STATE<int32_t> *state = source.AcquireState();
  EXPECT_TRUE(dsFutureFail(state, 4, "cancelled"));
  EXPECT_FALSE(dsFutureFulfil(state, 9));
  EXPECT_FALSE(dsFutureFail(state, 5, "again"));
  state->Release();
  EXPECT_EQ(before, 4);
  int calls = 0;
  std::string text;
  future.Then([&](const dsFUTURE_RESULT &r) {
    ++calls;
    text = r.errorText.CStr();
    EXPECT_EQ(r.errorCode, 4);
    EXPECT_EQ(r.value, nullptr);
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(text, "cancelled");
  EXPECT_EQ(before, 4);  // the first continuation is not run again
}
