// Debug database sources: creating, appending to and reading a database
// file (header, version check, zero lengths, cut blocks, unopenable paths)
// and the memory reader over several providers, empty ones among them.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kvl/runtime/debug/kvl_pdb_source.h"
#include "testing/log_capture.h"

namespace {

namespace fs = std::filesystem;

kvlPDB_BLOCK_REF Block(const std::string &text) {
  auto *b = new kvlPDB_BLOCK;
  for (char c : text) b->bytes.Add(uint8_t(c));
  return kvlPDB_BLOCK_REF::Adopt(b);
}

std::string Text(const kvlPDB_BLOCK_REF &b) {
  return b.IsNull() ? std::string("<none>") : std::string(b->bytes.Begin(), b->bytes.end());
}

// Every block a reader walks, as text.
std::vector<std::string> Walk(kvlPDB_READER *reader) {
  std::vector<std::string> out;
  while (!reader->AtEnd()) {
    out.push_back(Text(reader->Current()));
    reader->Next();
  }
  return out;
}

class KvlPdbSource : public LogFixture {
protected:
  void SetUp() override {
    Start();
    dir = fs::temp_directory_path() / ("kvl_pdb_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                       "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::remove_all(dir);
    LogFixture::TearDown();
  }
  std::string PathOf(const char *name) { return (dir / name).string(); }
  void WriteFile(const char *name, const std::string &bytes) {
    std::ofstream(PathOf(name), std::ios::binary) << bytes;
  }
  static std::string Length(uint32_t n) { return std::string(reinterpret_cast<const char *>(&n), 4); }
  kvlPDB_FILE_SOURCE *Source(const char *name) { return new kvlPDB_FILE_SOURCE(PathOf(name).c_str()); }
  fs::path dir;
};

TEST_F(KvlPdbSource, ResetWritesTheHeaderAndWritersAppendBlocksThatReadBackInOrder) {
  kvlPDB_REF<kvlPDB_FILE_SOURCE> source = kvlPDB_REF<kvlPDB_FILE_SOURCE>::Adopt(Source("run.spdb"));
  ASSERT_TRUE(source->Reset());
  EXPECT_EQ(fs::file_size(PathOf("run.spdb")), 1u);
  EXPECT_TRUE(Walk(source->OpenReader().Get()).empty());  // a valid, empty database
  {
    kvlPDB_WRITER_REF w = source->OpenWriter();
    ASSERT_TRUE(w->IsOpened());
    EXPECT_TRUE(w->WriteBlock(Block("first").Get()));
    EXPECT_TRUE(w->WriteBlock(Block("").Get()));  // nothing written: a zero would end the file
    EXPECT_TRUE(w->WriteBlock(nullptr));
  }
  source->OpenWriter()->WriteBlock(Block("second").Get());
  kvlPDB_READER_REF r = source->OpenReader();
  EXPECT_EQ(Walk(r.Get()), (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(r->Current().IsNull());
  r->Restart();
  EXPECT_EQ(Text(r->Current()), "first");
  // Resetting empties the database.
  ASSERT_TRUE(source->Reset());
  EXPECT_TRUE(Walk(source->OpenReader().Get()).empty());
}

TEST_F(KvlPdbSource, WriterCreatesAMissingFileAndRefusesBlocksWhenItCannotOpen) {
  kvlPDB_REF<kvlPDB_FILE_SOURCE> fresh = kvlPDB_REF<kvlPDB_FILE_SOURCE>::Adopt(Source("new.spdb"));
  EXPECT_TRUE(fresh->OpenWriter()->IsOpened());
  EXPECT_TRUE(fs::exists(PathOf("new.spdb")));

  WriteFile("plain", "x");  // a file where a folder would have to be
  kvlPDB_FILE_SOURCE *bad = new kvlPDB_FILE_SOURCE((PathOf("plain") + "/db.spdb").c_str());
  kvlPDB_WRITER_REF w = bad->OpenWriter();
  ASSERT_FALSE(w.IsNull());
  EXPECT_FALSE(w->IsOpened());
  EXPECT_FALSE(w->WriteBlock(Block("a").Get()));
  EXPECT_FALSE(w->WriteBlock(nullptr));
  EXPECT_FALSE(bad->Reset());
  kvlPDB_READER_REF r = bad->OpenReader();
  EXPECT_TRUE(static_cast<kvlPDB_FILE_READER *>(r.Get())->HasFailed());
  EXPECT_TRUE(r->AtEnd());
  bad->Release();
}

TEST_F(KvlPdbSource, ReaderStopsAtOtherVersionsZeroLengthsAndTheEndOfACutBlock) {
  const struct {
    const char *name;
    std::string bytes;
    std::vector<std::string> blocks;
  } cases[] = {
      {"empty", "", {}},
      {"v2", std::string("\x02", 1) + Length(2) + "ab", {}},
      {"zero", std::string("\x01", 1) + Length(2) + "ab" + Length(0) + Length(1) + "c", {"ab"}},
      {"cut", std::string("\x01", 1) + Length(1) + "a" + Length(5) + "bc", {"a", "bc"}},
      {"length_only", std::string("\x01", 1) + Length(1) + "a" + Length(3), {"a"}},
  };
  for (const auto &c : cases) {
    WriteFile(c.name, c.bytes);
    kvlPDB_FILE_SOURCE *s = Source(c.name);
    EXPECT_EQ(Walk(s->OpenReader().Get()), c.blocks) << c.name;
    s->Release();
  }
  apLogUpdateIfReady();
  ASSERT_EQ(capture->records.size(), 1u);
  EXPECT_EQ(capture->records[0].category, "kvl/pdb");
  EXPECT_EQ(capture->records[0].text,
            "Trying to open PDB file of not-supported version [version of file is 2 while version in engine is 1]");
}

TEST_F(KvlPdbSource, MemoryReaderPassesOverProvidersWithoutBlocks) {
  kvlPDB_BLOCK_LIST *empty = new kvlPDB_BLOCK_LIST;
  kvlPDB_BLOCK_LIST *two = new kvlPDB_BLOCK_LIST;
  two->Add(Block("b1"));
  two->Add(Block("b2"));
  kvlPDB_FILE_SOURCE *file = Source("f.spdb");
  ASSERT_TRUE(file->Reset());
  file->OpenWriter()->WriteBlock(Block("f1").Get());
  kvlPDB_FILE_SOURCE *emptyFile = Source("e.spdb");
  ASSERT_TRUE(emptyFile->Reset());

  {
    kvlPDB_READER_REF none = kvlPDB_READER_REF::Adopt(new kvlPDB_MEMORY_READER(dsARRAY<kvlPDB_PROVIDER *>()));
    EXPECT_TRUE(none->AtEnd());
    EXPECT_TRUE(none->Current().IsNull());
    none->Next();
    EXPECT_TRUE(none->AtEnd());
  }
  {
    dsARRAY<kvlPDB_PROVIDER *> list;
    list.Add(empty);
    list.Add(two);
    kvlPDB_READER_REF r = kvlPDB_READER_REF::Adopt(new kvlPDB_MEMORY_READER(list));
    EXPECT_FALSE(r->AtEnd());  // the empty first provider does not end the walk
    EXPECT_EQ(Walk(r.Get()), (std::vector<std::string>{"b1", "b2"}));
  }
  {
    dsARRAY<kvlPDB_PROVIDER *> list;
    list.Add(two);
    list.Add(emptyFile);
    list.Add(empty);
    list.Add(file);
    list.Add(empty);
    kvlPDB_READER_REF r = kvlPDB_READER_REF::Adopt(new kvlPDB_MEMORY_READER(list));
    EXPECT_EQ(Walk(r.Get()), (std::vector<std::string>{"b1", "b2", "f1"}));
    r->Restart();
    EXPECT_EQ(Text(r->Current()), "b1");
  }
  // The readers held their providers; ours are the last counts.
  EXPECT_EQ(two->GetRefCount(), 1);
  for (kvlPDB_COUNTED *c : std::initializer_list<kvlPDB_COUNTED *>{empty, two, file, emptyFile}) c->Release();
}

}  // namespace
