// The bounded text splitter, the JSON call protocol's field read and error
// reply, and the scrambled text's stored form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvl_game/call/kvl_game_json_call.h"
#include "kvl_game/text/kvl_split_text.h"
#include "kvl_game/values/kvl_game_scrambled_string.h"

namespace {

std::vector<std::string> Pieces(const kvlSPLIT_RESULT &r) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < r.count; ++i) out.push_back(r.pieces[i].CStr());
  return out;
}

TEST(KvlSplitText, PiecesAreTrimmedAndEmptyOnesSkipped) {
  const struct {
    const char *text;
    const char *delimiters;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a, b,,c", ",", {"a", "b", "c"}},
      {" ,x", ",", {"", "x"}},  // a blank piece stays, as an empty text
      {"", ",", {}},
      {"  lone  ", ",", {"lone"}},
      {",a;b,", ",;", {"a", "b"}},
  };
  for (const auto &c : cases) {
    kvlSPLIT_RESULT r;
    EXPECT_EQ(kvlSplitText(c.text, c.delimiters, r), 0) << c.text;
    EXPECT_EQ(Pieces(r), c.pieces) << c.text;
  }
}

TEST(KvlSplitText, AnUnmeasuredViewIsMeasuredAndAShortViewIsHonoured) {
  kvlSPLIT_RESULT r;
  const dsSTRING_REF view("left/right");
  ASSERT_EQ(view.length, -1);
  kvlSplitText(view, "/", r);
  EXPECT_EQ(view.length, 10);
  EXPECT_EQ(Pieces(r), (std::vector<std::string>{"left", "right"}));
  // Only the first six characters belong to this view: nothing past them.
  kvlSplitText(dsSTRING_REF("left/right", 6), "/", r);
  EXPECT_EQ(Pieces(r), (std::vector<std::string>{"left", "r"}));
}

TEST(KvlSplitText, PiecesBeyondTheTwentiethAreDroppedAndCounted) {
  std::string text;
  for (int i = 0; i < 25; ++i) text += std::to_string(i) + ",";
  kvlSPLIT_RESULT r;
  EXPECT_EQ(kvlSplitText(text.c_str(), ",", r), 5);
  ASSERT_EQ(r.count, kvlSPLIT_RESULT::CAPACITY);
  EXPECT_EQ(std::string(r.pieces[19].CStr()), "19");
}

TEST(KvlJsonCallHelpers, StringFieldsAndErrorReplies) {
  const struct {
    const char *request;
    int32_t status;
    const char *text;
  } cases[] = {
      {R"({"request_type":5})", 3, ""},
      {R"({})", 4, ""},
      {R"({"request_type":null})", 4, ""},
      {R"({"request_type":"kvl_call"})", 0, "kvl_call"},
  };
  for (const auto &c : cases) {
    dsJSON_ERROR error;
    dsSTRING text;
    EXPECT_EQ(kvlJsonReadStringField(dsJSON::Parse(c.request, &error), "request_type", text), c.status) << c.request;
    EXPECT_EQ(std::string(text.CStr()), c.text) << c.request;
  }
  // Whatever the reply held, it becomes exactly the two error members.
  dsJSON_ERROR error;
  dsJSON reply = dsJSON::Parse(R"({"ret_code":0,"ret_val":[1,2]})", &error);
  kvlJsonMakeErrorReply(reply, 2, "bad request");
  dsSTRING text;
  dsJSON::Dump(reply, text, false, 0);
  EXPECT_EQ(std::string(text.CStr()), R"({"ret_code":2,"err_str":"bad request"})");
}

TEST(KvlScrambledString, NoTextIsStoredInTheClear) {
  // Every object scrambles with its own key stream; none may leave a
  // character as it was, a one-letter text included.
  for (int i = 0; i < 2000; ++i) {
    kvlSCRAMBLED_STRING s;
    s.Set("a", 1);
    ASSERT_EQ(s.Stored().Length(), 1);
    ASSERT_NE(s.Stored()[0], 'a') << "object " << i;
    ASSERT_EQ(std::string(s.Get().CStr()), "a");
  }
}

}  // namespace
