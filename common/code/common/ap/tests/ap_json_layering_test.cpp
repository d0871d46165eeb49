// JSON layering: merges, the three directives, failures and path look-ups.
#include <gtest/gtest.h>

#include <string>

#include "testing/log_capture.h"
#include "common/ap/config/ap_json_layering.h"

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
      {R"({"a":"x"})", R"({"a":{"$append":1}})", R"({"a":"x"})"},  // a text is not an array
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
  apLogUpdateIfReady();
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

// A toy resolver: a string "@key" is replaced by the root's member key; an
// unknown key is an error; the final step drops the member "scratch".
dsJSON ResolvePass(const dsJSON &doc, bool &changed, bool &errors) {
  dsJSON out = doc.DeepCopy();
  for (dsJSON_ITERATOR it(doc); !it.IsEnd(); it.Next()) {
    dsJSON v = it.Value();
    if (v.GetKind() != dsJSON_STRING) continue;
    dsSTRING text = v.GetString();
    if (text.Length() < 2 || text[0] != '@') continue;
    dsJSON target = doc.Get(text.CStr() + 1);
    if (target.IsNull()) {
      errors = true;
      continue;
    }
    out.Set(it.KeyCStr(), target.DeepCopy());
    changed = true;
  }
  return out;
}
dsJSON ResolveFinish(const dsJSON &doc) {
  dsJSON out = doc.DeepCopy();
  out.Remove("scratch");
  return out;
}
dsJSON LoopingPass(const dsJSON &doc, bool &changed, bool &) {
  changed = true;
  return doc;
}

TEST(ApJsonLayering, ResolveRepeatsPassesUntilNothingChanges) {
  apJsonSetResolveHooks(ResolvePass, ResolveFinish);
  dsJSON doc = Json(R"({"a":"@b","b":"@c","c":3,"scratch":1})");
  std::string before = Dump(doc);
  dsJSON result;
  EXPECT_TRUE(dsJsonResolve(doc, result));
  EXPECT_EQ(Dump(result), R"({"a":3,"b":3,"c":3})");
  EXPECT_EQ(Dump(doc), before);

  EXPECT_FALSE(dsJsonResolve(Json(R"({"a":"@missing","b":"@c","c":1})"), result));
  EXPECT_EQ(Dump(result), R"({"a":"@missing","b":1,"c":1})");

  apJsonSetResolveHooks(LoopingPass, ResolveFinish);
  EXPECT_FALSE(dsJsonResolve(doc, result));  // never settles: stopped, not hung
  apJsonSetResolveHooks(nullptr, nullptr);
  EXPECT_FALSE(dsJsonResolve(doc, result));
  EXPECT_EQ(Dump(result), before);
}

}  // namespace
