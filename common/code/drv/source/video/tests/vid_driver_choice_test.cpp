// The video driver choice: which entry and output a start chooses, and when
// the choice is written back to the configuration.
#include <gtest/gtest.h>

#include <vector>

#include "ap_cfg_test_util.h"
#include "drv/source/video/choice/vid_driver_choice.h"
#include "drv/source/video/context/vid_recording_context.h"

namespace {

class FixedRecommender : public vidDRIVER_RECOMMENDER {
public:
  explicit FixedRecommender(int32_t kind) : kind(kind) {}
  int32_t RecommendDriverKind(const vidDRIVER *entry) override {
    EXPECT_NE(entry, nullptr);  // it reads the entry, so one must be given
    return kind;
  }
  int32_t kind;
};

struct ENTRY {
  int32_t kind, vendor, outputs, defaultOutput;
};

class VideoDriverChoiceTest : public CfgFixture {
protected:
  void TearDown() override {
    vidSetDriverRecommender(nullptr);
    vidDriverListClear();
    CfgFixture::TearDown();
  }
  void Setup(const std::vector<ENTRY> &entries, int32_t adapterId, int32_t output) {
    std::string doc = R"({"cfg_header": {"version": 1, "saveMap": {"video": "Video"}}, "Video": {"AdapterId": )" +
                      std::to_string(adapterId) + R"(, "Output": )" + std::to_string(output) + "}}";
    apCfgApplyJson(CfgParse(doc.c_str()), "game.cfg", &storage);
    vidGetSettings().ReadConfig();
    dsARRAY<vidDRIVER *> list;
    for (const ENTRY &e : entries) list.Add(new vidRECORDING_DRIVER(e.kind, e.vendor, e.outputs, e.defaultOutput));
    vidDriverListSet(list);
  }
  int32_t Stored(const char *path) { return int32_t(Value(path).GetInt()); }
  MemoryStorage storage;
};

TEST_F(VideoDriverChoiceTest, ChoosesAndWritesOnlyWhatChanged) {
  const ENTRY d3dNvidia{vidKIND_D3D, vidVENDOR_NVIDIA, 2, 1}, d3dIntel{vidKIND_D3D, vidVENDOR_INTEL, 1, 0},
      vulkan{vidKIND_VULKAN, vidVENDOR_AMD, 3, 2};
  struct {
    const char *what;
    std::vector<ENTRY> entries;
    int32_t recommend;  // 0: no recommender
    int32_t requested, adapterId, output;
    int32_t wantIndex, wantOutput, wantSaves;
  } cases[] = {
      {"stored entry stays on the automatic choice", {d3dNvidia, vulkan}, 3, vidKIND_AUTO, 1, 0, 1, 0, 0},
      {"stored -1 takes the preferred vendor", {d3dIntel, d3dNvidia}, 3, vidKIND_AUTO, -1, 0, 1, 0, 1},
      {"one past the last entry counts as none", {d3dIntel, d3dNvidia}, 3, vidKIND_AUTO, 2, 0, 1, 0, 1},
      {"Vulkan asked for without a Vulkan entry", {d3dIntel, d3dNvidia}, 4, vidKIND_AUTO, -1, 0, 1, 0, 1},
      {"Vulkan recommended and present", {d3dNvidia, vulkan}, 4, vidKIND_AUTO, -1, 0, 1, 0, 1},
      {"no recommender gives the Direct3D place", {d3dNvidia, vulkan}, 0, vidKIND_AUTO, -1, 0, 0, 0, 1},
      {"a requested kind moves to its preferred entry", {d3dIntel, d3dNvidia}, 3, vidKIND_D3D, 0, 0, 1, 0, 1},
      {"a requested kind already chosen writes nothing", {d3dIntel, d3dNvidia}, 3, vidKIND_D3D, 1, 0, 1, 0, 0},
      {"output -1 becomes the default output", {d3dNvidia, vulkan}, 3, vidKIND_AUTO, 0, -1, 0, 1, 1},
      {"output equal to the count becomes the default", {d3dNvidia, vulkan}, 3, vidKIND_AUTO, 1, 3, 1, 2, 1},
      {"both indices change: two writes", {d3dNvidia, vulkan}, 4, vidKIND_AUTO, -1, -1, 1, 2, 2},
      {"a requested kind nobody has falls back to Vulkan", {d3dNvidia, vulkan}, 3, vidKIND_D3D_9_3, 0, 0, 1, 0, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Setup(c.entries, c.adapterId, c.output);
    FixedRecommender recommender(c.recommend);
    vidSetDriverRecommender(c.recommend ? &recommender : nullptr);
    storage.saves = 0;
    vidDRIVER *chosen = gsSelectVideoDriver(c.requested);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen, vidDriverGet(c.wantIndex));
    EXPECT_EQ(vidGetSettings().adapterIndex, c.wantIndex);
    EXPECT_EQ(vidGetSettings().outputIndex, c.wantOutput);
    EXPECT_EQ(chosen->currentOutput, c.wantOutput);
    EXPECT_EQ(storage.saves, c.wantSaves);
    if (c.wantSaves) {
      EXPECT_EQ(Stored("Video.AdapterId"), c.wantIndex);
      EXPECT_EQ(Stored("Video.Output"), c.wantOutput);
      EXPECT_EQ(storage.saved.count("video"), 1u);
    }
    vidSetDriverRecommender(nullptr);
  }
}

TEST_F(VideoDriverChoiceTest, LinuxPrefersVulkanThenTheNullDriver) {
  vidDRIVER_RECOMMENDER_VULKAN platform;
  vidSetDriverRecommender(&platform);
  Setup({{vidKIND_D3D, vidVENDOR_OTHER, 1, 0}, {vidKIND_VULKAN, vidVendorPreference(0x8086), 1, 0}}, -1, -1);
  EXPECT_EQ(gsSelectVideoDriver(vidKIND_AUTO), vidDriverGet(1));
  Setup({{vidKIND_D3D, vidVENDOR_OTHER, 1, 0}}, -1, -1);
  EXPECT_EQ(gsSelectVideoDriver(vidKIND_AUTO), vidDriverGet(0));
  // With no entry at all there is nothing to choose, and nothing is written.
  Setup({}, -1, -1);
  storage.saves = 0;
  EXPECT_EQ(gsSelectVideoDriver(vidKIND_AUTO), nullptr);
  EXPECT_EQ(storage.saves, 0);
  EXPECT_EQ(Stored("Video.AdapterId"), -1);
}

}  // namespace
