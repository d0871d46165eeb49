// Random tree edits against the counting rules: after every step, a tree
// whose count is not marked for recounting must hold exactly the count a
// recount gives, and the sanitizer build checks that no step touches a
// freed node.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/ap/streams/ap_mem_stream.h"
#include "common/ds/ds_json.h"
#include "common/ap/ps/ps_binary.h"
#include "common/ap/ps/ps_iterator.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_section_node.h"

#ifdef QDM_SANITIZE
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The count a recount gives, without changing anything else.
int32_t Recounted(psSECTION_TREE *t) {
  int32_t sum = 0;
  for (psSECTION_NODE *n : t->nodes) {
    sum += n->refCount;
    for (psSECTION_NODE *p : n->parents)
      if (p->tree == t) --sum;
    for (const psENTRY &e : n->entries)
      if (e.value.IsType(psTypePsSection()) && e.value.As<psSECTION>().Node()->tree == t) --sum;
  }
  return sum;
}

TEST(PsSectionStress, CountsStayExactThroughRandomEdits) {
#ifdef QDM_SANITIZE
  // Sections that link each other across trees are never freed (by design);
  // random edits make such loops, so only use-after-free is checked here.
  __lsan_disable();
#endif
  std::mt19937 rng(12345);
  const int kSlots = 8;
  psSECTION slots[kSlots];
  const char *keys[] = {"a", "b", "c", "a.x", "b.y"};
  for (int step = 0; step < 4000; ++step) {
    int i = static_cast<int>(rng() % kSlots);
    int j = static_cast<int>(rng() % kSlots);
    const char *key = keys[rng() % 5];
    uint32_t flags = rng() % 3;
    switch (rng() % 11) {
      case 0: slots[i].Create(); break;
      case 1:
        if (!slots[j].IsNull()) slots[i].SetValue(key, psVALUE::FromSection(slots[j]), flags);
        break;
      case 2: slots[i].SetValue(key, psMakeIntValue(step), flags); break;
      case 3:
        if (!slots[j].IsNull()) slots[i].AddParent(slots[j]);
        break;
      case 4: slots[i].RemoveParent(slots[j]); break;
      case 5: slots[i].Remove(key); break;
      case 6:
        if (slots[i].GetCount() > 0) slots[i].RemoveAt(static_cast<int32_t>(rng() % slots[i].GetCount()));
        break;
      case 7:
        if (slots[i].GetCount() > 0)
          slots[i].SetValueAt(0, slots[j].IsNull() ? psMakeIntValue(1) : psVALUE::FromSection(slots[j]));
        break;
      case 8: slots[j] = slots[i].Clone(); break;
      case 9: slots[i].Merge(slots[j], flags); break;
      case 10:
        if (rng() % 2)
          slots[i].Release();
        else
          slots[i] = slots[i].GetSection(key);
        break;
    }
    for (int k = 0; k < kSlots; ++k) {
      if (slots[k].IsNull()) continue;
      psSECTION_TREE *t = slots[k].Node()->tree;
      if (!(t->flags & psTREE_RECOUNT)) {
        ASSERT_EQ(t->count, Recounted(t)) << "step " << step;
      }
      ASSERT_GE(Recounted(t), 1) << "step " << step;
      slots[k].GetInt("a.x", 0);
      slots[k].GetPath();
    }
    // Sections may now hold themselves: every walk over a tree must end.
    if (step % 25 == 0 && !slots[i].IsNull()) {
      dsSTRING text;
      slots[i].ToText(text, false);
      psSectionToJson(slots[i]);
      apMEM_STREAM m;
      ASSERT_TRUE(m.Create(64, apSTREAM_READ | apSTREAM_WRITE));
      psWriteBinarySection(slots[i], m, true);
      m.SeekTo(0);
      psReadBinarySection(nullptr, m, true);
      psSECTION_ITERATOR it(slots[i], -1, psSECTION_ITERATOR::psITERATE_ANY_KEY);
      slots[i].IsEmptyWithParents();
    }
  }
  for (psSECTION &s : slots) s.Release();
#ifdef QDM_SANITIZE
  __lsan_enable();
#endif
}

}  // namespace
