// dsCALLABLE: inline and heap-held functors, copies, moves, raw relocation.
#include "common/ds/ds_callable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

TEST(dsCallable, EmptyAndFunctionPointer) {
  dsCALLABLE<int(int)> empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty(3), 0);
  int (*null_fn)(int) = nullptr;
  dsCALLABLE<int(int)> from_null(null_fn);
  EXPECT_TRUE(from_null.IsEmpty());
  dsCALLABLE<int(int)> twice([](int v) { return v * 2; });
  EXPECT_FALSE(twice.IsEmpty());
  EXPECT_EQ(twice(21), 42);
}

TEST(dsCallable, HeapHeldFunctorCopiesAndDestroysOnce) {
  auto counter = std::make_shared<int>(0);
  {
    std::string text = "a text too long for any small-string buffer";
    dsCALLABLE<size_t()> a([counter, text]() { ++*counter; return text.size(); });
    EXPECT_EQ(counter.use_count(), 2);
    dsCALLABLE<size_t()> b(a);
    EXPECT_EQ(counter.use_count(), 3);
    dsCALLABLE<size_t()> c(std::move(a));
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(counter.use_count(), 3);
    EXPECT_EQ(b(), text.size());
    EXPECT_EQ(c(), text.size());
    EXPECT_EQ(*counter, 2);
    b = c;
    EXPECT_EQ(counter.use_count(), 3);
    c.Reset();
    EXPECT_EQ(counter.use_count(), 2);
  }
  EXPECT_EQ(counter.use_count(), 1);
}

// Arrays of callables move their elements as raw bytes: a relocated callable
// must still work, including one whose functor has a self-referencing member.
TEST(dsCallable, SurvivesRawRelocation) {
  std::string text = "short";
  alignas(dsCALLABLE<size_t()>) unsigned char raw[sizeof(dsCALLABLE<size_t()>)];
  {
    dsCALLABLE<size_t()> original([text]() { return text.size(); });
    std::memcpy(raw, static_cast<void *>(&original), sizeof(raw));
    // The original gives up ownership without destroying the functor.
    std::memset(static_cast<void *>(&original), 0, sizeof(original));
  }
  auto *moved = reinterpret_cast<dsCALLABLE<size_t()> *>(raw);
  EXPECT_EQ((*moved)(), 5u);
  moved->~dsCALLABLE();
}
