// psSECTION_ITERATOR: collecting the effective entries of a section.
#include "common/ap/ps/ps_iterator.h"

#include <cstring>

void psSECTION_ITERATOR::Init(const psSECTION &section, int32_t kind, const char *filter, uint32_t flags) {
  m_entries.Clear();
  m_position = 0;
  m_kind = kind;
  m_flags = flags;
  m_filter = filter ? filter : "";
  if (section.IsNull()) return;
  dsARRAY<psSECTION> sections;
  psCollectLookupSections(section, flags & ~(psITERATE_ANY_KEY | psLOOKUP_PREFIX), sections);
  bool anyKey = (flags & psITERATE_ANY_KEY) != 0;
  bool prefix = (flags & psLOOKUP_PREFIX) != 0;
  // Farthest first, so that nearer definitions replace farther ones.
  for (int32_t s = sections.Length() - 1; s >= 0; --s) {
    const psSECTION &sec = sections[s];
    for (int32_t i = 0; i < sec.GetCount(); ++i) {
      if (kind != -1 && sec.RefValueAt(i).GetKind() != kind) continue;
      dsSTRID key = sec.GetKeyAt(i);
      if (!anyKey) {
        const char *k = key.CStr();
        bool match = prefix ? strncmp(k, m_filter.CStr(), static_cast<size_t>(m_filter.Length())) == 0
                            : m_filter == k;
        if (!match) continue;
      }
      if (key.IsSet()) {
        for (int32_t j = 0; j < m_entries.Length(); ++j) {
          if (m_entries[j].section.GetKeyAt(m_entries[j].index) == key) {
            m_entries.RemoveAt(j);
            break;
          }
        }
      }
      ENTRY e;
      e.section = sec;
      e.index = i;
      m_entries.Add(static_cast<ENTRY &&>(e));
    }
  }
}

psSECTION psSECTION_ITERATOR::GetSection() const { return IsEnd() ? psSECTION() : m_entries[m_position].section; }
int32_t psSECTION_ITERATOR::GetIndex() const { return IsEnd() ? -1 : m_entries[m_position].index; }
dsSTRID psSECTION_ITERATOR::GetKey() const {
  return IsEnd() ? dsSTRID() : m_entries[m_position].section.GetKeyAt(m_entries[m_position].index);
}
psVALUE psSECTION_ITERATOR::GetValue() const {
  return IsEnd() ? psVALUE() : m_entries[m_position].section.GetValueAt(m_entries[m_position].index);
}

int32_t psSECTION_ITERATOR::GetInt(int32_t def) const {
  int32_t v = def;
  return GetValue().GetInt(v) ? v : def;
}
bool psSECTION_ITERATOR::GetBool(bool def) const {
  bool v = def;
  return GetValue().GetBool(v) ? v : def;
}
float psSECTION_ITERATOR::GetFloat(float def) const {
  float v = def;
  return GetValue().GetFloat(v) ? v : def;
}
dsSTRING psSECTION_ITERATOR::GetString(const char *def) const {
  dsSTRING v;
  if (GetValue().GetString(v)) return v;
  return dsSTRING(def);
}
psARRAY psSECTION_ITERATOR::GetArray() const {
  psARRAY a;
  GetValue().GetArray(a);
  return a;
}
psSECTION psSECTION_ITERATOR::GetSectionValue() const { return GetValue().AsSection(); }
