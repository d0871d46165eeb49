// psSECTION_ITERATOR: the effective entries of a section, its own and the
// inherited ones, each key once at its nearest definition, optionally
// filtered by value kind and key.
#pragma once

#include <cstdint>

#include "common/ap/ps/ps_section.h"

/*
  psSECTION_ITERATOR: collects {section, entry index} pairs once, at Init;
  the farthest ancestor's entries come first and the section's own last.
  flags are the lookup flags (psLOOKUP_PREFIX makes the key filter a prefix)
  plus psITERATE_ANY_KEY for no key filter.
*/
class psSECTION_ITERATOR {
public:
  static constexpr uint32_t psITERATE_ANY_KEY = 0x80000000u;

  psSECTION_ITERATOR() = default;
  psSECTION_ITERATOR(const psSECTION &section, int32_t kind, const char *filter, uint32_t flags) {
    Init(section, kind, filter, flags);
  }
  psSECTION_ITERATOR(const psSECTION &section, int32_t kind, uint32_t flags) { Init(section, kind, flags); }
  psSECTION_ITERATOR(const psSECTION &section, const char *filter, uint32_t flags) { Init(section, filter, flags); }

  void Init(const psSECTION &section, int32_t kind, const char *filter, uint32_t flags);
  void Init(const psSECTION &section, int32_t kind, uint32_t flags) {
    Init(section, kind, nullptr, flags | psITERATE_ANY_KEY);
  }
  void Init(const psSECTION &section, const char *filter, uint32_t flags) { Init(section, -1, filter, flags); }

  // Walking
  void Next() {
    if (!IsEnd()) ++m_position;
  }
  bool IsEnd() const { return m_position >= m_entries.Length(); }
  int32_t GetCount() const { return m_entries.Length(); }

  // The current entry
  psSECTION GetSection() const;
  int32_t GetIndex() const;
  dsSTRID GetKey() const;
  psVALUE GetValue() const;
  int32_t GetInt(int32_t def) const;
  bool GetBool(bool def) const;
  float GetFloat(float def) const;
  dsSTRING GetString(const char *def) const;
  psARRAY GetArray() const;
  psSECTION GetSectionValue() const;

private:
  struct ENTRY {
    psSECTION section;
    int32_t index;
  };
  dsSTRING m_filter;
  int32_t m_kind = -1;
  uint32_t m_flags = psITERATE_ANY_KEY;
  dsARRAY<ENTRY> m_entries;
  int32_t m_position = 0;
};

// The sections a lookup with an empty path reaches, in the order Find walks
// them: the section itself (unless psLOOKUP_SKIP_OWN), its parent links, then
// the same-named sections reached through its owners.
void psCollectLookupSections(const psSECTION &section, uint32_t flags, dsARRAY<psSECTION> &out);
