// The engine's file-system step: it binds the stream classes and the file
// functions once the script system runs, including members known only by
// their keys, and its done step takes the bindings away again.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/ap/paths/ap_script_paths.h"
#include "gs/kvl/gs_kvl_file_system.h"
#include "kvl_game/tests/kvl_game_test_util.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kOpenReaderKey = 0xa34fee18u;
constexpr uint32_t kIsEndKey = 0xa0f453bdu;

class GsKvlFileSystem : public KvlGameFixture {
protected:
  void SetUp() override {
    KvlGameFixture::SetUp();
    folder = fs::path(::testing::TempDir()) / ("gs_kvl_file_system_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "two.txt") << "first\nsecond\n";
    apScriptPathsAddDataFolder(folder.c_str());
  }
  void TearDown() override {
    apScriptPathsClearDataFolders();
    fs::remove_all(folder);
    KvlGameFixture::TearDown();
  }
  fs::path folder;
};

TEST_F(GsKvlFileSystem, TheStepBindsReadersAndTheirKeyedMembers) {
  ASSERT_TRUE(gsFileSystemInit());
  kvlCLASS *reader = NewClass("StreamReader");
  AddMembers(reader, {{"AtEnd", kIsEndKey, {}, Type(kvlTYPE_BOOL)},
                      {"ReadLine", kvlNameHash("ReadLine"), {}, Type(kvlTYPE_STRING)}});
  Commit(reader);
  kvlNATIVE_FUNCTION *open =
      DeclareGlobal({"OpenStreamReader", kOpenReaderKey, {Type(kvlTYPE_STRING)}, ClassType(reader)});
  ASSERT_NE(open->thunk, nullptr);

  const kvlVAL stream = CallGlobal(open, {Str((folder / "two.txt").c_str())});
  ASSERT_FALSE(stream.GetObjRef().IsNull());
  kvlVAL r;
  std::string lines;
  for (int i = 0; i < 3; ++i) {
    ASSERT_FALSE(stream.GetObject()->CallFunctionByHash(kIsEndKey, 0, nullptr, &r)) << Pending();
    if (r.GetBool()) break;
    ASSERT_FALSE(stream.GetObject()->CallFunctionByHash(kvlNameHash("ReadLine"), 0, nullptr, &r));
    lines += std::string(r.GetString().CStr()) + ";";
  }
  EXPECT_EQ(lines, "first;second;");
  gsFileSystemDone();
}

TEST_F(GsKvlFileSystem, AfterTheDoneStepNothingIsBound) {
  ASSERT_TRUE(gsFileSystemInit());
  gsFileSystemDone();
  kvlNATIVE_FUNCTION *open = DeclareGlobal({"OpenStreamReader", kOpenReaderKey, {Type(kvlTYPE_STRING)}, Type(-1)});
  EXPECT_EQ(open->thunk, nullptr);
}

}  // namespace
