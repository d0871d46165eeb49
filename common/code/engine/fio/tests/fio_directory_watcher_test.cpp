// The directory watcher over the system's notifications: one rename event
// for a rename, nothing when nothing changed, changes in the order made, and
// subfolders made while watching a subtree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ap/os/ap_os_file.h"
#include "engine/fio/watch/fio_directory_watcher.h"
#include "testing/test_temp_dir.h"

namespace {

struct SEEN {
  std::vector<std::string> events;
  std::vector<fioDIR_CHANGE> changes;
};

void Listen(fioDIRECTORY_WATCHER &watcher, SEEN *seen) {
  auto record = [seen](const char *what) {
    return fioDIR_LISTENER([seen, what](fioDIRECTORY_WATCHER &, const fioDIR_CHANGE &c) {
      std::string text = std::string(what) + " " + c.name.CStr();
      if (c.action == fioCHANGE_RENAMED) text += std::string(" from ") + c.oldName.CStr();
      seen->events.push_back(text);
      seen->changes.push_back(c);
    });
  };
  watcher.onAdded.Add(record("added"));
  watcher.onRemoved.Add(record("removed"));
  watcher.onModified.Add(record("modified"));
  watcher.onRenamed.Add(record("renamed"));
}

constexpr uint32_t kAll = fioWATCH_FILE_NAME | fioWATCH_DIR_NAME | fioWATCH_LAST_WRITE;

}  // namespace

TEST(DirectoryWatcher, ARenameIsOneEventWithBothNames) {
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("old.txt", "x"));
  fioDIRECTORY_WATCHER_OS watcher(dir.Path().c_str(), fioWATCH_FILE_NAME, false);
  SEEN seen;
  Listen(watcher, &seen);
  ASSERT_TRUE(watcher.Start());
  watcher.Poll();
  EXPECT_TRUE(seen.events.empty());  // nothing changed: no listener runs

  ASSERT_TRUE(osFileRename(dir.File("old.txt").c_str(), dir.File("new.txt").c_str()));
  watcher.Poll();
  ASSERT_EQ(seen.events, std::vector<std::string>{"renamed new.txt from old.txt"});
  const fioDIR_CHANGE &c = seen.changes[0];
  EXPECT_EQ(c.action, fioCHANGE_RENAMED);
  EXPECT_EQ(std::string(c.path.CStr()), dir.Path() + "\\new.txt");
  EXPECT_EQ(std::string(c.oldPath.CStr()), dir.Path() + "\\old.txt");
}

TEST(DirectoryWatcher, ChangesArriveInTheOrderMade) {
  qdmtest::TempDir dir;
  qdmtest::TempDir outside;
  ASSERT_TRUE(outside.Write("in.txt", "x"));
  fioDIRECTORY_WATCHER_OS watcher(dir.Path().c_str(), kAll, false);
  SEEN seen;
  Listen(watcher, &seen);
  ASSERT_TRUE(watcher.Start());
  ASSERT_TRUE(dir.Write("a.txt", "1"));
  ASSERT_TRUE(osFileDelete(dir.File("a.txt").c_str()));
  // Moves across the watched folder's edge are an addition and a removal.
  ASSERT_TRUE(osFileRename(outside.File("in.txt").c_str(), dir.File("in.txt").c_str()));
  ASSERT_TRUE(osFileRename(dir.File("in.txt").c_str(), outside.File("back.txt").c_str()));
  watcher.Poll();
  EXPECT_EQ(seen.events, (std::vector<std::string>{"added a.txt", "modified a.txt", "removed a.txt", "added in.txt",
                                                  "removed in.txt"}));
  seen.events.clear();
  watcher.Poll();
  EXPECT_TRUE(seen.events.empty());
}

TEST(DirectoryWatcher, WatchesSubfoldersMadeWhileWatchingASubtree) {
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("Sub/old.txt", "x"));
  fioDIRECTORY_WATCHER_OS watcher(dir.Path().c_str(), fioWATCH_FILE_NAME, true);
  SEEN seen;
  Listen(watcher, &seen);
  ASSERT_TRUE(watcher.Start());
  ASSERT_TRUE(osFileRename(dir.File("Sub/old.txt").c_str(), dir.File("Sub/new.txt").c_str()));
  ASSERT_TRUE(osEnsureDirectory(dir.File("Made").c_str()));
  watcher.Poll();  // folder events are filtered out; the new folder is watched
  ASSERT_TRUE(dir.Write("Made/late.txt", "x"));
  watcher.Poll();
  EXPECT_EQ(seen.events, (std::vector<std::string>{"renamed Sub\\new.txt from Sub\\old.txt", "added Made\\late.txt"}));
}

TEST(DirectoryWatcher, AFolderThatCannotBeWatchedReportsNothing) {
  qdmtest::TempDir dir;
  fioDIRECTORY_WATCHER_OS watcher(dir.File("missing").c_str(), kAll, false);
  SEEN seen;
  Listen(watcher, &seen);
  EXPECT_FALSE(watcher.Start());
  watcher.Poll();
  EXPECT_TRUE(seen.events.empty());
}
