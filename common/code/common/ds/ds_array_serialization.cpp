// Writing and reading arrays: bulk blocks, value columns with presence masks,
// and member columns of described records.
#include "common/ds/ds_array_serialization.h"
#include "common/ds/ds_inline_array.h"

#include "common/ap/os/ap_os_log.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_stream_typed.h"

#include <cstring>

namespace {

constexpr uint8_t kModeAbsent = 0;
constexpr uint8_t kModeAll = 1;
constexpr uint8_t kModeMasked = 2;
constexpr int32_t kHeaderSlotMask = 0xFFFF;
constexpr int32_t kHeaderKeyed = 0x10000;
constexpr int32_t kHeaderVersion = 0x20000;

// Masks of up to 8,192 elements need no heap block.
class MASK {
public:
  explicit MASK(int32_t count) {
    bytes_.Resize((count + 7) / 8);
    std::memset(bytes_.Data(), 0, static_cast<size_t>(bytes_.Count()));
  }
  void Set(int32_t i) { bytes_[i / 8] |= static_cast<uint8_t>(1u << (i % 8)); }
  bool Get(int32_t i) const { return (bytes_[i / 8] >> (i % 8)) & 1; }
  uint8_t *Data() { return bytes_.Data(); }
  int32_t Bytes() const { return bytes_.Count(); }

private:
  dsINLINE_BUFFER bytes_;
};

const dsRECORD_SERIALIZER *AsRecord(const dsVALUE_SERIALIZER *s) { return static_cast<const dsRECORD_SERIALIZER *>(s); }

void Refuse(apSTREAM &stream, const char *what, int32_t value) {
  if (!stream.HasError())
    apOsLogError("engine/ap/file", "'%s': damaged array data (%s %d) at position %lld", stream.GetName(), what, value,
                 static_cast<long long>(stream.GetPosition()));
  stream.SetErrorFlags(apSTREAM_ERR_EOF);
}

void CallHook(dsRECORD_HOOK *hook, uint8_t *elements, int32_t count, int32_t size, apSTREAM &stream, void *context) {
  if (!hook) return;
  for (int32_t i = 0; i < count; ++i) hook->Call(elements + static_cast<int64_t>(i) * size, stream, context);
}

}  // namespace

bool dsARRAY_SERIALIZER::HasData(const uint8_t *elements, int32_t count, int32_t offset,
                                 const dsVALUE_SERIALIZER *serializer) const {
  if (!serializer || serializer->HasFlags(dsSERIALIZER_NEVER_WRITTEN)) return false;
  if (!serializer->HasFlags(dsSERIALIZER_OPTIONAL)) return true;
  for (int32_t i = 0; i < count; ++i) {
    if (serializer->IsSet(elements + static_cast<int64_t>(i) * elementSize_ + offset)) return true;
  }
  return false;
}

void dsARRAY_SERIALIZER::WriteColumn(const uint8_t *elements, int32_t count, int32_t offset,
                                     const dsVALUE_SERIALIZER *serializer, apSTREAM &stream, void *context) const {
  auto at = [&](int32_t i) { return elements + static_cast<int64_t>(i) * elementSize_ + offset; };
  if (!serializer->HasFlags(dsSERIALIZER_OPTIONAL) || serializer->HasFlags(dsSERIALIZER_WRITE_ALL)) {
    apStreamWrite(kModeAll, &stream);
    for (int32_t i = 0; i < count; ++i) serializer->Write(at(i), stream, context);
    return;
  }
  apStreamWrite(kModeMasked, &stream);
  MASK mask(count);
  for (int32_t i = 0; i < count; ++i) {
    if (serializer->IsSet(at(i))) mask.Set(i);
  }
  stream.Write(mask.Data(), mask.Bytes(), 1);
  for (int32_t i = 0; i < count; ++i) {
    if (mask.Get(i)) serializer->Write(at(i), stream, context);
  }
}

void dsARRAY_SERIALIZER::ReadColumn(uint8_t mode, uint8_t *elements, int32_t count, int32_t offset,
                                    const dsVALUE_SERIALIZER *serializer, apSTREAM &stream, void *context) const {
  auto at = [&](int32_t i) { return elements + static_cast<int64_t>(i) * elementSize_ + offset; };
  if (mode == kModeAll) {
    for (int32_t i = 0; i < count && !stream.HasError(); ++i) serializer->Read(at(i), stream, context);
    return;
  }
  MASK mask(count);
  stream.Read(mask.Data(), mask.Bytes(), 1);
  for (int32_t i = 0; i < count && !stream.HasError(); ++i) {
    if (mask.Get(i)) serializer->Read(at(i), stream, context);
  }
}

void dsARRAY_SERIALIZER::WriteElements(const uint8_t *elements, int32_t count, apSTREAM &stream,
                                       void *context) const {
  apStreamWrite(count, &stream);
  if (!element_->HasFlags(dsSERIALIZER_RECORD)) {
    if (element_->HasFlags(dsSERIALIZER_PLAIN)) static_cast<const dsPLAIN_SERIALIZER *>(element_)->WriteArray(elements, count, stream);
    else WriteColumn(elements, count, 0, element_, stream, context);
    return;
  }

  const dsRECORD_SERIALIZER *record = AsRecord(element_);
  uint8_t *mutableElements = const_cast<uint8_t *>(elements);
  // Trailing members without data are left out; a reader with a longer
  // description leaves them as they are.
  int32_t w = record->memberCount;
  while (w > 0) {
    const dsRECORD_MEMBER &m = record->members[w - 1];
    if (m.serializer && m.key == -1 && HasData(elements, count, m.offset, m.serializer)) break;
    --w;
  }
  int32_t header = w & kHeaderSlotMask;
  if (record->indexCount > 0) header |= kHeaderKeyed;
  if (record->version != -1) header |= kHeaderVersion;
  apStreamWrite(header, &stream);
  if (record->version != -1) apStreamWrite(static_cast<int16_t>(record->version), &stream);

  CallHook(record->beforeWrite, mutableElements, count, elementSize_, stream, context);

  if (record->indexCount > 0) {
    int16_t keyed = 0;
    for (int32_t k = 0; k < record->indexCount; ++k) {
      const dsRECORD_MEMBER &m = record->members[record->indexList[k]];
      if (m.key != -1 && HasData(elements, count, m.offset, m.serializer)) ++keyed;
    }
    // The header announces the keyed section, so its count is written even
    // when no keyed member holds anything: a reader always expects it.
    apStreamWrite(keyed, &stream);
    for (int32_t k = 0; k < record->indexCount; ++k) {
      int32_t position = record->indexList[k];
      const dsRECORD_MEMBER &m = record->members[position];
      if (m.key == -1 || !HasData(elements, count, m.offset, m.serializer)) continue;
      apStreamWrite(static_cast<int16_t>(position), &stream);
      WriteColumn(elements, count, m.offset, m.serializer, stream, context);
    }
  }

  for (int32_t i = 0; i < w; ++i) {
    const dsRECORD_MEMBER &m = record->members[i];
    if (!m.serializer || m.key != -1 || !HasData(elements, count, m.offset, m.serializer)) {
      apStreamWrite(kModeAbsent, &stream);
      continue;
    }
    WriteColumn(elements, count, m.offset, m.serializer, stream, context);
  }

  CallHook(record->afterWrite, mutableElements, count, elementSize_, stream, context);
}

void dsARRAY_SERIALIZER::ReadElements(void *array, RESIZE_FN resize, apSTREAM &stream, void *context) const {
  int32_t count = -1;
  apStreamRead(count, &stream);
  int64_t left = stream.GetSize() - stream.GetPosition();
  bool isRecord = element_->HasFlags(dsSERIALIZER_RECORD);
  bool plain = !isRecord && element_->HasFlags(dsSERIALIZER_PLAIN);
  // Every element costs its whole size in a bulk block and at least one bit
  // in a column; a count the data cannot hold is damage. Records whose
  // members are all left out cost nothing per element, so a modest count of
  // them is let through whatever the bytes.
  int64_t limit = plain ? left / (elementSize_ > 0 ? elementSize_ : 1) : 8 * left;
  if (isRecord && limit < 65536) limit = 65536;
  bool fits = count >= 0 && count <= limit && static_cast<int64_t>(count) * elementSize_ <= 0x7FFFFFFF;
  if (stream.HasError() || !fits) {
    if (!stream.HasError()) Refuse(stream, "count", count);
    stream.SetErrorFlags(apSTREAM_ERR_EOF);
    resize(array, 0);
    return;
  }
  uint8_t *elements = resize(array, count);
  if (!elements && count > 0) {
    Refuse(stream, "count", count);
    return;
  }

  if (!element_->HasFlags(dsSERIALIZER_RECORD)) {
    if (plain) {
      static_cast<const dsPLAIN_SERIALIZER *>(element_)->ReadArray(elements, count, stream);
    } else {
      uint8_t mode = kModeAll;
      apStreamRead(mode, &stream);
      ReadColumn(mode, elements, count, 0, element_, stream, context);
    }
    return;
  }

  const dsRECORD_SERIALIZER *record = AsRecord(element_);
  int32_t header = 0;
  apStreamRead(header, &stream);
  int32_t w = header & kHeaderSlotMask;
  // Slots this description does not know cannot be skipped: their sizes are
  // unknown.
  if (w > record->memberCount) {
    Refuse(stream, "member slots", w);
    resize(array, 0);
    return;
  }
  if (header & kHeaderVersion) {
    int16_t version = 0;
    apStreamRead(version, &stream);
    if (record->versionCallback) record->versionCallback(context, version);
  }

  if (count > 0) CallHook(record->beforeRead, elements, count, elementSize_, stream, context);

  if (header & kHeaderKeyed) {
    int16_t keyed = 0;
    apStreamRead(keyed, &stream);
    if (keyed < 0 || keyed > record->indexCount) {
      Refuse(stream, "keyed count", keyed);
      keyed = 0;
    }
    for (int32_t k = 0; k < keyed && !stream.HasError(); ++k) {
      int16_t position = -1;
      apStreamRead(position, &stream);
      uint8_t mode = kModeAbsent;
      apStreamRead(mode, &stream);
      if (position < 0 || position >= record->memberCount || !record->members[position].serializer) {
        Refuse(stream, "member position", position);
        break;
      }
      const dsRECORD_MEMBER &m = record->members[position];
      ReadColumn(mode, elements, count, m.offset, m.serializer, stream, context);
    }
  }

  for (int32_t i = 0; i < w && !stream.HasError(); ++i) {
    uint8_t mode = kModeAbsent;
    apStreamRead(mode, &stream);
    if (mode == kModeAbsent) continue;
    const dsRECORD_MEMBER &m = record->members[i];
    if (!m.serializer) {
      Refuse(stream, "member slot", i);
      break;
    }
    ReadColumn(mode, elements, count, m.offset, m.serializer, stream, context);
  }

  CallHook(record->afterRead, elements, count, elementSize_, stream, context);
}
