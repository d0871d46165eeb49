// The load command record: its text, its dumps and its stored form.
#include "engine/resources/loading/cmdlist/res_load_cmd.h"

#include <algorithm>

#include "common/ap/log/ap_log.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ds/ds_strid_stream.h"

namespace {

const char *const kOpcodeNames[resLOAD_OPCODE_COUNT] = {"NOP",      "SYNC", "LOAD_TAG",  "LOAD_PRE",
                                                         "LOAD_POST", "START", "END",     "EXEC_FUNC",
                                                         "ALLOC_RESOURCE", "LOAD_RESOURCE"};

// The smallest stored command: opcode, two empty counts.
constexpr int64_t kMinCommandBytes = 1 + 4 + 4;

void WriteLine(apSTREAM *stream, const dsSTRING &line) { stream->Write(line.CStr(), line.Length()); }

bool ReadCount(apSTREAM *stream, int64_t bytesPerItem, int32_t &count) {
  apStreamRead(count, stream);
  if (stream->HasError()) return false;
  int64_t left = stream->GetSize() - stream->GetPosition();
  return count >= 0 && int64_t(count) * bytesPerItem <= left;
}

}  // namespace

const char *const resLOAD_CMD_LIST_CSV_NAME = "LoadCmdList.csv";
const char *const resLOAD_CMD_LIST_TEXT_NAME = "LoadCmdList.txt";

const char *resLoadOpcodeName(int32_t opcode) {
  return opcode >= 0 && opcode < resLOAD_OPCODE_COUNT ? kOpcodeNames[opcode] : "?";
}

void resLOAD_CMD_ARG::AppendTo(dsSTRING &out) const {
  if (kind == resLOAD_ARG_INT) out += dsSTRING::Format("%d", value);
  else if (kind == resLOAD_ARG_TEXT) out += text.CStr();
}

dsSTRING resLOAD_CMD::ToString() const {
  dsSTRING out(resLoadOpcodeName(opcode));
  for (const resLOAD_CMD_ARG &a : args) {
    if (a.kind == resLOAD_ARG_INT) out += dsSTRING::Format(" %d", a.value);
    else if (a.kind == resLOAD_ARG_TEXT) out += dsSTRING::Format(" \"%s\"", a.text.CStr());
  }
  if (parents.Length() > 0) {
    dsARRAY<int32_t> sorted = parents;
    std::sort(sorted.begin(), sorted.end());
    dsSTRING list("[");
    for (int32_t i = 0; i < sorted.Length() && i < 10; ++i) list += dsSTRING::Format(i ? ", %d" : "%d", sorted[i]);
    if (sorted.Length() > 10) list += ", ...";
    list += "]";
    out += dsSTRING::Format(" // parents: %s", list.CStr());
  }
  return out;
}

void resDumpLoadCmdListCsv(const resLOAD_CMD_LIST &list, apSTREAM *stream) {
  WriteLine(stream, dsSTRING("tag_type,tag_name,loader\n"));
  for (const resLOAD_CMD &c : list) {
    dsSTRING line(resLoadOpcodeName(c.opcode));
    for (const resLOAD_CMD_ARG &a : c.args) {
      line += ",";
      a.AppendTo(line);
    }
    line += "\n";
    WriteLine(stream, line);
  }
}

void resDumpLoadCmdListText(const resLOAD_CMD_LIST &list, apSTREAM *stream) {
  int32_t depth = 0;
  for (const resLOAD_CMD &c : list) {
    if (c.opcode == resLOAD_POST && depth > 0) --depth;
    dsSTRING line;
    for (int32_t i = 0; i < depth; ++i) line += "   ";
    line += dsSTRING::Format("%-10s", resLoadOpcodeName(c.opcode));
    for (const resLOAD_CMD_ARG &a : c.args) {
      line += " ";
      a.AppendTo(line);
    }
    line += "\n";
    WriteLine(stream, line);
    if (c.opcode == resLOAD_PRE) ++depth;
  }
}

void resDumpLoadCmdList(const resLOAD_CMD_LIST &list) { (void)list; }

bool resWriteLoadCmdList(const resLOAD_CMD_LIST &list, apSTREAM *stream) {
  apStreamWrite(int32_t(list.Length()), stream);
  for (const resLOAD_CMD &c : list) {
    if (c.opcode < 0 || c.opcode >= resLOAD_OPCODE_COUNT) {
      apLOG(apLOG_LEVEL_ERROR, "res/loading", "Load command with opcode %d can't be stored", c.opcode);
      return false;
    }
    apStreamWrite(uint8_t(c.opcode), stream);
    apStreamWrite(int32_t(c.args.Length()), stream);
    for (const resLOAD_CMD_ARG &a : c.args) {
      apStreamWrite(uint8_t(a.kind), stream);
      if (a.kind == resLOAD_ARG_INT) apStreamWrite(a.value, stream);
      else if (a.kind == resLOAD_ARG_TEXT) dsWriteCStr(*stream, a.text.CStr());
    }
    apStreamWrite(int32_t(c.parents.Length()), stream);
    for (int32_t p : c.parents) apStreamWrite(p, stream);
  }
  return !stream->HasError();
}

bool resReadLoadCmdList(apSTREAM *stream, resLOAD_CMD_LIST &list) {
  list.Free();
  int32_t count = 0;
  bool ok = ReadCount(stream, kMinCommandBytes, count);
  if (ok) list.Reserve(count);
  for (int32_t i = 0; ok && i < count; ++i) {
    resLOAD_CMD c;
    uint8_t opcode = 0;
    apStreamRead(opcode, stream);
    // An opcode beyond the table reads as is: the runner makes no task for it.
    c.opcode = opcode;
    int32_t n = 0;
    ok = !stream->HasError() && ReadCount(stream, 1, n);
    for (int32_t k = 0; ok && k < n; ++k) {
      resLOAD_CMD_ARG a;
      uint8_t kind = 0;
      apStreamRead(kind, stream);
      a.kind = kind;
      if (kind == resLOAD_ARG_INT) apStreamRead(a.value, stream);
      else if (kind == resLOAD_ARG_TEXT) a.text = dsReadStrId(*stream);
      ok = !stream->HasError();
      c.args.Add(a);
    }
    ok = ok && ReadCount(stream, 4, n);
    if (ok) {
      c.parents.Resize(n);
      if (n > 0) stream->Read(c.parents.Begin(), n * 4);
      ok = !stream->HasError();
    }
    if (ok) list.Add(static_cast<resLOAD_CMD &&>(c));
  }
  if (!ok) {
    apLOG(apLOG_LEVEL_ERROR, "res/loading", "Load command list '%s' is damaged", stream->GetName());
    list.Free();
  }
  return ok;
}
