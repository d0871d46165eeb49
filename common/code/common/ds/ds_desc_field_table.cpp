// Description field tables: the mask-and-keys binary form of structures.
#include "common/ds/ds_desc_field_table.h"

#include <algorithm>

#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ap/log/ap_log.h"

namespace {
const void *Member(const void *s, int32_t offset) { return static_cast<const char *>(s) + offset; }
void *Member(void *s, int32_t offset) { return static_cast<char *>(s) + offset; }
}  // namespace

void dsDESC_FIELD_TABLE::AddField(const dsVALUE_SERIALIZER *serializer, int32_t offset, int32_t key) {
  m_fields.Add(FIELD{serializer, offset, key});
}

void dsDESC_FIELD_TABLE::Finalize() {
  bool allOptional = true;
  m_keyed.Clear();
  for (int32_t i = 0; i < m_fields.Length(); ++i) {
    const FIELD &f = m_fields[i];
    if (f.key != -1) m_keyed.Add(i);
    if (!f.serializer || f.serializer->HasFlags(dsSERIALIZER_NEVER_WRITTEN)) continue;
    if (!f.serializer->HasFlags(dsSERIALIZER_OPTIONAL)) allOptional = false;
  }
  std::stable_sort(m_keyed.begin(), m_keyed.end(),
                   [this](int32_t a, int32_t b) { return m_fields[a].key < m_fields[b].key; });
  if (allOptional)
    flags_ |= dsSERIALIZER_OPTIONAL;
  else
    flags_ &= ~dsSERIALIZER_OPTIONAL;
}

void dsDescFinalizeFields(dsDESC_FIELD_TABLE &table) { table.Finalize(); }

bool dsDESC_FIELD_TABLE::Written(const FIELD &f, const void *structure) const {
  if (!f.serializer || f.serializer->HasFlags(dsSERIALIZER_NEVER_WRITTEN)) return false;
  if (!f.serializer->HasFlags(dsSERIALIZER_OPTIONAL)) return true;
  return f.serializer->IsSet(Member(structure, f.offset));
}

bool dsDESC_FIELD_TABLE::IsSet(const void *structure) const {
  if (!HasFlags(dsSERIALIZER_OPTIONAL)) return true;
  if (version != 0 || beforeWrite || afterWrite) return true;
  for (const FIELD &f : m_fields)
    if (Written(f, structure)) return true;
  return false;
}

void dsDESC_FIELD_TABLE::Write(const void *structure, apSTREAM &stream, void *context) const {
  int32_t n = 0;
  int32_t k = 0;
  for (int32_t i = 0; i < m_fields.Length(); ++i) {
    if (!Written(m_fields[i], structure)) continue;
    if (m_fields[i].key == -1)
      n = i + 1;
    else
      ++k;
  }
  if (version != 0) apStreamWrite(version, &stream);
  uint32_t header = static_cast<uint32_t>(n) & 0xFFFFu;
  if (k > 0) header |= 1u << 16;
  if (typeId != -1) header |= 1u << 17;
  apStreamWrite(header, &stream);
  if (typeId != -1) apStreamWrite(static_cast<uint16_t>(typeId), &stream);
  void *mutableStructure = const_cast<void *>(structure);  // the hooks take the structure as it is
  if (beforeWrite) beforeWrite(mutableStructure, stream, context);
  if (k > 0) {
    apStreamWrite(static_cast<uint16_t>(k), &stream);
    for (int32_t index : m_keyed) {
      const FIELD &f = m_fields[index];
      if (!Written(f, structure)) continue;
      apStreamWrite(static_cast<uint16_t>(index), &stream);
      f.serializer->Write(Member(structure, f.offset), stream, context);
    }
  }
  for (int32_t byte = 0; byte < (n + 7) / 8; ++byte) {
    uint8_t bits = 0;
    for (int32_t b = 0; b < 8; ++b) {
      int32_t i = byte * 8 + b;
      if (i < n && m_fields[i].key == -1 && Written(m_fields[i], structure)) bits |= static_cast<uint8_t>(1u << b);
    }
    stream.Write(&bits, 1);
  }
  for (int32_t i = 0; i < n; ++i)
    if (m_fields[i].key == -1 && Written(m_fields[i], structure))
      m_fields[i].serializer->Write(Member(structure, m_fields[i].offset), stream, context);
  if (afterWrite) afterWrite(mutableStructure, stream, context);
}

bool dsDESC_FIELD_TABLE::ReadField(int32_t index, void *structure, apSTREAM &stream, void *context) const {
  if (index < 0 || index >= m_fields.Length() || !m_fields[index].serializer) {
    stream.SetErrorFlags(apSTREAM_ERR_EOF);
    apLOG(apLOG_LEVEL_ERROR, "engine/desc", "Description data names field %d of a table of %d fields", index,
          m_fields.Length());
    return false;
  }
  const FIELD &f = m_fields[index];
  f.serializer->Read(Member(structure, f.offset), stream, context);
  return !stream.HasError();
}

void dsDESC_FIELD_TABLE::Read(void *structure, apSTREAM &stream, void *context) const {
  if (version != 0) {
    uint32_t ignored = 0;
    apStreamRead(ignored, &stream);
  }
  uint32_t header = 0;
  apStreamRead(header, &stream);
  if (stream.HasError()) return;
  if (header & (1u << 17)) {
    uint16_t id = 0;
    apStreamRead(id, &stream);
    if (onTypeId) onTypeId(context, id);
  }
  if (beforeRead) beforeRead(structure, stream, context);
  if (header & (1u << 16)) {
    uint16_t count = 0;
    apStreamRead(count, &stream);
    for (uint16_t i = 0; i < count && !stream.HasError(); ++i) {
      uint16_t index = 0;
      apStreamRead(index, &stream);
      if (!ReadField(index, structure, stream, context)) return;
    }
  }
  int32_t n = static_cast<int32_t>(header & 0xFFFFu);
  if (n > m_fields.Length()) {
    ReadField(n - 1, structure, stream, context);  // reports and stops
    return;
  }
  uint8_t mask[8192];
  int32_t bytes = (n + 7) / 8;
  stream.Read(mask, bytes);
  if (stream.HasError()) return;
  for (int32_t i = 0; i < n; ++i)
    if ((mask[i / 8] >> (i % 8)) & 1)
      if (!ReadField(i, structure, stream, context)) return;
  if (afterRead) afterRead(structure, stream, context);
}
