// The libzip source adapter reading a real archive, and the buffered file
// source's windows.
#include "common/ap/streams/ap_mem_stream.h"
#include "common/ap/streams/ap_zip_source.h"
#include "common/ds/ds_array.h"
#include "testing/test_temp_dir.h"

#include <gtest/gtest.h>

#include <zip.h>

#include <string>

namespace {

// Counts commands so the test can see which ones libzip sent.
class COUNTED_SOURCE : public fioZIP_STREAM_SOURCE {
public:
  explicit COUNTED_SOURCE(bool *destroyed) : destroyed_(destroyed) {}
  ~COUNTED_SOURCE() override { *destroyed_ = true; }
  int64_t Read(void *d, uint64_t n) override {
    ++reads;
    return fioZIP_STREAM_SOURCE::Read(d, n);
  }
  int reads = 0;

private:
  bool *destroyed_;
};

std::string MakeZip(const qdmtest::TempDir &dir, const std::string &big) {
  std::string path = dir.File("test.zip");
  int error = 0;
  zip_t *z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(z, nullptr);
  static const char small[] = "hello from the archive";
  zip_source_t *a = zip_source_buffer(z, small, sizeof(small) - 1, 0);
  zip_file_add(z, "docs/a.txt", a, ZIP_FL_OVERWRITE);
  zip_source_t *b = zip_source_buffer(z, big.data(), big.size(), 0);
  zip_file_add(z, "data/big.bin", b, ZIP_FL_OVERWRITE);
  EXPECT_EQ(zip_close(z), 0);
  return path;
}

std::string ReadEntry(zip_t *z, const char *name) {
  zip_file_t *f = zip_fopen(z, name, 0);
  if (!f) return "<missing>";
  std::string out;
  char buf[4096];
  zip_int64_t n;
  while ((n = zip_fread(f, buf, sizeof(buf))) > 0) out.append(buf, static_cast<size_t>(n));
  zip_fclose(f);
  return out;
}

}  // namespace

TEST(fioZipSource, ServesARealArchiveFromAStream) {
  qdmtest::TempDir dir;
  std::string big(200000, 0);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 31) ^ (i >> 7));
  std::string path = MakeZip(dir, big);

  apMEM_STREAM *stream = new apMEM_STREAM();
  ASSERT_TRUE(stream->LoadFile(path.c_str()));
  bool destroyed = false;
  COUNTED_SOURCE *object = new COUNTED_SOURCE(&destroyed);
  fioZipSourceSetStream(object, stream);
  stream->Release();  // the source holds its own reference
  EXPECT_EQ(stream->GetRefCount(), 1);

  zip_source_t *source = fioNewZipFunctionSource(object);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(object->GetRefCount(), 2);
  zip_error_t error;
  zip_error_init(&error);
  zip_t *z = zip_open_from_source(source, ZIP_RDONLY, &error);
  ASSERT_NE(z, nullptr) << zip_error_strerror(&error);
  zip_error_fini(&error);
  EXPECT_EQ(zip_get_num_entries(z, 0), 2);
  EXPECT_EQ(ReadEntry(z, "docs/a.txt"), "hello from the archive");
  EXPECT_EQ(ReadEntry(z, "data/big.bin"), big);
  EXPECT_GT(object->reads, 0);
  zip_discard(z);  // frees the source: command 5 deletes the adapter
  EXPECT_EQ(object->GetRefCount(), 1);
  EXPECT_FALSE(destroyed);
  object->Release();
  EXPECT_TRUE(destroyed);
}

TEST(fioZipSource, UnknownCommandsAndDamagedArchives) {
  bool destroyed = false;
  COUNTED_SOURCE *object = new COUNTED_SOURCE(&destroyed);
  for (int command : {16, 17, 99, -1}) EXPECT_EQ(fioZipSourceCallback(object, nullptr, 0, command), -1);
  EXPECT_EQ(object->reads, 0);
  EXPECT_EQ(fioZipSourceCallback(object, nullptr, 0, 14), ZIP_SOURCE_SUPPORTS_WRITABLE | ZIP_SOURCE_SUPPORTS_SEEKABLE |
                                                              zip_source_make_command_bitmap(ZIP_SOURCE_REMOVE, -1));
  EXPECT_EQ(ZIP_SOURCE_SUPPORTS_SEEKABLE, fioZIP_FILE_SOURCE_COMMANDS);
  // A read-only stream refuses to be written.
  EXPECT_EQ(fioZipSourceCallback(object, nullptr, 0, 8), -1);

  // Not a zip: libzip refuses it through the adapter, nothing crashes.
  static const char junk[] = "PK\x03\x04 but nothing else that makes an archive";
  apMEM_STREAM *stream = new apMEM_STREAM(const_cast<char *>(junk), sizeof(junk), apSTREAM_READ);
  fioZipSourceSetStream(object, stream);
  stream->Release();
  zip_source_t *source = fioNewZipFunctionSource(object);
  ASSERT_NE(source, nullptr);
  zip_error_t error;
  zip_error_init(&error);
  EXPECT_EQ(zip_open_from_source(source, ZIP_RDONLY, &error), nullptr);
  zip_error_fini(&error);
  zip_source_free(source);
  object->Release();
  EXPECT_TRUE(destroyed);
}

namespace {

zip_t *OpenOnStream(apSTREAM *stream, int flags) {
  fioZIP_STREAM_SOURCE *object = new fioZIP_STREAM_SOURCE();
  fioZipSourceSetStream(object, stream);
  zip_source_t *source = fioNewZipFunctionSource(object);
  object->Release();
  zip_error_t error;
  zip_error_init(&error);
  zip_t *z = zip_open_from_source(source, flags, &error);
  zip_error_fini(&error);
  if (!z) zip_source_free(source);
  return z;
}

void AddText(zip_t *z, const char *name, const std::string &text) {
  // libzip copies nothing until close, so the text must outlive the call.
  zip_source_t *s = zip_source_buffer(z, text.data(), text.size(), 0);
  ASSERT_GE(zip_file_add(z, name, s, ZIP_FL_OVERWRITE), 0);
}

}  // namespace

TEST(fioZipSource, WritesAndRewritesAnArchiveInAStream) {
  apMEM_STREAM *stream = new apMEM_STREAM();
  ASSERT_TRUE(stream->Create(1024, apSTREAM_READ | apSTREAM_WRITE));
  std::string first(5000, 'a'), second = "second entry", third(3000, 'c');
  zip_t *z = OpenOnStream(stream, ZIP_CREATE | ZIP_TRUNCATE);
  ASSERT_NE(z, nullptr);
  AddText(z, "one", first);
  AddText(z, "two", second);
  AddText(z, "three", third);
  ASSERT_EQ(zip_close(z), 0);
  int64_t firstSize = stream->GetSize();
  EXPECT_GT(firstSize, 0);

  // Replace the first entry with a longer one and drop the third: written in
  // place, the new first entry would overwrite the second before libzip
  // copied it, and the shorter archive would keep the old tail.
  z = OpenOnStream(stream, 0);
  ASSERT_NE(z, nullptr);
  std::string longer(20000, 'z');
  for (size_t i = 0; i < longer.size(); ++i) longer[i] = static_cast<char>('a' + (i * 7919) % 26);
  AddText(z, "one", longer);
  ASSERT_EQ(zip_delete(z, zip_name_locate(z, "three", 0)), 0);
  ASSERT_EQ(zip_close(z), 0);

  z = OpenOnStream(stream, ZIP_RDONLY | ZIP_CHECKCONS);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(zip_get_num_entries(z, 0), 2);
  EXPECT_EQ(ReadEntry(z, "one"), longer);
  EXPECT_EQ(ReadEntry(z, "two"), second);
  EXPECT_EQ(ReadEntry(z, "three"), "<missing>");
  zip_discard(z);

  // Emptying the archive empties the stream.
  z = OpenOnStream(stream, 0);
  ASSERT_NE(z, nullptr);
  zip_delete(z, 0);
  zip_delete(z, 1);
  ASSERT_EQ(zip_close(z), 0);
  EXPECT_EQ(stream->GetSize(), 0);
  stream->Release();
}

TEST(fioZipSource, BufferedFileSourceWindows) {
  fioZIP_WINDOW *w = new fioZIP_WINDOW();
  w->offset = 1000;
  w->length = 10;
  EXPECT_TRUE(fioZipWindowContains(w, 1000));
  EXPECT_TRUE(fioZipWindowContains(w, 1009));
  EXPECT_FALSE(fioZipWindowContains(w, 1010));
  EXPECT_FALSE(fioZipWindowContains(w, 999));
  w->length = fioZIP_WINDOW_IN_FLIGHT;
  EXPECT_TRUE(fioZipWindowContains(w, 1000 + fioZIP_WINDOW_BYTES - 1));
  EXPECT_FALSE(fioZipWindowContains(w, 1000 + fioZIP_WINDOW_BYTES));
  delete w;

  qdmtest::TempDir dir;
  fioZIP_FILE_SOURCE *block = fioNewFileZipSource();
  ASSERT_NE(block, nullptr);
  EXPECT_FALSE(fioFileZipSourceOpen(block, dir.File("missing.zip").c_str()));
  EXPECT_EQ(block->supported, 0x40FF);
  EXPECT_EQ(block->size, -1);
  EXPECT_EQ(block->file, nullptr);
  EXPECT_EQ(block->path[0], 0);
  std::string tooLong(1024, 'x');
  EXPECT_FALSE(fioFileZipSourceOpen(block, tooLong.c_str()));

  ASSERT_TRUE(dir.Write("p.bin", std::string(3000, 'z')));
  ASSERT_TRUE(fioFileZipSourceOpen(block, dir.File("p.bin").c_str()));
  EXPECT_EQ(block->size, 3000);
  EXPECT_EQ(block->current, &block->windows[0]);
  block->next->offset = 0;
  ASSERT_TRUE(osFileReadAsync(block->file, block->next->data, 0, fioZIP_WINDOW_BYTES, &block->request));
  block->next->length = fioZIP_WINDOW_IN_FLIGHT;
  EXPECT_TRUE(fioFileZipSourceCompleteRead(block));
  EXPECT_EQ(block->next->length, 3000);
  fioFileZipSourceReset(&block, nullptr);
  EXPECT_EQ(block, nullptr);
}

namespace {
// A write source that accepts nothing.
class STUCK_WRITER : public fioZIP_SOURCE_OBJECT {
public:
  int64_t Supports(void *, uint64_t) override { return ZIP_SOURCE_SUPPORTS_WRITABLE; }
  int64_t Stat(void *, uint64_t) override { return -1; }
  int64_t Free(void *, uint64_t) override { return 0; }
  int64_t Error(void *d, uint64_t n) override {
    zip_error_t e;
    zip_error_init_with_code(&e, ZIP_ER_WRITE);
    zip_int64_t r = zip_error_to_data(&e, d, n);
    zip_error_fini(&e);
    return r;
  }
  int64_t BeginWrite(void *, uint64_t) override { return 0; }
  int64_t RollbackWrite(void *, uint64_t) override { return 0; }
  int64_t Write(void *, uint64_t) override { return 0; }
};
}  // namespace

TEST(fioZipSource, WriteAllStopsAtAStuckWrite) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  ASSERT_NE(buffer, nullptr);
  ASSERT_EQ(zip_source_begin_write(buffer), 0);
  std::string data(100000, 'w');
  EXPECT_TRUE(fioWriteAll(buffer, data.data(), data.size()));
  EXPECT_TRUE(fioWriteAll(buffer, data.data(), 0));
  EXPECT_EQ(zip_source_commit_write(buffer), 0);
  zip_stat_t st;
  ASSERT_EQ(zip_source_stat(buffer, &st), 0);
  EXPECT_EQ(st.size, data.size());
  zip_source_free(buffer);

  STUCK_WRITER *stuck = new STUCK_WRITER();
  zip_source_t *source = fioNewZipFunctionSource(stuck);
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(zip_source_begin_write(source), 0);
  EXPECT_FALSE(fioWriteAll(source, "abc", 3));
  zip_source_rollback_write(source);
  zip_source_free(source);
  stuck->Release();
  zip_error_fini(&error);
}
