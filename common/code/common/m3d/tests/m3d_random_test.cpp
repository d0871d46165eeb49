// dsRANDOM: the exact sequence, the range and float operations at their edges,
// the geometric samplers' invariants, and the global cycle and choice helpers.
#include "common/m3d/m3d_random.h"
#include "common/ds/ds_string.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace {

// The state that the next step turns into target, so a test can choose a draw.
uint32_t StateBefore(uint32_t target) {
  uint32_t inverse = 214013u;  // Newton's iteration for the inverse modulo 2^32
  for (int i = 0; i < 5; ++i) inverse *= 2u - 214013u * inverse;
  return (target - 2531011u) * inverse;
}

TEST(DsRandom, SequenceFromZero) {
  dsRANDOM r{0};
  EXPECT_EQ(r.Next(), 38);
  EXPECT_EQ(r.state, 2531011u);
  EXPECT_EQ(r.Next(), 7719);
  dsRANDOM a{99}, b{99};
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(a.NextRange(-5, 5), b.NextRange(-5, 5));
    m3dV da, db;
    a.NextInCone({1, 2, 3}, 30.0f, da);
    b.NextInCone({1, 2, 3}, 30.0f, db);
    EXPECT_EQ(da, db);
  }
}

// NextIntRange against the 32-bit form it replaces, over spans where that
// form does not wrap; the reversed range; the full int range; Advance.
TEST(DsRandom, IntRangeAndAdvance) {
  auto reference = [](uint32_t &state, int32_t min, int32_t max) {
    state = state * 214013u + 2531011u;
    const uint32_t range = uint32_t(max) - uint32_t(min);
    const uint32_t v = (state >> 16) & 0x7FFFu;
    const uint32_t q = (v * (range + 1u)) / 32767u;
    return int32_t(range) < int32_t(q) ? int32_t(uint32_t(min) + range) : int32_t(uint32_t(min) + q);
  };
  const int32_t ranges[][2] = {{0, 100}, {-50, 50}, {4, 4}, {0, 131074}, {-7, 9}};
  for (const auto &r : ranges) {
    dsRANDOM g{12345u};
    uint32_t state = 12345u;
    for (int i = 0; i < 200; ++i) ASSERT_EQ(g.NextIntRange(r[0], r[1]), reference(state, r[0], r[1])) << r[0];
  }
  dsRANDOM g{StateBefore(0x7FFF0000u)};
  EXPECT_EQ(g.NextIntRange(10, 20), 20);  // the top draw gives max
  for (int i = 0; i < 50; ++i) EXPECT_EQ(g.NextIntRange(9, 2), 2);

  // The whole int range: draws land in all four quarters of it.
  bool quarter[4] = {};
  for (int i = 0; i < 400; ++i) {
    const int64_t v = g.NextIntRange(INT32_MIN, INT32_MAX);
    quarter[(v - int64_t(INT32_MIN)) >> 30] = true;
  }
  EXPECT_TRUE(quarter[0] && quarter[1] && quarter[2] && quarter[3]);

  for (uint32_t steps : {0u, 1u, 2u, 7u, 1000u}) {
    dsRANDOM a{77u}, b{77u};
    for (uint32_t i = 0; i < steps; ++i) a.NextRaw();
    b.Advance(steps);
    EXPECT_EQ(a.state, b.state) << steps;
  }
}

TEST(DsRandom, IntegerAndFloatEdges) {
  dsRANDOM r{StateBefore(0x7FFF0000u)};  // draw 32,767
  EXPECT_EQ(r.NextInt(32766), 32766);
  r.state = StateBefore(0x7FFF0000u);
  EXPECT_EQ(r.NextInt(0), 0);
  r.state = StateBefore(0x7FFF0000u);
  EXPECT_EQ(r.NextRange(10, 20), 20);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(r.NextInt(0), 0);
    EXPECT_EQ(r.NextRange(-7, -7), -7);
    const int32_t v = r.NextRange(-3, 4);
    EXPECT_GE(v, -3);
    EXPECT_LE(v, 4);
    EXPECT_FALSE(r.Chance(0.0f));
    const float s = r.NextSigned(2.0f);
    EXPECT_GE(s, -2.0f);
    EXPECT_LE(s, 2.0f);
    const float f = r.NextFloatRange(5.0f, 6.0f);
    EXPECT_GE(f, 5.0f);
    EXPECT_LE(f, 6.0f);
  }
  r.state = StateBefore(0xFFFFFFFFu);
  EXPECT_EQ(r.NextFloat(), 1.0f);
  r.state = StateBefore(0xFFFFFFFFu);
  EXPECT_FALSE(r.Chance(100.0f));
  r.state = StateBefore(0xFFFFFF00u);
  EXPECT_TRUE(r.Chance(100.0f));
  r.state = StateBefore(0);
  EXPECT_EQ(r.NextFloatMax(3.0f), 0.0f);
  r.state = StateBefore(0x12345678u);
  EXPECT_EQ(r.NextRaw(), 0x12345678u);
  r.state = StateBefore(0x00260000u);  // draw 38
  EXPECT_NE(r.NextExcept(38), 38);
}

TEST(DsRandom, GeometricSamplers) {
  dsRANDOM r{1};
  for (int i = 0; i < 500; ++i) {
    float u, v;
    r.NextBarycentric(u, v);
    EXPECT_GE(u, 0.0f);
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(u + v, 1.0f + 1e-6f);

    const m3dV axis{0.3f, -1.0f, 2.0f};
    m3dV p;
    r.NextPerpendicular(axis, p);
    EXPECT_NEAR(m3dDot(p, axis), 0.0f, 1e-4f);
    EXPECT_NEAR(m3dLength(p), 1.0f, 1e-4f);

    m3dV c;
    r.NextInCone(axis, 20.0f, c);
    EXPECT_LE(std::acos(std::fmin(1.0f, m3dDot(c, m3dNormalized(axis)))), 20.0f * M3D_DEG2RAD + 1e-3f);

    // The oriented disc lies at right angles to its normal, whatever the normal.
    m3dV normal;
    r.NextDirection(normal);
    const m3dV centre{1, 2, 3};
    m3dV q;
    r.PointInOrientedDisc(centre, 2.0f, normal, q);
    EXPECT_NEAR(m3dDot(q - centre, normal), 0.0f, 1e-4f);
    EXPECT_LE(m3dLength(q - centre), 2.0f + 1e-4f);

    m3dV t;
    r.PointInTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, t);
    EXPECT_LE(t.x + t.y, 1.0f + 1e-6f);
    EXPECT_EQ(t.z, 0.0f);
  }

  // Degenerate inputs: the documented results and state rules.
  dsRANDOM s{5};
  m3dV2 d;
  s.PointInDisc({4, 5}, 0.0f, d);
  EXPECT_EQ(d, (m3dV2{4, 5}));
  dsRANDOM twoSteps{5};
  twoSteps.Next();
  twoSteps.Next();
  EXPECT_EQ(s.state, twoSteps.state);

  m3dV out;
  const uint32_t before = s.state;
  s.NextInCone({0, 0, 0}, 45.0f, out);
  EXPECT_EQ(out, (m3dV{0, 0, 0}));
  EXPECT_EQ(s.state, before);
  s.NextScatter({0, 0, 0}, 1.0f, 1.0f, out);
  EXPECT_EQ(out, (m3dV{0, 0, 0}));
  EXPECT_EQ(s.state, before);

  dsRANDOM fourSteps{before};
  for (int i = 0; i < 4; ++i) fourSteps.Next();
  s.NextInCone({0, 0, 5}, 0.0f, out);
  EXPECT_NEAR(out.z, 1.0f, 1e-6f);
  EXPECT_EQ(s.state, fourSteps.state);

  dsRANDOM fiveSteps{s.state};
  for (int i = 0; i < 5; ++i) fiveSteps.Next();
  s.NextScatter({0, 1, 0}, 0.0f, 2.0f, out);
  EXPECT_EQ(s.state, fiveSteps.state);
  EXPECT_NEAR(out.x, 0.0f, 1e-6f);
  EXPECT_GE(out.y, 0.0f);
  EXPECT_LE(out.y, 2.0f);
}

TEST(DsRandom, CycleAndChoice) {
  dsGlobalRandom.state = 42;
  dsRANDOM_CYCLE cycle;
  dsRANDOM_CYCLE::Init(cycle, 5);
  EXPECT_EQ(cycle.lastIndex, 4);
  for (int i = 0; i < 200; ++i) {
    const int32_t previous = cycle.current;
    const int32_t next = dsRANDOM_CYCLE::Next(cycle);
    EXPECT_NE(next, previous);
    EXPECT_GE(next, 0);
    EXPECT_LE(next, 4);
  }
  dsRANDOM_CYCLE::Init(cycle, 2);
  const int32_t first = cycle.current;
  EXPECT_EQ(dsRANDOM_CYCLE::Next(cycle), 1 - first);
  dsRANDOM_CYCLE::Init(cycle, 1);
  EXPECT_EQ(dsRANDOM_CYCLE::Next(cycle), 0);

  dsRANDOM_CHOICE choice;
  dsRANDOM_CHOICE::InitEqual(choice, 4);
  dsSTRING text("odds: ");
  dsRANDOM_CHOICE::ToText(choice, text);
  EXPECT_STREQ(text.CStr(), "odds: 0.25 / 0.50 / 0.75 / 1.00");
  EXPECT_EQ(choice.thresholds[5], 1.0f);
  dsRANDOM_CHOICE::SetWeights(choice, 1, 0, 3, 0, 99, 99);  // only four take part
  EXPECT_FLOAT_EQ(choice.thresholds[0], 0.25f);
  EXPECT_FLOAT_EQ(choice.thresholds[1], 0.25f);
  EXPECT_FLOAT_EQ(choice.thresholds[2], 1.0f);
  int counts[4] = {};
  for (int i = 0; i < 4000; ++i) ++counts[dsRANDOM_CHOICE::Pick(choice)];
  EXPECT_EQ(counts[1] + counts[3], 0);
  EXPECT_NEAR(counts[0], 1000, 150);

  dsRANDOM_CHOICE none;
  dsRANDOM_CHOICE::InitEqual(none, 0);
  EXPECT_EQ(dsRANDOM_CHOICE::Pick(none), 0);
  dsSTRING empty;
  dsRANDOM_CHOICE::ToText(none, empty);
  EXPECT_STREQ(empty.CStr(), "void");
  dsRANDOM_CHOICE::InitEqual(choice, 9);
  EXPECT_EQ(choice.count, 6);
}

TEST(DsRandom, PositionKeyedValuesAreStable) {
  const m3dV p{12.34f, -5.6f, 100.01f};
  EXPECT_EQ(dsPosHash(p, 7), dsPosHash(p, 7));
  EXPECT_EQ(dsPosHash(p, 7), dsPosHash({12.36f, -5.55f, 100.05f}, 7));  // same tenths
  EXPECT_NE(dsPosHash(p, 7), dsPosHash(p, 8));
  EXPECT_EQ(dsPosHash(p, 0), 0u);
  for (int i = 0; i < 100; ++i) {
    const m3dV q{float(i) * 1.7f, float(i) * -0.3f, 5.0f};
    const uint32_t n = dsPosRandomInt(q, 10, 20, 3);
    EXPECT_GE(n, 10u);
    EXPECT_LE(n, 20u);
    const float f = dsPosRandomFloat(q, -1.0f, 1.0f, 3);
    EXPECT_GE(f, -1.0f);
    EXPECT_LE(f, 1.0f);
    m3dV dir;
    dsPosRandomDirection(q, 3, dir);
    EXPECT_NEAR(m3dLength(dir), 1.0f, 1e-4f);
    m3dV cone;
    dsPosRandomInCone(q, {0, 0, 2}, 10.0f, 3, cone);
    EXPECT_GE(cone.z, std::cos(10.0f * M3D_DEG2RAD) - 1e-4f);
  }
  m3dV zero;
  dsPosRandomInCone(p, {0, 0, 0}, 10.0f, 3, zero);
  EXPECT_EQ(zero, (m3dV{0, 0, 0}));
}

}  // namespace
