// Splitting with the delimiter hook, numbers to text, CamelCase joining and
// the string holder.
#include "common/ds/ds_string_split.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Records delimiters; stops at '!' with its code; switches arrays at '|'.
struct RECORDER : dsSTRING_SPLITTER {
  std::string seen;
  dsARRAY<dsSTRING> first, second;
  RECORDER() { pieces = &first; }
  int32_t OnDelimiter(char d) override {
    seen += d;
    if (d == '|') pieces = &second;
    return d == '!' ? 33 : 0;
  }
};

TEST(DsStringSplit, PiecesAndDelimiterHook) {
  RECORDER r;
  EXPECT_EQ(dsSTRING_REF("a,,b;c|d,e").Split(",;|", r), 0);
  ASSERT_EQ(r.first.Length(), 3);  // empty pieces are skipped
  EXPECT_EQ(r.first[0], "a");
  EXPECT_EQ(r.first[2], "c");
  ASSERT_EQ(r.second.Length(), 2);
  EXPECT_EQ(r.second[1], "e");
  EXPECT_EQ(r.seen, ",,;|,");

  RECORDER stop;
  EXPECT_EQ(dsSTRING_REF("x!y,z").Split("!,", stop), 33);
  EXPECT_EQ(stop.first.Length(), 1);
  RECORDER part;
  dsSTRING_REF ref("ab,cd,ef", 5);  // only "ab,cd" belongs to the reference
  EXPECT_EQ(ref.Split(",", part), 0);
  ASSERT_EQ(part.first.Length(), 2);
  EXPECT_EQ(part.first[1], "cd");
}

TEST(DsStringSplit, NumbersAndCamelCase) {
  dsARRAY<int32_t> numbers;
  dsSTRING out("stale");
  dsIntArrayToString(numbers, out);
  EXPECT_EQ(out, "");
  for (int32_t v : {0, -17, 2147483647, 5}) numbers.Add(v);
  dsIntArrayToString(numbers, out);
  EXPECT_EQ(out, "0 -17 2147483647 5");

  struct {
    std::initializer_list<const char *> words;
    const char *joined;
  } cases[] = {{{"vec", "3", "2"}, "Vec3_2"}, {{"my", "name"}, "MyName"}, {{"LOUD"}, "Loud"},
               {{"a1", "2b", "c"}, "A1_2bC"}, {{}, ""}};
  for (const auto &c : cases) {
    dsARRAY<dsSTRING> words;
    for (const char *w : c.words) words.Add(dsSTRING(w));
    dsJoinCamelCase(out, words);
    EXPECT_EQ(out, c.joined);
  }

  dsSTRING outside("outside");
  dsSTRING_HOLDER holder;
  holder.own = "own";
  EXPECT_EQ(holder.Get(), "own");
  holder.outside = &outside;
  EXPECT_EQ(holder.Get(), "outside");
}

}  // namespace
