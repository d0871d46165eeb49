// Building record serializers.
#include "engine/resources/desc/serialize/ds_value_serializers.h"

#include "common/ap/log/ap_log.h"
#include "common/ap/streams/ap_stream_typed.h"

void dsSTRUCT_RECORD_SERIALIZER::AddField(const dsVALUE_SERIALIZER *serializer, int32_t offset, int32_t key) {
  fields_.Add(dsRECORD_MEMBER{serializer, offset, key});
  single_.AddField(serializer, offset, key);
}

void dsSTRUCT_RECORD_SERIALIZER::Finish() {
  // Keyed members by ascending key, as the keyed section lists them.
  keyed_.Clear();
  for (int32_t i = 0; i < fields_.Length(); ++i) {
    if (fields_[i].key == -1) continue;
    int32_t at = keyed_.Length();
    while (at > 0 && fields_[keyed_[at - 1]].key > fields_[i].key) --at;
    keyed_.Insert(at, i);
  }
  members = fields_.Begin();
  memberCount = fields_.Length();
  indexList = keyed_.Begin();
  indexCount = keyed_.Length();
  // A record whose every written field is optional is optional itself.
  bool allOptional = memberCount > 0;
  for (const dsRECORD_MEMBER &m : fields_) {
    if (m.serializer && !m.serializer->HasFlags(dsSERIALIZER_NEVER_WRITTEN) &&
        !m.serializer->HasFlags(dsSERIALIZER_OPTIONAL))
      allOptional = false;
  }
  if (allOptional) flags_ |= dsSERIALIZER_OPTIONAL;
  dsDescFinalizeFields(single_);
}

// ---------------------------------------------------------------------------
// Chunk arrays
// ---------------------------------------------------------------------------

namespace {

constexpr uint16_t kArrayChunkId = 0;
constexpr uint16_t kArrayEndChunkId = 0xFFFF;

bool RefuseChunk(apSTREAM &stream, const char *what) {
  if (!stream.HasError())
    apLOG(apLOG_LEVEL_ERROR, "engine/resources", "'%s': damaged chunk array (%s) at position %lld", stream.GetName(),
          what, static_cast<long long>(stream.GetPosition()));
  stream.SetErrorFlags(apSTREAM_ERR_EOF);
  return false;
}

}  // namespace

void dsCHUNK_ARRAY_SERIALIZER_BASE::WriteElements(const uint8_t *elements, int32_t count, apSTREAM &stream) const {
  {
    apCHUNK_STREAM chunk;
    stream.BeginSubStream(kArrayChunkId, &chunk);
    apStreamWrite(static_cast<uint32_t>(count), &chunk);
    for (int32_t i = 0; i < count; ++i) {
      apREF_PTR_ARRAY context;
      element_->Write(elements + static_cast<int64_t>(i) * elementSize_, chunk, &context);
    }
    stream.EndSubStream(&chunk);
  }
  apSTREAM_CHUNK end;
  stream.BeginChunk(kArrayEndChunkId, &end);
  stream.EndChunk(&end);
}

void dsCHUNK_ARRAY_SERIALIZER_BASE::ReadElements(void *array, RESIZE_FN resize, apSTREAM &stream) const {
  apCHUNK_STREAM chunk;
  if (!stream.OpenSubStream(&chunk)) {
    resize(array, 0);
    RefuseChunk(stream, "no chunk");
    return;
  }
  apSTREAM_CHUNK record = chunk.GetRecord();
  uint32_t count = 0;
  apStreamRead(count, &chunk);
  // Every element takes at least one byte of the chunk.
  bool ok = !chunk.HasError() && static_cast<int64_t>(count) <= chunk.GetSize() - chunk.GetPosition();
  uint8_t *elements = ok ? resize(array, static_cast<int32_t>(count)) : nullptr;
  for (uint32_t i = 0; ok && i < count; ++i) {
    apREF_PTR_ARRAY context;
    element_->Read(elements + static_cast<int64_t>(i) * elementSize_, chunk, &context);
    ok = !chunk.HasError();
  }
  stream.EndSubStream(&chunk);
  if (!ok) {
    resize(array, 0);
    RefuseChunk(stream, "count or element");
    return;
  }
  stream.SkipChunk(&record);
  // The empty end chunk the writer puts after the array.
  if (stream.GetSize() - stream.GetPosition() < apSTREAM_CHUNK_HEADER_BYTES) return;
  apSTREAM_CHUNK end;
  if (stream.ReadChunkHeader(&end) != kArrayEndChunkId || end.end != end.start + apSTREAM_CHUNK_HEADER_BYTES)
    stream.SeekTo(end.start);
}
