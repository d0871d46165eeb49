// The file cache: records, packed records, block archives, the disk road,
// unloading and the dump.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "common/ap/streams/ap_mem_stream.h"
#include "engine/fio/cache/fio_file_cache.h"
#include "testing/log_capture.h"

namespace {

struct FILE_IN {
  std::string name, bytes;
  uint32_t key;  // 0: computed from the name
};

void Put32(std::string &s, uint32_t v) { s.append(reinterpret_cast<const char *>(&v), 4); }

std::string Deflate(const std::string &s) {
  uLongf n = compressBound(uLong(s.size()));
  std::string out(n, '\0');
  compress2(reinterpret_cast<Bytef *>(out.data()), &n, reinterpret_cast<const Bytef *>(s.data()), uLong(s.size()), 6);
  out.resize(n);
  return out;
}

// A block file of the given groups; entries must come in ascending key order.
std::string MakeBlock(const std::vector<std::vector<FILE_IN>> &groups) {
  std::string heads, data;
  uint32_t entries = 0, names = 0;
  for (const auto &g : groups) {
    std::string joined;
    for (const FILE_IN &f : g) joined += f.bytes;
    std::string z = Deflate(joined);
    Put32(heads, uint32_t(z.size()));
    Put32(heads, uint32_t(g.size()));
    for (const FILE_IN &f : g) {
      Put32(heads, f.key ? f.key : fioFileCacheKey(f.name.c_str()));
      Put32(heads, uint32_t(f.bytes.size()));
      Put32(heads, uint32_t(f.name.size()));
      heads += f.name;
      names += uint32_t(f.name.size()) + 1;
      ++entries;
    }
    data += z;
  }
  std::string out;
  Put32(out, uint32_t(groups.size()));
  Put32(out, entries);
  Put32(out, uint32_t(data.size()));
  Put32(out, names);
  return out + heads + data;
}

std::string ReadStream(apSTREAM *s) {
  std::string out(size_t(s->GetSize()), '\0');
  s->Read(out.data(), int32_t(out.size()));
  return out;
}

class FileCache : public StartedLogFixture {
protected:
  void TearDown() override {
    cache.Clear();
    StartedLogFixture::TearDown();
  }
  bool AddBlock(const char *name, const std::string &bytes, uint32_t flags = 0) {
    apMEM_STREAM s(const_cast<char *>(bytes.data()), int32_t(bytes.size()), apSTREAM_READ);
    return cache.AddBlock(name, &s, flags);
  }
  bool AddRecord(const char *name, const std::string &bytes, uint32_t flags = 0, bool packed = false) {
    apMEM_STREAM s(const_cast<char *>(bytes.data()), int32_t(bytes.size()), apSTREAM_READ);
    return packed ? cache.AddPackedRecord(name, &s, flags) : cache.AddRecord(name, &s, flags);
  }
  int Count(const std::string &text) {
    int n = 0;
    for (const CapturedRecord &r : Logged()) n += r.text.find(text) != std::string::npos;
    return n;
  }
  fioFILE_CACHE cache;
};

}  // namespace

TEST_F(FileCache, BlockEntriesReadExactlyTheirBytes) {
  // Sorted by key: build the entries, then order them.
  std::vector<FILE_IN> g = {{"a.fx", std::string(5000, 'a'), 0}, {"b.fx", "bee", 0}, {"c.fx", "third entry", 0}};
  std::sort(g.begin(), g.end(), [](const FILE_IN &x, const FILE_IN &y) {
    return fioFileCacheKey(x.name.c_str()) < fioFileCacheKey(y.name.c_str());
  });
  ASSERT_TRUE(AddBlock("shaders", MakeBlock({g})));
  for (const FILE_IN &f : g) {
    apSTREAM *s = cache.Open("data\\shaders", f.name.substr(0, 1).c_str(), "FX", 0);  // any case
    ASSERT_NE(s, nullptr) << f.name;
    EXPECT_EQ(s->GetSize(), int64_t(f.bytes.size()));
    EXPECT_EQ(ReadStream(s), f.bytes);
    fioCloseStream(s);
    EXPECT_EQ(s, nullptr);
  }
  // By key, and with a lower-case name.
  uint32_t key = fioFileCacheKey("c.fx");
  apSTREAM *s = cache.Open("x/shaders", reinterpret_cast<const char *>(&key), nullptr, fioCACHE_KEY);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ReadStream(s), "third entry");
  fioCloseStream(s);
  s = cache.Open("x/shaders", "b.fx", nullptr, fioCACHE_LOWER_CASE);
  ASSERT_NE(s, nullptr);
  fioCloseStream(s);
  // The folder's leaf must name the block; an empty leaf never matches.
  EXPECT_EQ(cache.Open("x/other", "b", "fx", 0), nullptr);
  EXPECT_EQ(cache.Open("shaders/", "b", "fx", 0), nullptr);
  dsARRAY<uint32_t> keys;
  cache.ListBlockKeys("a\\shaders", keys);
  ASSERT_EQ(keys.Length(), 3);
  EXPECT_LE(keys[0], keys[1]);
}

TEST_F(FileCache, CollidingKeysAreToldApartByExactName) {
  // Names differing only in case share their key.
  uint32_t k = fioFileCacheKey("two.txt");
  std::vector<FILE_IN> g = {{"Two.txt", "first", k}, {"two.txt", "second", k}};
  ASSERT_TRUE(AddBlock("blk", MakeBlock({g, {{"z", "zz", 0xFFFFFFFFu}}})));
  apSTREAM *s = cache.Open("d/blk", "two.txt", nullptr, fioCACHE_LOWER_CASE);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ReadStream(s), "second");
  fioCloseStream(s);
  s = cache.Open("d/blk", "Two", "txt", 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ReadStream(s), "first");
  fioCloseStream(s);
  EXPECT_EQ(cache.Open("d/blk", "TWO", "TXT", 0), nullptr);
}

TEST_F(FileCache, RecordsGetDataAndRelease) {
  ASSERT_TRUE(AddRecord("Plain.bin", "plain bytes"));
  std::string payload(3000, 'p');
  std::string z = Deflate(payload);
  std::string packed;
  Put32(packed, uint32_t(payload.size()));
  Put32(packed, uint32_t(z.size()));
  packed += std::string(2, '\0') + z;
  ASSERT_TRUE(AddRecord("packed.bin", packed, 0, true));

  void *data;
  int32_t size;
  ASSERT_TRUE(cache.GetData("f/", "plain", "BIN", &data, &size));
  EXPECT_EQ(std::string(static_cast<char *>(data), size_t(size)), "plain bytes");
  cache.ReleaseData(data);  // the record's own bytes: nothing happens
  EXPECT_EQ(cache.GetRecordCount(), 2);
  ASSERT_TRUE(cache.GetRecordData("packed.bin", &data, &size, false));
  EXPECT_EQ(std::string(static_cast<char *>(data), size_t(size)), payload);
  EXPECT_EQ(cache.GetLoadedCount(), 1);
  cache.ReleaseData(data);
  EXPECT_EQ(cache.GetLoadedCount(), 0);
  apSTREAM *s = cache.OpenPath("any\\folder\\packed.bin");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ReadStream(s), payload);
  fioCloseStream(s);
  EXPECT_TRUE(cache.GetRecordData("PACKED.BIN", nullptr, nullptr, true));
  EXPECT_FALSE(cache.GetData("f/", "missing", "bin", &data, &size));
  EXPECT_EQ(data, nullptr);
  // A packed record claiming more than it holds is refused.
  std::string liar = packed.substr(0, 20);
  EXPECT_FALSE(AddRecord("liar.bin", liar, 0, true));
}

TEST_F(FileCache, BlockDataIsServedFromGetDataAndFreedOnRelease) {
  ASSERT_TRUE(AddBlock("pak", MakeBlock({{{"x.dat", "block bytes", 0}}})));
  ASSERT_TRUE(AddRecord("x.dat", "record bytes"));
  void *data;
  int32_t size;
  ASSERT_TRUE(cache.GetDataByFileName("a/pak", "x.dat", &data, &size));
  EXPECT_EQ(std::string(static_cast<char *>(data), size_t(size)), "block bytes");
  EXPECT_EQ(cache.GetLoadedCount(), 1);
  cache.ReleaseData(data);
  EXPECT_EQ(cache.GetLoadedCount(), 0);
  EXPECT_EQ(Count("file loaded from disk"), 0);
}

TEST_F(FileCache, RemoveUnloadAndDump) {
  ASSERT_TRUE(AddBlock("Shared", MakeBlock({{{"a", "1", 0}}}), fioCACHE_UNLOAD_SHARED));
  ASSERT_TRUE(AddBlock("cfg1", MakeBlock({{{"a", "1", 0}}}), fioCACHE_UNLOAD_CONFIG));
  ASSERT_TRUE(AddBlock("cfg2", MakeBlock({{{"a", "1", 0}}}), fioCACHE_UNLOAD_CONFIG));
  ASSERT_TRUE(AddRecord("Rec.txt", "r", fioCACHE_UNLOAD_CONFIG));
  ASSERT_TRUE(AddRecord("keep.txt", "k"));
  cache.Dump();
  EXPECT_EQ(Count("Records-----------"), 1);
  EXPECT_EQ(Count("keep.txt, 1,"), 1);
  EXPECT_EQ(Count("vecBlocks----------"), 1);
  cache.Unload(fioCACHE_UNLOAD_CONFIG);
  EXPECT_EQ(cache.GetBlockCount(), 1);
  EXPECT_EQ(cache.GetRecordCount(), 1);
  EXPECT_EQ(Count("Unloading block 'cfg"), 2);
  EXPECT_EQ(Count("Unloading record 'Rec.txt'"), 1);
  // Records go by any case, blocks only by the exact name.
  ASSERT_TRUE(AddRecord("shared", "x"));
  cache.Remove("SHARED");
  EXPECT_EQ(cache.GetRecordCount(), 1);
  EXPECT_EQ(cache.GetBlockCount(), 1);
  cache.Remove("Shared");
  EXPECT_EQ(cache.GetBlockCount(), 0);
}

TEST_F(FileCache, ShortOrDamagedBlockFilesAreRefused) {
  std::string good = MakeBlock({{{"a.x", std::string(2000, 'q'), 1}}, {{"b.x", "bb", 2}}});
  for (size_t cut : {size_t(3), size_t(16), size_t(30), good.size() - 1}) {
    EXPECT_FALSE(AddBlock("short", good.substr(0, cut))) << cut;
  }
  std::string huge = good;
  uint32_t lots = 0x7FFFFFF0;
  memcpy(&huge[4], &lots, 4);
  EXPECT_FALSE(AddBlock("huge", huge));
  // Keys out of order would break the search: refused.
  EXPECT_FALSE(AddBlock("order", MakeBlock({{{"a", "1", 9}, {"b", "2", 3}}})));
  EXPECT_EQ(cache.GetBlockCount(), 0);
  EXPECT_GE(Count("Can't add block"), 6);
  EXPECT_TRUE(AddBlock("ok", good));
}
