// Debug records: building, decoding, call-stack resolution and printing.
#include "kvl/runtime/debug/kvl_pdb.h"

#include <cstring>
#include <unordered_map>

#include "common/ap/log/ap_log.h"
#include "common/ds/ds_json.h"
#include "kvl/runtime/debug/kvl_pdb_block.pb.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_member.h"
#include "kvl/runtime/kvl_system.h"

uint32_t kvlPdbHash(const char *text) { return kvlIdHash(text ? text : ""); }

uint64_t kvlPdbFunctionId(const kvlFUNC_SIGNATURE *function) {
  if (!function) return 0;
  const kvlCLASS *owner = function->GetOwner();
  uint32_t id = kvlPdbHash(owner ? owner->GetName() : "") * 31u + kvlPdbHash(function->GetName());
  if (function->GetKind() == kvlFUNC_SIGNATURE::EVENT_HANDLER) {
    const int32_t pos = owner ? owner->FindEventHandlerPosition(function) : -1;
    const uint32_t b = pos < 0 ? 0xFFFFFFFFu : uint32_t(pos);
    const uint32_t t = b ^ (b >> 12) ^ (b >> 20);
    const uint32_t u = t ^ (t >> 4) ^ (t >> 7);
    id = id * 31u + u;
  }
  return uint64_t(id);
}

// ---------------------------------------------------------------------------
// Builder
// ---------------------------------------------------------------------------

namespace {

template <typename ENTRY, typename KEY>
int32_t LowerBound(const dsARRAY<ENTRY> &list, KEY key, KEY ENTRY::*field) {
  int32_t low = 0, high = list.Length();
  while (low < high) {
    const int32_t mid = (low + high) / 2;
    if (list[mid].*field < key) low = mid + 1;
    else high = mid;
  }
  return low;
}

int32_t KindOf(const kvlFUNC_SIGNATURE *function) {
  switch (function->GetKind()) {
    case kvlFUNC_SIGNATURE::EVENT_HANDLER: return PDB_FUNCTION_EVENT_HANDLER;
    case kvlFUNC_SIGNATURE::EVENT: return PDB_FUNCTION_EVENT;
    case kvlFUNC_SIGNATURE::FUNCTION: return PDB_FUNCTION_FUNCTION;
    default: return PDB_FUNCTION_OTHER;
  }
}

}  // namespace

kvlPDB_BUILDER::kvlPDB_BUILDER() : block(new PdbBlock) {}
kvlPDB_BUILDER::~kvlPDB_BUILDER() { delete block; }

void kvlPDB_BUILDER::NewBlock() {
  block->Clear();
  files.Clear();
  functions.Clear();
  classes.Clear();
  empty = true;
}

uint64_t kvlPDB_BUILDER::AddFile(const char *fileName) {
  if (!fileName) fileName = "";
  const uint64_t hash = kvlPdbHash(fileName);
  for (const FILE_ENTRY &f : files)
    if (std::strcmp(f.name.CStr(), fileName) == 0) return hash;
  files.Add(FILE_ENTRY{dsSTRING(fileName)});
  PdbFile *file = block->add_files();
  file->set_name_hash(hash);
  file->set_name(fileName);
  return hash;
}

PdbFunction *kvlPDB_BUILDER::FindFunction(const kvlFUNC_SIGNATURE *function) const {
  const int32_t at = LowerBound(functions, function, &FUNCTION_ENTRY::function);
  if (at >= functions.Length() || functions[at].function != function) return nullptr;
  return block->mutable_functions(functions[at].record);
}

PdbClass *kvlPDB_BUILDER::FindClass(const kvlCLASS *cls) const {
  const int32_t at = LowerBound(classes, cls, &CLASS_ENTRY::cls);
  if (at >= classes.Length() || classes[at].cls != cls) return nullptr;
  return block->mutable_classes(classes[at].record);
}

void kvlPDB_BUILDER::AddClass(const kvlCLASS *cls, const char *fileName, int32_t line) {
  if (!cls) return;
  empty = false;
  PdbClass *record = block->add_classes();
  record->set_name_hash(kvlPdbHash(cls->GetName()));
  record->set_name(cls->GetName());
  record->set_line(line);
  if (cls->GetParent()) record->set_parent_hash(kvlPdbHash(cls->GetParent()->GetName()));
  if (fileName) AddFile(fileName);
  const int32_t at = LowerBound(classes, cls, &CLASS_ENTRY::cls);
  if (at >= classes.Length() || classes[at].cls != cls)
    classes.Insert(at, CLASS_ENTRY{cls, block->classes_size() - 1});
}

void kvlPDB_BUILDER::AddClassVars(const kvlCLASS *cls) {
  PdbClass *record = FindClass(cls);
  if (!record) return;
  for (int32_t j = 0; j < cls->GetMemberCount(); ++j) {
    const kvlMEMBER *m = cls->GetMember(j);
    if (!m || !m->IsVarKind()) continue;
    PdbClassVar *var = record->add_vars();
    var->set_name(m->name.CStr());
    var->set_member_index(j);
  }
}

void kvlPDB_BUILDER::AddFunction(const kvlFUNC_SIGNATURE *function, const char *fileName, int32_t line,
                                 int32_t memberIndex) {
  if (!function) return;
  empty = false;
  PdbFunction *record = block->add_functions();
  record->set_id(kvlPdbFunctionId(function));
  record->set_name(function->GetName());
  const kvlCLASS *owner = function->GetOwner();
  record->set_class_hash(kvlPdbHash(owner ? owner->GetName() : ""));
  record->set_file_hash(AddFile(fileName ? fileName : kvlPDB_BUILTIN_FILE));
  record->set_line(fileName ? line : 0);
  record->set_kind(PdbFunctionKind(KindOf(function)));
  if (memberIndex != -1 && owner && (owner->GetFlags() & kvlCLASS_GLOBAL) == 0) record->set_member_index(memberIndex);
  PdbArg *self = record->add_args();
  self->set_name("this");
  self->set_index(0);
  if (const kvlFUNC_DECL *decl = function->GetDecl()) {
    for (int32_t i = 0; i < decl->args.Length(); ++i) {
      PdbArg *arg = record->add_args();
      arg->set_name(decl->args[i].name.CStr());
      arg->set_index(i + 1);
    }
  }
  const int32_t at = LowerBound(functions, function, &FUNCTION_ENTRY::function);
  if (at >= functions.Length() || functions[at].function != function)
    functions.Insert(at, FUNCTION_ENTRY{function, block->functions_size() - 1});
}

void kvlPDB_BUILDER::AddLine(const kvlFUNC_SIGNATURE *function, int32_t line, int32_t index) {
  PdbFunction *record = FindFunction(function);
  if (!record) return;
  const int32_t n = record->lines_size();
  if (n > 0 && record->lines(n - 1).first_instr() == uint32_t(index)) {
    record->mutable_lines(n - 1)->set_line(uint32_t(line));
    return;
  }
  PdbLine *entry = record->add_lines();
  entry->set_line(uint32_t(line));
  entry->set_first_instr(uint32_t(index));
}

void kvlPDB_BUILDER::AddLocal(const kvlFUNC_SIGNATURE *function, const char *name, int32_t slot, int32_t first,
                              int32_t end) {
  PdbFunction *record = FindFunction(function);
  if (!record) return;
  PdbLocal *local = record->add_locals();
  local->set_name(name ? name : "");
  local->set_slot(slot);
  local->set_first_instr(first);
  local->set_end_instr(end);
}

void kvlPDB_BUILDER::SetSourceCrc(uint32_t crc, const char *fileName) {
  for (int32_t i = 0; i < block->files_size(); ++i)
    if (!fileName || block->files(i).name() == fileName) block->mutable_files(i)->set_source_crc(crc);
}

bool kvlPDB_BUILDER::Serialize(dsARRAY<uint8_t> &out) const {
  out.Clear();
  if (empty) return false;
  const size_t size = block->ByteSizeLong();
  out.Resize(int32_t(size));
  return block->SerializeToArray(out.Begin(), int(size));
}

bool kvlPdbParseBlock(const kvlPDB_BLOCK *bytes, PdbBlock &out) {
  out.Clear();
  if (!bytes) return true;
  if (out.ParseFromArray(bytes->bytes.Begin(), bytes->bytes.Length())) return true;
  apLOG(apLOG_LEVEL_ERROR, "kvl/pdb", "Skipping a debug database block that does not decode (%d bytes)",
        int32_t(bytes->bytes.Length()));
  out.Clear();
  return false;
}

// ---------------------------------------------------------------------------
// Resolution
// ---------------------------------------------------------------------------

const char *kvlPdbStatusName(int32_t status) {
  switch (status) {
    case kvlPDB_SUCCESS: return "SUCCESS";
    case kvlPDB_PARSE_ERROR: return "PDB_PARSE_ERROR";
    case kvlPDB_CANNOT_RESOLVE: return "CANNOT_RESOLVE";
    default: return "UNKNOWN";
  }
}

kvlPDB_LOCATION kvlRESOLVED_CALLSTACK::FindLocation(const kvlFUNC_SIGNATURE *function, int32_t pc) const {
  for (const kvlRESOLVED_FRAME &f : frames)
    if (f.function == function && f.pc == pc) return f.location;
  return kvlPDB_LOCATION();
}

int32_t kvlPdbFindLine(const PdbFunction &record, int32_t pc) {
  const int32_t n = record.lines_size();
  if (n == 0) return record.has_line() ? record.line() : 0;
  for (int32_t j = 1; j < n; ++j)
    if (record.lines(j).first_instr() > uint32_t(pc)) return int32_t(record.lines(j - 1).line());
  return int32_t(record.lines(n - 1).line());
}

bool kvlPdbResolveCallStack(kvlPDB_READER *reader, const dsARRAY<kvlCALL_SITE> &frames,
                            kvlRESOLVED_CALLSTACK &result) {
  if (frames.IsEmpty()) return true;
  result.frames.Clear();
  // Frames waiting for a record, by identity; each keeps its own pc.
  std::unordered_multimap<uint64_t, int32_t> waiting;
  for (const kvlCALL_SITE &site : frames) {
    waiting.emplace(kvlPdbFunctionId(site.function), result.frames.Length());
    kvlRESOLVED_FRAME frame;
    frame.function = site.function;
    frame.pc = site.pc;
    result.frames.Add(frame);
  }
  if (!reader) return false;

  // File names by hash; a later record of a hash names it.
  std::unordered_map<uint64_t, dsSTRING> fileNames;
  PdbBlock block;
  bool sawBlock = false;
  reader->Restart();
  for (; !reader->AtEnd(); reader->Next()) {
    sawBlock = true;
    kvlPDB_BLOCK_REF bytes = reader->Current();
    if (!kvlPdbParseBlock(bytes.Get(), block)) continue;
    for (const PdbFile &f : block.files()) fileNames[f.name_hash()] = dsSTRING(f.name().c_str());
  }
  if (!sawBlock) {
    result.status = kvlPDB_PARSE_ERROR;
    return false;
  }
  dsARRAY<uint8_t> found;
  for (int32_t i = 0; i < result.frames.Length(); ++i) found.Add(uint8_t(0));
  reader->Restart();
  for (; !reader->AtEnd(); reader->Next()) {
    kvlPDB_BLOCK_REF bytes = reader->Current();
    if (!kvlPdbParseBlock(bytes.Get(), block)) continue;
    for (const PdbFunction &record : block.functions()) {
      auto range = waiting.equal_range(record.id());
      for (auto it = range.first; it != range.second; ++it) {
        kvlRESOLVED_FRAME &frame = result.frames[it->second];
        frame.location.line = kvlPdbFindLine(record, frame.pc);
        auto file = fileNames.find(record.file_hash());
        frame.location.file = file == fileNames.end() ? dsSTRING() : file->second;
        found[it->second] = 1;
      }
    }
  }
  int32_t status = kvlPDB_SUCCESS;
  for (int32_t i = 0; i < result.frames.Length(); ++i)
    if (!found[i] || result.frames[i].location.file.IsEmpty()) status = kvlPDB_CANNOT_RESOLVE;
  result.status = status;
  return status == kvlPDB_SUCCESS;
}

bool kvlPdbResolveFrame(kvlPDB_READER *reader, const kvlCALL_SITE &frame, kvlPDB_LOCATION &location,
                        int32_t *status) {
  dsARRAY<kvlCALL_SITE> frames;
  frames.Add(frame);
  kvlRESOLVED_CALLSTACK result;
  const bool ok = kvlPdbResolveCallStack(reader, frames, result);
  location = result.frames[0].location;
  if (status) *status = result.status;
  return ok;
}

// ---------------------------------------------------------------------------
// Printing
// ---------------------------------------------------------------------------

namespace {

const char *LangOf(const kvlFUNC_SIGNATURE *function) {
  return dynamic_cast<const kvlSCRIPT_FUNCTION *>(function) ? "kvl" : "c++";
}

const char *KindText(const kvlFUNC_SIGNATURE *function) {
  switch (function->GetKind()) {
    case kvlFUNC_SIGNATURE::FUNCTION:
    case kvlFUNC_SIGNATURE::NATIVE: return "func";
    case kvlFUNC_SIGNATURE::EVENT_HANDLER: return "evh";
    case kvlFUNC_SIGNATURE::EVENT: return "event";
    default: return "ERROR";
  }
}

const char *OwnerName(const kvlFUNC_SIGNATURE *function) {
  const kvlCLASS *owner = function->GetOwner();
  return owner ? owner->GetName() : "";
}

bool IsBuiltinFile(const dsSTRING &file) { return std::strcmp(file.CStr(), kvlPDB_BUILTIN_FILE) == 0; }

}  // namespace

dsSTRING kvlPdbFormatFrame(const kvlRESOLVED_FRAME &frame, int32_t status) {
  dsSTRING text = dsSTRING::Format("(%2s, %5s) %s.%s [%d]", LangOf(frame.function), KindText(frame.function),
                                   OwnerName(frame.function), frame.function->GetName(), frame.pc);
  if (frame.location.line >= 0) {
    if (IsBuiltinFile(frame.location.file)) return text;
    return dsSTRING::Format("%s # %s # %d", text.CStr(), frame.location.file.CStr(), frame.location.line);
  }
  return dsSTRING::Format("%s # %s", text.CStr(), kvlPdbStatusName(status));
}

dsARRAY<dsSTRING> kvlPdbFormatCallStack(const kvlRESOLVED_CALLSTACK &callstack) {
  dsARRAY<dsSTRING> lines;
  for (const kvlRESOLVED_FRAME &f : callstack.frames) lines.Add(kvlPdbFormatFrame(f, callstack.status));
  return lines;
}

dsARRAY<dsSTRING> kvlPdbFormatCallStackJson(const kvlRESOLVED_CALLSTACK &callstack) {
  dsARRAY<dsSTRING> lines;
  for (const kvlRESOLVED_FRAME &f : callstack.frames) {
    dsJSON object = dsJSON::MakeObject();
    object.Set("lang", dsJSON::MakeString(LangOf(f.function)));
    object.Set("type", dsJSON::MakeString(KindText(f.function)));
    object.Set("obj", dsJSON::MakeString(KindText(f.function)));
    const dsSTRING func = dsSTRING::Format("%s.%s", OwnerName(f.function), f.function->GetName());
    object.Set("func", dsJSON::MakeString(func.CStr()));
    object.Set("instrIdx", dsJSON::MakeInt(f.pc));
    if (f.location.line >= 0 && !IsBuiltinFile(f.location.file)) {
      object.Set("line", dsJSON::MakeInt(f.location.line));
      object.Set("file", dsJSON::MakeString(f.location.file.CStr()));
    }
    dsSTRING text;
    dsJSON::Dump(object, text, true, 3);
    lines.Add(text);
  }
  return lines;
}
