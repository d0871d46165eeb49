// Expression function table: lookup by name and the computations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "common/ds/ds_expr_functions.h"

namespace {

struct V4 {
  float x, y, z, w;
};

// Calls the overload of name whose argument types match.
template <typename R, typename... A>
R Call(const char *name, std::initializer_list<int32_t> types, const A &...a) {
  int32_t count = 0;
  const dsEXPR_FUNCTION *f = dsExprFindFunctions(name, &count);
  for (int32_t k = 0; k < count; ++k, ++f) {
    if (f->argCount != types.size()) continue;
    if (!std::equal(types.begin(), types.end(), f->argTypes)) continue;
    const void *args[] = {&a..., nullptr};
    R r{};
    f->callback(&r, args);
    return r;
  }
  ADD_FAILURE() << "no overload of " << name;
  return R{};
}

constexpr int32_t F = EXPR_FLOAT, I = EXPR_INT, U = EXPR_UINT, V = EXPR_VECTOR, Q = EXPR_QUAT;

}  // namespace

TEST(ExprFunctions, TableIsSortedAndOverloadsAreFound) {
  ASSERT_EQ(dsExprFunctionCount(), 54);
  int32_t names = 1;
  for (int32_t k = 1; k < 54; ++k) {
    const int c = std::strcmp(dsExprFunctionAt(k - 1)->name, dsExprFunctionAt(k)->name);
    EXPECT_LE(c, 0) << k;
    if (c) ++names;
  }
  EXPECT_EQ(names, 39);
  struct {
    const char *name;
    int32_t count;
  } cases[] = {{"lerp", 2}, {"quat", 4}, {"vector3", 4}, {"min", 3}, {"max", 3}, {"dim", 3}, {"abs", 2},
               {"atan", 1}, {"atan2", 1}, {"vector", 0}, {"zzz", 0}, {"", 0}, {"aaa", 0}};
  for (const auto &c : cases) {
    int32_t count = -1;
    const dsEXPR_FUNCTION *f = dsExprFindFunctions(c.name, &count);
    EXPECT_EQ(count, c.count) << c.name;
    if (c.count) {
      ASSERT_NE(f, nullptr);
      EXPECT_STREQ(f->name, c.name);
      EXPECT_EQ(dsExprFunctionAt(dsExprFunctionIndex(f)), f);
    } else {
      EXPECT_EQ(f, nullptr);
    }
  }
  int32_t count = 0;
  EXPECT_EQ(dsExprFunctionIndex(dsExprFindFunctions("abs", &count)), 0);
  EXPECT_EQ(dsExprFunctionIndex(dsExprFindFunctions("vector3", &count)), 50);
}

TEST(ExprFunctions, Scalars) {
  EXPECT_EQ(Call<float>("step", {F, F}, 1.0f, 1.0f), 0.0f);
  EXPECT_EQ(Call<float>("step", {F, F}, 1.0f, 1.5f), 1.0f);
  EXPECT_EQ(Call<float>("clamp", {F}, -0.5f), 0.0f);
  EXPECT_EQ(Call<float>("clamp", {F}, 2.0f), 1.0f);
  EXPECT_EQ(Call<float>("clamp", {F, F, F}, 1.0f, 3.0f, 5.0f), 3.0f);
  EXPECT_EQ(Call<float>("clamp", {F, F, F}, 1.0f, 3.0f, 0.0f), 1.0f);
  EXPECT_EQ(Call<int32_t>("dim", {I, I}, -1, -5), 4);
  EXPECT_EQ(Call<uint32_t>("dim", {U, U}, 1u, 0xFFFFFFFFu), 0u);
  EXPECT_EQ(Call<int32_t>("abs", {I}, -7), 7);
  EXPECT_EQ(Call<uint32_t>("max", {U, U}, 3u, 0xFFFFFFFFu), 0xFFFFFFFFu);
  EXPECT_EQ(Call<int32_t>("min", {I, I}, 3, -4), -4);
  EXPECT_FLOAT_EQ(Call<float>("rerange", {F, F, F, F, F}, 0.0f, 10.0f, 100.0f, 200.0f, 2.5f), 125.0f);
  EXPECT_FLOAT_EQ(Call<float>("smoothstep", {F, F, F}, 0.0f, 2.0f, 1.0f), 0.5f);
  EXPECT_FLOAT_EQ(Call<float>("smoothstep", {F, F, F}, 0.0f, 2.0f, 5.0f), 1.0f);
  EXPECT_FLOAT_EQ(Call<float>("atan2", {F, F}, 1.0f, 0.0f), 1.5707964f);
  EXPECT_FLOAT_EQ(Call<float>("lerp", {F, F, F}, 2.0f, 4.0f, 0.25f), 2.5f);
  // A null result pointer does nothing.
  int32_t count = 0;
  const float x = 1;
  const void *args[] = {&x};
  dsExprFindFunctions("sqrt", &count)->callback(nullptr, args);
}

TEST(ExprFunctions, VectorsAndQuaternions) {
  const V4 zero = {0, 0, 0, 7};
  V4 n = Call<V4>("normalise", {V}, zero);
  EXPECT_EQ(n.x, 1.0f);
  EXPECT_EQ(n.w, 0.0f);
  n = Call<V4>("normalise", {V}, V4{3, 0, 4, 9});
  EXPECT_FLOAT_EQ(n.x, 0.6f);
  EXPECT_FLOAT_EQ(n.z, 0.8f);
  EXPECT_EQ(n.w, 9.0f);
  const V4 c = Call<V4>("cross", {V, V}, V4{1, 0, 0, 5}, V4{0, 1, 0, 0});
  EXPECT_EQ(c.z, 1.0f);
  EXPECT_EQ(c.w, 5.0f);
  EXPECT_FLOAT_EQ(Call<float>("length", {V}, V4{3, 4, 0, 100}), 5.0f);

  // A quarter turn about z carries x onto y.
  const V4 q = Call<V4>("quat", {V, F}, V4{0, 0, 1, 0}, 1.5707964f);
  V4 r = Call<V4>("rotate", {V, Q}, V4{1, 0, 0, 0}, q);
  EXPECT_NEAR(r.x, 0.0f, 1e-6f);
  EXPECT_NEAR(r.y, 1.0f, 1e-6f);
  // The angle form agrees with the axis form about one axis.
  const V4 qz = Call<V4>("quat", {F, F, F}, 0.0f, 0.0f, 1.5707964f);
  EXPECT_NEAR(std::fabs(qz.z), std::fabs(q.z), 1e-6f);
  EXPECT_NEAR(std::fabs(qz.w), std::fabs(q.w), 1e-6f);
  const V4 id = Call<V4>("quat", {});
  EXPECT_EQ(id.w, 1.0f);
  const V4 inv = Call<V4>("invert", {Q}, q);
  EXPECT_EQ(inv.z, -q.z);
  EXPECT_EQ(inv.w, q.w);

  // Halfway along the arc from identity to a quarter turn is an eighth turn.
  const V4 half = Call<V4>("slerp", {Q, Q, F}, id, q, 0.5f);
  EXPECT_NEAR(half.z, std::sin(3.1415927f / 8), 1e-5f);
  EXPECT_NEAR(half.w, std::cos(3.1415927f / 8), 1e-5f);
  // Opposite quaternions cancel to nothing: the identity.
  const V4 none = Call<V4>("slerp", {Q, Q, F}, V4{0, 0, 0, 1}, V4{0, 0, 0, -1}, 0.5f);
  EXPECT_EQ(none.w, 1.0f);

  // Near the pole the ±pi/2 form is used.
  const V4 pole = Call<V4>("toeuler", {Q}, V4{0.5f, 0.5f, 0.5f, 0.5f});
  EXPECT_EQ(pole.x, 0.0f);
  EXPECT_FLOAT_EQ(pole.z, 1.5707964f);
  EXPECT_FLOAT_EQ(pole.y, 2 * std::atan2(0.5f, 0.5f));
  const V4 plain = Call<V4>("toeuler", {Q}, V4{0, 0, 0, 1});
  EXPECT_EQ(plain.x, 0.0f);
  EXPECT_EQ(plain.z, 0.0f);
  const V4 v3 = Call<V4>("vector3", {F}, 2.0f);
  EXPECT_EQ(v3.x, 2.0f);
  EXPECT_EQ(v3.z, 2.0f);
  EXPECT_EQ(v3.w, 0.0f);
}
