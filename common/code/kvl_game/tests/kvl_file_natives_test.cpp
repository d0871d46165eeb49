// The script file system: stream classes written and read from compiled
// script code and byte-checked, the file functions' result codes and size
// texts, listings, and the path policy that keeps every disk operation inside
// the sandbox and the game's data folders.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/ap/paths/ap_sandbox_settings.h"
#include "common/ap/paths/ap_script_paths.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "kvl/pipeline/tests/kvlp_test_script.h"
#include "kvl_game/files/kvl_file_natives.h"
#include "kvl_game/files/kvl_streams.h"
#include "kvl_game_test_util.h"

namespace fs = std::filesystem;

namespace {

uint32_t H(const char *name) { return kvlNameHash(name); }

// The stream classes as a game module declares them, and a program that
// writes and reads through them.
const char kSource[] = R"(
native class StreamWriter
  native func Write(text : string) : bool
  native func WriteLine(text : string) : bool
  native func WriteBool(value : bool)
  native func WriteInt(value : int)
  native func WriteFloat(value : float)
  native func WriteString(text : string)
  native func Flush()
  native func Close()
end
native class StreamReader
  native func ReadAll() : string
  native func ReadLine() : string
  native func ReadBool() : bool
  native func ReadInt() : int
  native func ReadFloat() : float
  native func ReadString() : string
  native func Close()
end
native class ImageMemoryBuffer
  native var width : int
  native func IsEqual(other : ImageMemoryBuffer) : bool
end
native func FileGetSize(path : string) : int
native func FileCopy(source : string, destination : string, overwrite : bool) : int

class Program
  func Fill(w : StreamWriter)
    w.WriteString("abc")
    w.WriteInt(-2)
    w.WriteBool(true)
    w.WriteLine("")
    w.WriteFloat(1.0)
    w.Write("xy")
  end
  func FirstString(r : StreamReader) : string
    return r.ReadString()
  end
  func Lines(r : StreamReader) : string
    var a = r.ReadLine()
    var b = r.ReadLine()
    return a + "|" + b + "|" + r.ReadLine()
  end
  func CopyAndSize(source : string, target : string) : int
    var code = FileCopy(source, target, false)
    return code * 1000 + FileGetSize(target)
  end
  func Same(a : ImageMemoryBuffer, b : ImageMemoryBuffer) : bool
    return a.IsEqual(b)
  end
  func SetWidth(a : ImageMemoryBuffer)
    a.width = 5
  end
end
)";

class KvlFileNatives : public KvlGameFixture {
protected:
  void SetUp() override {
    KvlGameFixture::SetUp();
    root = fs::path(::testing::TempDir()) / ("kvl_file_natives_" + std::to_string(::getpid()));
    fs::remove_all(root);
    data = root / "data";
    sandbox = root / "sandbox";
    outside = root / "outside";
    for (const fs::path &p : {data, sandbox, outside}) fs::create_directories(p);
    apSandboxSetFolder(sandbox.c_str());
    apScriptPathsAddDataFolder(data.c_str());
    kvlMemoryBuffersRegister(*sys);
    kvlStreamClassesRegister(*sys);
    kvlFileNativesRegister(*sys);

    DeclareClasses();
    writerClass = *sys->FindClassByName("StreamWriter");
    readerClass = *sys->FindClassByName("StreamReader");
    ASSERT_TRUE(writerClass && readerClass);
    const kvlTYPE_INFO s = Type(kvlTYPE_STRING), b = Type(kvlTYPE_BOOL), i = Type(kvlTYPE_INT);
    const kvlTYPE_INFO writer = ClassType(writerClass), reader = ClassType(readerClass);
    const kvlTYPE_INFO list = ClassType(sys->GetArrayClass());
    baseName = DeclareGlobal({"PathGetBaseName", 0x1849f4ecu, {s}, s});
    fileName = DeclareGlobal({"PathGetFileName", 0xb2be5473u, {s}, s});
    directory = DeclareGlobal({"PathGetDirectory", 0xb738e42bu, {s}, s});
    exists = DeclareGlobal({"FileExists", 0x2580b24du, {s}, b});
    listFiles = DeclareGlobal({"ListFiles", 0x5e8f979fu, {s}, list});
    listDirs = DeclareGlobal({"ListDirectories", 0xf7d79fcau, {s}, list});
    fileSize = Existing({"FileGetSize", H("FileGetSize"), {s}, i});
    dirSize = DeclareGlobal({"GetDirectorySize", 0x7cb53f04u, {s}, i});
    sizeText = DeclareGlobal({"GetSizeText", 0xaf3debffu, {s}, s});
    makeDir = DeclareGlobal({"MakeDirectory", 0xccdf62b4u, {s, b}, b});
    del = DeclareGlobal({"DeletePath", 0x2764b792u, {s}, i});
    move = DeclareGlobal({"FileMove", H("FileMove"), {s, s, b}, i});
    copy = Existing({"FileCopy", H("FileCopy"), {s, s, b}, i});
    openAppend = DeclareGlobal({"OpenStreamWriterAppend", 0x2b5055f9u, {s}, writer});
    openWrite = DeclareGlobal({"OpenStreamWriter", 0x2dde8479u, {s}, writer});
    openRead = DeclareGlobal({"OpenStreamReader", 0xa34fee18u, {s}, reader});
    readText = DeclareGlobal({"ReadTextFile", 0xd545337bu, {s}, s});
    writeText = DeclareGlobal({"WriteTextFile", 0xcb00d4dcu, {s, s}, b});
    createWriter = DeclareGlobal({"CreateStreamWriter", 0xaedf9c28u, {}, writer});
    for (kvlNATIVE_FUNCTION *f : {baseName, fileName, directory, exists, listFiles, listDirs, fileSize, dirSize,
                                  sizeText, makeDir, del, move, copy, openAppend, openWrite, openRead, readText,
                                  writeText, createWriter})
      ASSERT_NE(f->thunk, nullptr) << f->GetName();
  }
  void TearDown() override {
    program.Reset();
    kvlFileNativesUnregister(*sys);
    kvlStreamClassesUnregister();
    kvlMemoryBuffersUnregister();
    apScriptPathsClearDataFolders();
    apSandboxSetFolder("");
    fs::remove_all(root);
    KvlGameFixture::TearDown();
  }

  // The stream classes as a compiled module declares them, and its program.
  virtual void DeclareClasses() {
    ASSERT_TRUE(kvlTestMakeProgram(sys, nullptr, "files", kSource, program));
  }

  // A global the compiled module declared already, else a new declaration.
  kvlNATIVE_FUNCTION *Existing(const kvlGAME_DECL &f) {
    if (kvlFUNC_SIGNATURE *declared = sys->FindGlobalFunctionByHash(f.hash))
      return static_cast<kvlNATIVE_FUNCTION *>(declared);
    return DeclareGlobal(f);
  }

  static void WriteFile(const fs::path &p, const std::string &bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  static std::string ReadFile(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static kvlVAL S(const fs::path &p) { return Str(p.string().c_str()); }
  static kvlVAL B(bool v) {
    kvlVAL x;
    x.SetBool(v);
    return x;
  }
  std::string Text(kvlNATIVE_FUNCTION *fn, std::vector<kvlVAL> args) {
    return CallGlobal(fn, std::move(args)).GetString().CStr();
  }
  int32_t Code(kvlNATIVE_FUNCTION *fn, std::vector<kvlVAL> args) { return CallGlobal(fn, std::move(args)).GetInt(); }
  kvlVAL Run(const char *method, std::vector<kvlVAL> args, bool *failed = nullptr) {
    kvlVAL r;
    const bool error = program->CallFunctionByHash(H(method), int32_t(args.size()), args.data(), &r);
    if (failed) *failed = error;
    else EXPECT_FALSE(error) << method << ": " << Pending();
    return r;
  }
  static std::string Bytes(apSTREAM *stream) {
    apMEM_STREAM *memory = static_cast<apMEM_STREAM *>(stream);
    return std::string(reinterpret_cast<const char *>(memory->GetBuffer()), size_t(memory->GetSize()));
  }
  kvlOBJ_REF ReaderOver(const std::string &bytes) {
    apMEM_STREAM *memory = new apMEM_STREAM();
    memory->Create(int32_t(bytes.size()) + 1, apSTREAM_WRITE | apSTREAM_READ);
    memory->Write(bytes.data(), int32_t(bytes.size()), 1);
    memory->SeekTo(0);
    kvlOBJ_REF out = gsKvlWrapReader(memory).ref;
    memory->Release();
    return out;
  }
  kvlVAL Member(const kvlOBJ_REF &o, const char *name, std::vector<kvlVAL> args = {}) {
    kvlVAL r;
    EXPECT_FALSE(o->CallFunctionByHash(H(name), int32_t(args.size()), args.data(), &r)) << name << ": " << Pending();
    return r;
  }
  bool Refused() const { return Pending().find("lies outside the sandbox") != std::string::npos; }

  fs::path root, data, sandbox, outside;
  kvlCLASS *writerClass = nullptr, *readerClass = nullptr;
  kvlOBJ_REF program;
  kvlNATIVE_FUNCTION *baseName, *fileName, *directory, *exists, *listFiles, *listDirs, *fileSize, *dirSize, *sizeText,
      *makeDir, *del, *move, *copy, *openAppend, *openWrite, *openRead, *readText, *writeText, *createWriter;
};

TEST_F(KvlFileNatives, ScriptWritesAreByteExactAndReadBack) {
  const kvlVAL writer = CallGlobal(createWriter, {});
  ASSERT_EQ(writer.GetTag(), kvlVAL_OBJECT);
  ASSERT_FALSE(writer.GetObjRef().IsNull());
  Run("Fill", {writer});
  const std::string expected("\x03\x00\x00\x00" "abc" "\xfe\xff\xff\xff" "\x01" "\x0a" "\x00\x00\x80\x3f" "xy", 19);
  EXPECT_EQ(Bytes(gsKvlStreamOf(writer.GetObjRef())), expected);

  const kvlOBJ_REF reader = ReaderOver(expected);
  EXPECT_STREQ(Run("FirstString", {Obj(reader)}).GetString().CStr(), "abc");
  EXPECT_EQ(Member(reader, "ReadInt").GetInt(), -2);
  EXPECT_TRUE(Member(reader, "ReadBool").GetBool());
  EXPECT_STREQ(Member(reader, "ReadLine").GetString().CStr(), "");
  EXPECT_FLOAT_EQ(Member(reader, "ReadFloat").GetFloat(), 1.0f);
  EXPECT_STREQ(Member(reader, "ReadAll").GetString().CStr(), "xy");
  // Past the end every read gives its neutral value.
  EXPECT_EQ(Member(reader, "ReadInt").GetInt(), 0);
  EXPECT_FALSE(Member(reader, "ReadBool").GetBool());
  EXPECT_EQ(Member(reader, "ReadFloat").GetFloat(), 0.0f);
  EXPECT_STREQ(Member(reader, "ReadString").GetString().CStr(), "");
}

TEST_F(KvlFileNatives, ReadStringCountsComeFromTheDataAndStayInsideTheStream) {
  const struct {
    std::string bytes;
    const char *text;
    const char *after;  // what ReadAll finds afterwards
  } cases[] = {
      {std::string("\xff\xff\xff\x7f" "ab", 6), "ab", ""},            // huge count: only what is left
      {std::string("\xfe\xff\xff\xff" "ab", 6), "", "ab"},            // negative count: nothing
      {std::string("\x02\x00\x00\x00" "abc", 7), "ab", "c"},          // exact count
      {std::string("\x01\x00", 2), "", ""},                           // the count itself is cut short
  };
  for (const auto &c : cases) {
    const kvlOBJ_REF reader = ReaderOver(c.bytes);
    EXPECT_STREQ(Member(reader, "ReadString").GetString().CStr(), c.text) << c.text;
    EXPECT_STREQ(Member(reader, "ReadAll").GetString().CStr(), c.after) << c.text;
  }
}

TEST_F(KvlFileNatives, FileReaderLinesTrimTrailingSpaceAndClosedStreamsDoNothing) {
  WriteFile(data / "lines.txt", std::string("a b  \r\nxyz"));
  const kvlVAL reader = CallGlobal(openRead, {S(data / "lines.txt")});
  ASSERT_FALSE(reader.GetObjRef().IsNull());
  EXPECT_STREQ(Run("Lines", {reader}).GetString().CStr(), "a b|xyz|");

  const kvlVAL again = CallGlobal(openRead, {S(data / "lines.txt")});
  EXPECT_STREQ(Member(again.GetObjRef(), "ReadAll").GetString().CStr(), "a b  \r\nxyz");
  EXPECT_STREQ(Member(again.GetObjRef(), "ReadAll").GetString().CStr(), "");
  Member(again.GetObjRef(), "Close");
  Member(again.GetObjRef(), "Close");
  EXPECT_EQ(gsKvlStreamOf(again.GetObjRef()), nullptr);
  EXPECT_STREQ(Member(again.GetObjRef(), "ReadLine").GetString().CStr(), "");

  EXPECT_TRUE(CallGlobal(openRead, {S(data / "missing.txt")}).GetObjRef().IsNull());

  // A writer over a file: append keeps what is there; after Close writes
  // report false and Flush does nothing.
  WriteFile(data / "log.txt", "one\n");
  const kvlVAL appender = CallGlobal(openAppend, {S(data / "log.txt")});
  ASSERT_FALSE(appender.GetObjRef().IsNull());
  EXPECT_TRUE(Member(appender.GetObjRef(), "WriteLine", {Str("two")}).GetBool());
  Member(appender.GetObjRef(), "Close");
  EXPECT_FALSE(Member(appender.GetObjRef(), "Write", {Str("three")}).GetBool());
  Member(appender.GetObjRef(), "Flush");
  EXPECT_EQ(ReadFile(data / "log.txt"), "one\ntwo\n");
  const kvlVAL truncating = CallGlobal(openWrite, {S(data / "log.txt")});
  Member(truncating.GetObjRef(), "Write", {Str("new")});
  Member(truncating.GetObjRef(), "Close");
  EXPECT_EQ(ReadFile(data / "log.txt"), "new");
  WriteFile(data / "blocker", "a file, not a folder");
  EXPECT_TRUE(CallGlobal(openWrite, {S(data / "blocker" / "f.txt")}).GetObjRef().IsNull());
}

TEST_F(KvlFileNatives, ImageBuffersCompareTypeSizePitchAndBytes) {
  kvlCLASS *image = *sys->FindClassByName("ImageMemoryBuffer");
  ASSERT_NE(image, nullptr);
  kvlOBJ_REF a, b;
  ASSERT_FALSE(sys->MakeObj(nullptr, image, a));
  ASSERT_FALSE(sys->MakeObj(nullptr, image, b));
  gsKVL_IMAGE_MEMORY_BUFFER *ha = kvlGetNative<gsKVL_IMAGE_MEMORY_BUFFER>(a);
  gsKVL_IMAGE_MEMORY_BUFFER *hb = kvlGetNative<gsKVL_IMAGE_MEMORY_BUFFER>(b);
  ASSERT_TRUE(ha && hb);
  for (gsKVL_IMAGE_MEMORY_BUFFER *h : {ha, hb}) {
    h->width = 2;
    h->height = 1;
    h->pitch = 8;
    h->bytes.Add(1);
    h->bytes.Add(2);
  }
  EXPECT_TRUE(Run("Same", {Obj(a), Obj(a)}).GetBool());
  EXPECT_TRUE(Run("Same", {Obj(a), Obj(b)}).GetBool());
  hb->bytes[1] = 3;
  EXPECT_FALSE(Run("Same", {Obj(a), Obj(b)}).GetBool());
  hb->bytes[1] = 2;
  hb->pitch = 16;
  EXPECT_FALSE(Run("Same", {Obj(a), Obj(b)}).GetBool());
  kvlVAL none;
  none.SetNullObj();
  EXPECT_FALSE(Run("Same", {Obj(a), none}).GetBool());
  // The size fields are getter-only.
  bool failed = false;
  Run("SetWidth", {Obj(a)}, &failed);
  EXPECT_TRUE(failed);
  EXPECT_NE(Pending().find("Stub setter called for getter-only native var"), std::string::npos) << Pending();
  EXPECT_EQ(ha->width, 2);
}

TEST_F(KvlFileNatives, CopyMoveAndDeleteAnswerWithTheirResultCodes) {
  WriteFile(data / "a.txt", "A");
  WriteFile(data / "b.txt", "B");
  WriteFile(data / "blocker", "file, not a folder");
  fs::create_directories(data / "folder");
  EXPECT_EQ(Code(copy, {S(data / "a.txt"), S(data / "b.txt"), B(false)}), kvlFILE_DESTINATION_EXISTS);
  EXPECT_EQ(ReadFile(data / "b.txt"), "B");
  EXPECT_EQ(Code(copy, {S(data / "a.txt"), S(data / "b.txt"), B(true)}), kvlFILE_DONE);
  EXPECT_EQ(ReadFile(data / "b.txt"), "A");
  EXPECT_EQ(Code(copy, {S(data / "a.txt"), S(data / "new" / "deeper" / "c.txt"), B(false)}), kvlFILE_DONE);
  EXPECT_EQ(ReadFile(data / "new" / "deeper" / "c.txt"), "A");
  EXPECT_EQ(Code(copy, {S(data / "a.txt"), S(data / "blocker" / "c.txt"), B(false)}),
            kvlFILE_DESTINATION_DIR_IS_FILE);
  EXPECT_EQ(Code(copy, {S(data / "none.txt"), S(data / "x.txt"), B(false)}), kvlFILE_SOURCE_MISSING);
  EXPECT_EQ(Code(copy, {S(data / "folder"), S(data / "x.txt"), B(false)}), kvlFILE_SOURCE_IS_DIRECTORY);
  EXPECT_EQ(Code(move, {S(data / "a.txt"), S(data / "folder"), B(true)}), kvlFILE_DESTINATION_IS_DIRECTORY);
  EXPECT_TRUE(fs::exists(data / "a.txt"));
  EXPECT_EQ(Code(move, {S(data / "a.txt"), S(data / "moved.txt"), B(false)}), kvlFILE_DONE);
  EXPECT_FALSE(fs::exists(data / "a.txt"));
  EXPECT_EQ(ReadFile(data / "moved.txt"), "A");

  EXPECT_EQ(Code(del, {S(data / "none.txt")}), kvlFILE_SOURCE_MISSING);
  EXPECT_EQ(Code(del, {S(data / "new")}), kvlFILE_DONE);
  EXPECT_FALSE(fs::exists(data / "new"));
  EXPECT_TRUE(Logged("file/delete").empty());

  // The copy from compiled code: its code and the new file's size.
  WriteFile(data / "five.txt", "12345");
  EXPECT_EQ(Run("CopyAndSize", {S(data / "five.txt"), S(data / "copy.txt")}).GetInt(), 5);
  EXPECT_EQ(Run("CopyAndSize", {S(data / "five.txt"), S(data / "copy.txt")}).GetInt(), 1005);
}

TEST_F(KvlFileNatives, SizesAndTheirTexts) {
  WriteFile(data / "k.bin", std::string(1536, 'x'));
  WriteFile(data / "empty.bin", "");
  WriteFile(data / "tree" / "a.bin", std::string(1024, 'x'));
  WriteFile(data / "tree" / "sub" / "b.bin", std::string(1024, 'x'));
  const struct {
    fs::path path;
    const char *text;
  } cases[] = {
      {data / "k.bin", "1.500000 Kb"},
      {data / "missing.bin", "-1.000000 bytes"},
      {data / "empty.bin", "0.000000 bytes"},
      {data / "tree", "2.000000 Kb"},
  };
  for (const auto &c : cases) EXPECT_EQ(Text(sizeText, {S(c.path)}), c.text) << c.path;
  EXPECT_STREQ(kvlSizeText(int64_t(1) << 50).CStr(), "1024.000000 Tb");
  EXPECT_STREQ(kvlSizeText(int64_t(5) << 40).CStr(), "5.000000 Tb");
  EXPECT_EQ(Code(dirSize, {S(data / "tree")}), 2048);
  // A file whose path is longer than the old fixed path buffers still counts.
  const fs::path deep = data / "deep" / std::string(120, 'a') / std::string(120, 'b') / std::string(120, 'c');
  WriteFile(deep / "f.bin", "1234567");
  ASSERT_GT(deep.string().size(), 360u);
  EXPECT_EQ(Code(dirSize, {S(data / "deep")}), 7);
  EXPECT_EQ(Text(sizeText, {S(data / "deep")}), "7.000000 bytes");
  EXPECT_EQ(Code(dirSize, {S(data / "k.bin")}), 0);
  EXPECT_EQ(Code(fileSize, {S(data / "k.bin")}), 1536);
  EXPECT_EQ(Code(fileSize, {S(data / "missing.bin")}), -1);

  // 3 GiB (a sparse file): the text is right, and the 32-bit script int
  // reads the largest int instead of a negative "cannot be opened".
  {
    std::ofstream(data / "big.bin").close();
    fs::resize_file(data / "big.bin", uintmax_t(3) << 30);
  }
  EXPECT_EQ(Text(sizeText, {S(data / "big.bin")}), "3.000000 Gb");
  EXPECT_EQ(Code(fileSize, {S(data / "big.bin")}), INT32_MAX);
  EXPECT_EQ(kvlPathSize((data / "big.bin").c_str()), int64_t(3) << 30);
}

TEST_F(KvlFileNatives, MakeDirectoryCreatesParentsAndReplacesOnlyWhenAsked) {
  WriteFile(data / "keep" / "x.txt", "x");
  EXPECT_FALSE(CallGlobal(makeDir, {S(data / "keep"), B(false)}).GetBool());
  EXPECT_TRUE(fs::exists(data / "keep" / "x.txt"));
  EXPECT_TRUE(CallGlobal(makeDir, {S(data / "keep"), B(true)}).GetBool());
  EXPECT_TRUE(fs::is_directory(data / "keep"));
  EXPECT_TRUE(fs::is_empty(data / "keep"));
  EXPECT_TRUE(CallGlobal(makeDir, {S(data / "p" / "q" / "r"), B(false)}).GetBool());
  EXPECT_TRUE(fs::is_directory(data / "p" / "q" / "r"));
}

TEST_F(KvlFileNatives, ListingsSkipHiddenNamesAndKeepFilesAndFoldersApart) {
  WriteFile(data / "d" / "one.txt", "1");
  WriteFile(data / "d" / ".hidden", "h");
  WriteFile(data / "d" / "sub" / "inner.txt", "i");
  fs::create_directories(data / "d" / ".git");
  auto items = [&](kvlNATIVE_FUNCTION *fn) {
    std::vector<std::string> out;
    const kvlVAL list = CallGlobal(fn, {S(data / "d")});
    kvlARRAY *array = kvlArrayFromRef(list.GetObjRef());
    EXPECT_NE(array, nullptr);
    for (int32_t i = 0; array && i < array->Count(); ++i)
      out.push_back(kvlArrayAt(array, i)->GetString().CStr());
    return out;
  };
  // Full paths in the engine's form, '\' between the parts.
  std::string folder = (data / "d").string();
  std::replace(folder.begin(), folder.end(), '/', '\\');
  EXPECT_EQ(items(listFiles), std::vector<std::string>{folder + "\\one.txt"});
  EXPECT_EQ(items(listDirs), std::vector<std::string>{folder + "\\sub"});
}

TEST_F(KvlFileNatives, PathPartsFollowBothSeparatorsAndDrives) {
  const struct {
    kvlNATIVE_FUNCTION *fn;
    const char *path;
    const char *expected;
  } cases[] = {
      {fileName, "C:name.txt", "name.txt"},
      {fileName, "dir\\", ""},
      {fileName, "a/b\\c.txt", "c.txt"},
      {baseName, "dir/archive.tar.gz", "archive.tar"},
      {baseName, "noext", "noext"},
      {directory, "file.txt", ""},
      {directory, "a/b/", "a/b/"},
      {directory, "a\\b/c.txt", "a\\b/"},
  };
  for (const auto &c : cases) EXPECT_EQ(Text(c.fn, {Str(c.path)}), c.expected) << c.path;
}

TEST_F(KvlFileNatives, SandboxTextFilesRoundTrip) {
  EXPECT_TRUE(CallGlobal(writeText, {Str("saves/slot1/notes.txt"), Str("hello")}).GetBool());
  EXPECT_EQ(ReadFile(sandbox / "saves" / "slot1" / "notes.txt"), "hello");
  EXPECT_EQ(Text(readText, {Str("saves/slot1/notes.txt")}), "hello");
  EXPECT_EQ(Text(readText, {Str("saves/none.txt")}), "");
}

// Every disk operation outside the sandbox and the data folders is refused
// with a script error and touches nothing, whatever way the path is written.
TEST_F(KvlFileNatives, PathsOutsideTheSandboxAndDataFoldersAreRefused) {
  WriteFile(outside / "secret.txt", "secret");
  fs::create_symlink(outside, data / "link");
  const fs::path sneaky[] = {
      outside / "secret.txt",
      data / ".." / "outside" / "secret.txt",
      data / "link" / "secret.txt",
      data / "notyet" / ".." / ".." / "outside" / "secret.txt",
  };
  for (const fs::path &p : sneaky) {
    SCOPED_TRACE(p.string());
    bool failed = false;
    EXPECT_EQ(CallGlobal(del, {S(p)}, &failed).GetInt(), kvlFILE_REFUSED);
    EXPECT_TRUE(failed && Refused()) << Pending();
    CallGlobal(copy, {S(p), S(data / "stolen.txt"), B(true)}, &failed);
    EXPECT_TRUE(failed && Refused());
    CallGlobal(copy, {S(data / "x"), S(p), B(true)}, &failed);
    EXPECT_TRUE(failed && Refused());
    CallGlobal(move, {S(p), S(data / "stolen.txt"), B(true)}, &failed);
    EXPECT_TRUE(failed && Refused());
    EXPECT_FALSE(CallGlobal(makeDir, {S(p), B(true)}, &failed).GetBool());
    EXPECT_TRUE(failed && Refused());
    EXPECT_EQ(CallGlobal(fileSize, {S(p)}, &failed).GetInt(), -1);
    EXPECT_TRUE(failed && Refused());
    EXPECT_EQ(CallGlobal(sizeText, {S(p)}, &failed).GetString().Length(), 0);
    EXPECT_TRUE(failed && Refused());
    EXPECT_TRUE(CallGlobal(openWrite, {S(p)}, &failed).GetObjRef().IsNull());
    EXPECT_TRUE(failed && Refused());
    EXPECT_TRUE(CallGlobal(openRead, {S(p)}, &failed).GetObjRef().IsNull());
    EXPECT_TRUE(failed && Refused());
  }
  EXPECT_EQ(ReadFile(outside / "secret.txt"), "secret");
  EXPECT_FALSE(fs::exists(data / "stolen.txt"));
  bool failed = false;
  EXPECT_TRUE(CallGlobal(listFiles, {S(outside)}, &failed).GetObjRef().IsNull());
  EXPECT_TRUE(failed && Refused());
  CallGlobal(dirSize, {S(outside)}, &failed);
  EXPECT_TRUE(failed && Refused());
  // Sandbox text files may not climb out of the sandbox either.
  EXPECT_FALSE(CallGlobal(writeText, {Str("../outside/secret.txt"), Str("x")}, &failed).GetBool());
  EXPECT_TRUE(failed && Refused());
  EXPECT_EQ(CallGlobal(readText, {Str("../outside/secret.txt")}, &failed).GetString().Length(), 0);
  EXPECT_TRUE(failed && Refused());
  EXPECT_EQ(ReadFile(outside / "secret.txt"), "secret");
  // Inside the sandbox the same operations work.
  WriteFile(sandbox / "mine.txt", "m");
  EXPECT_EQ(Code(del, {S(sandbox / "mine.txt")}), kvlFILE_DONE);
}

}  // namespace
