// Writing and reading a typical mixed-width message (message id, flags, ranged
// counters, positions as floats, a quantised angle, a hashed name) through
// dsBIT_STREAM in label modes 0 and 1, against a plain bit-at-a-time coder of
// the same wire format. Bytes processed are the message's bytes on the wire.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "common/ds/ds_bit_serialization/ds_bit_serialization.h"

namespace {

constexpr dsBIT_STREAM_LABEL kId{dsHASHED_STRING_BUILDER_CT{dsSTRING_HASHER_CT::Calc("msg_id")}};
constexpr dsBIT_STREAM_LABEL kFlag{dsHASHED_STRING_BUILDER_CT{dsSTRING_HASHER_CT::Calc("flag")}};
constexpr dsBIT_STREAM_LABEL kCount{dsHASHED_STRING_BUILDER_CT{dsSTRING_HASHER_CT::Calc("count")}};
constexpr dsBIT_STREAM_LABEL kPos{dsHASHED_STRING_BUILDER_CT{dsSTRING_HASHER_CT::Calc("pos")}};
constexpr dsBIT_STREAM_LABEL kAngle{dsHASHED_STRING_BUILDER_CT{dsSTRING_HASHER_CT::Calc("angle")}};
constexpr dsBIT_STREAM_LABEL kName{dsHASHED_STRING_BUILDER_CT{dsSTRING_HASHER_CT::Calc("name")}};
constexpr dsBIT_STREAM_LABEL kHealth{dsHASHED_STRING_BUILDER_CT{dsSTRING_HASHER_CT::Calc("health")}};

// One entity update: 16 of them make a message.
struct ENTITY {
  bool alive, moving, visible;
  int32_t count;
  float x, y, z;
  float angle;
  uint32_t name;
  uint16_t health;
};

ENTITY g_entities[16];

void FillEntities() {
  for (int i = 0; i < 16; ++i)
    g_entities[i] = {i % 2 == 0, i % 3 == 0, true, i * 7 - 40, 1.5f * i, -2.25f * i, 100.0f + i, 0.1f * i,
                     0x9E3779B9u * uint32_t(i + 1), uint16_t(1000 + i)};
}

bool WriteMessage(dsBIT_STREAM &s) {
  bool ok = dsWriteNumber(kId, s, 5, uint32_t(17));
  for (const ENTITY &e : g_entities) {
    ok &= dsWriteBool(kFlag, s, e.alive);
    ok &= dsWriteBool(kFlag, s, e.moving);
    ok &= dsWriteBool(kFlag, s, e.visible);
    ok &= dsWriteRanged<int32_t>(kCount, s, -64, 63, e.count);
    ok &= dsWriteNumber(kPos, s, e.x);
    ok &= dsWriteNumber(kPos, s, e.y);
    ok &= dsWriteNumber(kPos, s, e.z);
    ok &= dsWriteRanged(kAngle, s, -3.2f, 3.2f, 10, e.angle);
    ok &= dsWriteNumber(kName, s, 32, e.name);
    ok &= dsWriteNumber(kHealth, s, 12, e.health);
  }
  return ok;
}

bool ReadMessage(dsBIT_STREAM &s) {
  uint32_t id;
  bool ok = dsReadNumber(kId, s, 5, id);
  for (int i = 0; i < 16; ++i) {
    ENTITY e;
    ok &= dsReadBool(kFlag, s, e.alive);
    ok &= dsReadBool(kFlag, s, e.moving);
    ok &= dsReadBool(kFlag, s, e.visible);
    ok &= dsReadRanged<int32_t>(kCount, s, -64, 63, e.count);
    ok &= dsReadNumber(kPos, s, e.x);
    ok &= dsReadNumber(kPos, s, e.y);
    ok &= dsReadNumber(kPos, s, e.z);
    ok &= dsReadRanged(kAngle, s, -3.2f, 3.2f, 10, e.angle);
    ok &= dsReadNumber(kName, s, 32, e.name);
    ok &= dsReadNumber(kHealth, s, 12, e.health);
    benchmark::DoNotOptimize(e);
  }
  return ok;
}

// ---------------------------------------------------------------------------
// The peer: the same wire format, one bit at a time over a fixed buffer.
// ---------------------------------------------------------------------------

struct NAIVE {
  uint8_t *bytes;
  size_t pos;
  int mode;

  void Put(uint64_t v, int n) {
    for (int i = 0; i < n; ++i, ++pos) {
      const uint8_t bit = uint8_t(1u << (pos & 7));
      if ((v >> i) & 1)
        bytes[pos >> 3] |= bit;
      else
        bytes[pos >> 3] &= uint8_t(~bit);
    }
  }
  uint64_t Get(int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i, ++pos)
      if ((bytes[pos >> 3] >> (pos & 7)) & 1) v |= uint64_t(1) << i;
    return v;
  }
  void Label(uint32_t hash) {
    if (mode == 1) Put(~hash & 0xFF, 8);
  }
  bool Check(uint32_t hash) { return mode != 1 || Get(8) == (~hash & 0xFF); }
};

uint32_t FloatBits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

void NaiveWrite(NAIVE &n) {
  n.Label(kId.hash);
  n.Put(17, 5);
  for (const ENTITY &e : g_entities) {
    n.Label(kFlag.hash), n.Put(e.alive, 1);
    n.Label(kFlag.hash), n.Put(e.moving, 1);
    n.Label(kFlag.hash), n.Put(e.visible, 1);
    n.Label(kCount.hash), n.Put(uint32_t(e.count + 64), 7);
    n.Label(kPos.hash), n.Put(FloatBits(e.x), 32);
    n.Label(kPos.hash), n.Put(FloatBits(e.y), 32);
    n.Label(kPos.hash), n.Put(FloatBits(e.z), 32);
    n.Label(kAngle.hash), n.Put(uint32_t((double(e.angle) + 3.2) * (1023.0 / 6.4)), 10);
    n.Label(kName.hash), n.Put(e.name, 32);
    n.Label(kHealth.hash), n.Put(e.health, 12);
  }
}

bool NaiveRead(NAIVE &n) {
  bool ok = n.Check(kId.hash);
  benchmark::DoNotOptimize(n.Get(5));
  for (int i = 0; i < 16; ++i) {
    ENTITY e;
    ok &= n.Check(kFlag.hash), e.alive = n.Get(1);
    ok &= n.Check(kFlag.hash), e.moving = n.Get(1);
    ok &= n.Check(kFlag.hash), e.visible = n.Get(1);
    ok &= n.Check(kCount.hash), e.count = int32_t(n.Get(7)) - 64;
    uint32_t u;
    ok &= n.Check(kPos.hash), u = uint32_t(n.Get(32)), memcpy(&e.x, &u, 4);
    ok &= n.Check(kPos.hash), u = uint32_t(n.Get(32)), memcpy(&e.y, &u, 4);
    ok &= n.Check(kPos.hash), u = uint32_t(n.Get(32)), memcpy(&e.z, &u, 4);
    ok &= n.Check(kAngle.hash), e.angle = float(-3.2 + double(n.Get(10)) / (1023.0 / 6.4));
    ok &= n.Check(kName.hash), e.name = uint32_t(n.Get(32));
    ok &= n.Check(kHealth.hash), e.health = uint16_t(n.Get(12));
    benchmark::DoNotOptimize(e);
  }
  return ok;
}

uint8_t g_buffer[4096];

void BM_StreamWrite(benchmark::State &state) {
  FillEntities();
  const uint8_t mode = uint8_t(state.range(0));
  int32_t bits = 0;
  for (auto _ : state) {
    dsBIT_STREAM s(g_buffer, sizeof(g_buffer), mode);
    if (!WriteMessage(s)) state.SkipWithError("write failed");
    bits = s.BitLength();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * ((bits + 7) / 8));
}

void BM_StreamRead(benchmark::State &state) {
  FillEntities();
  const uint8_t mode = uint8_t(state.range(0));
  dsBIT_STREAM w(g_buffer, sizeof(g_buffer), mode);
  WriteMessage(w);
  const int32_t bits = w.BitLength();
  for (auto _ : state) {
    dsBIT_STREAM s(g_buffer, sizeof(g_buffer), mode);
    s.SetWindow(0, bits);
    if (!ReadMessage(s)) state.SkipWithError("read failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * ((bits + 7) / 8));
}

void BM_NaiveWrite(benchmark::State &state) {
  FillEntities();
  size_t bits = 0;
  for (auto _ : state) {
    NAIVE n{g_buffer, 0, int(state.range(0))};
    NaiveWrite(n);
    bits = n.pos;
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t((bits + 7) / 8));
}

void BM_NaiveRead(benchmark::State &state) {
  FillEntities();
  NAIVE w{g_buffer, 0, int(state.range(0))};
  NaiveWrite(w);
  for (auto _ : state) {
    NAIVE n{g_buffer, 0, int(state.range(0))};
    if (!NaiveRead(n)) state.SkipWithError("read failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t((w.pos + 7) / 8));
}

}  // namespace

BENCHMARK(BM_StreamWrite)->Arg(0)->Arg(1);
BENCHMARK(BM_NaiveWrite)->Arg(0)->Arg(1);
BENCHMARK(BM_StreamRead)->Arg(0)->Arg(1);
BENCHMARK(BM_NaiveRead)->Arg(0)->Arg(1);
