// The script JSON classes and global functions, called through their bound
// thunks on classes declared the way a module declares them.
#include "common/ap/config/ap_config.h"
#include "kvl_game/binding/kvl_game_binding.h"
#include "kvl_game/config/kvl_config_natives.h"
#include "kvl_game/json/kvl_game_json.h"
#include "kvl_game_test_util.h"

namespace {

constexpr uint32_t H(const char *name) { return kvlNameHash(name); }

class KvlGameJson : public KvlGameFixture {
protected:
  void SetUp() override {
    KvlGameFixture::SetUp();
    ASSERT_TRUE(gsJsonInit());
    const kvlTYPE_INFO b = Type(kvlTYPE_BOOL), i = Type(kvlTYPE_INT), f = Type(kvlTYPE_FLOAT),
                       s = Type(kvlTYPE_STRING), v = Type(kvlTYPE_VOID), any = Type(-1);
    json = NewClass("Json");
    array = NewClass("JsonArray");
    obj = NewClass("JsonObj");
    iter = NewClass("JsonObjIterator");
    const kvlTYPE_INFO tj = ClassType(json), ta = ClassType(array), to = ClassType(obj), ti = ClassType(iter);
    AddMembers(json, {{"IsInt", H("IsInt"), {}, b},
                      {"Int", H("Int"), {}, i},
                      {"Float", H("Float"), {}, f},
                      {"String", H("String"), {}, s},
                      {"Array", H("Array"), {}, ta},
                      {"Obj", H("Obj"), {}, to}});
    AddMembers(array, {{"PushBack", H("PushBack"), {any}, v},
                       {"Get", H("Get"), {i}, tj},
                       {"Set", H("Set"), {i, any}, v},
                       {"Remove", H("Remove"), {i}, v},
                       {"Count", H("Count"), {}, i}});
    AddMembers(obj, {{"Set", H("Set"), {s, any}, v},
                     {"Get", H("Get"), {s}, tj},
                     {"Remove", H("Remove"), {s}, v},
                     {"Iterator", H("Iterator"), {}, ti}});
    AddMembers(iter, {{"Key", H("Key"), {}, s},
                      {"Value", H("Value"), {}, tj},
                      {"IsDone", H("IsDone"), {}, b},
                      {"Next", H("Next"), {}, v}});
    for (kvlCLASS *c : {json, array, obj, iter}) Commit(c);
    fromString = DeclareGlobal({"JsonFromString", H("JsonFromString"), {s}, tj});
    toString = DeclareGlobal({"JsonToString", H("JsonToString"), {any, b}, s});
    makeInt = DeclareGlobal({"JsonMakeInt", H("JsonMakeInt"), {i}, tj});
    makeArray = DeclareGlobal({"JsonMakeArray", H("JsonMakeArray"), {}, ta});
    makeObj = DeclareGlobal({"JsonMakeObj", H("JsonMakeObj"), {}, to});
    make = DeclareGlobal({"JsonMake", H("JsonMake"), {any}, tj});
  }
  void TearDown() override {
    gsJsonDone();
    KvlGameFixture::TearDown();
  }

  kvlVAL Call(const kvlVAL &self, const char *name, std::vector<kvlVAL> args, bool *failed = nullptr) {
    kvlVAL r;
    const bool error = self.GetObject()->CallFunctionByHash(H(name), int32_t(args.size()), args.data(), &r);
    if (failed) *failed = error;
    else EXPECT_FALSE(error) << name << ": " << Pending();
    return r;
  }
  std::string Text(const kvlVAL &value, bool pretty = false) {
    kvlVAL p;
    p.SetBool(pretty);
    return CallGlobal(toString, {value, p}).GetString().CStr();
  }
  static bool IsNullRef(const kvlVAL &v) { return v.GetTag() == kvlVAL_OBJECT ? v.GetObjRef().IsNull() : true; }

  kvlCLASS *json = nullptr, *array = nullptr, *obj = nullptr, *iter = nullptr;
  kvlNATIVE_FUNCTION *fromString = nullptr, *toString = nullptr, *makeInt = nullptr, *makeArray = nullptr,
                     *makeObj = nullptr, *make = nullptr;
};

TEST_F(KvlGameJson, ValuesPrintAsTheirJsonText) {
  EXPECT_EQ(Text(CallGlobal(makeInt, {Int(5)})), "5");
  EXPECT_EQ(Text(CallGlobal(makeObj, {})), "{}");
  EXPECT_EQ(Text(CallGlobal(make, {Str("hi")})), "\"hi\"");
  const kvlVAL parsed = CallGlobal(fromString, {Str("{\"a\":[1,2]}")});
  EXPECT_EQ(Text(parsed, true), "{\n   \"a\": [\n      1,\n      2\n   ]\n}");
  EXPECT_EQ(Text(Obj(kvlOBJ_REF())), "");  // a null reference: empty, no error

  // A value that is not an object is refused with its type's name.
  kvlVAL p, r;
  p.SetBool(false);
  bool failed = false;
  r = CallGlobal(toString, {Int(5), p}, &failed);
  EXPECT_TRUE(failed);
  EXPECT_EQ(std::string(r.GetString().CStr()), "");
  EXPECT_EQ(Pending(), std::string("Unsupported kvl type for JsonToString: ") + kvlValTagName(kvlVAL_INT));
  EXPECT_TRUE(WasLogged("kvl/errors", Pending()));
}

TEST_F(KvlGameJson, ScalarMakersAndTheClassesWithoutText) {
  const kvlTYPE_INFO f = Type(kvlTYPE_FLOAT), s = Type(kvlTYPE_STRING), tj = ClassType(json);
  kvlNATIVE_FUNCTION *makeFloat = DeclareGlobal({"JsonMakeFloat", H("JsonMakeFloat"), {f}, tj});
  kvlNATIVE_FUNCTION *makeString = DeclareGlobal({"JsonMakeString", H("JsonMakeString"), {s}, tj});
  kvlVAL half;
  half.SetFloat(0.5f);
  EXPECT_EQ(Text(CallGlobal(makeFloat, {half})), "0.5");
  EXPECT_EQ(Text(CallGlobal(makeString, {Str("")})), "\"\"");
  // Text that is not UTF-8 has no JSON form: a null reference, no error.
  bool failed = true;
  EXPECT_TRUE(IsNullRef(CallGlobal(makeString, {Str("\xff\xfe")}, &failed)));
  EXPECT_FALSE(failed);

  // An iterator is no JSON value: refused with its class name.
  const kvlVAL it = Call(CallGlobal(makeObj, {}), "Iterator", {});
  kvlVAL p;
  p.SetBool(false);
  CallGlobal(toString, {it, p}, &failed);
  EXPECT_TRUE(failed);
  EXPECT_EQ(Pending(), "Unsupported kvl class for JsonToString : JsonObjIterator");
}

TEST_F(KvlGameJson, BrokenOrEmptyTextParsesToNullWithoutAnError) {
  for (const char *text : {"", "{\"a\":", "null"}) {
    bool failed = true;
    const kvlVAL r = CallGlobal(fromString, {Str(text)}, &failed);
    EXPECT_FALSE(failed) << text;
    EXPECT_TRUE(IsNullRef(r)) << text;
  }
}

TEST_F(KvlGameJson, ViewsShareTheDocument) {
  const kvlVAL doc = CallGlobal(fromString, {Str("{\"a\":1}")});
  const kvlVAL view = Call(doc, "Obj", {});
  Call(view, "Set", {Str("b"), Int(2)});
  Call(view, "Set", {Str("inner"), CallGlobal(makeArray, {})});
  Call(Call(view, "Get", {Str("inner")}), "Array", {});
  EXPECT_EQ(Text(doc), "{\"a\":1,\"b\":2,\"inner\":[]}");

  // An object is not an array: the view is refused with an error.
  bool failed = false;
  const kvlVAL none = Call(doc, "Array", {}, &failed);
  EXPECT_TRUE(failed);
  EXPECT_TRUE(IsNullRef(none));
  EXPECT_EQ(Pending(), "Trying to get JsonArray from non-array Json");
  failed = false;
  EXPECT_TRUE(IsNullRef(Call(Call(view, "Get", {Str("b")}), "Obj", {}, &failed)));
  EXPECT_TRUE(failed);
  EXPECT_EQ(Pending(), "Trying to get JsonObj from non-object Json");
  EXPECT_TRUE(WasLogged("kvl/errors", Pending()));

  // Walking the members in insertion order.
  const kvlVAL it = Call(view, "Iterator", {});
  std::string keys;
  for (int guard = 0; guard < 10 && !Call(it, "IsDone", {}).GetBool(); ++guard) {
    keys += Call(it, "Key", {}).GetString().CStr();
    Call(it, "Next", {});
  }
  EXPECT_EQ(keys, "abinner");
}

TEST_F(KvlGameJson, ArrayWritesOutsideTheArrayLeaveItUnchanged) {
  const kvlVAL arr = CallGlobal(makeArray, {});
  Call(arr, "PushBack", {Int(1)});
  Call(arr, "PushBack", {Str("x")});
  Call(arr, "Set", {Int(5), Int(9)});
  Call(arr, "Set", {Int(-1), Int(9)});
  Call(arr, "Remove", {Int(2)});
  Call(arr, "Remove", {Int(-1)});
  EXPECT_EQ(Text(arr), "[1,\"x\"]");
  EXPECT_TRUE(IsNullRef(Call(arr, "Get", {Int(-1)})));
  Call(arr, "Set", {Int(0), Int(7)});
  Call(arr, "Remove", {Int(1)});
  EXPECT_EQ(Call(arr, "Count", {}).GetInt(), 1);
  EXPECT_EQ(Call(Call(arr, "Get", {Int(0)}), "Int", {}).GetInt(), 7);

  // A value with no JSON form changes nothing and fails the call.
  bool failed = false;
  Call(arr, "PushBack", {kvlVAL()}, &failed);
  EXPECT_TRUE(failed);
  EXPECT_EQ(Call(arr, "Count", {}).GetInt(), 1);
}

TEST_F(KvlGameJson, IteratorOfAnObjectViewHoldingAnArrayIsNull) {
  const kvlVAL arr = CallGlobal(makeArray, {});
  // Bend an object view onto the array's node, as a script could through a
  // derived class; Iterator must not walk it.
  const kvlVAL view = CallGlobal(makeObj, {});
  kvlGetNative<kvlGAME_JSON_HOST>(view.GetObjRef())->json = kvlGetNative<kvlGAME_JSON_HOST>(arr.GetObjRef())->json;
  EXPECT_TRUE(IsNullRef(Call(view, "Iterator", {})));
}

TEST_F(KvlGameJson, ToValueGivesScalarsViewsAndTheNullText) {
  EXPECT_EQ(gsKvlJsonToValue(dsJSON::MakeInt(4)).GetInt(), 4);
  EXPECT_EQ(std::string(gsKvlJsonToValue(dsJSON::MakeNull()).GetString().CStr()), "null or undefined");
  EXPECT_EQ(std::string(gsKvlJsonToValue(dsJSON()).GetString().CStr()), "null or undefined");
  const kvlVAL v = gsKvlJsonToValue(dsJSON::MakeObject());
  ASSERT_EQ(v.GetTag(), kvlVAL_OBJECT);
  EXPECT_EQ(v.GetObjRef()->GetClass(), obj);
}

TEST_F(KvlGameJson, GetConfigVarJsonHandsOutAJsonCopy) {
  apCfgShutdown();
  dsJSON_ERROR error;
  dsJSON doc = dsJSON::Parse("{\"T\":{\"obj\":{\"a\":1}}}", &error);
  ASSERT_FALSE(error.failed);
  apCfgApplyJson(doc, "test.cfg", nullptr);
  ASSERT_TRUE(gsKvlLibConfigVarInit());
  kvlNATIVE_FUNCTION *read =
      DeclareGlobal({"GetConfigVarJson", kvlCFG_GET_JSON_HASH, {Type(kvlTYPE_STRING)}, ClassType(json)});
  const kvlVAL value = CallGlobal(read, {Str("T.obj")});
  ASSERT_EQ(value.GetTag(), kvlVAL_OBJECT);
  EXPECT_EQ(value.GetObjRef()->GetClass(), json);
  Call(Call(value, "Obj", {}), "Set", {Str("a"), Int(2)});
  EXPECT_EQ(Text(value), "{\"a\":2}");
  int32_t live = 0;
  EXPECT_TRUE(kvlCfgReadInt("T.obj.a", live));
  EXPECT_EQ(live, 1);  // the script changed its own copy
  gsKvlLibConfigVarDone();
  apCfgShutdown();
}

}  // namespace
