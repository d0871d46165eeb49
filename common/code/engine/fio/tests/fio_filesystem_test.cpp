// The OS and memory file systems behind one interface, the OS file of
// positioned reads, and asynchronous reads through the reader thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/ap/streams/ap_stream.h"
#include "engine/fio/fs/fio_filesystem_mem.h"
#include "engine/fio/fs/fio_filesystem_os.h"
#include "engine/fio/fs/fio_os_file.h"
#include "testing/test_temp_dir.h"

namespace {

std::vector<std::string> Sorted(const dsARRAY<dsSTRING> &names) {
  std::vector<std::string> out;
  for (const dsSTRING &n : names) out.push_back(n.CStr());
  std::sort(out.begin(), out.end());
  return out;
}

std::string Pattern(size_t n) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 4096) & 0xFF);
  return s;
}

std::string BackslashPath(const std::string &path) {
  std::string out = path;
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

}  // namespace

TEST(fioFileSystemOs, QueriesAndListings) {
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("Folder/File.txt", "hello"));
  ASSERT_TRUE(dir.Write("Folder/Sub/inner.bin", "x"));
  fioFILESYSTEM *fs = fioGetFileSystem();

  dsARRAY<dsSTRING> files, folders;
  files.Add(dsSTRING("stale"));
  EXPECT_EQ(fs->ListDirectory(dir.File("Folder").c_str(), &files, &folders), 0);
  EXPECT_EQ(Sorted(files), std::vector<std::string>{"File.txt"});
  EXPECT_EQ(Sorted(folders), std::vector<std::string>{"Sub"});
  fs->ListDirectory(dir.File("Folder").c_str(), nullptr, &folders);
  EXPECT_EQ(Sorted(folders), std::vector<std::string>{"Sub"});

  EXPECT_EQ(fs->GetFileSize(dir.File("Folder/File.txt").c_str()), 5);
  EXPECT_EQ(fs->GetFileSize(dir.File("missing").c_str()), -1);
  EXPECT_TRUE(fs->FileExists(dir.File("Folder").c_str()));
  EXPECT_TRUE(fs->IsDirectory(dir.File("Folder").c_str()));
  EXPECT_FALSE(fs->IsDirectory(dir.File("missing").c_str()));
  EXPECT_FALSE(fs->IsDirectory(dir.File("Folder/File.txt").c_str()));
  dsSTRING cwd = fs->GetCurrentDir();
  ASSERT_FALSE(cwd.IsEmpty());
  EXPECT_EQ(cwd.CStr()[cwd.Length() - 1], '\\');
  EXPECT_TRUE(fs->GetRootName().IsEmpty());
}

TEST(fioFileSystemOs, OpensBackslashPathsInAnyCaseAndAsksTheResolverOnAMiss) {
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("Data/Level.TXT", "level"));
  fioFILESYSTEM *fs = fioGetFileSystem();
  // Engine text with backslashes and a case the disk does not have.
  std::string engineName = BackslashPath(dir.Path()) + "\\data\\LEVEL.txt";
  dsSTRING text;
  ASSERT_TRUE(fs->ReadText(engineName.c_str(), text));
  EXPECT_STREQ(text.CStr(), "level");

  static std::string s_target;
  s_target = dir.File("Data/Level.TXT");
  fioMISSING_PATH_RESOLVER previous = fioSetMissingPathResolver([](const dsSTRING_REF &path, dsSTRING &out) {
    if (std::string(path.CStr()).find("alias") == std::string::npos) return false;
    out = s_target.c_str();
    return true;
  });
  EXPECT_EQ(fs->GetFileSize("alias:level"), 5);
  apSTREAM *stream = fs->OpenFile("alias:level", apSTREAM_READ);
  ASSERT_NE(stream, nullptr);
  stream->Release();
  fioOS_FILE *file = new fioOS_FILE();
  EXPECT_TRUE(file->Open("alias:level"));
  file->Release();
  EXPECT_EQ(fs->OpenFile("unknown", apSTREAM_READ), nullptr);
  fioSetMissingPathResolver(previous);
  EXPECT_EQ(fs->OpenFile("alias:level", apSTREAM_READ), nullptr);
}

TEST(fioFileSystemOs, HelpersWriteAndReadWholeFiles) {
  qdmtest::TempDir dir;
  fioFILESYSTEM *fs = fioGetFileSystem();
  std::string name = dir.File("out.txt");
  ASSERT_TRUE(fs->WriteText(name.c_str(), "some text"));
  EXPECT_EQ(dir.Read("out.txt"), "some text");
  dsARRAY<uint8_t> bytes;
  for (uint8_t b : {1, 2, 0, 3}) bytes.Add(b);
  ASSERT_TRUE(fs->WriteBuffer(name.c_str(), bytes));
  EXPECT_TRUE(bytes.IsEmpty());
  dsARRAY<uint8_t> back;
  ASSERT_TRUE(fs->ReadBytes(name.c_str(), back));
  ASSERT_EQ(back.Length(), 4);
  EXPECT_EQ(back[2], 0);
  EXPECT_EQ(back[3], 3);
  dsSTRING text("kept?");
  EXPECT_FALSE(fs->ReadText(dir.File("none").c_str(), text));
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_FALSE(fs->WriteText(dir.File("out.txt/x").c_str(), "x"));  // a file is no folder
}

TEST(fioOsFile, ReadsAtPositions) {
  qdmtest::TempDir dir;
  std::string data = Pattern(10000);
  ASSERT_TRUE(dir.Write("p.bin", data));
  fioOS_FILE *file = new fioOS_FILE();
  ASSERT_TRUE(file->Open(dir.File("p.bin").c_str()));
  EXPECT_EQ(file->GetSize(), 10000);
  char buffer[100];
  EXPECT_EQ(file->ReadAt(buffer, 100, 9950), 50);
  EXPECT_EQ(std::string(buffer, 50), data.substr(9950));
  EXPECT_EQ(file->ReadAt(buffer, 100, 20000), 0);
  EXPECT_STREQ(file->GetName().CStr(), dir.File("p.bin").c_str());
  EXPECT_TRUE(file->Close());
  EXPECT_EQ(file->ReadAt(buffer, 10, 0), -1);
  EXPECT_FALSE(file->Open(dir.File("missing").c_str()));
  file->Release();
  EXPECT_STREQ(fioGetErrorText(fioERR_OPEN_FAILED), "file open has failed");
  EXPECT_STREQ(fioGetErrorText(99), "unknown error");
}


namespace {

// Positioned reads of at most three bytes, failing from failAt on: short reads
// must be continued, a failure must fail the whole read.
class SHORT_READ_FILE : public fioFILE {
public:
  explicit SHORT_READ_FILE(std::string bytes, uint64_t failAt) : bytes_(std::move(bytes)), failAt_(failAt) {}
  bool Open(const dsSTRING_REF &) override { return true; }
  bool Close() override { return true; }
  int32_t ReadAt(void *buffer, int32_t count, uint64_t offset) override {
    if (offset >= failAt_) return -1;
    if (offset >= bytes_.size()) return 0;
    int32_t n = std::min<int32_t>({count, 3, int32_t(bytes_.size() - offset)});
    std::memcpy(buffer, bytes_.data() + offset, size_t(n));
    return n;
  }
  int64_t GetSize() override { return int64_t(bytes_.size()); }
  dsSTRING_REF GetName() override { return "short"; }

private:
  std::string bytes_;
  uint64_t failAt_;
};

}  // namespace

TEST(fioOsFile, ReadAsyncCompletesBeforeItReturns) {
  qdmtest::TempDir dir;
  const std::string data = Pattern(10000);
  ASSERT_TRUE(dir.Write("p.bin", data));
  fioOS_FILE *file = new fioOS_FILE();
  ASSERT_TRUE(file->Open(dir.File("p.bin").c_str()));
  fioASYNC_HANDLE *handle = file;  // goes wherever an async handle does

  struct CASE {
    uint64_t offset;
    int32_t size, bytes;
  } cases[] = {{0, 10000, 10000}, {9950, 100, 50}, {10000, 8, 0}, {1ull << 40, 8, 0}, {17, 0, 0}};
  std::vector<char> buffer(10000);
  for (const CASE &c : cases) {
    dsFUTURE<fioREAD_RESULT> f = handle->ReadAsync(buffer.data(), c.offset, c.size);
    ASSERT_TRUE(f.HasValue()) << c.offset;
    EXPECT_EQ(f.GetValue().buffer, buffer.data());
    EXPECT_EQ(f.GetValue().bytes, c.bytes) << c.offset;
    EXPECT_EQ(std::string(buffer.data(), size_t(c.bytes)), data.substr(size_t(c.bytes ? c.offset : 0), size_t(c.bytes)));
  }
  EXPECT_TRUE(handle->ReadAsync(buffer.data(), 0, -1).HasError());
  file->Close();
  EXPECT_TRUE(handle->ReadAsync(buffer.data(), 0, 10).HasError());  // closed: the read fails, not "0 bytes"
  handle->Release();

  const std::string text = "pieces of three bytes";
  SHORT_READ_FILE *pieces = new SHORT_READ_FILE(text, ~0ull);
  char out[64] = {};
  dsFUTURE<fioREAD_RESULT> whole = pieces->ReadAsync(out, 2, 64);
  ASSERT_TRUE(whole.HasValue());
  EXPECT_EQ(std::string(out, size_t(whole.GetValue().bytes)), text.substr(2));
  pieces->Release();

  SHORT_READ_FILE *failing = new SHORT_READ_FILE(text, 9);
  dsFUTURE<fioREAD_RESULT> failed = failing->ReadAsync(out, 0, 20);
  ASSERT_TRUE(failed.HasError());
  EXPECT_STREQ(failed.GetErrorText().CStr(), "File read failed");
  failing->Release();
}
TEST(fioFileSystemOs, AsyncReadsCompleteWithTheirOwnBuffers) {
  qdmtest::TempDir dir;
  std::string a = Pattern(300000), b = Pattern(1000);
  ASSERT_TRUE(dir.Write("a.bin", a));
  ASSERT_TRUE(dir.Write("b.bin", b));
  fioFILESYSTEM_OS fs;
  EXPECT_EQ(fs.GetWorker(), nullptr);
  fioASYNC_HANDLE *ha = fs.OpenAsyncFile(dir.File("a.bin").c_str(), true);
  fioOS_WORKER *worker = fs.GetWorker();
  ASSERT_NE(worker, nullptr);
  fioASYNC_HANDLE *hb = fs.OpenAsyncFile(dir.File("b.bin").c_str(), true);
  ASSERT_NE(ha, nullptr);
  ASSERT_NE(hb, nullptr);
  EXPECT_EQ(fs.GetWorker(), worker);  // one reader thread for every file
  EXPECT_EQ(fs.OpenAsyncFile(dir.File("missing").c_str(), true), nullptr);

  std::vector<char> bufA(a.size()), bufB(2000);
  dsFUTURE<fioREAD_RESULT> fa = ha->ReadAsync(bufA.data(), 0, static_cast<int32_t>(a.size()));
  dsFUTURE<fioREAD_RESULT> fb = hb->ReadAsync(bufB.data(), 500, 2000);
  // The handles may go: each read keeps its file open until it completes.
  ha->Release();
  hb->Release();
  ASSERT_TRUE(fa.Wait(-1));
  ASSERT_TRUE(fb.Wait(-1));
  ASSERT_TRUE(fa.HasValue());
  ASSERT_TRUE(fb.HasValue());
  EXPECT_EQ(fa.GetValue().buffer, bufA.data());
  EXPECT_EQ(fa.GetValue().bytes, static_cast<int32_t>(a.size()));
  EXPECT_TRUE(std::equal(a.begin(), a.end(), bufA.begin()));
  EXPECT_EQ(fb.GetValue().buffer, bufB.data());
  EXPECT_EQ(fb.GetValue().bytes, 500);
  EXPECT_EQ(std::string(bufB.data(), 500), b.substr(500));
}

TEST(fioFileSystemOs, FailedAsyncReadsCompleteAsFailures) {
  fioFILESYSTEM_OS fs;
  // Reading page zero of our own address space fails inside the read itself.
  fioASYNC_HANDLE *mem = fs.OpenAsyncFile("/proc/self/mem", true);
  ASSERT_NE(mem, nullptr);
  char buffer[64];
  dsFUTURE<fioREAD_RESULT> failed = mem->ReadAsync(buffer, 0, sizeof(buffer));
  ASSERT_TRUE(failed.Wait(-1));
  EXPECT_TRUE(failed.HasError());
  EXPECT_FALSE(failed.HasValue());
  EXPECT_NE(failed.GetErrorCode(), 0);

  // A read that cannot start fails at once.
  dsFUTURE<fioREAD_RESULT> refused = mem->ReadAsync(buffer, ~0ull, 10);
  EXPECT_TRUE(refused.HasError());
  EXPECT_STREQ(refused.GetErrorText().CStr(), "Method `osFileReadAsync` failed");
  mem->Release();
}

TEST(fioFileSystemOs, ReadsStillQueuedAtShutdownAreCancelledAsFailures) {
  qdmtest::TempDir dir;
  const int32_t block = 1 << 20;
  ASSERT_TRUE(dir.Write("big.bin", Pattern(size_t(block) * 4)));
  // Far more reads than the system's readers serve at once, so some are
  // usually still queued when the file system goes; how many depends on the
  // machine, so rounds repeat until one has been cancelled.
  const int kReads = 512;
  std::vector<std::vector<char>> buffers(8, std::vector<char>(size_t(block)));
  int cancelled = 0;
  for (int round = 0; round < 50 && cancelled == 0; ++round) {
    std::vector<dsFUTURE<fioREAD_RESULT>> futures;
    {
      fioFILESYSTEM_OS fs;
      fioASYNC_HANDLE *h = fs.OpenAsyncFile(dir.File("big.bin").c_str(), true);
      ASSERT_NE(h, nullptr);
      for (int i = 0; i < kReads; ++i) {
        futures.push_back(h->ReadAsync(buffers[size_t(i) % 8].data(), uint64_t(i % 4) * block, block));
      }
      h->Release();
    }  // the file system stops its reader thread here
    for (int i = 0; i < kReads; ++i) {
      // Nothing is left pending: each read either delivered its bytes or failed.
      ASSERT_TRUE(futures[size_t(i)].Wait(0)) << i;
      if (futures[size_t(i)].HasError()) {
        ++cancelled;
        EXPECT_NE(futures[size_t(i)].GetErrorCode(), 0);
      } else {
        EXPECT_EQ(futures[size_t(i)].GetValue().bytes, block);
      }
    }
  }
  EXPECT_GT(cancelled, 0);
}

TEST(fioFileSystemMem, NamesListingsAndStreams) {
  fioFILESYSTEM_MEM fs;
  apMEM_STREAM *file = fs.CreateFile("Folder\\name.txt");
  file->Write("abc", 3);
  file->Release();
  apMEM_STREAM *other = fs.CreateFile("Folder/sub/deep.bin");
  other->Release();
  fs.CreateFile("Folder\\second.txt")->Release();
  fs.CreateFile("top.txt")->Release();

  EXPECT_TRUE(fs.FileExists("FOLDER\\NAME.TXT"));
  EXPECT_TRUE(fs.FileExists("folder\\x\\..\\name.txt"));
  EXPECT_FALSE(fs.FileExists("Folder\\nope.txt"));
  EXPECT_TRUE(fs.IsDirectory("Folder"));
  EXPECT_TRUE(fs.IsDirectory("folder\\sub"));
  EXPECT_FALSE(fs.IsDirectory("Fold"));  // a folder ends at a separator
  EXPECT_FALSE(fs.IsDirectory("top.txt"));
  EXPECT_EQ(fs.GetFileSize("folder\\name.txt"), 3);
  EXPECT_EQ(fs.GetFileSize("missing"), -1);

  dsARRAY<dsSTRING> files, folders;
  fs.ListDirectory("Folder", &files, &folders);
  EXPECT_EQ(Sorted(files), (std::vector<std::string>{"name.txt", "second.txt"}));
  EXPECT_EQ(Sorted(folders), std::vector<std::string>{"sub"});
  fs.ListDirectory("", &files, &folders);
  EXPECT_EQ(Sorted(files), std::vector<std::string>{"top.txt"});
  EXPECT_EQ(Sorted(folders), std::vector<std::string>{"Folder"});  // once for three files

  dsSTRING text;
  ASSERT_TRUE(fs.ReadText("folder\\name.txt", text));
  EXPECT_STREQ(text.CStr(), "abc");
  ASSERT_TRUE(fs.WriteText("folder\\name.txt", "longer text"));
  ASSERT_TRUE(fs.ReadText("folder\\name.txt", text));
  EXPECT_STREQ(text.CStr(), "longer text");
  ASSERT_TRUE(fs.WriteText("new.txt", "made"));
  EXPECT_EQ(fs.GetFileSize("new.txt"), 4);

  fioASYNC_HANDLE *h = fs.OpenAsyncFile("folder\\name.txt", false);
  ASSERT_NE(h, nullptr);
  char buffer[32] = {};
  dsFUTURE<fioREAD_RESULT> f = h->ReadAsync(buffer, 7, 32);
  ASSERT_TRUE(f.HasValue());  // completed before it is handed back
  EXPECT_EQ(f.GetValue().bytes, 4);
  EXPECT_EQ(std::string(buffer, 4), "text");
  EXPECT_EQ(h->ReadAsync(buffer, 100, 4).GetValue().bytes, 0);
  h->Release();
  EXPECT_EQ(fs.OpenAsyncFile("missing", false), nullptr);
}
