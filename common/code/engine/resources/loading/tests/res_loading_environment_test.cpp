// Tag entries, resource handlers and the name filter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/resources/loading/registry/res_loading_environment.h"
#include "engine/resources/loading/registry/res_name_filter.h"

namespace {

int g_made = 0;

class SCENE_OBJECT : public resRESOURCE_OBJECT {
public:
  explicit SCENE_OBJECT(const char *className) : className(className) {}
  const char *GetClassName() const override { return className; }
  void EnumerateNames(const resNAME_VISITOR &visitor) override {
    if (visitor) visitor("arena.lg");
  }
  void EnumerateTags(const resNAME_VISITOR &visitor) override {
    if (!visitor) return;
    visitor("<scene>\\arena.lg_data");
    visitor("<tpl>:door.tpl");
  }
  const char *className;
};

class DESCRIPTION : public resCOUNTED {
public:
  explicit DESCRIPTION(const char *className) : className(className) {}
  std::string className;
};

resCOUNTED *MakeDescription(const char *className) {
  std::string name(className);
  return name == "res_desc_scene" ? new DESCRIPTION(className) : nullptr;
}

class HANDLER : public resRESOURCE_HANDLER {
public:
  explicit HANDLER(int *destroyed) : destroyed(destroyed) {}
  ~HANDLER() override { ++*destroyed; }
  int *destroyed;
};

TEST(LoadingEnvironment, AnEntryIsMadeOnceAndWalksItsResource) {
  g_made = 0;
  resLOADING_ENVIRONMENT environment;
  environment.SetResourceFactory([](const dsSTRID &tag) -> resRESOURCE_OBJECT * {
    ++g_made;
    return new SCENE_OBJECT(tag.EqualsCStr("<scene>") ? "res_desc_scene" : "res_desc_unknown");
  });
  dsSTRID scene = dsStrIdFromCStr("<scene>");
  resTAG_ENTRY &first = environment.GetEntry(scene);
  resTAG_ENTRY &again = environment.GetEntry(dsStrIdFromCStr("<scene>"));
  EXPECT_EQ(&first, &again);
  EXPECT_EQ(g_made, 1);
  EXPECT_TRUE(first.tag == scene);
  ASSERT_NE(first.resource, nullptr);
  EXPECT_EQ(first.resource->GetRefCount(), 1);
  EXPECT_EQ(environment.FindEntry(dsStrIdFromCStr("<tpl>")), nullptr);

  std::vector<std::string> names, tags;
  first.EnumerateNames([&names](const dsSTRING &n) { names.push_back(n.CStr()); });
  first.EnumerateTags([&tags](const dsSTRING &t) { tags.push_back(t.CStr()); });
  first.EnumerateTags(resNAME_VISITOR());  // an empty visitor stays empty
  EXPECT_EQ(names, std::vector<std::string>{"arena.lg"});
  EXPECT_EQ(tags, (std::vector<std::string>{"<scene>\\arena.lg_data", "<tpl>:door.tpl"}));

  // Descriptions come from the description module's maker.
  EXPECT_EQ(first.CreateDescription(), nullptr);
  resSetDescriptionMaker(MakeDescription);
  resCOUNTED *description = first.CreateDescription();
  ASSERT_NE(description, nullptr);
  EXPECT_EQ(static_cast<DESCRIPTION *>(description)->className, "res_desc_scene");
  description->Release();
  EXPECT_EQ(environment.GetEntry(dsStrIdFromCStr("<tpl>")).CreateDescription(), nullptr);
  EXPECT_EQ(g_made, 2);
  EXPECT_EQ(environment.EntryCount(), 2);
  resSetDescriptionMaker(nullptr);

  // Without a factory an entry has no resource and walks nothing.
  resLOADING_ENVIRONMENT bare;
  resTAG_ENTRY &empty = bare.GetEntry(scene);
  EXPECT_EQ(empty.resource, nullptr);
  empty.EnumerateNames([&names](const dsSTRING &n) { names.push_back(n.CStr()); });
  EXPECT_EQ(names.size(), 1u);
}

TEST(LoadingEnvironment, HandlersByKindName) {
  int destroyed = 0;
  {
    resLOADING_ENVIRONMENT environment;
    HANDLER *scene = new HANDLER(&destroyed);
    environment.RegisterHandler("res_desc_scene", scene);
    EXPECT_EQ(environment.FindHandler("res_desc_scene"), scene);
    EXPECT_EQ(environment.FindHandler("res_desc_tpl"), nullptr);
    HANDLER *replacement = new HANDLER(&destroyed);
    environment.RegisterHandler("res_desc_scene", replacement);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(environment.FindHandler("res_desc_scene"), replacement);
  }
  EXPECT_EQ(destroyed, 2);
}

TEST(NameFilter, NamesAreNormalisedLowerCasedSortedAndUnique) {
  resNAME_FILTER filter;
  EXPECT_FALSE(filter.IsListed("anything"));
  const char *added[] = {"Paks/Shared_Textures.pak", "paks\\shared_textures.PAK", "boot.pak", "paks\\a\\..\\z.pak",
                         "initial.pak"};
  for (const char *name : added) filter.AddName(name);
  std::vector<std::string> names;
  for (const dsSTRING &n : filter.Names()) names.push_back(n.CStr());
  EXPECT_EQ(names, (std::vector<std::string>{"boot.pak", "initial.pak", "paks\\shared_textures.pak", "paks\\z.pak"}));
  EXPECT_TRUE(filter.IsListed("PAKS/SHARED_TEXTURES.pak"));
  EXPECT_TRUE(filter.IsListed("boot.pak"));
  EXPECT_FALSE(filter.IsListed("paks\\boot.pak"));
  EXPECT_FALSE(filter.IsListed("a.pak"));
  EXPECT_FALSE(filter.IsListed("zz.pak"));
}

TEST(NameFilter, IncludeAndExcludePatterns) {
  struct {
    std::vector<const char *> include, exclude;
    const char *name;
    bool excluded;
  } cases[] = {
      {{}, {}, "anything.bin", false},
      {{"*.pak"}, {}, "boot.pak", false},
      {{"*.pak"}, {}, "boot.PAK", true},  // case-sensitive
      {{"*.pak"}, {}, "boot.pak.bak", true},
      {{"*.pak", "*.lsa"}, {}, "final.lsa", false},
      {{"*.pak"}, {"shared_*"}, "shared_hkx.pak", true},
      {{}, {"*debug*"}, "shared_debug.pak", true},
      {{}, {"*debug*"}, "shared_tpl.pak", false},
      {{"a|b"}, {}, "a|b", false},  // no alternatives inside a pattern
      {{"a|b"}, {}, "a", true},
      {{"boot.pak"}, {}, "boot.pak", false},
      {{"boot.pak"}, {}, "xboot.pak", true},
  };
  for (const auto &c : cases) {
    resNAME_FILTER filter;
    for (const char *p : c.include) ASSERT_TRUE(filter.AddInclude(p));
    for (const char *p : c.exclude) ASSERT_TRUE(filter.AddExclude(p));
    EXPECT_EQ(filter.IsExcluded(c.name), c.excluded) << c.name;
  }
}

}  // namespace
