// Reading by tag through the disk queue: loose files, stored and compressed
// pak entries, the error codes and texts, cancellation and delivery.
#include "engine/resources/loading/read/res_async_read.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ap/startup/ap_service_registry.h"
#include "engine/fio/pak/fio_zip_pak.h"
#include "engine/fio/tests/fio_pak_test_util.h"
#include "engine/resources/loading/pak/res_pak_manager.h"
#include "engine/resources/loading/pak/res_pak_startup.h"
#include "testing/test_temp_dir.h"

namespace {

std::string Bytes(const resREAD_BYTES &b) { return std::string(static_cast<const char *>(b.data), size_t(b.size)); }

// A queue with a pak written into a temporary folder.
class ReadFixture : public ::testing::Test {
protected:
  void SetUp() override {
    big = paktest::Pattern(200000, 7);
    stored = paktest::Pattern(1000, 3);
    std::string pakBytes = paktest::WritePak({{"big.bin", big, true, {}}, {"stored.bin", stored, false, {}}});
    ASSERT_FALSE(pakBytes.empty());
    ASSERT_TRUE(dir.Write("test.pak", pakBytes));
    pak = new fioZIP_PAK();
    ASSERT_TRUE(pak->OpenFile(dir.File("test.pak").c_str(), 0));
    ASSERT_TRUE(pak->IsCompressed(pak->FindFile("big.bin")));
  }
  void TearDown() override {
    for (resASYNC_READ *read : held) read->Release();
    queue.Stop();
    resSetPakFinder(nullptr);
    if (pak) pak->Release();
  }
  // Reads and waits; the result future.
  dsFUTURE<resREAD_BYTES> Read(const resOPEN_REQUEST &request, resASYNC_READ **keep = nullptr) {
    resASYNC_READ *read = resOpenByTag(queue, request);
    read->Wait();
    dsFUTURE<resREAD_BYTES> result = read->GetResult();
    if (keep) *keep = read;
    else held.push_back(read);  // the bytes live as long as the object
    return result;
  }

  qdmtest::TempDir dir;
  resLOADING_DISK_QUEUE queue;
  fioZIP_PAK *pak = nullptr;
  std::string big, stored;
  std::vector<resASYNC_READ *> held;
};

}  // namespace

TEST_F(ReadFixture, CompressedEntryComesBackByteIdentical) {
  ASSERT_EQ(queue.Start(true), 1);
  resOPEN_REQUEST request;
  request.tag = "big.bin";
  request.pak = pak;
  resASYNC_READ *read = nullptr;
  dsFUTURE<resREAD_BYTES> result = Read(request, &read);
  ASSERT_TRUE(result.HasValue()) << result.GetErrorText().CStr();
  EXPECT_EQ(result.GetValue().size, int64_t(big.size()));
  EXPECT_TRUE(Bytes(result.GetValue()) == big);
  EXPECT_TRUE(read->OwnsBuffer());  // no caller buffer: the object's, freed with it
  // Delivering again changes nothing, and waiting on a resolved read returns at once.
  read->Deliver(queue.GetCompletionWorker());
  read->Wait();
  EXPECT_TRUE(Bytes(read->GetResult().GetValue()) == big);
  read->Release();

  // Into the caller's buffer.
  std::string into(big.size(), '\0');
  request.buffer = into.data();
  result = Read(request);
  ASSERT_TRUE(result.HasValue());
  EXPECT_EQ(result.GetValue().data, into.data());
  EXPECT_TRUE(into == big);
}

TEST_F(ReadFixture, StoredEntryRangesAreCutToTheEntry) {
  ASSERT_EQ(queue.Start(true), 1);
  resOPEN_REQUEST request;
  request.tag = "stored.bin";
  request.pak = pak;
  for (int64_t size : {int64_t(-1), int64_t(5000)}) {
    request.size = size;
    dsFUTURE<resREAD_BYTES> result = Read(request);
    ASSERT_TRUE(result.HasValue());
    EXPECT_TRUE(Bytes(result.GetValue()) == stored) << size;
  }
  request.offset = 100;
  request.size = 10;
  dsFUTURE<resREAD_BYTES> part = Read(request);
  ASSERT_TRUE(part.HasValue());
  EXPECT_EQ(Bytes(part.GetValue()), stored.substr(100, 10));
}

TEST_F(ReadFixture, LooseFilesAndTheirRanges) {
  ASSERT_TRUE(dir.Write("loose.txt", "hello loose world"));
  ASSERT_EQ(queue.Start(false), 1);
  resOPEN_REQUEST request;
  request.tag = "unused";
  request.fileName = dir.File("loose.txt").c_str();
  request.pak = pak;  // ignored without pak mode
  request.offset = 6;
  request.size = 500;
  dsFUTURE<resREAD_BYTES> result = Read(request);
  ASSERT_TRUE(result.HasValue());
  EXPECT_EQ(Bytes(result.GetValue()), "loose world");

  request.offset = 100;  // starts past the end: fails, never waits
  request.size = 4;
  EXPECT_EQ(Read(request).GetErrorCode(), resREAD_NOT_FOUND);
}

TEST_F(ReadFixture, FailuresCarryTheirCodesAndTexts) {
  ASSERT_EQ(queue.Start(true), 1);
  struct CASE {
    const char *tag;
    bool givePak;
    bool checkLoose;
    const char *fileName;
    int32_t code;
    std::string text;
  };
  std::string absent = dir.File("absent.txt");
  const CASE cases[] = {
      {"nowhere.bin", false, false, "", 2, "Target filename is null"},
      {"nowhere.bin", false, true, absent.c_str(), 2, "File not found: '" + absent + "'"},
      {"nowhere.bin", true, false, "", 2, "file in pak not found"},
  };
  for (const CASE &c : cases) {
    resOPEN_REQUEST request;
    request.tag = c.tag;
    request.pak = c.givePak ? pak : nullptr;
    request.checkLooseFile = c.checkLoose;
    request.fileName = c.fileName;
    dsFUTURE<resREAD_BYTES> result = Read(request);
    ASSERT_TRUE(result.HasError()) << c.text;
    EXPECT_EQ(result.GetErrorCode(), c.code) << c.text;
    EXPECT_EQ(std::string(result.GetErrorText().CStr()), c.text);
  }
  // A range the pak refuses.
  resOPEN_REQUEST request;
  request.tag = "stored.bin";
  request.pak = pak;
  request.offset = 1001;
  dsFUTURE<resREAD_BYTES> refused = Read(request);
  ASSERT_TRUE(refused.HasError());
  EXPECT_EQ(refused.GetErrorCode(), resREAD_PAK_REFUSED);
  EXPECT_EQ(std::string(refused.GetErrorText().CStr()), "range outside the entry");

  // With a finder installed, a read without a pak finds it.
  static fioZIP_PAK *s_pak;
  s_pak = pak;
  resSetPakFinder([](void *, const dsSTRING_REF &) -> fioZIP_PAK * {
    s_pak->AddRef();
    return s_pak;
  });
  request.offset = 0;
  dsFUTURE<resREAD_BYTES> found = Read(request);
  ASSERT_TRUE(found.HasValue());
  EXPECT_TRUE(Bytes(found.GetValue()) == stored);
  EXPECT_EQ(pak->FindFile("stored.bin"), 1);
}

TEST_F(ReadFixture, CancelledBeforeTheBytesArriveNeverUnpacks) {
  // A budget too small for the entry keeps its request waiting in the queue.
  resDISK_QUEUE_LIMITS limits;
  limits.maxBytesInFlight = 16;
  resLOADING_DISK_QUEUE tight(limits);
  ASSERT_EQ(tight.Start(true), 1);
  resOPEN_REQUEST request;
  request.tag = "big.bin";
  request.pak = pak;
  resASYNC_READ *read = resOpenByTag(tight, request);
  int calls = 0;
  int32_t code = 0;
  dsFUTURE<resREAD_BYTES> result = read->LockResult();
  result.Then([&](const dsFUTURE_RESULT &r) {
    ++calls;
    code = r.errorCode;
  });
  read->UnlockResult();
  EXPECT_EQ(calls, 0);
  read->Cancel();
  read->Wait();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(code, resREAD_CANCELLED);
  EXPECT_FALSE(read->OwnsBuffer());  // nothing was unpacked
  read->Deliver(tight.GetCompletionWorker());
  EXPECT_EQ(calls, 1);
  read->Release();
  tight.Stop();
}

TEST_F(ReadFixture, ReadsThatNameNoPakSearchTheMountedOnes) {
  // Both paks hold shared.bin; the one mounted last must win.
  std::string older = paktest::Pattern(3000, 11), newer = paktest::Pattern(70000, 12);
  ASSERT_TRUE(dir.Write("older.pak", paktest::WritePak({{"shared.bin", older, false, {}}, {"old.bin", older, true, {}}})));
  ASSERT_TRUE(dir.Write("newer.pak", paktest::WritePak({{"shared.bin", newer, true, {}}})));
  ASSERT_TRUE(dir.Write("loose.bin", "loose bytes"));
  std::string absent = dir.File("absent.bin");

  apSERVICE_REGISTRY registry;
  resLOADING_DISK_QUEUE *disk = new resLOADING_DISK_QUEUE();
  ASSERT_TRUE(registry.Put(disk));
  ASSERT_TRUE(resPaksEngineInit(registry));
  resPAK_MANAGER *manager = registry.Get<resPAK_MANAGER>();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(disk->GetPakManager(), manager);
  manager->SetBasePath(dir.Path().c_str());
  for (const char *name : {"older.pak", "newer.pak"}) {
    fioZIP_PAK *mounted = manager->Mount(name);
    ASSERT_NE(mounted, nullptr) << name;
    mounted->Release();
  }
  ASSERT_EQ(disk->Start(true), 1);

  auto readFrom = [&](const char *tag, bool checkLoose, const std::string &fileName) {
    resOPEN_REQUEST request;
    request.tag = tag;
    request.checkLooseFile = checkLoose;
    request.fileName = fileName.c_str();
    resASYNC_READ *read = resOpenByTag(*disk, request);
    read->Wait();
    held.push_back(read);
    return read->GetResult();
  };
  dsFUTURE<resREAD_BYTES> shared = readFrom("shared.bin", false, "");
  ASSERT_TRUE(shared.HasValue()) << shared.GetErrorText().CStr();
  EXPECT_TRUE(Bytes(shared.GetValue()) == newer);
  dsFUTURE<resREAD_BYTES> old = readFrom("old.bin", false, "");
  ASSERT_TRUE(old.HasValue()) << old.GetErrorText().CStr();
  EXPECT_TRUE(Bytes(old.GetValue()) == older);

  // A loose file that exists wins over the paks when asked to be checked.
  dsFUTURE<resREAD_BYTES> loose = readFrom("shared.bin", true, dir.File("loose.bin"));
  ASSERT_TRUE(loose.HasValue());
  EXPECT_EQ(Bytes(loose.GetValue()), "loose bytes");
  // An absent loose file falls back to the paks.
  dsFUTURE<resREAD_BYTES> fallback = readFrom("shared.bin", true, absent);
  ASSERT_TRUE(fallback.HasValue());
  EXPECT_TRUE(Bytes(fallback.GetValue()) == newer);

  // A tag no pak holds: no path at all, or the loose file's path named.
  struct CASE {
    bool checkLoose;
    std::string fileName, text;
  };
  const CASE misses[] = {
      {false, "", "Target filename is null"},
      {true, absent, "File not found: '" + absent + "'"},
  };
  for (const CASE &c : misses) {
    dsFUTURE<resREAD_BYTES> miss = readFrom("nowhere.bin", c.checkLoose, c.fileName);
    ASSERT_TRUE(miss.HasError()) << c.text;
    EXPECT_EQ(miss.GetErrorCode(), resREAD_NOT_FOUND);
    EXPECT_EQ(std::string(miss.GetErrorText().CStr()), c.text);
  }

  // After teardown the paks are no longer searched.
  resPaksEngineShutdown(registry);
  EXPECT_EQ(disk->GetPakManager(), nullptr);
  dsFUTURE<resREAD_BYTES> gone = readFrom("shared.bin", false, "");
  ASSERT_TRUE(gone.HasError());
  EXPECT_EQ(std::string(gone.GetErrorText().CStr()), "Target filename is null");
  disk->Stop();
}

TEST_F(ReadFixture, PartsOfACompressedEntryReadBack) {
  std::string bytes = paktest::Pattern(120000, 21);
  ASSERT_TRUE(dir.Write("sync.pak", paktest::WritePak({{"sync.bin", bytes, true, {40000, 80000}}})));
  fioZIP_PAK *syncPak = new fioZIP_PAK();
  ASSERT_TRUE(syncPak->OpenFile(dir.File("sync.pak").c_str(), 0));
  ASSERT_EQ(queue.Start(true), 1);
  // Between sync points, from the start, and off them (unpacked from the start).
  const int64_t ranges[][2] = {{40000, 40000}, {0, 40000}, {40000, -1}, {0, 1000}, {50000, 1234}, {119000, -1}};
  for (const auto &r : ranges)
    for (bool intoCaller : {false, true}) {
      const int64_t length = r[1] < 0 ? int64_t(bytes.size()) - r[0] : r[1];
      std::string into(size_t(length), '\0');
      resOPEN_REQUEST request;
      request.tag = "sync.bin";
      request.pak = syncPak;
      request.offset = r[0];
      request.size = r[1];
      request.buffer = intoCaller ? into.data() : nullptr;
      dsFUTURE<resREAD_BYTES> result = Read(request);
      ASSERT_TRUE(result.HasValue()) << r[0] << " " << r[1] << " " << result.GetErrorText().CStr();
      EXPECT_TRUE(Bytes(result.GetValue()) == bytes.substr(size_t(r[0]), size_t(length))) << r[0] << " " << r[1];
      if (intoCaller) {
        EXPECT_EQ(result.GetValue().data, into.data());
        EXPECT_TRUE(into == bytes.substr(size_t(r[0]), size_t(length)));
      }
    }
  syncPak->Release();
}
