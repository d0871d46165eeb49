// Field functions on dsBIT_STREAM: numbers, ranged numbers, booleans and raw
// data, and randomised writer/reader round trips in every label mode checked bit
// for bit against a naive reference.
#include "common/ds/ds_bit_serialization/ds_bit_serialization.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ds_bit_reference.h"

namespace {

constexpr dsBIT_STREAM_LABEL kValue{dsHASHED_STRING_BUILDER_CT{dsSTRING_HASHER_CT::Calc("value")}};

std::string Check(const char *condition, const char *source, int line) {
  return std::string("- ") + condition + ", file: \"" + source + "\", line: " + std::to_string(line) + "\n";
}

class DsBitSerialization : public ::testing::Test {
protected:
  void SetUp() override {
    dsBIT_STREAM::ClearReadErrorText();
    dsBIT_STREAM::ClearWriteErrorText();
  }
  void TearDown() override { SetUp(); }
  uint8_t buf[64] = {};
};

TEST_F(DsBitSerialization, NumbersAreLowBitsWithoutSignExtension) {
  dsBIT_STREAM w(buf, sizeof(buf), 1);
  ASSERT_TRUE(dsWriteNumber(kValue, w, 5, int32_t(-3)));
  ASSERT_TRUE(dsWriteNumber(kValue, w, 0, uint8_t(0xFF)));
  ASSERT_TRUE(dsWriteNumber(kValue, w, int16_t(-2)));
  ASSERT_TRUE(dsWriteNumber(kValue, w, 40, uint64_t(0xAB12345678ull)));
  const float nan = std::bit_cast<float>(0x7FC12345u);
  ASSERT_TRUE(dsWriteNumber(kValue, w, nan));
  EXPECT_EQ(w.BitLength(), 5 * 8 + 5 + 0 + 16 + 40 + 32);

  dsBIT_STREAM r(buf, sizeof(buf), 1);
  int32_t i = 99;
  uint8_t b = 99;
  int16_t h = 0;
  uint64_t q = 0;
  float f = 0;
  EXPECT_TRUE(dsReadNumber(kValue, r, 5, i));
  EXPECT_EQ(i, 29);
  EXPECT_TRUE(dsReadNumber(kValue, r, 0, b));
  EXPECT_EQ(b, 0);
  EXPECT_TRUE(dsReadNumber(kValue, r, h));
  EXPECT_EQ(h, -2);
  EXPECT_TRUE(dsReadNumber(kValue, r, 40, q));
  EXPECT_EQ(q, 0xAB12345678ull);
  EXPECT_TRUE(dsReadNumber(kValue, r, f));
  EXPECT_EQ(std::bit_cast<uint32_t>(f), 0x7FC12345u);
  EXPECT_FALSE(r.IsError());
}

TEST_F(DsBitSerialization, BitCountOfRanges) {
  struct CASE {
    int32_t min, max, bits;
  } cases[] = {{7, 7, 1}, {0, 1, 1}, {0, 255, 8}, {0, 256, 9}, {-16, 15, 5}, {5, 2, 32}, {INT32_MIN, INT32_MAX, 32}};
  for (const CASE &c : cases) EXPECT_EQ(dsGetBitCount(c.min, c.max), c.bits) << c.min << ".." << c.max;
  EXPECT_EQ(dsGetBitCount(0u, 0x80000000u), 32);
  EXPECT_EQ(dsGetBitCount(0, AP_BYTE_MAX), 8);  // mixed signedness, as call sites write it
}

TEST_F(DsBitSerialization, RangedIntegers) {
  dsBIT_STREAM w(buf, sizeof(buf), 0);
  ASSERT_TRUE(dsWriteRanged<int32_t>(kValue, w, -16, 15, -3));
  EXPECT_EQ(w.BitLength(), 5);
  ASSERT_TRUE(dsWriteRanged<int32_t>(kValue, w, 9, 9, 1234));
  EXPECT_EQ(w.BitLength(), 6);
  ASSERT_TRUE(dsWriteRanged<uint32_t>(kValue, w, 0, 255, 300));  // clamped to 255
  ASSERT_TRUE(dsWriteNumber<uint32_t>(kValue, w, 8, 250));       // read back as ranged 10..200
  ASSERT_TRUE(dsWriteRanged<int32_t>(kValue, w, 5, 2, 3));        // reversed range: 32 bits
  ASSERT_TRUE(dsWriteRanged<uint32_t>(kValue, w, 0, AP_BYTE_MAX, AP_BYTE_BITS, 60u));
  EXPECT_EQ(w.BitLength(), 6 + 8 + 8 + 32 + 8);

  dsBIT_STREAM r(buf, sizeof(buf), 0);
  ASSERT_TRUE(r.SetWindow(0, w.BitLength()));
  int32_t i = 0;
  uint32_t u = 0;
  EXPECT_TRUE(dsReadRanged<int32_t>(kValue, r, -16, 15, i));
  EXPECT_EQ(i, -3);
  EXPECT_TRUE(dsReadRanged<int32_t>(kValue, r, 9, 9, i));
  EXPECT_EQ(i, 9);
  EXPECT_TRUE(dsReadRanged<uint32_t>(kValue, r, 0, 255, u));
  EXPECT_EQ(u, 255u);
  EXPECT_TRUE(dsReadRanged<uint32_t>(kValue, r, 10, 200, u));
  EXPECT_EQ(u, 200u);
  EXPECT_TRUE(dsReadRanged<int32_t>(kValue, r, 5, 2, i));
  EXPECT_EQ(i, 3);
  EXPECT_TRUE(dsReadRanged<uint32_t>(kValue, r, 0, AP_BYTE_MAX, AP_BYTE_BITS, u));
  EXPECT_EQ(u, 60u);

  // A failed ranged read leaves its output alone and names the call.
  i = 77;
  EXPECT_FALSE(dsReadRanged<int32_t>(kValue, r, 0, 1000, i));
  EXPECT_EQ(i, 77);
  EXPECT_EQ(std::string(dsBIT_STREAM::ReadErrorText()),
            Check("!CanRead(nBits)", dsBIT_STREAM_SOURCE, 1292) +
                Check("stream.Read(&out, nBits)", dsBIT_SERIALIZATION_SOURCE, 509) +
                Check("dsReadNumber<INTEGRAL_T>(label, stream, dsGetBitCount(min, max), iRes)",
                      dsBIT_SERIALIZATION_SOURCE, 530));
}

TEST_F(DsBitSerialization, RangedFloats) {
  dsBIT_STREAM w(buf, sizeof(buf), 0);
  ASSERT_TRUE(dsWriteRanged(kValue, w, -1.0f, 1.0f, 8, 0.5f));
  EXPECT_EQ(buf[0], 191);
  // Faults mended: an empty range and a NaN value carry the minimum instead of
  // converting an infinite or NaN step count to an integer.
  ASSERT_TRUE(dsWriteRanged(kValue, w, 3.0f, 3.0f, 8, 7.0f));
  ASSERT_TRUE(dsWriteRanged(kValue, w, 0.0f, 10.0f, 12, std::nanf("")));
  ASSERT_TRUE(dsWriteRanged(kValue, w, 0.0f, 10.0f, 12, 25.0f));
  EXPECT_EQ(w.BitLength(), 8 + 8 + 12 + 12);

  dsBIT_STREAM r(buf, sizeof(buf), 0);
  float f = 0;
  EXPECT_TRUE(dsReadRanged(kValue, r, -1, 1, 8, f));  // integer bounds, float field
  EXPECT_NEAR(f, -1.0 + 191 / 127.5, 1e-6);
  EXPECT_TRUE(dsReadRanged(kValue, r, 3.0f, 3.0f, 8, f));
  EXPECT_EQ(f, 3.0f);
  EXPECT_TRUE(dsReadRanged(kValue, r, 0.0f, 10.0f, 12, f));
  EXPECT_EQ(f, 0.0f);
  EXPECT_TRUE(dsReadRanged(kValue, r, 0.0f, 10.0f, 12, f));
  EXPECT_EQ(f, 10.0f);

  // Truncation: never above the written value, at most one step below.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> dist(-50.0f, 50.0f);
  for (int k = 0; k < 200; ++k) {
    const float v = dist(rng);
    uint8_t b[4] = {};
    dsBIT_STREAM ws(b, 4);
    ASSERT_TRUE(dsWriteRanged(kValue, ws, -50.0f, 50.0f, 16, v));
    dsBIT_STREAM rs(b, 4);
    float back = 0;
    ASSERT_TRUE(dsReadRanged(kValue, rs, -50.0f, 50.0f, 16, back));
    EXPECT_LE(back, v + 1e-4f);
    EXPECT_GE(back, v - 100.0f / 65535.0f - 1e-4f);
  }
}

TEST_F(DsBitSerialization, BooleansAndRawData) {
  dsBIT_STREAM w(buf, sizeof(buf), 1);
  ASSERT_TRUE(dsWriteBool(kValue, w, true));
  const uint8_t source = 0b10101000;
  ASSERT_TRUE(dsWriteData(kValue, w, &source, 3, 5));
  const uint8_t twelve[2] = {0x34, 0x02};
  ASSERT_TRUE(dsWriteData(kValue, w, twelve, 12));
  EXPECT_EQ(w.BitLength(), 9 + 13 + 20);

  dsBIT_STREAM r(buf, sizeof(buf), 1);
  bool flag = false;
  EXPECT_TRUE(dsReadBool(kValue, r, flag));
  EXPECT_TRUE(flag);
  uint8_t five = 0;
  EXPECT_TRUE(dsReadNumber(kValue, r, 5, five));
  EXPECT_EQ(five, 21);
  uint8_t into[2] = {0xFF, 0xFF};
  EXPECT_TRUE(dsReadData(kValue, r, into, 12));
  EXPECT_EQ(into[0], 0x34);
  EXPECT_EQ(into[1], 0xF2);  // top four bits of the second byte keep their values
}

TEST_F(DsBitSerialization, AfterAFailureLaterFieldsFailButStillCarryLabels) {
  dsBIT_STREAM w(buf, 2, 1);
  EXPECT_FALSE(dsWriteNumber(kValue, w, 16, uint16_t(1)));  // 8 label bits + 16 do not fit
  EXPECT_EQ(std::string(dsBIT_STREAM::WriteErrorText()),
            Check("!CanWrite(nBits)", dsBIT_STREAM_SOURCE, 1086) +
                Check("stream.Write(&number, nBits)", dsBIT_SERIALIZATION_SOURCE, 462));
  EXPECT_EQ(w.BitPos(), 8);
  EXPECT_FALSE(dsWriteBool(kValue, w, true));  // its label is written, its bit is not
  EXPECT_EQ(w.BitPos(), 16);
  EXPECT_FALSE(dsWriteBool(kValue, w, true));
  EXPECT_EQ(std::string(dsBIT_STREAM::WriteErrorText()),
            Check("!CanWrite(nBits)", dsBIT_STREAM_SOURCE, 1086) +
                Check("stream.Write(&number, nBits)", dsBIT_SERIALIZATION_SOURCE, 462) +
                Check("!::impl::WriteLabel(label, *this)", dsBIT_STREAM_SOURCE, 1125));

  memset(buf, 0, sizeof(buf));
  dsBIT_STREAM r(buf, sizeof(buf), 1);
  uint32_t n = 5;
  EXPECT_FALSE(dsReadNumber(kValue, r, 8, n));  // the label byte is wrong
  EXPECT_EQ(n, 0u);
  bool flag = true;
  EXPECT_FALSE(dsReadBool(kValue, r, flag));
  EXPECT_TRUE(flag);
  uint8_t data = 0x77;
  EXPECT_FALSE(dsReadData(kValue, r, &data, 8));
  EXPECT_EQ(data, 0x77);
  const std::string text = dsBIT_STREAM::ReadErrorText();
  EXPECT_NE(text.find(Check("!::impl::ReadLabel(label, *this)", dsBIT_STREAM_SOURCE, 1315)), std::string::npos);
}

// ---------------------------------------------------------------------------
// Randomised round trips against the bit-at-a-time reference.
// ---------------------------------------------------------------------------

enum KIND { NUMBER8, NUMBER16, NUMBER32, NUMBER64, FLOAT32, BOOL, RANGED_INT, RANGED_UINT, RANGED_FLOAT, DATA };

struct FIELD {
  KIND kind;
  uint32_t hash;
  int16_t index;
  int32_t nBits;
  uint64_t value;
  int32_t min, max;
  float fmin, fmax, fvalue;
  int32_t offsetBits;
  std::vector<uint8_t> data;
};

FIELD RandomField(std::mt19937 &rng) {
  FIELD f{};
  f.kind = KIND(rng() % 10);
  f.hash = rng();
  f.index = rng() % 3 == 0 ? int16_t(rng() % 1000) : int16_t(-1);
  const uint64_t v = (uint64_t(rng()) << 32) | rng();
  switch (f.kind) {
    case NUMBER8: f.nBits = rng() % 9; break;
    case NUMBER16: f.nBits = rng() % 17; break;
    case NUMBER32: f.nBits = rng() % 33; break;
    case NUMBER64: f.nBits = rng() % 65; break;
    case FLOAT32: f.nBits = 32; break;
    case BOOL: f.nBits = 1; break;
    case RANGED_INT:
    case RANGED_UINT:
      f.min = int32_t(rng() % 2000) - 1000;
      f.max = f.min + int32_t(rng() % (rng() % 2 ? 10 : 100000));
      if (rng() % 8 == 0) std::swap(f.min, f.max);
      if (f.kind == RANGED_UINT) f.min = std::abs(f.min), f.max = std::abs(f.max);
      f.value = uint64_t(int64_t(f.min) + int64_t(rng() % 300000) - 150000);
      break;
    case RANGED_FLOAT:
      f.fmin = float(int(rng() % 200) - 100);
      f.fmax = f.fmin + float(rng() % 300) + 0.5f;
      f.nBits = 1 + int32_t(rng() % 24);
      f.fvalue = f.fmin + (f.fmax - f.fmin) * float(rng() % 1200) / 1000.0f - 1.0f;
      break;
    case DATA:
      f.offsetBits = rng() % 8;
      f.nBits = rng() % 120;
      f.data.resize(size_t((f.offsetBits + f.nBits + 7) / 8));
      for (uint8_t &b : f.data) b = uint8_t(rng());
      break;
  }
  if (f.kind <= NUMBER64) f.value = f.nBits == 64 ? v : (v & ((uint64_t(1) << f.nBits) - 1));
  if (f.kind == BOOL) f.value = v & 1;
  if (f.kind == FLOAT32) f.value = uint32_t(v);
  return f;
}

template <typename T> T Clamped(T v, T a, T b) {
  const T lo = std::min(a, b), hi = std::max(a, b);
  return v < lo ? lo : (v > hi ? hi : v);
}

uint32_t FloatSteps(const FIELD &f) {
  const double scale = (std::ldexp(1.0, f.nBits) - 1.0) / (double(f.fmax) - double(f.fmin));
  return uint32_t(std::trunc((double(Clamped(f.fvalue, f.fmin, f.fmax)) - f.fmin) * scale));
}

void WriteReference(qdmtest::BIT_REFERENCE &ref, const FIELD &f) {
  ref.Label(f.hash, f.index);
  switch (f.kind) {
    case RANGED_INT:
      ref.Put(uint32_t(Clamped(int32_t(f.value), f.min, f.max)) - uint32_t(f.min), dsGetBitCount(f.min, f.max));
      break;
    case RANGED_UINT:
      ref.Put(Clamped(uint32_t(f.value), uint32_t(f.min), uint32_t(f.max)) - uint32_t(f.min),
              dsGetBitCount(uint32_t(f.min), uint32_t(f.max)));
      break;
    case RANGED_FLOAT: ref.Put(FloatSteps(f), f.nBits); break;
    case DATA:
      for (int32_t i = 0; i < f.nBits; ++i) {
        const int32_t bit = f.offsetBits + i;
        ref.Put((f.data[size_t(bit >> 3)] >> (bit & 7)) & 1, 1);
      }
      break;
    default: ref.Put(f.value, f.nBits); break;
  }
}

bool WriteField(dsBIT_STREAM &s, const FIELD &f) {
  const dsBIT_STREAM_LABEL label(f.hash, f.index);
  switch (f.kind) {
    case NUMBER8: return dsWriteNumber(label, s, f.nBits, uint8_t(f.value));
    case NUMBER16: return dsWriteNumber(label, s, f.nBits, uint16_t(f.value));
    case NUMBER32: return dsWriteNumber(label, s, f.nBits, uint32_t(f.value));
    case NUMBER64: return dsWriteNumber(label, s, f.nBits, f.value);
    case FLOAT32: return dsWriteNumber(label, s, std::bit_cast<float>(uint32_t(f.value)));
    case BOOL: return dsWriteBool(label, s, f.value != 0);
    case RANGED_INT: return dsWriteRanged<int32_t>(label, s, f.min, f.max, int32_t(f.value));
    case RANGED_UINT: return dsWriteRanged<uint32_t>(label, s, uint32_t(f.min), uint32_t(f.max), uint32_t(f.value));
    case RANGED_FLOAT: return dsWriteRanged(label, s, f.fmin, f.fmax, f.nBits, f.fvalue);
    case DATA: return dsWriteData(label, s, f.data.data(), f.offsetBits, f.nBits);
  }
  return false;
}

void ReadAndCheckField(dsBIT_STREAM &s, const FIELD &f) {
  const dsBIT_STREAM_LABEL label(f.hash, f.index);
  switch (f.kind) {
    case NUMBER8: { uint8_t v; ASSERT_TRUE(dsReadNumber(label, s, f.nBits, v)); EXPECT_EQ(v, f.value); break; }
    case NUMBER16: { uint16_t v; ASSERT_TRUE(dsReadNumber(label, s, f.nBits, v)); EXPECT_EQ(v, f.value); break; }
    case NUMBER32: { uint32_t v; ASSERT_TRUE(dsReadNumber(label, s, f.nBits, v)); EXPECT_EQ(v, f.value); break; }
    case NUMBER64: { uint64_t v; ASSERT_TRUE(dsReadNumber(label, s, f.nBits, v)); EXPECT_EQ(v, f.value); break; }
    case FLOAT32: {
      float v;
      ASSERT_TRUE(dsReadNumber(label, s, v));
      EXPECT_EQ(std::bit_cast<uint32_t>(v), uint32_t(f.value));
      break;
    }
    case BOOL: { bool v; ASSERT_TRUE(dsReadBool(label, s, v)); EXPECT_EQ(v, f.value != 0); break; }
    case RANGED_INT: {
      int32_t v;
      ASSERT_TRUE(dsReadRanged<int32_t>(label, s, f.min, f.max, v));
      EXPECT_EQ(v, Clamped(int32_t(f.value), f.min, f.max));
      break;
    }
    case RANGED_UINT: {
      uint32_t v;
      ASSERT_TRUE(dsReadRanged<uint32_t>(label, s, uint32_t(f.min), uint32_t(f.max), v));
      EXPECT_EQ(v, Clamped(uint32_t(f.value), uint32_t(f.min), uint32_t(f.max)));
      break;
    }
    case RANGED_FLOAT: {
      float v;
      ASSERT_TRUE(dsReadRanged(label, s, f.fmin, f.fmax, f.nBits, v));
      const float c = Clamped(f.fvalue, f.fmin, f.fmax);
      const double step = (double(f.fmax) - f.fmin) / (std::ldexp(1.0, f.nBits) - 1.0);
      EXPECT_LE(v, c + 1e-3 * std::abs(c) + 1e-4);
      EXPECT_GE(v, c - step - 1e-3 * std::abs(c) - 1e-4);
      break;
    }
    case DATA: {
      std::vector<uint8_t> back(f.data.size(), 0);
      ASSERT_TRUE(dsReadData(label, s, back.data(), f.offsetBits, f.nBits));
      for (int32_t i = 0; i < f.nBits; ++i) {
        const int32_t bit = f.offsetBits + i;
        ASSERT_EQ((back[size_t(bit >> 3)] >> (bit & 7)) & 1, (f.data[size_t(bit >> 3)] >> (bit & 7)) & 1) << i;
      }
      break;
    }
  }
}

// A label and its value go to the buffer as one wide field. Every width at
// every position of small buffers: fields that end on the buffer's last bit
// (the byte-wise tail), fields that cross a 64-bit word of the buffer, and a
// label with a value too wide to share one 64-bit window. Bits around the
// field keep their values, no byte outside the buffer is touched, and a
// reader whose window ends with the field (often inside the last byte) takes
// it back exactly.
TEST_F(DsBitSerialization, WholeFieldsAtEveryPositionOfTheBuffer) {
  const uint32_t sizes[] = {1, 7, 8, 9, 15, 16, 17, 24};
  const int32_t widths[] = {1, 7, 8, 31, 33, 56, 57, 63, 64};
  const uint64_t value = 0xF0E1D2C3B4A59687ull;
  for (uint32_t size : sizes) {
    for (int mode = 0; mode <= 1; ++mode) {
      const int32_t labelBits = mode == 1 ? 8 : 0;
      const uint64_t check = (kValue.hash ^ 0xFFFFFFFFu) & 0xFF;
      for (int32_t n : widths) {
        for (int32_t start = 0; start + labelBits + n <= int32_t(size * 8); ++start) {
          std::vector<uint8_t> arena(size + 32, 0xCC);
          uint8_t *b = arena.data() + 16;
          for (uint32_t i = 0; i < size; ++i) b[i] = uint8_t(0x5A ^ (i * 29));
          std::vector<uint8_t> expected(b, b + size);
          qdmtest::BIT_REFERENCE ref(mode);
          ref.bytes = expected;
          ref.pos = size_t(start);
          const uint64_t field = labelBits ? check : 0;
          for (int32_t i = 0; i < labelBits; ++i) {  // bit by bit, overwriting what was there
            const size_t at = ref.pos++;
            ref.bytes[at >> 3] = uint8_t((ref.bytes[at >> 3] & ~(1u << (at & 7))) | (((field >> i) & 1) << (at & 7)));
          }
          for (int32_t i = 0; i < n; ++i) {
            const size_t at = ref.pos++;
            ref.bytes[at >> 3] = uint8_t((ref.bytes[at >> 3] & ~(1u << (at & 7))) | (((value >> i) & 1) << (at & 7)));
          }

          dsBIT_STREAM w(b, size, uint8_t(mode));
          ASSERT_TRUE(w.SetBitPos(start));
          ASSERT_TRUE(dsWriteNumber(kValue, w, n, value));
          ASSERT_EQ(w.BitPos(), start + labelBits + n);
          ASSERT_EQ(std::vector<uint8_t>(b, b + size), ref.bytes)
              << "size " << size << " mode " << mode << " bits " << n << " at " << start;
          for (int i = 0; i < 16; ++i) {
            ASSERT_EQ(arena[size_t(i)], 0xCC);
            ASSERT_EQ(arena[16 + size + size_t(i)], 0xCC);
          }

          // Only the bytes up to the field's last bit, so a read beyond them
          // shows up under the sanitizer build.
          std::vector<uint8_t> exact(b, b + (start + labelBits + n + 7) / 8);
          dsBIT_STREAM r(exact.data(), uint32_t(exact.size()), uint8_t(mode));
          ASSERT_TRUE(r.SetWindow(start, labelBits + n));
          uint64_t out = 1;
          ASSERT_TRUE(dsReadNumber(kValue, r, n, out));
          ASSERT_EQ(out, value & (n == 64 ? ~0ull : (1ull << n) - 1)) << "bits " << n << " at " << start;
          ASSERT_EQ(r.RemainingBits(), 0);
        }
      }
    }
  }
}

TEST_F(DsBitSerialization, RandomRoundTripsMatchTheReferenceInEveryMode) {
  std::mt19937 rng(20261217);
  for (int trial = 0; trial < 400; ++trial) {
    const int mode = trial % 4;
    std::vector<FIELD> fields(1 + rng() % 40);
    for (FIELD &f : fields) f = RandomField(rng);
    qdmtest::BIT_REFERENCE ref(mode);
    for (const FIELD &f : fields) WriteReference(ref, f);

    // A buffer of exactly the bytes the message needs, so that any access past
    // its end shows up under the sanitizer build.
    std::vector<uint8_t> bytes(ref.bytes.size());
    dsBIT_STREAM w(bytes.data(), uint32_t(bytes.size()), uint8_t(mode));
    for (const FIELD &f : fields) ASSERT_TRUE(WriteField(w, f)) << dsBIT_STREAM::WriteErrorText();
    ASSERT_EQ(size_t(w.BitLength()), ref.pos);
    ASSERT_EQ(bytes, ref.bytes) << "trial " << trial;

    dsBIT_STREAM r(bytes.data(), uint32_t(bytes.size()), uint8_t(mode));
    ASSERT_TRUE(r.SetWindow(0, int32_t(ref.pos)));
    for (const FIELD &f : fields) ReadAndCheckField(r, f);
    EXPECT_FALSE(r.IsError()) << dsBIT_STREAM::ReadErrorText();
    EXPECT_EQ(r.RemainingBits(), 0);
  }
}

}  // namespace
