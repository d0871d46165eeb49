// The entity-library lookup from a compiled script: the parent of a class or
// brand of the ".cls" library, and empty answers for unknown names and for a
// missing library.
#include <string>

#include "engine/resources/desc/library/res_desc_library.h"
#include "gs_kvl_lib_fixture.h"
#include "kvl/pipeline/tests/kvlp_test_script.h"

namespace {

class GsKvlEntityLibraryTest : public GsKvlLibFixture {
protected:
  void SetUp() override {
    GsKvlLibFixture::SetUp();
    ASSERT_TRUE(gsKvlLibNativesInit());
    const std::string text = R"(
native func GetParentBrand(name : string) : string
class Program
  func Parent(name : string) : string
    return GetParentBrand(name)
  end
end
)";
    ASSERT_TRUE(kvlTestMakeProgram(sys, sys->GetMainContext(), "entities", text, program));
  }
  void TearDown() override {
    program.Reset();
    gsKvlLibNativesDone();
    GsKvlLibFixture::TearDown();
  }
  std::string Parent(const char *name) {
    kvlVAL arg, result;
    arg.SetString(name);
    kvlClearNativeError();
    EXPECT_FALSE(program->CallFunctionByHash(kvlNameHash("Parent"), 1, &arg, &result)) << LastError();
    return result.GetTag() == kvlVAL_STRING ? result.GetString().CStr() : "<not a string>";
  }

  kvlOBJ_REF program;
};

TEST_F(GsKvlEntityLibraryTest, ScriptsReadTheParentOfAnEntityClass) {
  EXPECT_EQ(Parent("crate"), "");  // no entity library yet
  {
    resDESC_LIBRARY entities("entities", ".cls", false, false);
    ASSERT_TRUE(entities.RegisterClass("iactor", "null", nullptr, nullptr));
    ASSERT_TRUE(entities.RegisterClass("crate", "iactor", nullptr, nullptr));
    ASSERT_NE(entities.FindClassOrBrand("crate"), nullptr);
    const struct {
      const char *name, *parent;
    } cases[] = {{"crate", "iactor"}, {"iactor", ""}, {"ghost", ""}, {"", ""}};
    for (const auto &c : cases) EXPECT_EQ(Parent(c.name), c.parent) << c.name;
  }
  EXPECT_EQ(Parent("crate"), "");  // the library is gone again
}

}  // namespace
