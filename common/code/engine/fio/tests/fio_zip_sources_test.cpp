// libzip reading plain archives through our sources: a whole stream, a read
// window of one, a disk file read ahead in 512 KB windows and a file object;
// the window limits, the probe and window modes, and a file that shrank.
#include <gtest/gtest.h>

#include <zip.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/ap/streams/ap_mem_stream.h"
#include "engine/fio/fs/fio_os_file.h"
#include "engine/fio/pak/fio_zip_sources.h"
#include "fio_pak_test_util.h"
#include "testing/test_temp_dir.h"

namespace {

struct ENTRY {
  const char *name;
  std::string bytes;
  bool stored;
};

// A plain archive as libzip itself writes it.
std::string MakeZip(const std::vector<ENTRY> &entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t *target = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t *za = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  zip_error_fini(&error);
  if (!za) return std::string();
  zip_source_keep(target);
  for (const ENTRY &e : entries) {
    zip_source_t *data = zip_source_buffer(za, e.bytes.data(), e.bytes.size(), 0);
    zip_int64_t index = zip_file_add(za, e.name, data, 0);
    if (e.stored) zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_STORE, 0);
  }
  std::string out;
  if (zip_close(za) == 0 && zip_source_open(target) == 0) {
    char chunk[65536];
    for (zip_int64_t n; (n = zip_source_read(target, chunk, sizeof(chunk))) > 0;) out.append(chunk, size_t(n));
    zip_source_close(target);
  }
  zip_source_free(target);
  return out;
}

const std::vector<ENTRY> &Entries() {
  static const std::vector<ENTRY> entries = {
      {"small.txt", "a few bytes", false},
      {"big/stored.bin", paktest::Pattern(1500000, 5), true},
      {"big/deflated.bin", paktest::Pattern(900000, 9), false},
      {"empty", "", true},
  };
  return entries;
}

std::string ReadEntry(zip_t *za, zip_uint64_t index) {
  zip_file_t *f = zip_fopen_index(za, index, 0);
  if (!f) return "<open failed>";
  std::string out;
  char chunk[70000];
  for (zip_int64_t n; (n = zip_fread(f, chunk, sizeof(chunk))) > 0;) out.append(chunk, size_t(n));
  zip_fclose(f);
  return out;
}

// Reads exactly n bytes at offset from an open source.
std::string ReadAt(zip_source_t *source, zip_int64_t offset, size_t n) {
  std::string out(n, 0);
  if (zip_source_seek(source, offset, SEEK_SET) != 0) return "<seek failed>";
  zip_int64_t got = zip_source_read(source, out.data(), n);
  out.resize(got < 0 ? 0 : size_t(got));
  return out;
}

}  // namespace

TEST(fioZipSources, LibzipReadsAPlainArchiveThroughEverySource) {
  const std::string zipBytes = MakeZip(Entries());
  ASSERT_GT(zipBytes.size(), 2u * 524288);  // spans more than both read-ahead windows
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("plain.zip", zipBytes));
  const std::string path = dir.File("plain.zip");

  apSTREAM *memory = paktest::StreamOf(zipBytes, "plain.zip");
  fioOS_FILE *file = new fioOS_FILE();
  ASSERT_TRUE(file->Open(path.c_str()));

  struct CASE {
    const char *what;
    zip_source_t *source;
  } cases[] = {
      {"whole stream", fioCreateStreamZipSource(memory)},
      {"read window", fioCreateStreamReadZipSource(memory)},
      {"read-ahead file", fioCreateFileZipSource(path.c_str())},
      {"file object", fioCreateReaderZipSource(file)},
  };
  memory->Release();  // the sources hold their own references
  file->Release();

  for (const CASE &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.source, nullptr);
    zip_error_t error;
    zip_error_init(&error);
    zip_t *za = zip_open_from_source(c.source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    EXPECT_NE(za, nullptr) << zip_error_strerror(&error);
    zip_error_fini(&error);
    if (!za) {
      zip_source_free(c.source);
      continue;
    }
    ASSERT_EQ(zip_get_num_entries(za, 0), zip_int64_t(Entries().size()));
    for (size_t i = 0; i < Entries().size(); ++i) {
      EXPECT_STREQ(zip_get_name(za, i, 0), Entries()[i].name);
      EXPECT_TRUE(ReadEntry(za, i) == Entries()[i].bytes) << Entries()[i].name;
    }
    // Random access into the stored entry, far from where the last read was.
    zip_file_t *f = zip_fopen_index(za, 1, 0);
    ASSERT_NE(f, nullptr);
    for (zip_int64_t at : {1200000, 7, 524280}) {
      char part[300];
      ASSERT_EQ(zip_fseek(f, at, SEEK_SET), 0);
      ASSERT_EQ(zip_fread(f, part, sizeof(part)), zip_int64_t(sizeof(part)));
      EXPECT_EQ(std::string(part, sizeof(part)), Entries()[1].bytes.substr(size_t(at), sizeof(part))) << at;
    }
    zip_fclose(f);
    zip_close(za);  // frees the source
  }
}

TEST(fioZipSources, FileSourceReadsFromAnyPositionAndFailsWhenTheFileShrank) {
  const std::string bytes = paktest::Pattern(1700000, 3);
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("data.bin", bytes));
  EXPECT_EQ(fioCreateFileZipSource(dir.File("missing.bin").c_str()), nullptr);

  zip_source_t *source = fioCreateFileZipSource(dir.File("data.bin").c_str());
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(zip_source_open(source), 0);
  zip_stat_t st;
  ASSERT_EQ(zip_source_stat(source, &st), 0);
  EXPECT_EQ(st.size, bytes.size());
  // In the first window, across into the one read ahead, outside both (it
  // waits for its own read), back to the start, and the last bytes.
  struct CASE {
    zip_int64_t offset;
    size_t n;
  } cases[] = {{0, 100}, {524000, 1000}, {1600001, 5000}, {3, 700000}, {1699990, 10}};
  for (const CASE &c : cases) EXPECT_TRUE(ReadAt(source, c.offset, c.n) == bytes.substr(size_t(c.offset), c.n)) << c.offset;
  char one;
  EXPECT_EQ(ReadAt(source, zip_int64_t(bytes.size()), 1), "");  // at the end: nothing, no error
  EXPECT_EQ(zip_source_read(source, &one, 1), 0);
  EXPECT_NE(zip_source_seek(source, 1, SEEK_END), 0);
  zip_source_close(source);

  // The size was taken at creation; a read the file can no longer satisfy
  // fails with a read error rather than returning stale or no bytes.
  FILE *f = std::fopen(dir.File("data.bin").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  ASSERT_EQ(zip_source_open(source), 0);
  EXPECT_EQ(zip_source_seek(source, 1000000, SEEK_SET), 0);
  EXPECT_EQ(zip_source_read(source, &one, 1), -1);
  EXPECT_EQ(zip_error_code_zip(zip_source_error(source)), ZIP_ER_READ);
  zip_source_close(source);
  zip_source_free(source);
}

TEST(fioZipSources, ReadWindowKeepsItsSeeksInsideItsLimits) {
  const std::string bytes = paktest::Pattern(1000, 4);
  apSTREAM *stream = paktest::StreamOf(bytes);
  EXPECT_EQ(fioCreateStreamReadZipSource(stream, 300, 200), nullptr);
  zip_source_t *source = fioCreateStreamReadZipSource(stream, 100, 400);
  stream->Release();
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(zip_source_open(source), 0);
  EXPECT_EQ(zip_source_tell(source), 100);

  EXPECT_EQ(zip_source_seek(source, 99, SEEK_SET), -1);
  EXPECT_EQ(zip_error_code_zip(zip_source_error(source)), ZIP_ER_INVAL);
  EXPECT_EQ(zip_source_seek(source, 401, SEEK_SET), -1);
  EXPECT_EQ(zip_source_seek(source, -301, SEEK_END), -1);
  EXPECT_EQ(zip_source_tell(source), 100);  // refused seeks leave the position

  ASSERT_EQ(zip_source_seek(source, -10, SEEK_END), 0);
  EXPECT_EQ(zip_source_tell(source), 390);
  char out[50];
  EXPECT_EQ(zip_source_read(source, out, sizeof(out)), 10);  // the window ends at 400
  EXPECT_EQ(std::string(out, 10), bytes.substr(390, 10));
  ASSERT_EQ(zip_source_seek(source, 100, SEEK_SET), 0);
  ASSERT_EQ(zip_source_seek(source, 5, SEEK_CUR), 0);
  EXPECT_EQ(zip_source_read(source, out, 5), 5);
  EXPECT_EQ(std::string(out, 5), bytes.substr(105, 5));
  zip_source_close(source);
  zip_source_free(source);
}

TEST(fioZipSources, ReaderSourceProbesAndReadsFromAWindow) {
  const std::string bytes = paktest::Pattern(5000, 6);
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("f.bin", bytes));
  fioOS_FILE *file = new fioOS_FILE();
  ASSERT_TRUE(file->Open(dir.File("f.bin").c_str()));
  fioZIP_READER_SOURCE *context = nullptr;
  zip_source_t *source = fioCreateReaderZipSource(file, &context);
  file->Release();
  ASSERT_NE(source, nullptr);
  ASSERT_NE(context, nullptr);
  ASSERT_EQ(zip_source_open(source), 0);
  EXPECT_EQ(fioZipReaderProbedPosition(context), -1);

  char out[16];
  ASSERT_EQ(zip_source_seek(source, 1234, SEEK_SET), 0);
  fioZipReaderProbe(context);
  EXPECT_EQ(zip_source_read(source, out, sizeof(out)), 0);
  EXPECT_EQ(fioZipReaderProbedPosition(context), 1234);
  // libzip takes the empty read for the end until the next seek.
  ASSERT_EQ(zip_source_seek(source, 1234, SEEK_SET), 0);
  ASSERT_EQ(zip_source_read(source, out, 4), 4);  // normal again
  EXPECT_EQ(std::string(out, 4), bytes.substr(1234, 4));

  fioZipReaderSetWindow(context, "abcdef", 6);
  EXPECT_EQ(zip_source_read(source, out, 4), 4);
  EXPECT_EQ(zip_source_read(source, out + 4, 10), 2);
  EXPECT_EQ(std::string(out, 6), "abcdef");
  EXPECT_EQ(zip_source_read(source, out, 4), 0);
  EXPECT_EQ(zip_source_tell(source), 1244);
  fioZipReaderSetNormal(context);
  ASSERT_EQ(zip_source_seek(source, 0, SEEK_CUR), 0);
  ASSERT_EQ(zip_source_read(source, out, 3), 3);
  EXPECT_EQ(std::string(out, 3), bytes.substr(1244, 3));
  zip_source_close(source);
  zip_source_free(source);

  fioOS_FILE *closed = new fioOS_FILE();  // never opened: no size, no source
  EXPECT_EQ(fioCreateReaderZipSource(closed, &context), nullptr);
  EXPECT_EQ(context, nullptr);
  closed->Release();
}
