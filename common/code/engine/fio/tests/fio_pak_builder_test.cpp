// The multi-threaded package builder: the same archive as the single-threaded
// writer, entries in the order added, the byte budget and job cap, and
// failures that end the build instead of writing a broken entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fio/pak/fio_zip_builder_mt.h"
#include "fio_pak_test_util.h"
#include "testing/test_temp_dir.h"

using paktest::ITEM;

namespace {

constexpr int64_t kTime = 1700000000;

std::vector<ITEM> Items() {
  std::vector<ITEM> items;
  items.push_back({"pak.load_list", "list", true, {}});
  for (int i = 0; i < 12; ++i) {
    // Sizes that make later jobs finish before earlier ones.
    const size_t size = size_t(400000 - i * 30000);
    items.push_back({"<scene>\\part:" + std::to_string(i), paktest::Pattern(size, uint32_t(i + 10)), i % 3 != 2,
                     {size / 3, size / 2}});
  }
  return items;
}

struct RESULT {
  bool ok;
  std::string bytes;
  int32_t peak;
  std::vector<std::string> heard;
  dsSTRING error;
};

RESULT Build(const std::vector<ITEM> &items, uint64_t budget, int32_t workers, int32_t queue) {
  RESULT r;
  apMEM_STREAM *out = new apMEM_STREAM("pak");
  out->Create(4096, apSTREAM_WRITE | apSTREAM_READ);
  out->AddRef();
  fioZIP_BUILDER_MT builder(budget, workers, queue);
  EXPECT_TRUE(builder.Open(out, kTime));
  for (const ITEM &item : items) {
    dsARRAY<uint64_t> points = paktest::Points(item.syncPoints);
    builder.AddStream(item.name.c_str(), paktest::StreamOf(item.bytes, item.name.c_str()), item.compress, &points);
  }
  std::vector<std::string> *heard = &r.heard;
  builder.AddListener([heard](const fioZIP_BUILDER_ITEM &item) { heard->push_back(item.name.CStr()); });
  r.ok = builder.Build();
  builder.GetError(r.error);
  r.peak = builder.GetPeakJobs();
  r.bytes.assign(reinterpret_cast<const char *>(out->GetBuffer()), size_t(out->GetSize()));
  out->Release();
  return r;
}

}  // namespace

TEST(fioPakBuilder, WritesTheSameArchiveAsTheWriterAndReadsBack) {
  const std::vector<ITEM> items = Items();
  const RESULT r = Build(items, 8u << 20, 4, 16);
  ASSERT_TRUE(r.ok) << r.error.CStr();
  EXPECT_GT(r.peak, 1);
  EXPECT_EQ(r.bytes, paktest::WritePak(items, kTime));

  fioZIP_PAK *pak = paktest::OpenMemoryPak(r.bytes);
  ASSERT_NE(pak, nullptr);
  ASSERT_EQ(pak->GetEntryCount(), int64_t(items.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    fioZIP_PAK_ENUMERATOR *e = pak->CreateEnumerator();
    for (size_t k = 0; k < i; ++k) e->Next();
    EXPECT_STREQ(e->GetName().CStr(), items[i].name.c_str());
    e->Release();
    apSTREAM *s = pak->OpenEntry(int64_t(i), 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(paktest::ReadAll(s), items[i].bytes) << items[i].name;
    s->Release();
    dsARRAY<fioZIP_SYNC_POINT> points;
    ASSERT_TRUE(pak->GetSyncPoints(int64_t(i), points));
    EXPECT_EQ(points.Length(), items[i].compress && items[i].syncPoints.size() ? 2 : 0) << items[i].name;
  }
  pak->Release();
  ASSERT_EQ(r.heard.size(), items.size());
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(r.heard[i], items[i].name);
}

TEST(fioPakBuilder, BudgetAndQueueLimitJobsInFlight) {
  const std::vector<ITEM> items = Items();
  const std::string expected = paktest::WritePak(items, kTime);
  struct CASE {
    const char *what;
    uint64_t budget;
    int32_t workers, queue, maxPeak;
  } cases[] = {
      {"budget smaller than the first item", 1, 4, 16, 1},
      {"queue no larger than the workers", 64u << 20, 4, 4, 1},
      {"two jobs", 64u << 20, 4, 6, 2},
  };
  for (const CASE &c : cases) {
    const RESULT r = Build(items, c.budget, c.workers, c.queue);
    ASSERT_TRUE(r.ok) << c.what;
    EXPECT_EQ(r.peak, c.maxPeak) << c.what;
    EXPECT_EQ(r.bytes, expected) << c.what;
  }
}

TEST(fioPakBuilder, NoItemsAndUnreadableInputs) {
  const RESULT empty = Build({}, 1 << 20, 2, 8);
  EXPECT_TRUE(empty.ok);
  EXPECT_TRUE(empty.bytes.empty());
  EXPECT_TRUE(empty.heard.empty());

  // A file that cannot be read ends the build with its name, instead of an
  // entry of whatever bytes were at hand.
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("ok.bin", "fine"));
  apMEM_STREAM *out = new apMEM_STREAM("pak");
  out->Create(4096, apSTREAM_WRITE);
  fioZIP_BUILDER_MT builder(1 << 20, 2, 8);
  ASSERT_TRUE(builder.Open(out, kTime));
  ASSERT_TRUE(builder.AddFile("ok", dir.File("ok.bin").c_str(), true));
  ASSERT_TRUE(builder.AddFile("missing", dir.File("missing.bin").c_str(), true));
  ASSERT_TRUE(builder.AddFile("ok2", dir.File("ok.bin").c_str(), false));
  int heard = 0;
  builder.AddListener([&heard](const fioZIP_BUILDER_ITEM &) { ++heard; });
  EXPECT_FALSE(builder.Build());
  dsSTRING error;
  builder.GetError(error);
  EXPECT_NE(std::string(error.CStr()).find("missing.bin"), std::string::npos) << error.CStr();
  EXPECT_EQ(heard, 0);
}

TEST(fioPakBuilder, ItemDoneGivesBackBudgetAndDispatchesMore) {
  // Three items, a job cap of one: each completion starts the next job.
  const std::vector<ITEM> items = {{"a", "aaaa", true, {}}, {"b", "bbbbbbbb", false, {}}, {"c", "cc", true, {}}};
  const RESULT r = Build(items, 1 << 20, 2, 2);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.peak, 1);
  EXPECT_EQ(r.bytes, paktest::WritePak(items, kTime));
}
