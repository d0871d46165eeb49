// Subtitle settings: reading "subtitles.ps" into sorted entry arrays.
#include "gs/subtitles/gs_subtitles.h"

#include <functional>

#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_loader.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_value.h"

namespace {

gsSUBTITLES *g_subtitles = nullptr;

// Handles order by address; std::less gives a total order over pointers.
bool Before(dsSTRID a, dsSTRID b) { return std::less<const char *>()(a.CStr(), b.CStr()); }

// Position of id, or the insertion point as -(pos + 1).
int32_t Locate(const dsARRAY<gsSUBTITLE_ENTRY> &list, dsSTRID id) {
  int32_t lo = 0, hi = list.Length();
  while (lo < hi) {
    int32_t mid = (lo + hi) / 2;
    if (list[mid].id == id) return mid;
    if (Before(list[mid].id, id)) lo = mid + 1;
    else hi = mid;
  }
  return -(lo + 1);
}

gsSUBTITLE_ENTRY ReadEntry(const psSECTION &section) {
  gsSUBTITLE_ENTRY e;
  if (section.IsNull()) return e;
  e.id = section.GetStrId("id", "");
  e.isHuman = section.GetBool("isHuman", false);
  e.showSubtitles = section.GetBool("showSubtitles", false);
  return e;
}

void ReadList(const psSECTION &sheet, const char *key, dsARRAY<gsSUBTITLE_ENTRY> &out) {
  psARRAY list = sheet.GetArray(key);
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    psSECTION section;
    if (!list.GetAt(i).GetSection(section)) continue;
    gsSUBTITLE_ENTRY e = ReadEntry(section);
    int32_t pos = Locate(out, e.id);
    if (pos >= 0) continue;  // the first section of an id stays
    out.Insert(-pos - 1, e);
  }
}

}  // namespace

bool gsSUBTITLES::Init() {
  bool existed = g_subtitles != nullptr;
  delete g_subtitles;
  g_subtitles = new gsSUBTITLES;
  psSECTION sheet;
  if (psLOADER *loader = psGetLoader()) sheet = loader->LoadFile("subtitles.ps", "subtitles", nullptr);
  g_subtitles->ReadFrom(sheet);
  return !existed;
}

void gsSUBTITLES::Done() {
  delete g_subtitles;
  g_subtitles = nullptr;
}

gsSUBTITLES *gsSUBTITLES::Get() { return g_subtitles; }

void gsSUBTITLES::ReadFrom(const psSECTION &sheet) {
  subtitles.Clear();
  categories.Clear();
  defaults = gsSUBTITLE_ENTRY();
  if (sheet.IsNull()) return;
  ReadList(sheet, "subtitles", subtitles);
  ReadList(sheet, "categories", categories);
  defaults = ReadEntry(sheet.GetSection("default"));
}

const gsSUBTITLE_ENTRY *gsSUBTITLES::FindSubtitle(dsSTRID id) const {
  int32_t pos = Locate(subtitles, id);
  return pos >= 0 ? &subtitles[pos] : nullptr;
}

const gsSUBTITLE_ENTRY *gsSUBTITLES::FindCategory(dsSTRID id) const {
  int32_t pos = Locate(categories, id);
  return pos >= 0 ? &categories[pos] : nullptr;
}
