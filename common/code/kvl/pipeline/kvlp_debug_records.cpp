// The debug records of a compiled batch: each function's declaration, line
// table and local live ranges, each class with its variables, written as one
// block to the live system's debug database when the batch is committed.
#include "kvl/pipeline/kvlp_compiler.h"
#include "kvl/runtime/debug/kvl_pdb.h"
#include "kvl/runtime/kvl_member.h"

void kvlCOMPILE_CONTEXT::RecordDebugFunction(const PENDING_BODY &body, kvlSCRIPT_FUNCTION *target,
                                             const kvlFUNC_BUILDER &builder) {
  if (!target) return;
  if (!debugRecords) debugRecords = new kvlPDB_BUILDER;
  const char *file = body.function->position.name ? body.function->position.name : "";
  debugRecords->AddFunction(target, file, body.function->position.line, -1);
  for (const kvlDEBUG_LINE &l : builder.debugLines) debugRecords->AddLine(target, l.line, l.index);
  for (const kvlDEBUG_LOCAL &l : builder.debugLocals)
    debugRecords->AddLocal(target, l.name.CStr(), l.offset, l.first, l.end);
  if (body.image) debugRecords->SetSourceCrc(body.image->crc, file);
}

void kvlCOMPILE_CONTEXT::StoreDebugRecords(bool committed) {
  if (!debugRecords) return;
  if (!committed) {
    delete debugRecords;
    debugRecords = nullptr;
    return;
  }
  for (const DECL_INFO &i : infos) {
    if (!i.runtime || !i.decl) continue;
    debugRecords->AddClass(i.runtime, i.decl->position.name, i.decl->position.line);
    debugRecords->AddClassVars(i.runtime);
  }
  dsARRAY<uint8_t> bytes;
  if (live && live->GetCurrentDebugDb() && debugRecords->Serialize(bytes)) live->WriteDebugBlock(bytes);
  delete debugRecords;
  debugRecords = nullptr;
}
