// Engine strings: storage choice, growth, moves, assignment from the string's
// own text, comparisons, concatenation and printf formatting, narrow and wide.
#include "common/ds/ds_string.h"
#include "common/ds/ds_wstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

// Readable failure output for engine strings.
void PrintTo(const dsSTRING &s, std::ostream *os) { *os << '"' << s.CStr() << '"'; }

namespace {

std::u16string U(const dsWSTRING &s) { return std::u16string(s.CStr(), size_t(s.Length())); }

TEST(DsString, StorageChoiceByLength) {
  dsSTRING empty;
  EXPECT_TRUE(empty.IsLocal());
  EXPECT_EQ(empty.Length(), 0);
  EXPECT_EQ(empty.Capacity(), 16);
  EXPECT_EQ(empty.GetHeapSize(), 0);
  EXPECT_STREQ(empty.CStr(), "");

  dsSTRING s15("123456789012345");
  EXPECT_TRUE(s15.IsLocal());
  EXPECT_EQ(s15.Capacity(), 16);
  dsSTRING s16("1234567890123456");
  EXPECT_FALSE(s16.IsLocal());
  EXPECT_EQ(s16.Capacity(), 17);
  EXPECT_EQ(s16.GetHeapSize(), 17);

  dsWSTRING w11(u"12345678901");
  EXPECT_TRUE(w11.IsLocal());
  EXPECT_EQ(w11.Capacity(), 12);
  dsWSTRING w12(u"123456789012");
  EXPECT_FALSE(w12.IsLocal());
  EXPECT_EQ(w12.Capacity(), 13);
  EXPECT_EQ(w12.GetHeapSize(), 26);
  EXPECT_EQ(sizeof(dsSTRING), 24u);
  EXPECT_EQ(sizeof(dsWSTRING), 32u);
}

TEST(DsString, ConstructorsStopAtNulAndTreatNullAsEmpty) {
  dsSTRING a("abc\0def", 7);
  EXPECT_EQ(a.Length(), 3);
  EXPECT_STREQ(a.CStr(), "abc");
  dsSTRING n(static_cast<const char *>(nullptr));
  EXPECT_EQ(n.Length(), 0);
  dsSTRING fill('x', 20);
  EXPECT_EQ(fill.Length(), 20);
  EXPECT_EQ(fill.Capacity(), 21);
  dsSTRING reserved(40);
  EXPECT_EQ(reserved.Length(), 0);
  EXPECT_EQ(reserved.Capacity(), 41);

  dsSTRING_REF ref("hello");
  EXPECT_EQ(ref.length, -1);
  dsSTRING fromRef(ref);
  EXPECT_EQ(ref.length, 5);  // measured once and stored back
  EXPECT_EQ(fromRef, "hello");
}

TEST(DsString, MoveHandsOverHeapBlockAndCopiesInlineText) {
  dsSTRING inl("abc");
  dsSTRING t1(static_cast<dsSTRING &&>(inl));
  EXPECT_EQ(t1, "abc");
  EXPECT_EQ(inl, "abc");  // an inline source is left as it was

  dsSTRING heap("abcdefghijklmnopqrst");
  const char *block = heap.CStr();
  dsSTRING t2(static_cast<dsSTRING &&>(heap));
  EXPECT_EQ(t2.CStr(), block);
  EXPECT_TRUE(heap.IsLocal());
  EXPECT_EQ(heap.Length(), 0);

  dsSTRING t3("short");
  t3 = static_cast<dsSTRING &&>(t2);
  EXPECT_EQ(t3.CStr(), block);
}

TEST(DsString, CopyAssignmentAllocatesExactlyAndNeverReusesBlocks) {
  dsSTRING big('a', 100);
  big = dsSTRING('b', 20);
  EXPECT_EQ(big.Capacity(), 21);
  big = dsSTRING("short");
  EXPECT_TRUE(big.IsLocal());
  big = big;  // self-assignment leaves it
  EXPECT_EQ(big, "short");
  big = big.GetRef();
  EXPECT_EQ(big, "short");
}

TEST(DsString, AssignmentFromOwnInteriorReadsLiveMemory) {
  // Under AddressSanitizer a read of the released block would fail here.
  dsSTRING s("0123456789abcdefghijklmnopqrstuvwxyz");
  s = dsSTRING_REF(s.CStr() + 10);
  EXPECT_EQ(s, "abcdefghijklmnopqrstuvwxyz");
  s = s.CStr() + 20;
  EXPECT_EQ(s, "uvwxyz");
  s = dsSTRING_REF(s.CStr() + 3, 2);
  EXPECT_EQ(s, "xy");

  dsWSTRING w(u"0123456789abcdefghij");
  w = w.CStr() + 5;
  EXPECT_EQ(U(w), u"56789abcdefghij");

  // Appending the string to itself and inserting its own text.
  dsSTRING grow("0123456789ABCDE");
  grow += grow;
  EXPECT_EQ(grow, "0123456789ABCDE0123456789ABCDE");
  grow += grow.CStr() + 25;
  EXPECT_EQ(grow, "0123456789ABCDE0123456789ABCDEABCDE");
  dsSTRING ins("abcdefghijklmno");
  ins.Insert(3, ins.CStr(), 5);
  EXPECT_EQ(ins, "abcabcdedefghijklmno");
}

TEST(DsString, ReserveAndCompact) {
  dsSTRING s("abc");
  s.Reserve(10);
  EXPECT_TRUE(s.IsLocal());
  s.Reserve(16);
  EXPECT_FALSE(s.IsLocal());
  EXPECT_EQ(s.Capacity(), 17);
  EXPECT_EQ(s, "abc");
  s.Reserve(39);
  s.Reserve(20);
  EXPECT_EQ(s.Capacity(), 40);

  dsSTRING h('z', 30);
  h.Clear();
  EXPECT_EQ(h.Capacity(), 31);
  EXPECT_EQ(h.GetHeapSize(), 31);
  h.Compact();
  EXPECT_TRUE(h.IsLocal());
  EXPECT_EQ(h.GetHeapSize(), 0);

  dsSTRING long1('q', 20);
  long1.Reserve(50);
  long1.Compact();
  EXPECT_EQ(long1.Capacity(), 21);
  EXPECT_EQ(long1, dsSTRING('q', 20));
}

TEST(DsString, GrowthRuleOfAppends) {
  dsSTRING s("123456789012345");
  s += "x";
  EXPECT_EQ(s.Capacity(), 23);  // Reserve(15 + max(1, 7))
  const char *block = s.CStr();
  s += 'y';
  EXPECT_EQ(s.CStr(), block);  // room was left
  dsSTRING t("1234567890123456");
  t += 'x';
  EXPECT_EQ(t.Capacity(), 25);
  dsSTRING e;
  e += dsSTRING('a', 100);
  EXPECT_EQ(e.Capacity(), 101);

  dsWSTRING w(u"12345678901");
  w += u'x';
  EXPECT_EQ(w.Capacity(), 17);  // Reserve(11 + max(1, 5))
}

TEST(DsString, ConcatenationSizes) {
  dsSTRING abc("abc");
  dsSTRING d = abc + 'd';
  EXPECT_EQ(d, "abcd");
  EXPECT_TRUE(d.IsLocal());
  dsSTRING s16('a', 16);
  dsSTRING s17 = s16 + 'x';
  EXPECT_EQ(s17.Length(), 17);
  EXPECT_EQ(s17.Capacity(), 22);
  EXPECT_EQ(abc + "", "abc");
  EXPECT_EQ(abc + static_cast<const char *>(nullptr), "abc");
  dsSTRING joined = s16 + abc;
  EXPECT_EQ(joined.Capacity(), 20);
  EXPECT_EQ(abc, "abc");  // operands unchanged
}

TEST(DsString, ComparisonsUseBytesUpToNul) {
  dsSTRING abc("abc");
  EXPECT_FALSE(abc == dsSTRING_REF("abcdef", 3));
  EXPECT_TRUE(abc == dsSTRING_REF("abc", 1));  // the reference's length is not used
  struct {
    const char *a, *b;
    int order;
  } cases[] = {
      {"ab", "abc", -1}, {"b", "abc", 1}, {"", "", 0}, {"\xE9", "z", 1}, {"", "a", -1}, {"ba", "b", 1},
  };
  for (const auto &c : cases) {
    dsSTRING a(c.a);
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(a < c.b, c.order < 0);
    EXPECT_EQ(a <= c.b, c.order <= 0);
    EXPECT_EQ(a > c.b, c.order > 0);
    EXPECT_EQ(a >= c.b, c.order >= 0);
    EXPECT_EQ(a == c.b, c.order == 0);
  }
  dsWSTRING w1(u"\u00E9"), w2(u"z");
  EXPECT_TRUE(w1 > w2.GetRef());

  dsSTRING_PAIR p1{"a", "z"}, p2{"a", "b"}, p3{"b", "a"};
  EXPECT_TRUE(p2 < p1);
  EXPECT_TRUE(p1 < p3);
  EXPECT_FALSE(p1 < p1);
}

TEST(DsString, CharacterAssignmentKeepsBuffer) {
  dsSTRING s('a', 40);
  s = 'x';
  EXPECT_EQ(s, "x");
  EXPECT_EQ(s.Capacity(), 41);
}

TEST(DsString, ZeroFilledRecordReadsAsEmpty) {
  alignas(dsSTRING) unsigned char raw[sizeof(dsSTRING)];
  memset(raw, 0, sizeof(raw));
  dsSTRING *s = reinterpret_cast<dsSTRING *>(raw);
  EXPECT_STREQ(s->GetRef().text, "");
  *s = "assigned text longer than sixteen";
  EXPECT_EQ(*s, "assigned text longer than sixteen");
  s->~dsSTRING();
  memset(raw, 0, sizeof(raw));
  *s += 'x';  // appending to a zero-filled record starts from the empty text
  EXPECT_EQ(*s, "x");
  s->~dsSTRING();
  memset(raw, 0, sizeof(raw));
  *s += "abc";  // the text form too, and a short result goes inline
  EXPECT_EQ(*s, "abc");
  EXPECT_TRUE(s->IsLocal());
  s->~dsSTRING();
}

TEST(DsString, FormatGrowsByAttempts) {
  // On a thread of its own: the scratch string only grows, so on a thread
  // that formatted before its capacity tells nothing about the attempts.
  std::thread([] {
    std::string long300(300, 'q');
    dsSTRING f = dsSTRING::Format("%s", long300.c_str());
    EXPECT_EQ(f.Length(), 300);
    EXPECT_EQ(f.Capacity(), 301);  // the copy is exact
    EXPECT_EQ(dsGetThreadScratchString().Capacity(), 513);  // second attempt
  }).join();
  EXPECT_EQ(dsSTRING::FromInt(-5), "-5");

  dsSTRING p;
  p.Printf("%d-%s", 7, "x");
  EXPECT_EQ(p, "7-x");
  std::string huge(600000, 'h');
  dsSTRING cut = dsSTRING::Format("%s", huge.c_str());
  EXPECT_EQ(cut.Length(), 524288);
}

// Calls through VFormat so the compiler's printf check does not see the
// Windows spellings the engine still accepts.
dsSTRING FormatUnchecked(const char *format, ...) {
  va_list args;
  va_start(args, format);
  dsSTRING s = dsSTRING::VFormat(format, args);
  va_end(args);
  return s;
}

dsWSTRING WFormat(const char16_t *format, ...) {
  va_list args;
  va_start(args, format);
  dsWSTRING s;
  s.VPrintf(format, args);
  va_end(args);
  return s;
}

TEST(DsString, MicrosoftPrintfFormsKeepTheirWidth) {
  int64_t big = 0x123456789LL;
  size_t sz = (size_t(1) << 40) + 3;
  EXPECT_EQ(FormatUnchecked("%I64d|%Iu|%I32d|%Lf|%%I64d|%5.1f", big, sz, 7, 1.5, 2.25),
            "4886718345|1099511627779|7|1.500000|%I64d|  2.2");
  dsSTRING scratch;
  EXPECT_STREQ(dsTranslatePrintfFormat("%I64x %Id %Lg", scratch), "%llx %zd %g");
  EXPECT_STREQ(dsTranslatePrintfFormat("plain %d", scratch), "plain %d");
}

TEST(DsWString, WideFormatReadsWindowsMeanings) {
  const char16_t *wide = u"w\u00E9de";
  EXPECT_EQ(U(WFormat(u"[%s|%S|%hs|%ls]", u"abc", "n\xC3\xA9", "x", u"y")), u"[abc|n\u00E9|x|y]");
  EXPECT_EQ(U(WFormat(u"%5d|%-4s|%.2s|%c%C", 42, u"ab", wide, u'\u20AC', 'z')), u"   42|ab  |w\u00E9|\u20ACz");
  EXPECT_EQ(U(WFormat(u"%I64d %Iu %x %05.1f %%", int64_t(-1) << 40, size_t(9), 255u, 3.14159)),
            u"-1099511627776 9 ff 003.1 %");
  EXPECT_EQ(U(WFormat(u"%*d|%-*d|", 4, 1, 3, 2)), u"   1|2  |");
  // %n writes nothing but keeps the later arguments in step; unknown
  // conversions and a cut-off one are copied as they stand.
  int untouched = -7;
  EXPECT_EQ(U(WFormat(u"a%nb%d %y %", &untouched, 5)), u"ab5 %y %");
  EXPECT_EQ(untouched, -7);
  EXPECT_EQ(U(WFormat(u"[%s|%S]", static_cast<const char16_t *>(nullptr), static_cast<const char *>(nullptr))),
            u"[(null)|(null)]");
  EXPECT_EQ(U(WFormat(u"%S", "\xF0\x9F\x98\x80\xFF")), u"\U0001F600\uFFFD");  // surrogate pair, bad byte
  std::u16string long30(30, u'x');
  dsWSTRING f = dsWSTRING::Format(u"<%s>", long30.c_str());
  EXPECT_EQ(f.Length(), 32);
  EXPECT_EQ(f.Capacity(), 33);
}

TEST(DsString, ScratchStringsArePerThread) {
  dsSTRING *mainScratch = &dsGetThreadScratchString();
  dsSTRING *otherScratch = nullptr;
  dsSTRING fromThread;
  std::thread t([&] {
    otherScratch = &dsGetThreadScratchString();
    fromThread = dsSTRING::Format("thread %d", 2);
  });
  t.join();
  EXPECT_NE(mainScratch, otherScratch);
  EXPECT_EQ(fromThread, "thread 2");
}

}  // namespace

TEST(DsString, AppendingAReferenceTakesOnlyItsLength) {
  // A reference into the middle of an unterminated buffer: appending must not
  // read on to a NUL that is not there.
  const char raw[4] = {'w', 'x', 'y', 'z'};
  dsSTRING s("ab");
  s += dsSTRING_REF(raw, 2);
  EXPECT_STREQ(s.CStr(), "abwx");
  EXPECT_EQ(s.Length(), 4);

  const char16_t wraw[3] = {u'p', u'q', u'r'};
  dsWSTRING w(u"o");
  w += dsWSTRING_REF(wraw, 1);
  EXPECT_EQ(w.Length(), 2);
  EXPECT_EQ(w.CStr()[1], u'p');
  EXPECT_EQ(w.CStr()[2], u'\0');
}
