#include "kvl/pipeline/kvlp_module_image.h"

#include <cstring>
#include <strings.h>

#include "common/ap/log/ap_log.h"
#include "kvl/runtime/kvl_member.h"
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

dsSTRING kvlMakeModuleName(const dsSTRING &pathOrName) {
  const char *text = pathOrName.CStr();
  if (kvlIsValidModuleName(text)) return pathOrName;
  const int32_t length = static_cast<int32_t>(std::strlen(text));
  // The extension belongs to the last path part only.
  int32_t end = length;
  for (int32_t i = length - 1; i >= 0 && text[i] != '/' && text[i] != '\\'; --i) {
    if (text[i] == '.') {
      end = i;
      break;
    }
  }
  dsSTRING name;
  int32_t partStart = 0;
  for (int32_t i = 0; i <= end; ++i) {
    if (i < end && text[i] != '/' && text[i] != '\\') continue;
    const char *part = text + partStart;
    const int32_t n = i - partStart;
    partStart = i + 1;
    if (n == 0 || (n == 1 && part[0] == '.') || (n == 2 && part[0] == '.' && part[1] == '.')) continue;
    if (!name.IsEmpty()) name += '.';
    if (!IsIdentStart(part[0]) && part[0] >= '0' && part[0] <= '9') name += '_';
    for (int32_t k = 0; k < n; ++k) name += IsIdentChar(part[k]) ? part[k] : '_';
  }
  return name;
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
  // The parent: a class of this module by its record, any other by name.
  if (parentName.IsSet()) {
    c->parentTypeIndex = FindTypeByName(parentName);
    if (c->parentTypeIndex < 0) {
      kvlIMAGE_TYPE external(kvlIMAGE_TYPE_EXTERNAL);
      external.a = AddString(parentName);
      external.name = parentName;
      c->parentTypeIndex = AddType(external);
      RegisterTypeName(parentName, c->parentTypeIndex);
    }
  }
  // A class named before its record began (a member typed with a class
  // declared later in the module) turns its external entry into its own.
  int32_t index = FindTypeByName(className);
  if (index >= 0 && types[index].tag == kvlIMAGE_TYPE_EXTERNAL) {
    types[index].tag = kvlIMAGE_TYPE_CLASS;
    types[index].a = current;
  } else {
    kvlIMAGE_TYPE own(kvlIMAGE_TYPE_CLASS);
    own.a = current;
    own.name = className;
    index = AddType(own);
    RegisterTypeName(className, index);
  }
  definedTypes.Add(index);
  return current;
}

int32_t kvlMODULE_IMAGE::AddType(const kvlIMAGE_TYPE &entry) {
  types.Add(entry);
  return types.Length() - 1;
}

int32_t kvlMODULE_IMAGE::AddString(dsSTRID text) {
  for (int32_t i = 0; i < strings.Length(); ++i)
    if (strings[i] == text) return i;
  strings.Add(text);
  return strings.Length() - 1;
}

int32_t kvlMODULE_IMAGE::FindTypeByName(dsSTRID typeName) const {
  int32_t low = 0, high = typeNames.Length();
  while (low < high) {
    const int32_t mid = (low + high) / 2;
    if (uintptr_t(typeNames[mid].name.CStr()) < uintptr_t(typeName.CStr())) low = mid + 1;
    else high = mid;
  }
  return low < typeNames.Length() && typeNames[low].name == typeName ? typeNames[low].index : -1;
}

void kvlMODULE_IMAGE::RegisterTypeName(dsSTRID typeName, int32_t index) {
  int32_t low = 0, high = typeNames.Length();
  while (low < high) {
    const int32_t mid = (low + high) / 2;
    if (uintptr_t(typeNames[mid].name.CStr()) < uintptr_t(typeName.CStr())) low = mid + 1;
    else high = mid;
  }
  if (low < typeNames.Length() && typeNames[low].name == typeName) return;  // the first registration stays
  typeNames.Insert(low, TYPE_NAME{typeName, index});
}

int32_t kvlMODULE_IMAGE::AddSignature(const kvlSIGNATURE *signature) {
  kvlIMAGE_TYPE entry(kvlIMAGE_TYPE_SIGNATURE);
  const int32_t index = AddType(entry);
  if (!signature) return index;
  // A function's own type parameter (natives declare one, "T") is in scope
  // while the signature's types are made, so that its uses refer to it.
  const dsSTRID param = signature->GetGenericParam().GetName();
  if (!(signature->GetFlags() & 0x2) || param.IsEmpty()) return FillSignature(index, signature);
  int32_t paramIndex = FindGenericName(param);
  const bool own = paramIndex < 0;
  if (own) {
    paramIndex = AddGenericParam(param);
    PushGenericName(param, paramIndex);
  }
  types[index].b = paramIndex;
  FillSignature(index, signature);
  if (own) PopGenericName(param);
  return index;
}

int32_t kvlMODULE_IMAGE::FillSignature(int32_t index, const kvlSIGNATURE *signature) {
  const int32_t ret = GetTypeIndex(signature->GetReturnType());
  dsARRAY<int32_t> args;
  for (int32_t i = 0; i < signature->GetParamCount(); ++i) args.Add(GetTypeIndex(signature->GetParam(i)));
  types[index].a = ret;
  types[index].args = args;
  return index;
}

int32_t kvlMODULE_IMAGE::AddGenericParam(dsSTRID paramName) {
  kvlIMAGE_TYPE entry(kvlIMAGE_TYPE_GENERIC_PARAM);
  entry.name = paramName;
  entry.a = 0;
  return AddType(entry);
}

int32_t kvlMODULE_IMAGE::AddClassGenericParam(dsSTRID paramName) {
  kvlIMAGE_TYPE entry(kvlIMAGE_TYPE_GENERIC_PARAM);
  entry.name = paramName;
  entry.a = 1;
  return AddType(entry);
}

void kvlMODULE_IMAGE::PushGenericName(dsSTRID paramName, int32_t paramIndex) {
  // After every entry of the same name, so that the innermost is found first
  // from the end.
  int32_t at = 0;
  while (at < genericScope.Length() && strcmp(genericScope[at].name.CStr(), paramName.CStr()) <= 0) ++at;
  genericScope.Insert(at, GENERIC_NAME{paramName, paramIndex, -1});
}

void kvlMODULE_IMAGE::PopGenericName(dsSTRID paramName) {
  for (int32_t i = genericScope.Length() - 1; i >= 0; --i)
    if (genericScope[i].name == paramName) {
      genericScope.RemoveAt(i);
      return;
    }
}

int32_t kvlMODULE_IMAGE::FindGenericName(dsSTRID paramName) const {
  for (int32_t i = genericScope.Length() - 1; i >= 0; --i)
    if (genericScope[i].name == paramName) return genericScope[i].paramIndex;
  return -1;
}

int32_t kvlMODULE_IMAGE::GetGenericRef(const kvlTYPE_INFO &type) {
  for (int32_t i = genericScope.Length() - 1; i >= 0; --i) {
    GENERIC_NAME &g = genericScope[i];
    if (g.name != type.GetName()) continue;
    if (g.refIndex >= 0) return g.refIndex;
    const int32_t param = g.paramIndex;
    if (param < 0 || param >= types.Length() || types[param].tag != kvlIMAGE_TYPE_GENERIC_PARAM) return -1;
    kvlIMAGE_TYPE ref(types[param].a == 0 ? kvlIMAGE_TYPE_GENERIC_REF : kvlIMAGE_TYPE_CLASS_GENERIC_REF);
    ref.a = param;
    ref.name = type.GetName();
    const int32_t index = AddType(ref);
    genericScope[i].refIndex = index;  // AddType does not move the scope
    return index;
  }
  return -1;
}

void kvlMODULE_IMAGE::ConvertAttributes(const dsARRAY<kvlATTRIBUTE> &from, dsARRAY<kvlIMAGE_ATTRIBUTE> &to) {
  to.Reserve(to.Length() + from.Length());
  for (const kvlATTRIBUTE &a : from) {
    kvlIMAGE_ATTRIBUTE record;
    record.name = a.name;
    for (const kvlVAL &v : a.args) {
      int32_t typeIndex = -1;
      kvlTYPE_INFO valueType;
      switch (v.GetTag()) {
        case kvlVAL_INT:
          valueType.InitInt();
          GetTypeIndex(valueType);
          break;
        case kvlVAL_BOOL:
          valueType.InitBool();
          GetTypeIndex(valueType);
          break;
        case kvlVAL_FLOAT:
          valueType.InitFloat();
          GetTypeIndex(valueType);
          break;
        case kvlVAL_STRING:
          valueType.InitString();
          GetTypeIndex(valueType);
          break;
        case kvlVAL_TYPE_INFO:
          if (const kvlTYPE_INFO *t = v.GetTypeRef().Get()) typeIndex = GetTypeIndex(*t);
          break;
        default:
          break;
      }
      record.args.Add(v);
      record.argTypes.Add(typeIndex);
    }
    to.Add(record);
  }
}

int32_t kvlMODULE_IMAGE::GetTypeIndex(const kvlTYPE_INFO &type) {
  switch (type.GetKind()) {
    case kvlTYPE_VOID:
    case kvlTYPE_NULL:
    case kvlTYPE_INT:
    case kvlTYPE_BOOL:
    case kvlTYPE_FLOAT:
    case kvlTYPE_STRING:
    case kvlTYPE_CAPTURE_INFO:
    case kvlTYPE_VARIANT: {
      const int32_t known = FindTypeByName(type.GetName());
      if (known >= 0) return known;
      kvlIMAGE_TYPE entry(kvlIMAGE_TYPE_BUILTIN);
      entry.a = AddString(type.GetName());
      entry.name = type.GetName();
      const int32_t index = AddType(entry);
      RegisterTypeName(type.GetName(), index);
      return index;
    }
    case kvlTYPE_CLASS:
    case kvlTYPE_ENUM: {
      int32_t base = FindTypeByName(type.GetName());
      if (base < 0) {
        kvlIMAGE_TYPE entry(kvlIMAGE_TYPE_EXTERNAL);
        entry.a = AddString(type.GetName());
        entry.name = type.GetName();
        base = AddType(entry);
        RegisterTypeName(type.GetName(), base);
      }
      if (!(type.GetTraits() & kvlTYPE_TRAIT_GENERIC)) return base;
      const uint32_t state = type.GetState(), traits = type.GetTraits();
      const int32_t second = (state & kvlTYPE_STATE_ARG2) && (traits & kvlTYPE_TRAIT_ARG2_BOUND) && type.GetArg2().Get()
                                 ? GetTypeIndex(*type.GetArg2().Get())
                                 : -1;
      const int32_t first = (state & kvlTYPE_STATE_ARG1) && (traits & kvlTYPE_TRAIT_ARG1_BOUND) && type.GetArg1().Get()
                                ? GetTypeIndex(*type.GetArg1().Get())
                                : -1;
      for (int32_t i = 0; i < types.Length(); ++i)
        if (types[i].tag == kvlIMAGE_TYPE_SPECIALISED && types[i].a == base && types[i].b == second &&
            types[i].c == first)
          return i;
      kvlIMAGE_TYPE entry(kvlIMAGE_TYPE_SPECIALISED);
      entry.a = base;
      entry.b = second;
      entry.c = first;
      return AddType(entry);
    }
    case kvlTYPE_DELEGATE: {
      // A delegate type is known by its declared name (its own name is
      // empty); an unnamed one gets an entry of its own each time.
      const dsSTRID key = type.GetName().IsEmpty() ? type.GetDelegateName() : type.GetName();
      const int32_t known = key.IsEmpty() ? -1 : FindTypeByName(key);
      if (known >= 0) return known;
      kvlIMAGE_TYPE entry(kvlIMAGE_TYPE_DELEGATE);
      entry.name = key;
      entry.delegateName = type.GetDelegateName();
      const int32_t index = AddType(entry);
      if (!key.IsEmpty()) RegisterTypeName(key, index);
      types[index].a = AddSignature(type.GetSignature());
      return index;
    }
    case kvlTYPE_GENERIC_PARAM:
      return GetGenericRef(type);
    default:
      return -1;
  }
}

void kvlMODULE_IMAGE::SetFunctionSignature(int32_t functionIndex, const kvlFUNC_DECL *decl) {
  if (functionIndex < 0 || functionIndex >= functions.Length() || !decl) return;
  kvlIMAGE_FUNCTION *f = functions[functionIndex];
  f->signatureTypeIndex = AddSignature(decl->signature);
  f->args.Clear();
  for (const kvlFUNC_ARG &a : decl->args) {
    kvlIMAGE_ARG arg;
    arg.name = a.name;
    arg.hasDefault = a.hasDefault;
    if (a.hasDefault) arg.defaultValue = a.defaultValue;
    f->args.Add(arg);
  }
  f->constantTypes.Clear();
  for (const kvlVAL &v : f->constants) {
    const kvlTYPE_INFO *t = v.GetTag() == kvlVAL_TYPE_INFO ? v.GetTypeRef().Get() : nullptr;
    f->constantTypes.Add(t ? GetTypeIndex(*t) : -1);
  }
}

namespace {

// The generic parameter names a type uses, each once.
void CollectGenericNames(const kvlTYPE_INFO &type, dsARRAY<dsSTRID> &names) {
  switch (type.GetKind()) {
    case kvlTYPE_GENERIC_PARAM:
      for (dsSTRID n : names)
        if (n == type.GetName()) return;
      names.Add(type.GetName());
      return;
    case kvlTYPE_CLASS:
    case kvlTYPE_ENUM:
      if (const kvlTYPE_INFO *a = type.GetArg1().Get()) CollectGenericNames(*a, names);
      if (const kvlTYPE_INFO *a = type.GetArg2().Get()) CollectGenericNames(*a, names);
      return;
    case kvlTYPE_DELEGATE:
      if (const kvlSIGNATURE *s = type.GetSignature()) {
        CollectGenericNames(s->GetReturnType(), names);
        for (int32_t i = 0; i < s->GetParamCount(); ++i) CollectGenericNames(s->GetParam(i), names);
      }
      return;
    default:
      return;
  }
}

}  // namespace

void kvlMODULE_IMAGE::AddMemberReference(const kvlMEMBER &member, int32_t memberIndex, int32_t classType) {
  // Up the chain while the classes are this module's: a member one of them
  // declares needs no reference.
  int32_t type = classType;
  for (int32_t guard = 0; type >= 0 && types[type].tag == kvlIMAGE_TYPE_CLASS && guard < types.Length(); ++guard) {
    const kvlIMAGE_CLASS *record = classes[types[type].a];
    for (const kvlIMAGE_MEMBER &m : record->members)
      if (m.name == member.name) return;
    type = record->parentTypeIndex;
  }
  if (type >= 0 && types[type].tag == kvlIMAGE_TYPE_SPECIALISED) type = types[type].a;
  if (type < 0) return;
  int32_t at = 0;
  while (at < memberReferences.Length() &&
         (memberReferences[at].classType < type ||
          (memberReferences[at].classType == type && memberReferences[at].memberIndex < memberIndex)))
    ++at;
  if (at < memberReferences.Length() && memberReferences[at].classType == type &&
      memberReferences[at].memberIndex == memberIndex)
    return;
  // The parameters of a generic class ("T" of array) are in scope, as
  // parameter entries of the class's entry, while the member's type is made.
  const kvlFUNC_SIGNATURE *function = member.GetFunction();
  const kvlSIGNATURE *signature = function && function->GetDecl() ? function->GetDecl()->signature : nullptr;
  const kvlVAR_DESC *var = function ? nullptr : member.GetVarDesc();
  dsARRAY<dsSTRID> names;
  if (signature) {
    CollectGenericNames(signature->GetReturnType(), names);
    for (int32_t i = 0; i < signature->GetParamCount(); ++i) CollectGenericNames(signature->GetParam(i), names);
    if (signature->GetFlags() & 0x2)
      for (int32_t i = names.Length() - 1; i >= 0; --i)
        if (names[i] == signature->GetGenericParam().GetName()) names.RemoveAt(i);  // the function's own
  } else if (var) {
    CollectGenericNames(var->type, names);
  }
  dsARRAY<dsSTRID> pushed;
  if (types[type].tag == kvlIMAGE_TYPE_EXTERNAL) {
    for (dsSTRID name : names) {
      if (FindGenericName(name) >= 0) continue;
      int32_t param = -1;
      for (int32_t a : types[type].args)
        if (a >= 0 && a < types.Length() && types[a].name == name) param = a;
      if (param < 0) {
        param = AddClassGenericParam(name);
        types[type].args.Add(param);
      }
      PushGenericName(name, param);
      pushed.Add(name);
    }
  }
  int32_t typeIndex = -1;
  if (function) typeIndex = signature ? AddSignature(signature) : -1;
  else if (var) typeIndex = GetTypeIndex(var->type);
  for (dsSTRID name : pushed) PopGenericName(name);
  memberReferences.Insert(at, MEMBER_REFERENCE{type, memberIndex, member.name, int32_t(member.kind) - 1, typeIndex});
}

void kvlMODULE_IMAGE::AddGlobalFunctionReference(const kvlFUNC_SIGNATURE *function, dsSTRID functionName,
                                                 int32_t number) {
  for (const kvlIMAGE_GLOBAL_FUNCTION &g : globalFunctions)
    if (g.name == functionName) return;
  int32_t at = 0;
  while (at < functionReferences.Length() && strcmp(functionReferences[at].name.CStr(), functionName.CStr()) < 0) ++at;
  if (at < functionReferences.Length() && functionReferences[at].name == functionName) return;
  const int32_t kind = !function ? 2 : function->GetKind() == kvlFUNC_SIGNATURE::NATIVE ? 1 : 0;
  const int32_t sig = function && function->GetDecl() ? AddSignature(function->GetDecl()->signature) : -1;
  functionReferences.Insert(at, FUNCTION_REFERENCE{kind, number, functionName, sig});
}

void kvlMODULE_IMAGE::AddGlobalObjectReference(dsSTRID objectName, const kvlTYPE_INFO &type) {
  for (const GLOBAL_OBJECT &g : globalObjects)
    if (g.name == objectName) return;
  int32_t at = 0;
  while (at < objectReferences.Length() && uintptr_t(objectReferences[at].name.CStr()) < uintptr_t(objectName.CStr()))
    ++at;
  if (at < objectReferences.Length() && objectReferences[at].name == objectName) return;
  objectReferences.Insert(at, GLOBAL_OBJECT{objectName, GetTypeIndex(type)});
}

void kvlMODULE_IMAGE::AddGlobalObject(dsSTRID objectName, const kvlTYPE_INFO &type) {
  for (const GLOBAL_OBJECT &g : globalObjects)
    if (g.name == objectName) return;
  globalObjects.Add(GLOBAL_OBJECT{objectName, GetTypeIndex(type)});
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
  if (a.GetTag() == kvlVAL_TYPE_INFO) {
    // Delegate types have no name: two of them compare equal as types, but
    // their signatures differ.
    const kvlTYPE_INFO *ta = a.GetTypeRef().Get(), *tb = b.GetTypeRef().Get();
    if (ta && tb && ta->GetSignature() != tb->GetSignature()) return false;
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
