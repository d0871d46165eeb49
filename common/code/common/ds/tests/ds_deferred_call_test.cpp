// Deferred call queue and callback batch.
#include "common/ds/ds_deferred_call.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

TEST(dsDeferredCall, CallsRunInOrderWithTheirOwnBytes) {
  dsDEFERRED_CALL_QUEUE queue(1);
  std::vector<std::string> log;
  {
    dsDEFERRED_CALL_WRITER w;
    queue.BeginCall(w, [&log](dsDEFERRED_CALL_READER &r, int32_t size) {
      uint64_t object = 0;
      uint32_t hash = 0;
      r.ReadValue(object);
      r.ReadValue(hash);
      log.push_back("a " + std::to_string(size) + " " + std::to_string(object) + " " + std::to_string(hash));
      EXPECT_EQ(r.Read(1), nullptr);  // nothing past this call's bytes
    });
    w.WriteValue<uint64_t>(77);
    w.WriteValue<uint32_t>(0xBEEF);
    w.End();
  }
  {
    dsDEFERRED_CALL_WRITER w;
    queue.BeginCall(w, [&log](dsDEFERRED_CALL_READER &r, int32_t size) {
      const uint8_t *p = static_cast<const uint8_t *>(r.Read(8));
      log.push_back("b " + std::to_string(size) + " " + std::to_string(p[0]) + std::to_string(p[7]));
    });
    uint8_t *p = static_cast<uint8_t *>(w.Alloc(8));
    p[0] = 5;
  }  // the writer's destructor ends the call
  {
    dsDEFERRED_CALL_WRITER w;
    queue.BeginCall(w, [&log](dsDEFERRED_CALL_READER &r, int32_t size) {
      log.push_back("c " + std::to_string(size) + " " + std::to_string(r.GetSize()));
    });
  }
  EXPECT_EQ(queue.GetPendingCount(), 3);
  dsDEFERRED_CALL_GUARD guard;
  queue.Execute(guard);
  guard.Leave();
  EXPECT_EQ(log, (std::vector<std::string>{"a 12 77 48879", "b 8 50", "c 0 0"}));
  EXPECT_EQ(queue.GetPendingCount(), 0);
}

TEST(dsDeferredCall, CallsPostedByAnExecutorRunInTheSamePass) {
  dsDEFERRED_CALL_QUEUE queue(1);
  std::vector<int> seen;
  {
    dsDEFERRED_CALL_WRITER w;
    queue.BeginCall(w, [&](dsDEFERRED_CALL_READER &r, int32_t) {
      int32_t v = 0;
      r.ReadValue(v);
      seen.push_back(v);
      for (int k = 0; k < 40; ++k) {  // enough to move the arrays
        dsDEFERRED_CALL_WRITER inner;
        queue.BeginCall(inner, [&seen](dsDEFERRED_CALL_READER &r2, int32_t) {
          int32_t x = 0;
          r2.ReadValue(x);
          seen.push_back(x);
        });
        inner.WriteValue<int32_t>(100 + k);
      }
      int32_t again = 0;
      EXPECT_FALSE(r.ReadValue(again));
    });
    w.WriteValue<int32_t>(1);
  }
  dsDEFERRED_CALL_GUARD guard;
  queue.Execute(guard);
  ASSERT_EQ(seen.size(), 41u);
  EXPECT_EQ(seen[0], 1);
  EXPECT_EQ(seen[40], 139);
  EXPECT_EQ(queue.GetPendingCount(), 0);
}

TEST(dsDeferredCall, DestroyingAQueueDropsItsCallsWithoutRunningThem) {
  auto *queue = new dsDEFERRED_CALL_QUEUE(1);
  auto token = std::make_shared<int>(0);
  int ran = 0;
  for (int i = 0; i < 2; ++i) {
    dsDEFERRED_CALL_WRITER w;
    queue->BeginCall(w, [token, &ran](dsDEFERRED_CALL_READER &, int32_t) { ++ran; });
    w.WriteValue<uint32_t>(7);
  }
  EXPECT_EQ(token.use_count(), 3);
  delete queue;
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(token.use_count(), 1);  // the executors went with the queue
}

TEST(dsCallbackBatch, PostsFromARunningCallbackWaitForTheNextRun) {
  dsCALLBACK_BATCH batch;
  batch.RunAll();
  int runs = 0, nested = 0;
  batch.Post([&]() {
    ++runs;
    batch.Post([&nested]() { ++nested; });
  });
  batch.RunAll();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(nested, 0);
  batch.RunAll();
  EXPECT_EQ(nested, 1);
  batch.RunAll();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(nested, 1);
}
