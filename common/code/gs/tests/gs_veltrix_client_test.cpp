// The editor-tool link: its script method accepts any text and has no effect;
// its call-stack panel is registered with the report dialog and says the
// tool is not available here.
#include "gs/editor_link/gs_veltrix_client.h"

#include "gs_kvl_lib_fixture.h"

namespace {

class GsVeltrixClientTest : public GsKvlLibFixture {
protected:
  void SetUp() override {
    GsKvlLibFixture::SetUp();
    ASSERT_TRUE(veltrixClientInit());
    // The class binds by its hash; this test's class has a name of its own.
    sys->AddClassLoadedCallback(kvlNameHash("TestVeltrix"), gsVeltrixBind);
    cls = DeclareClass("TestVeltrix", {{"Send", gsVELTRIX_SEND_HASH}});
    ASSERT_FALSE(sys->MakeObj(sys->GetMainContext(), cls, object));
  }
  void TearDown() override {
    object.Reset();
    sys->RemoveClassLoadedCallback(kvlNameHash("TestVeltrix"));
    veltrixClientDone();
    GsKvlLibFixture::TearDown();
  }
  static kvlVAL S(const char *text) {
    kvlVAL v;
    v.SetString(text);
    return v;
  }
  kvlCLASS *cls = nullptr;
  kvlOBJ_REF object;
};

TEST_F(GsVeltrixClientTest, TheMethodTakesAnyTextAndChecksItsArgumentCount) {
  ASSERT_NE(kvlGetNative<gsKVL_VELTRIX>(object), nullptr);
  for (const char *text : {"", "open file.kvl:12", "\xE2\x82\xAC"}) {
    kvlVAL result;
    EXPECT_FALSE(CallMember(object, gsVELTRIX_SEND_HASH, {S(text)}, result)) << LastError();
    EXPECT_EQ(LastError(), "");
  }
  kvlVAL result;
  EXPECT_TRUE(CallMember(object, gsVELTRIX_SEND_HASH, {}, result));
}

TEST_F(GsVeltrixClientTest, ThePanelIsRegisteredForTheScriptCallStackAndIsNotAvailable) {
  apREPORT_SECTION_PANEL *panel = apReportMakePanel("kvl callstack");
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->IsAvailable());
  EXPECT_NE(std::string(panel->StatusText().CStr()).find("not available"), std::string::npos);
  dsARRAY<dsSTRING> lines;
  lines.Add(dsSTRING("(kvl,  func) Program.Main [3]"));
  panel->SetText(lines);
  EXPECT_EQ(static_cast<gsVELTRIX_PANEL *>(panel)->text.Length(), 1);
  delete panel;
  EXPECT_EQ(apReportMakePanel("kvl callstack JSON"), nullptr);
  veltrixClientDone();
  EXPECT_EQ(apReportMakePanel("kvl callstack"), nullptr);
  ASSERT_TRUE(veltrixClientInit());  // TearDown's done has something to undo
}

}  // namespace
