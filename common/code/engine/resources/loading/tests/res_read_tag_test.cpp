// Reading by tag through the disk queue: loose files, stored and compressed
// pak entries, the error codes and texts, cancellation and delivery.
#include "engine/resources/loading/read/res_async_read.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fio/pak/fio_zip_pak.h"
#include "engine/fio/tests/fio_pak_test_util.h"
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
  request.offset = 999;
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
