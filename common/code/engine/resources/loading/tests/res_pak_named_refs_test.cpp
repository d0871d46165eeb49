// The pak manager as levels and start-up use it: a named reference per
// mount, listeners told of each, the opened-pak cache surviving releases,
// names compared exactly, and a pak that failed to open tried again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fio/pak/fio_zip_pak.h"
#include "engine/fio/search/fnm_search.h"
#include "engine/resources/loading/pak/res_pak_manager.h"
#include "res_pak_test_util.h"

namespace {

TEST(PakNamedReferences, ListenersCacheHitsCaseAndRetries) {
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("lvl.pak", restest::PakBytes({{"x", "1"}})));
  ASSERT_TRUE(dir.Write("LVL.pak", restest::PakBytes({{"x", "2"}})));
  // Outlives the manager, whose destruction unmounts (and tells) the rest.
  std::vector<std::string> told;
  fnmSEARCH search;
  resPAK_MANAGER manager(&search);
  manager.SetBasePath(dir.Path().c_str());
  manager.AddMountListener([&told](resPAK_MANAGER &, fioZIP_PAK *, const resMOUNTED_PAK &e) {
    told.push_back(std::string("+") + e.name.CStr());
  });
  manager.AddUnmountListener([&told](resPAK_MANAGER &, fioZIP_PAK *, const resMOUNTED_PAK &e) {
    told.push_back(std::string("-") + e.name.CStr());
  });

  fioZIP_PAK *first = manager.Mount("lvl.pak");
  ASSERT_NE(first, nullptr);
  fioZIP_PAK *again = manager.Mount("lvl.pak");  // no second entry, no listener
  EXPECT_EQ(again, first);
  EXPECT_EQ(manager.MountedCount(), 1);
  again->Release();
  manager.Unmount("lvl.pak");
  EXPECT_EQ(manager.MountedCount(), 0);
  manager.Unmount("lvl.pak");  // no entry: nothing happens
  // Mounting after the release takes the pak from the cache and tells the
  // listeners again.
  fioZIP_PAK *cached = manager.Mount("lvl.pak");
  EXPECT_EQ(cached, first);
  EXPECT_EQ(manager.OpenedCount(), 1);
  EXPECT_EQ(told, (std::vector<std::string>{"+lvl.pak", "-lvl.pak", "+lvl.pak"}));

  // Names that differ only in case are two paks.
  fioZIP_PAK *upper = manager.Mount("LVL.pak");
  ASSERT_NE(upper, nullptr);
  EXPECT_NE(upper, first);
  fioZIP_PAK *looked = manager.LookupPak("Lvl.pak");
  EXPECT_EQ(looked, nullptr);

  // A pak that does not open leaves no entry and no cache record, so the
  // next mount of that name opens the file again.
  EXPECT_EQ(manager.Mount("late.pak"), nullptr);
  EXPECT_EQ(manager.OpenedCount(), 2);
  ASSERT_TRUE(dir.Write("late.pak", restest::PakBytes({{"y", "3"}})));
  fioZIP_PAK *late = manager.Mount("late.pak");
  EXPECT_NE(late, nullptr);
  EXPECT_EQ(manager.OpenedCount(), 3);
  for (fioZIP_PAK *p : {first, cached, upper, late})
    if (p) p->Release();
}

}  // namespace
