#include "kvl/binary/kvlb_module_file.h"

#include <cstring>

#include "common/ap/log/ap_log.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "kvl/binary/kvl_binary.pb.h"
#include "kvl/runtime/kvl_type_info.h"

namespace pb = kvl_binary;

namespace {

const char *const kChannel = "kvl/binary";

// -1 travels as 4294967295 and comes back as -1.
uint32_t Wire(int32_t value) { return uint32_t(value); }
int32_t Mem(uint32_t value) { return int32_t(value); }

}  // namespace

void kvlModuleWriteHeader(const kvlMODULE_HEADER &header, apSTREAM *stream) {
  apStreamWrite(header.magic, stream);
  apStreamWrite(header.version, stream);
  apStreamWrite(header.subVersion, stream);
  apStreamWrite(header.sourceCrc, stream);
  apStreamWrite(header.payloadSize, stream);
}

bool kvlModuleReadHeader(kvlMODULE_HEADER &header, apSTREAM *stream) {
  kvlMODULE_HEADER h;
  h.magic = 0;
  apStreamRead(h.magic, stream);
  apStreamRead(h.version, stream);
  apStreamRead(h.subVersion, stream);
  apStreamRead(h.sourceCrc, stream);
  apStreamRead(h.payloadSize, stream);
  if (stream->HasError() || h.magic != kvlMODULE_MAGIC || h.version != kvlMODULE_VERSION ||
      h.subVersion != kvlMODULE_SUB_VERSION)
    return false;
  header = h;
  return true;
}

// ---------------------------------------------------------------------------
// Writing

kvlMODULE_WRITER::kvlMODULE_WRITER() : message(new pb::Module) {}
kvlMODULE_WRITER::~kvlMODULE_WRITER() { delete message; }

void kvlMODULE_WRITER::Clear() {
  message->Clear();
  strings.Clear();
  stringIndex.Clear();
}

uint32_t kvlMODULE_WRITER::AddString(dsSTRID text) {
  if (const int32_t *known = stringIndex.FindValue(text.CStr())) return uint32_t(*known);
  const int32_t index = strings.Length();
  strings.Add(text);
  stringIndex.AddNew(text.CStr(), index);
  return uint32_t(index);
}

namespace {

struct WRITE_STATE {
  kvlMODULE_WRITER *writer;
  bool ok = true;
};

// A pool entry of tag type-info carries its type index beside the pool.
void WriteValue(WRITE_STATE &w, const kvlVAL &value, int32_t typeIndex, pb::Value *out) {
  switch (value.GetTag()) {
    case kvlVAL_INT:
      out->set_kind(pb::VALUE_INT);
      out->set_int_value(value.GetInt());
      break;
    case kvlVAL_BOOL:
      out->set_kind(pb::VALUE_BOOL);
      out->set_bool_value(value.GetBool());
      break;
    case kvlVAL_FLOAT:
      out->set_kind(pb::VALUE_FLOAT);
      out->set_float_value(value.GetFloat());
      break;
    case kvlVAL_STRING:
      out->set_kind(pb::VALUE_STRING);
      out->set_string_value(w.writer->AddString(dsStrIdFromCStr(value.GetString().CStr())));
      break;
    case kvlVAL_TYPE_INFO:
      out->set_kind(pb::VALUE_TYPE);
      out->set_type_index(Wire(typeIndex));
      break;
    case kvlVAL_CAPTURE:
      out->set_kind(pb::VALUE_RAW);
      out->set_raw_value(value.GetCaptureInfo());
      break;
    default:  // an object constant is always null
      out->set_kind(pb::VALUE_NULL);
      break;
  }
}

void WriteAttributes(WRITE_STATE &w, const dsARRAY<kvlIMAGE_ATTRIBUTE> &list, pb::AttributeList *out) {
  for (const kvlIMAGE_ATTRIBUTE &a : list) {
    pb::Attribute *attribute = out->add_attributes();
    attribute->set_name(w.writer->AddString(a.name));
    for (int32_t i = 0; i < a.args.Length(); ++i)
      WriteValue(w, a.args[i], i < a.argTypes.Length() ? a.argTypes[i] : -1, attribute->add_args());
  }
}

bool WriteType(WRITE_STATE &w, const kvlIMAGE_TYPE &t, pb::TypeEntry *out) {
  switch (t.tag) {
    case kvlIMAGE_TYPE_CLASS:
      out->set_kind(pb::TYPE_CLASS);
      out->set_index(Wire(t.a));
      return true;
    case kvlIMAGE_TYPE_DELEGATE: {
      out->set_kind(pb::TYPE_NAMED);
      pb::TypeNamedData *named = out->mutable_named();
      named->set_target_type(Wire(t.a));
      const uint32_t second = w.writer->AddString(t.delegateName);
      named->set_name(w.writer->AddString(t.name));
      named->set_extra_name(second);
      named->set_flag0(false);
      named->set_flag1(!t.delegateName.IsEmpty());
      return true;
    }
    case kvlIMAGE_TYPE_BUILTIN:
      out->set_kind(pb::TYPE_BY_NAME);
      out->set_index(Wire(t.a));
      return true;
    case kvlIMAGE_TYPE_EXTERNAL: {
      out->set_kind(pb::TYPE_EXTERNAL);
      pb::TypeListData *external = out->mutable_external();
      external->set_name_ref(Wire(t.a));
      for (int32_t a : t.args) external->add_param_types(Wire(a));
      return true;
    }
    case kvlIMAGE_TYPE_SIGNATURE: {
      out->set_kind(pb::TYPE_SIGNATURE);
      pb::TypeListsData *sig = out->mutable_signature();
      sig->set_return_type(Wire(t.a));
      for (int32_t a : t.args) sig->add_arg_types(Wire(a));
      if (t.b >= 0) sig->add_extra_types(Wire(t.b));
      return true;
    }
    case kvlIMAGE_TYPE_GENERIC_PARAM:
      // Whose parameter it is follows from its uses and the class records.
      out->set_kind(pb::TYPE_PARAM);
      out->set_name(w.writer->AddString(t.name));
      return true;
    case kvlIMAGE_TYPE_GENERIC_REF:
    case kvlIMAGE_TYPE_CLASS_GENERIC_REF:
      out->set_kind(t.tag == kvlIMAGE_TYPE_GENERIC_REF ? pb::TYPE_PARAM_USE : pb::TYPE_PARAM_USE_CLASS);
      out->set_index(Wire(t.a));
      return true;
    case kvlIMAGE_TYPE_SPECIALISED: {
      out->set_kind(pb::TYPE_SPECIALIZED);
      pb::TypeSpecializedData *spec = out->mutable_specialized();
      spec->set_base_type(Wire(t.a));
      spec->set_first_arg_type(Wire(t.c));
      spec->set_second_arg_type(Wire(t.b));
      return true;
    }
    default:
      apLOG(apLOG_LEVEL_ERROR, kChannel, "can't write a type entry of tag %d", t.tag);
      w.ok = false;
      return false;
  }
}

bool WriteMember(WRITE_STATE &w, const kvlIMAGE_MEMBER &m, pb::Member *out) {
  out->set_name(w.writer->AddString(m.name));
  out->set_index(Wire(m.memberIndex));
  WriteAttributes(w, m.attributes, out->mutable_attributes());
  switch (m.kind) {
    case kvlIMAGE_NATIVE_FUNCTION:
    case kvlIMAGE_SCRIPT_FUNCTION:
      out->set_kind(m.kind == kvlIMAGE_NATIVE_FUNCTION ? pb::MEMBER_NATIVE_FUNCTION : pb::MEMBER_SCRIPT_FUNCTION);
      out->set_int_value(Wire(m.functionIndex));
      return true;
    case kvlIMAGE_EVENT: {
      out->set_kind(pb::MEMBER_EVENT);
      pb::EventData *event = out->mutable_event();
      event->mutable_signature()->set_name(w.writer->AddString(m.name));
      event->set_type(Wire(m.typeIndex));
      event->set_index(Wire(m.functionIndex));
      event->set_extra(Wire(-1));
      return true;
    }
    case kvlIMAGE_NATIVE_VAR:
      out->set_kind(pb::MEMBER_NATIVE_VAR);
      out->set_int_value(Wire(m.typeIndex));
      return true;
    case kvlIMAGE_VAR: {
      out->set_kind(pb::MEMBER_VAR);
      pb::FlagData *flag = out->mutable_flag();
      flag->set_value(Wire(m.typeIndex));
      if (m.hidden) flag->set_flag(true);
      return true;
    }
    case kvlIMAGE_CONST:
      out->set_kind(pb::MEMBER_CONST);
      WriteValue(w, m.value, -1, out->mutable_value());
      return true;
    default:
      apLOG(apLOG_LEVEL_ERROR, kChannel, "can't write a member of kind %u", m.kind);
      w.ok = false;
      return false;
  }
}

}  // namespace

bool kvlMODULE_WRITER::Convert(const kvlMODULE_IMAGE &module) {
  WRITE_STATE w{this};
  pb::Module &m = *message;
  // The order of the AddString calls fixes the string table: keep it.
  m.set_name(AddString(module.name));
  pb::ExternalRefs *refs = m.mutable_external_refs();
  for (dsSTRID name : module.strings) refs->add_type_names()->set_name(AddString(name));
  for (const kvlMODULE_IMAGE::GLOBAL_OBJECT &o : module.objectReferences) {
    pb::NamedIndex *n = refs->add_named_indices();
    n->set_name(AddString(o.name));
    n->set_index(Wire(o.typeIndex));
  }
  for (const kvlMODULE_IMAGE::FUNCTION_REFERENCE &f : module.functionReferences) {
    pb::SymbolRef *s = refs->add_symbols();
    s->set_name(AddString(f.name));
    s->set_index(Wire(f.signatureType));
    s->set_slot(Wire(f.number));
    s->set_is_function(f.kind == 1);
  }
  for (const kvlMODULE_IMAGE::MEMBER_REFERENCE &r : module.memberReferences) {
    pb::MemberRef *out = refs->add_members();
    if (r.kind >= 0 && r.kind <= 5) out->set_kind(pb::MemberRefKind(r.kind + 1));
    out->set_name(AddString(r.name));
    out->set_type(Wire(r.classType));
    out->set_member(Wire(r.memberIndex));
    out->set_extra(Wire(r.typeIndex));
  }
  pb::GlobalIndex *globals = m.mutable_globals();
  for (int32_t t : module.definedTypes) globals->add_classes()->set_type(Wire(t));
  for (int32_t i = 0; i < module.globalFunctions.Length(); ++i) globals->add_functions()->set_index(Wire(i));
  for (int32_t i = 0; i < module.globalObjects.Length(); ++i) globals->add_variables()->set_index(Wire(i));
  for (const kvlIMAGE_TYPE &t : module.types)
    if (!WriteType(w, t, m.add_types())) return false;
  for (const kvlIMAGE_CLASS *c : module.classes) {
    pb::Class *out = m.add_classes();
    out->set_name(AddString(c->name));
    out->set_parent_type(Wire(c->parentTypeIndex));
    if (c->initializerIndex != -1) out->set_opt_index1(Wire(c->initializerIndex));
    if (c->constructorIndex != -1) out->set_opt_index2(Wire(c->constructorIndex));
    for (const kvlIMAGE_MEMBER &member : c->members)
      if (!WriteMember(w, member, out->add_members())) return false;
    for (const kvlIMAGE_HANDLER &h : c->handlers) {
      pb::EventHandler *handler = out->add_handlers();
      handler->set_function(Wire(h.functionIndex));
      handler->set_event(Wire(h.eventIndex));
      handler->set_declaration(Wire(h.handlerNumber));
    }
    for (const kvlIMAGE_INITIAL_VALUE &v : c->initialValues) {
      pb::IndexedValue *value = out->add_values();
      value->set_index(Wire(v.memberIndex));
      WriteValue(w, v.value, -1, value->mutable_value());
    }
    for (int32_t t : c->genericParams) out->add_param_types(Wire(t));
    WriteAttributes(w, c->attributes, out->mutable_attributes());
    out->set_flag0((c->flags & 1) != 0);
    out->set_flag1((c->flags & 2) != 0);
    out->set_flag2((c->flags & 4) != 0);
  }
  for (const kvlIMAGE_FUNCTION *f : module.functions) {
    pb::Function *out = m.add_functions();
    out->set_signature_type(Wire(f->signatureTypeIndex));
    pb::Signature *sig = out->mutable_signature();
    sig->set_name(AddString(f->name));
    for (const kvlIMAGE_ARG &a : f->args) {
      pb::Parameter *p = sig->add_params();
      p->set_name(AddString(a.name));
      if (a.hasDefault) WriteValue(w, a.defaultValue, -1, p->mutable_default_value());
    }
    const bool native = (f->flags & 1) != 0;
    out->set_is_native(native);
    if (native) continue;
    for (int32_t i = 0; i < f->constants.Length(); ++i)
      WriteValue(w, f->constants[i], i < f->constantTypes.Length() ? f->constantTypes[i] : -1, out->add_constants());
    pb::Code *code = out->mutable_code();
    for (kvlINSTRUCTION_WORD word : f->code) code->add_words(uint32_t(word));
  }
  for (const kvlIMAGE_GLOBAL_FUNCTION &g : module.globalFunctions) {
    pb::GlobalFunction *out = m.add_global_functions();
    out->set_key(Wire(g.globalNumber));
    out->set_name(AddString(g.name));
    out->set_function(Wire(g.functionIndex));
    WriteAttributes(w, g.attributes, out->mutable_attributes());
  }
  for (const kvlMODULE_IMAGE::GLOBAL_OBJECT &o : module.globalObjects) {
    pb::GlobalVariable *out = m.add_global_variables();
    out->set_name(AddString(o.name));
    out->set_type(Wire(o.typeIndex));
  }
  for (dsSTRID s : strings) m.add_strings(s.CStr());
  return w.ok;
}

bool kvlMODULE_WRITER::Encode(const kvlMODULE_IMAGE &module, dsARRAY<uint8_t> &out) {
  Clear();
  bool ok = Convert(module);
  const size_t size = ok ? message->ByteSizeLong() : 0;
  if (ok && size > kvlMODULE_MAX_PAYLOAD) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "module '%s' is too large to write (%zu bytes)", module.name.CStr(), size);
    ok = false;
  }
  if (ok) {
    out.Resize(int32_t(size));
    ok = message->SerializeToArray(out.Begin(), int32_t(size));
    if (!ok) apLOG(apLOG_LEVEL_ERROR, kChannel, "can't encode module '%s'", module.name.CStr());
  }
  Clear();
  return ok;
}

bool kvlMODULE_WRITER::Write(const kvlMODULE_IMAGE &module, apSTREAM *stream) {
  dsARRAY<uint8_t> payload;
  if (!stream || !Encode(module, payload)) return false;
  kvlMODULE_HEADER header;
  header.sourceCrc = module.crc;
  header.payloadSize = uint32_t(payload.Length());
  kvlModuleWriteHeader(header, stream);
  stream->Write(payload.Begin(), payload.Length());
  if (stream->HasError()) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "can't write module '%s'", module.name.CStr());
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Reading

namespace {

/*
  Every index of the message is checked against its table before anything is
  built: the first bad one names what it was and fails the read.
*/
class DECODER {
public:
  explicit DECODER(const pb::Module &message) : m(message) {}

  bool Fail(const char *what, uint32_t index) {
    if (ok) apLOG(apLOG_LEVEL_ERROR, kChannel, "module file: %s %u is out of range", what, index);
    ok = false;
    return false;
  }
  bool String(uint32_t index) { return index < uint32_t(m.strings_size()) || Fail("string index", index); }
  bool TypeName(uint32_t index) { return index < uint32_t(typeNames) || Fail("type name index", index); }
  // A type index, or -1 where the field may say "none".
  bool Type(uint32_t index, bool noneAllowed = true) {
    return index < uint32_t(m.types_size()) || (noneAllowed && Mem(index) == -1) || Fail("type index", index);
  }
  bool Function(uint32_t index, bool noneAllowed) {
    return index < uint32_t(m.functions_size()) || (noneAllowed && Mem(index) == -1) || Fail("function index", index);
  }
  bool Member(uint32_t index) { return Mem(index) >= 0 || Fail("member index", index); }

  bool CheckValue(const pb::Value &v) {
    if (v.kind() == pb::VALUE_STRING && v.data_case() == pb::Value::kStringValue) return String(v.string_value());
    if (v.kind() == pb::VALUE_TYPE && v.data_case() == pb::Value::kTypeIndex) return Type(v.type_index());
    return true;
  }

  bool Check() {
    if (m.strings_size() == 0) return Fail("string index", m.name());
    const pb::ExternalRefs &refs = m.external_refs();
    typeNames = refs.type_names_size();
    String(m.name());
    for (uint32_t i : m.imports()) String(i);
    for (const pb::TypeName &t : refs.type_names()) String(t.name());
    for (const pb::NamedIndex &n : refs.named_indices()) String(n.name()), Type(n.index());
    for (const pb::SymbolRef &s : refs.symbols()) String(s.name()), Type(s.index());
    for (const pb::MemberRef &r : refs.members()) String(r.name()), Type(r.type(), false), Type(r.extra());
    for (const pb::ClassTypeRef &c : m.globals().classes()) Type(c.type(), false);
    for (const pb::FunctionRef &f : m.globals().functions())
      if (f.index() >= uint32_t(m.global_functions_size())) Fail("global function index", f.index());
    for (const pb::VariableRef &v : m.globals().variables())
      if (v.index() >= uint32_t(m.global_variables_size())) Fail("global variable index", v.index());
    for (const pb::TypeEntry &t : m.types()) CheckType(t);
    for (const pb::Class &c : m.classes()) {
      String(c.name());
      Type(c.parent_type());
      if (c.has_opt_index1()) Function(c.opt_index1(), true);
      if (c.has_opt_index2()) Function(c.opt_index2(), true);
      for (const pb::Member &member : c.members()) CheckMember(member);
      for (const pb::EventHandler &h : c.handlers()) Function(h.function(), false), Member(h.event());
      for (uint32_t t : c.param_types()) Type(t, false);
      for (const pb::IndexedValue &v : c.values()) Member(v.index()), CheckValue(v.value());
      for (uint32_t t : c.param_types()) Type(t, false);
      CheckAttributes(c.attributes());
    }
    for (const pb::Function &f : m.functions()) {
      Type(f.signature_type());
      CheckSignature(f.signature());
      for (const pb::Value &v : f.constants()) CheckValue(v);
    }
    for (const pb::GlobalFunction &g : m.global_functions())
      String(g.name()), Function(g.function(), false), CheckAttributes(g.attributes());
    for (const pb::GlobalVariable &g : m.global_variables()) String(g.name()), Type(g.type());
    return ok;
  }

  bool ok = true;

private:
  void CheckType(const pb::TypeEntry &t) {
    // A single-integer kind whose oneof holds something else reads as 0:
    // that 0 must fit too.
    const uint32_t single = t.data_case() == pb::TypeEntry::kIndex ? t.index() : 0;
    if (t.kind() == pb::TYPE_CLASS && single >= uint32_t(m.classes_size())) Fail("class index", single);
    if (t.kind() == pb::TYPE_BY_NAME) TypeName(single);
    if (t.kind() == pb::TYPE_PARAM_USE || t.kind() == pb::TYPE_PARAM_USE_CLASS) Type(single, false);
    switch (t.data_case()) {
      case pb::TypeEntry::kName:
        String(t.name());
        break;
      case pb::TypeEntry::kSignature:
        Type(t.signature().return_type());
        for (uint32_t a : t.signature().arg_types()) Type(a, false);
        for (uint32_t a : t.signature().extra_types()) Type(a);
        break;
      case pb::TypeEntry::kSpecialized:
        Type(t.specialized().base_type(), false);
        Type(t.specialized().first_arg_type());
        Type(t.specialized().second_arg_type());
        break;
      case pb::TypeEntry::kNamed:
        Type(t.named().target_type());
        String(t.named().name());
        String(t.named().extra_name());
        break;
      case pb::TypeEntry::kNamedRef:
        Type(t.named_ref().target_type());
        String(t.named_ref().name());
        TypeName(t.named_ref().name_ref());
        break;
      case pb::TypeEntry::kExternal:
        TypeName(t.external().name_ref());
        for (uint32_t a : t.external().param_types()) Type(a, false);
        break;
      default:
        break;
    }
  }
  void CheckSignature(const pb::Signature &s) {
    String(s.name());
    for (const pb::Parameter &p : s.params())
      if (String(p.name()) && p.has_default_value()) CheckValue(p.default_value());
  }
  void CheckAttributes(const pb::AttributeList &list) {
    for (const pb::Attribute &a : list.attributes()) {
      String(a.name());
      for (const pb::Value &v : a.args()) CheckValue(v);
    }
  }
  void CheckMember(const pb::Member &member) {
    String(member.name());
    Member(member.index());
    CheckAttributes(member.attributes());
    switch (member.kind()) {
      case pb::MEMBER_NATIVE_FUNCTION:
      case pb::MEMBER_SCRIPT_FUNCTION:
        Function(member.data_case() == pb::Member::kIntValue ? member.int_value() : 0, false);
        break;
      case pb::MEMBER_NATIVE_VAR:
        Type(member.data_case() == pb::Member::kIntValue ? member.int_value() : 0);
        break;
      case pb::MEMBER_VAR:
        Type(member.flag().value());
        break;
      case pb::MEMBER_CONST:
        CheckValue(member.value());
        break;
      case pb::MEMBER_EVENT:
        Type(member.event().type());
        CheckSignature(member.event().signature());
        break;
    }
  }

  const pb::Module &m;
  int32_t typeNames = 0;
};

struct READ_STATE {
  const pb::Module &m;
  dsARRAY<dsSTRID> strings;
  dsSTRID Str(uint32_t index) const { return strings[int32_t(index)]; }
};

kvlVAL ReadValue(const READ_STATE &r, const pb::Value &v, int32_t *typeIndex = nullptr) {
  kvlVAL out;
  if (typeIndex) *typeIndex = -1;
  switch (v.kind()) {
    case pb::VALUE_INT:
      out.SetInt(v.data_case() == pb::Value::kIntValue ? v.int_value() : 0);
      break;
    case pb::VALUE_BOOL:
      out.SetBool(v.data_case() == pb::Value::kBoolValue && v.bool_value());
      break;
    case pb::VALUE_FLOAT:
      out.SetFloat(v.data_case() == pb::Value::kFloatValue ? v.float_value() : 0.0f);
      break;
    case pb::VALUE_STRING:
      out.SetString(r.Str(v.data_case() == pb::Value::kStringValue ? v.string_value() : 0).CStr());
      break;
    case pb::VALUE_TYPE: {
      // A placeholder the linker replaces with the resolved type of the index.
      kvlTYPE_INFO undef;
      undef.InitUndef();
      out.SetTypeInfo(kvlTYPE_REF::Create(undef));
      if (typeIndex) *typeIndex = v.data_case() == pb::Value::kTypeIndex ? Mem(v.type_index()) : -1;
      break;
    }
    case pb::VALUE_RAW:
      out.SetCaptureInfo(v.data_case() == pb::Value::kRawValue ? v.raw_value() : 0);
      break;
    case pb::VALUE_NULL:
      out.SetNullObj();
      break;
  }
  return out;
}

kvlIMAGE_TYPE ReadType(const READ_STATE &r, const pb::TypeEntry &t) {
  kvlIMAGE_TYPE out(int32_t(t.kind()) - 1);
  const bool hasIndex = t.data_case() == pb::TypeEntry::kIndex;
  switch (t.kind()) {
    case pb::TYPE_CLASS:
      out.a = hasIndex ? Mem(t.index()) : 0;
      break;
    case pb::TYPE_NAMED:
      out.a = Mem(t.named().target_type());
      out.name = r.Str(t.named().name());
      if (t.named().flag1()) out.delegateName = r.Str(t.named().extra_name());
      break;
    case pb::TYPE_BY_NAME:
      out.a = hasIndex ? Mem(t.index()) : 0;
      out.name = r.Str(uint32_t(out.a) < uint32_t(r.m.external_refs().type_names_size())
                           ? r.m.external_refs().type_names(out.a).name()
                           : 0);
      break;
    case pb::TYPE_EXTERNAL:
      out.a = Mem(t.external().name_ref());
      out.name = r.Str(uint32_t(out.a) < uint32_t(r.m.external_refs().type_names_size())
                           ? r.m.external_refs().type_names(out.a).name()
                           : 0);
      for (uint32_t a : t.external().param_types()) out.args.Add(Mem(a));
      break;
    case pb::TYPE_SIGNATURE:
      out.a = Mem(t.signature().return_type());
      for (uint32_t a : t.signature().arg_types()) out.args.Add(Mem(a));
      if (t.signature().extra_types_size()) out.b = Mem(t.signature().extra_types(0));
      break;
    case pb::TYPE_PARAM:
      out.name = r.Str(t.data_case() == pb::TypeEntry::kName ? t.name() : 0);
      out.a = 0;  // a class's parameter is marked once the classes are read
      break;
    case pb::TYPE_PARAM_USE:
    case pb::TYPE_PARAM_USE_CLASS:
      out.a = hasIndex ? Mem(t.index()) : 0;
      break;
    case pb::TYPE_SPECIALIZED:
      out.a = Mem(t.specialized().base_type());
      out.c = t.specialized().has_first_arg_type() ? Mem(t.specialized().first_arg_type()) : -1;
      out.b = t.specialized().has_second_arg_type() ? Mem(t.specialized().second_arg_type()) : -1;
      break;
    default:  // kinds the compiler of this engine does not make; the linker leaves them unresolved
      out.a = hasIndex ? Mem(t.index()) : 0;
      break;
  }
  return out;
}

void ReadAttributes(const READ_STATE &r, const pb::AttributeList &list, dsARRAY<kvlIMAGE_ATTRIBUTE> &out) {
  for (const pb::Attribute &a : list.attributes()) {
    kvlIMAGE_ATTRIBUTE record;
    record.name = r.Str(a.name());
    for (const pb::Value &v : a.args()) {
      int32_t typeIndex = -1;
      record.args.Add(ReadValue(r, v, &typeIndex));
      record.argTypes.Add(typeIndex);
    }
    out.Add(record);
  }
}

void ReadMember(const READ_STATE &r, const pb::Member &m, kvlIMAGE_MEMBER &out) {
  out.name = r.Str(m.name());
  out.memberIndex = Mem(m.index());
  out.kind = uint32_t(m.kind()) - 1;
  ReadAttributes(r, m.attributes(), out.attributes);
  const int32_t intPayload = m.data_case() == pb::Member::kIntValue ? Mem(m.int_value()) : 0;
  switch (m.kind()) {
    case pb::MEMBER_NATIVE_FUNCTION:
    case pb::MEMBER_SCRIPT_FUNCTION:
      out.functionIndex = intPayload;
      break;
    case pb::MEMBER_NATIVE_VAR:
      out.typeIndex = intPayload;
      break;
    case pb::MEMBER_VAR:
      out.typeIndex = Mem(m.flag().value());
      out.hidden = m.flag().has_flag() && m.flag().flag();
      break;
    case pb::MEMBER_CONST:
      out.value = ReadValue(r, m.value());
      out.intValue = out.value.GetTag() == kvlVAL_INT ? out.value.GetInt() : 0;
      break;
    case pb::MEMBER_EVENT:
      out.typeIndex = Mem(m.event().type());
      out.functionIndex = Mem(m.event().index());
      break;
  }
}

void Build(const READ_STATE &r, uint32_t sourceCrc, kvlMODULE_IMAGE &module) {
  const pb::Module &m = r.m;
  module.name = r.Str(m.name());
  module.crc = sourceCrc;
  const pb::ExternalRefs &refs = m.external_refs();
  for (const pb::TypeName &t : refs.type_names()) module.strings.Add(r.Str(t.name()));
  for (const pb::SymbolRef &s : refs.symbols()) {
    const dsSTRID name = r.Str(s.name());
    int32_t at = 0;
    while (at < module.functionReferences.Length() &&
           strcmp(module.functionReferences[at].name.CStr(), name.CStr()) < 0)
      ++at;
    if (at < module.functionReferences.Length() && module.functionReferences[at].name == name) continue;
    module.functionReferences.Insert(
        at, kvlMODULE_IMAGE::FUNCTION_REFERENCE{s.is_function() ? 1 : 0, Mem(s.slot()), name, Mem(s.index())});
  }
  for (const pb::NamedIndex &n : refs.named_indices()) {
    const dsSTRID name = r.Str(n.name());
    int32_t at = 0;
    while (at < module.objectReferences.Length() &&
           uintptr_t(module.objectReferences[at].name.CStr()) < uintptr_t(name.CStr()))
      ++at;
    if (at < module.objectReferences.Length() && module.objectReferences[at].name == name) continue;
    module.objectReferences.Insert(at, kvlMODULE_IMAGE::GLOBAL_OBJECT{name, Mem(n.index())});
  }
  for (const pb::MemberRef &ref : refs.members()) {
    const int32_t type = Mem(ref.type()), member = Mem(ref.member());
    int32_t at = 0;
    dsARRAY<kvlMODULE_IMAGE::MEMBER_REFERENCE> &list = module.memberReferences;
    while (at < list.Length() &&
           (list[at].classType < type || (list[at].classType == type && list[at].memberIndex < member)))
      ++at;
    if (at < list.Length() && list[at].classType == type && list[at].memberIndex == member) continue;
    list.Insert(at, kvlMODULE_IMAGE::MEMBER_REFERENCE{type, member, r.Str(ref.name()), int32_t(ref.kind()) - 1,
                                                      Mem(ref.extra())});
  }
  for (const pb::ClassTypeRef &c : m.globals().classes()) module.definedTypes.Add(Mem(c.type()));
  for (const pb::TypeEntry &t : m.types()) module.types.Add(ReadType(r, t));
  for (const pb::Class &c : m.classes()) {
    kvlIMAGE_CLASS *out = new kvlIMAGE_CLASS;
    module.classes.Add(out);
    out->name = r.Str(c.name());
    out->parentTypeIndex = Mem(c.parent_type());
    out->initializerIndex = c.has_opt_index1() ? Mem(c.opt_index1()) : -1;
    out->constructorIndex = c.has_opt_index2() ? Mem(c.opt_index2()) : -1;
    out->flags = (c.flag0() ? 1u : 0u) | (c.flag1() ? 2u : 0u) | (c.flag2() ? 4u : 0u);
    for (const pb::Member &member : c.members()) {
      kvlIMAGE_MEMBER entry;
      ReadMember(r, member, entry);
      out->members.Add(entry);
    }
    for (const pb::EventHandler &h : c.handlers())
      out->handlers.Add(kvlIMAGE_HANDLER{Mem(h.function()), Mem(h.event()), Mem(h.declaration())});
    for (const pb::IndexedValue &v : c.values())
      out->initialValues.Add(kvlIMAGE_INITIAL_VALUE{Mem(v.index()), ReadValue(r, v.value())});
    for (uint32_t t : c.param_types()) out->genericParams.Add(Mem(t));
    ReadAttributes(r, c.attributes(), out->attributes);
  }
  // A parameter entry belongs to a class when a class record or an external
  // class entry lists it, or a class reference uses it.
  for (const kvlIMAGE_CLASS *c : module.classes)
    for (int32_t t : c->genericParams)
      if (t >= 0 && t < module.types.Length() && module.types[t].tag == kvlIMAGE_TYPE_GENERIC_PARAM)
        module.types[t].a = 1;
  auto markClassParam = [&module](int32_t t) {
    if (t >= 0 && t < module.types.Length() && module.types[t].tag == kvlIMAGE_TYPE_GENERIC_PARAM) module.types[t].a = 1;
  };
  for (int32_t i = 0; i < module.types.Length(); ++i) {
    const kvlIMAGE_TYPE &t = module.types[i];
    if (t.tag == kvlIMAGE_TYPE_CLASS_GENERIC_REF) markClassParam(t.a);
    if (t.tag == kvlIMAGE_TYPE_EXTERNAL)
      for (int32_t a : t.args) markClassParam(a);
  }
  // Names the file keeps only in the type table: class entries and parents.
  for (kvlIMAGE_TYPE &t : module.types)
    if (t.tag == kvlIMAGE_TYPE_CLASS) t.name = module.classes[t.a]->name;
  for (kvlIMAGE_CLASS *c : module.classes)
    if (c->parentTypeIndex >= 0) c->parentName = module.types[c->parentTypeIndex].name;
  for (const pb::Function &f : m.functions()) {
    kvlIMAGE_FUNCTION *out = new kvlIMAGE_FUNCTION;
    module.functions.Add(out);
    out->signatureTypeIndex = Mem(f.signature_type());
    out->name = r.Str(f.signature().name());
    for (const pb::Parameter &p : f.signature().params()) {
      kvlIMAGE_ARG arg;
      arg.name = r.Str(p.name());
      if (p.has_default_value()) {
        arg.hasDefault = 1;
        arg.defaultValue = ReadValue(r, p.default_value());
      }
      out->args.Add(arg);
    }
    out->flags = f.is_native() ? 1 : 0;
    if (f.is_native()) continue;
    for (const pb::Value &v : f.constants()) {
      int32_t typeIndex = -1;
      out->constants.Add(ReadValue(r, v, &typeIndex));
      out->constantTypes.Add(typeIndex);
    }
    for (uint32_t word : f.code().words()) {
      out->code.Add(kvlINSTRUCTION_WORD(word));
      out->lines.Add(0);  // lines are not part of the file
    }
    // The frame size is the operand of the reserving first word.
    if (out->code.Length() && kvlInstrOpcode(out->code[0]) == KVL_OP_RESERVE)
      out->localCount = kvlInstrOperand(out->code[0]);
  }
  for (const pb::GlobalFunction &g : m.global_functions()) {
    kvlIMAGE_GLOBAL_FUNCTION entry{Mem(g.function()), r.Str(g.name()), Mem(g.key()), {}};
    ReadAttributes(r, g.attributes(), entry.attributes);
    module.globalFunctions.Add(entry);
  }
  for (const pb::GlobalVariable &g : m.global_variables())
    module.globalObjects.Add(kvlMODULE_IMAGE::GLOBAL_OBJECT{r.Str(g.name()), Mem(g.type())});
}

// The parts a read replaces; a failed read leaves the module as it was.
void ClearContents(kvlMODULE_IMAGE &module) {
  for (kvlIMAGE_CLASS *c : module.classes) delete c;
  for (kvlIMAGE_FUNCTION *f : module.functions) delete f;
  module.classes.Clear();
  module.functions.Clear();
  module.globalFunctions.Clear();
  module.strings.Clear();
  module.types.Clear();
  module.definedTypes.Clear();
  module.globalObjects.Clear();
  module.memberReferences.Clear();
  module.functionReferences.Clear();
  module.objectReferences.Clear();
}

}  // namespace

bool kvlMODULE_READER::Decode(const uint8_t *data, int32_t size, uint32_t sourceCrc, kvlMODULE_IMAGE &module) {
  pb::Module message;
  if (size < 0 || (size > 0 && !data) || !message.ParsePartialFromArray(data, size)) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "module '%s': the payload does not parse", module.name.CStr());
    return false;
  }
  // A field the schema requires is missing: whatever stood there would be
  // read as 0, an index like any other. Refused rather than guessed.
  if (!message.IsInitialized()) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "module '%s': the payload lacks required fields", module.name.CStr());
    return false;
  }
  DECODER decoder(message);
  if (!decoder.Check()) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "module '%s' refused", module.name.CStr());
    return false;
  }
  READ_STATE r{message, {}};
  for (const std::string &s : message.strings()) r.strings.Add(dsStrIdFromCStr(s.c_str()));
  kvlMODULE_IMAGE fresh(module.name, 0);
  Build(r, sourceCrc, fresh);
  ClearContents(module);
  module.name = fresh.name;
  module.crc = fresh.crc;
  module.classes = fresh.classes;
  module.functions = fresh.functions;
  fresh.classes.Clear();
  fresh.functions.Clear();
  module.globalFunctions = fresh.globalFunctions;
  module.strings = fresh.strings;
  module.types = fresh.types;
  module.definedTypes = fresh.definedTypes;
  module.globalObjects = fresh.globalObjects;
  module.memberReferences = fresh.memberReferences;
  module.functionReferences = fresh.functionReferences;
  module.objectReferences = fresh.objectReferences;
  return true;
}

bool kvlMODULE_READER::Read(apSTREAM *stream, kvlMODULE_IMAGE &module) {
  if (!stream) return false;
  kvlMODULE_HEADER h;
  h.magic = 0;
  apStreamRead(h.magic, stream);
  if (stream->HasError() || h.magic != kvlMODULE_MAGIC) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "module '%s': not a compiled-module file", module.name.CStr());
    return false;
  }
  apStreamRead(h.version, stream);
  apStreamRead(h.subVersion, stream);
  if (stream->HasError()) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "module '%s': the header is cut short", module.name.CStr());
    return false;
  }
  if (h.version != kvlMODULE_VERSION || h.subVersion != kvlMODULE_SUB_VERSION) {
    // Written by another compiler version: nothing of it is used.
    apLOG(apLOG_LEVEL_WARNING, kChannel, "module '%s': file version %u.%u, expected %u.%u; contents ignored",
          module.name.CStr(), h.version, h.subVersion, kvlMODULE_VERSION, kvlMODULE_SUB_VERSION);
    ClearContents(module);
    module.crc = 0;
    return true;
  }
  apStreamRead(h.sourceCrc, stream);
  apStreamRead(h.payloadSize, stream);
  if (stream->HasError()) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "module '%s': the header is cut short", module.name.CStr());
    return false;
  }
  if (h.payloadSize > kvlMODULE_MAX_PAYLOAD ||
      (stream->GetSize() > 0 && int64_t(h.payloadSize) > stream->GetSize() - stream->GetPosition())) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "module '%s': payload of %u bytes is larger than the file", module.name.CStr(),
          h.payloadSize);
    return false;
  }
  dsARRAY<uint8_t> payload;
  payload.Resize(int32_t(h.payloadSize));
  if (h.payloadSize) stream->Read(payload.Begin(), int32_t(h.payloadSize));
  if (stream->HasError()) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "module '%s': the payload is cut short", module.name.CStr());
    return false;
  }
  return Decode(payload.Begin(), payload.Length(), h.sourceCrc, module);
}

bool kvlModuleWrite(const kvlMODULE_IMAGE &module, apSTREAM *stream) {
  kvlMODULE_WRITER writer;
  return writer.Write(module, stream);
}

bool kvlModuleRead(apSTREAM *stream, kvlMODULE_IMAGE &module) {
  kvlMODULE_READER reader;
  return reader.Read(stream, module);
}

bool kvlModuleWriteBuffer(const kvlMODULE_IMAGE &module, dsARRAY<uint8_t> &out) {
  apMEM_STREAM stream;
  if (!stream.Create(1024, apSTREAM_WRITE) || !kvlModuleWrite(module, &stream)) return false;
  out.Resize(int32_t(stream.GetSize()));
  if (out.Length()) memcpy(out.Begin(), stream.GetBuffer(), size_t(out.Length()));
  return true;
}

bool kvlModuleReadBuffer(const void *data, int32_t size, kvlMODULE_IMAGE &module) {
  if (!data || size < 0) return false;
  apMEM_STREAM stream(const_cast<void *>(data), size, apSTREAM_READ);
  return kvlModuleRead(&stream, module);
}
