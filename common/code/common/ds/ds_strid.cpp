// dsSTRID, its makers and the string-id table.
#include "common/ds/ds_strid.h"

#include <cstring>

#include "common/ap/services/ap_hooks.h"
#include "common/ds/ds_heap.h"
#include "common/ds/ds_string.h"
#include "common/ds/ds_strid_table.h"

namespace {
const char kOverflowText[] = "STRID_OVERFLOW";
}

// ---------------------------------------------------------------------------
// dsSTRID
// ---------------------------------------------------------------------------

dsSTRID::dsSTRID() : m_text(dsGetStrIdTable().EmptyId().m_text) {}

bool dsSTRID::EqualsCStr(const char *text) const { return strcmp(m_text, text ? text : "") == 0; }
bool dsSTRID::EqualsStr(const dsSTRING &text) const { return strcmp(m_text, text.CStr()) == 0; }
bool dsSTRID::IsSet() const { return *this != dsGetStrIdTable().EmptyId(); }

dsSTRID dsStrIdFromCStr(const char *text, bool findOnly) {
  dsSTRID_TABLE &table = dsGetStrIdTable();
  if (!text || !text[0]) return table.EmptyId();
  return findOnly ? table.Find(text) : table.Intern(text);
}

dsSTRID dsStrIdFromRef(const dsSTRING_REF &text, bool findOnly) {
  dsSTRID_TABLE &table = dsGetStrIdTable();
  int32_t n = text.Length();
  if (n == 0 || !text.text) return table.EmptyId();
  return findOnly ? table.Find(text.text, n) : table.Intern(text.text, n);
}

dsSTRID_TABLE &dsGetStrIdTable() {
  // Created on first use (during static initialisation) and never destroyed:
  // ids handed out stay valid until the process ends.
  static dsSTRID_TABLE *table = new dsSTRID_TABLE();
  return *table;
}

// ---------------------------------------------------------------------------
// dsSTRID_TABLE
// ---------------------------------------------------------------------------

bool dsSTRID_TABLE::KEY::operator==(const KEY &o) const {
  return length == o.length && memcmp(text, o.text, size_t(length)) == 0;
}

const char *dsSTRID_TABLE::OverflowText() { return kOverflowText; }

dsSTRID_TABLE::dsSTRID_TABLE() {
  osInitCriticalSection(&m_lock);
  m_empty = Intern("", 0).CStr();
}

dsSTRID_TABLE::~dsSTRID_TABLE() {
  for (char *block : m_blocks) dsHeap::Free(block);
  for (char *text : m_oversized) dsHeap::Free(text);
  osDeleteCriticalSection(&m_lock);
}

const char *dsSTRID_TABLE::Store(const char *text, int32_t n) {
  if (n + 1 > kBlockSize) {
    // Never fits a block: kept whole in a block of its own rather than
    // written past the end of one.
    char *own = static_cast<char *>(dsHeap::Alloc(size_t(n) + 1));
    memcpy(own, text, size_t(n));
    own[n] = 0;
    m_oversized.Add(own);
    return own;
  }
  if (m_used + n + 1 > kBlockSize) {
    if (m_current + 1 >= kMaxBlocks) return nullptr;
    ++m_current;  // the rest of the previous block stays empty for good
    m_used = 0;
  }
  if (!m_blocks[m_current]) {
    m_blocks[m_current] = static_cast<char *>(dsHeap::Alloc(kBlockSize));
    m_used = 0;
  }
  char *at = m_blocks[m_current] + m_used;
  memcpy(at, text, size_t(n));
  at[n] = 0;
  m_used += n + 1;
  m_blockUsed[m_current] = m_used;
  return at;
}

dsSTRID dsSTRID_TABLE::Intern(const char *text, int32_t length) {
  if (!text) text = "";
  int32_t n = length < 0 ? dsSTRING::TextLength(text) : length;
  osCRITICAL_SECTION_LOCK lock(&m_lock);
  KEY key{text, n};
  if (const char **found = m_index.FindValue(key)) return dsSTRID::FromCanonical(*found);
  const char *canonical = Store(text, n);
  if (!canonical) {
    LogTexts();
    // The overflow text is entered under its own text only when that text
    // has no id yet, so one text never has two ids.
    KEY overflowKey{kOverflowText, int32_t(sizeof(kOverflowText) - 1)};
    if (!m_index.FindValue(overflowKey)) m_index.AddNew(overflowKey, kOverflowText);
    return dsSTRID::FromCanonical(kOverflowText);
  }
  m_index.AddNew(KEY{canonical, n}, canonical);
  return dsSTRID::FromCanonical(canonical);
}

dsSTRID dsSTRID_TABLE::Find(const char *text, int32_t length) {
  if (!text) text = "";
  int32_t n = length < 0 ? dsSTRING::TextLength(text) : length;
  osCRITICAL_SECTION_LOCK lock(&m_lock);
  const char **found = m_index.FindValue(KEY{text, n});
  return found ? dsSTRID::FromCanonical(*found) : EmptyId();
}

void dsSTRID_TABLE::LogTexts() {
  osCRITICAL_SECTION_LOCK lock(&m_lock);
  dsSTRING line;
  for (int32_t b = 0; b < 2560 && m_blocks[b]; ++b) {
    for (int32_t at = 0; at < m_blockUsed[b];) {
      const char *text = m_blocks[b] + at;
      line.Printf("%s\n", text);
      apLogText(apLOG_LEVEL_MESSAGE, "file_logs/strid_logger", line.CStr());
      at += int32_t(strlen(text)) + 1;
    }
  }
  for (const char *text : m_oversized) {
    line.Printf("%s\n", text);
    apLogText(apLOG_LEVEL_MESSAGE, "file_logs/strid_logger", line.CStr());
  }
}
