#include "kvl/pipeline/kvlp_module_image.h"

#include <cstring>
#include <strings.h>

#include "common/ap/log/ap_log.h"
#include "kvl/runtime/kvl_type_info.h"

namespace {

bool IsIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

}  // namespace

bool kvlIsValidModuleName(const char *name) {
  if (!name || !*name) return false;
  bool partStart = true;
  for (const char *p = name; *p; ++p) {
    if (*p == '.') {
      if (partStart) return false;  // empty part: "..", leading "."
      partStart = true;
      continue;
    }
    if (partStart ? !IsIdentStart(*p) : !IsIdentChar(*p)) return false;
    partStart = false;
  }
  return !partStart;  // no trailing "."
}

bool kvlModuleNameToPath(const char *name, const char *extension, dsSTRING &out) {
  if (!kvlIsValidModuleName(name)) {
    apLOG(apLOG_LEVEL_ERROR, "kvl/imports", "refused module name '%s': not a dotted name of identifiers",
          name ? name : "");
    return false;
  }
  dsSTRING path;
  for (const char *p = name; *p; ++p) path += *p == '.' ? '/' : *p;
  if (extension) path += extension;
  out = path;
  return true;
}

int kvlCompareModuleNames(const char *a, const char *b) { return strcasecmp(a ? a : "", b ? b : ""); }

kvlMODULE_IMAGE::~kvlMODULE_IMAGE() {
  for (kvlIMAGE_CLASS *c : classes) delete c;
  for (kvlIMAGE_FUNCTION *f : functions) delete f;
}

int32_t kvlMODULE_IMAGE::StartClass(dsSTRID className, dsSTRID parentName, uint32_t flags) {
  kvlIMAGE_CLASS *c = new kvlIMAGE_CLASS;
  c->name = className;
  c->parentName = parentName;
  c->flags = flags;
  classes.Add(c);
  current = classes.Length() - 1;
  return current;
}

void kvlMODULE_IMAGE::AddMember(const kvlIMAGE_MEMBER &member) {
  if (kvlIMAGE_CLASS *c = CurrentClass()) c->members.Add(member);
}

int32_t kvlMODULE_IMAGE::AddFunction(dsSTRID functionName, bool native) {
  kvlIMAGE_FUNCTION *f = new kvlIMAGE_FUNCTION;
  f->name = functionName;
  f->flags = native ? 1 : 0;
  functions.Add(f);
  return functions.Length() - 1;
}

void kvlMODULE_IMAGE::AddGlobalFunction(int32_t functionIndex, dsSTRID functionName, int32_t globalNumber) {
  globalFunctions.Add(kvlIMAGE_GLOBAL_FUNCTION{functionIndex, functionName, globalNumber});
}

const kvlIMAGE_CLASS *kvlMODULE_IMAGE::FindClass(const char *className) const {
  for (const kvlIMAGE_CLASS *c : classes)
    if (strcmp(c->name.CStr(), className) == 0) return c;
  return nullptr;
}

const kvlIMAGE_FUNCTION *kvlMODULE_IMAGE::FindFunction(const char *functionName) const {
  for (const kvlIMAGE_FUNCTION *f : functions)
    if (strcmp(f->name.CStr(), functionName) == 0) return f;
  return nullptr;
}

void kvlAddModuleSource(kvlMODULE_IMAGES &images, const char *moduleName, const char *text, int32_t length) {
  int32_t low = 0, high = images.Length();
  while (low < high) {
    const int32_t mid = (low + high) / 2;
    if (kvlCompareModuleNames(images[mid]->name.CStr(), moduleName) < 0) low = mid + 1;
    else high = mid;
  }
  if (low < images.Length() && kvlCompareModuleNames(images[low]->name.CStr(), moduleName) == 0) return;
  const uint32_t crc = apLogCrc32(0, text, length > 0 ? size_t(length) : 0);
  images.Insert(low, new kvlMODULE_IMAGE(dsStrIdFromCStr(moduleName), crc));
}

kvlMODULE_IMAGE *kvlFindModuleImage(const kvlMODULE_IMAGES &images, const char *moduleName) {
  int32_t low = 0, high = images.Length();
  while (low < high) {
    const int32_t mid = (low + high) / 2;
    const int c = kvlCompareModuleNames(images[mid]->name.CStr(), moduleName);
    if (c == 0) return images[mid];
    if (c < 0) low = mid + 1;
    else high = mid;
  }
  return nullptr;
}

void kvlClearModuleImages(kvlMODULE_IMAGES &images) {
  for (kvlMODULE_IMAGE *m : images) delete m;
  images.Clear();
}

bool kvlFUNC_BUILDER::Emit(int32_t opcode, int32_t operand, int32_t line) {
  if (opcode < kvlOPCODE_FIRST || opcode > kvlOPCODE_LAST || operand < kvlOPERAND_MIN || operand > kvlOPERAND_MAX) {
    apLOG(apLOG_LEVEL_ERROR, "kvl", "can't emit opcode %d with operand %d: outside the instruction word", opcode,
          operand);
    failed = true;
    return false;
  }
  words.Add(kvlInstrMake(opcode, operand));
  lines.Add(line);
  return true;
}

int32_t kvlFUNC_BUILDER::NewLabel() {
  labels.Add(-1);
  return labels.Length() - 1;
}

bool kvlFUNC_BUILDER::EmitJump(int32_t opcode, int32_t label, int32_t line) {
  if (label < 0 || label >= labels.Length()) {
    failed = true;
    return false;
  }
  jumps.Add(JUMP{words.Length(), label});
  return Emit(opcode, 0, line);
}

void kvlFUNC_BUILDER::BindLabel(int32_t label) {
  if (label >= 0 && label < labels.Length()) labels[label] = words.Length();
}

bool kvlFUNC_BUILDER::FinishCode() {
  if (failed) return false;
  for (const JUMP &j : jumps) {
    const int32_t target = labels[j.label];
    if (target < 0) {
      apLOG(apLOG_LEVEL_ERROR, "kvl", "jump at word %d names a label that was never placed", j.at);
      failed = true;
      return false;
    }
    words[j.at] = kvlInstrMake(kvlInstrOpcode(words[j.at]), target);
  }
  jumps.Clear();
  return true;
}

namespace {

bool SameConstant(const kvlVAL &a, const kvlVAL &b) {
  if (a.GetTag() != b.GetTag()) return false;
  if (a.GetTag() == kvlVAL_FLOAT) {
    const float fa = a.GetFloat(), fb = b.GetFloat();
    return memcmp(&fa, &fb, sizeof(float)) == 0;
  }
  return kvlVAL::Equal(a, b);
}

}  // namespace

// Statements that emit nothing leave one entry: the line of the last of them.
void kvlFUNC_BUILDER::RecordLine(int32_t line) {
  const int32_t at = words.Length();
  if (debugLines.Length() > 0 && debugLines[debugLines.Length() - 1].index == at) debugLines[debugLines.Length() - 1].line = line;
  else debugLines.Add(kvlDEBUG_LINE{line, at});
}

int32_t kvlFUNC_BUILDER::AddConstant(const kvlVAL &value) {
  for (int32_t i = 0; i < constants.Length(); ++i)
    if (SameConstant(constants[i], value)) return i;
  constants.Add(value);
  return constants.Length() - 1;
}

dsSTRING kvlDumpFunctionCode(const kvlIMAGE_FUNCTION &function) {
  dsSTRING out;
  if (function.localCount > 0) out += dsSTRING::Format("locals %d\n", function.localCount);
  for (int32_t i = 0; i < function.constants.Length(); ++i) {
    const kvlVAL &v = function.constants[i];
    switch (v.GetTag()) {
      case kvlVAL_INT: out += dsSTRING::Format("const %d int %d\n", i, v.GetInt()); break;
      case kvlVAL_BOOL: out += dsSTRING::Format("const %d bool %s\n", i, v.GetBool() ? "true" : "false"); break;
      case kvlVAL_FLOAT: {
        // The bits beside the value tell -0.0 from 0.0 and one NaN from another.
        const float f = v.GetFloat();
        uint32_t bits;
        memcpy(&bits, &f, sizeof bits);
        out += dsSTRING::Format("const %d float %g (0x%08x)\n", i, double(f), bits);
        break;
      }
      case kvlVAL_STRING: out += dsSTRING::Format("const %d string \"%s\"\n", i, v.GetString().CStr()); break;
      case kvlVAL_TYPE_INFO: {
        const kvlTYPE_INFO *t = v.GetTypeRef().Get();
        out += dsSTRING::Format("const %d type %s\n", i, t ? t->ToString().CStr() : "?");
        break;
      }
      default: out += dsSTRING::Format("const %d tag %d\n", i, v.GetTag()); break;
    }
  }
  for (int32_t i = 0; i < function.code.Length(); ++i) {
    const int32_t op = kvlInstrOpcode(function.code[i]);
    const char *name = kvlOpcodeName(op);
    out += dsSTRING::Format("%04d %s %d\n", i, name ? name : "?", kvlInstrOperand(function.code[i]));
  }
  return out;
}
