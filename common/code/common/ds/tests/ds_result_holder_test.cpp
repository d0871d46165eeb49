// Single-continuation result holders and counted callable holders.
#include "common/ds/ds_callable.h"
#include "common/ds/ds_result_holder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct PAIR {
  int64_t a;
  int64_t b;
};

// Records what it was told; counts its own destruction.
class RECORDER : public dsRESULT_CONTINUATION<PAIR> {
public:
  RECORDER(std::vector<std::string> &calls, int &destroyed) : calls_(calls), destroyed_(destroyed) {}
  ~RECORDER() override { ++destroyed_; }
  void OnValue(const PAIR &value) override { calls_.push_back("value " + std::to_string(value.a + value.b)); }
  void OnError(int32_t code, const dsSTRING &message) override {
    calls_.push_back("error " + std::to_string(code) + " " + message.CStr());
  }

private:
  std::vector<std::string> &calls_;
  int &destroyed_;
};

}  // namespace

TEST(dsResultHolder, PendingContinuationRunsOnceAtTheValue) {
  std::vector<std::string> calls;
  int destroyed = 0;
  dsRESULT_HOLDER<PAIR> holder;
  RECORDER *first = new RECORDER(calls, destroyed);
  RECORDER *second = new RECORDER(calls, destroyed);
  holder.Then(first);
  holder.Then(second);  // replaces the first, which the holder releases
  first->Release();
  EXPECT_EQ(destroyed, 1);
  second->Release();
  EXPECT_EQ(destroyed, 1);  // the holder still holds it
  EXPECT_TRUE(calls.empty());
  holder.SetValue(PAIR{40, 2});
  EXPECT_EQ(calls, (std::vector<std::string>{"value 42"}));
  EXPECT_EQ(destroyed, 2);  // taken out, called, released
  EXPECT_EQ(holder.GetState(), dsRESULT_VALUE);
}

TEST(dsResultHolder, ThenAfterTheOutcomeNotifiesAtOnce) {
  std::vector<std::string> calls;
  int destroyed = 0;
  dsRESULT_HOLDER<PAIR> failed;
  failed.SetError(5, "disk went away");  // nobody waiting yet
  RECORDER *late = new RECORDER(calls, destroyed);
  failed.Then(late);
  late->Release();
  EXPECT_EQ(calls, (std::vector<std::string>{"error 5 disk went away"}));
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(failed.GetErrorCode(), 5);

  dsRESULT_HOLDER<PAIR> done;
  done.SetValue(PAIR{1, 2});
  RECORDER *other = new RECORDER(calls, destroyed);
  done.Then(other);
  other->Release();
  EXPECT_EQ(calls.back(), "value 3");
  EXPECT_EQ(destroyed, 2);
}

TEST(dsCallableHolder, RunsTheCallableAndDiesWithItsLastReference) {
  int sum = 0;
  auto *holder = new dsCALLABLE_HOLDER<void(int)>([&sum](int v) { sum += v; });
  holder->AddRef();
  holder->Run(3);
  holder->Release();
  holder->Run(4);
  EXPECT_EQ(sum, 7);
  holder->Release();

  auto *empty = new dsCALLABLE_HOLDER<void(int)>(dsCALLABLE<void(int)>());
  empty->Run(1);  // nothing to run, and no jump through a null table
  empty->Release();
}
