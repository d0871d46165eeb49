// Block codecs, packed block files, the random-access reader and the
// threaded reader with its unpack thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ap/streams/ap_file_stream.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "engine/fio/packed/fio_async_file.h"
#include "engine/fio/packed/fio_block_file.h"
#include "engine/fio/packed/fio_codec.h"
#include "testing/test_temp_dir.h"

namespace {

// Compressible but not trivial: words with a counter.
std::string MakeData(size_t n, uint32_t seed = 1) {
  std::string s;
  s.reserve(n);
  uint32_t x = seed;
  while (s.size() < n) {
    x = x * 1103515245u + 12345u;
    s += "tex" + std::to_string((x >> 16) % 977) + (x & 0x100 ? " " : "\n");
  }
  s.resize(n);
  return s;
}

std::string PackToFile(const qdmtest::TempDir &dir, const std::string &name, const std::string &data, int32_t kind = 0) {
  apMEM_STREAM src(const_cast<char *>(data.data()), int32_t(data.size()), apSTREAM_READ);
  apFILE_STREAM out;
  std::string path = dir.File(name);
  EXPECT_TRUE(out.Open(path.c_str(), apSTREAM_WRITE, 0));
  EXPECT_TRUE(fioPackStream(&src, &out, kind));
  out.Close();
  return path;
}

std::string ReadAllAsync(fioASYNC_FILE &f, size_t n) {
  std::string got(n, '\0');
  f.Read(got.data(), int32_t(n));
  return got;
}

}  // namespace

TEST(FioCodec, RoundTripsEveryKindAndReportsFailures) {
  std::string data = MakeData(32768);
  for (int32_t kind : {FIO_CODEC_ZLIB_FAST, FIO_CODEC_ZLIB_BEST, FIO_CODEC_LZ4}) {
    SCOPED_TRACE(kind);
    fioCODEC *c = fioCreateCodec(kind);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->Init());
    std::vector<unsigned char> packed(size_t(fioCodecBound(32768)));
    int32_t n = int32_t(packed.size());
    ASSERT_TRUE(c->Compress(data.data(), 32768, packed.data(), n));
    EXPECT_LT(n, 32768);
    std::string out(32768, '\0');
    int32_t m = 32768;
    ASSERT_TRUE(c->Decompress(packed.data(), n, out.data(), m));
    EXPECT_EQ(m, 32768);
    EXPECT_EQ(out, data);
    // Too little room, and a damaged body, are failures, never partial successes.
    m = 1000;
    EXPECT_FALSE(c->Decompress(packed.data(), n, out.data(), m));
    packed[size_t(n) / 2] ^= 0x5A;
    packed[size_t(n) / 2 + 1] ^= 0xA5;
    m = 32768;
    bool ok = c->Decompress(packed.data(), n, out.data(), m);
    // The framed stream carries a checksum: damage cannot pass unseen.
    if (kind == FIO_CODEC_ZLIB_BEST) {
      EXPECT_FALSE(ok);
    }
    EXPECT_FALSE(c->Decompress(packed.data(), 3, out.data(), m));
    c->End();
    delete c;
  }
  fioCODEC *nul = fioCreateCodec(FIO_CODEC_NULL);
  int32_t n = 99;
  char b[4];
  EXPECT_TRUE(nul->Compress(data.data(), 100, b, n));
  EXPECT_EQ(n, 0);  // it wrote nothing and says so
  n = 99;
  EXPECT_TRUE(nul->Decompress(b, 0, b, n));
  EXPECT_EQ(n, 0);
  delete nul;
  EXPECT_EQ(fioCreateCodec(2), nullptr);
  EXPECT_EQ(fioCreateCodec(7), nullptr);
}

TEST(FioPackedFile, LayoutOfExactAndEmptySources) {
  qdmtest::TempDir dir;
  struct CASE {
    size_t size;
    int64_t blocks;
  } cases[] = {{0, 0}, {65536, 2}, {65537, 3}};
  for (const CASE &c : cases) {
    std::string path = PackToFile(dir, "f.pk", MakeData(c.size));
    std::string bytes = dir.Read("f.pk");
    ASSERT_GE(bytes.size(), size_t(fioPACKED_HEADER_BYTES));
    int64_t n;
    memcpy(&n, bytes.data(), 8);
    EXPECT_EQ(n, c.blocks);
    if (c.blocks == 0) EXPECT_EQ(bytes.size(), size_t(fioPACKED_HEADER_BYTES));
    else {
      int64_t first;
      memcpy(&first, bytes.data() + 8, 8);
      EXPECT_EQ(first, fioPACKED_HEADER_BYTES);
    }
  }
}

TEST(FioBlockFile, RandomAccessReadsAndRealSize) {
  qdmtest::TempDir dir;
  // 40 blocks and a short tail: packed blocks straddle 64 KiB windows.
  std::string data = MakeData(40 * 32768 + 1234, 7);
  std::string path = PackToFile(dir, "r.pk", data);
  fioBLOCK_FILE f;
  ASSERT_TRUE(f.Open(path.c_str(), apSTREAM_READ));
  EXPECT_EQ(f.GetSize(), int64_t(data.size()));  // not 41 x 32 KiB
  EXPECT_EQ(f.GetBlockCount(), 41);

  std::string all(data.size(), '\0');
  f.SeekTo(0);
  f.Read(all.data(), int32_t(all.size()));
  EXPECT_FALSE(f.HasError());
  EXPECT_EQ(all, data);

  // A read starting inside the cached block and crossing into the next
  // decodes the next block once.
  f.SeekTo(5 * 32768 + 100);
  char a[10];
  f.Read(a, 10);
  int32_t decodes = f.GetDecodeCount();
  std::string cross(32768, '\0');
  f.Read(cross.data(), int32_t(cross.size()));
  EXPECT_EQ(f.GetDecodeCount(), decodes + 1);
  EXPECT_EQ(cross, data.substr(5 * 32768 + 110, 32768));

  // Backwards to an earlier block.
  f.SeekTo(32768 + 5);
  f.Read(a, 10);
  EXPECT_EQ(std::string(a, 10), data.substr(32768 + 5, 10));

  // Past the real end: the read fails and delivers zeros, not stale bytes.
  f.SeekTo(int64_t(data.size()) - 4);
  char tail[8];
  memset(tail, 'x', sizeof tail);
  f.Read(tail, 8);
  EXPECT_TRUE(f.HasFlags(apSTREAM_ERR_EOF));
  EXPECT_EQ(std::string(tail, 4), data.substr(data.size() - 4));
  EXPECT_EQ(std::string(tail + 4, 4), std::string(4, '\0'));
  EXPECT_TRUE(f.Close());
}

TEST(FioBlockFile, DamagedFilesAreRefusedOrReported) {
  qdmtest::TempDir dir;
  std::string data = MakeData(4 * 32768, 3);
  PackToFile(dir, "g.pk", data);
  std::string bytes = dir.Read("g.pk");
  fioBLOCK_FILE f;
  EXPECT_FALSE(f.Open(dir.File("missing.pk").c_str(), apSTREAM_READ));
  // Damage block 1: reading it is an error, other blocks still read.
  int64_t off1;
  memcpy(&off1, bytes.data() + 16, 8);
  std::string bad = bytes;
  for (int i = 2; i < 40; ++i) bad[size_t(off1) + size_t(i)] ^= 0x77;
  ASSERT_TRUE(dir.Write("bad.pk", bad));
  ASSERT_TRUE(f.Open(dir.File("bad.pk").c_str(), apSTREAM_READ));
  char b[16];
  f.Read(b, 16);
  EXPECT_FALSE(f.HasError());
  f.SeekTo(32768 + 10);
  f.Read(b, 16);
  EXPECT_TRUE(f.HasFlags(apSTREAM_ERR_EOF));
  f.Close();
  // Offsets out of order, and a count past the table, are refused at open.
  std::string swapped = bytes;
  memcpy(&swapped[16], bytes.data() + 24, 8);
  memcpy(&swapped[24], bytes.data() + 16, 8);
  ASSERT_TRUE(dir.Write("swap.pk", swapped));
  EXPECT_FALSE(f.Open(dir.File("swap.pk").c_str(), apSTREAM_READ));
  std::string huge = bytes;
  int64_t n = 900000;
  memcpy(&huge[0], &n, 8);
  ASSERT_TRUE(dir.Write("huge.pk", huge));
  EXPECT_FALSE(f.Open(dir.File("huge.pk").c_str(), apSTREAM_READ));
}

TEST(FioAsyncFile, ReadsFrontToBackInBothVariants) {
  qdmtest::TempDir dir;
  std::string data = MakeData(23 * 32768 + 999, 11);
  std::string path = PackToFile(dir, "a.pk", data);
  for (int32_t extra : {0, int32_t(fioASYNC_IN_MEMORY)}) {
    SCOPED_TRACE(extra);
    fioASYNC_FILE f;
    ASSERT_TRUE(f.Open(path.c_str(), apSTREAM_READ | extra));
    std::string got = ReadAllAsync(f, data.size());
    EXPECT_FALSE(f.HasError());
    EXPECT_EQ(got, data);
    // The data ends where the source ended.
    char c = 'x';
    f.Read(&c, 1);
    EXPECT_TRUE(f.HasFlags(apSTREAM_ERR_EOF));
    EXPECT_EQ(c, 0);
    EXPECT_TRUE(f.Close());
  }
}

TEST(FioAsyncFile, SeeksNearAndFar) {
  qdmtest::TempDir dir;
  std::string data = MakeData(30 * 32768, 5);
  std::string path = PackToFile(dir, "s.pk", data);
  fioASYNC_FILE f;
  ASSERT_TRUE(f.Open(path.c_str(), apSTREAM_READ));
  fioASYNC_DATA *d = f.GetData();
  std::string got(100, '\0');
  f.Read(got.data(), 100);
  // Back 32 bytes: served from what is held.
  f.SeekTo(68);
  f.Read(got.data(), 32);
  EXPECT_EQ(got.substr(0, 32), data.substr(68, 32));
  // Forward skips, and far moves either way resynchronise.
  for (int64_t target : {int64_t(100 + 262143), int64_t(3 * 32768 + 77), int64_t(25 * 32768 + 5), int64_t(10)}) {
    f.SeekTo(target);
    f.Read(got.data(), 100);
    EXPECT_FALSE(f.HasError()) << target;
    EXPECT_EQ(got, data.substr(size_t(target), 100)) << target;
  }
  // After the end, a far seek starts the thread again.
  f.SeekTo(int64_t(data.size()) - 10);
  f.Read(got.data(), 20);
  EXPECT_TRUE(f.HasFlags(apSTREAM_ERR_EOF));
  f.SeekTo(50);
  f.Read(got.data(), 100);
  EXPECT_FALSE(f.HasError());
  EXPECT_EQ(got, data.substr(50, 100));
  EXPECT_GE(d->GetThreadStarts(), 2);
  // Closing while the thread waits at a hand-over stops it.
  EXPECT_TRUE(f.Close());
}

TEST(FioAsyncFile, HeaderOnlyFileAndBadBlockEndTheStream) {
  qdmtest::TempDir dir;
  std::string empty = PackToFile(dir, "e.pk", "");
  fioASYNC_FILE f;
  ASSERT_TRUE(f.Open(empty.c_str(), apSTREAM_READ));
  char c;
  f.Read(&c, 1);
  EXPECT_TRUE(f.HasFlags(apSTREAM_ERR_EOF));
  f.Close();
  EXPECT_FALSE(f.Open(dir.File("none.pk").c_str(), apSTREAM_READ));
  EXPECT_FALSE(f.Open(empty.c_str(), apSTREAM_WRITE));

  std::string data = MakeData(12 * 32768, 9);
  PackToFile(dir, "b.pk", data);
  std::string bytes = dir.Read("b.pk");
  int64_t off6;
  memcpy(&off6, bytes.data() + 8 + 6 * 8, 8);
  for (int i = 2; i < 60; ++i) bytes[size_t(off6) + size_t(i)] ^= 0x3C;
  ASSERT_TRUE(dir.Write("b.pk", bytes));
  for (int32_t extra : {0, int32_t(fioASYNC_IN_MEMORY)}) {
    ASSERT_TRUE(f.Open(dir.File("b.pk").c_str(), apSTREAM_READ | extra));
    std::string got(data.size(), '\0');
    f.Read(got.data(), int32_t(got.size()));
    EXPECT_TRUE(f.HasFlags(apSTREAM_ERR_EOF));
    EXPECT_TRUE(f.GetData()->HasFailed());
    // Everything before the bad block arrived intact.
    EXPECT_EQ(got.substr(0, 4 * 32768), data.substr(0, 4 * 32768));
    f.Close();
  }
}
