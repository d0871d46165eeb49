// Fuzzes the settings store ("user.ini" and its dictionary): the input is the
// text form, then after a NUL the dictionary text, then after a second NUL a
// binary record stream read over what the text set. What was read must come
// back the same through the text form (written to a file and loaded) and
// through both binary forms.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/ap/config/ap_dict.h"
#include "common/ap/streams/ap_file_stream.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "common/ap/fuzz/ap_fuzz_support.h"

namespace {

std::string Part(const uint8_t *&p, const uint8_t *end) {
  const uint8_t *stop = static_cast<const uint8_t *>(memchr(p, 0, size_t(end - p)));
  if (!stop) stop = end;
  std::string out(reinterpret_cast<const char *>(p), size_t(stop - p));
  p = stop < end ? stop + 1 : end;
  return out;
}

const std::string &TempFile() {
  static const std::string path = apFuzzTempFolder() + "/user.ini";
  return path;
}

// The text form writes floats with "%f": six decimals, so a float comes back
// within half a millionth (plus its own rounding). Values that are not finite
// have no text form that reads back as a float.
bool SameValue(const apCFG_INI_VALUE &a, const apCFG_INI_VALUE &b, bool viaText) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case apCFG_INI_UINT: return a.u == b.u;
    case apCFG_INI_BOOL: return a.b == b.b;
    case apCFG_INI_STRING: return a.s == b.s;
    case apCFG_INI_FLOAT:
      if (!viaText) return memcmp(&a.f, &b.f, sizeof(float)) == 0;
      return std::fabs(double(a.f) - double(b.f)) <= 1e-6 + 1e-6 * std::fabs(double(a.f));
    default: return a.i == b.i;
  }
}

bool Finite(const apCFG_INI &ini) {
  for (const apCFG_INI_ITEM &item : ini.GetItems())
    if (item.value.type == apCFG_INI_FLOAT && !std::isfinite(item.value.f)) return false;
  return true;
}

void CheckSame(const apCFG_INI &a, const apCFG_INI &b, bool viaText) {
  apFUZZ_CHECK(a.GetItems().Length() == b.GetItems().Length());
  for (int32_t i = 0; i < a.GetItems().Length(); ++i) {
    const apCFG_INI_ITEM &x = a.GetItems()[i];
    const apCFG_INI_ITEM &y = b.GetItems()[i];
    if (strcmp(x.key.CStr(), y.key.CStr()) != 0 || !SameValue(x.value, y.value, viaText)) {
      fprintf(stderr, "item %d differs: '%s' = %s, then '%s' = %s\n", int(i), x.key.CStr(), x.value.ToText().CStr(),
              y.key.CStr(), y.value.ToText().CStr());
      abort();
    }
  }
}

std::string Save(const apCFG_INI &ini, bool keyed) {
  apMEM_STREAM s;
  apFUZZ_CHECK(s.Create(0, apSTREAM_WRITE));
  apFUZZ_CHECK(ini.SaveBinary(s, keyed));
  return std::string(reinterpret_cast<const char *>(s.GetBuffer()), size_t(s.GetSize()));
}

bool Load(apCFG_INI &ini, std::string bytes, bool keyed) {
  apMEM_STREAM r(bytes.data(), int32_t(bytes.size()), apSTREAM_READ);
  return ini.LoadBinary(r, keyed);
}

// The files the store reads: the text and its dictionary, by the name's end.
std::string g_text, g_dictionary;

bool ReadFake(const char *path, dsSTRING &out) {
  size_t n = strlen(path);
  const std::string &from = n > 5 && strcmp(path + n - 5, ".dict") == 0 ? g_dictionary : g_text;
  out = dsSTRING(from.c_str(), int32_t(from.size()));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  apFuzzQuietLog();
  if (size > 1 << 14) return 0;
  const uint8_t *p = data, *end = data + size;
  g_text = Part(p, end);
  g_dictionary = Part(p, end);
  const std::string binary(reinterpret_cast<const char *>(p), size_t(end - p));

  apCFG_INI ini;
  if (!ini.Load("user.ini", !g_dictionary.empty(), &ReadFake)) {
    apFUZZ_CHECK(g_text.empty() && ini.GetItems().Length() == 0);
    return 0;
  }
  apFUZZ_CHECK(ini.GetMainCount() == ini.GetItems().Length());

  // Binary forms: values only (when no dictionary forces keys) and keyed,
  // read back over a store that holds the same items.
  for (bool keyed : {false, true}) {
    const std::string bytes = Save(ini, keyed);
    apCFG_INI back("user.ini", !g_dictionary.empty(), &ReadFake);
    if (!Load(back, bytes, keyed)) {
      fprintf(stderr, "%s binary form does not read back\n", keyed ? "keyed" : "values-only");
      abort();
    }
    CheckSame(ini, back, false);
  }

  // Text form: written by the store, loaded again.
  if (Finite(ini)) {
    apFUZZ_CHECK(ini.SaveText(TempFile().c_str()));
    dsSTRING written;
    apFUZZ_CHECK(apFileReadAllText(TempFile().c_str(), written));
    g_text.assign(written.CStr(), size_t(written.Length()));
    apCFG_INI again("user.ini", !g_dictionary.empty(), &ReadFake);
    CheckSame(ini, again, true);
  }

  // Hostile records over the store: refused or read, never past the input.
  apCFG_INI hostile("user.ini", !g_dictionary.empty(), &ReadFake);
  Load(hostile, binary, true);
  Load(hostile, binary, false);
  for (const apCFG_INI_ITEM &item : hostile.GetItems()) item.value.ToText();
  return 0;
}
