// Blueprint links: link paths of "output" events, parsed from their texts and
// resolved against the dictionary of nodes of a graph.
#include <cstring>

#include "common/ap/log/ap_log.h"
#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ds/ds_strid.h"
#include "kvl/runtime/kvl_array.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_dict.h"
#include "kvl/runtime/kvl_system.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_interp.h"
#include "kvl/runtime/kvl_opcodes.h"
#include "kvl/runtime/kvl_type_compat.h"
#include "common/ap/ps/ap_value_types.h"
#include "common/ap/ps/ap_value_types_params.h"
#include "kvl_game/desc/kvl_game_desc_object.h"
#include "kvl_game/desc/kvl_game_desc_values.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Splits at "/" into trimmed, non-empty parts; false when there are more
// than a path holds.
bool SplitPath(const char *text, gsKVL_LINK_PATH &out) {
  const char *p = text;
  while (*p) {
    const char *end = std::strchr(p, '/');
    if (!end) end = p + std::strlen(p);
    const char *a = p;
    const char *b = end;
    while (a < b && IsSpace(*a)) ++a;
    while (b > a && IsSpace(b[-1])) --b;
    if (b > a) {
      if (out.Length() == gsKVL_LINK_PATH_MAX_PARTS) return false;
      out.Add(dsStrIdFromCStr(dsSTRING(a, int32_t(b - a)).CStr()));
    }
    p = *end ? end + 1 : end;
  }
  return true;
}

bool IsLive(const kvlVAL &v) { return v.GetTag() == kvlVAL_OBJECT && !v.IsDeadObject(); }

// The object a path step leads to: the entry of a dictionary, or the member
// variable of that name of any other object.
bool Step(kvlOBJECT *current, dsSTRID part, kvlVAL &next) {
  current->AddRef();
  const kvlOBJ_REF ref = kvlOBJ_REF::Adopt(current);
  if (kvlDICT *dict = kvlDictFromRef(ref)) {
    const kvlVAL *found = dict->Contains(dsSTRING(part.CStr())) ? dict->Find(dsSTRING(part.CStr())) : nullptr;
    if (!found) return false;
    next = *found;
  } else {
    kvlCLASS *cls = current->GetClass();
    const int32_t member = cls->FindMemberByName(part.CStr());
    if (member < 0 || !cls->IsVar(member) || cls->GetVar(nullptr, current, member, next)) return false;
  }
  return IsLive(next);
}

}  // namespace

void gsDescParseLinkPaths(const dsARRAY<dsSTRING> &texts, dsARRAY<gsKVL_LINK_PATH> &local,
                          dsARRAY<dsARRAY<gsKVL_LINK_PATH>> &levels) {
  const dsSTRID up = dsStrIdFromCStr("..");
  for (const dsSTRING &text : texts) {
    gsKVL_LINK_PATH parts;
    if (!SplitPath(text.CStr(), parts)) {
      apLOG(apLOG_LEVEL_ERROR, "kvl/blueprint", "Link path '%s' has more than %d parts: skipped", text.CStr(),
            gsKVL_LINK_PATH_MAX_PARTS);
      continue;
    }
    if (parts.Length() < 2) continue;
    int32_t first = 0, climbs = 0;
    while (first < parts.Length() && parts[first] == up) {
      first += 3;
      ++climbs;
    }
    // A path whose climbs use up its parts leads nowhere; only it is dropped.
    if (first >= parts.Length()) {
      apLOG(apLOG_LEVEL_ERROR, "kvl/blueprint", "Link path '%s' climbs out of its parts: skipped", text.CStr());
      continue;
    }
    gsKVL_LINK_PATH path;
    for (int32_t i = first; i < parts.Length(); ++i) path.Add(parts[i]);
    if (climbs == 0) {
      local.Add(path);
      continue;
    }
    if (levels.Length() < climbs) levels.Resize(climbs);
    levels[climbs - 1].Add(path);
  }
}

dsSTRING gsKvlFormatLinkPath(const gsKVL_LINK_PATH &path) {
  dsSTRING out("\nFull link path: '");
  for (int32_t i = 0; i < path.Length(); ++i) {
    if (i) out += "/";
    out += path[i].CStr();
  }
  out += "'";
  return out;
}

bool gsKvlFindLinkDestination(kvlDICT *graph, const gsKVL_LINK_PATH &path, kvlVAL &out, int32_t &outIndex) {
  const int32_t n = path.Length();
  if (!graph || n < 1) return false;
  const int32_t b = n >= 2 ? (n - 2) / 3 : 0;
  outIndex = 3 * b;
  const dsSTRING first(path[0].CStr());
  const kvlVAL *entry = graph->Contains(first) ? graph->Find(first) : nullptr;
  if (b == 0) {
    if (entry) out = *entry;
    return true;
  }
  if (!entry || !IsLive(*entry)) return false;
  kvlVAL current = *entry;
  for (int32_t j = 1; j <= 3 * b - 1; ++j) {
    kvlVAL next;
    if (!Step(current.GetObject(), path[j], next)) return false;
    current = next;
  }
  kvlDICT *nested = kvlDictFromRef(current.GetObjRef());
  if (!nested) return false;
  const dsSTRING key(path[3 * b].CStr());
  if (nested->Contains(key)) out = *nested->Find(key);
  return true;
}

namespace {

struct PENDING_LINK {
  apREF_PTR<gsDESC_OBJECT> desc;
  kvlOBJ_REF object;
  int32_t level = 0;
};
struct GRAPH_ENTRY {
  kvlOBJ_REF dict;
  dsARRAY<PENDING_LINK> queue;
};
struct GRAPHS {
  dsARRAY<GRAPH_ENTRY> stack;
  dsARRAY<GRAPH_ENTRY> pending;  // sorted by dictionary address
};
GRAPHS &Graphs() {
  static GRAPHS graphs;
  return graphs;
}

int32_t PendingSlot(const kvlOBJECT *dict, bool &found) {
  const dsARRAY<GRAPH_ENTRY> &table = Graphs().pending;
  int32_t lo = 0, hi = table.Length();
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    if (uintptr_t(table[mid].dict.Get()) < uintptr_t(dict)) lo = mid + 1;
    else hi = mid;
  }
  found = lo < table.Length() && table[lo].dict.Get() == dict;
  return lo;
}

}  // namespace

void gsKvlGraphPush(const kvlOBJ_REF &dict) {
  GRAPH_ENTRY entry;
  entry.dict = dict;
  Graphs().stack.Add(entry);
}

void gsKvlGraphPop(bool keepPending) {
  GRAPHS &g = Graphs();
  if (g.stack.IsEmpty()) return;
  GRAPH_ENTRY &top = g.stack[g.stack.Length() - 1];
  if (keepPending && !top.queue.IsEmpty()) {
    bool found = false;
    const int32_t at = PendingSlot(top.dict.Get(), found);
    if (!found) g.pending.Insert(at, top);
  }
  g.stack.RemoveAt(g.stack.Length() - 1);
}

int32_t gsKvlGraphDepth() { return Graphs().stack.Length(); }

void gsKvlGraphClear() {
  Graphs().stack.Clear();
  Graphs().pending.Clear();
}

void gsDESC_OBJECT::ResolveGraphLinks(const kvlOBJ_REF &object) {
  GRAPHS &g = Graphs();
  const int32_t n = g.stack.Length();
  if (n == 0) return;
  ResolveLinks(kvlDictFromRef(g.stack[n - 1].dict), object);
  const int32_t levels = eventOutputsByLevel.Length() > functionOutputsByLevel.Length() ? eventOutputsByLevel.Length()
                                                                                          : functionOutputsByLevel.Length();
  for (int32_t j = 0; j < levels; ++j) {
    const bool events = j < eventOutputsByLevel.Length() && !eventOutputsByLevel[j].IsEmpty();
    const bool functions = j < functionOutputsByLevel.Length() && !functionOutputsByLevel[j].IsEmpty();
    if ((!events && !functions) || n <= j + 1) continue;
    PENDING_LINK link;
    link.desc = this;
    link.object = object;
    link.level = j;
    g.stack[n - j - 2].queue.Add(link);
  }
}

void gsDESC_OBJECT::ResolveLevelLinks(kvlDICT *graph, int32_t level, const kvlOBJ_REF &object) const {
  if (level < 0) return;
  if (level < eventOutputsByLevel.Length()) ResolveLinkLists(graph, object, eventOutputsByLevel[level]);
  if (level < functionOutputsByLevel.Length()) ResolveFunctionLists(graph, object, functionOutputsByLevel[level]);
}

namespace {

bool ReturnsNothing(const kvlTYPE_INFO &type) {
  return type.GetKind() == kvlTYPE_VOID || type.GetKind() == kvlTYPE_NULL || type.GetKind() == kvlTYPE_UNKNOWN;
}

}  // namespace

bool gsKvlSignatureConverts(const kvlSIGNATURE &to, const kvlSIGNATURE &from) {
  if (to.GetParamCount() != from.GetParamCount() || to.GetParamCount() >= 16) return false;
  // Arguments flow from the caller's types into the function's.
  for (int32_t i = 0; i < to.GetParamCount(); ++i)
    if (!kvlTypeIsImplicitlyConvertible(from.GetParam(i), to.GetParam(i))) return false;
  if (ReturnsNothing(to.GetReturnType())) return true;
  if (ReturnsNothing(from.GetReturnType())) return false;
  return kvlTypeIsImplicitlyConvertible(to.GetReturnType(), from.GetReturnType());
}

dsSTRING gsKvlDelegateAdapterName(const kvlSIGNATURE &from, const kvlSIGNATURE &to) {
  dsSTRING fromText, toText;
  from.AppendTo(fromText);
  to.AppendTo(toText);
  return dsSTRING::Format("__CnvDelegate_%s_To_%s", fromText.CStr(), toText.CStr());
}

int32_t gsKvlDelegateAdapter(const kvlTYPE_INFO &destination, const kvlSIGNATURE &from) {
  kvlSYSTEM *system = kvlGetSystem();
  kvlCLASS *global = system ? system->GetGlobalClass() : nullptr;
  const kvlSIGNATURE *to = destination.GetSignature();
  if (!global || !to || destination.GetKind() != kvlTYPE_DELEGATE || !gsKvlSignatureConverts(*to, from)) return -1;
  const dsSTRING name = gsKvlDelegateAdapterName(from, *to);
  const int32_t found = global->FindMemberByName(name.CStr());
  if (found >= 0) {
    const kvlMEMBER *m = global->GetMember(found);
    const kvlSCRIPT_FUNCTION *made = m && m->kind == kvlMEMBER_KIND_SCRIPT_FUNCTION
                                         ? static_cast<const kvlSCRIPT_FUNCTION *>(m->GetFunction())
                                         : nullptr;
    return made && made->verified ? found : -1;
  }

  // (destination parameters..., d) : destination result. The frame holds
  // `this` at 0, the parameters at 1..n, d at n + 1 and the result at n + 2;
  // the call through d takes a result slot, the arguments last first (each
  // converted where the function's own type stores them differently) and d.
  // A reserve as the first word would declare locals, so the result slot is
  // pushed as a null.
  kvlSCRIPT_FUNCTION *fn = nullptr;
  const int32_t index = global->AddScriptFunction(name.CStr(), &fn);
  if (index < 0 || !fn) return -1;
  const int32_t n = to->GetParamCount();
  static const char *const kNames[] = {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7",
                                       "a8", "a9", "a10", "a11", "a12", "a13", "a14"};
  for (int32_t i = 0; i < n; ++i) fn->GetDecl()->AddArgument(kNames[i], to->GetParam(i));
  fn->GetDecl()->AddArgument("d", destination);
  fn->GetDecl()->SetReturnType(to->GetReturnType());
  auto op = [fn](int32_t opcode, int32_t operand) { fn->code.Add(kvlInstrMake(opcode, operand)); };
  auto typeConst = [fn](const kvlTYPE_INFO &type) {
    kvlVAL v;
    v.SetTypeInfo(kvlTYPE_REF::Create(type));
    fn->constants.Add(v);
    return fn->constants.Length() - 1;
  };
  op(KVL_OP_PUSH_NULL, 0);
  for (int32_t i = n - 1; i >= 0; --i) {
    op(KVL_OP_PUSH_LOCAL, i + 1);
    if (kvlTypeNeedsConversion(from.GetParam(i), to->GetParam(i))) op(KVL_OP_CONVERT, typeConst(from.GetParam(i)));
  }
  op(KVL_OP_PUSH_LOCAL, n + 1);
  op(KVL_OP_CALL_DELEGATE, n);
  if (ReturnsNothing(to->GetReturnType())) {
    op(KVL_OP_POP, 0);
    op(KVL_OP_RETURN, 0);
  } else {
    if (kvlTypeNeedsConversion(to->GetReturnType(), from.GetReturnType()))
      op(KVL_OP_CONVERT, typeConst(to->GetReturnType()));
    op(KVL_OP_RETURN_VALUE, n + 2);
  }
  fn->Resolve(system);
  dsSTRING why;
  if (!kvlVerifyCode(*fn, &why)) {
    // Stays unverified: calls through it fail rather than run bad code.
    apLOG(apLOG_LEVEL_ERROR, "kvl/blueprint", "delegate adapter %s refused: %s", name.CStr(), why.CStr());
    return -1;
  }
  return index;
}

// A delegate of the destination's type to the object's function: the same
// signature binds directly; a signature that converts to it goes through an
// adapter of the global class that passes the call on; any other gives a
// null delegate.
kvlOBJ_REF gsKvlMakeLinkDelegate(const kvlTYPE_INFO &destination, const kvlOBJ_REF &object, int32_t function) {
  kvlOBJ_REF out;
  kvlSYSTEM *system = kvlGetSystem();
  const kvlFUNC_SIGNATURE *f = object->GetClass()->GetMember(function)->GetFunction();
  kvlSIGNATURE *wanted = destination.GetSignature();
  const kvlSIGNATURE *own = f && f->GetDecl() ? f->GetDecl()->signature : nullptr;
  if (!system || !wanted || !own || destination.GetKind() != kvlTYPE_DELEGATE) return out;
  if (kvlSIGNATURE::Compare(*wanted, *own) == 0) {
    system->MakeDelegate(out, wanted, object, function);
    return out;
  }
  const int32_t adapter = gsKvlDelegateAdapter(destination, *own);
  kvlCONTEXT *context = system->GetMainContext();
  if (adapter < 0 || !context) return out;
  kvlOBJ_REF inner;
  system->MakeDelegate(inner, wanted, object, function);
  if (inner.IsNull()) return out;
  // The call's arguments in order, then the captured inner delegate as "d".
  const int32_t n = wanted->GetParamCount();
  uint64_t map = 0;
  for (int32_t i = 0; i <= n; ++i) map |= uint64_t(i) << (4 * i);
  kvlVAL captured;
  captured.SetObjRef(inner);
  system->MakeDelegateEx(out, wanted, context->GetGlobalObject(), adapter, n + 1, map, 1, &captured);
  return out;
}

void gsDESC_OBJECT::ResolveFunctionLists(kvlDICT *graph, const kvlOBJ_REF &object,
                                         const dsARRAY<gsKVL_LINK_LIST> &lists) const {
  if (object.IsDead() || !cls) return;
  for (const gsKVL_LINK_LIST &list : lists) {
    if (!object->GetClass()->IsFunction(list.member)) continue;
    for (const gsKVL_LINK_PATH &path : list.paths) {
      kvlVAL found;
      int32_t r = 0;
      if (!gsKvlFindLinkDestination(graph, path, found, r) || !IsLive(found)) continue;
      kvlVAL destination = found;
      if (path.Length() == r + 3 && !Step(found.GetObject(), path[r + 1], destination)) continue;
      kvlCLASS *destinationClass = destination.GetObject()->GetClass();
      const int32_t variable = destinationClass->FindMemberByName(path[path.Length() - 1].CStr());
      if (variable < 0 || !destinationClass->IsVar(variable)) continue;
      kvlVAL value;
      const kvlOBJ_REF delegate =
          gsKvlMakeLinkDelegate(destinationClass->GetMemberType(variable), object, list.member);
      if (delegate.IsNull()) value.SetNullObj();
      else value.SetObjRef(delegate);
      destinationClass->SetVar(nullptr, destination.GetObject(), variable, value);
    }
  }
}

// The links of the nested descriptions of one stored value, once their
// objects exist: each node of a dictionary resolves against it.
void gsKvlNestedValuePass(const psVALUE &stored, const kvlTYPE_INFO &type, const kvlVAL &live) {
  if (dsDESC *desc = gsKvlDescOfValue(stored)) {
    if (gsKvlGraphDepth() > 0 && desc->IsKindOf("object") && IsLive(live))
      static_cast<gsDESC_OBJECT *>(desc)->ResolveGraphLinks(live.GetObjRef());
    return;
  }
  const kvlTYPE_INFO *element = type.GetSubType();
  if (!element || !IsLive(live)) return;
  const char *generic = gsKvlGenericName(type);
  const bool isVector = stored.GetType() == psTypeRefVector();
  const bool isList = stored.GetType() == psTypeRefParamList();
  if (!isVector && !isList) return;
  if (std::strcmp(generic, "array") == 0) {
    kvlARRAY *array = kvlArrayFromRef(live.GetObjRef());
    if (!array) return;
    if (isVector) {
      const dsARRAY<psVALUE> &elements = *stored.As<psVALUE_ARRAY_HOLDER *>()->object;
      // The live array may have been shortened by the object's own code.
      for (int32_t i = 0; i < elements.Length() && i < array->Count(); ++i)
        gsKvlNestedValuePass(elements[i], *element, *array->At(i));
    } else {
      const ParamList &list = *stored.As<psPARAM_LIST_HOLDER *>()->object;
      for (int32_t i = 0; i < list.GetCount() && i < array->Count(); ++i)
        gsKvlNestedValuePass(list.Params()[i].value, *element, *array->At(i));
    }
    return;
  }
  kvlDICT *dict = kvlDictFromRef(live.GetObjRef());
  if (!dict || !isList) return;
  const kvlOBJ_REF dictRef = live.GetObjRef();
  gsKvlGraphPush(dictRef);
  const ParamList &list = *stored.As<psPARAM_LIST_HOLDER *>()->object;
  for (const psPARAM &p : list.Params()) {
    const dsSTRING key(p.name.CStr());
    if (!dict->Contains(key)) continue;
    const kvlVAL value = *dict->Find(key);
    gsKvlNestedValuePass(p.value, *element, value);
  }
  GRAPHS &g = Graphs();
  bool found = false;
  const int32_t at = PendingSlot(dictRef.Get(), found);
  if (found) {
    GRAPH_ENTRY entry = g.pending[at];
    g.pending.RemoveAt(at);
    for (const PENDING_LINK &link : entry.queue) link.desc->ResolveLevelLinks(dict, link.level, link.object);
  }
  gsKvlGraphPop(false);
}

void gsDESC_OBJECT::ResolveLinkLists(kvlDICT *graph, const kvlOBJ_REF &object,
                                     const dsARRAY<gsKVL_LINK_LIST> &lists) const {
  if (object.IsDead() || !cls) return;
  kvlSYSTEM *system = kvlGetSystem();
  kvlCLASS *objectClass = object->GetClass();
  for (const gsKVL_LINK_LIST &list : lists) {
    const kvlMEMBER *m = objectClass->GetMember(list.member);
    if (!m || m->kind != kvlMEMBER_KIND_EVENT) continue;
    const kvlEVENT *event = static_cast<const kvlEVENT *>(m->descriptor);
    const kvlMEMBER *storage = objectClass->GetMember(event->subscriberVar);
    const kvlVAR_DESC *storageDesc = storage ? storage->GetVarDesc() : nullptr;
    if (!storageDesc) continue;
    const kvlTYPE_INFO *delegateType = storageDesc->type.GetSubType();
    kvlVAL stored;
    objectClass->GetVar(nullptr, object.Get(), event->subscriberVar, stored);
    if (!IsLive(stored)) {
      stored.SetObjRef(kvlArrayCreate(storageDesc->type.GetArg1()));
      objectClass->SetVar(nullptr, object.Get(), event->subscriberVar, stored);
    }
    kvlARRAY *subscribers = kvlArrayFromRef(stored.GetObjRef());
    if (!subscribers || !delegateType) continue;
    for (const gsKVL_LINK_PATH &path : list.paths) {
      kvlVAL found;
      int32_t r = 0;
      const bool ok = gsKvlFindLinkDestination(graph, path, found, r);
      if (found.GetTag() == kvlVAL_STRING || found.GetTag() == kvlVAL_TYPE_INFO) continue;
      if (!ok || !IsLive(found)) {
        apLOG(apLOG_LEVEL_ERROR, "kvl/blueprint", "Can't find destination node %s", gsKvlFormatLinkPath(path).CStr());
        continue;
      }
      kvlVAL destination = found;
      if (path.Length() == r + 3 && !Step(found.GetObject(), path[r + 1], destination)) continue;
      kvlCLASS *destinationClass = destination.GetObject()->GetClass();
      const int32_t method = destinationClass->FindMemberByName(path[path.Length() - 1].CStr());
      if (method < 0 || !destinationClass->IsFunction(method)) continue;
      kvlOBJ_REF delegate;
      system->MakeDelegate(delegate, delegateType->GetSignature(), destination.GetObjRef(), method);
      if (delegate.IsNull()) continue;
      kvlVAL value;
      value.SetObjRef(delegate);
      subscribers->Append(value);
    }
  }
}

// ---------------------------------------------------------------------------
// Link values
// ---------------------------------------------------------------------------

namespace {

struct LINK_CONVERTER_ENTRY {
  dsSTRING name;
  gsKVL_LINK_CONVERTER converter = nullptr;
};
dsARRAY<LINK_CONVERTER_ENTRY> &Converters() {
  static dsARRAY<LINK_CONVERTER_ENTRY> list;
  return list;
}

bool IsGeneric(const kvlTYPE_INFO &type, const char *name) { return std::strcmp(gsKvlGenericName(type), name) == 0; }

// The text of a value, a section standing for its "__value".
bool TextOf(const psVALUE &value, dsSTRING &out) {
  const psSECTION section = value.AsSection();
  if (!section.IsNull()) return section.Find("__value").GetString(out);
  return value.GetString(out);
}

bool ReadCount(apSTREAM &stream, uint32_t &count) {
  count = 0;
  apStreamRead(count, &stream);
  return !stream.HasError() && int64_t(count) * 4 <= stream.GetSize() - stream.GetPosition();
}

}  // namespace

void gsKvlRegisterLinkConverter(const char *name, gsKVL_LINK_CONVERTER converter) {
  if (!name) return;
  dsARRAY<LINK_CONVERTER_ENTRY> &list = Converters();
  for (int32_t i = 0; i < list.Length(); ++i)
    if (list[i].name == name) {
      if (converter) list[i].converter = converter;
      else list.RemoveAt(i);
      return;
    }
  if (!converter) return;
  LINK_CONVERTER_ENTRY entry;
  entry.name = name;
  entry.converter = converter;
  list.Add(entry);
}

gsKVL_LINK_CONVERTER gsKvlFindLinkConverter(const char *name) {
  for (const LINK_CONVERTER_ENTRY &e : Converters())
    if (name && e.name == name) return e.converter;
  return nullptr;
}

void gsKvlTextLinkConverter(kvlVAL &out, const dsSTRING &text, const kvlTYPE_INFO &, int32_t) {
  out.SetString(text.CStr());
}

const gsKVL_LINK_VALUE &gsKVL_LINK_VALUE::ItemAt(int32_t i) const { return items[i]->value; }

gsKVL_LINK_VALUE &gsKVL_LINK_VALUE::AddItem(const dsSTRING *key) {
  items.Add(apREF_PTR<gsKVL_LINK_NODE>::Adopt(new gsKVL_LINK_NODE()));
  if (key) keys.Add(*key);
  return items[items.Length() - 1]->value;
}

namespace {

// An element of a container: a text element without a text still stands for
// its place (as an empty text), so the container keeps its length.
void ElementFromPs(gsKVL_LINK_VALUE &out, const psVALUE &value, const kvlTYPE_INFO &element) {
  out = gsKvlLinkValueFromPs(value, element);
  const bool container = element.GetSubType() && (IsGeneric(element, "array") || IsGeneric(element, "dict"));
  if (out.tag == gsKVL_LINK_VALUE::NONE && !container) out.tag = gsKVL_LINK_VALUE::TEXT;
}

}  // namespace

gsKVL_LINK_VALUE gsKvlLinkValueFromPs(const psVALUE &value, const kvlTYPE_INFO &type) {
  gsKVL_LINK_VALUE out;
  const kvlTYPE_INFO *element = type.GetSubType();
  if (IsGeneric(type, "array") && element) {
    psARRAY array;
    const psSECTION section = value.AsSection();
    const psVALUE source = section.IsNull() ? value : section.Find("__value");
    if (source.GetType() && source.GetType()->GetCategory() == 5 && source.GetArray(array)) {
      out.tag = gsKVL_LINK_VALUE::ARRAY;
      for (int32_t i = 0; i < array.GetCount(); ++i) ElementFromPs(out.AddItem(), array.GetAt(i), *element);
    }
    return out;
  }
  if (IsGeneric(type, "dict") && element) {
    const psSECTION section = value.AsSection();
    if (section.IsNull()) return out;
    out.tag = gsKVL_LINK_VALUE::DICT;
    for (int32_t i = 0; i < section.GetCount(); ++i) {
      const dsSTRING key(section.GetKeyAt(i).CStr());
      ElementFromPs(out.AddItem(&key), section.GetValueAt(i), *element);
    }
    return out;
  }
  if (TextOf(value, out.text)) out.tag = gsKVL_LINK_VALUE::TEXT;
  return out;
}

bool gsKvlLinkValueReadBin(apSTREAM &stream, const kvlTYPE_INFO &type, gsKVL_LINK_VALUE &out) {
  out = gsKVL_LINK_VALUE();
  const kvlTYPE_INFO *element = type.GetSubType();
  const bool isArray = IsGeneric(type, "array") && element;
  const bool isDict = IsGeneric(type, "dict") && element;
  if (!isArray && !isDict) {
    out.tag = gsKVL_LINK_VALUE::TEXT;
    return out.text.Read(stream);
  }
  uint32_t count = 0;
  if (!ReadCount(stream, count)) return false;
  out.tag = isArray ? gsKVL_LINK_VALUE::ARRAY : gsKVL_LINK_VALUE::DICT;
  // The depth is the member type's, never the stream's.
  for (uint32_t i = 0; i < count; ++i) {
    dsSTRING key;
    if (isDict && !key.Read(stream)) return false;
    if (!gsKvlLinkValueReadBin(stream, *element, out.AddItem(isDict ? &key : nullptr))) return false;
  }
  return true;
}

void gsKvlLinkValueWriteBin(apSTREAM &stream, const gsKVL_LINK_VALUE &value) {
  if (value.tag == gsKVL_LINK_VALUE::ARRAY || value.tag == gsKVL_LINK_VALUE::DICT) {
    apStreamWrite(uint32_t(value.ItemCount()), &stream);
    for (int32_t i = 0; i < value.ItemCount(); ++i) {
      if (value.tag == gsKVL_LINK_VALUE::DICT) value.keys[i].Write(stream);
      gsKvlLinkValueWriteBin(stream, value.ItemAt(i));
    }
    return;
  }
  value.text.Write(stream);
}

void gsKvlLinkValueToKvl(kvlVAL &out, const kvlTYPE_INFO &type, const gsKVL_LINK_VALUE &value,
                         gsKVL_LINK_CONVERTER converter) {
  if (!converter) return;
  const kvlTYPE_INFO *element = type.GetSubType();
  switch (value.tag) {
    case gsKVL_LINK_VALUE::TEXT: converter(out, value.text, type, 0); return;
    case gsKVL_LINK_VALUE::ARRAY: {
      if (!element) return;
      kvlOBJ_REF array = kvlArrayCreateOfType(*element);
      kvlARRAY *a = kvlArrayFromRef(array);
      if (!a) return;
      for (int32_t i = 0; i < value.ItemCount(); ++i) {
        kvlVAL v;
        gsKvlLinkValueToKvl(v, *element, value.ItemAt(i), converter);
        a->Append(v);
      }
      out.SetObjRef(array);
      return;
    }
    case gsKVL_LINK_VALUE::DICT: {
      if (!element) return;
      kvlOBJ_REF dict = kvlDictCreateOfType(*element);
      kvlDICT *d = kvlDictFromRef(dict);
      if (!d) return;
      for (int32_t i = 0; i < value.ItemCount(); ++i) {
        kvlVAL v;
        gsKvlLinkValueToKvl(v, *element, value.ItemAt(i), converter);
        d->Set(value.keys[i], v);
      }
      out.SetObjRef(dict);
      return;
    }
    default: return;
  }
}
