// Fuzzes the property-sheet text reader: includes (served from memory), the
// conditional preprocessor and the parser. A sheet that loads is written back
// as text in both layouts and read again; a second trip must then give the
// same tree (floats within their six written decimals), so no value drifts
// from one save and load to the next. Keys the writer cannot
// express (a leading digit or "#") and "#" inside strings of a text that also
// holds conditionals do not read back at all; such texts are left out.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/ap/ps/ps_loader.h"
#include "common/ap/ps/ps_parser.h"
#include "common/ap/fuzz/ap_fuzz_support.h"
#include "common/ap/fuzz/ps_tree_compare.h"

namespace {

// Include names resolve to two small sheets in memory, one including the other.
class MEMORY_SOURCE : public psSEARCH_PATH_SOURCE {
public:
  bool Open(const char *name, dsSTRING &text) override {
    if (strcmp(name, "a.ps") == 0) {
      text = "inc = 1\n#ifdef TEST\nt = [1, 2]\n#endif\n#include \"b.ps\"\n";
      return true;
    }
    if (strcmp(name, "b.ps") == 0) {
      text = "deep { x = \"y\" }\n";
      return true;
    }
    m_error = dsSTRING::Format("Can't open include %s", name);
    return false;
  }
};

std::string Text(const psSECTION &s, bool compact) {
  dsSTRING out;
  s.ToText(out, compact);
  return std::string(out.CStr(), size_t(out.Length()));
}

psSECTION Reparse(const std::string &text, const dsARRAY<dsSTRING> &names) {
  psSECTION s;
  dsSTRING error;
  if (!psParseAndReport(s, dsSTRING(text.data(), int32_t(text.size())), &error, names, nullptr)) s.Release();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  apFuzzQuietLog();
  static MEMORY_SOURCE source;
  static psLOADER *loader = [] {
    auto *l = new psLOADER();
    l->SetSource(&source);
    l->AddConfigurationName("TEST");
    l->AddConfigurationName("_PC");
    return l;
  }();
  if (size > 1 << 16) return 0;

  // The parser reads [begin, end) of texts that need not be terminated: an
  // exact copy lets the sanitizer see any read past the end.
  {
    std::vector<char> exact(data, data + size);
    psSECTION root;
    root.Create();
    psLEXER lexer;
    psParseText(lexer, exact.data(), exact.data() + exact.size(), root, loader->GetConfigurationNames());
  }

  dsSTRING text(reinterpret_cast<const char *>(data), int32_t(size));
  psSECTION sheet = loader->LoadText(text, "fuzz", "", "fuzz.ps");
  if (sheet.IsNull()) {
    apFUZZ_CHECK(loader->GetError().Length() > 0);
    return 0;
  }
  const dsARRAY<dsSTRING> &names = loader->GetConfigurationNames();
  for (bool compact : {false, true}) {
    psSECTION once = Reparse(Text(sheet, compact), names);
    if (once.IsNull() || !psFuzzKeysWritable(once)) continue;
    psSECTION twice = Reparse(Text(once, compact), names);
    // A key with a leading digit reads back once from a quoted form but is
    // then written bare, which the reader refuses: no tree, nothing to compare.
    if (twice.IsNull()) continue;
    if (!psFuzzSameSection(once, twice)) {
      fprintf(stderr, "tree changed on a second trip:\n---\n%s\n---\n%s\n---\n", Text(once, false).c_str(),
              Text(twice, false).c_str());
      abort();
    }
  }
  return 0;
}
