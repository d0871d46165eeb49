// psVALUE::Compare over types whose answers are scripted: the order of the
// two directions, the turned-round second answer and the temporaries of the
// conversion attempts.
#include <gtest/gtest.h>

#include "common/ap/ps/ps_type_info.h"
#include "common/ap/ps/ps_value.h"
#include "common/ds/ds_string.h"

namespace {

// A type outside the conversion matrix (so conversions always fail) whose
// comparison answers what the test sets, and which counts its temporaries.
class SCRIPTED_TYPE : public psTYPE_INFO {
public:
  int32_t answer = psCOMPARE_NONE;
  mutable int32_t made = 0, destroyed = 0;
  void GetDefault(void *p) const override {
    ++made;
    *static_cast<int32_t *>(p) = 0;
  }
  void CopyConstruct(void *p, const void *s) const override { *static_cast<int32_t *>(p) = *static_cast<const int32_t *>(s); }
  int32_t Destroy(void *) const override {
    ++destroyed;
    return 1;
  }
  void Assign(const void *s, void *t) const override { *static_cast<int32_t *>(t) = *static_cast<const int32_t *>(s); }
  int32_t Compare(const void *, const void *, const psTYPE_INFO *) const override { return answer; }
  int32_t GetKind() const override { return psKIND_OUTSIDE; }
  const char *GetName() const override { return "scripted"; }
  void ToString(dsSTRING &out, const void *) const override { out = "scripted"; }
};

TEST(PsValueCompare, DirectionsTurnRoundAndTemporariesAreDestroyed) {
  static SCRIPTED_TYPE ta, tb;
  psVALUE a(&ta), b(&tb);
  ta.made = ta.destroyed = tb.made = tb.destroyed = 0;

  EXPECT_EQ(psVALUE::Compare(a, psVALUE()), psCOMPARE_NONE);
  EXPECT_EQ(psVALUE::Compare(psVALUE(), psVALUE()), psCOMPARE_NONE);

  struct CASE {
    int32_t first, second, expect;
  } cases[] = {
      {psCOMPARE_GREATER, psCOMPARE_SMALLER, psCOMPARE_GREATER},  // a's own answer wins
      {psCOMPARE_NONE, psCOMPARE_EQUAL, psCOMPARE_EQUAL},
      {psCOMPARE_NONE, psCOMPARE_GREATER, psCOMPARE_SMALLER},     // b greater: a smaller
      {psCOMPARE_NONE, psCOMPARE_SMALLER, psCOMPARE_GREATER},     // b smaller: a greater, never "equal"
  };
  for (const CASE &c : cases) {
    ta.answer = c.first;
    tb.answer = c.second;
    EXPECT_EQ(psVALUE::Compare(a, b), c.expect) << c.first << " " << c.second;
  }
  EXPECT_EQ(ta.made, 0);

  ta.answer = tb.answer = psCOMPARE_NONE;
  EXPECT_EQ(psVALUE::Compare(a, b), psCOMPARE_NONE);
  EXPECT_EQ(ta.made, 1);
  EXPECT_EQ(tb.made, 1);
  EXPECT_EQ(ta.destroyed, ta.made);
  EXPECT_EQ(tb.destroyed, tb.made);
}

}  // namespace
