// The bundle header is a description record: the field table of one field
// (the item list) with the magic written where a table's version goes and
// the bundle's version where its type id goes; the item list is a record
// array of {name, size}. Sizes and the item count come from the file, so
// every item must lie inside the stream before any is handed out.
#include "engine/resources/loading/bundle/res_bundle_reader.h"

#include <cstddef>
#include <cstring>

#include "common/ap/log/ap_log.h"
#include "common/ap/streams/ap_range_stream.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ds/ds_array_serialization.h"
#include "common/ds/ds_desc_field_table.h"
#include "engine/resources/loading/registry/res_loader.h"
#include "engine/resources/loading/registry/res_loader_registry.h"
#include "engine/resources/loading/res_resource_header.h"

namespace {

// One item alone (outside the item list) travels as its two members in order.
class ITEM_RECORD final : public dsRECORD_SERIALIZER {
public:
  bool IsSet(const void *) const override { return true; }
  void Write(const void *value, apSTREAM &stream, void *context = nullptr) const override {
    for (int32_t i = 0; i < memberCount; ++i)
      members[i].serializer->Write(static_cast<const uint8_t *>(value) + members[i].offset, stream, context);
  }
  void Read(void *value, apSTREAM &stream, void *context = nullptr) const override {
    for (int32_t i = 0; i < memberCount; ++i)
      members[i].serializer->Read(static_cast<uint8_t *>(value) + members[i].offset, stream, context);
  }
};

struct ITEM_RECORD_SERIALIZER {
  dsRECORD_MEMBER members[2];
  ITEM_RECORD record;
  dsTYPED_ARRAY_SERIALIZER<resBUNDLE_ITEM> array{&record};
  dsDESC_FIELD_TABLE header;

  ITEM_RECORD_SERIALIZER() {
    members[0] = {dsGetValueSerializer<dsSTRING>(), static_cast<int32_t>(offsetof(resBUNDLE_ITEM, name)), -1};
    members[1] = {dsGetValueSerializer<int32_t>(), static_cast<int32_t>(offsetof(resBUNDLE_ITEM, size)), -1};
    record.members = members;
    record.memberCount = 2;
    header.version = resBUNDLE_MAGIC;
    header.typeId = resBUNDLE_VERSION;
    header.AddField(&array, 0);
    dsDescFinalizeFields(header);
  }
};

// Built on first use; the statics' initialisation is thread-safe.
const ITEM_RECORD_SERIALIZER &Serializers() {
  static const ITEM_RECORD_SERIALIZER *s = new ITEM_RECORD_SERIALIZER();
  return *s;
}

}  // namespace

void resWriteBundleHeader(const dsARRAY<resBUNDLE_ITEM> &items, apSTREAM &stream) {
  Serializers().header.Write(&items, stream, nullptr);
}

bool resBUNDLE_READER::Open(apSTREAM *stream) {
  current_ = -1;
  stream_ = nullptr;
  items_.Clear();
  if (!stream) return false;
  // The field table reads the magic without looking at it: check it first.
  int64_t start = stream->GetPosition();
  uint32_t magic = 0;
  apStreamRead(magic, stream);
  if (stream->HasError() || magic != resBUNDLE_MAGIC) return false;
  stream->SeekTo(start);
  dsARRAY<resBUNDLE_ITEM> items;
  Serializers().header.Read(&items, *stream, nullptr);
  if (stream->HasError() || items.Length() == 0) return false;
  uint64_t offset = static_cast<uint64_t>(stream->GetPosition());
  for (resBUNDLE_ITEM &item : items) {
    if (item.size < 0) return false;
    item.offset = offset;
    offset += static_cast<uint64_t>(item.size);
  }
  if (offset > static_cast<uint64_t>(stream->GetSize())) {
    apLOG(apLOG_LEVEL_ERROR, "res/loading/bundle", "bundle '%s' lists items past its end (%llu of %lld bytes)",
          stream->GetName(), static_cast<unsigned long long>(offset), static_cast<long long>(stream->GetSize()));
    return false;
  }
  items_ = items;
  stream_ = stream;
  current_ = 0;
  return true;
}

bool resBUNDLE_READER::Next(std::unique_ptr<apSTREAM> &out) {
  if (!stream_ || current_ < 0 || current_ >= items_.Length()) return false;
  const resBUNDLE_ITEM &item = items_[current_];
  if (static_cast<uint64_t>(stream_->GetPosition()) != item.offset) {
    apLOG(apLOG_LEVEL_WARNING, "res/loading/bundle",
          "partial reading of the bundle detected, skipping to next item in bundle");
    stream_->SeekTo(static_cast<int64_t>(item.offset));
  }
  out.reset(new apRANGE_STREAM(stream_, static_cast<int64_t>(item.offset),
                               static_cast<int64_t>(item.offset) + item.size, item.name.CStr()));
  if (++current_ >= items_.Length()) {
    current_ = -1;
    stream_ = nullptr;
  }
  return true;
}

bool resBUNDLE_READER::NextIfName(const char *name, std::unique_ptr<apSTREAM> &out) {
  if (!stream_ || current_ < 0 || !name) return false;
  const dsSTRING &current = items_[current_].name;
  if (static_cast<size_t>(current.Length()) != std::strlen(name) || std::memcmp(current.CStr(), name, current.Length()) != 0)
    return false;
  return Next(out);
}

int32_t resBUNDLE_LOADER::LoadItems(const resLOAD_CONTEXT &, apSTREAM *stream, resSERVICE_SET *services) {
  resBUNDLE_READER reader;
  if (!reader.Open(stream)) return 0;
  resLOADER_REGISTRY &registry = resLOADER_REGISTRY::Get();
  std::unique_ptr<apSTREAM> item;
  while (true) {
    int32_t index = reader.CurrentIndex();
    if (index < 0) break;
    dsSTRING name = reader.Items()[index].name;
    if (!reader.Next(item)) break;
    resRESOURCE header;
    ReadItemHeader(item.get(), header);
    if (registry.Load(header, item.get(), name, services) != 0)
      apLOG(apLOG_LEVEL_CRITICAL, "res/loading", "Failed to load bundle resource '%s' : %s", name.CStr(),
            registry.GetLastErrorMessage().CStr());
  }
  return 0;
}
