// Locator requests: the dispatch over an actor class's handlers, the path
// forms and their split, the string-id form, the counts on the given tracker,
// and the base tracker record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gs/kvl/gs_kvl_locator.h"
#include "gs/scene/ia_actor.h"

namespace {

struct SEEN {
  std::string actor, locator;
};

class GsKvlLocatorTest : public ::testing::Test {
protected:
  void SetUp() override {
    seen().clear();
    // The prop that owns locators answers with a fresh tracker; a second
    // handler replaces the answer only for "swap".
    armed.AddHandler(gsLocatorEventId(), 0,
                     [](iaIACTOR &actor, const dsSTRING &locator, kvlTRACKER *, apREF_PTR<kvlTRACKER> &answer) {
                       seen().push_back({actor.GetName().CStr(), locator.CStr()});
                       answer = apREF_PTR<kvlTRACKER>::Adopt(new kvlTRACKER);
                     });
    armed.AddHandler(gsLocatorEventId(), 1,
                     [](iaIACTOR &, const dsSTRING &locator, kvlTRACKER *given, apREF_PTR<kvlTRACKER> &answer) {
                       if (locator == "swap") answer.Set(given);
                     });
  }
  static std::vector<SEEN> &seen() {
    static std::vector<SEEN> list;
    return list;
  }

  iaACTOR_CLASS armed, bare;
};

TEST_F(GsKvlLocatorTest, PathsSplitAtTheFirstBackslashElseTheFirstSlash) {
  iaIACTOR hero("hero", &armed), slashed("a/b", &armed), heroTwin("hero", &bare);
  const struct {
    const char *path;
    const char *actor;
    const char *locator;
  } cases[] = {
      {"hero\\hand", "hero", "hand"},
      {"hero/arm/hand", "hero", "arm/hand"},  // a locator name may hold slashes
      {"hero", "hero", ""},
      {"a/b\\c", "a/b", "c"},  // a backslash wins over slashes before it
  };
  for (const auto &c : cases) {
    seen().clear();
    const apREF_PTR<kvlTRACKER> answer = gsRequestLocator(c.path);
    EXPECT_TRUE(answer) << c.path;
    ASSERT_EQ(seen().size(), 1u) << c.path;
    EXPECT_EQ(seen()[0].actor, c.actor) << c.path;
    EXPECT_EQ(seen()[0].locator, c.locator) << c.path;
  }
  // An actor name nobody has: null, and no handler runs.
  seen().clear();
  EXPECT_FALSE(gsRequestLocator("villain\\hand"));
  EXPECT_FALSE(gsRequestLocator(nullptr));
  EXPECT_TRUE(seen().empty());
}

TEST_F(GsKvlLocatorTest, ActorsWithoutHandlersAnswerNullAndGivenTrackersAreReleased) {
  iaIACTOR plain("plain", &bare), classless("nobody", nullptr), hero("hero", &armed);
  kvlTRACKER *given = new kvlTRACKER;
  given->AddRef();  // the test's own count
  EXPECT_FALSE(gsMsgDispatch(plain, "hand", apREF_PTR<kvlTRACKER>(given)));
  EXPECT_FALSE(gsMsgDispatch(classless, "hand", apREF_PTR<kvlTRACKER>(given)));
  EXPECT_EQ(given->RefCount(), 2);  // every count the dispatch took is back
  {
    const apREF_PTR<kvlTRACKER> answer = gsMsgDispatch(hero, "swap", apREF_PTR<kvlTRACKER>(given));
    EXPECT_EQ(answer.Get(), given);  // the later handler replaced the answer
    EXPECT_EQ(given->RefCount(), 3);
  }
  EXPECT_EQ(given->RefCount(), 2);
  given->Release();
  given->Release();

  const dsSTRID id = dsStrIdFromCStr("muzzle");
  seen().clear();
  EXPECT_TRUE(gsRequestLocator(hero, &id));
  EXPECT_TRUE(gsRequestLocator(hero, nullptr));
  ASSERT_EQ(seen().size(), 2u);
  EXPECT_EQ(seen()[0].locator, "muzzle");
  EXPECT_EQ(seen()[1].locator, "");
}

TEST_F(GsKvlLocatorTest, TheEventIdIsTakenOnceAndTrackersStartAtIdentity) {
  EXPECT_EQ(gsLocatorEventId(), gsLocatorEventId());
  EXPECT_NE(iaNewEventId(), gsLocatorEventId());
  const apREF_PTR<kvlTRACKER> tracker = apREF_PTR<kvlTRACKER>::Adopt(new kvlTRACKER);
  EXPECT_EQ(tracker->RefCount(), 1);
  for (const m3dMATRIX &m : tracker->matrices) EXPECT_TRUE(m.IsIdentity());
  EXPECT_FALSE(tracker->flag);
}

}  // namespace
