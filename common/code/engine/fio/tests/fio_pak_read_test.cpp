// The pak reader: our own central-directory and local-header reading, name
// mapping, raw ranges, whole-entry reads and entry streams that inflate one
// sync block at a time; libzip reads the same paks as a cross-check.
#include <gtest/gtest.h>

#include <zip.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/fio/fs/fio_os_file.h"
#include "engine/fio/pak/fio_pak_name.h"
#include "engine/fio/pak/fio_zip_entry_stream.h"
#include "fio_pak_test_util.h"
#include "testing/test_temp_dir.h"

using paktest::ITEM;

namespace {

const std::string kBig = paktest::Pattern(300000, 7);

std::vector<ITEM> SampleItems() {
  return {
      {"pak.load_list", "load list bytes", true, {}},
      {"<scene>\\level\\a:b.dsc", paktest::Pattern(5000, 2), true, {}},
      {"textures\\big.tex", kBig, true, {100000, 200000}},
      {"raw\\stored.bin", paktest::Pattern(70000, 3), false, {10}},
      {"empty.txt", "", false, {}},
      {"empty_deflated.txt", "", true, {}},
  };
}

}  // namespace

TEST(fioPakName, EncodesAndDecodes) {
  struct CASE {
    const char *tag, *stored;
  } cases[] = {
      {"<scene>\\a:b", "[scene]\\a\\_\\b"},
      {"plain\\Name.TXT", "plain\\Name.TXT"},
      {"::", "\\_\\\\_\\"},
      {"", ""},
  };
  for (const CASE &c : cases) {
    EXPECT_STREQ(fioPakNameMap(c.tag, true).CStr(), c.stored) << c.tag;
    EXPECT_STREQ(fioPakNameMap(c.stored, false).CStr(), c.tag) << c.stored;
  }
  // A lone "\_" is not the colon sequence.
  EXPECT_STREQ(fioPakNameMap("a\\_b", false).CStr(), "a\\_b");
}

TEST(fioPakRead, FindsEnumeratesAndReadsEntries) {
  const std::vector<ITEM> items = SampleItems();
  const std::string bytes = paktest::WritePak(items);
  ASSERT_FALSE(bytes.empty());
  fioZIP_PAK *pak = paktest::OpenMemoryPak(bytes);
  ASSERT_NE(pak, nullptr);
  ASSERT_EQ(pak->GetEntryCount(), int64_t(items.size()));

  // Encoded storage, found by the unencoded tag, exact case only.
  const int64_t scene = pak->FindFile("<scene>\\level\\a:b.dsc");
  ASSERT_EQ(scene, 1);
  EXPECT_STREQ(pak->GetEntryName(scene).CStr(), "[scene]\\level\\a\\_\\b.dsc");
  EXPECT_EQ(pak->FindFile("<SCENE>\\level\\a:b.dsc"), -1);
  EXPECT_EQ(pak->FindFile("missing"), -1);
  EXPECT_STREQ(pak->GetEntryName(99).CStr(), "");

  fioZIP_PAK_ENUMERATOR *e = pak->CreateEnumerator();
  std::vector<std::string> names;
  for (; !e->AtEnd(); e->Next()) names.push_back(e->GetName().CStr());
  e->Release();
  ASSERT_EQ(names.size(), items.size());
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(names[i], items[i].name);

  for (size_t i = 0; i < items.size(); ++i) {
    const ITEM &item = items[i];
    EXPECT_EQ(pak->GetSize(int64_t(i)), int64_t(item.bytes.size())) << item.name;
    EXPECT_EQ(pak->IsCompressed(int64_t(i)), item.compress) << item.name;
    std::string whole(item.bytes.size(), 0);
    EXPECT_TRUE(pak->ReadEntry(int64_t(i), whole.data(), whole.size())) << item.name;
    EXPECT_EQ(whole, item.bytes) << item.name;
    apSTREAM *s = pak->OpenEntryByName(item.name.c_str(), 0);
    ASSERT_NE(s, nullptr) << item.name;
    EXPECT_STREQ(s->GetName(), item.name.c_str());
    EXPECT_EQ(paktest::ReadAll(s), item.bytes) << item.name;
    EXPECT_FALSE(s->HasError()) << item.name;
    s->Release();
  }
  EXPECT_EQ(pak->GetStoredSize(3), 70000);
  EXPECT_EQ(pak->GetSize(-1), -1);
  EXPECT_EQ(pak->GetExtraU32(0, 0x1234), 0u);
  pak->Release();
}

TEST(fioPakRead, SyncPointsAndRawRanges) {
  const std::string bytes = paktest::WritePak(SampleItems());
  fioZIP_PAK *pak = paktest::OpenMemoryPak(bytes);
  ASSERT_NE(pak, nullptr);
  const int64_t big = pak->FindFile("textures\\big.tex");
  dsARRAY<fioZIP_SYNC_POINT> points;
  ASSERT_TRUE(pak->GetSyncPoints(big, points));
  ASSERT_EQ(points.Length(), 2);
  EXPECT_EQ(points[0].uncompressed, 100000u);
  EXPECT_EQ(points[1].uncompressed, 200000u);
  EXPECT_LT(points[0].compressed, points[1].compressed);
  const uint64_t stored = uint64_t(pak->GetStoredSize(big));
  const int64_t noPoints = pak->FindFile("<scene>\\level\\a:b.dsc");
  const int64_t storedEntry = pak->FindFile("raw\\stored.bin");
  ASSERT_TRUE(pak->GetSyncPoints(storedEntry, points));
  EXPECT_EQ(points.Length(), 0);  // a stored entry carries none

  fioPAK_RAW_RANGE whole;
  ASSERT_EQ(pak->GetRawRange(big, 0, kBig.size(), whole), fioPAK_RANGE_OK);
  EXPECT_TRUE(whole.exact);
  EXPECT_EQ(whole.byteCount, stored);
  const uint64_t dataStart = whole.fileOffset;

  struct CASE {
    int64_t index;
    uint64_t offset, length;
    int32_t code;
    bool exact;
    uint64_t fileOffset, count, skip;
  } cases[] = {
      {big, 100000, 100000, fioPAK_RANGE_OK, true, 0, 0, 0},  // filled below
      {big, 150000, 10, fioPAK_RANGE_OK, false, dataStart, stored, 150000},
      {big, 200000, kBig.size() - 200000, fioPAK_RANGE_OK, true, 0, 0, 0},  // filled below
      {big, 0, kBig.size() + 1, fioPAK_RANGE_OUT_OF_ENTRY, false, 0, 0, 0},
      {pak->FindFile("empty.txt"), 0, 0, fioPAK_RANGE_EMPTY, false, 0, 0, 0},
      {99, 0, 1, fioPAK_RANGE_NO_ENTRY, false, 0, 0, 0},
  };
  dsARRAY<fioZIP_SYNC_POINT> bigPoints;
  pak->GetSyncPoints(big, bigPoints);
  cases[0].fileOffset = dataStart + bigPoints[0].compressed;
  cases[0].count = bigPoints[1].compressed - bigPoints[0].compressed;
  cases[2].fileOffset = dataStart + bigPoints[1].compressed;
  cases[2].count = stored - bigPoints[1].compressed;
  for (const CASE &c : cases) {
    fioPAK_RAW_RANGE r;
    ASSERT_EQ(pak->GetRawRange(c.index, c.offset, c.length, r), c.code) << c.offset;
    if (c.code != fioPAK_RANGE_OK) continue;
    EXPECT_EQ(r.exact, c.exact) << c.offset;
    EXPECT_EQ(r.fileOffset, c.fileOffset) << c.offset;
    EXPECT_EQ(r.byteCount, c.count) << c.offset;
    EXPECT_EQ(r.skip, c.skip) << c.offset;
  }

  // Without sync points, the whole entry maps exactly; inside it does not.
  fioPAK_RAW_RANGE r;
  ASSERT_EQ(pak->GetRawRange(noPoints, 0, 5000, r), fioPAK_RANGE_OK);
  EXPECT_TRUE(r.exact);
  EXPECT_EQ(r.byteCount, uint64_t(pak->GetStoredSize(noPoints)));
  ASSERT_EQ(pak->GetRawRange(noPoints, 1, 10, r), fioPAK_RANGE_OK);
  EXPECT_FALSE(r.exact);
  EXPECT_EQ(r.skip, 1u);
  // A stored entry maps straight through.
  ASSERT_EQ(pak->GetRawRange(storedEntry, 1000, 50, r), fioPAK_RANGE_OK);
  EXPECT_TRUE(r.exact);
  EXPECT_EQ(r.byteCount, 50u);
  EXPECT_EQ(std::memcmp(bytes.data() + r.fileOffset, paktest::Pattern(70000, 3).data() + 1000, 50), 0);

  // The raw bytes of the whole entry, read elsewhere, feed ReadEntry; a window
  // one byte short or long is refused.
  std::string out(kBig.size(), 0);
  EXPECT_TRUE(pak->ReadEntry(big, out.data(), out.size(), bytes.data() + whole.fileOffset, whole.byteCount));
  EXPECT_EQ(out, kBig);
  EXPECT_FALSE(pak->ReadEntry(big, out.data(), out.size(), bytes.data() + whole.fileOffset, whole.byteCount - 1));
  EXPECT_FALSE(pak->ReadEntry(big, out.data(), out.size(), bytes.data() + whole.fileOffset, whole.byteCount + 1));
  pak->Release();
}

TEST(fioPakRead, EntryStreamInflatesOnlyTheBlocksItReads) {
  const std::string bytes = paktest::WritePak(SampleItems());
  fioZIP_PAK *pak = paktest::OpenMemoryPak(bytes);
  ASSERT_NE(pak, nullptr);
  fioZIP_ENTRY_STREAM *s = static_cast<fioZIP_ENTRY_STREAM *>(pak->OpenEntryByName("textures\\big.tex", 0));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetBlockCount(), 3);
  EXPECT_EQ(s->GetDecodedBlockCount(), 0);

  char buffer[100];
  s->SeekTo(150000);
  s->Read(buffer, sizeof(buffer));
  EXPECT_EQ(std::memcmp(buffer, kBig.data() + 150000, sizeof(buffer)), 0);
  EXPECT_EQ(s->GetDecodedBlockCount(), 1);  // the second block alone

  // Across a sync point: the third block joins.
  s->SeekTo(199950);
  s->Read(buffer, sizeof(buffer));
  EXPECT_EQ(std::memcmp(buffer, kBig.data() + 199950, sizeof(buffer)), 0);
  EXPECT_EQ(s->GetDecodedBlockCount(), 2);
  EXPECT_FALSE(s->HasError());

  // Ending exactly at the end succeeds; one byte more reads nothing.
  s->SeekTo(int64_t(kBig.size()) - 10);
  s->Read(buffer, 10);
  EXPECT_FALSE(s->HasError());
  s->SeekTo(int64_t(kBig.size()) - 10);
  std::memset(buffer, 0, sizeof(buffer));
  s->Read(buffer, 11);
  EXPECT_TRUE(s->HasFlags(apSTREAM_ERR_EOF));
  EXPECT_EQ(buffer[0], 0);
  s->Release();

  // An entry without sync points is one block: any byte inflates it all.
  apSTREAM *one = pak->OpenEntryByName("<scene>\\level\\a:b.dsc", 0);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(static_cast<fioZIP_ENTRY_STREAM *>(one)->GetBlockCount(), 1);
  one->SeekTo(4000);
  one->Read(buffer, 1);
  EXPECT_EQ(buffer[0], paktest::Pattern(5000, 2)[4000]);
  one->Release();
  pak->Release();
}

TEST(fioPakRead, FilePakMatchesLibzip) {
  qdmtest::TempDir dir;
  const std::vector<ITEM> items = SampleItems();
  ASSERT_TRUE(dir.Write("test.pak", paktest::WritePak(items)));
  const std::string path = dir.File("test.pak");

  fioZIP_PAK *pak = new fioZIP_PAK();
  ASSERT_TRUE(pak->OpenFile(path.c_str(), 0));
  EXPECT_STREQ(pak->GetName().CStr(), path.c_str());
  EXPECT_EQ(pak->GetBackingBuffer(), nullptr);
  // A stream stays readable after the pak lets go of its file.
  apSTREAM *kept = pak->OpenEntryByName("textures\\big.tex", 0);
  ASSERT_NE(kept, nullptr);

  int error = 0;
  zip_t *z = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  ASSERT_NE(z, nullptr) << error;
  ASSERT_EQ(zip_get_num_entries(z, 0), pak->GetEntryCount());
  for (int64_t i = 0; i < pak->GetEntryCount(); ++i) {
    EXPECT_STREQ(zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_RAW), pak->GetEntryName(i).CStr());
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(z, zip_uint64_t(i), 0, &st), 0);
    EXPECT_EQ(int64_t(st.size), pak->GetSize(i));
    std::string theirs(size_t(st.size), 0);
    zip_file_t *f = zip_fopen_index(z, zip_uint64_t(i), 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(zip_fread(f, theirs.data(), theirs.size()), zip_int64_t(theirs.size()));
    zip_fclose(f);
    apSTREAM *s = pak->OpenEntry(i, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(paktest::ReadAll(s), theirs) << i;
    s->Release();
  }
  zip_discard(z);
  pak->Close();
  EXPECT_EQ(pak->GetEntryCount(), 0);
  EXPECT_EQ(paktest::ReadAll(kept), kBig);
  kept->Release();
  pak->Release();
}

TEST(fioPakRead, LoadListMissingIsAnErrorOfThatPak) {
  fioZIP_PAK *pak = paktest::OpenMemoryPak(paktest::WritePak({{"a.txt", "x", false, {}}}));
  ASSERT_NE(pak, nullptr);
  EXPECT_EQ(pak->FindLoadList(), -1);
  EXPECT_EQ(pak->FindFile("a.txt"), 0);  // the pak itself stays usable
  pak->Release();
  fioZIP_PAK *good = paktest::OpenMemoryPak(paktest::WritePak(SampleItems()));
  ASSERT_NE(good, nullptr);
  EXPECT_EQ(good->FindLoadList(), 0);
  good->Release();
}

// Damage in every place the reader takes a number from: each is refused with
// an error, never read past.
TEST(fioPakRead, DamagedPaksAreRefused) {
  const std::string good = paktest::WritePak(SampleItems());
  const size_t end = good.size() - 22;
  const size_t dirOffset = fioZipGet32(reinterpret_cast<const uint8_t *>(good.data()) + end + 16);
  auto put32 = [](std::string &s, size_t at, uint32_t v) { fioZipPut32(reinterpret_cast<uint8_t *>(&s[at]), v); };
  auto put16 = [](std::string &s, size_t at, uint16_t v) { fioZipPut16(reinterpret_cast<uint8_t *>(&s[at]), v); };

  struct CASE {
    const char *what;
    std::string bytes;
  };
  std::vector<CASE> refused;
  refused.push_back({"empty", ""});
  refused.push_back({"cut in the directory", good.substr(0, dirOffset + 10)});
  std::string s = good;
  put32(s, end + 16, uint32_t(good.size()));
  refused.push_back({"directory offset past the end", s});
  s = good;
  put16(s, end + 10, 0xFFF0);
  refused.push_back({"entry count too large", s});
  s = good;
  put32(s, end + 12, 0xFFFFFF00u);
  refused.push_back({"directory size too large", s});
  s = good;
  put32(s, dirOffset + 20, 0x7FFFFFF0u);  // first entry's compressed size
  refused.push_back({"entry larger than the archive", s});
  s = good;
  put32(s, dirOffset + 42, uint32_t(dirOffset));  // first entry's header offset
  refused.push_back({"local header inside the directory", s});
  s = good;
  put16(s, dirOffset + 28, 0xFFFF);  // first name length
  refused.push_back({"name runs past the directory", s});
  for (const CASE &c : refused) {
    fioZIP_PAK *pak = paktest::OpenMemoryPak(c.bytes);
    EXPECT_EQ(pak, nullptr) << c.what;
    if (pak) pak->Release();
  }

  // Damage inside one entry fails that entry only.
  fioZIP_PAK *pak = paktest::OpenMemoryPak(good);
  ASSERT_NE(pak, nullptr);
  fioPAK_RAW_RANGE r;
  const int64_t big = pak->FindFile("textures\\big.tex");
  ASSERT_EQ(pak->GetRawRange(big, 0, 1, r), fioPAK_RANGE_OK);
  const size_t dataAt = size_t(r.fileOffset);
  pak->Release();

  s = good;
  s[dataAt + 50] = char(s[dataAt + 50] ^ 0x5A);
  s[dataAt + 51] = char(s[dataAt + 51] ^ 0xA5);
  pak = paktest::OpenMemoryPak(s);
  ASSERT_NE(pak, nullptr);
  std::string out(kBig.size(), 0);
  EXPECT_FALSE(pak->ReadEntry(big, out.data(), out.size()));
  apSTREAM *stream = pak->OpenEntry(big, 0);
  ASSERT_NE(stream, nullptr);
  stream->Read(out.data(), 100);
  EXPECT_TRUE(stream->HasFlags(apSTREAM_ERR_WRITE));
  stream->Release();
  // The third block is untouched and still reads.
  stream = pak->OpenEntry(big, 0);
  stream->SeekTo(250000);
  stream->Read(out.data(), 100);
  EXPECT_FALSE(stream->HasError());
  EXPECT_EQ(std::memcmp(out.data(), kBig.data() + 250000, 100), 0);
  stream->Release();
  pak->Release();

  // A local header that is not one.
  s = good;
  s[dataAt - 30 - int(std::strlen("textures\\big.tex"))] = 'X';
  pak = paktest::OpenMemoryPak(s);
  ASSERT_NE(pak, nullptr);
  EXPECT_EQ(pak->GetRawRange(big, 0, 1, r), fioPAK_RANGE_BAD_HEADER);
  EXPECT_EQ(pak->OpenEntry(big, 0), nullptr);
  pak->Release();
}

TEST(fioPakRead, BlockShorterThanPromisedFailsTheRead) {
  // Compressed data of one block, with a sync table claiming more bytes in it.
  const std::string bytes = paktest::WritePak({{"x", paktest::Pattern(3000, 9), true, {1000}}});
  fioZIP_PAK *pak = paktest::OpenMemoryPak(bytes);
  ASSERT_NE(pak, nullptr);
  dsARRAY<fioZIP_SYNC_POINT> points;
  ASSERT_TRUE(pak->GetSyncPoints(0, points));
  ASSERT_EQ(points.Length(), 1);
  fioPAK_RAW_RANGE r;
  ASSERT_EQ(pak->GetRawRange(0, 0, 3000, r), fioPAK_RANGE_OK);
  // Built straight from the real data, with a promise of 1,500 bytes in the
  // first block instead of 1,000.
  dsARRAY<fioZIP_SYNC_POINT> lying;
  lying.Add(fioZIP_SYNC_POINT{1500, points[0].compressed});
  fioPAK_BUFFER *buffer = fioPAK_BUFFER::Copy(bytes.data(), bytes.size());
  fioZIP_ENTRY_STREAM *s = new fioZIP_ENTRY_STREAM(nullptr, buffer, r.fileOffset, 3000, r.byteCount, lying, "x");
  buffer->Release();
  char out[10];
  s->Read(out, 10);
  EXPECT_TRUE(s->HasFlags(apSTREAM_ERR_WRITE));
  s->Release();
  pak->Release();
}
