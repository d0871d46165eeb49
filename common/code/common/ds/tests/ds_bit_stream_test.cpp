// dsBIT_STREAM: bit order, bounds, raw copies, labels in every mode and the
// exact texts a failing stream leaves behind.
#include "common/ds/ds_bit_streams_impl/ds_bit_stream.h"
#include "common/ds/ds_bit_streams_impl/ds_bit_stream_label.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr dsBIT_STREAM_LABEL kMsgId{dsHASHED_STRING_BUILDER_CT{dsSTRING_HASHER_CT::Calc("msg_id")}};
constexpr dsBIT_STREAM_LABEL kHash{dsHASHED_STRING_BUILDER_CT{dsSTRING_HASHER_CT::Calc("hash")}};

// Label messages are formatted into 128 characters, so long ones lose their end.
std::string Cut127(const std::string &text) { return text.substr(0, 127); }

std::string Check(const char *condition, int line) {
  return std::string("- ") + condition + ", file: \"common/code/common/ds/ds_bit_streams_impl\", line: " +
         std::to_string(line) + "\n";
}

class DsBitStream : public ::testing::Test {
protected:
  void SetUp() override {
    dsBIT_STREAM::ClearReadErrorText();
    dsBIT_STREAM::ClearWriteErrorText();
  }
  void TearDown() override { SetUp(); }
};

TEST_F(DsBitStream, BitOrderIsOneLittleEndianBitString) {
  uint8_t byte = 0;
  dsBIT_STREAM w(&byte, 1);
  ASSERT_TRUE(w.WriteBits<uint8_t>(0b101, 3));
  ASSERT_TRUE(w.WriteBits<uint8_t>(0b11111, 5));
  EXPECT_EQ(byte, 0xFD);
  EXPECT_EQ(w.BitLength(), 8);

  dsBIT_STREAM r(&byte, 1);
  EXPECT_EQ(r.ReadBits<uint8_t>(3), 5);
  EXPECT_EQ(r.ReadBits<uint8_t>(5), 31);

  // 12 bits at position 6 straddle two byte boundaries; neighbours survive.
  uint8_t buf[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  dsBIT_STREAM s(buf, 4);
  ASSERT_TRUE(s.SetBitPos(6));
  ASSERT_TRUE(s.WriteBits<uint32_t>(0xA5C, 12));
  EXPECT_EQ(buf[0], 0x3F);  // bits 6, 7 <- low bits 0, 0 of 0xA5C
  EXPECT_EQ(buf[1], 0x97);  // bits 8..15 <- bits 2..9 of 0xA5C
  EXPECT_EQ(buf[2], 0xFE);  // bit 16 <- bit 10 (0), bit 17 <- bit 11 (1), rest kept
  ASSERT_TRUE(s.SetBitPos(6));
  EXPECT_EQ(s.ReadBits<uint32_t>(12), 0xA5Cu);
}

TEST_F(DsBitStream, BoundsAtTheEndOfTheWindow) {
  uint8_t buf[2] = {};
  dsBIT_STREAM s(buf, 2);
  ASSERT_TRUE(s.SetBitPos(16));
  EXPECT_TRUE(s.CanRead(0));
  EXPECT_EQ(s.ReadBits<uint32_t>(0), 0u);
  EXPECT_FALSE(s.IsError());
  EXPECT_EQ(s.BitPos(), 16);

  EXPECT_EQ(s.ReadBits<uint32_t>(1), 0u);
  EXPECT_TRUE(s.IsError());
  EXPECT_EQ(s.BitPos(), 16);
  EXPECT_FALSE(s.WriteBits<uint8_t>(1, 1));
  EXPECT_FALSE(s.WriteBits<uint32_t>(1, 1));
  EXPECT_FALSE(s.Skip(1));
  EXPECT_EQ(std::string(dsBIT_STREAM::ReadErrorText()),
            Check("!CanRead(nBits)", 1270) + Check("!CanRead(nBits)", 1284));
  EXPECT_EQ(std::string(dsBIT_STREAM::WriteErrorText()),
            Check("nBits > STORAGE::WORD_N_BITS || !CanWrite(nBits)", 741) +
                Check("nBits > STORAGE::DWORD_N_BITS || !CanWrite(nBits)", 728));

  // A window that does not lie in the buffer is refused.
  EXPECT_FALSE(s.SetWindow(8, 9));
  EXPECT_TRUE(s.SetWindow(3, 13));
  EXPECT_EQ(s.BitPos(), 3);
  EXPECT_FALSE(s.SetBitPos(2));
}

// Writes must change exactly the bits they name: not the bits before them in
// their first byte, not the bits after the logical end inside the buffer, and
// not a byte around the buffer, whatever word width the implementation uses
// internally. The buffer is filled with a pattern, the guards around it with
// 0xCC, and every write goes once with a value and once with its complement:
// zeros, ones, the value's bits and the buffer's own bytes all differ from the
// guard in at least one of the two runs. A wide store that only writes back
// the bytes it loaded cannot change a value, so the same writes also run on a
// buffer allocated at exactly its size, where the sanitizer build sees any
// access past it.
namespace {

constexpr uint8_t kGuardByte = 0xCC;
uint8_t Pattern(uint32_t i) { return uint8_t(0x5A ^ (i * 0x3B)); }  // never 0xCC for i < 16
bool BitOf(const uint8_t *bytes, int64_t bit) { return (bytes[bit >> 3] >> (bit & 7)) & 1; }

// One write of nBits of value (or of the bits of source) at bit pos.
enum class HOW { kBits8, kBits32, kRaw };
bool WriteOnce(dsBIT_STREAM &s, HOW how, int32_t pos, int32_t nBits, uint32_t value, const uint8_t *source) {
  if (!s.SetBitPos(pos)) return false;
  switch (how) {
    case HOW::kBits8: return s.WriteBits<uint8_t>(uint8_t(value), nBits);
    case HOW::kBits32: return s.WriteBits<uint32_t>(value, nBits);
    default: return s.Write(source, 5, nBits);
  }
}

// The bit the write should have left at stream bit b.
bool Expected(HOW how, int32_t pos, int32_t nBits, uint32_t value, const uint8_t *source, const uint8_t *before,
              int32_t b) {
  if (b < pos || b >= pos + nBits) return BitOf(before, b);
  if (how == HOW::kRaw) return BitOf(source, 5 + (b - pos));
  return (value >> (b - pos)) & 1;
}

}  // namespace

TEST_F(DsBitStream, WritesChangeOnlyTheirOwnBits) {
  const struct {
    HOW how;
    int32_t maxBits;
  } kinds[] = {{HOW::kBits8, 8}, {HOW::kBits32, 32}, {HOW::kRaw, 12 * 8}};
  uint8_t source[16];
  for (int i = 0; i < 16; ++i) source[i] = uint8_t(0xB4 ^ (i * 0x1D));
  for (uint32_t size = 1; size <= 12; ++size) {
    const int32_t total = int32_t(size * 8);
    for (const auto &kind : kinds) {
      for (int32_t n = 1; n <= kind.maxBits && n <= total; n += (n < 10 ? 1 : 7)) {
        for (int32_t pos = 0; pos + n <= total; ++pos) {
          for (int run = 0; run < 2; ++run) {
            const uint32_t value = run ? ~0xB4E19D27u : 0xB4E19D27u;
            uint8_t src[16];
            for (int i = 0; i < 16; ++i) src[i] = run ? uint8_t(~source[i]) : source[i];

            std::vector<uint8_t> arena(size + 32, kGuardByte);
            uint8_t *buf = arena.data() + 16;
            for (uint32_t i = 0; i < size; ++i) buf[i] = Pattern(i);
            const std::vector<uint8_t> before(buf, buf + size);
            dsBIT_STREAM s(buf, size);
            ASSERT_TRUE(WriteOnce(s, kind.how, pos, n, value, src)) << size << " " << pos << " " << n;
            EXPECT_EQ(s.BitPos(), pos + n);
            for (int32_t b = 0; b < total; ++b)
              ASSERT_EQ(BitOf(buf, b), Expected(kind.how, pos, n, value, src, before.data(), b))
                  << "bit " << b << " of a " << size << "-byte buffer after writing " << n << " bits at " << pos;
            for (int i = 0; i < 16; ++i) {
              ASSERT_EQ(arena[i], kGuardByte) << "before a " << size << "-byte buffer, " << n << " bits at " << pos;
              ASSERT_EQ(arena[16 + size + i], kGuardByte)
                  << "after a " << size << "-byte buffer, " << n << " bits at " << pos;
            }

            // The same write into a buffer of exactly its size.
            std::unique_ptr<uint8_t[]> exact(new uint8_t[size]);
            memcpy(exact.get(), before.data(), size);
            dsBIT_STREAM e(exact.get(), size);
            ASSERT_TRUE(WriteOnce(e, kind.how, pos, n, value, src));
            ASSERT_EQ(memcmp(exact.get(), buf, size), 0);
          }
        }
      }
    }
  }
}

TEST_F(DsBitStream, RawCopiesKeepNeighbouringBits) {
  // Unaligned source and stream.
  const uint8_t source[3] = {0b10101000, 0x5A, 0xFF};
  uint8_t buf[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  dsBIT_STREAM s(buf, 4);
  ASSERT_TRUE(s.SetBitPos(5));
  ASSERT_TRUE(s.Write(source, 3, 13));  // bits 3..15 of source: 10101 then 0x5A
  ASSERT_TRUE(s.SetBitPos(5));
  uint8_t out[3] = {0xFF, 0xFF, 0xFF};
  ASSERT_TRUE(s.Read(out, 3, 13));
  EXPECT_EQ(out[0], 0b10101111);  // bits 0..2 of out kept
  EXPECT_EQ(out[1], 0x5A);
  EXPECT_EQ(out[2], 0xFF);
  EXPECT_EQ(buf[0] & 0x1F, 0x1F);  // stream bits 0..4 kept
  EXPECT_EQ(buf[2] >> 2, 0x3F);    // stream bits 18..23 kept

  // Aligned copies: whole bytes then a partial last byte.
  uint8_t big[19];
  for (int i = 0; i < 19; ++i) big[i] = uint8_t(i * 37 + 1);
  uint8_t dst[20] = {};
  dsBIT_STREAM a(dst, 20);
  ASSERT_TRUE(a.Write(big, 150));
  EXPECT_EQ(memcmp(dst, big, 18), 0);
  EXPECT_EQ(dst[18], big[18] & 0x3F);

  // A failed copy moves nothing.
  dsBIT_STREAM full(dst, 1);
  EXPECT_FALSE(full.Write(big, 9));
  EXPECT_FALSE(full.Read(dst, 2, 9));
  EXPECT_EQ(full.BitPos(), 0);
  EXPECT_EQ(std::string(dsBIT_STREAM::WriteErrorText()), Check("!CanWrite(nBits)", 1086));
  EXPECT_EQ(std::string(dsBIT_STREAM::ReadErrorText()), Check("!CanRead(nBits)", 1303));
}

TEST_F(DsBitStream, WriteStreamAppendsExactlyTheWrittenBits) {
  uint8_t subBuf[8] = {};
  dsBIT_STREAM sub(subBuf, 8);
  for (int i = 0; i < 37; ++i) ASSERT_TRUE(sub.WriteBits<uint8_t>(uint8_t(i % 3 == 0), 1));
  uint8_t mainBuf[8] = {};
  dsBIT_STREAM m(mainBuf, 8);
  ASSERT_TRUE(m.WriteBits<uint8_t>(1, 2));
  ASSERT_TRUE(m.WriteStream(sub));
  EXPECT_EQ(m.BitLength(), 39);
  ASSERT_TRUE(m.SetBitPos(2));
  for (int i = 0; i < 37; ++i) EXPECT_EQ(m.ReadBits<uint8_t>(1), uint8_t(i % 3 == 0)) << i;

  dsBIT_STREAM tooSmall(mainBuf, 4);
  EXPECT_FALSE(tooSmall.WriteStream(sub));
  EXPECT_EQ(std::string(dsBIT_STREAM::WriteErrorText()),
            Check("!CanWrite(nBits)", 1075) +
                Check("!Write(stream.GetBytes().Begin(), stream.BitOffset(), stream.BitLength())", 1098));
}

TEST_F(DsBitStream, HashedLabelsReportTheFirstWrongField) {
  static_assert(kMsgId.hash == 0xb2b09f5cu && kHash.hash == 0x064d2a2cu);
  uint8_t buf[4] = {};
  dsBIT_STREAM w(buf, 4, 1);
  ASSERT_TRUE(impl::WriteLabel(kMsgId, w, 8));
  EXPECT_EQ(buf[0], 0xA3);

  dsBIT_STREAM r(buf, 4, 1);
  EXPECT_FALSE(impl::ReadLabel(kHash, r, 8));
  EXPECT_TRUE(r.IsError());
  EXPECT_EQ(r.BitPos(), 8);
  EXPECT_STREQ(dsBIT_STREAM::ReadErrorText(),
               "-Invalid label <211>: actual <163>, dbg string \"0x064d2a2c\"., file: "
               "\"common/code/common/ds/ds_bit_streams_impl\", line: 181\n");

  // The index is folded in: element 5 of "hash" differs from "hash" itself.
  dsBIT_STREAM_LABEL element(kHash.hash, 5);
  dsBIT_STREAM w2(buf, 4, 1);
  ASSERT_TRUE(impl::WriteLabel(element, w2, 8));
  EXPECT_EQ(buf[0], uint8_t(0x2c ^ 5));

  dsBIT_STREAM::ClearReadErrorText();
  dsBIT_STREAM shortStream(buf, 4, 1);
  ASSERT_TRUE(shortStream.SetWindow(0, 7));
  EXPECT_FALSE(impl::ReadLabel(kMsgId, shortStream, 8));
  EXPECT_EQ(shortStream.BitPos(), 0);
  EXPECT_EQ(std::string(dsBIT_STREAM::ReadErrorText()),
            Cut127("-Invalid label <1297047715>: stream is too short, dbg string \"0xb2b09f5c\"., file: "
                   "\"common/code/common/ds/ds_bit_streams_impl\", line: 174\n"));
  EXPECT_FALSE(impl::WriteLabel(kMsgId, shortStream, 8));
}

TEST_F(DsBitStream, DebugTextLabels) {
  constexpr dsBIT_STREAM_LABEL use{dsHASHED_STRING_BUILDER_CT{dsSTRING_HASHER_CT::Calc("use_dbg_strings")}};
  static_assert(use.hash == 0x874f43c3u);
  uint8_t buf[32] = {};
  dsBIT_STREAM w(buf, 32, 2);
  ASSERT_TRUE(impl::WriteLabel(use, w));
  EXPECT_EQ(w.BitLength(), 8 + 88);
  EXPECT_EQ(buf[0], 11);
  EXPECT_STREQ(reinterpret_cast<char *>(buf + 1), "0x874f43c3");
  ASSERT_TRUE(w.SetBitPos(0));
  ASSERT_TRUE(impl::WriteLabel(dsBIT_STREAM_LABEL(use.hash, 7), w));
  EXPECT_EQ(w.BitLength(), 8 + 96);
  EXPECT_EQ(buf[0], 12);
  EXPECT_STREQ(reinterpret_cast<char *>(buf + 1), "0x874f43c37");
  EXPECT_EQ(impl::LabelBitCount(2, use.hash), 96);
  EXPECT_EQ(impl::LabelBitCount(1, use.hash), 8);
  EXPECT_EQ(impl::LabelBitCount(3, use.hash), 0);

  // Same length, other text.
  dsBIT_STREAM r(buf, 32, 2);
  EXPECT_FALSE(impl::ReadLabel(dsBIT_STREAM_LABEL(use.hash, 8), r));
  EXPECT_EQ(r.BitPos(), 8 + 96);
  EXPECT_EQ(std::string(dsBIT_STREAM::ReadErrorText()),
            Cut127("-Invalid label: string mismatch, expecting \"0x874f43c38\", found \"0x874f43c37\"., file: "
                   "\"common/code/common/ds/ds_bit_streams_impl\", line: 219\n"));

  // Other length: the message names the hash text alone.
  dsBIT_STREAM::ClearReadErrorText();
  dsBIT_STREAM r2(buf, 32, 2);
  EXPECT_FALSE(impl::ReadLabel(use, r2));
  EXPECT_EQ(r2.BitPos(), 8 + 96);
  EXPECT_EQ(std::string(dsBIT_STREAM::ReadErrorText()),
            Cut127("-Invalid label: length mismatch, expecting \"0x874f43c3\", found \"0x874f43c37\"., file: "
                   "\"common/code/common/ds/ds_bit_streams_impl\", line: 208\n"));

  // A length byte promising more text than the stream holds: nothing is read.
  dsBIT_STREAM::ClearReadErrorText();
  dsBIT_STREAM r3(buf, 32, 2);
  ASSERT_TRUE(r3.SetWindow(0, 40));
  EXPECT_FALSE(impl::ReadLabel(use, r3));
  EXPECT_EQ(r3.BitPos(), 8);
  EXPECT_EQ(std::string(dsBIT_STREAM::ReadErrorText()),
            Check("!CanRead(nBits)", 1292) +
                Cut127("-Invalid label: length mismatch, expecting \"0x874f43c3\", found \"\"., file: "
                       "\"common/code/common/ds/ds_bit_streams_impl\", line: 208\n"));

  dsBIT_STREAM::ClearReadErrorText();
  dsBIT_STREAM empty(buf, 0, 2);
  EXPECT_FALSE(impl::ReadLabel(use, empty));
  EXPECT_EQ(std::string(dsBIT_STREAM::ReadErrorText()),
            Cut127("-Invalid label: stream is too short, dbg string \"0x874f43c3\"., file: "
                   "\"common/code/common/ds/ds_bit_streams_impl\", line: 190\n"));
}

TEST_F(DsBitStream, ModesZeroAndThreeCarryNoLabelsAndModeBitsAreKept) {
  uint8_t buf[1] = {};
  for (uint8_t mode : {uint8_t(0), uint8_t(3), uint8_t(0x80)}) {
    dsBIT_STREAM s(buf, 1, mode);
    EXPECT_TRUE(impl::WriteLabel(kMsgId, s));
    EXPECT_TRUE(impl::ReadLabel(kHash, s));
    EXPECT_EQ(s.BitPos(), 0);
  }
  dsBIT_STREAM s(buf, 1, 0xF0);
  s.SetLabelMode(1);
  EXPECT_EQ(s.LabelModeByte(), 0xF1);
  EXPECT_EQ(s.LabelMode(), 1);
}

TEST_F(DsBitStream, GuardedScopeLabelsBothEnds) {
  uint8_t buf[4] = {};
  dsBIT_STREAM w(buf, 4, 1);
  {
    dsBIT_STREAM_LABEL_SCOPE scope(w, kMsgId, dsBIT_STREAM_LABEL_SCOPE::WRITING, true);
    w.WriteBits<uint8_t>(0x5, 4);
  }
  EXPECT_EQ(w.BitLength(), 20);
  EXPECT_EQ(buf[0], 0xA3);

  dsBIT_STREAM good(buf, 4, 1);
  {
    dsBIT_STREAM_LABEL_SCOPE scope(good, kMsgId, dsBIT_STREAM_LABEL_SCOPE::READING, true);
    EXPECT_EQ(good.ReadBits<uint8_t>(4), 0x5);
  }
  EXPECT_FALSE(good.IsError());
  EXPECT_EQ(good.BitLength(), 20);

  // A reader whose field body is one bit short meets the closing label early.
  dsBIT_STREAM r(buf, 4, 1);
  {
    dsBIT_STREAM_LABEL_SCOPE scope(r, kMsgId, dsBIT_STREAM_LABEL_SCOPE::READING, true);
    r.ReadBits<uint8_t>(3);
  }
  EXPECT_TRUE(r.IsError());
  const std::string text = dsBIT_STREAM::ReadErrorText();
  EXPECT_NE(text.find("-Invalid label <163>: actual <"), std::string::npos) << text;
  EXPECT_NE(text.find(Check("guarded && !::impl::ReadLabel(label, *this)", 1322)), std::string::npos) << text;

  dsBIT_STREAM tiny(buf, 0, 1);
  { dsBIT_STREAM_LABEL_SCOPE scope(tiny, kMsgId, dsBIT_STREAM_LABEL_SCOPE::WRITING, true); }
  EXPECT_TRUE(tiny.IsError());
  EXPECT_EQ(std::string(dsBIT_STREAM::WriteErrorText()), Check("!::impl::WriteLabel(label, *this)", 1125));
}

TEST_F(DsBitStream, ErrorTextsAreBounded) {
  dsBIT_STREAM s;
  std::string chunk(100, 'x');
  for (int i = 0; i < 11; ++i) s.SetWriteError(chunk.c_str());
  EXPECT_EQ(strlen(dsBIT_STREAM::WriteErrorText()), 1024u);
  s.SetWriteError("more");
  EXPECT_EQ(strlen(dsBIT_STREAM::WriteErrorText()), 1024u);
  EXPECT_EQ(std::string(dsBIT_STREAM::WriteErrorText()).find('m'), std::string::npos);
  EXPECT_TRUE(s.IsError());

  // A formatted read error is cut at 127 characters; an explicit length is honoured.
  s.SetReadErrorF("%s", std::string(300, 'y').c_str());
  EXPECT_EQ(strlen(dsBIT_STREAM::ReadErrorText()), 127u);
  dsBIT_STREAM::ClearReadErrorText();
  s.SetReadError("abcdef", 3);
  EXPECT_STREQ(dsBIT_STREAM::ReadErrorText(), "abc");
}

}  // namespace
