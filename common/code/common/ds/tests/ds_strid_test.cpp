// String ids: one pointer per distinct text across threads, the empty id,
// find-only look-ups, block packing, the overflow path with its log, and
// texts longer than a block.
#include "common/ds/ds_strid.h"
#include "common/ds/ds_strid_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/ap/services/ap_hooks.h"
#include "common/ds/ds_string.h"

namespace {

TEST(DsStrId, InterningGivesOnePointerPerText) {
  dsSTRID a = dsStrIdFromCStr("ConfigKey"), b = dsStrIdFromCStr("ConfigKey");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.CStr(), b.CStr());
  EXPECT_NE(a, dsStrIdFromCStr("configkey"));  // case-sensitive
  EXPECT_EQ(dsStrIdFromRef(dsSTRING_REF("ConfigKeyAndMore", 9)), a);  // a reference to part of a text
  EXPECT_TRUE(a.EqualsCStr("ConfigKey"));
  EXPECT_TRUE(a.EqualsStr(dsSTRING("ConfigKey")));
  EXPECT_TRUE(a.IsSet());

  dsSTRID empty;
  EXPECT_EQ(dsStrIdFromCStr(""), empty);
  EXPECT_EQ(dsStrIdFromRef(dsSTRING_REF("abc", 0)), empty);
  EXPECT_EQ(dsGetStrIdTable().Intern(""), empty);
  EXPECT_FALSE(empty.IsSet());
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_STREQ(empty.CStr(), "");
}

TEST(DsStrId, FindNeverStores) {
  // Texts are never taken out of the table: each run of the test needs a
  // text of its own.
  static int run = 0;
  const std::string name = "never interned before this test, run " + std::to_string(++run);
  const char *text = name.c_str();
  EXPECT_EQ(dsStrIdFromCStr(text, true), dsSTRID());
  EXPECT_EQ(dsGetStrIdTable().Find(text), dsSTRID());
  dsSTRID stored = dsStrIdFromCStr(text);
  EXPECT_TRUE(stored.IsSet());
  EXPECT_EQ(dsStrIdFromCStr(text, true), stored);
}

TEST(DsStrId, ThreadsAgreeOnIds) {
  constexpr int kThreads = 8, kTexts = 500;
  std::vector<std::vector<const char *>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &seen] {
      for (int i = 0; i < kTexts; ++i) {
        std::string text = "shared name " + std::to_string((i * 7 + t) % kTexts);
        seen[size_t(t)].push_back(dsStrIdFromCStr(text.c_str()).CStr());
      }
    });
  }
  for (auto &th : threads) th.join();
  for (int i = 0; i < kTexts; ++i) {
    std::string text = "shared name " + std::to_string(i);
    dsSTRID id = dsStrIdFromCStr(text.c_str(), true);
    ASSERT_TRUE(id.IsSet());
    for (int t = 0; t < kThreads; ++t) {
      int slot = -1;  // the step at which thread t asked for text i
      for (int s = 0; s < kTexts; ++s)
        if ((s * 7 + t) % kTexts == i) slot = s;
      ASSERT_GE(slot, 0);
      EXPECT_EQ(seen[size_t(t)][size_t(slot)], id.CStr());
    }
  }
}

TEST(DsStrIdTable, BlocksArePackedAndNeverReused) {
  auto table = std::make_unique<dsSTRID_TABLE>();
  std::string full(8191, 'f');
  const char *big = table->Intern(full.c_str()).CStr();  // block 0 already holds ""
  EXPECT_EQ(table->BlockCount(), 2);
  const char *next = table->Intern("after").CStr();
  EXPECT_EQ(table->BlockCount(), 3);  // block 1 is exactly full
  EXPECT_EQ(strlen(big), 8191u);
  const char *more = table->Intern("more").CStr();
  EXPECT_EQ(more, next + 6);  // packed after the previous text
  std::string half(5000, 'h');
  table->Intern(half.c_str());
  std::string other(5000, 'o');
  const char *moved = table->Intern(other.c_str()).CStr();
  EXPECT_EQ(table->BlockCount(), 4);
  const char *tail = table->Intern("t").CStr();
  EXPECT_EQ(tail, moved + 5001);  // not in the rest of the older block
}

std::vector<std::string> *g_logged = nullptr;
void RecordLog(int level, const char *channel, const char *text) {
  if (g_logged && level == apLOG_LEVEL_MESSAGE && strcmp(channel, "file_logs/strid_logger") == 0)
    g_logged->push_back(text);
}

TEST(DsStrIdTable, OverflowAndOversizedTexts) {
  auto table = std::make_unique<dsSTRID_TABLE>();
  std::vector<std::string> logged;
  g_logged = &logged;
  apLOG_TEXT_HOOK previous = apGetLogTextHook();
  apSetLogTextHook(RecordLog);

  // Longer than a block: stored whole in its own block, with a proper id.
  std::string huge(20000, 'z');
  dsSTRID hugeId = table->Intern(huge.c_str());
  EXPECT_EQ(strlen(hugeId.CStr()), 20000u);
  EXPECT_EQ(table->Intern(huge.c_str()), hugeId);

  // Fill every block, leaving two bytes at the end of each.
  std::vector<const char *> early;
  std::string text(8189, '.');
  int32_t stored = 0;
  for (int32_t i = 0; table->BlockCount() < dsSTRID_TABLE::kMaxBlocks || i < 2; ++i) {
    snprintf(&text[0], 12, "%011d", i);
    text[11] = '.';
    early.push_back(table->Intern(text.c_str()).CStr());
    ++stored;
  }
  ASSERT_EQ(table->BlockCount(), dsSTRID_TABLE::kMaxBlocks);
  EXPECT_TRUE(logged.empty());

  snprintf(&text[0], 12, "%011d", 999999);
  text[11] = '.';
  dsSTRID overflow = table->Intern(text.c_str());
  EXPECT_STREQ(overflow.CStr(), "STRID_OVERFLOW");
  EXPECT_EQ(table->Intern("STRID_OVERFLOW"), overflow);
  // Every stored text once: the empty text, the fillers and the oversized one.
  EXPECT_EQ(int32_t(logged.size()), stored + 2);
  EXPECT_EQ(logged[0], "\n");
  EXPECT_EQ(logged.back(), huge + "\n");

  // Earlier ids survive, and a short text still fits the last block's rest.
  snprintf(&text[0], 12, "%011d", 0);
  text[11] = '.';
  EXPECT_EQ(table->Intern(text.c_str()).CStr(), early[0]);
  dsSTRID small = table->Intern("x");
  EXPECT_STREQ(small.CStr(), "x");
  EXPECT_NE(small, overflow);

  apSetLogTextHook(previous);
  g_logged = nullptr;
}

}  // namespace
