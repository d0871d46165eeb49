// Opening a pak over an OS file into a holder's slot, and the template
// folder clean-up on file records.
#include <gtest/gtest.h>

#include <string>

#include "common/ap/os/ap_os_file.h"
#include "engine/fio/pak/fio_zip_pak.h"
#include "engine/fio/search/fnm_plugin.h"
#include "fio_pak_test_util.h"
#include "testing/test_temp_dir.h"

namespace {

TEST(FioOpenZipPak, FillsTheSlotOnlyWithAPakThatOpened) {
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("a.pak", paktest::WritePak({{"x", "bytes", false, {}}})));
  ASSERT_TRUE(dir.Write("junk.pak", "not a zip archive at all"));
  fioZIP_PAK *slot = nullptr;
  ASSERT_NE(fioOpenZipPak(slot, dir.File("a.pak").c_str()), nullptr);
  EXPECT_EQ(slot->FindFile("x"), 0);
  fioZIP_PAK *first = slot;
  first->AddRef();
  // A second open releases what the slot held; a failed one empties it.
  ASSERT_NE(fioOpenZipPak(slot, dir.File("a.pak").c_str()), nullptr);
  EXPECT_NE(slot, first);
  EXPECT_EQ(first->GetRefCount(), 1);
  first->Release();
  EXPECT_EQ(fioOpenZipPak(slot, dir.File("junk.pak").c_str()), nullptr);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(fioOpenZipPak(slot, dir.File("missing.pak").c_str()), nullptr);
  EXPECT_EQ(slot, nullptr);
}

TEST(FnmFileRecord, TemplateFolderEmptinessAndDeletion) {
  qdmtest::TempDir dir;
  ASSERT_TRUE(osCreateDirectoryTree(dir.File("empty.tpl").c_str()));
  ASSERT_TRUE(osCreateDirectoryTree(dir.File("sub.tpl/inner").c_str()));
  ASSERT_TRUE(osCreateDirectoryTree(dir.File("file.tpl").c_str()));
  ASSERT_TRUE(dir.Write("file.tpl/a.txt", "a"));
  fnmFILE_RECORD empty, withFolder, withFile, missing;
  empty.folder = dsSTRING(dir.File("empty.tpl").c_str());
  withFolder.folder = dsSTRING(dir.File("sub.tpl").c_str());
  withFile.folder = dsSTRING(dir.File("file.tpl").c_str());
  missing.folder = dsSTRING(dir.File("missing.tpl").c_str());
  EXPECT_TRUE(empty.IsFolderEmpty());
  EXPECT_FALSE(withFolder.IsFolderEmpty());
  EXPECT_FALSE(withFile.IsFolderEmpty());
  EXPECT_FALSE(missing.IsFolderEmpty());
  EXPECT_TRUE(empty.DeleteEmptyFolder());
  EXPECT_FALSE(osIsDirectory(empty.folder.CStr()));
  EXPECT_FALSE(withFile.DeleteEmptyFolder());
  EXPECT_TRUE(osIsDirectory(withFile.folder.CStr()));
}

}  // namespace
