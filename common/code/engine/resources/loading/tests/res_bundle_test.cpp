// Bundles: the header's exact bytes, items handed out in order with their
// sizes, the skip over a half-read item, exact-name matching, and headers
// whose counts or sizes do not fit the file.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/ap/streams/ap_mem_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "engine/resources/loading/bundle/res_bundle_reader.h"
#include "engine/resources/loading/registry/res_loader.h"
#include "engine/resources/loading/registry/res_loader_registry.h"
#include "engine/resources/loading/res_resource_header.h"
#include "testing/log_capture.h"

namespace {

// A bundle of the given items, each item's bytes its name repeated.
std::string MakeBundle(const std::vector<std::pair<std::string, int32_t>> &contents) {
  dsARRAY<resBUNDLE_ITEM> items;
  for (const auto &s : contents) {
    resBUNDLE_ITEM item;
    item.name = s.first.c_str();
    item.size = s.second;
    items.Add(item);
  }
  apMEM_STREAM w;
  w.Create(0, apSTREAM_WRITE);
  resWriteBundleHeader(items, w);
  for (const auto &s : contents)
    for (int32_t i = 0; i < s.second; ++i) w.Write(&s.first[i % s.first.size()], 1);
  return std::string(reinterpret_cast<const char *>(w.GetBuffer()), static_cast<size_t>(w.GetSize()));
}

std::string ReadAll(apSTREAM &s) {
  std::string out(static_cast<size_t>(s.GetSize()), '\0');
  s.Read(out.data(), static_cast<int32_t>(out.size()));
  return out;
}

class ResBundle : public StartedLogFixture {};

}  // namespace

TEST_F(ResBundle, HeaderBytesFollowTheStandardForm) {
  std::string b = MakeBundle({{"ab", 3}});
  const uint8_t expected[] = {'Q', 'V', 'X', 'B',            // magic
                              1, 0, 2, 0,                    // one field, a version follows
                              1, 0,                          // version 1
                              1,                             // the item list is present
                              1, 0, 0, 0,                    // one item
                              2, 0, 0, 0,                    // two item fields
                              1, 2, 0, 0, 0, 'a', 'b',       // names, one per item
                              1, 3, 0, 0, 0,                 // sizes
                              'a', 'b', 'a'};                // the item's bytes
  ASSERT_EQ(b.size(), sizeof(expected));
  EXPECT_EQ(std::memcmp(b.data(), expected, sizeof(expected)), 0);
}

TEST_F(ResBundle, ItemsComeOutInOrderAndAHalfReadItemIsSkipped) {
  std::string b = MakeBundle({{"first", 10}, {"Second", 4}, {"third", 0}});
  apMEM_STREAM s(b.data(), static_cast<int32_t>(b.size()), apSTREAM_READ);
  resBUNDLE_READER reader;
  ASSERT_TRUE(reader.Open(&s));
  std::unique_ptr<apSTREAM> item;
  ASSERT_TRUE(reader.Next(item));
  EXPECT_EQ(item->GetSize(), 10);
  char half[5];
  item->Read(half, 5);  // leave the rest unread

  EXPECT_FALSE(reader.NextIfName("second", item));  // case matters
  ASSERT_TRUE(reader.NextIfName("Second", item));
  EXPECT_EQ(ReadAll(*item), "Seco");
  EXPECT_EQ(CountAt(apLOG_LEVEL_WARNING, "res/loading/bundle"), 1);

  ASSERT_TRUE(reader.Next(item));
  EXPECT_EQ(item->GetSize(), 0);
  EXPECT_FALSE(reader.Next(item));
  EXPECT_EQ(reader.CurrentIndex(), -1);
}

TEST_F(ResBundle, HeadersThatDoNotFitAreRefused) {
  std::string good = MakeBundle({{"a", 4}});
  // Offsets in the bytes above: the size of the one item is at 28..31.
  struct CASE {
    const char *what;
    size_t at;
    int32_t value;
    size_t keep;
  } cases[] = {
      {"wrong magic", 0, 0x11223344, 0},
      {"a negative size", 28, -5, 0},
      {"a size past the end", 28, 1000, 0},
      {"a huge item count", 11, 0x7FFFFFFF, 0},
      {"a truncated header", 0, 0x42585651, 20},
  };
  for (const CASE &c : cases) {
    std::string b = good;
    std::memcpy(&b[c.at], &c.value, 4);
    if (c.keep) b.resize(c.keep);
    apMEM_STREAM s(b.data(), static_cast<int32_t>(b.size()), apSTREAM_READ);
    resBUNDLE_READER reader;
    EXPECT_FALSE(reader.Open(&s)) << c.what;
    std::unique_ptr<apSTREAM> item;
    EXPECT_FALSE(reader.Next(item)) << c.what;
  }
  std::string empty = MakeBundle({});
  apMEM_STREAM s(empty.data(), static_cast<int32_t>(empty.size()), apSTREAM_READ);
  resBUNDLE_READER reader;
  EXPECT_FALSE(reader.Open(&s));
}

namespace {
std::vector<std::string> gItemLoads;
class ITEM_LOADER : public resLOADER {
public:
  int32_t Load(const resLOAD_CONTEXT &context, apSTREAM *stream, resSERVICE_SET *) override {
    std::string bytes(static_cast<size_t>(stream->GetSize()), '\0');
    stream->Read(bytes.data(), static_cast<int32_t>(bytes.size()));
    gItemLoads.push_back(std::string(context.tag.CStr()) + "=" + bytes.substr(0, 2));  // reads only part
    return 0;
  }
};
class EXTENSION_BUNDLE_LOADER : public resBUNDLE_LOADER {
public:
  void ReadItemHeader(apSTREAM *item, resRESOURCE &header) override {
    header = resReadHeaderForFile(item->GetName(), item, true);
  }
};
}  // namespace

TEST_F(ResBundle, ItemLoopLoadsEveryItemAndGoesOnAfterAFailure) {
  resLOADER_REGISTRY::Get().Register("item", new ITEM_LOADER);
  gItemLoads.clear();
  std::string b = MakeBundle({{"one.item", 5}, {"two.unknown", 3}, {"three.item", 4}});
  apMEM_STREAM s(b.data(), static_cast<int32_t>(b.size()), apSTREAM_READ);
  EXTENSION_BUNDLE_LOADER loader;
  EXPECT_EQ(loader.LoadItems(resLOAD_CONTEXT(), &s, nullptr), 0);
  EXPECT_EQ(gItemLoads, (std::vector<std::string>{"one.item=on", "three.item=th"}));
  int reported = 0;
  for (const CapturedRecord &r : Logged())
    reported += r.level == apLOG_LEVEL_CRITICAL && r.text.rfind("Failed to load bundle resource 'two.unknown'", 0) == 0;
  EXPECT_EQ(reported, 1);
  apMEM_STREAM notABundle(const_cast<char *>("nope"), 4, apSTREAM_READ);
  EXPECT_EQ(loader.LoadItems(resLOAD_CONTEXT(), &notABundle, nullptr), 0);
  resLOADER_REGISTRY::Get().Unregister("item");
}

TEST_F(ResBundle, MutatedHeadersOpenOnlyWhenEveryItemFits) {
  const std::string good = MakeBundle({{"alpha", 6}, {"beta", 2}, {"gamma", 9}});
  uint32_t seed = 777;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  int32_t opened = 0;
  for (int32_t round = 0; round < 2000; ++round) {
    std::string b = good;
    for (int32_t k = 0, n = 1 + next() % 3; k < n; ++k) b[next() % 40] = static_cast<char>(next() >> 24);
    apMEM_STREAM s(b.data(), static_cast<int32_t>(b.size()), apSTREAM_READ);
    resBUNDLE_READER reader;
    if (!reader.Open(&s)) continue;
    ++opened;
    std::unique_ptr<apSTREAM> item;
    while (reader.Next(item)) {
      std::string bytes(static_cast<size_t>(item->GetSize()), '\0');
      item->Read(bytes.data(), static_cast<int32_t>(bytes.size()));
      EXPECT_FALSE(item->HasError());
    }
    const resBUNDLE_ITEM &last = reader.Items()[reader.Items().Length() - 1];
    EXPECT_LE(last.offset + static_cast<uint64_t>(last.size), b.size());
  }
  EXPECT_GT(opened, 0);
}
