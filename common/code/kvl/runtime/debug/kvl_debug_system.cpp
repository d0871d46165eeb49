// The script system's side of the debug databases: attaching a database
// file, writing the built-in classes' block and the compiled modules'
// blocks, reading every attached database, and placing a runtime error at
// its source line.
#include <cstring>

#include "common/ap/log/ap_log.h"
#include "common/ap/os/ap_os_file.h"
#include "common/ap/paths/ap_path.h"
#include "common/ap/threads/ap_thread.h"
#include "kvl/runtime/config/kvl_cfg_vars.h"
#include "kvl/runtime/debug/kvl_pdb.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_member.h"
#include "kvl/runtime/kvl_system.h"

namespace {

// A database file of this run.
class kvlPDB_DATABASE final : public kvlDEBUG_DB {
public:
  explicit kvlPDB_DATABASE(const char *path)
      : source(kvlPDB_REF<kvlPDB_FILE_SOURCE>::Adopt(new kvlPDB_FILE_SOURCE(path))) {}
  kvlPDB_SOURCE *GetSource() const override { return source.Get(); }

private:
  kvlPDB_REF<kvlPDB_FILE_SOURCE> source;
};

dsSTRING JoinPath(const char *directory, const char *name) {
  if (!directory || !*directory) return dsSTRING(name);
  const size_t n = std::strlen(directory);
  const char last = directory[n - 1];
  if (last == '/' || last == '\\') return dsSTRING::Format("%s%s", directory, name);
  return dsSTRING::Format("%s/%s", directory, name);
}

void AddClassRecords(kvlPDB_BUILDER &builder, const kvlCLASS *cls) {
  if (!cls) return;
  builder.AddClass(cls, kvlPDB_BUILTIN_FILE, 0);
  builder.AddClassVars(cls);
  for (int32_t j = 0; j < cls->GetMemberCount(); ++j) {
    const kvlMEMBER *m = cls->GetMember(j);
    if (m && m->IsFunctionKind() && !m->IsInherited() && m->GetFunction())
      builder.AddFunction(m->GetFunction(), nullptr, 0, -1);
  }
}

}  // namespace

bool kvlSYSTEM::AttachDebugDb(const char *directory) {
  // The name is the run's (local time and process id); a second database in
  // the same second gets a counter instead of emptying the first one.
  const dsSTRING unique = dsMakeUniqueFileName("kvl", "spdb");
  const char *dot = std::strrchr(unique.CStr(), '.');
  const dsSTRING stem(unique.CStr(), dot ? int32_t(dot - unique.CStr()) : unique.Length());
  dsSTRING name = unique;
  dsSTRING path = JoinPath(directory, name.CStr());
  for (int32_t n = 2; osFileExists(path.CStr()); ++n) {
    name = dsSTRING::Format("%s_%d.spdb", stem.CStr(), n);
    path = JoinPath(directory, name.CStr());
  }
  if (path.Length() > 259) {
    apLOG(apLOG_LEVEL_ERROR, "kvl/pdb", "Debug database path too long: %s", path.CStr());
    return false;
  }
  kvlPDB_DATABASE *db = new kvlPDB_DATABASE(path.CStr());
  if (!db->GetSource()->Reset()) {
    apLOG(apLOG_LEVEL_ERROR, "kvl/pdb", "Can't create the debug database %s", path.CStr());
    db->Release();
    return false;
  }
  SetDebugDbName(name.CStr());
  AttachDebugDb(db);
  db->Release();
  SyncDebugDb();
  return true;
}

kvlDEBUG_DB *kvlOpenDebugDbFile(const char *path) { return new kvlPDB_DATABASE(path ? path : ""); }

void kvlSYSTEM::AddDebugDb(kvlDEBUG_DB *db, bool read) {
  if (!db) return;
  db->AddRef();
  debugDbs.Add(db);
  if (!read || !db->GetSource()) return;
  kvlPDB_READER_REF reader = db->GetSource()->OpenReader();
  for (; !reader->AtEnd(); reader->Next()) {
    kvlPDB_BLOCK_REF block = reader->Current();
    CallDebugBlockCallback(block->bytes.Begin(), block->bytes.Length());
  }
  NotifyModulesChanged();
}

void kvlSYSTEM::SyncDebugDb() {
  if (debugDbSynced || !currentDebugDb || !currentDebugDb->GetSource()) return;
  kvlPDB_BUILDER builder;
  for (kvlCLASS *cls : builtinClasses) AddClassRecords(builder, cls);
  dsARRAY<uint8_t> bytes;
  builder.Serialize(bytes);
  kvlPDB_BLOCK *block = new kvlPDB_BLOCK;
  block->bytes = bytes;
  kvlPDB_WRITER_REF writer = currentDebugDb->GetSource()->OpenWriter();
  if (!writer->WriteBlock(block))
    apLOG(apLOG_LEVEL_ERROR, "kvl/pdb", "%s", "Can't write the built-in block to the debug database");
  block->Release();
  CallDebugBlockCallback(bytes.Begin(), bytes.Length());
  debugDbSynced = 1;
}

bool kvlSYSTEM::WriteDebugBlock(const dsARRAY<uint8_t> &bytes, bool holdsBuiltin) {
  if (!currentDebugDb || !currentDebugDb->GetSource()) return false;
  if (holdsBuiltin) debugDbSynced = 1;
  SyncDebugDb();
  kvlPDB_BLOCK *block = new kvlPDB_BLOCK;
  block->bytes = bytes;
  kvlPDB_WRITER_REF writer = currentDebugDb->GetSource()->OpenWriter();
  const bool written = writer->WriteBlock(block);
  block->Release();
  if (!written) apLOG(apLOG_LEVEL_ERROR, "kvl/pdb", "%s", "Can't append a block to the debug database");
  CallDebugBlockCallback(bytes.Begin(), bytes.Length());
  return written;
}

kvlPDB_READER_REF kvlSYSTEM::OpenDebugReader() const {
  dsARRAY<kvlPDB_PROVIDER *> sources;
  for (kvlDEBUG_DB *db : debugDbs)
    if (db->GetSource()) sources.Add(db->GetSource());
  if (sources.IsEmpty()) return kvlPDB_READER_REF();
  return kvlPDB_READER_REF::Adopt(new kvlPDB_MEMORY_READER(sources));
}

dsSTRING kvlSYSTEM::FormatError(const char *message) const {
  const kvlCONTEXT *context = GetCurrentContext();
  const kvlFRAME *frame = context ? context->GetCurrentFrame() : nullptr;
  if (!frame || !frame->function) return dsSTRING(message);
  kvlPDB_READER_REF reader = OpenDebugReader();
  if (!reader.IsNull()) {
    kvlPDB_LOCATION location;
    kvlPdbResolveFrame(reader.Get(), kvlCALL_SITE{frame->function, frame->pc}, location);
    if (location.line >= 0 && !location.file.IsEmpty())
      return dsSTRING::Format("%s (%d) {%s} : %s", location.file.CStr(), location.line, frame->function->GetName(),
                              message);
  }
  return dsSTRING::Format("{%s} : %s", frame->function->GetName(), message);
}

bool kvlSYSTEM::IsOwnerThread() const { return ownerThread == osGetCurrentThreadId(); }

bool kvlAttachConfiguredDebugDb(kvlSYSTEM &system) {
  if (!kvlCfgVars::KVL_Compiler_DebugInfo_Enabled.Get()) return false;
  if (!system.AttachDebugDb(kvlCfgVars::KVL_Compiler_DebugInfo_OutputDirectory.CStr())) return false;
  system.SetWriteDebugDb(true);
  return true;
}
