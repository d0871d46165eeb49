// The single-threaded zip writer: entries from files, streams and other
// paks, stored or deflated with sync points, extra fields, and failures.
#include <gtest/gtest.h>

#include <zip.h>

#include <string>

#include "common/ap/streams/ap_file_stream.h"
#include "fio_pak_test_util.h"
#include "testing/test_temp_dir.h"

using paktest::ITEM;

TEST(fioZipWriter, StoredEntriesCarryNoSyncPointsAndDuplicatesAreDropped) {
  const std::string data = paktest::Pattern(200000, 4);
  const std::string bytes = paktest::WritePak({{"stored", data, false, {65536}},
                                               {"packed", data, true, {0, 65536, 65536, 131072}}});
  fioZIP_PAK *pak = paktest::OpenMemoryPak(bytes);
  ASSERT_NE(pak, nullptr);
  dsARRAY<fioZIP_SYNC_POINT> points;
  ASSERT_TRUE(pak->GetSyncPoints(0, points));
  EXPECT_EQ(points.Length(), 0);
  EXPECT_FALSE(pak->IsCompressed(0));
  ASSERT_TRUE(pak->GetSyncPoints(1, points));
  ASSERT_EQ(points.Length(), 2);  // 0 needs no restart; the duplicate goes
  EXPECT_EQ(points[0].uncompressed, 65536u);
  EXPECT_EQ(points[1].uncompressed, 131072u);
  EXPECT_LT(pak->GetStoredSize(1), int64_t(data.size()));
  pak->Release();
}

TEST(fioZipWriter, FilesArchivesExtraFieldsAndReplacement) {
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("in.bin", paktest::Pattern(10000, 5)));
  const std::string source = paktest::WritePak({{"<tpl>\\from:pak", "copied bytes", true, {}}});
  fioZIP_PAK *sourcePak = paktest::OpenMemoryPak(source);
  ASSERT_NE(sourcePak, nullptr);

  apFILE_STREAM *file = new apFILE_STREAM(dir.File("out.pak").c_str(), apSTREAM_WRITE);
  fioZIP_WRITER writer;
  ASSERT_TRUE(writer.Create(file));
  int64_t index = -1;
  ASSERT_TRUE(writer.AddFile("disk\\in.bin", dir.File("in.bin").c_str(), true, &index));
  EXPECT_EQ(index, 0);
  ASSERT_TRUE(writer.AddFromArchive(sourcePak, 0, false, &index));
  EXPECT_EQ(index, 1);
  apSTREAM *first = paktest::StreamOf("first");
  ASSERT_TRUE(writer.AddStream("replaced", first, false, &index));
  first->Release();
  apSTREAM *second = paktest::StreamOf("second version");
  EXPECT_TRUE(writer.ReplaceEntry(2, second));
  second->Release();
  EXPECT_TRUE(writer.SetExtraU32(0, 0x4242, 0xDEADBEEF));
  EXPECT_FALSE(writer.SetExtraU32(0, 0xF002, 1));  // the archive's own field
  EXPECT_FALSE(writer.SetExtraU32(7, 0x4242, 1));
  EXPECT_FALSE(writer.AddFile("missing", dir.File("missing.bin").c_str(), true, nullptr));
  EXPECT_EQ(writer.GetTotal(), 10000u + 12u + 5u);
  ASSERT_TRUE(writer.Close()) << writer.GetErrorText().CStr();
  sourcePak->Release();

  fioZIP_PAK *pak = new fioZIP_PAK();
  ASSERT_TRUE(pak->OpenFile(dir.File("out.pak").c_str(), 0));
  EXPECT_EQ(pak->GetExtraU32(0, 0x4242), 0xDEADBEEFu);
  EXPECT_EQ(pak->GetExtraU32(1, 0x4242), 0u);
  EXPECT_EQ(pak->FindFile("<tpl>\\from:pak"), 1);
  apSTREAM *s = pak->OpenEntry(1, 0);
  EXPECT_EQ(paktest::ReadAll(s), "copied bytes");
  s->Release();
  s = pak->OpenEntryByName("replaced", 0);
  EXPECT_EQ(paktest::ReadAll(s), "second version");
  s->Release();
  s = pak->OpenEntryByName("disk\\in.bin", 0);
  EXPECT_EQ(paktest::ReadAll(s), paktest::Pattern(10000, 5));
  s->Release();
  pak->Release();

  // libzip reads the same archive and its extra field.
  int error = 0;
  zip_t *z = zip_open(dir.File("out.pak").c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  ASSERT_NE(z, nullptr);
  zip_uint16_t length = 0;
  const zip_uint8_t *field = zip_file_extra_field_get_by_id(z, 0, 0x4242, 0, &length, ZIP_FL_CENTRAL);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(fioZipGet32(field), 0xDEADBEEFu);
  zip_discard(z);
}

TEST(fioZipWriter, FailuresAreReported) {
  // Close without a successful Create writes nothing and succeeds.
  fioZIP_WRITER none;
  EXPECT_FALSE(none.Create(nullptr));
  EXPECT_TRUE(none.Close());

  // An input that vanished before Close fails the archive with its name.
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("gone.bin", "soon gone"));
  apMEM_STREAM *out = new apMEM_STREAM("pak");
  out->Create(1024, apSTREAM_WRITE);
  fioZIP_WRITER writer;
  ASSERT_TRUE(writer.Create(out));
  ASSERT_TRUE(writer.AddFile("gone", dir.File("gone.bin").c_str(), true, nullptr));
  ASSERT_EQ(std::remove(dir.File("gone.bin").c_str()), 0);
  EXPECT_FALSE(writer.Close());
  EXPECT_NE(std::string(writer.GetErrorText().CStr()).find("gone.bin"), std::string::npos);
}
