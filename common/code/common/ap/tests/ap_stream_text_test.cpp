// Text over streams and the whole-file helpers.
#include "common/ap/streams/ap_file_stream.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "testing/test_temp_dir.h"

#include <gtest/gtest.h>

TEST(apStreamText, LinesPrintfAndTags) {
  apMEM_STREAM s;
  ASSERT_TRUE(s.Create(0, apSTREAM_WRITE));
  apStreamPrintf(&s, "one %d\r\n", 1);
  apStreamWriteText(&s, "two\n\nlast");
  EXPECT_EQ(s.GetSize(), 16);
  apMEM_STREAM r(s.GetBuffer(), 16, apSTREAM_READ);
  EXPECT_TRUE(apStreamCheckTag(&r, 0x20656E6Fu));  // "one " read as a little-endian word
  EXPECT_EQ(r.GetPosition(), 0);
  dsSTRING line;
  std::vector<std::string> lines;
  while (apStreamReadLine(&r, line)) lines.push_back(line.CStr());
  EXPECT_EQ(lines, (std::vector<std::string>{"one 1\r", "two", "", "last"}));
}

TEST(apStreamText, WholeFileHelpersReportFailures) {
  qdmtest::TempDir dir;
  std::string path = dir.File("deep/a.txt");
  EXPECT_TRUE(apFileWriteAllText(path.c_str(), "hello\0ignored"));
  dsSTRING text("old");
  EXPECT_TRUE(apFileReadAllText(path.c_str(), text));
  EXPECT_EQ(text, "hello");
  EXPECT_FALSE(apFileReadAllText(dir.File("missing.txt").c_str(), text));
  EXPECT_EQ(text, "");

  // A file with an embedded NUL reads as the text before it.
  ASSERT_TRUE(dir.Write("nul.txt", std::string("ab\0cd", 5)));
  EXPECT_TRUE(apFileReadAllText(dir.File("nul.txt").c_str(), text));
  EXPECT_EQ(text, "ab");

  const char bytes[3] = {1, 2, 3};
  apBLOB_REF blob{bytes, 3};
  EXPECT_TRUE(apFileWriteBlob(dir.File("b.bin").c_str(), blob));
  EXPECT_EQ(blob.data, nullptr);
  EXPECT_EQ(dir.Read("b.bin"), std::string(bytes, 3));

  // A full device: the open works, the write does not, and the helpers say so.
  if (osFileExists("/dev/full")) {
    std::string big(10000, 'x');
    EXPECT_FALSE(apFileWriteAllText("/dev/full", big.c_str()));
    apBLOB_REF full{big.data(), 10000};
    EXPECT_FALSE(apFileWriteBlob("/dev/full", full));
    EXPECT_EQ(full.length, 0);
  }

  apSTREAM *opened = apFileOpenForRead(dir.File("deep").c_str(), "A", ".TXT");
  ASSERT_NE(opened, nullptr);  // case-blind name lookup
  EXPECT_EQ(opened->GetSize(), 5);
  opened->Release();
  EXPECT_EQ(apFileOpenForRead(dir.Path().c_str(), "none", ".bin"), nullptr);
}

TEST(apOsPath, CopyNormalizeAndNames) {
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("src.bin", "payload"));
  ASSERT_TRUE(dir.Write("dst.bin", "older, longer content"));
  dsSTRING error;
  EXPECT_TRUE(osFileCopy(dir.File("src.bin").c_str(), dir.File("dst.bin").c_str(), &error));
  EXPECT_EQ(dir.Read("dst.bin"), "payload");
  EXPECT_FALSE(osFileCopy(dir.File("none.bin").c_str(), dir.File("x.bin").c_str(), &error));
  EXPECT_GT(error.Length(), 0);

  EXPECT_EQ(osPathNormalize("Data/Maps\\Level1/"), "data\\maps\\level1");
  dsSTRING exe = osPathNormalize("./x");
  EXPECT_EQ(exe.CStr()[0], '\\');
  EXPECT_TRUE(dsSTRING_REF(exe).CStr()[exe.Length() - 1] == 'x');
  char joined[8];
  osPathJoin("abc", "defgh", joined, sizeof(joined));
  EXPECT_STREQ(joined, "abc\\def");
}

TEST(apStreamText, ReadAllBytes) {
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("b.bin", std::string("\x00\x01\x02", 3)));
  dsARRAY<uint8_t> bytes;
  EXPECT_TRUE(apFileReadAllBytes(dir.File("b.bin").c_str(), bytes));
  ASSERT_EQ(bytes.Length(), 3);
  EXPECT_EQ(bytes[2], 2);
  EXPECT_FALSE(apFileReadAllBytes(dir.File("none.bin").c_str(), bytes));
  EXPECT_EQ(bytes.Length(), 0);
}
