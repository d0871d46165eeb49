// JSON layering: merges, the three directives, failures and path look-ups.
#include <gtest/gtest.h>

#include <string>

#include "ap_log_test_util.h"
#include "common/ap/ap_json_layering.h"

namespace {

dsJSON Json(const char *text) {
  dsJSON_ERROR err;
  dsJSON v = dsJSON::Parse(text, &err);
  EXPECT_FALSE(err.failed) << text;
  return v;
}

std::string Dump(const dsJSON &v) {
  if (v.IsNull()) return "<null handle>";
  dsSTRING s;
  dsJSON::Dump(v, s, false, 0);
  return s.CStr();
}

TEST(ApJsonLayering, LaysOverlaysWithDirectives) {
  struct Case { const char *base; const char *overlay; const char *result; } cases[] = {
      {R"({"a":{"x":1,"y":2}})", R"({"a":{"y":3}})", R"({"a":{"x":1,"y":3}})"},
      {R"({"a":{"x":1}})", R"({"a":{"$replace":{"z":1}}})", R"({"a":{"z":1}})"},
      {R"({"l":[1]})", R"({"l":{"$append":[2,3]}})", R"({"l":[1,2,3]})"},
      {R"({"l":[1]})", R"({"l":{"$append":4}})", R"({"l":[1,4]})"},
      {R"({})", R"({"l":{"$append":4}})", R"({"l":[4]})"},
      {R"({"a":1,"b":2})", R"({"a":{"$remove":true}})", R"({"b":2})"},
      {R"({"a":1})", R"({"a":{"$remove":false}})", R"({"a":1})"},
      {R"({"a":{"x":1}})", R"({"a":""})", R"({"a":{"x":1}})"},
      {R"({"a":{"x":1}})", R"({"a":null})", R"({"a":{"x":1}})"},
      {R"({"a":5})", R"({"a":""})", R"({"a":""})"},
      {R"({"l":[1,2]})", R"({"l":[3]})", R"({"l":[3]})"},
      {R"({"a":5})", R"({"a":{"$default":1}})", R"({"a":{"$default":1}})"},
      {R"({"a":{"b":{"c":1}}})", R"({"a":{"b":{"$replace":{"d":2}}}})", R"({"a":{"b":{"d":2}}})"},
  };
  for (const Case &c : cases) {
    dsJSON base = Json(c.base), overlay = Json(c.overlay);
    std::string baseBefore = Dump(base), overlayBefore = Dump(overlay);
    EXPECT_EQ(Dump(dsJsonLayer(base, overlay)), c.result) << c.base << " + " << c.overlay;
    EXPECT_EQ(Dump(base), baseBefore);
    EXPECT_EQ(Dump(overlay), overlayBefore);
  }
}

TEST(ApJsonLayering, FailingDirectivesFailTheWholeLayering) {
  const char *overlays[] = {
      R"({"a":{"$replace":5}})",
      R"({"a":{"$unknown":1}})",
      R"({"n":{"$append":1}})",               // not an array
      R"({"o":{"inner":{"$replace":[]}}})",   // deep failure
  };
  dsJSON base = Json(R"({"a":{},"n":3,"o":{"inner":{}}})");
  for (const char *o : overlays) EXPECT_TRUE(dsJsonLayer(base, Json(o)).IsNull()) << o;
}

class ApJsonLayeringLog : public LogFixture {};

TEST_F(ApJsonLayeringLog, RemovingAnAbsentKeyIsReportedAndSkipped) {
  Start();
  dsJSON base = Json(R"({"keep":1,"sub":{"x":null}})");
  dsJSON overlay = Json(R"({"gone":{"$remove":true},"sub":{"x":{"$remove":true}},"next":2})");
  EXPECT_EQ(Dump(dsJsonLayer(base, overlay)), R"({"keep":1,"sub":{"x":null},"next":2})");
  apLogFlush();
  std::vector<std::string> texts;
  for (const CapturedRecord &r : capture->records)
    if (r.category == "ap/json" && r.text.rfind("'$remove'", 0) == 0) texts.push_back(r.text);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "'$remove' of 'gone' which has no value: skipped");
  EXPECT_EQ(texts[1], "'$remove' of 'sub/x' which has no value: skipped");
}

TEST(ApJsonLayering, GetPathWalksObjectKeys) {
  dsJSON doc = Json(R"({"a":{"b":{"c":7}},"n":5})");
  EXPECT_EQ(dsJsonGetPath(doc, "a/b/c").GetInt(), 7);
  EXPECT_EQ(dsJsonGetPath(doc, "n").GetInt(), 5);
  EXPECT_TRUE(dsJsonGetPath(doc, "n/b").IsNull());
  EXPECT_TRUE(dsJsonGetPath(doc, "a/missing").IsNull());
  EXPECT_TRUE(dsJsonGetPath(doc, "a//b").IsNull());
  EXPECT_TRUE(dsJsonGetPath(dsJSON(), "a").IsNull());
}

}  // namespace
