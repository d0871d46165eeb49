// Resource folders: indexing roots, resolving tagged names through them, and
// the asynchronous open of a file.
#include "engine/resources/loading/folders/res_resource_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "engine/fio/fs/fio_filesystem.h"
#include "engine/fio/fs/fio_filesystem_mem.h"
#include "engine/resources/loading/registry/res_loading_environment.h"
#include "testing/test_temp_dir.h"

namespace {

std::string Slashed(const dsSTRING &path) {
  std::string s = path.CStr();
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

void Put(const qdmtest::TempDir &dir, const std::string &name, const std::string &bytes = "x") {
  std::filesystem::create_directories(std::filesystem::path(dir.File(name)).parent_path());
  ASSERT_TRUE(dir.Write(name, bytes));
}

// The memory file system, counting asynchronous opens.
class COUNTING_FS : public fioFILESYSTEM_MEM {
public:
  fioASYNC_HANDLE *OpenAsyncFile(const dsSTRING_REF &path, bool buffered) override {
    ++opens;
    return refuse ? nullptr : fioFILESYSTEM_MEM::OpenAsyncFile(path, buffered);
  }
  int opens = 0;
  bool refuse = false;
};

}  // namespace

TEST(resResourceFolders, FolderResourcesAreIndexedAndNotEntered) {
  qdmtest::TempDir dir;
  Put(dir, "db/a/door.tpl/x.bin");
  Put(dir, "db/a/door.tpl/inner.tpl/y.bin");  // inside a resource folder: not indexed
  Put(dir, "db/a/b/Window.TPL/z.bin");
  Put(dir, "db/skip/hidden.tpl/z.bin");       // in an excluded folder
  Put(dir, "db/a/plain/w.bin");
  fioFILESYSTEM &fs = *fioGetFileSystem();
  resNAME_FILTER filter;
  filter.AddName("Skip");
  resRESOURCE_FOLDERS folders;
  folders.AddRoot(fs, "<db>", resFOLDERS_FOLDER, (dir.Path() + "/db").c_str(), &filter);
  const resFOLDER_TOKEN *token = folders.FindToken(dsStrIdFromCStr("<db>"));
  ASSERT_NE(token, nullptr);
  ASSERT_EQ(token->roots.Length(), 1);
  EXPECT_EQ(token->roots[0]->index.Length(), 2);  // door.tpl and window.tpl only

  dsSTRING out;
  ASSERT_TRUE(folders.Resolve(fs, "<db>:door.tpl\\x.bin", out));
  EXPECT_EQ(Slashed(out), dir.Path() + "/db/a/door.tpl/x.bin");
  ASSERT_TRUE(folders.Resolve(fs, "<db>:window.tpl/z.bin", out));
  EXPECT_EQ(Slashed(out), dir.Path() + "/db/a/b/window.tpl/z.bin");
  // No existence check for indexed roots: the index answers.
  ASSERT_TRUE(folders.Resolve(fs, "<db>:door.tpl\\missing.bin", out));
  EXPECT_EQ(Slashed(out), dir.Path() + "/db/a/door.tpl/missing.bin");

  dsSTRING untouched("keep");
  EXPECT_FALSE(folders.Resolve(fs, "<db>:inner.tpl\\y.bin", untouched));
  EXPECT_FALSE(folders.Resolve(fs, "<db>:hidden.tpl\\z.bin", untouched));
  EXPECT_FALSE(folders.Resolve(fs, "<other>:door.tpl", untouched));
  EXPECT_FALSE(folders.Resolve(fs, "not tagged", untouched));
  EXPECT_STREQ(untouched.CStr(), "keep");

  // A folder added after indexing is found once the token is re-indexed.
  Put(dir, "db/later.tpl/q.bin");
  EXPECT_FALSE(folders.Resolve(fs, "<db>:later.tpl\\q.bin", out));
  folders.Reindex(fs, "<db>");
  EXPECT_TRUE(folders.Resolve(fs, "<db>:later.tpl\\q.bin", out));
}

TEST(resResourceFolders, FileResourcesHonourPatternsAndModeStaysFirst) {
  qdmtest::TempDir dir;
  Put(dir, "r/sub/Mesh.geo");
  Put(dir, "r/sub/deeper/tex.dds");
  Put(dir, "r/scratch.tmp");
  fioFILESYSTEM &fs = *fioGetFileSystem();
  resNAME_FILTER filter;
  filter.AddExclude("*.tmp");
  resRESOURCE_FOLDERS folders;
  folders.AddRoot(fs, "<res>", resFOLDERS_FILE, (dir.Path() + "/r").c_str(), &filter);
  // A second root under a different mode joins the entry with its first mode.
  folders.AddRoot(fs, "<res>", resFOLDERS_DIRECT, (dir.Path() + "/none").c_str(), nullptr);
  EXPECT_EQ(folders.FindToken(dsStrIdFromCStr("<res>"))->mode, resFOLDERS_FILE);

  dsSTRING out;
  ASSERT_TRUE(folders.Resolve(fs, "<res>:mesh.geo", out));
  EXPECT_EQ(Slashed(out), dir.Path() + "/r/sub/mesh.geo");
  ASSERT_TRUE(folders.Resolve(fs, "<res>:TEX.dds", out));
  EXPECT_EQ(Slashed(out), dir.Path() + "/r/sub/deeper/TEX.dds");  // the rest keeps its case
  EXPECT_FALSE(folders.Resolve(fs, "<res>:scratch.tmp", out));  // excluded by pattern
}

TEST(resResourceFolders, DirectRootsFallThroughToTheNextOnlyWhenMissing) {
  qdmtest::TempDir dir;
  Put(dir, "one/both.txt");
  Put(dir, "two/both.txt");
  Put(dir, "two/second.txt");
  resLOADING_ENVIRONMENT env;
  env.fileSystem = fioGetFileSystem();
  env.AddResourceRoot("<data>", resFOLDERS_DIRECT, (dir.Path() + "/one").c_str());
  env.AddResourceRoot("<data>", resFOLDERS_DIRECT, (dir.Path() + "/two").c_str());
  dsSTRING out;
  ASSERT_TRUE(env.ResolveResource("<data>/both.txt", out));
  EXPECT_EQ(Slashed(out), dir.Path() + "/one/both.txt");
  ASSERT_TRUE(env.ResolveResource("<data>/./x/../second.txt", out));
  EXPECT_EQ(Slashed(out), dir.Path() + "/two/second.txt");
  EXPECT_FALSE(env.ResolveResource("<data>/third.txt", out));
}

TEST(resOpenFileFuture, ReadsBytesAndReportsEachFailure) {
  qdmtest::TempDir dir;
  Put(dir, "f.bin", "0123456789");
  char buffer[16] = {};
  resFILE_READ_REQUEST request;
  request.path = dir.File("f.bin").c_str();
  request.buffer = buffer;
  request.offset = 3;
  request.size = 4;
  dsFUTURE<fioREAD_RESULT> read = resOpenFileFuture(*fioGetFileSystem(), request);
  ASSERT_TRUE(read.Wait(5000));
  ASSERT_TRUE(read.HasValue());
  EXPECT_EQ(read.GetValue().buffer, buffer);
  EXPECT_EQ(read.GetValue().bytes, 4);
  EXPECT_EQ(std::string(buffer, 4), "3456");

  COUNTING_FS mem;
  request.path = "absent.bin";
  dsFUTURE<fioREAD_RESULT> missing = resOpenFileFuture(mem, request);
  ASSERT_TRUE(missing.HasError());
  EXPECT_EQ(missing.GetErrorCode(), 2);
  EXPECT_STREQ(missing.GetErrorText().CStr(), "File not found");
  EXPECT_EQ(mem.opens, 0);

  mem.CreateFile("there.bin")->Release();
  mem.refuse = true;
  request.path = "there.bin";
  dsFUTURE<fioREAD_RESULT> refused = resOpenFileFuture(mem, request);
  ASSERT_TRUE(refused.HasError());
  EXPECT_EQ(refused.GetErrorCode(), -1);
  EXPECT_STREQ(refused.GetErrorText().CStr(), "Failed to open file: `OpenFileAsync` returned NULL");
  EXPECT_EQ(mem.opens, 1);
}
