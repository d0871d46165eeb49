// Fuzzes the user-properties readers with an object's free-form properties
// text: the line index with key, value and positional look-ups made from the
// text's own lines, and the parsed block form. The block form writes back:
// text written from parsed blocks must parse to blocks that write the same
// text again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/ap/fuzz/ap_fuzz_support.h"
#include "common/ds/ds_user_props.h"

namespace {

void LookUp(const dsSTRING_REF &text) {
  dsUSER_PROPS props(text);
  apFUZZ_CHECK(props.EntryCount() >= 0 && props.EntryCount() <= dsUSER_PROPS::kMaxEntries);
  // Every line in turn as a key, a name and a position.
  for (int32_t i = 0; i < props.EntryCount(); ++i) {
    const dsUSER_PROPS::ENTRY &e = props.Entry(i);
    const dsSTRING line(e.line, e.length);
    props.FindKey(line, (i & 1) != 0);
    dsSTRING value;
    props.GetValue(line, value);
    props.GetNamedFloat(line, 0.0f);
    props.GetNamedInt(line, 0);
    props.GetNamedBool(line, false);
    float f;
    int32_t n;
    props.GetString(i, value);
    props.GetFloat(i, f);
    props.GetInt(i - 2, n);
    if (props.SelectedKey() >= 0) apFUZZ_CHECK(props.Entry(props.SelectedKey()).kind == dsUSER_PROPS_KEY);
  }
  dsUserPropsHasKey(text, props.EntryCount() ? dsSTRING(props.Entry(0).line, props.Entry(0).length) : dsSTRING());
}

std::string Text(const dsUSER_PROPS_BLOCKS &blocks) {
  dsSTRING out;
  blocks.ToText(out);
  return std::string(out.CStr(), size_t(out.Length()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  apFuzzQuietLog();
  if (size > 1 << 16) return 0;
  const dsSTRING text(reinterpret_cast<const char *>(data), int32_t(size));
  LookUp(text);

  const dsUSER_PROPS_BLOCKS blocks = dsUSER_PROPS_BLOCKS::Parse(text);
  const std::string once = Text(blocks);
  const dsSTRING written(once.data(), int32_t(once.size()));
  const dsUSER_PROPS_BLOCKS back = dsUSER_PROPS_BLOCKS::Parse(written);
  apFUZZ_CHECK(back.Blocks().Length() == blocks.Blocks().Length());
  apFUZZ_CHECK(Text(back) == once);

  dsUSER_PROPS_BLOCKS merged = back;
  merged.Merge(blocks, true);
  apFUZZ_CHECK(merged.Blocks().Length() == back.Blocks().Length());
  return 0;
}
