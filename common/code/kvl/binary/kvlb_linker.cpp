#include "kvl/binary/kvlb_linker.h"

#include <cstring>

#include <cstdarg>
#include <cstdio>

#include "common/ap/log/ap_log.h"
#include "common/ds/ds_name_hash.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_interp.h"
#include "kvl/runtime/kvl_member.h"
#include "kvl/runtime/kvl_opcodes.h"
#include "kvl/runtime/kvl_system.h"
#include "kvl/runtime/kvl_type_compat.h"
#include "kvl/runtime/kvl_type_info.h"

namespace {

const char *const kChannel = "kvl/link";

// A global-function number as the compiling system gave it, and the member
// of __global it is here. Numbers are per compiling system, so each module
// keeps its own map: two modules compiled apart may share numbers.
struct NUMBER {
  int32_t number;
  int32_t member;
};

struct LINK_MODULE {
  kvlMODULE_IMAGE *image;
  dsARRAY<NUMBER> numbers;
  kvlMODULE *pending = nullptr;
  dsARRAY<kvlTYPE_INFO> types;
  dsARRAY<uint8_t> state;        // per type entry: 0 not yet, 1 resolving, 2 done
  dsARRAY<int32_t> classOfRecord;  // class record -> index into the link classes
};

struct LINK_CLASS {
  LINK_MODULE *module;
  int32_t record;
  dsSTRID name;
  kvlCLASS *runtimeParent = nullptr;  // a class of the live system
  int32_t linkParent = -1;            // or another class of the set
  dsARRAY<int32_t> children;
  bool visited = false;
  kvlCLASS *built = nullptr;  // counted
};

// A descriptor made for a function record; its declaration and body are
// filled once every class of the set exists.
struct LINK_FUNCTION {
  LINK_MODULE *module;
  int32_t functionIndex;
  kvlFUNC_SIGNATURE *descriptor;
  kvlSCRIPT_FUNCTION *script;  // null for a native function
};

// A variable typed with a class of the set built after its own.
struct LINK_VAR {
  LINK_MODULE *module;
  kvlCLASS *cls;
  int32_t memberIndex;
  int32_t typeIndex;
};

}  // namespace

struct kvlLINKER::IMPL {
  kvlSYSTEM *live = nullptr;
  kvlSYSTEM *scratch = nullptr;
  dsARRAY<LINK_MODULE *> modules;
  dsARRAY<LINK_CLASS> classes;
  dsARRAY<int32_t> order;  // link order: every class after its parent
  dsARRAY<LINK_FUNCTION> functions;
  dsARRAY<LINK_VAR> vars;
  int32_t liveGlobalCount = 0;
  dsSTRING *error = nullptr;

  bool Fail(const char *format, ...) __attribute__((format(printf, 2, 3)));
  int32_t FindLinkClass(dsSTRID name) const;
  kvlCLASS *FindClass(dsSTRID name) const;
  bool ResolveType(LINK_MODULE &m, int32_t index, kvlTYPE_INFO &out, bool &later);
  bool ResolveTypeNow(LINK_MODULE &m, int32_t index, kvlTYPE_INFO &out);
  // A new signature (not interned) from a signature entry; later as above.
  bool MakeSignature(LINK_MODULE &m, int32_t index, kvlSIGNATURE *&out, bool &later);
  bool Collect();
  bool Sort();
  bool AddGlobalFunctions();
  bool BuildClass(LINK_CLASS &lc);
  bool AddMember(LINK_MODULE &m, kvlCLASS *cls, const kvlIMAGE_MEMBER &e, bool isEnum);
  bool MakeFunction(LINK_MODULE &m, int32_t functionIndex, kvlFUNC_SIGNATURE *descriptor, kvlSCRIPT_FUNCTION *script);
  bool FillFunction(LINK_FUNCTION &f);
  bool RewriteGlobalCalls(const LINK_MODULE &m, dsARRAY<kvlINSTRUCTION_WORD> &code, const char *where);
  static int32_t MapNumber(const LINK_MODULE &m, int32_t number);
  bool MakeAttributes(LINK_MODULE &m, const dsARRAY<kvlIMAGE_ATTRIBUTE> &from, dsARRAY<kvlATTRIBUTE> &to);
  bool PlaceAttributes();
  bool Settle();
  bool Commit();
  void Release();
};

bool kvlLINKER::IMPL::Fail(const char *format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (error && error->IsEmpty()) *error = dsSTRING(text);
  apLOG(apLOG_LEVEL_ERROR, kChannel, "%s", text);
  return false;
}

int32_t kvlLINKER::IMPL::FindLinkClass(dsSTRID name) const {
  for (int32_t i = 0; i < classes.Length(); ++i)
    if (classes[i].name == name) return i;
  return -1;
}

// A class of the live system, or one of the set that is built already.
kvlCLASS *kvlLINKER::IMPL::FindClass(dsSTRID name) const {
  const int32_t i = FindLinkClass(name);
  if (i >= 0) return classes[i].built;
  kvlCLASS *const *slot = live->FindClassByName(name.CStr());
  return slot ? *slot : nullptr;
}

// later: the type names a class of the set that is not built yet.
bool kvlLINKER::IMPL::ResolveType(LINK_MODULE &m, int32_t index, kvlTYPE_INFO &out, bool &later) {
  later = false;
  out.InitUndef();
  const kvlMODULE_IMAGE &image = *m.image;
  if (index < 0 || index >= image.types.Length())
    return Fail("module '%s': type index %d is out of range", image.name.CStr(), index);
  if (m.state[index] == 2) {
    out = m.types[index];
    return true;
  }
  if (m.state[index] == 1) return Fail("module '%s': type entry %d refers to itself", image.name.CStr(), index);
  const kvlIMAGE_TYPE &t = image.types[index];
  kvlTYPE_INFO result;
  m.state[index] = 1;
  bool ok = true;
  switch (t.tag) {
    case kvlIMAGE_TYPE_CLASS:
    case kvlIMAGE_TYPE_EXTERNAL: {
      const int32_t own = FindLinkClass(t.name);
      if (own >= 0 && !classes[own].built) {
        later = true;
        m.state[index] = 0;
        return true;
      }
      kvlCLASS *cls = FindClass(t.name);
      if (!cls) {
        ok = Fail("module '%s': class '%s' is not loaded", image.name.CStr(), t.name.CStr());
        break;
      }
      result.InitClass(cls);
      break;
    }
    case kvlIMAGE_TYPE_BUILTIN: {
      bool found = false;
      for (int32_t i = 0; i < scratch->GetBuiltinTypeCount() && !found; ++i)
        if (scratch->GetBuiltinTypeAt(i).GetName() == t.name) result = scratch->GetBuiltinTypeAt(i), found = true;
      if (!found) ok = Fail("module '%s': '%s' is not a built-in type", image.name.CStr(), t.name.CStr());
      break;
    }
    case kvlIMAGE_TYPE_SIGNATURE: {
      kvlSIGNATURE *signature = nullptr;
      ok = MakeSignature(m, index, signature, later);
      if (ok && !later) result.InitSignature(scratch->GetRegistry()->InternSignature(signature));
      break;
    }
    case kvlIMAGE_TYPE_DELEGATE: {
      kvlTYPE_INFO sig;
      ok = ResolveType(m, t.a, sig, later);
      if (ok && !later && sig.GetKind() != kvlTYPE_SIGNATURE)
        ok = Fail("module '%s': delegate '%s' has no signature", image.name.CStr(), t.name.CStr());
      if (ok && !later) result.InitDelegate(sig.GetSignature(), t.delegateName.CStr());
      break;
    }
    case kvlIMAGE_TYPE_SPECIALISED: {
      kvlTYPE_INFO base, arg;
      ok = ResolveType(m, t.a, base, later);
      bool argLater = false;
      if (ok && !later && t.b != -1 && (ok = ResolveType(m, t.b, arg, argLater)) && !argLater) {
        const kvlTYPE_REF r = kvlTypeSpecialiseSecond(base, kvlTYPE_REF::Create(arg));
        if (r.Get()) base = *r.Get();
      }
      later = later || argLater;
      if (ok && !later && t.c != -1 && (ok = ResolveType(m, t.c, arg, argLater)) && !argLater) {
        const kvlTYPE_REF r = kvlTypeSpecialiseFirst(base, kvlTYPE_REF::Create(arg));
        if (r.Get()) base = *r.Get();
      }
      later = later || argLater;
      result = base;
      break;
    }
    case kvlIMAGE_TYPE_GENERIC_PARAM:
      result.InitGenericParam(t.name.CStr());
      break;
    case kvlIMAGE_TYPE_GENERIC_REF:
    case kvlIMAGE_TYPE_CLASS_GENERIC_REF:
      if (t.a < 0 || t.a >= image.types.Length() || image.types[t.a].tag != kvlIMAGE_TYPE_GENERIC_PARAM) {
        ok = Fail("module '%s': type entry %d refers to %d, which is no generic parameter", image.name.CStr(), index,
                  t.a);
        break;
      }
      result.InitGenericParam(image.types[t.a].name.CStr());
      break;
    default:
      ok = Fail("module '%s': type entry %d has tag %d, which this engine does not link", image.name.CStr(), index,
                t.tag);
      break;
  }
  if (!ok || later) {
    m.state[index] = 0;
    return ok;
  }
  result.Resolve(scratch);
  m.types[index] = result;
  m.state[index] = 2;
  out = result;
  return true;
}

bool kvlLINKER::IMPL::MakeSignature(LINK_MODULE &m, int32_t index, kvlSIGNATURE *&out, bool &later) {
  out = nullptr;
  later = false;
  if (index < 0 || index >= m.image->types.Length() || m.image->types[index].tag != kvlIMAGE_TYPE_SIGNATURE)
    return Fail("module '%s': type %d is no signature", m.image->name.CStr(), index);
  const kvlIMAGE_TYPE &t = m.image->types[index];
  kvlSIGNATURE *signature = new kvlSIGNATURE;
  kvlTYPE_INFO part;
  bool ok = ResolveType(m, t.a, part, later);
  if (ok && !later) signature->SetReturnType(part);
  for (int32_t i = 0; ok && !later && i < t.args.Length(); ++i)
    if ((ok = ResolveType(m, t.args[i], part, later)) && !later) signature->AddParam(part);
  if (ok && !later && t.b >= 0 && (ok = ResolveType(m, t.b, part, later)) && !later) signature->SetGenericParam(part);
  if (!ok || later) {
    delete signature;
    return ok;
  }
  out = signature;
  return true;
}

// For the parts of a type that must exist now (signatures, arguments).
bool kvlLINKER::IMPL::ResolveTypeNow(LINK_MODULE &m, int32_t index, kvlTYPE_INFO &out) {
  bool later = false;
  if (!ResolveType(m, index, out, later)) return false;
  if (later) out.InitUndef();
  return true;
}

bool kvlLINKER::IMPL::Collect() {
  for (LINK_MODULE *m : modules) {
    for (int32_t r = 0; r < m->image->classes.Length(); ++r) {
      const kvlIMAGE_CLASS *record = m->image->classes[r];
      if (FindLinkClass(record->name) >= 0 || (live->FindClassByName(record->name.CStr()) &&
                                               *live->FindClassByName(record->name.CStr())))
        return Fail("module '%s': class '%s' is defined twice", m->image->name.CStr(), record->name.CStr());
      m->classOfRecord.Add(classes.Length());
      LINK_CLASS lc;
      lc.module = m;
      lc.record = r;
      lc.name = record->name;
      classes.Add(lc);
    }
  }
  // Parents: a loaded class first, then a class of the set.
  for (LINK_CLASS &lc : classes) {
    const kvlMODULE_IMAGE &image = *lc.module->image;
    const int32_t p = image.classes[lc.record]->parentTypeIndex;
    if (p < -1 || p >= image.types.Length())
      return Fail("module '%s': class '%s' has parent type index %d, out of range", image.name.CStr(),
                  lc.name.CStr(), p);
    if (p == -1) {
      lc.runtimeParent = live->GetObjectClass();
      continue;
    }
    const kvlIMAGE_TYPE &t = image.types[p];
    dsSTRID parentName;
    if (t.tag == kvlIMAGE_TYPE_CLASS && t.a >= 0 && t.a < image.classes.Length()) parentName = image.classes[t.a]->name;
    else if (t.tag == kvlIMAGE_TYPE_EXTERNAL) parentName = t.name;
    kvlCLASS *const *loaded = parentName.IsSet() ? live->FindClassByName(parentName.CStr()) : nullptr;
    if (loaded && *loaded) {
      lc.runtimeParent = *loaded;
    } else if ((lc.linkParent = parentName.IsSet() ? FindLinkClass(parentName) : -1) < 0) {
      return Fail("module '%s': the parent of class '%s' is not loaded", image.name.CStr(), lc.name.CStr());
    }
  }
  return true;
}

// Parents before children. Classes whose parents form a cycle are never
// reached from a loaded class; they are named and the link fails.
bool kvlLINKER::IMPL::Sort() {
  dsARRAY<int32_t> stack;
  for (int32_t i = 0; i < classes.Length(); ++i) {
    if (classes[i].runtimeParent) stack.Add(i);
    else classes[classes[i].linkParent].children.Add(i);
  }
  // The stack pops the last pushed first; push the roots in reverse so they
  // come out in collection order.
  for (int32_t i = 0, j = stack.Length() - 1; i < j; ++i, --j) {
    const int32_t t = stack[i];
    stack[i] = stack[j];
    stack[j] = t;
  }
  while (stack.Length()) {
    const int32_t top = stack.Back();
    stack.RemoveAt(stack.Length() - 1);
    if (classes[top].visited) continue;
    classes[top].visited = true;
    order.Add(top);
    const dsARRAY<int32_t> &children = classes[top].children;
    for (int32_t k = children.Length() - 1; k >= 0; --k) stack.Add(children[k]);
  }
  if (order.Length() == classes.Length()) return true;
  dsSTRING message("can't sort classes : ");
  bool first = true;
  for (const LINK_CLASS &lc : classes) {
    if (lc.visited) continue;
    if (!first) message += ", ";
    first = false;
    message += "'";
    message += lc.name.CStr();
    message += "'";
  }
  return Fail("%s", message.CStr());
}

int32_t kvlLINKER::IMPL::MapNumber(const LINK_MODULE &m, int32_t number) {
  for (const NUMBER &n : m.numbers)
    if (n.number == number) return n.member;
  return -1;
}

// The set's global functions join __global after the functions it has; the
// numbers they had where they were compiled map to their members here.
bool kvlLINKER::IMPL::AddGlobalFunctions() {
  kvlCLASS *global = scratch->GetGlobalClass();
  for (LINK_MODULE *m : modules) {
    for (const kvlIMAGE_GLOBAL_FUNCTION &g : m->image->globalFunctions) {
      if (g.functionIndex < 0 || g.functionIndex >= m->image->functions.Length())
        return Fail("module '%s': global function '%s' has function index %d, out of range", m->image->name.CStr(),
                    g.name.CStr(), g.functionIndex);
      const uint32_t hash = kvlNameHash(g.name.CStr());
      if (global->FindMemberByHash(hash) >= 0)
        return Fail("module '%s': global function '%s' is defined twice", m->image->name.CStr(), g.name.CStr());
      if (MapNumber(*m, g.globalNumber) >= 0)
        return Fail("module '%s': global function number %d is used twice", m->image->name.CStr(), g.globalNumber);
      const bool native = (m->image->functions[g.functionIndex]->flags & 1) != 0;
      kvlFUNC_SIGNATURE *descriptor = nullptr;
      kvlSCRIPT_FUNCTION *script = nullptr;
      int32_t index;
      if (native) {
        kvlNATIVE_FUNCTION *n = nullptr;
        index = global->AddNativeFunction(g.name.CStr(), hash, &n);
        descriptor = n;
      } else {
        index = global->AddScriptFunction(g.name.CStr(), &script);
        descriptor = script;
      }
      if (!descriptor) return Fail("module '%s': can't add global function '%s'", m->image->name.CStr(), g.name.CStr());
      m->numbers.Add(NUMBER{g.globalNumber, index});
      functions.Add(LINK_FUNCTION{m, g.functionIndex, descriptor, script});
      scratch->AddPendingFunction(hash, descriptor, m->pending);
    }
  }
  // Functions of other modules, loaded before or in this set: by name.
  for (LINK_MODULE *m : modules)
    for (const kvlMODULE_IMAGE::FUNCTION_REFERENCE &r : m->image->functionReferences)
      if (MapNumber(*m, r.number) < 0)
        m->numbers.Add(NUMBER{r.number, global->FindMemberByHash(kvlNameHash(r.name.CStr()))});
  return true;
}

bool kvlLINKER::IMPL::MakeFunction(LINK_MODULE &m, int32_t functionIndex, kvlFUNC_SIGNATURE *descriptor,
                                   kvlSCRIPT_FUNCTION *script) {
  if (functionIndex < 0 || functionIndex >= m.image->functions.Length())
    return Fail("module '%s': function index %d is out of range", m.image->name.CStr(), functionIndex);
  if (!descriptor) return Fail("module '%s': can't make function %d", m.image->name.CStr(), functionIndex);
  functions.Add(LINK_FUNCTION{&m, functionIndex, descriptor, script});
  return true;
}

bool kvlLINKER::IMPL::AddMember(LINK_MODULE &m, kvlCLASS *cls, const kvlIMAGE_MEMBER &e, bool isEnum) {
  const char *name = e.name.CStr();
  const char *moduleName = m.image->name.CStr();
  int32_t index = -1;
  switch (e.kind) {
    case kvlIMAGE_CONST: {
      kvlTYPE_INFO type;
      if (isEnum) type.InitClass(cls);
      else type = kvlTypeOfValue(e.value);
      index = cls->AddConst(name, type, e.value);
      break;
    }
    case kvlIMAGE_VAR:
    case kvlIMAGE_NATIVE_VAR: {
      kvlTYPE_INFO type;
      bool later = false;
      if (!ResolveType(m, e.typeIndex, type, later)) return false;
      if (e.kind == kvlIMAGE_NATIVE_VAR) index = cls->AddNativeVar(name, type);
      else if (e.hidden) index = cls->AddHiddenVar(name, type);
      else index = cls->AddVar(name, type);
      if (later) vars.Add(LINK_VAR{&m, cls, index, e.typeIndex});
      break;
    }
    case kvlIMAGE_EVENT:
      index = cls->AddEvent(name);
      break;
    case kvlIMAGE_SCRIPT_FUNCTION:
    case kvlIMAGE_NATIVE_FUNCTION: {
      const bool native = e.kind == kvlIMAGE_NATIVE_FUNCTION;
      const kvlCLASS *parent = cls->GetParent();
      const bool inherited = parent && e.memberIndex >= 0 && e.memberIndex < parent->GetMemberCount() &&
                             parent->IsFunction(e.memberIndex);
      kvlFUNC_SIGNATURE *descriptor = nullptr;
      kvlSCRIPT_FUNCTION *script = nullptr;
      if (inherited) {
        kvlNATIVE_FUNCTION *n = nullptr;
        const bool ok = native ? cls->OverrideNativeFunction(e.memberIndex, &n)
                               : cls->OverrideScriptFunction(e.memberIndex, &script);
        if (!ok) return Fail("module '%s': can't override '%s' in class '%s'", moduleName, name, cls->GetName());
        index = e.memberIndex;
        descriptor = native ? static_cast<kvlFUNC_SIGNATURE *>(n) : script;
      } else if (native) {
        kvlNATIVE_FUNCTION *n = nullptr;
        index = cls->AddNativeFunction(name, kvlNameHash(name), &n);
        descriptor = n;
      } else {
        index = cls->AddScriptFunction(name, &script);
        descriptor = script;
      }
      if (!MakeFunction(m, e.functionIndex, descriptor, script)) return false;
      break;
    }
    default:
      return Fail("module '%s': member '%s' of class '%s' has kind %u", moduleName, name, cls->GetName(), e.kind);
  }
  if (index != e.memberIndex)
    return Fail("module '%s': member '%s' of class '%s' is recorded at index %d but lands at %d", moduleName, name,
                cls->GetName(), e.memberIndex, index);
  return true;
}

bool kvlLINKER::IMPL::BuildClass(LINK_CLASS &lc) {
  LINK_MODULE &m = *lc.module;
  const kvlIMAGE_CLASS &record = *m.image->classes[lc.record];
  kvlCLASS *parent = lc.runtimeParent ? lc.runtimeParent : classes[lc.linkParent].built;
  kvlCLASS *cls = new kvlCLASS(scratch, parent);
  lc.built = cls;  // the creation's reference, released after the commit
  cls->SetName(record.name.CStr());
  cls->SetModuleName(m.image->name);
  uint32_t flags = 0;
  if (record.flags & 1) flags |= 0x8;
  if (record.flags & 2) flags |= 0x10;
  if (record.flags & 4) flags |= 0x800;
  cls->SetFlags(flags);
  scratch->AddPendingClass(cls, m.pending);
  const bool isEnum = (record.flags & 2) != 0;
  if (record.constructorIndex >= 0) {
    if (!MakeFunction(m, record.constructorIndex, cls->SetScriptConstructor(), nullptr)) return false;
    functions.Back().script = static_cast<kvlSCRIPT_FUNCTION *>(functions.Back().descriptor);
  } else {
    cls->InheritConstructor();
  }
  for (const kvlIMAGE_MEMBER &e : record.members)
    if (!AddMember(m, cls, e, isEnum)) return false;
  for (const kvlIMAGE_INITIAL_VALUE &v : record.initialValues) {
    if (v.memberIndex < 0 || v.memberIndex >= cls->GetMemberCount() || !cls->IsVar(v.memberIndex))
      return Fail("module '%s': class '%s' has an initial value for member %d, which is no variable",
                  m.image->name.CStr(), cls->GetName(), v.memberIndex);
    cls->SetInitialValue(v.memberIndex, v.value);
  }
  if (record.initializerIndex >= 0) {
    kvlSCRIPT_FUNCTION *init = cls->SetInitFunction();
    if (!MakeFunction(m, record.initializerIndex, init, init)) return false;
  }
  cls->Compact();
  cls->Finalize();
  return true;
}

// Handlers need their events' classes finished; they come after every class.
static bool IsEventOf(const kvlCLASS *cls, int32_t index) {
  return index >= 0 && index < cls->GetMemberCount() && cls->IsEvent(index);
}

bool kvlLINKER::IMPL::RewriteGlobalCalls(const LINK_MODULE &m, dsARRAY<kvlINSTRUCTION_WORD> &code,
                                          const char *where) {
  const int32_t n = code.Length();
  for (int32_t i = 0; i < n; ++i) {
    if (kvlInstrOpcode(code[i]) != KVL_OP_PUSH_SELF) continue;
    int32_t at = -1;
    if (i + 2 < n && kvlInstrOpcode(code[i + 2]) == KVL_OP_CALL_VIRTUAL) at = i + 2;
    else if (i + 1 < n && i > 0 && kvlInstrOpcode(code[i + 1]) == KVL_OP_MAKE_DELEGATE &&
             kvlInstrOpcode(code[i - 1]) == KVL_OP_PUSH_INT)
      at = i - 1;
    if (at < 0) continue;
    const int32_t number = kvlInstrOperand(code[at]);
    const int32_t member = MapNumber(m, number);
    if (member < 0) return Fail("%s: global function number %d is unknown", where, number);
    code[at] = kvlInstrMake(kvlInstrOpcode(code[at]), member);
    i = at > i ? at : i + 1;
  }
  return true;
}

bool kvlLINKER::IMPL::FillFunction(LINK_FUNCTION &f) {
  LINK_MODULE &m = *f.module;
  const kvlIMAGE_FUNCTION &image = *m.image->functions[f.functionIndex];
  kvlFUNC_DECL *decl = f.descriptor->GetDecl();
  char where[256];
  snprintf(where, sizeof where, "module '%s', function '%s'", m.image->name.CStr(), image.name.CStr());
  if (decl && image.signatureTypeIndex >= 0) {
    if (image.signatureTypeIndex >= m.image->types.Length() ||
        m.image->types[image.signatureTypeIndex].tag != kvlIMAGE_TYPE_SIGNATURE)
      return Fail("%s: signature type %d is no signature", where, image.signatureTypeIndex);
    const kvlIMAGE_TYPE &sig = m.image->types[image.signatureTypeIndex];
    if (sig.args.Length() != image.args.Length())
      return Fail("%s: %d argument names for %d argument types", where, image.args.Length(), sig.args.Length());
    decl->args.Clear();
    for (int32_t i = 0; i < sig.args.Length(); ++i) {
      kvlTYPE_INFO type;
      if (!ResolveTypeNow(m, sig.args[i], type)) return false;
      kvlFUNC_ARG &arg = decl->AddArgument(image.args[i].name.CStr(), type);
      if (image.args[i].hasDefault) arg.SetDefault(image.args[i].defaultValue);
    }
    kvlTYPE_INFO ret;
    if (!ResolveTypeNow(m, sig.a, ret)) return false;
    decl->SetReturnType(ret);
  }
  f.descriptor->Resolve(scratch);
  if (!f.script) return true;
  kvlSCRIPT_FUNCTION &s = *f.script;
  s.code = image.code;
  if (!RewriteGlobalCalls(m, s.code, where)) return false;
  s.constants.Clear();
  for (int32_t i = 0; i < image.constants.Length(); ++i) {
    const kvlVAL &v = image.constants[i];
    if (v.GetTag() != kvlVAL_TYPE_INFO) {
      s.constants.Add(v);
      continue;
    }
    const int32_t typeIndex = i < image.constantTypes.Length() ? image.constantTypes[i] : -1;
    kvlTYPE_INFO type;
    if (!ResolveTypeNow(m, typeIndex, type)) return false;
    kvlVAL typed;
    typed.SetTypeInfo(kvlTYPE_REF::Create(type));
    s.constants.Add(typed);
  }
  s.verified = 0;
  return true;
}

bool kvlLINKER::IMPL::MakeAttributes(LINK_MODULE &m, const dsARRAY<kvlIMAGE_ATTRIBUTE> &from,
                                     dsARRAY<kvlATTRIBUTE> &to) {
  to.Clear();
  for (const kvlIMAGE_ATTRIBUTE &a : from) {
    kvlATTRIBUTE record;
    record.name = a.name;
    for (int32_t i = 0; i < a.args.Length(); ++i) {
      if (a.args[i].GetTag() != kvlVAL_TYPE_INFO) {
        record.args.Add(a.args[i]);
        continue;
      }
      kvlTYPE_INFO type;
      if (!ResolveTypeNow(m, i < a.argTypes.Length() ? a.argTypes[i] : -1, type)) return false;
      kvlVAL typed;
      typed.SetTypeInfo(kvlTYPE_REF::Create(type));
      record.args.Add(typed);
    }
    to.Add(record);
  }
  return true;
}

// Attributes last among the declarations: a type-info argument may name any
// class of the set.
bool kvlLINKER::IMPL::PlaceAttributes() {
  dsARRAY<kvlATTRIBUTE> list;
  for (int32_t i : order) {
    LINK_CLASS &lc = classes[i];
    const kvlIMAGE_CLASS &record = *lc.module->image->classes[lc.record];
    if (!MakeAttributes(*lc.module, record.attributes, list)) return false;
    for (const kvlATTRIBUTE &a : list) lc.built->AddAttribute(a);
    for (const kvlIMAGE_MEMBER &e : record.members) {
      if (e.attributes.IsEmpty()) continue;
      if (!MakeAttributes(*lc.module, e.attributes, list)) return false;
      lc.built->SetMemberAttributes(e.memberIndex, list);
    }
  }
  kvlCLASS *global = scratch->GetGlobalClass();
  for (LINK_MODULE *m : modules)
    for (const kvlIMAGE_GLOBAL_FUNCTION &g : m->image->globalFunctions) {
      if (g.attributes.IsEmpty()) continue;
      if (!MakeAttributes(*m, g.attributes, list)) return false;
      global->SetMemberAttributes(MapNumber(*m, g.globalNumber), list);
    }
  return true;
}

bool kvlLINKER::IMPL::Settle() {
  for (const LINK_VAR &v : vars) {
    kvlTYPE_INFO type;
    if (!ResolveTypeNow(*v.module, v.typeIndex, type)) return false;
    if (kvlVAR_DESC *desc = v.cls->GetMember(v.memberIndex)->GetVarDesc()) desc->type = type;
  }
  if (!PlaceAttributes()) return false;
  // Event handlers, now that every class and its events exist.
  for (int32_t i : order) {
    LINK_CLASS &lc = classes[i];
    const kvlIMAGE_CLASS &record = *lc.module->image->classes[lc.record];
    for (const kvlIMAGE_HANDLER &h : record.handlers) {
      if (!IsEventOf(lc.built, h.eventIndex))
        return Fail("module '%s': a handler of class '%s' names member %d, which is no event",
                    lc.module->image->name.CStr(), lc.name.CStr(), h.eventIndex);
      kvlEVENT_HANDLER *handler = lc.built->AddEventHandler(h.eventIndex);
      if (!MakeFunction(*lc.module, h.functionIndex, handler, handler)) return false;
    }
  }
  for (LINK_FUNCTION &f : functions)
    if (!FillFunction(f)) return false;
  for (LINK_MODULE *m : modules) {
    for (int32_t t : m->image->definedTypes) {
      if (t < 0 || t >= m->image->types.Length())
        return Fail("module '%s': defined type %d is out of range", m->image->name.CStr(), t);
      if (m->image->types[t].tag != kvlIMAGE_TYPE_DELEGATE) continue;
      // The pending table takes a copy of its own: the commit interns it.
      kvlSIGNATURE *pending = nullptr;
      bool later = false;
      if (!MakeSignature(*m, m->image->types[t].a, pending, later)) return false;
      if (!pending) return Fail("module '%s': delegate '%s' names a class that is not loaded", m->image->name.CStr(),
                                m->image->types[t].name.CStr());
      scratch->AddPendingDelegate(kvlNameHash(m->image->types[t].name.CStr()), pending, m->pending);
    }
    for (const kvlMODULE_IMAGE::GLOBAL_OBJECT &g : m->image->globalObjects) {
      kvlTYPE_INFO type;
      if (!ResolveTypeNow(*m, g.typeIndex, type)) return false;
      scratch->AddPendingGlobal(kvlNameHash(g.name.CStr()), type, m->pending);
    }
  }
  scratch->GetGlobalClass()->Resolve();
  // Nothing runs before the verifier has passed every word of it.
  for (LINK_FUNCTION &f : functions) {
    if (!f.script) continue;
    dsSTRING why;
    if (!kvlVerifyCode(*f.script, &why))
      return Fail("module '%s': function '%s' refused: %s", f.module->image->name.CStr(),
                  f.module->image->functions[f.functionIndex]->name.CStr(), why.CStr());
  }
  return true;
}

namespace {

void RelinkDecl(kvlFUNC_SIGNATURE *function, const kvlRELINK_MAP &map) {
  if (function && function->GetDecl() && function->GetDecl()->signature) function->GetDecl()->signature->Relink(map);
}

}  // namespace

// The scratch system's built-in classes go with it: anything of the set that
// points at them is pointed at the live system's before the commit.
bool kvlLINKER::IMPL::Commit() {
  dsARRAY<kvlMEMBER> newMembers;
  scratch->GetGlobalClass()->TakeMembers(liveGlobalCount, newMembers);
  const kvlRELINK_MAP map{scratch, live};
  for (LINK_CLASS &lc : classes) {
    kvlCLASS *cls = lc.built;
    for (int32_t i = 0; i < cls->GetMemberCount(); ++i) {
      const kvlMEMBER *member = cls->GetMember(i);
      if (!member || member->IsInherited()) continue;
      if (kvlVAR_DESC *var = member->GetVarDesc()) var->type.Relink(map);
      RelinkDecl(member->GetFunction(), map);
    }
    for (int32_t i = 0; i < cls->GetEventHandlerCount(); ++i) RelinkDecl(cls->GetEventHandlerAt(i), map);
    RelinkDecl(cls->GetConstructor(), map);
    RelinkDecl(cls->GetInitFunction(), map);
  }
  for (kvlMEMBER &member : newMembers) RelinkDecl(member.GetFunction(), map);
  for (LINK_FUNCTION &f : functions)
    if (f.script)
      for (kvlVAL &v : f.script->constants) v.Relink(map);
  if (live->CommitCompiled(*scratch, newMembers)) return true;
  for (kvlMEMBER &member : newMembers)
    if (member.kind == kvlMEMBER_KIND_NATIVE_FUNCTION || member.kind == kvlMEMBER_KIND_SCRIPT_FUNCTION)
      delete static_cast<kvlFUNC_SIGNATURE *>(member.descriptor);
  return Fail("the live system refused the linked modules");
}

void kvlLINKER::IMPL::Release() {
  for (LINK_CLASS &lc : classes)
    if (lc.built) lc.built->Release();
  classes.Clear();
  if (scratch) {
    scratch->ClearCompileState();
    delete scratch;
    scratch = nullptr;
  }
  for (LINK_MODULE *m : modules) delete m;
  modules.Clear();
}

kvlLINKER::kvlLINKER(const kvlMODULE_IMAGES &moduleSet, kvlSYSTEM *live) : impl(new IMPL) {
  impl->live = live;
  impl->error = &error;
  if (!live || !live->GetRegistry()) return;
  for (kvlMODULE_IMAGE *image : moduleSet) {
    if (!image || live->GetRegistry()->HasModule(image->name.CStr())) continue;
    LINK_MODULE *m = new LINK_MODULE;
    m->image = image;
    m->types.Resize(image->types.Length());
    m->state.Resize(image->types.Length(), uint8_t(0));
    impl->modules.Add(m);
  }
}

kvlLINKER::~kvlLINKER() {
  impl->Release();
  delete impl;
}

bool kvlLINKER::Link() {
  IMPL &l = *impl;
  if (!l.live || !l.live->GetRegistry()) return l.Fail("no script system to link into");
  if (l.scratch) return l.Fail("a linker links once");
  l.scratch = new kvlSYSTEM;
  l.scratch->StartCompileMode();
  l.scratch->UseRegistry(l.live->GetRegistry());
  // The set's global functions are numbered after the live ones: the scratch
  // __global borrows the live members it does not have (in compile mode it
  // declares none), so that a member index means the same in both.
  kvlCLASS *liveGlobal = l.live->GetGlobalClass();
  kvlCLASS *global = l.scratch->GetGlobalClass();
  for (int32_t i = global->GetMemberCount(); i < liveGlobal->GetMemberCount(); ++i)
    global->AddMember(*liveGlobal->GetMember(i));
  l.liveGlobalCount = global->GetMemberCount();
  for (LINK_MODULE *m : l.modules) m->pending = l.scratch->GetPendingModule(m->image->name.CStr());
  bool ok = l.Collect() && l.Sort() && l.AddGlobalFunctions();
  for (int32_t k = 0; ok && k < l.order.Length(); ++k) ok = l.BuildClass(l.classes[l.order[k]]);
  ok = ok && l.Settle() && l.Commit();
  if (!ok) {
    // Whatever was made stays in the scratch system and goes with it.
    dsARRAY<kvlMEMBER> made;
    l.scratch->GetGlobalClass()->TakeMembers(l.liveGlobalCount, made);
    for (kvlMEMBER &member : made)
      if (member.kind == kvlMEMBER_KIND_NATIVE_FUNCTION || member.kind == kvlMEMBER_KIND_SCRIPT_FUNCTION)
        delete static_cast<kvlFUNC_SIGNATURE *>(member.descriptor);
  }
  l.Release();
  return ok;
}
