// dsJSON: kind rules of the typed reads, container sharing, merge, diff,
// equality, dump and parse.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "common/ds/ds_json.h"

namespace {

dsJSON P(const char *text) {
  dsJSON_ERROR err;
  dsJSON v = dsJSON::Parse(text, &err);
  EXPECT_FALSE(err.failed) << text << ": " << err.message.CStr();
  return v;
}

std::string D(const dsJSON &v) {
  dsSTRING s;
  dsJSON::Dump(v, s, false, 0);
  return s.CStr();
}

TEST(DsJson, NullHandleReadsAsUndefined) {
  dsJSON u;
  EXPECT_EQ(u.GetKind(), dsJSON_UNDEFINED);
  EXPECT_STREQ(u.GetKindName(), "undefined");
  EXPECT_EQ(u.Size(), 0);
  EXPECT_STREQ(u.GetString().CStr(), "null");
  EXPECT_EQ(D(u), "null");
  int32_t i = 7;
  float f = 7;
  bool b = true;
  EXPECT_TRUE(u.TryGetInt(i));
  EXPECT_EQ(i, 0);
  EXPECT_TRUE(u.TryGetFloat(f));
  EXPECT_EQ(f, 0.0f);
  EXPECT_FALSE(u.TryGetBool(b));
  EXPECT_FALSE(b);
  EXPECT_TRUE(u.CanGetInt());
  EXPECT_TRUE(u.CanGetFloat());
  EXPECT_FALSE(u.CanGetBool());
  EXPECT_TRUE(u.Get("x").IsNull());
  EXPECT_TRUE(u.At(0).IsNull());
}

// One row per kind: what every typed and guarded read gives.
TEST(DsJson, TypedReadsFollowTheKindTable) {
  struct Row {
    const char *json;
    dsJSON_KIND kind;
    int64_t getInt;
    float getFloat;
    bool getBool;
    bool tryInt;
    int32_t tryIntOut;
    bool tryFloat;
    bool tryBool;
    bool canInt, canFloat, canBool;
  };
  const Row rows[] = {
      {"null", dsJSON_NULL, 0, 0, false, false, 0, false, true, false, false, true},
      {"{}", dsJSON_OBJECT, 0, 0, false, false, 0, false, false, false, false, false},
      {"[]", dsJSON_ARRAY, 0, 0, false, false, 0, false, false, false, false, false},
      {"true", dsJSON_BOOL, 1, 0, true, true, 1, false, true, true, false, true},
      {"false", dsJSON_BOOL, 0, 0, false, true, 0, false, true, true, false, true},
      {"8589934593", dsJSON_INT, 8589934593LL, 8589934593.0f, true, true, 1, true, true, true, true, true},
      {"2.5", dsJSON_FLOAT, 0, 2.5f, false, false, 0, true, false, false, true, false},
      {"\"s\"", dsJSON_STRING, 0, 0, false, false, 0, false, false, false, false, false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.json);
    dsJSON v = P(r.json);
    EXPECT_EQ(v.GetKind(), r.kind);
    EXPECT_EQ(v.GetInt(), r.getInt);
    EXPECT_EQ(v.GetFloat(), r.getFloat);
    EXPECT_EQ(v.GetBool(), r.getBool);
    int32_t i = 99;
    EXPECT_EQ(v.TryGetInt(i), r.tryInt);
    EXPECT_EQ(i, r.tryIntOut);
    float f = 99;
    EXPECT_EQ(v.TryGetFloat(f), r.tryFloat);
    bool b = true;
    EXPECT_EQ(v.TryGetBool(b), r.tryBool);
    EXPECT_EQ(v.CanGetInt(), r.canInt);
    EXPECT_EQ(v.CanGetFloat(), r.canFloat);
    EXPECT_EQ(v.CanGetBool(), r.canBool);
  }
  EXPECT_STREQ(P("{\"a\":1}").GetString().CStr(), "{\n   \"a\": 1\n}");
  EXPECT_STREQ(P("\"txt\"").GetString().CStr(), "txt");
}

TEST(DsJson, ConstructorsRefuseWhatJanssonRefuses) {
  EXPECT_TRUE(dsJSON::MakeFloat(std::numeric_limits<float>::quiet_NaN()).IsNull());
  EXPECT_TRUE(dsJSON::MakeFloat(std::numeric_limits<float>::infinity()).IsNull());
  EXPECT_TRUE(dsJSON::MakeString(nullptr).IsNull());
  EXPECT_TRUE(dsJSON::MakeString("\xff\xfe").IsNull());
  // The float is widened, so the dump shows the double nearest the float 0.1.
  EXPECT_EQ(D(dsJSON::MakeFloat(0.1f)), "0.10000000149011612");
}

TEST(DsJson, ContainersShareTheirValues) {
  dsJSON obj = dsJSON::MakeObject();
  dsJSON arr = dsJSON::MakeArray();
  dsJSON keep = arr;
  EXPECT_EQ(obj.Set("list", arr), 0);
  EXPECT_TRUE(arr.IsNull());  // Set takes the caller's handle over
  EXPECT_EQ(keep.Append(dsJSON::MakeInt(4)), 0);
  EXPECT_EQ(D(obj), "{\"list\":[4]}");
  EXPECT_EQ(keep.Append(keep), -1);
  EXPECT_EQ(keep.SetAt(1, dsJSON::MakeInt(1)), -1);
  EXPECT_EQ(keep.SetAt(0, dsJSON::MakeInt(1)), 0);
  EXPECT_EQ(obj.Remove("list"), 0);
  EXPECT_EQ(obj.Remove("list"), -1);
  EXPECT_EQ(D(keep), "[1]");

  dsJSON v = dsJSON::MakeInt(1);
  EXPECT_EQ(obj.Set("\xff", v), -1);
  EXPECT_TRUE(v.IsNull());
  dsJSON notObject = dsJSON::MakeInt(3);
  dsJSON w = dsJSON::MakeInt(1);
  EXPECT_EQ(notObject.Set("a", w), -1);

  dsJSON made = dsJSON::MakeObjectFrom({{"a", dsJSON::MakeInt(1)}, {"b", dsJSON::MakeInt(2)},
                                        {"a", dsJSON::MakeInt(3)}});
  EXPECT_EQ(D(made), "{\"a\":3,\"b\":2}");
  dsJSON upd = P("{\"x\":1}");
  EXPECT_EQ(upd.Update(made), 0);
  EXPECT_EQ(D(upd), "{\"x\":1,\"a\":3,\"b\":2}");
  EXPECT_EQ(upd.Update(notObject), -1);
}

TEST(DsJson, IteratorVisitsMembersInInsertionOrder) {
  dsJSON obj = P("{\"z\":1,\"a\":2,\"m\":3}");
  std::string keys;
  int64_t sum = 0;
  for (dsJSON_ITERATOR it(obj); !it.IsEnd(); it.Next()) {
    keys += it.Key().CStr();
    sum += it.Value().GetInt();
  }
  EXPECT_EQ(keys, "zam");
  EXPECT_EQ(sum, 6);
  EXPECT_TRUE(dsJSON_ITERATOR(P("[1]")).IsEnd());
  EXPECT_TRUE(dsJSON_ITERATOR(dsJSON()).IsEnd());
}

TEST(DsJson, EqualsRules) {
  EXPECT_FALSE(dsJSON::Equals(dsJSON::MakeNull(), dsJSON::MakeNull()));
  EXPECT_FALSE(dsJSON::Equals(dsJSON(), dsJSON()));
  EXPECT_TRUE(dsJSON::Equals(P("1.0"), P("1.00000001")));
  EXPECT_FALSE(dsJSON::Equals(P("1"), P("1.0")));
  EXPECT_TRUE(dsJSON::Equals(P("{\"a\":1,\"b\":[1,\"x\"]}"), P("{\"b\":[1,\"x\"],\"a\":1}")));
  EXPECT_FALSE(dsJSON::Equals(P("{\"a\":null}"), P("{\"a\":null}")));
  EXPECT_FALSE(dsJSON::Equals(P("[1,2]"), P("[1,2,3]")));
  EXPECT_TRUE(dsJSON::Equals(P("true"), P("true")));
  EXPECT_FALSE(dsJSON::Equals(P("true"), P("false")));
}

TEST(DsJson, MergeReplacesArraysAndRecursesIntoObjects) {
  dsJSON target = P("{\"a\":{\"x\":1,\"y\":2},\"b\":[1,2]}");
  dsJSON::Merge(target, P("{\"a\":{\"y\":3},\"b\":[9]}"));
  EXPECT_EQ(D(target), "{\"a\":{\"x\":1,\"y\":3},\"b\":[9]}");
  dsJSON::Merge(target, dsJSON::MakeNull());
  EXPECT_EQ(D(target), "{\"a\":{\"x\":1,\"y\":3},\"b\":[9]}");
  dsJSON scalar = dsJSON::MakeInt(5);
  dsJSON::Merge(scalar, P("{\"a\":1}"));
  EXPECT_EQ(D(scalar), "5");
  // An object over a scalar member replaces it, and is shared, not copied.
  dsJSON t2 = P("{\"a\":1}");
  dsJSON src = P("{\"a\":{\"q\":1}}");
  dsJSON::Merge(t2, src);
  src.Get("a").Set("r", dsJSON::MakeInt(2));
  EXPECT_EQ(D(t2), "{\"a\":{\"q\":1,\"r\":2}}");
}

TEST(DsJson, DiffReportsWhatTheFirstHasAndTheSecondLacks) {
  dsJSON d = dsJSON::Diff(P("{\"a\":1,\"b\":{\"c\":2,\"d\":3}}"),
                          P("{\"a\":1,\"b\":{\"c\":2,\"d\":4},\"e\":5}"));
  EXPECT_EQ(D(d), "{\"b\":{\"d\":3}}");
  EXPECT_TRUE(dsJSON::Diff(P("{\"a\":[1]}"), P("{\"a\":[1]}")).IsNull());
  dsJSON x = P("{\"a\":[1]}");
  dsJSON copy = dsJSON::Diff(x, dsJSON());
  EXPECT_EQ(D(copy), "{\"a\":[1]}");
  EXPECT_NE(copy.Raw(), x.Raw());
  EXPECT_EQ(D(dsJSON::Diff(P("{\"e\":{},\"n\":null}"), P("{\"n\":null}"))), "{\"e\":{},\"n\":null}");
  EXPECT_TRUE(dsJSON::Diff(P("3"), P("{}")).IsNull());
}

TEST(DsJson, DumpAndParse) {
  dsJSON v = P("{\"a\":[1,2]}");
  dsSTRING s;
  dsJSON::Dump(v, s, true, 35);  // only the low five bits count
  EXPECT_STREQ(s.CStr(), "{\n   \"a\": [\n      1,\n      2\n   ]\n}");
  EXPECT_EQ(P("42").GetInt(), 42);
  dsJSON_ERROR err;
  EXPECT_TRUE(dsJSON::Parse("{", &err).IsNull());
  EXPECT_TRUE(err.failed);
  EXPECT_EQ(err.line, 1);
  EXPECT_GT(err.message.Length(), 0);
  dsJSON_ERROR err2;
  EXPECT_TRUE(dsJSON::Parse("[1,\n2,\n}", &err2).IsNull());
  EXPECT_EQ(err2.line, 3);
  EXPECT_EQ(err2.column, 1);
  EXPECT_EQ(err2.position, 8);
}

TEST(DsJson, DeepCopyIsIndependentAndSingletonsStayShared) {
  dsJSON a = P("{\"x\":[1]}");
  dsJSON c = a.DeepCopy();
  c.Get("x").Append(dsJSON::MakeInt(2));
  EXPECT_EQ(D(a), "{\"x\":[1]}");
  EXPECT_EQ(D(c), "{\"x\":[1,2]}");
  dsJSON t = dsJSON::MakeBool(true);
  EXPECT_EQ(t.DeepCopy().Raw(), t.Raw());
  EXPECT_TRUE(dsJSON().DeepCopy().IsNull());
}

}  // namespace
