// The binary description table: reader, writer, the "bindsc" loader and the
// stream helpers of description records.
#include "engine/resources/desc/table/res_desc_table.h"

#include <unordered_map>

#include "common/ap/log/ap_log.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ds/ds_strid_stream.h"
#include "engine/resources/desc/library/res_desc_library.h"

namespace {

resDESC_TABLE *g_loading = nullptr;
resDESC_BINDING_BLOCK_READER g_bindingReader = nullptr;
resDESC_BINARY_LOAD_END g_loadEnd = nullptr;
resDESC_REGISTER_LOADER g_registrar = nullptr;

// The table being written: slot of every description met so far.
struct TABLE_WRITER {
  dsARRAY<const dsDESC *> slots;
  std::unordered_map<const dsDESC *, int32_t> index;

  int32_t SlotOf(const dsDESC *desc) {
    auto it = index.find(desc);
    if (it != index.end()) return it->second;
    int32_t slot = slots.Length();
    slots.Add(desc);
    index.emplace(desc, slot);
    return slot;
  }
};
TABLE_WRITER *g_writing = nullptr;

// Reading with the reasons of failure kept.
struct READER {
  apSTREAM &s;
  dsSTRING *error;
  bool failed = false;

  bool Fail(const char *format, ...) __attribute__((format(printf, 2, 3))) {
    if (failed) return false;
    failed = true;
    va_list args;
    va_start(args, format);
    dsSTRING text = dsSTRING::VFormat(format, args);
    va_end(args);
    if (error) *error = text;
    return false;
  }
  uint32_t U32() {
    uint32_t v = 0;
    apStreamRead(v, &s);
    return v;
  }
  int64_t Left() const { return s.GetSize() - s.GetPosition(); }
  bool Sentinel(const char *where) {
    uint32_t v = U32();
    if (s.HasError()) return Fail("data ends in %s", where);
    if (v != resDESC_SENTINEL) return Fail("sentinel mismatch in %s at offset %lld", where,
                                           static_cast<long long>(s.GetPosition() - 4));
    return true;
  }
  // A count of items of at least minBytes each must fit what is left.
  bool Count(uint32_t &n, int32_t minBytes, const char *what) {
    n = U32();
    if (s.HasError()) return Fail("data ends at the %s count", what);
    if (static_cast<int64_t>(n) * minBytes > Left())
      return Fail("%s count %u is larger than the data", what, n);
    return true;
  }
  bool Chunk(apSTREAM_CHUNK &chunk, uint16_t id, const char *what) {
    uint16_t got = s.ReadChunkHeader(&chunk);
    if (s.HasError()) return Fail("data ends at the %s chunk", what);
    if (got != id) return Fail("%s chunk has id %u, not %u", what, got, id);
    if (chunk.end < s.GetPosition() || chunk.end > s.GetSize())
      return Fail("%s chunk ends at %d, outside the data", what, chunk.end);
    return true;
  }
  bool Text(dsSTRING &out, const char *what) {
    if (!out.Read(s)) return Fail("bad %s text", what);
    return true;
  }
};

// The body of the table chunk.
bool ReadTableBody(READER &r, resDESC_TABLE &table) {
  uint32_t n = 0, libraries = 0;
  // Each slot has at least an object chunk header and a sentinel.
  if (!r.Count(n, apSTREAM_CHUNK_HEADER_BYTES + 4, "slot")) return false;
  table.slots.Resize(static_cast<int32_t>(n));
  for (auto &slot : table.slots) slot.Reset();
  dsARRAY<int32_t> classIndex;
  classIndex.Resize(static_cast<int32_t>(n), -1);
  if (!r.Count(libraries, apSTREAM_CHUNK_HEADER_BYTES + 8, "library")) return false;
  for (uint32_t l = 0; l < libraries; ++l) {
    apSTREAM_CHUNK chunk;
    if (!r.Chunk(chunk, resDESC_CHUNK_ENTRY, "library")) return false;
    if (!r.Sentinel("a library header")) return false;
    dsSTRING extension;
    if (!r.Text(extension, "library extension")) return false;
    auto *library = dynamic_cast<resDESC_LIBRARY *>(resFindManagerByExtension(resGetManagerRegistry(), extension.CStr()));
    if (!library) {
      r.s.SeekTo(chunk.end);
      continue;
    }
    uint32_t brands = 0;
    if (!r.Count(brands, 20, "brand")) return false;
    // Whatever happens, the records made so far become the library's.
    struct HANDOVER {
      resDESC_LIBRARY *library;
      dsARRAY<dsPROP_DESC *> list;
      ~HANDOVER() { library->SetResolved(list); }
    } handover{library, {}};
    dsARRAY<dsPROP_DESC *> &list = handover.list;
    for (uint32_t b = 0; b < brands; ++b) {
      dsSTRING name;
      if (!r.Text(name, "brand name")) return false;
      uint32_t parentPosition = r.U32();
      dsPROP_DESC *record = library->FindBrand(name.CStr());
      for (int32_t i = 0; i < list.Length() && !record; ++i)
        if (list[i]->name == name) record = list[i];
      if (!record) record = library->ResolveRegistered(name.CStr(), false);
      if (!record) {
        // Parents are written before their brands.
        if (parentPosition >= static_cast<uint32_t>(list.Length()))
          return r.Fail("brand '%s' names parent position %u of %d entries", name.CStr(), parentPosition,
                        list.Length());
        record = library->CreateBrand(name.CStr(), list[static_cast<int32_t>(parentPosition)]);
      }
      list.Add(record);
      uint32_t s = r.U32();
      if (r.s.HasError()) return r.Fail("data ends in brand '%s'", name.CStr());
      if (s >= n) return r.Fail("brand '%s' names slot %u of %u", name.CStr(), s, n);
      table.slots[static_cast<int32_t>(s)].Set(record->GetDefault());
      if (!r.Sentinel("a brand entry")) return false;
      uint32_t instances = 0;
      if (!r.Count(instances, 8, "instance")) return false;
      for (uint32_t i = 0; i < instances; ++i) {
        uint32_t t = r.U32();
        if (t >= n) return r.Fail("brand '%s' names instance slot %u of %u", name.CStr(), t, n);
        classIndex[static_cast<int32_t>(t)] = static_cast<int32_t>(s);
        if (!r.Sentinel("an instance entry")) return false;
      }
    }
  }
  if (!r.Sentinel("the end of the libraries")) return false;

  // Every owned description exists before any record is read, so a
  // reference may name a slot that comes later in the file.
  for (int32_t m = 0; m < static_cast<int32_t>(n); ++m) {
    if (table.slots[m] || classIndex[m] < 0) continue;
    dsDESC *of = table.slots[classIndex[m]].Get();
    dsPROP_DESC *record = of ? of->GetClassRecord() : nullptr;
    if (!record || !record->factory) return r.Fail("slot %d is an instance of slot %d, which has no class", m, classIndex[m]);
    table.slots[m] = record->CreateInstance(nullptr);
  }
  for (int32_t m = 0; m < static_cast<int32_t>(n); ++m) {
    apSTREAM_CHUNK chunk;
    if (!r.Chunk(chunk, resDESC_CHUNK_ENTRY, "object")) return false;
    dsDESC *object = table.slots[m].Get();
    if (!object) {
      r.s.SeekTo(chunk.end);
      continue;
    }
    object->tableIndex = m;
    if (!object->ReadBin(r.s) || r.s.HasError()) return r.Fail("slot %d (%s) does not read", m, object->GetTypeName());
    if (!r.Sentinel("an object")) return false;
  }
  return true;
}

// Writing chunk headers whose end is patched once known.
struct CHUNK_WRITER {
  apSTREAM &s;
  int64_t start;
  CHUNK_WRITER(apSTREAM &stream, uint16_t id) : s(stream), start(stream.GetPosition()) {
    int32_t end = -1;
    apStreamWrite(id, &s);
    apStreamWrite(end, &s);
  }
  void End() {
    int64_t here = s.GetPosition();
    s.SeekTo(start + 2);
    apStreamWrite(static_cast<int32_t>(here), &s);
    s.SeekTo(here);
  }
};

void WriteU32(apSTREAM &s, uint32_t v) { apStreamWrite(v, &s); }

}  // namespace

bool resLoadBinaryDescTable(resDESC_TABLE &table, apSTREAM &stream, dsSTRING *error) {
  READER r{stream, error};
  resDESC_TABLE *previous = g_loading;
  g_loading = &table;
  bool ok = false;
  apSTREAM_CHUNK chunk;
  if (r.Sentinel("the table header") && r.Chunk(chunk, resDESC_CHUNK_TABLE, "table")) {
    ok = ReadTableBody(r, table);
    if (!ok) stream.SeekTo(chunk.end);
    // The closing sentinel is checked even after a failed body, but the
    // body's reason is the one reported.
    READER closing{stream, ok ? error : nullptr};
    ok = closing.Sentinel("the table end") && ok;
  }
  g_loading = previous;
  if (!ok) apLOG(apLOG_LEVEL_ERROR, "game/desc", "Binary description table: %s", error ? error->CStr() : "damaged");
  return ok;
}

bool resWriteBinaryDescTable(apSTREAM &s, const dsARRAY<resDESC_LIBRARY *> &libraries, dsSTRING *error) {
  struct ENTRY {
    dsPROP_DESC *record;
    uint32_t parent;
    int32_t slot;
    dsARRAY<int32_t> instances;
  };
  struct LIBRARY_ENTRIES {
    resDESC_LIBRARY *library;
    dsARRAY<ENTRY> entries;
  };
  TABLE_WRITER writer;
  dsARRAY<LIBRARY_ENTRIES> all;
  std::unordered_map<const dsPROP_DESC *, std::pair<int32_t, int32_t>> entryOf;  // record -> library, entry
  for (resDESC_LIBRARY *library : libraries) {
    LIBRARY_ENTRIES &le = all.Add(LIBRARY_ENTRIES{library, {}});
    dsARRAY<dsPROP_DESC *> records;
    library->GetResolved(records);
    // Parents first: a record goes in once its parent is in (or is not the library's).
    dsARRAY<dsPROP_DESC *> pending = records;
    while (!pending.IsEmpty()) {
      int32_t before = pending.Length();
      for (int32_t i = 0; i < pending.Length();) {
        dsPROP_DESC *r = pending[i];
        auto parentIt = r->parent ? entryOf.find(r->parent) : entryOf.end();
        bool parentInLibrary = false;
        for (dsPROP_DESC *other : records) parentInLibrary = parentInLibrary || other == r->parent;
        if (parentInLibrary && parentIt == entryOf.end()) {
          ++i;
          continue;
        }
        ENTRY e{r, parentInLibrary ? static_cast<uint32_t>(parentIt->second.second) : 0xFFFFFFFFu, -1, {}};
        e.slot = r->GetDefault() ? writer.SlotOf(r->GetDefault()) : -1;
        entryOf[r] = {all.Length() - 1, le.entries.Length()};
        le.entries.Add(e);
        pending.RemoveAt(i);
      }
      if (pending.Length() == before) {
        if (error) *error = dsSTRING::Format("parent cycle at '%s'", pending[0]->name.CStr());
        return false;
      }
    }
  }
  // Records without data still get a slot, left empty in the file.
  for (LIBRARY_ENTRIES &le : all)
    for (ENTRY &e : le.entries)
      if (e.slot < 0) e.slot = writer.SlotOf(nullptr);
  // Discover every description reached through shared references.
  TABLE_WRITER *previous = g_writing;
  g_writing = &writer;
  for (int32_t m = 0; m < writer.slots.Length(); ++m) {
    if (!writer.slots[m]) continue;
    apMEM_STREAM scratch;
    scratch.Create(256, apSTREAM_WRITE);
    writer.slots[m]->WriteBin(scratch);
  }
  bool ok = true;
  for (int32_t m = 0; m < writer.slots.Length() && ok; ++m) {
    const dsDESC *d = writer.slots[m];
    if (!d) continue;
    auto it = entryOf.find(d->GetClassRecord());
    bool isEntryData = it != entryOf.end() && d->GetClassRecord()->GetDefault() == d;
    if (isEntryData) continue;
    if (it == entryOf.end()) {
      if (error) *error = dsSTRING::Format("slot %d (%s) has a class in none of the libraries", m, d->GetTypeName());
      ok = false;
      break;
    }
    all[it->second.first].entries[it->second.second].instances.Add(m);
  }
  if (ok) {
    WriteU32(s, resDESC_SENTINEL);
    CHUNK_WRITER table(s, resDESC_CHUNK_TABLE);
    WriteU32(s, static_cast<uint32_t>(writer.slots.Length()));
    WriteU32(s, static_cast<uint32_t>(all.Length()));
    for (LIBRARY_ENTRIES &le : all) {
      CHUNK_WRITER chunk(s, resDESC_CHUNK_ENTRY);
      WriteU32(s, resDESC_SENTINEL);
      le.library->GetExtension().Write(s);
      WriteU32(s, static_cast<uint32_t>(le.entries.Length()));
      for (ENTRY &e : le.entries) {
        e.record->name.Write(s);
        WriteU32(s, e.parent);
        WriteU32(s, static_cast<uint32_t>(e.slot));
        WriteU32(s, resDESC_SENTINEL);
        WriteU32(s, static_cast<uint32_t>(e.instances.Length()));
        for (int32_t t : e.instances) {
          WriteU32(s, static_cast<uint32_t>(t));
          WriteU32(s, resDESC_SENTINEL);
        }
      }
      chunk.End();
    }
    WriteU32(s, resDESC_SENTINEL);
    for (int32_t m = 0; m < writer.slots.Length(); ++m) {
      CHUNK_WRITER chunk(s, resDESC_CHUNK_ENTRY);
      if (writer.slots[m]) {
        writer.slots[m]->WriteBin(s);
        WriteU32(s, resDESC_SENTINEL);
      }
      chunk.End();
    }
    table.End();
    WriteU32(s, resDESC_SENTINEL);
    ok = !s.HasError();
    if (!ok && error) *error = "write failed";
  }
  g_writing = previous;
  if (!ok) apLOG(apLOG_LEVEL_ERROR, "game/desc", "Can't write the binary description table: %s",
                 error ? error->CStr() : "");
  return ok;
}

// ---------------------------------------------------------------------------
// The "bindsc" file and the hooks
// ---------------------------------------------------------------------------

namespace {

// The binding block when no script binding reads it: checked and skipped.
bool SkipBindingBlock(apSTREAM &stream) {
  READER r{stream, nullptr};
  uint32_t classes = 0;
  if (!r.Count(classes, 12, "binding class")) return false;
  for (uint32_t c = 0; c < classes; ++c) {
    dsSTRING name;
    if (!r.Text(name, "binding class")) return false;
    for (int32_t list = 0; list < 2; ++list) {
      uint32_t count = 0;
      if (!r.Count(count, 4, "binding value")) return false;
      stream.Seek(static_cast<int64_t>(count) * 4, 0);
    }
  }
  return !stream.HasError();
}

}  // namespace

bool resBindscLoad(apSTREAM &stream) {
  resDESC_BINDING_BLOCK_READER reader = g_bindingReader ? g_bindingReader : SkipBindingBlock;
  dsSTRING error;
  bool ok = reader(stream);
  if (!ok) error = "damaged script binding block";
  if (ok) {
    resDESC_TABLE table;
    ok = resLoadBinaryDescTable(table, stream, &error);
  }
  if (g_loadEnd) g_loadEnd();
  if (!ok) apLOG(apLOG_LEVEL_ERROR, "game/desc", "Failed to load binary desc lsa: %s", error.CStr());
  return ok;
}

bool resBindscWrite(apSTREAM &stream, const dsARRAY<resDESC_LIBRARY *> &libraries) {
  WriteU32(stream, 0);  // no script-bound classes
  return resWriteBinaryDescTable(stream, libraries, nullptr);
}

void resDescSetBindingBlockReader(resDESC_BINDING_BLOCK_READER reader) { g_bindingReader = reader; }
void resDescSetBinaryLoadEndHook(resDESC_BINARY_LOAD_END hook) { g_loadEnd = hook; }
void resDescSetLoaderRegistrar(resDESC_REGISTER_LOADER registrar) { g_registrar = registrar; }

bool resDescRegisterLoaders() {
  if (!g_registrar) return false;
  return g_registrar("bindsc", resBindscLoad);
}

// ---------------------------------------------------------------------------
// Stream helpers
// ---------------------------------------------------------------------------

bool dsReadSharedRef(apREF_PTR<dsDESC> &field, apSTREAM &stream) {
  uint32_t i = 0;
  apStreamRead(i, &stream);
  if (stream.HasError()) return false;
  if (i == 0xFFFFFFFFu) {
    field.Reset();
    return true;
  }
  if (!g_loading || i >= static_cast<uint32_t>(g_loading->slots.Length())) {
    apLOG(apLOG_LEVEL_ERROR, "game/desc", "Description reference %u is outside the table (%d slots)", i,
          g_loading ? g_loading->slots.Length() : 0);
    return false;
  }
  field = g_loading->slots[static_cast<int32_t>(i)];
  return true;
}

void dsWriteSharedRef(const dsDESC *desc, apSTREAM &stream) {
  uint32_t i = 0xFFFFFFFFu;
  if (desc && g_writing) i = static_cast<uint32_t>(g_writing->SlotOf(desc));
  apStreamWrite(i, &stream);
}

bool dsReadStrIdText(dsSTRID &field, apSTREAM &stream) {
  field = dsReadStrId(stream);
  return !stream.HasError();
}

void dsWriteStrIdText(const dsSTRID &field, apSTREAM &stream) { dsWriteCStr(stream, field.CStr()); }

bool dsReadStrIdArray(dsARRAY<dsSTRID> &field, apSTREAM &stream) {
  uint32_t n = 0;
  apStreamRead(n, &stream);
  if (stream.HasError() || static_cast<int64_t>(n) * 4 > stream.GetSize() - stream.GetPosition()) {
    stream.SetErrorFlags(apSTREAM_ERR_EOF);
    return false;
  }
  field.Resize(static_cast<int32_t>(n));
  for (uint32_t i = 0; i < n; ++i) field[static_cast<int32_t>(i)] = dsReadStrId(stream);
  return !stream.HasError();
}

void dsWriteStrIdArray(const dsARRAY<dsSTRID> &field, apSTREAM &stream) {
  apStreamWrite(static_cast<uint32_t>(field.Length()), &stream);
  for (const dsSTRID &id : field) dsWriteCStr(stream, id.CStr());
}

bool dsReadRandomPick(dsRANDOM_CYCLE &field, apSTREAM &stream) {
  uint32_t n = 0;
  apStreamRead(n, &stream);
  if (stream.HasError()) return false;
  dsRANDOM_CYCLE::Init(field, n > 0x7FFFFFFFu ? 0 : static_cast<int32_t>(n));
  return true;
}

void dsWriteRandomPick(const dsRANDOM_CYCLE &field, apSTREAM &stream) {
  apStreamWrite(static_cast<uint32_t>(field.lastIndex + 1), &stream);
}

bool dsReadColorCurveField(dsDESC_COLOR_CURVE_PTR &field, apSTREAM &stream) {
  dsDESC_COLOR_CURVE *holder = field.Get();
  if (holder) holder->AddRef();
  bool ok = m3dReadColorCurve(holder, stream);
  field = dsDESC_COLOR_CURVE_PTR::Adopt(holder);
  return ok;
}

void dsWriteColorCurveField(const dsDESC_COLOR_CURVE_PTR &field, apSTREAM &stream) {
  m3dWriteColorCurve(field.Get(), stream);
}
