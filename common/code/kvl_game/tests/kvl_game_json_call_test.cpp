// The "kvl_call" request against global natives declared as a module would.
#include "kvl_game/binding/kvl_game_binding.h"
#include "kvl_game/call/kvl_game_json_call.h"
#include "kvl_game/values/kvl_game_math.h"
#include "kvl_game_test_util.h"

namespace {

float ScaleBy(float value, int32_t times) { return value * float(times); }
int32_t g_touched = 0;
void Touch() { ++g_touched; }
void Refuse() { kvlGAME_FAIL("refused on purpose"); }

class KvlGameJsonCall : public KvlGameFixture {
protected:
  void SetUp() override {
    KvlGameFixture::SetUp();
    kvlGameRegisterGlobal<ScaleBy>(sys, kvlNameHash("ScaleBy"));
    kvlGameRegisterGlobal<Touch>(sys, kvlNameHash("Touch"));
    kvlGameRegisterGlobal<Refuse>(sys, kvlNameHash("Refuse"));
    DeclareGlobal({"ScaleBy", kvlNameHash("ScaleBy"), {Type(kvlTYPE_FLOAT), Type(kvlTYPE_INT)}, Type(kvlTYPE_FLOAT)});
    DeclareGlobal({"Touch", kvlNameHash("Touch"), {}, Type(kvlTYPE_VOID)});
    DeclareGlobal({"Refuse", kvlNameHash("Refuse"), {}, Type(kvlTYPE_VOID)});
  }
  // Runs the request text; the reply's text comes back in replyText.
  int32_t Run(const char *text, std::string *replyText = nullptr, dsJSON *replyOut = nullptr) {
    dsJSON_ERROR parseError;
    const dsJSON request = dsJSON::Parse(text, &parseError);
    dsJSON reply;
    dsSTRING error;
    const int32_t code = kvlJsonRequestHandle(request, reply, error);
    EXPECT_EQ(reply.Get("ret_code").GetInt(), code) << text;
    if (code != 0) {
      EXPECT_EQ(std::string(reply.Get("err_str").GetString().CStr()), error.CStr()) << text;
    }
    if (replyText) {
      dsSTRING dumped;
      dsJSON::Dump(reply, dumped, false, 0);
      *replyText = dumped.CStr();
    }
    if (replyOut) *replyOut = reply;
    return code;
  }
};

TEST_F(KvlGameJsonCall, AGlobalCallRoundTripsThroughJson) {
  dsJSON reply;
  ASSERT_EQ(Run(R"({"request_type":"kvl_call","method":"ScaleBy","args":{"arg0":1.5,"arg1":2}})", nullptr, &reply), 0);
  EXPECT_EQ(reply.Get("ret_val").GetFloat(), 3.0f);
  EXPECT_TRUE(reply.Get("err_str").IsNull());

  // A method that returns nothing answers with the code alone.
  std::string text;
  g_touched = 0;
  ASSERT_EQ(Run(R"({"request_type":"kvl_call","object":null,"method":"Touch","args":{}})", &text), 0);
  EXPECT_EQ(text, "{\"ret_code\":0}");
  EXPECT_EQ(g_touched, 1);
}

TEST_F(KvlGameJsonCall, BadRequestsAreRefusedWithTheirCodesAndNothingRuns) {
  const struct {
    const char *request;
    int32_t code;
    const char *error;
  } cases[] = {
      {R"([1])", 1, "json request is not object"},
      {R"({"method":"Touch","args":{}})", 4,
       "request_type field in request is missed or in wrong format (not a string)"},
      {R"({"request_type":"call","method":"Touch","args":{}})", 2, "request_type 'call' is not one of: kvl_call"},
      {R"({"request_type":"kvl_call","object":5,"method":"Touch","args":{}})", 3,
       "object field in request is in wrong format (not a string)"},
      {R"({"request_type":"kvl_call","object":"nobody","method":"Touch","args":{}})", 6,
       "specified object 'nobody' does not exist"},
      {R"({"request_type":"kvl_call","method":"Missing","args":{}})", 7, "specified method 'Missing' does not exist"},
      {R"({"request_type":"kvl_call","method":"Touch","args":[]})", 3,
       "args field in request is missed or in wrong format (not a object)"},
      {R"({"request_type":"kvl_call","method":"ScaleBy","args":{"arg0":1.5}})", 8,
       "arg 'arg1' missed in request and it's non optional"},
      // A JSON integer is not taken for a float.
      {R"({"request_type":"kvl_call","method":"ScaleBy","args":{"arg0":1,"arg1":2}})", 10,
       "arg 'arg0' with value '1' has wrong type in request: expected 'float'"},
      // The extra member is found only once every declared one has converted.
      {R"({"request_type":"kvl_call","method":"ScaleBy","args":{"arg0":1.0,"arg1":2,"extra":0}})", 9,
       "provided arg 'extra' does not exist in method declaration"},
  };
  for (const auto &c : cases) {
    dsJSON_ERROR parseError;
    dsJSON reply;
    dsSTRING error;
    EXPECT_EQ(kvlJsonRequestHandle(dsJSON::Parse(c.request, &parseError), reply, error), c.code) << c.request;
    EXPECT_EQ(std::string(error.CStr()), c.error) << c.request;
    EXPECT_EQ(reply.Get("ret_code").GetInt(), c.code) << c.request;
  }
}

TEST_F(KvlGameJsonCall, AScriptErrorBecomesCode11) {
  dsJSON reply;
  EXPECT_EQ(Run(R"({"request_type":"kvl_call","method":"Refuse","args":{}})", nullptr, &reply), 11);
  EXPECT_EQ(std::string(reply.Get("err_str").GetString().CStr()), "refused on purpose");
}

TEST_F(KvlGameJsonCall, ScalarsConvertOnlyToTheirOwnTypes) {
  const kvlTYPE_INFO f = Type(kvlTYPE_FLOAT), i = Type(kvlTYPE_INT);
  EXPECT_EQ(kvlValueFromJson(dsJSON::MakeInt(1), f).GetTag(), kvlVAL_INVALID);
  EXPECT_EQ(kvlValueFromJson(dsJSON::MakeFloat(1.0f), i).GetTag(), kvlVAL_INVALID);
  EXPECT_EQ(kvlValueFromJson(dsJSON::MakeInt(int64_t(1) << 40), i).GetTag(), kvlVAL_INVALID);
  EXPECT_EQ(kvlValueFromJson(dsJSON::MakeInt(7), i).GetInt(), 7);
  EXPECT_TRUE(kvlValueToJson(kvlVAL()).IsNull());
}

}  // namespace

namespace {

class KvlGameJsonMath : public KvlGameFixture {
protected:
  void SetUp() override {
    KvlGameFixture::SetUp();
    ASSERT_TRUE(kvlGameMathBindingsInit());
    vec3 = Commit(NewClass("Vector3d"));
    xform = Commit(NewClass("Transform3d"));
  }
  void TearDown() override {
    kvlGameMathBindingsDone();
    KvlGameFixture::TearDown();
  }
  static dsJSON Numbers(int32_t count) {
    dsJSON a = dsJSON::MakeArray();
    for (int32_t i = 0; i < count; ++i) a.Append(dsJSON::MakeInt(i + 1));
    return a;
  }
  kvlCLASS *vec3 = nullptr, *xform = nullptr;
};

TEST_F(KvlGameJsonMath, TransformsAndVectorsRoundTripAndOverlongMatricesAreRefused) {
  const kvlVAL t = kvlValueFromJson(Numbers(16), ClassType(xform));
  ASSERT_EQ(t.GetTag(), kvlVAL_OBJECT);
  const dsJSON back = kvlValueToJson(t);
  ASSERT_EQ(back.Size(), 16);
  EXPECT_EQ(back.At(0).GetFloat(), 1.0f);
  EXPECT_EQ(back.At(15).GetFloat(), 16.0f);
  // Seventeen numbers cannot be a matrix: refused, not written past it.
  EXPECT_EQ(kvlValueFromJson(Numbers(17), ClassType(xform)).GetTag(), kvlVAL_INVALID);
  // Fewer fill the front of a zeroed matrix.
  const dsJSON shortForm = kvlValueToJson(kvlValueFromJson(Numbers(2), ClassType(xform)));
  EXPECT_EQ(shortForm.At(1).GetFloat(), 2.0f);
  EXPECT_EQ(shortForm.At(2).GetFloat(), 0.0f);

  const kvlVAL v = kvlValueFromJson(Numbers(3), ClassType(vec3));
  ASSERT_EQ(v.GetTag(), kvlVAL_OBJECT);
  dsSTRING text;
  dsJSON::Dump(kvlValueToJson(v), text, false, 0);
  EXPECT_STREQ(text.CStr(), "[1.0,2.0,3.0]");
  EXPECT_EQ(kvlValueFromJson(Numbers(2), ClassType(vec3)).GetTag(), kvlVAL_INVALID);
}

}  // namespace

namespace {

class KvlGameJsonCollections : public KvlGameFixture {
protected:
  void SetUp() override {
    KvlGameFixture::SetUp();
    gsKvlJsonConvertersInit();
  }
  kvlTYPE_INFO Of(int32_t builtin, int32_t elementKind) {
    kvlTYPE_INFO t;
    t.InitClass(sys->GetBuiltinClass(builtin));
    t.SetArg1(kvlTYPE_REF::Create(Type(elementKind)));
    return t;
  }
  static dsJSON Parse(const char *text) {
    dsJSON_ERROR error;
    return dsJSON::Parse(text, &error);
  }
  static std::string Dumped(const dsJSON &v) {
    dsSTRING text;
    dsJSON::Dump(v, text, false, 0);
    return text.CStr();
  }
};

TEST_F(KvlGameJsonCollections, ArraysAndDictsConvertWholeOrNotAtAll) {
  const kvlTYPE_INFO ints = Of(kvlSYSTEM::BUILTIN_ARRAY, kvlTYPE_INT);
  const kvlVAL a = kvlValueFromJson(Parse("[1,2,3]"), ints);
  ASSERT_EQ(a.GetTag(), kvlVAL_OBJECT);
  EXPECT_EQ(Dumped(kvlValueToJson(a)), "[1,2,3]");
  // One bad element fails the whole array; an object is not an array.
  EXPECT_EQ(kvlValueFromJson(Parse("[1,\"x\"]"), ints).GetTag(), kvlVAL_INVALID);
  EXPECT_EQ(kvlValueFromJson(Parse("{\"a\":1}"), ints).GetTag(), kvlVAL_INVALID);

  const kvlTYPE_INFO dict = Of(kvlSYSTEM::BUILTIN_DICT, kvlTYPE_STRING);
  const kvlVAL d = kvlValueFromJson(Parse("{\"k\":\"v\"}"), dict);
  ASSERT_EQ(d.GetTag(), kvlVAL_OBJECT);
  EXPECT_EQ(Dumped(kvlValueToJson(d)), "{\"k\":\"v\"}");
  EXPECT_EQ(kvlValueFromJson(Parse("[\"v\"]"), dict).GetTag(), kvlVAL_INVALID);
}

}  // namespace
