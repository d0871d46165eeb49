// dsSTRID_TABLE: the interning table behind dsSTRID. Texts are bump-stored
// in 8 KiB blocks that are never freed, moved or rewritten, indexed by a
// dsHASH_MAP on their content; one critical section guards both.
#pragma once

#include <cstdint>

#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_hash_map.h"
#include "common/ds/ds_strid.h"

/*
  dsSTRID_TABLE: at most 2,559 blocks of 8,192 bytes (about 20 MiB of text).
  When they are full, a new text that does not fit gets the overflow id (text
  "STRID_OVERFLOW") after every stored text has been written to the strid
  log. A text longer than a block can hold (8,191 characters) is stored whole
  in a block of its own, so it still gets a proper id.

  The process uses one instance (dsGetStrIdTable); tests may make their own.
*/
class dsSTRID_TABLE {
public:
  static constexpr int32_t kBlockSize = 8192;
  static constexpr int32_t kMaxBlocks = 2559;

  dsSTRID_TABLE();
  ~dsSTRID_TABLE();
  dsSTRID_TABLE(const dsSTRID_TABLE &) = delete;
  dsSTRID_TABLE &operator=(const dsSTRID_TABLE &) = delete;

  // The id of the text, storing it when new. length -1: up to the NUL.
  dsSTRID Intern(const char *text, int32_t length = -1);
  // The id of the text when stored, else the empty id; never stores.
  dsSTRID Find(const char *text, int32_t length = -1);
  // Every stored text, in storage order, one message each on "file_logs/strid_logger".
  void LogTexts();

  dsSTRID EmptyId() const { return dsSTRID::FromCanonical(m_empty); }
  static const char *OverflowText();
  int32_t BlockCount() const { return m_blocks[m_current] ? m_current + 1 : m_current; }

private:
  // Index key: the text and its length, compared by content.
  struct KEY {
    const char *text;
    int32_t length;
    bool operator==(const KEY &o) const;
  };
  friend uint32_t dsHashKey(const KEY &key) { return dsHashBytes(key.text, key.length); }

  const char *Store(const char *text, int32_t n);

  dsHASH_MAP<KEY, const char *> m_index;
  char *m_blocks[2560] = {};
  int32_t m_blockUsed[2560] = {};  // bytes used in each block, for the log walk
  int32_t m_current = 0;
  int32_t m_used = 0;
  dsARRAY<char *> m_oversized;  // texts longer than a block, each in its own block
  osCRITICAL_SECTION m_lock;
  const char *m_empty = nullptr;
};
