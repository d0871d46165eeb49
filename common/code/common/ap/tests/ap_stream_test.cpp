// Byte streams: chunks and child streams, the read cache, byte swapping,
// memory and file streams, packed booleans and typed values.
#include "common/ap/streams/ap_chunk_stream.h"
#include "common/ap/streams/ap_file_stream.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "common/ap/streams/ap_range_stream.h"
#include "common/ap/streams/ap_stream_bits.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "testing/test_temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const apMEM_STREAM &s) {
  return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + const_cast<apMEM_STREAM &>(s).GetSize());
}

int32_t ReadI32At(const apMEM_STREAM &s, int64_t at) {
  int32_t v;
  std::memcpy(&v, s.GetBuffer() + at, 4);
  return v;
}

// A read-only stream over a byte vector that counts its raw reads, so cache
// hits can be told from reads of the source.
class COUNTING_STREAM : public apSTREAM {
public:
  explicit COUNTING_STREAM(std::vector<uint8_t> data) : data_(std::move(data)) {
    ResetForOpen(apSTREAM_READ);
    size_ = static_cast<int64_t>(data_.size());
    SetCacheSize(-1);
  }
  ~COUNTING_STREAM() override { Close(); }
  void SeekRaw(int64_t p) override { raw_ = p; }
  void ReadRaw(void *buffer, int32_t n) override {
    ++rawReads;
    int64_t have = static_cast<int64_t>(data_.size()) - raw_;
    int32_t take = have < n ? static_cast<int32_t>(have > 0 ? have : 0) : n;
    std::memcpy(buffer, data_.data() + raw_, static_cast<size_t>(take));
    raw_ += take;
    if (take != n) flags_ |= apSTREAM_ERR_EOF;
  }
  void WriteRaw(const void *, int32_t) override { flags_ |= apSTREAM_ERR_WRITE; }
  void OnTruncate() override {}
  int rawReads = 0;

private:
  std::vector<uint8_t> data_;
  int64_t raw_ = 0;
};

}  // namespace

TEST(apStream, NestedChunksGetAbsoluteEndOffsetsAtClose) {
  apMEM_STREAM s;
  ASSERT_TRUE(s.Create(0, apSTREAM_WRITE));
  uint32_t lead = 0xAABBCCDD;
  s.Write(&lead, 4, 4);  // header of the outer chunk starts at 4

  apCHUNK_STREAM outer;
  s.BeginSubStream(10, &outer);
  EXPECT_NE(s.GetSubStreamToken(), -1);
  uint8_t payload[3] = {1, 2, 3};
  outer.Write(payload, 3, 1);
  apCHUNK_STREAM inner;
  outer.BeginSubStream(11, &inner);  // header at 4 + 6 + 3 = 13
  uint16_t v = 0x0102;
  inner.Write(&v, 2, 2);
  outer.EndSubStream(&inner);
  EXPECT_EQ(outer.GetPosition(), 3 + 6 + 2);
  apSTREAM_CHUNK unended;
  outer.BeginChunk(12, &unended);  // never ended: patched with 0
  s.EndSubStream(&outer);
  EXPECT_EQ(s.GetSubStreamToken(), -1);
  apSTREAM_CHUNK end;
  s.BeginChunk(apSTREAM_CHUNK_END_ID, &end);
  s.EndChunk(&end);

  // Before Close the end offsets still hold the records' -1.
  EXPECT_EQ(ReadI32At(s, 6), -1);
  ASSERT_TRUE(s.Close());
  EXPECT_EQ(ReadI32At(s, 4 + 2), 27);   // outer: 4 + 6 + 3 + 8 + 6
  EXPECT_EQ(ReadI32At(s, 13 + 2), 21);  // inner: 13 + 6 + 2
  EXPECT_EQ(ReadI32At(s, 21 + 2), 0);   // never ended

  // Read it back through children.
  apMEM_STREAM r(s.GetBuffer(), static_cast<int32_t>(s.GetSize()), apSTREAM_READ);
  r.Seek(4, 1);
  apCHUNK_STREAM c;
  ASSERT_TRUE(r.OpenSubStream(&c));
  EXPECT_EQ(c.GetId(), 10);
  EXPECT_EQ(c.GetSize(), 17);
  uint8_t got[3] = {};
  c.Read(got, 3, 1);
  EXPECT_EQ(0, std::memcmp(got, payload, 3));
  apCHUNK_STREAM g;
  ASSERT_TRUE(c.OpenSubStream(&g));
  EXPECT_EQ(g.GetId(), 11);
  EXPECT_EQ(g.GetSize(), 2);
  uint16_t back = 0;
  g.Read(&back, 2, 2);
  EXPECT_EQ(back, 0x0102);
  c.EndSubStream(&g);
  EXPECT_EQ(c.GetPosition(), 11);
  r.SkipSubStream(&c);
  r.EndSubStream(&c);
  EXPECT_EQ(r.GetPosition(), 27);
  EXPECT_TRUE(r.ReadEndChunk());
  EXPECT_EQ(r.GetPosition(), 33);
  EXPECT_FALSE(r.HasError());
}

TEST(apStream, ReadEndChunkOnlyConsumesTheEndId) {
  uint8_t data[12] = {5, 0, 6, 0, 0, 0, 1, 0, 12, 0, 0, 0};
  apMEM_STREAM r(data, sizeof(data), apSTREAM_READ);
  EXPECT_FALSE(r.ReadEndChunk());
  EXPECT_EQ(r.GetPosition(), 0);
  apSTREAM_CHUNK rec;
  EXPECT_TRUE(r.ReadNextChunk(&rec));
  EXPECT_EQ(rec.id, 5);
  EXPECT_EQ(r.GetChunkDataSize(&rec), 0);
  EXPECT_TRUE(r.ReadEndChunk());
  EXPECT_EQ(r.GetPosition(), 12);
  // Past the end the header reads as 0xFFFF and the loop stops.
  EXPECT_FALSE(r.ReadNextChunk(&rec));
  EXPECT_EQ(rec.id, 0xFFFF);
}

// End offsets come from files: ones pointing before the payload or past the
// stream are refused instead of driving reads or looping over one header.
TEST(apStream, DamagedChunkEndOffsetsAreRefused) {
  uint8_t past[8] = {7, 0, 100, 0, 0, 0, 0, 0};
  apMEM_STREAM a(past, sizeof(past), apSTREAM_READ);
  apCHUNK_STREAM child;
  EXPECT_FALSE(a.OpenSubStream(&child));
  EXPECT_TRUE(a.HasFlags(apSTREAM_ERR_EOF));
  EXPECT_EQ(a.GetSubStreamToken(), -1);

  uint8_t back[8] = {7, 0, 0, 0, 0, 0, 0, 0};
  apMEM_STREAM b(back, sizeof(back), apSTREAM_READ);
  apSTREAM_CHUNK rec;
  ASSERT_TRUE(b.ReadNextChunk(&rec));
  b.SkipChunk(&rec);
  EXPECT_TRUE(b.HasFlags(apSTREAM_ERR_EOF));
  EXPECT_FALSE(b.ReadNextChunk(&rec));
}

TEST(apStream, CacheServesShortStepBackAndClampsAtTheEnd) {
  std::vector<uint8_t> data(300);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  COUNTING_STREAM s(data);
  ASSERT_TRUE(s.HasCache());
  apSTREAM_CHUNK rec;
  s.ReadChunkHeader(&rec);
  int reads = s.rawReads;
  s.RewindChunk(nullptr);
  EXPECT_EQ(s.GetPosition(), 0);
  s.ReadChunkHeader(&rec);
  EXPECT_EQ(s.rawReads, reads);
  EXPECT_EQ(rec.id, 0x0100);

  s.SeekTo(296);
  uint8_t buf[10];
  std::memset(buf, 0xEE, sizeof(buf));
  s.Read(buf, 10, 1);
  EXPECT_TRUE(s.HasFlags(apSTREAM_ERR_EOF));
  EXPECT_EQ(s.GetPosition(), 300);
  EXPECT_EQ(buf[0], 40);  // 296 & 0xFF
  EXPECT_EQ(buf[3], 43);
  EXPECT_EQ(buf[4], 0xEE);
}

TEST(apStream, SwappedValuesLeaveTheCallerAlone) {
  apMEM_STREAM s;
  ASSERT_TRUE(s.Create(0, apSTREAM_WRITE | apSTREAM_SWAP_BYTES));
  uint16_t v = 0x1234;
  s.Write(&v, 2, 2);
  EXPECT_EQ(v, 0x1234);
  uint16_t arr[3] = {0x0102, 0x0304, 0x0506};
  apStreamWriteArray(arr, 3, &s);
  uint8_t odd[3] = {9, 8, 7};
  s.Write(odd, 3, 2);  // the tail byte of an incomplete element stays put
  EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{0x12, 0x34, 1, 2, 3, 4, 5, 6, 8, 9, 7}));

  apMEM_STREAM r(s.GetBuffer(), 8, apSTREAM_READ | apSTREAM_SWAP_BYTES);
  uint16_t back = 0;
  apStreamRead(back, &r);
  EXPECT_EQ(back, 0x1234);
  uint16_t backs[3] = {};
  apStreamReadArray(backs, 3, &r);
  EXPECT_EQ(backs[2], 0x0506);
}

TEST(apStream, TypedValuesAreLittleEndianUnlessSwapped) {
  for (int32_t flags : {0, static_cast<int32_t>(apSTREAM_SWAP_BYTES)}) {
    apMEM_STREAM s;
    ASSERT_TRUE(s.Create(0, apSTREAM_WRITE | flags));
    apStreamWrite(int32_t(1), &s);
    apStreamWrite(uint8_t(0xAB), &s);
    apStreamWrite(1.0, &s);
    std::vector<uint8_t> b = Bytes(s);
    ASSERT_EQ(b.size(), 13u);
    if (flags) EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 4), (std::vector<uint8_t>{0, 0, 0, 1}));
    else EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 4), (std::vector<uint8_t>{1, 0, 0, 0}));
    apMEM_STREAM r(s.GetBuffer(), 13, apSTREAM_READ | flags);
    int32_t i = 0;
    uint8_t u = 0;
    double d = 0;
    apStreamRead(i, &r);
    apStreamRead(u, &r);
    apStreamRead(d, &r);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(u, 0xAB);
    EXPECT_EQ(d, 1.0);
  }
}

// A child of a swapping stream must store values in the same byte order as
// its parent, or chunked files would mix orders.
TEST(apStream, ChildStreamsFollowTheParentsByteOrder) {
  apMEM_STREAM s;
  ASSERT_TRUE(s.Create(0, apSTREAM_WRITE | apSTREAM_SWAP_BYTES));
  apCHUNK_STREAM c;
  s.BeginSubStream(0x0102, &c);
  apStreamWrite(uint32_t(0x0A0B0C0D), &c);
  s.EndSubStream(&c);
  ASSERT_TRUE(s.Close());
  EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{1, 2, 0, 0, 0, 10, 10, 11, 12, 13}));

  apMEM_STREAM r(s.GetBuffer(), 10, apSTREAM_READ | apSTREAM_SWAP_BYTES);
  apCHUNK_STREAM rc;
  ASSERT_TRUE(r.OpenSubStream(&rc));
  EXPECT_EQ(rc.GetId(), 0x0102);
  uint32_t v = 0;
  apStreamRead(v, &rc);
  EXPECT_EQ(v, 0x0A0B0C0Du);
  // Reading past the chunk does not run into whatever follows it.
  apStreamRead(v, &rc);
  EXPECT_TRUE(rc.HasFlags(apSTREAM_ERR_EOF));
  r.EndSubStream(&rc);
}

TEST(apMemStream, CallerBufferBoundsAndGrowth) {
  uint8_t buffer[100];
  for (int i = 0; i < 100; ++i) buffer[i] = static_cast<uint8_t>(i);
  apMEM_STREAM r(buffer, 100, apSTREAM_READ);
  EXPECT_EQ(r.GetSize(), 100);
  r.SeekTo(98);
  uint32_t v = 0x11111111;
  r.Read(&v, 4, 4);
  EXPECT_TRUE(r.HasFlags(apSTREAM_ERR_EOF));
  EXPECT_EQ(v, 0x11111111u);
  EXPECT_EQ(r.GetPosition(), 102);
  // A logical size set past the buffer must not let reads leave it.
  r.SeekTo(96);
  r.SetSize(1000);
  uint8_t big[8];
  r.Read(big, 8, 1);
  EXPECT_TRUE(r.HasFlags(apSTREAM_ERR_EOF));

  apMEM_STREAM w;
  EXPECT_FALSE(w.Create(0, apSTREAM_READ));
  ASSERT_TRUE(w.Create(0, apSTREAM_WRITE));
  std::vector<uint8_t> text(5000, 7);
  w.Write(text.data(), 5000, 1);
  EXPECT_GE(w.GetCapacity(), 5000);
  EXPECT_EQ(w.GetSize(), 5000);
  EXPECT_FALSE(w.HasError());

  // A caller's buffer never grows: what fits is kept, the rest is reported.
  uint8_t small[4] = {};
  apMEM_STREAM f(small, 4, apSTREAM_WRITE);
  uint8_t six[6] = {1, 2, 3, 4, 5, 6};
  f.Write(six, 6, 1);
  EXPECT_TRUE(f.HasFlags(apSTREAM_ERR_WRITE));
  EXPECT_EQ(small[3], 4);
  EXPECT_FALSE(f.Close());
}

TEST(apStreamBits, FullCountRoundTripsAndOneMoreIsRefused) {
  apMEM_STREAM s;
  ASSERT_TRUE(s.Create(0, apSTREAM_WRITE));
  {
    apSTREAM_BITS bits(&s, true);
    for (int i = 0; i < 65535; ++i) bits.WriteBool(i % 3 == 0);
    EXPECT_FALSE(s.HasError());
    bits.WriteBool(true);
    EXPECT_TRUE(s.HasFlags(apSTREAM_ERR_WRITE));
    bits.Flush();
  }
  EXPECT_EQ(s.GetSize(), 2 + 8192);
  apMEM_STREAM r(s.GetBuffer(), static_cast<int32_t>(s.GetSize()), apSTREAM_READ);
  apSTREAM_BITS bits(&r, false);
  EXPECT_EQ(bits.GetCount(), 65535);
  bool same = true;
  for (int i = 0; i < 65535; ++i) same = same && bits.ReadBool() == (i % 3 == 0);
  EXPECT_TRUE(same);
  EXPECT_FALSE(bits.ReadBool());
}

TEST(apFileStream, CachedReadAtTheEndComesBackShort) {
  qdmtest::TempDir dir;
  std::string bytes(1000, 'x');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
  ASSERT_TRUE(dir.Write("f.bin", bytes));
  apFILE_STREAM f(dir.File("f.bin").c_str(), apSTREAM_READ);
  ASSERT_TRUE(f.IsOpen());
  EXPECT_EQ(f.GetSize(), 1000);
  f.SeekTo(996);
  char buf[10] = {};
  f.Read(buf, 10, 1);
  EXPECT_EQ(std::string(buf, 4), bytes.substr(996, 4));
  EXPECT_TRUE(f.HasFlags(apSTREAM_ERR_EOF));
  EXPECT_EQ(f.GetPosition(), 1000);

  std::vector<char> all(1000);
  apFILE_STREAM g(dir.File("f.bin").c_str(), apSTREAM_READ);
  g.ReadRest(all.data());
  EXPECT_EQ(std::string(all.data(), 1000), bytes);
  EXPECT_EQ(g.GetPosition(), 0);
}

TEST(apFileStream, WritesBufferedChunksAndReopensReadOnlyFiles) {
  qdmtest::TempDir dir;
  std::string path = dir.File("sub/dir/out.bin");
  {
    apFILE_STREAM w(path.c_str(), apSTREAM_WRITE);
    ASSERT_TRUE(w.IsOpen());
    apSTREAM_CHUNK rec;
    w.BeginChunk(3, &rec);
    std::string big(10000, 'q');
    w.Write(big.data(), static_cast<int32_t>(big.size()), 1);
    w.EndChunk(&rec);
    EXPECT_TRUE(w.Close());
  }
  std::string on_disk = dir.Read("sub/dir/out.bin");
  ASSERT_EQ(on_disk.size(), 10006u);
  int32_t end;
  std::memcpy(&end, on_disk.data() + 2, 4);
  EXPECT_EQ(end, 10006);

  osFileSetAttributes(path.c_str(), osFILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(osFileGetAttributes(path.c_str()) & osFILE_ATTRIBUTE_READONLY);
  apFILE_STREAM w(path.c_str(), apSTREAM_WRITE);
  ASSERT_TRUE(w.IsOpen());
  w.Write("ab", 2, 1);
  EXPECT_TRUE(w.Close());
  EXPECT_TRUE(osFileGetAttributes(path.c_str()) & osFILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(dir.Read("sub/dir/out.bin"), "ab");
}

TEST(apFileStream, FailedWritesAndBlockedOpensAreReported) {
  apFILE_STREAM full("/dev/full", apSTREAM_WRITE);
  if (full.IsOpen()) {
    std::string data(5000, 'z');
    full.Write(data.data(), 5000, 1);
    EXPECT_FALSE(full.Close());
  }
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("a.txt", "abc"));
  apFILE_OPEN_FILTER previous = apSetFileOpenFilter([](const char *, int32_t, int32_t) -> int32_t { return 0; });
  apFILE_STREAM blocked;
  EXPECT_FALSE(blocked.Open(dir.File("a.txt").c_str(), apSTREAM_READ));
  EXPECT_FALSE(blocked.IsOpen());
  apSetFileOpenFilter(previous);
  EXPECT_TRUE(blocked.Open(dir.File("a.txt").c_str(), apSTREAM_READ));
  apFILE_STREAM missing;
  EXPECT_FALSE(missing.Open(dir.File("none.txt").c_str(), apSTREAM_READ));
  EXPECT_FALSE(missing.Open("", apSTREAM_READ));
}

TEST(apRangeStream, ReadsOnlyItsWindow) {
  uint8_t data[20];
  for (int i = 0; i < 20; ++i) data[i] = static_cast<uint8_t>(i);
  apMEM_STREAM parent(data, 20, apSTREAM_READ);
  apRANGE_STREAM range(&parent, 5, 12, "entry");
  EXPECT_EQ(range.GetSize(), 7);
  EXPECT_STREQ(range.GetName(), "entry");
  uint8_t out[10] = {};
  range.Read(out, 3, 1);
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(out[2], 7);
  range.SeekTo(6);
  range.Read(out, 4, 1);
  EXPECT_EQ(out[0], 11);
  EXPECT_TRUE(range.HasFlags(apSTREAM_ERR_EOF));
  uint8_t one = 1;
  range.Write(&one, 1, 1);
  EXPECT_TRUE(range.HasFlags(apSTREAM_ERR_WRITE));
}

// A truncated file stream ends the file itself where the stream ends.
TEST(apFileStream, TruncateShortensTheFile) {
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("t.bin", "0123456789"));
  apFILE_STREAM f(dir.File("t.bin").c_str(), apSTREAM_READ | apSTREAM_WRITE);
  ASSERT_TRUE(f.IsOpen());
  EXPECT_EQ(f.GetSize(), 10);
  f.SeekTo(4);
  f.Write("ab", 2, 1);
  f.Truncate();
  EXPECT_EQ(f.GetSize(), 6);
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(dir.Read("t.bin"), "0123ab");
}

// A file that shrinks under an open read stream gives a short read with the
// end flag, never stale cache bytes or a fault.
TEST(apFileStream, FileShrinkingUnderTheStream) {
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("s.bin", std::string(1000, 'a')));
  apFILE_STREAM f(dir.File("s.bin").c_str(), apSTREAM_READ);
  ASSERT_TRUE(f.IsOpen());
  ASSERT_TRUE(dir.Write("s.bin", std::string(100, 'b')));
  char buf[200];
  std::memset(buf, '-', sizeof(buf));
  f.SeekTo(500);
  f.Read(buf, 200, 1);
  EXPECT_TRUE(f.HasFlags(apSTREAM_ERR_EOF));
  EXPECT_EQ(buf[0], '-');
  std::vector<char> all(1000, '-');
  apFILE_STREAM g(dir.File("s.bin").c_str(), apSTREAM_READ);
  ASSERT_TRUE(dir.Write("s.bin", std::string(10, 'c')));
  g.ReadRest(all.data());  // the mapping path: only the bytes that exist
  EXPECT_TRUE(g.HasFlags(apSTREAM_ERR_EOF));
  EXPECT_EQ(all[9], 'c');
  EXPECT_EQ(all[10], '-');
}
