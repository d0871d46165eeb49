// Hardware names: normalisation rules, variant lookups and the AMD APU
// parser. Every index into a name is checked against its length, so a name
// cut short never makes a rule read past its end.
#include "common/ap/sysinfo/ap_hardware.h"

#include <cstring>
#include <initializer_list>

#include "common/ap/sysinfo/ap_md5.h"
#include "common/ap/sysinfo/ap_sysinfo.h"

namespace {

// ---------------------------------------------------------------------------
// Text helpers over dsSTRING (case-sensitive, first occurrence)
// ---------------------------------------------------------------------------

int32_t Find(const dsSTRING &s, const char *pattern, int32_t start = 0) {
  if (start < 0 || start >= s.Length()) return -1;
  return s.Find(dsSTRING_REF(pattern), start);
}

bool Contains(const dsSTRING &s, const char *pattern) { return Find(s, pattern) >= 0; }

bool StartsWith(const dsSTRING &s, const char *pattern) { return s.StartsWithAt(dsSTRING_REF(pattern), false, 0); }

bool EndsWith(const dsSTRING &s, const char *pattern) {
  const int32_t n = int32_t(std::strlen(pattern));
  return n <= s.Length() && std::memcmp(s.CStr() + s.Length() - n, pattern, size_t(n)) == 0;
}

// The text from pos (up to count characters; -1 to the end); empty when pos
// is outside the text.
dsSTRING Sub(const dsSTRING &s, int32_t pos, int32_t count = -1) {
  dsSTRING out;
  if (pos < 0 || pos > s.Length()) return out;
  s.SubStr(out, pos, count);
  return out;
}

void ReplaceFirst(dsSTRING &s, const char *pattern, const char *replacement) {
  const int32_t at = Find(s, pattern);
  if (at < 0) return;
  s.Delete(at, int32_t(std::strlen(pattern)));
  s.Insert(at, replacement);
}

// Replaces the first occurrence and drops everything after it.
void ReplaceFirstAndCut(dsSTRING &s, const char *pattern, const char *replacement) {
  const int32_t at = Find(s, pattern);
  if (at < 0) return;
  s.SetLength(at, ' ');
  s += replacement;
}

void ReplacePrefix(dsSTRING &s, const char *prefix, const char *replacement) {
  if (!StartsWith(s, prefix)) return;
  s.Delete(0, int32_t(std::strlen(prefix)));
  s.Insert(0, replacement);
}

void CollapseSpaces(dsSTRING &s) {
  dsSTRING out;
  for (int32_t i = 0; i < s.Length(); ++i)
    if (s[i] != ' ' || out.IsEmpty() || out.Last() != ' ') out += s[i];
  s = out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The character at i, or 0 outside the text.
char At(const dsSTRING &s, int32_t i) { return i >= 0 && i < s.Length() ? s[i] : 0; }

// The text after the n-th space (n counted from 1); false when there is none.
bool AfterSpace(const dsSTRING &s, int n, dsSTRING &out) {
  int32_t at = -1;
  for (int i = 0; i < n; ++i) {
    at = Find(s, " ", at + 1);
    if (at < 0) return false;
  }
  out = Sub(s, at + 1);
  return true;
}

// Overwrites the characters of a fill-in template from pos with count
// characters of source taken from from; false (template unused) when the
// source does not hold that many.
bool FillTemplate(dsSTRING &tmpl, int32_t pos, const dsSTRING &source, int32_t from, int32_t count) {
  if (from < 0 || from + count > source.Length() || pos + count > tmpl.Length()) return false;
  for (int32_t i = 0; i < count; ++i) tmpl[pos + i] = source[from + i];
  return true;
}

// One lookup session: stops at the first variant that matches.
struct TRY {
  const hwMODEL_DB &db;
  int32_t *tier;
  int32_t *score;
  bool found = false;
  bool operator()(const dsSTRING &name) {
    if (!found && db.Lookup(name, tier, score)) found = true;
    return found;
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// Database
// ---------------------------------------------------------------------------

bool hwMODEL_DB::Lookup(const dsSTRING_REF &name, int32_t *tier, int32_t *score) const {
  char digest[33];
  apMd5HexDigest(name.CStr(), size_t(name.Length()), digest);
  for (int32_t t = 0; t < tierCount; ++t) {
    for (int32_t e = 0; e < counts[t]; ++e) {
      if (std::memcmp(tiers[t][e].digest, digest, 32) == 0) {
        if (tier) *tier = t;
        if (score) *score = tiers[t][e].score;
        return true;
      }
    }
  }
  return false;
}

bool hwMODEL_DB::FindOverride(int32_t deviceId, int32_t secondId, dsSTRING &name) const {
  for (int32_t i = 0; i < overrideCount; ++i) {
    const hwGPU_OVERRIDE &o = overrides[i];
    if (o.deviceId != deviceId || (o.secondId != 0 && o.secondId != secondId)) continue;
    name.Clear();
    for (int32_t k = 0; k < o.nameLength; ++k) name += char(uint8_t(o.name[k]) ^ hwScrambleKey);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------

dsSTRING hwCleanName(const dsSTRING_REF &text) {
  dsSTRING out;
  const char *p = text.CStr();
  const int32_t n = text.Length();
  int32_t depth = 0;
  for (int32_t i = 0; i < n; ++i) {
    const char c = p[i];
    if (c == '(') {
      ++depth;
      continue;
    }
    if (c == ')' && depth > 0) {
      --depth;
      continue;
    }
    if (depth > 0 || c == '"' || c == '\'') continue;
    if (c == ' ' && out.IsEmpty()) continue;
    out += c;
  }
  out.TrimRight();
  return out;
}

dsSTRING hwNormalizeGpuName(const hwMODEL_DB &db, const dsSTRING_REF &nameRef, int32_t deviceId, int32_t secondId) {
  dsSTRING name(nameRef);
  if (name == "Radeon RX Vega") return dsSTRING("Radeon RX Vega 56");
  if (name == "AMD Radeon HD 8600M Series") return dsSTRING("Radeon HD 8600/8700M");
  if (name == "AMD Radeon 6600M and 6700M Series") return dsSTRING("Radeon 6600M");

  name = hwCleanName(name);
  CollapseSpaces(name);
  if (EndsWith(name, " OEM")) name.SetLength(name.Length() - 4, ' ');

  ReplaceFirstAndCut(name, "Green Edition", "Series");
  ReplaceFirst(name, "series", "Series");
  ReplaceFirst(name, "Titan", "TITAN");
  ReplaceFirst(name, "RADEON", "Radeon");
  ReplaceFirstAndCut(name, "R9 Fury Series", "R9 Fury X");
  ReplaceFirst(name, "Pro Graphics", "Graphics Pro");

  if (StartsWith(name, "Intel UHD")) {
    ReplaceFirst(name, " Graphics", "");
  } else if (StartsWith(name, "Intel Iris")) {
    const int32_t plus = Find(name, " Plus");
    const int32_t graphics = Find(name, " Graphics");
    if (plus >= 0 && graphics > plus) {
      name.Delete(plus, 5);
      name.Insert(graphics - 5 + 9, " Plus");
    }
  } else if (StartsWith(name, "NVIDIA")) {
    ReplaceFirst(name, "With", "with");
  }

  if (Contains(name, "Series") || name == "AMD Radeon R7 Graphics" || name == "AMD Radeon R5 Graphics") {
    dsSTRING replaced;
    if (db.FindOverride(deviceId, secondId, replaced)) name = replaced;
  }
  return name;
}

bool hwParseAmdApu(const dsSTRING_REF &brandRef, dsSTRING *model, int32_t *graphics, dsSTRING *suffix) {
  const dsSTRING brand(brandRef);
  int32_t d = Find(brand, "AMD A");
  int32_t s = d + 5;
  if (d < 0) {
    d = Find(brand, "AMD PRO A");
    s = d + 9;
  }
  if (d < 0) return false;

  auto modelUpToSpaceAfter = [&](int32_t from) {
    const int32_t space = Find(brand, " ", from);
    return Sub(brand, d + 4, space < 0 ? -1 : space - (d + 4));
  };

  dsSTRING found;
  if (s + 2 < brand.Length() && IsDigit(At(brand, s)) &&
      ((IsDigit(At(brand, s + 1)) && At(brand, s + 2) == '-') || At(brand, s + 1) == '-')) {
    found = modelUpToSpaceAfter(s);
  } else if (d + 7 < brand.Length() && IsDigit(At(brand, d + 5)) &&
             ((IsDigit(At(brand, d + 6)) && At(brand, d + 7) == ' ') || At(brand, d + 6) == ' ')) {
    const int32_t pro = Find(brand, "PRO", d + 5);
    if (pro < 0) return false;
    found = modelUpToSpaceAfter(pro);
  } else {
    return false;
  }

  int32_t number = 0;
  dsSTRING tail;
  static const struct {
    const char *mark;
    int32_t number;
  } kMarks[] = {{" R3,", 3}, {" R5,", 5}, {" R6,", 6}, {" R7,", 7}};
  for (const auto &m : kMarks) {
    const int32_t at = Find(brand, m.mark);
    if (at < 0) continue;
    number = m.number;
    tail = Sub(brand, at);
  }
  if (model) *model = found;
  if (graphics) *graphics = number;
  if (suffix) *suffix = tail;
  return true;
}

void hwLookupGpu(const hwMODEL_DB &db, const dsSTRING_REF &nameRef, int32_t *tier, int32_t *score,
                 const char *cpuBrand) {
  *tier = -1;
  *score = -1;
  TRY attempt{db, tier, score};
  const dsSTRING name(nameRef);
  const dsSTRING msg = Sub(name, 0, 511);
  dsSTRING part;

  // The name, then without its first and second words.
  if (attempt(msg)) return;
  if (AfterSpace(msg, 1, part)) {
    if (attempt(part)) return;
    if (AfterSpace(msg, 2, part) && attempt(part)) return;
  }

  // Without its last word.
  const int32_t last = msg.ReverseFind(' ');
  if (last >= 0) {
    const dsSTRING cut = Sub(msg, 0, last);
    if (attempt(cut)) return;
    if (AfterSpace(cut, 1, part) && attempt(part)) return;
  }

  const int32_t mobility = Find(msg, "Mobility");
  if (mobility >= 0) {
    const int32_t series = Find(msg, " Series", mobility);
    if (series > mobility && attempt(Sub(msg, mobility, series - mobility))) return;
  }

  // Cut before a marker, then also without the first and second words.
  auto tryCut = [&](const char *marker) {
    const int32_t at = Find(msg, marker);
    if (at < 0) return false;
    const dsSTRING cut = Sub(msg, 0, at);
    if (attempt(cut)) return true;
    if (!AfterSpace(cut, 1, part)) return false;
    if (attempt(part)) return true;
    return AfterSpace(cut, 2, part) && attempt(part);
  };
  if (Contains(msg, "+") && tryCut(" Graphics")) return;
  if (tryCut(" Series")) return;

  // Board-maker names that carry the chip number after their own prefix.
  for (const char *maker : {"ASUS EAH", "ASUS HD"}) {
    const int32_t found = Find(msg, maker);
    if (found < 0) continue;
    dsSTRING t("Radeon HD NNNN");
    if (FillTemplate(t, 10, msg, found + int32_t(std::strlen(maker)), 4) && attempt(t)) return;
  }
  int32_t at = Find(msg, "ASUS R");
  if (at >= 0 && at + 6 + 5 <= msg.Length()) {
    dsSTRING rx("Radeon RX NNN");
    FillTemplate(rx, 8, msg, at + 6, 5);
    if (attempt(rx)) return;
    dsSTRING hdrx("Radeon HD RX NNN");
    FillTemplate(hdrx, 11, msg, at + 6, 5);
    if (attempt(hdrx)) return;
    dsSTRING series("Radeon RX N00 Series");
    series[8] = msg[at + 6];
    series[10] = msg[at + 8];
    if (attempt(series)) return;
  }
  if (Contains(msg, "Radeon ")) {
    at = Find(msg, " HD ");
    if (at >= 0) {
      dsSTRING t("Radeon HD NN00 Series");
      if (FillTemplate(t, 10, msg, at + 4, 2) && attempt(t)) return;
    }
  }

  // Integrated AMD graphics are rated by the APU they sit in.
  const char *prefix = nullptr;
  if (name == "AMD Radeon R7 Graphics") prefix = "Radeon R7 ";
  if (name == "AMD Radeon R5 Graphics") prefix = "Radeon R5 ";
  if (prefix) {
    char brand[49];
    if (!cpuBrand) {
      osGetCpuBrand(brand);
      cpuBrand = brand;
    }
    dsSTRING model, suffix;
    int32_t graphics = 0;
    if (hwParseAmdApu(cpuBrand, &model, &graphics, &suffix)) {
      const dsSTRING base = dsSTRING(prefix) + model;
      if (attempt(base) || suffix.IsEmpty()) return;
      if (attempt(base + suffix)) return;
      if (attempt(base + " Radeon" + suffix)) return;
      if (attempt(base + " RADEON" + suffix)) return;
    }
  }
}

dsSTRING hwNormalizeCpuName(const dsSTRING_REF &brand) {
  dsSTRING name = hwCleanName(brand);
  CollapseSpaces(name);

  if (StartsWith(name, "AMD")) {
    const int32_t core = Find(name, "-Core Processor");
    if (Contains(name, "Ryzen") && core > 0) {
      const int32_t space = name.ReverseFind(' ', core - 1);
      if (space >= 0) name.SetLength(space, ' ');
    }
    static const char *const kCuts[] = {" Radeon R5", " Radeon R6", " Radeon R7", " RADEON R2", " RADEON R3",
                                        " RADEON R4", " RADEON R5", " RADEON R6", " RADEON R7", " R3,",
                                        " R5,", " R6,", " R7,", " R2 Graphics", " R3 Graphics", " with Radeon R3"};
    for (const char *cut : kCuts) {
      const int32_t at = Find(name, cut);
      if (at >= 0) {
        name.SetLength(at, ' ');
        break;
      }
    }
  }

  if (StartsWith(name, "Intel Xeon E312")) name = "Intel Xeon E3120 @ 3.16GHz";

  if (StartsWith(name, "Intel Core")) {
    int32_t c = -1;
    for (const char *family : {" i3", " i5", " i7"}) {
      c = Find(name, family, 10);
      if (c >= 0) break;
    }
    if (c >= 0) {
      if (c + 4 < name.Length() && name[c + 3] == ' ' && IsDigit(name[c + 4])) name[c + 3] = '-';
      const char letter = At(name, c + 4);
      if (c + 6 < name.Length() && (letter == 'X' || letter == 'Q' || letter == 'M')) {
        const char *taken = letter == 'X' ? "X" : letter == 'Q' ? "QM" : "M";
        name = Sub(name, 0, c + 3) + "-" + Sub(name, c + 6);
        if (IsDigit(At(name, c + 4))) {
          const int32_t space = Find(name, " ", c + 3);
          if (space >= 0) name.Insert(space, taken);
        }
      }
    }
  }

  ReplaceFirst(name, " CPU ", " ");
  ReplaceFirst(name, " Processor ", " ");
  for (const char *removed : {" R4 Graphics", " R5 Graphics", " with AMD Radeon", " with Radeon Vega Graphics",
                              " with Radeon Vega Mobile Gfx"})
    ReplaceFirst(name, removed, "");

  static const char *const kPrefixes[][2] = {
      {"Pentium Dual-Core ", "Intel Pentium "},
      {"Genuine Intel ", "Intel Pentium E"},
      {"Intel Pentium Dual E", "Intel Pentium E"},
      {"Intel 5Y10 ", "Intel Core M-5Y10c "},
      {"Intel Core2 6", "Intel Core2 Duo E6"},
      {"AMD Phenom II X4 10 ", "AMD Phenom II X3 710 "},
  };
  for (const auto &rule : kPrefixes) ReplacePrefix(name, rule[0], rule[1]);

  ReplaceFirst(name, " 0 @ ", " @ ");
  ReplaceFirst(name, " i5 M 520 @ 2.40", " i5 M 450 @ 2.40");
  return name;
}

void hwLookupCpu(const hwMODEL_DB &db, const dsSTRING_REF &nameRef, int32_t *tier, int32_t *score) {
  *tier = 0;
  *score = -1;
  TRY attempt{db, tier, score};
  const dsSTRING name(nameRef);
  if (attempt(name)) return;
  if (StartsWith(name, "AMD") && attempt(name + " APU")) return;
  for (const char *marker : {" Quad Core Processor", " Processor", " with Radeon HD Graphics"}) {
    const int32_t at = Find(name, marker);
    if (at >= 0 && attempt(Sub(name, 0, at))) return;
  }
  const int32_t p = Find(name, "AMD A");
  if (p < 0) return;
  if (At(name, p + 6) == '-') {
    dsSTRING t("AMD An-nnnnK APU");
    t[5] = name[p + 5];
    if (FillTemplate(t, 7, name, p + 7, 4) && attempt(t)) return;
  } else if (At(name, p + 7) == '-') {
    dsSTRING t("AMD Ann-nnnnK APU");
    if (FillTemplate(t, 5, name, p + 5, 2) && FillTemplate(t, 8, name, p + 8, 4)) {
      if (attempt(t)) return;
      dsSTRING plain("AMD Ann-nnnn APU");
      FillTemplate(plain, 5, name, p + 5, 2);
      FillTemplate(plain, 8, name, p + 8, 4);
      if (attempt(plain)) return;
    }
  } else {
    attempt(Sub(name, p));
  }
}
