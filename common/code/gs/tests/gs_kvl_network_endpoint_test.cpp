// NetworkEndpoint: default and native-made objects, and its two variables.
#include "gs/kvl/gs_kvl_network_endpoint.h"

#include "gs_kvl_lib_fixture.h"

namespace {

class GsKvlNetworkEndpointTest : public GsKvlLibFixture {
protected:
  void SetUp() override {
    GsKvlLibFixture::SetUp();
    ASSERT_TRUE(gsKvlNetworkEndpointInit());
    kvlCLASS *cls = NewClass("NetworkEndpoint");
    kvlTYPE_INFO text;
    text.InitString();
    cls->AddNativeVar("ip", text);
    cls->AddNativeVar("port", IntType());
    endpoint = Commit(cls);
  }
  void TearDown() override {
    gsKvlNetworkEndpointDone();
    GsKvlLibFixture::TearDown();
  }
  static std::string Ip(const kvlOBJ_REF &object) {
    kvlVAL v;
    EXPECT_FALSE(object->GetVarByHash(kvlNameHash("ip"), v));
    return v.GetTag() == kvlVAL_STRING ? v.GetString().CStr() : "<not a string>";
  }
  static int32_t Port(const kvlOBJ_REF &object) {
    kvlVAL v;
    EXPECT_FALSE(object->GetVarByHash(kvlNameHash("port"), v));
    return v.GetTag() == kvlVAL_INT ? v.GetInt() : INT32_MIN;
  }

  kvlCLASS *endpoint = nullptr;
};

TEST_F(GsKvlNetworkEndpointTest, NewObjectsHaveNoAddressAndNoPort) {
  EXPECT_EQ(gsKvlNetworkEndpointClass().Get(), endpoint);
  kvlOBJ_REF object;
  ASSERT_FALSE(sys->MakeObj(sys->GetMainContext(), endpoint, object));
  EXPECT_EQ(Ip(object), "");
  EXPECT_EQ(Port(object), -1);
}

TEST_F(GsKvlNetworkEndpointTest, VariablesAreReadAndWrittenAndNativeRecordsCopied) {
  const kvlOBJ_REF made = gsKvlMakeNetworkEndpoint("10.0.0.7", 27015);
  ASSERT_FALSE(made.IsNull());
  EXPECT_EQ(made->GetClass(), endpoint);
  EXPECT_EQ(Ip(made), "10.0.0.7");
  EXPECT_EQ(Port(made), 27015);
  kvlVAL text;
  text.SetString("::1");
  ASSERT_FALSE(made->SetVarByHash(kvlNameHash("ip"), text));
  ASSERT_FALSE(made->SetVarByHash(kvlNameHash("port"), I(-20)));  // kept as given
  EXPECT_EQ(Ip(made), "::1");
  EXPECT_EQ(Port(made), -20);

  gsKvlNetworkEndpointDone();
  EXPECT_TRUE(gsKvlMakeNetworkEndpoint("10.0.0.7", 1).IsNull());
}

}  // namespace
