#include <cstring>

#include "common/ap/log/ap_log.h"
#include "kvl/pipeline/kvlp_compiler.h"
#include "kvl/pipeline/kvlp_codegen.h"
#include "common/ds/ds_name_hash.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_interp.h"
#include "kvl/runtime/kvl_member.h"
#include "kvl/runtime/kvl_type_compat.h"
#include "kvl/runtime/kvl_value.h"

void kvlCOMPILE_CONTEXT::OWN_HANDLER::OnDiagnostic(const kvlDIAGNOSTICS_EVENT &event) {
  if (event.level == kvlDIAG_ERROR) owner->hasErrors = true;
  if (caller) caller->OnDiagnostic(event);
}

kvlCOMPILE_CONTEXT::kvlCOMPILE_CONTEXT(kvlAST_MODULE &batchModule, kvlSYSTEM *liveSystem,
                                       const kvlCOMPILE_OPTIONS &compileOptions, kvlMODULE_IMAGES &moduleImages,
                                       kvlDIAG_HANDLER *handler)
    : batch(&batchModule), live(liveSystem), options(&compileOptions), images(&moduleImages) {
  ownHandler.owner = this;
  ownHandler.caller = handler;
  reporter.warningsAsErrors = &options->warningsAsErrors;
  reporter.handler = &ownHandler;
  scratch = new kvlSYSTEM;
  scratch->StartCompileMode();
  if (live && live->GetRegistry()) {
    scratch->UseRegistry(live->GetRegistry());
    // The batch's global functions are numbered after the live ones, so the
    // scratch __global borrows the live members it does not have itself
    // (in compile mode it declares none, not even __break): compiled calls
    // carry member indexes of the live __global.
    kvlCLASS *liveGlobal = live->GetGlobalClass();
    kvlCLASS *global = scratch->GetGlobalClass();
    for (int32_t i = global->GetMemberCount(); i < liveGlobal->GetMemberCount(); ++i)
      global->AddMember(*liveGlobal->GetMember(i));
  } else {
    scratch->CreateRegistry();
  }
  liveGlobalCount = scratch->GetGlobalClass()->GetMemberCount();
}

kvlCOMPILE_CONTEXT::~kvlCOMPILE_CONTEXT() {
  if (!finished) Finish();
}

kvlCOMPILE_CONTEXT::DECL_INFO *kvlCOMPILE_CONTEXT::Info(const kvlAST_CLASS *cls) const {
  for (DECL_INFO &i : infos)
    if (i.decl == cls) return &i;
  return nullptr;
}

kvlAST_CLASS *kvlCOMPILE_CONTEXT::GetParentDecl(const kvlAST_CLASS *cls) const {
  const DECL_INFO *i = Info(cls);
  return i ? i->parentDecl : nullptr;
}

kvlCLASS *kvlCOMPILE_CONTEXT::GetRuntimeClass(const kvlAST_CLASS *cls) const {
  const DECL_INFO *i = Info(cls);
  return i ? i->runtime : nullptr;
}

bool kvlCOMPILE_CONTEXT::Run() {
  if (!PlaceAttributes() || Failed()) return false;
  if (!DeclareClasses() || Failed()) return false;
  if (!DeclareMembers() || Failed()) return false;
  return !hasErrors;
}

// ---------------------------------------------------------------------------
// Attributes
// ---------------------------------------------------------------------------

// debug and profile go on script and native functions only; deprecated on
// classes, variables, script and native functions and events; any other
// name anywhere, only recorded.
bool kvlCOMPILE_CONTEXT::PlaceAttributesOf(kvlAST_DECL *decl) {
  for (const kvlREF<kvlAST_ATTRIBUTE> &a : decl->attributes) {
    if (a->attrClass == kvlATTR_GENERAL) continue;
    const bool build = a->attrClass == kvlATTR_BUILD;
    const char *context = nullptr;
    const char *why = nullptr;
    switch (decl->DeclKind()) {
      case kvlDECL_GLOBAL: context = "var"; break;
      case kvlDECL_CLASS:
        if (build) context = "class";
        else static_cast<kvlAST_CLASS *>(decl)->flags |= kvlAST_CLASS_DEPRECATED;
        break;
      case kvlDECL_VAR:
        if (build) context = "var";
        else static_cast<kvlAST_VAR *>(decl)->role |= kvlVAR_DEPRECATED;
        break;
      case kvlDECL_FUNCTION: {
        kvlAST_FUNCTION *fn = static_cast<kvlAST_FUNCTION *>(decl);
        const int32_t kind = fn->funcKind;
        const bool plain = kind == kvlFUNC_SCRIPT || kind == kvlFUNC_NATIVE;
        if (build && !plain) {
          context = "func";
          why = "can be applied only to base or native function declarations";
        } else if (!build && !plain && kind != kvlFUNC_EVENT) {
          context = "func";
          why = "can be applied only to base or native function declarations or event declarations";
        } else if (build) {
          if (fn->signature) fn->signature->attributes |= a->selector == 0 ? 0x1u : 0x2u;
        } else {
          fn->flags |= 0x4;
        }
        break;
      }
    }
    if (!context) continue;
    kvlDIAGNOSTIC d(&reporter, why ? 1102 : 1101, a->position);
    d.Arg("attr_name", a->name.CStr()).Arg("context", context);
    if (why) d.Arg("additional_info", why);
    d.Raise();
    return false;
  }
  return true;
}

bool kvlCOMPILE_CONTEXT::PlaceAttributes() {
  for (kvlREF<kvlAST_GLOBAL> &g : batch->globals)
    if (!PlaceAttributesOf(g.Get())) return false;
  kvlAST_CLASS *root = batch->root.Get();
  for (int32_t list = 0; list < 2; ++list) {
    const kvlREF_ARRAY<kvlAST_CLASS> &decls = list == 0 ? batch->classes : batch->enums;
    for (int32_t i = -1; i < decls.Length(); ++i) {
      kvlAST_CLASS *c = i < 0 ? (list == 0 ? root : nullptr) : decls[i].Get();
      if (!c) continue;
      if (c != root && !PlaceAttributesOf(c)) return false;
      for (kvlREF<kvlAST_VAR> &v : c->variables)
        if (!PlaceAttributesOf(v.Get())) return false;
      for (kvlREF<kvlAST_VAR> &v : c->constants)
        if (!PlaceAttributesOf(v.Get())) return false;
      for (kvlREF<kvlCONST_LIST> &group : c->constGroups)
        for (kvlREF<kvlAST_VAR> &v : group->constants)
          if (!PlaceAttributesOf(v.Get())) return false;
      for (const kvlREF_ARRAY<kvlAST_FUNCTION> *fns : {&c->functions, &c->events, &c->handlers})
        for (const kvlREF<kvlAST_FUNCTION> &f : *fns)
          if (!PlaceAttributesOf(f.Get())) return false;
    }
  }
  return true;
}

// The records of a declaration's attributes, their arguments as values
// (1013 for an argument that is no compile-time value).
bool kvlCOMPILE_CONTEXT::RecordAttributes(const kvlAST_DECL *decl, kvlCLASS *owner, dsARRAY<kvlATTRIBUTE> &out) {
  out.Reserve(out.Length() + decl->attributes.Length());
  for (const kvlREF<kvlAST_ATTRIBUTE> &a : decl->attributes) {
    kvlATTRIBUTE record;
    record.name = a->name;
    for (kvlREF<kvlAST_EXPR> &arg : a->args) {
      kvlVAL value;
      if (!kvlEvaluateCompileTimeValue(*this, owner, arg, value)) return false;
      record.args.Add(value);
    }
    out.Add(record);
  }
  return true;
}

// The module images keep the attributes the run-time classes and members
// received, so that a linked or stored module brings them back.
void kvlCOMPILE_CONTEXT::RecordImageAttributes() {
  for (const DECL_INFO &info : infos) {
    if (!info.decl || !info.runtime) continue;
    kvlMODULE_IMAGE *image = kvlFindModuleImage(*images, info.decl->sourceName.CStr());
    if (!image) continue;
    for (kvlIMAGE_CLASS *record : image->classes) {
      if (record->name != info.decl->name) continue;
      record->attributes.Clear();
      image->ConvertAttributes(info.runtime->GetAttributes(), record->attributes);
      for (kvlIMAGE_MEMBER &m : record->members) {
        m.attributes.Clear();
        if (m.memberIndex >= 0) image->ConvertAttributes(info.runtime->GetMemberAttributes(m.memberIndex), m.attributes);
      }
    }
  }
  const kvlCLASS *global = scratch->GetGlobalClass();
  for (kvlMODULE_IMAGE *image : *images)
    for (kvlIMAGE_GLOBAL_FUNCTION &g : image->globalFunctions) {
      g.attributes.Clear();
      image->ConvertAttributes(global->GetMemberAttributes(g.globalNumber), g.attributes);
    }
}

// Records go to the run-time classes and members (where reflection and the
// deprecation checks of member uses read them).
bool kvlCOMPILE_CONTEXT::AttachAttributeRecords() {
  kvlCLASS *global = scratch->GetGlobalClass();
  auto attach = [&](const kvlAST_DECL *decl, kvlCLASS *cls, int32_t index) {
    if (decl->attributes.IsEmpty()) return true;
    dsARRAY<kvlATTRIBUTE> records;
    if (!RecordAttributes(decl, cls, records)) return false;
    if (index < 0) {
      for (const kvlATTRIBUTE &r : records) cls->AddAttribute(r);
    } else {
      dsARRAY<kvlATTRIBUTE> all = cls->GetMemberAttributes(index);
      for (const kvlATTRIBUTE &r : records) all.Add(r);
      cls->SetMemberAttributes(index, all);
    }
    return true;
  };
  if (batch->root)
    for (kvlREF<kvlAST_FUNCTION> &f : batch->root->functions)
      if (f->index >= 0 && !attach(f.Get(), global, f->index)) return false;
  for (int32_t list = 0; list < 2; ++list) {
    for (kvlREF<kvlAST_CLASS> &c : list == 0 ? classes : enums) {
      kvlCLASS *cls = GetRuntimeClass(c.Get());
      if (!cls || !attach(c.Get(), cls, -1)) return false;
      auto member = [&](const kvlAST_DECL *decl, dsSTRID name) {
        const int32_t index = cls->FindMemberByName(name.CStr());
        return index < 0 || attach(decl, cls, index);
      };
      for (kvlREF<kvlAST_VAR> &v : c->variables)
        if (!member(v.Get(), v->name)) return false;
      for (kvlREF<kvlAST_VAR> &v : c->constants)
        if (!member(v.Get(), v->name)) return false;
      for (kvlREF<kvlCONST_LIST> &group : c->constGroups)
        for (kvlREF<kvlAST_VAR> &v : group->constants)
          if (!member(v.Get(), v->name)) return false;
      for (kvlREF<kvlAST_FUNCTION> &f : c->functions)
        if (!member(f.Get(), f->name)) return false;
      for (kvlREF<kvlAST_FUNCTION> &f : c->events)
        if (!member(f.Get(), f->name)) return false;
    }
  }
  return true;
}

bool kvlCOMPILE_CONTEXT::DeclareClasses() {
  classes = batch->classes;
  enums = batch->enums;
  for (kvlREF<kvlAST_CLASS> &c : classes) {
    kvlAST_CLASS *decl = c.Get();
    kvlCLASS *const *found = scratch->FindClassByHash(kvlNameHash(decl->name.CStr()));
    if (*found) {
      if ((*found)->GetNameId() == decl->name) {
        kvlDIAGNOSTIC d(&reporter, 1010, decl->position);
        if (d.Arg("class_name", decl->name.CStr()).Raise()) return false;
      } else {
        kvlDIAGNOSTIC d(&reporter, 4000, decl->position);
        if (d.Arg("str1", decl->name.CStr()).Arg("str2", (*found)->GetName()).Raise()) return false;
      }
    }
    DECL_INFO info{decl, nullptr, nullptr, nullptr};
    if (!decl->parentName.IsEmpty()) {
      kvlAST_CLASS *const *inBatch = batch->classMap.FindValue(decl->parentName);
      if (inBatch && *inBatch) {
        info.parentDecl = *inBatch;
      } else {
        kvlCLASS *const *registered = scratch->FindClassByHash(kvlNameHash(decl->parentName.CStr()));
        if (!*registered) {
          kvlDIAGNOSTIC d(&reporter, 2000, decl->position);
          if (d.Arg("class_name", decl->parentName.CStr()).Raise()) return false;
        } else {
          info.parentClass = *registered;
          info.parentClass->AddRef();
        }
      }
    }
    infos.Add(info);
  }
  if (!kvlSortClasses(*this, classes)) return false;
  // A class without a parent derives from object.
  for (DECL_INFO &i : infos) {
    if (!i.parentDecl && !i.parentClass && (i.parentClass = Builtins()->GetObjectClass())) i.parentClass->AddRef();
    const DECL_INFO *parent = i.parentDecl ? Info(i.parentDecl) : nullptr;
    const bool deprecated = parent ? (parent->decl->flags & kvlAST_CLASS_DEPRECATED) != 0
                                   : i.parentClass && (i.parentClass->GetFlags() & kvlCLASS_DEPRECATED);
    if (deprecated) {
      kvlDIAGNOSTIC d(&reporter, 2601, i.decl->position);
      if (d.Arg("attribute", parent ? parent->decl->name.CStr() : i.parentClass->GetName()).Report()) return false;
    }
  }
  return true;
}

namespace {

// Calls visit for every identifier and member access of an expression.
template <typename VISIT>
void ForEachName(const kvlAST_EXPR *e, const VISIT &visit) {
  if (!e) return;
  if (e->kind == kvlEXPR_IDENTIFIER || e->kind == kvlEXPR_MEMBER) {
    const kvlAST_NAMED *named = static_cast<const kvlAST_NAMED *>(e);
    visit(named);
    ForEachName(named->object.Get(), visit);
    return;
  }
  if (e->kind == kvlEXPR_CONDITIONAL) {
    const kvlAST_CONDITIONAL *c = static_cast<const kvlAST_CONDITIONAL *>(e);
    ForEachName(c->cond.Get(), visit);
    ForEachName(c->ifTrue.Get(), visit);
    ForEachName(c->ifFalse.Get(), visit);
    return;
  }
  if (const kvlAST_EXPR_LIST *list = dynamic_cast<const kvlAST_EXPR_LIST *>(e)) {
    for (int32_t i = 0; i < list->OperandCount(); ++i) ForEachName(list->Operand(i), visit);
    if (const kvlAST_CALL *call = dynamic_cast<const kvlAST_CALL *>(e)) ForEachName(call->callee.Get(), visit);
  }
}

// The class a member access names by a bare identifier ("Base" of
// Base.UNIT); empty for anything else.
dsSTRID QualifyingClass(const kvlAST_NAMED *named) {
  if (named->kind != kvlEXPR_MEMBER || !named->object || named->object->kind != kvlEXPR_IDENTIFIER) return dsSTRID();
  return static_cast<const kvlAST_NAMED *>(named->object.Get())->name;
}

// True when the expression names one of the waiting constants of its class:
// by its bare name, or as Class.Name with the class's own name.
bool NamesWaitingConstant(const kvlAST_EXPR *e, dsSTRID className, const dsARRAY<dsSTRID> &waiting) {
  bool found = false;
  ForEachName(e, [&](const kvlAST_NAMED *named) {
    const bool own = named->kind == kvlEXPR_IDENTIFIER || QualifyingClass(named) == className;
    for (dsSTRID w : waiting)
      if (own && w == named->name) found = true;
  });
  return found;
}

}  // namespace

bool kvlSortClasses(kvlCOMPILE_CONTEXT &compiler, kvlREF_ARRAY<kvlAST_CLASS> &list) {
  const int32_t n = list.Length();
  dsARRAY<int32_t> unsorted, stack, output;
  dsARRAY<dsARRAY<int32_t>> children;
  dsARRAY<uint8_t> visited;
  for (int32_t i = 0; i < n; ++i) {
    list[i]->listIndex = i;
    unsorted.Add(0);
    children.Add(dsARRAY<int32_t>());
    visited.Add(0);
  }
  for (int32_t i = 0; i < n; ++i) {
    kvlAST_CLASS *parent = compiler.GetParentDecl(list[i].Get());
    int32_t parentIndex = -1;
    for (int32_t j = 0; parent && j < n; ++j)
      if (list[j].Get() == parent) parentIndex = j;
    if (parentIndex >= 0) {
      unsorted[i] = 1;
      children[parentIndex].Add(i);
    }
    // A class whose constants name constants of another class of the batch
    // (Other.NAME) is declared after it, so that their values are known.
    for (int32_t j = 0; j < n; ++j) {
      if (j == i || j == parentIndex) continue;
      bool names = false;
      for (const kvlREF<kvlAST_VAR> &constant : list[i]->constants)
        ForEachName(constant->value.Get(), [&](const kvlAST_NAMED *named) {
          names = names || QualifyingClass(named) == list[j]->name;
        });
      if (names) {
        ++unsorted[i];
        children[j].Add(i);
      }
    }
    if (!unsorted[i]) stack.Add(i);
  }
  while (stack.Length() > 0) {
    const int32_t at = stack.Back();
    stack.RemoveAt(stack.Length() - 1);
    output.Add(at);
    visited[at] = 1;
    for (int32_t child : children[at])
      if (--unsorted[child] == 0) stack.Add(child);
  }
  if (output.Length() < n) {
    dsSTRING description("can't sort classes : ");
    int32_t first = -1, count = 0;
    for (int32_t i = 0; i < n; ++i) count += visited[i] ? 0 : 1;
    for (int32_t i = 0, seen = 0; i < n; ++i) {
      if (visited[i]) continue;
      if (first < 0) first = i;
      description += "'";
      description += list[i]->name.CStr();
      description += ++seen < count ? "', " : "'";
    }
    kvlDIAGNOSTIC d(compiler.Reporter(), 2001, list[first]->position);
    d.Arg("error_description", description).Raise();
    return false;
  }
  kvlREF_ARRAY<kvlAST_CLASS> sorted;
  for (int32_t i = 0; i < n; ++i) {
    sorted.Add(list[output[i]]);
    sorted.Back()->listIndex = i;
  }
  list = sorted;
  return true;
}

bool kvlCOMPILE_CONTEXT::CreateRuntimeClass(kvlAST_CLASS *decl) {
  kvlCLASS *const *taken = scratch->FindClassByName(decl->name.CStr());
  if (*taken) {
    kvlDIAGNOSTIC d(&reporter, 4000, decl->position);
    if (d.Arg("str1", decl->name.CStr()).Arg("str2", (*taken)->GetName()).Raise()) return false;
  }
  DECL_INFO *info = Info(decl);
  if (!info) {  // top-level enums derive from object
    infos.Add(DECL_INFO{decl, nullptr, Builtins()->GetObjectClass(), nullptr});
    if (Builtins()->GetObjectClass()) Builtins()->GetObjectClass()->AddRef();
    info = &infos.Back();
  }
  kvlCLASS *parent = info->parentDecl ? GetRuntimeClass(info->parentDecl) : info->parentClass;
  kvlCLASS *cls = new kvlCLASS(scratch, parent);
  cls->SetName(decl->name.CStr());
  cls->SetModuleName(decl->sourceName);
  uint32_t flags = 0, imageFlags = 0;
  if (decl->flags & kvlAST_CLASS_NATIVE) flags |= 0x8, imageFlags |= 1;
  if (decl->flags & kvlAST_CLASS_ABSTRACT) flags |= 0x800, imageFlags |= 4;
  if (decl->flags & kvlAST_CLASS_DEPRECATED) flags |= 0x200;
  if (decl->flags & kvlAST_CLASS_ENUM) flags |= 0x10, imageFlags |= 2;
  cls->SetFlags(flags);
  info->runtime = cls;  // the creation's reference
  scratch->AddPendingClass(cls, scratch->GetPendingModule(decl->sourceName.CStr()));
  if (kvlMODULE_IMAGE *image = kvlFindModuleImage(*images, decl->sourceName.CStr()))
    image->StartClass(decl->name, parent ? dsStrIdFromCStr(parent->GetName()) : dsSTRID(), imageFlags);
  return true;
}

namespace {

// The integer of a literal, or of a negated literal; false for anything else.
bool LiteralInt(const kvlAST_EXPR *e, int32_t &out, bool &isInt) {
  isInt = false;
  if (!e) return false;
  if (e->kind == kvlEXPR_CONSTANT) {
    const kvlAST_CONSTANT *c = static_cast<const kvlAST_CONSTANT *>(e);
    isInt = c->tag == kvlCONST_INT;
    out = c->intValue;
    return true;
  }
  if (e->kind == kvlEXPR_NEG || e->kind == kvlEXPR_NOT) {
    const kvlAST_EXPR_LIST *u = static_cast<const kvlAST_EXPR_LIST *>(e);
    if (u->OperandCount() != 1 || u->Operand(0)->kind != kvlEXPR_CONSTANT) return false;
    const kvlAST_CONSTANT *c = static_cast<const kvlAST_CONSTANT *>(u->Operand(0));
    isInt = c->tag == kvlCONST_INT && e->kind == kvlEXPR_NEG;
    out = -c->intValue;
    return true;
  }
  return false;
}

// The record a script body's code goes to; null for anything else.
kvlSCRIPT_FUNCTION *ScriptFunctionOf(kvlFUNC_SIGNATURE *function) {
  if (!function) return nullptr;
  const int32_t kind = function->GetKind();
  if (kind != kvlFUNC_SIGNATURE::FUNCTION && kind != kvlFUNC_SIGNATURE::EVENT_HANDLER) return nullptr;
  return static_cast<kvlSCRIPT_FUNCTION *>(function);
}

// The member-name check against the parent's members (1011 when taken).
bool CheckInherited(kvlDIAG_REPORTER *reporter, kvlCLASS *cls, dsSTRID name, kvlSOURCE_POS pos) {
  kvlCLASS *parent = cls->GetParent();
  if (!parent || parent->FindMemberByHash(kvlNameHash(name.CStr())) < 0) return true;
  kvlDIAGNOSTIC d(reporter, 1011, pos);
  return !d.Arg("member_name", name.CStr()).Arg("name", name.CStr()).Raise();
}

}  // namespace

bool kvlCOMPILE_CONTEXT::DeclareEnumConstants(kvlAST_CLASS *decl, kvlCLASS *cls) {
  const bool isEnum = (cls->GetFlags() & kvlCLASS_ENUM) != 0;
  kvlMODULE_IMAGE *image = kvlFindModuleImage(*images, decl->sourceName.CStr());
  for (kvlREF<kvlCONST_LIST> &group : decl->constGroups) {
    int32_t counter = 0;
    bool hasZero = false;
    for (kvlREF<kvlAST_VAR> &constant : group->constants) {
      if (!CheckInherited(&reporter, cls, constant->name, constant->position)) return false;
      if (!constant->value) constant->value = kvlAST_CONSTANT::Int(constant->position, counter);
      int32_t value = 0;
      bool isInt = false;
      if (!LiteralInt(constant->value.Get(), value, isInt)) {
        kvlDIAGNOSTIC d(&reporter, 1013, constant->position);
        if (d.Raise()) return false;
        continue;
      }
      if (!isInt) {
        kvlDIAGNOSTIC d(&reporter, 2500, constant->position);
        if (d.Raise()) return false;
        continue;
      }
      hasZero |= value == 0;
      counter = value + 1;
      kvlTYPE_INFO type;
      if (isEnum) type.InitClass(cls);
      else type.InitInt();
      kvlVAL v;
      v.SetInt(value);
      const int32_t index = cls->AddConst(constant->name.CStr(), type, v);
      if (image) image->AddMember(kvlIMAGE_MEMBER{constant->name, index, kvlIMAGE_CONST, -1, value, -1, v});
    }
    if (isEnum && !hasZero) {
      kvlDIAGNOSTIC d(&reporter, 2501, decl->position);
      if (d.Arg("class_name", decl->name.CStr()).Raise()) return false;
    }
  }
  return true;
}


// A class constant may name other constants, of its class in any order or of
// classes declared before it. Each sweep takes, from the last waiting
// constant to the first, those whose values name no constant still waiting;
// a sweep that takes none leaves a cycle (2001). When 2001 is switched off
// the constants of the cycle are left out, so the loop always ends.
bool kvlCOMPILE_CONTEXT::DeclareClassConstants(kvlAST_CLASS *decl, kvlCLASS *cls) {
  kvlMODULE_IMAGE *image = kvlFindModuleImage(*images, decl->sourceName.CStr());
  dsARRAY<kvlAST_VAR *> waiting;
  for (kvlREF<kvlAST_VAR> &constant : decl->constants) {
    if (!CheckInherited(&reporter, cls, constant->name, constant->position)) return false;
    if (!constant->value) {
      kvlDIAGNOSTIC d(&reporter, 2010, constant->position);
      if (d.Arg("cur_name", decl->name.CStr()).Arg("cnst_name", constant->name.CStr()).Raise()) return false;
      continue;
    }
    waiting.Add(constant.Get());
  }
  dsARRAY<dsSTRID> names;
  while (!waiting.IsEmpty()) {
    names.Clear();
    for (const kvlAST_VAR *w : waiting) names.Add(w->name);
    const int32_t before = waiting.Length();
    for (int32_t i = waiting.Length() - 1; i >= 0; --i) {
      kvlAST_VAR *constant = waiting[i];
      if (NamesWaitingConstant(constant->value.Get(), decl->name, names)) continue;
      waiting.RemoveAt(i);
      kvlVAL v;
      kvlTYPE_INFO resolved;
      if (!kvlEvaluateCompileTimeValue(*this, cls, constant->value, v, &resolved)) {
        if (reporter.Failed()) return false;
        continue;  // the diagnostic is switched off: the constant is left out
      }
      const int32_t tag = v.GetTag();
      kvlTYPE_INFO type;
      if (tag == kvlVAL_INT && resolved.GetKind() == kvlTYPE_ENUM) type = resolved;  // Mood.Calm, (Mood)1
      else if (tag == kvlVAL_INT) type.InitInt();
      else if (tag == kvlVAL_BOOL) type.InitBool();
      else if (tag == kvlVAL_FLOAT) type.InitFloat();
      else if (tag == kvlVAL_STRING) type.InitString();
      else {
        kvlDIAGNOSTIC d(&reporter, 1013, constant->position);
        if (d.Raise()) return false;
        continue;
      }
      const int32_t intValue = tag == kvlVAL_INT ? v.GetInt() : 0;
      const int32_t index = cls->AddConst(constant->name.CStr(), type, v);
      if (image) image->AddMember(kvlIMAGE_MEMBER{constant->name, index, kvlIMAGE_CONST, -1, intValue, -1, v});
      // A later sweep sees it as a member of the class.
      names.Clear();
      for (const kvlAST_VAR *w : waiting) names.Add(w->name);
    }
    if (waiting.Length() < before) continue;
    dsSTRING text("can't calculate values : ");
    for (int32_t i = 0; i < waiting.Length(); ++i)
      text += dsSTRING::Format("%s'%s.%s'", i ? ", " : "", decl->name.CStr(), waiting[i]->name.CStr());
    kvlDIAGNOSTIC d(&reporter, 2001, waiting[0]->position);
    if (d.Arg("error_description", text).Raise()) return false;
    break;
  }
  return true;
}

// A written type with its generic argument: a generic class needs one
// (2100), any other type takes none (2101).
bool kvlCOMPILE_CONTEXT::ResolveTypeName(const kvlAST_TYPE *type, kvlTYPE_INFO &out) {
  kvlTYPE_INFO base;
  if (!ResolveBaseTypeName(type, base)) return false;
  const bool generic = (base.GetTraits() & kvlTYPE_TRAIT_GENERIC) != 0;
  if (!type->generic) {
    if (generic && !(base.GetTraits() & kvlTYPE_TRAIT_ARG1_BOUND) && (base.GetState() & kvlTYPE_STATE_ARG1)) {
      kvlDIAGNOSTIC d(&reporter, 2100, type->position);
      d.Arg("type_name", base.ToString()).Raise();
      return false;
    }
    out = base;
    return true;
  }
  if (!generic || !(base.GetState() & kvlTYPE_STATE_ARG1)) {
    kvlDIAGNOSTIC d(&reporter, 2101, type->position);
    d.Arg("type_name", base.ToString()).Raise();
    return false;
  }
  kvlTYPE_INFO arg;
  if (!ResolveTypeName(type->generic.Get(), arg)) {
    if (!Failed() && !forwardRef) {
      kvlDIAGNOSTIC d(&reporter, 2013, type->generic->position);
      d.Arg("type_name", type->generic->name.CStr()).Raise();
    }
    return false;
  }
  arg.Resolve(scratch);
  kvlTYPE_REF specialised = kvlTypeSpecialiseFirst(base, kvlTYPE_REF::Create(arg));
  if (!specialised.Get()) return false;
  out = *specialised.Get();
  return true;
}

bool kvlCOMPILE_CONTEXT::ResolveBaseTypeName(const kvlAST_TYPE *type, kvlTYPE_INFO &out) {
  const uint32_t hash = kvlNameHash(type->name.CStr());
  const kvlTYPE_INFO &builtin = scratch->FindBuiltinType(hash);
  if (builtin.GetKind() != kvlTYPE_UNKNOWN) {
    out = builtin;
    return true;
  }
  kvlAST_CLASS *const *inBatch = batch->classMap.FindValue(type->name);
  if (inBatch && *inBatch) {
    if (kvlCLASS *cls = GetRuntimeClass(*inBatch)) {
      out.InitClass(cls);
      return true;
    }
    forwardRef = true;  // a class of the batch not created yet: the caller settles the type later
    return false;
  }
  for (kvlREF<kvlAST_DELEGATE> &d : batch->delegates) {
    if (d->name != type->name) continue;
    kvlSIGNATURE *sig = DeclareDelegate(d.Get());
    if (!sig) return false;
    out.InitDelegate(sig, d->name.CStr());
    return true;
  }
  // The built-in classes the batch's classes derive from: a type test
  // between the two must see one class.
  for (int32_t i = 0; i < kvlSYSTEM::BUILTIN_COUNT; ++i) {
    kvlCLASS *builtin = Builtins()->GetBuiltinClass(i);
    if (builtin && strcmp(builtin->GetName(), type->name.CStr()) == 0) {
      out.InitClass(builtin);
      return true;
    }
  }
  kvlCLASS *const *registered = scratch->FindClassByHash(hash);
  if (*registered) {
    out.InitClass(*registered);
    return true;
  }
  return false;
}

bool kvlCOMPILE_CONTEXT::DeclareVariables(kvlAST_CLASS *decl, kvlCLASS *cls) {
  kvlMODULE_IMAGE *image = kvlFindModuleImage(*images, decl->sourceName.CStr());
  for (kvlREF<kvlAST_VAR> &var : decl->variables) {
    const bool hidden = (var->role & kvlVAR_HIDDEN) != 0;
    if (!hidden && !CheckInherited(&reporter, cls, var->name, var->position)) return false;
    kvlTYPE_INFO type;
    const kvlTYPE_INFO *backing = nullptr;
    for (const BACKING_TYPE &b : backingTypes)
      if (b.var == var.Get()) backing = &b.type;
    if (backing) {
      type = *backing;
    } else if (!var->type) {
      kvlDIAGNOSTIC d(&reporter, 2011, var->position);
      if (d.Arg("var_name", var->name.CStr()).Raise()) return false;
      continue;
    } else if (forwardRef = false, !ResolveTypeName(var->type.Get(), type)) {
      if (Failed()) return false;
      if (forwardRef) {
        type.InitUndef();  // settled once every class of the batch exists
      } else {
        kvlDIAGNOSTIC d(&reporter, 2013, var->position);
        if (d.Arg("type_name", var->type->name.CStr()).Raise()) return false;
        continue;
      }
    }
    const bool forward = forwardRef;
    forwardRef = false;
    int32_t index;
    if (hidden) index = cls->AddHiddenVar(var->name.CStr(), type);
    else if (var->flags & kvlVAR_NATIVE) index = cls->AddNativeVar(var->name.CStr(), type);
    else index = cls->AddVar(var->name.CStr(), type);
    var->index = index;
    if (image)
      image->AddMember(kvlIMAGE_MEMBER{var->name, index,
                                       (var->flags & kvlVAR_NATIVE) ? kvlIMAGE_NATIVE_VAR : kvlIMAGE_VAR, -1, 0,
                                       forward ? -1 : image->GetTypeIndex(type), kvlVAL()});
    if (image && hidden && image->CurrentClass()) image->CurrentClass()->members.Back().hidden = 1;
    if (forward) {
      kvlIMAGE_CLASS *record = image ? image->CurrentClass() : nullptr;
      forwardVars.Add(FORWARD_VAR{var.Get(), cls, record, record ? record->members.Length() - 1 : -1, image});
    }
  }
  return true;
}

// Variables typed with classes of the batch declared later, and function
// declarations (whose types may name any class of the batch): settled once
// every class exists, parents before children.
bool kvlCOMPILE_CONTEXT::SettleDeclarations() {
  for (const FORWARD_VAR &f : forwardVars) {
    kvlTYPE_INFO type;
    if (!ResolveTypeName(f.var->type.Get(), type)) {
      if (Failed()) return false;
      kvlDIAGNOSTIC d(&reporter, 2013, f.var->position);
      d.Arg("type_name", f.var->type->name.CStr()).Raise();
      return false;
    }
    type.Resolve(scratch);
    if (kvlVAR_DESC *desc = f.cls->GetMember(f.var->index)->GetVarDesc()) desc->type = type;
    if (f.record && f.memberEntry >= 0) f.record->members[f.memberEntry].typeIndex = f.image->GetTypeIndex(type);
  }
  forwardVars.Clear();
  for (const DEFERRED_DECL &d : deferredDecls) {
    if (d.inherited < 0) {
      if (!FillDecl(d.function, d.descriptor->GetDecl())) return false;
      d.descriptor->Resolve(scratch);
      continue;
    }
    // The override must take and return what the inherited function does.
    kvlFUNC_DECL written(d.function->name);
    if (!FillDecl(d.function, &written)) return false;
    const kvlFUNC_DECL *base = d.descriptor->GetDecl();
    const bool same = base && base->signature && written.signature &&
                      kvlSIGNATURE::Compare(*base->signature, *written.signature) == 0;
    if (!same && !(base && !base->signature && !written.signature)) {
      kvlDIAGNOSTIC e(&reporter, 2032, d.function->position);
      e.Arg("class_name", d.owner->name.CStr()).Arg("func_name", d.function->name.CStr()).Raise();
      return false;
    }
  }
  deferredDecls.Clear();
  return true;
}

// The run-time declaration of a function: argument names and types and the
// return type, resolved (2013 for a name that is no type).
bool kvlCOMPILE_CONTEXT::FillDecl(const kvlAST_FUNCTION *fn, kvlFUNC_DECL *decl) {
  const kvlAST_SIGNATURE *sig = fn->signature.Get();
  if (!decl || !sig) return true;
  for (const kvlREF<kvlAST_VAR> &arg : sig->args) {
    kvlTYPE_INFO type;
    if (!arg->type || !ResolveTypeName(arg->type.Get(), type)) {
      if (Failed()) return false;
      kvlDIAGNOSTIC d(&reporter, 2013, arg->position);
      d.Arg("type_name", arg->type ? arg->type->name.CStr() : "").Raise();
      return false;
    }
    type.Resolve(scratch);
    decl->AddArgument(arg->name.CStr(), type);
  }
  kvlTYPE_INFO ret;
  if (sig->returnType && !ResolveTypeName(sig->returnType.Get(), ret)) {
    if (Failed()) return false;
    kvlDIAGNOSTIC d(&reporter, 2013, sig->returnType->position);
    d.Arg("type_name", sig->returnType->name.CStr()).Raise();
    return false;
  }
  if (!sig->returnType) ret.InitVoid();
  ret.Resolve(scratch);
  decl->SetReturnType(ret);
  const int32_t level = kvlFunctionLevel(*fn);
  if (level == 0) decl->flags |= 0x2;
  if (level == 1) decl->flags |= 0x4;
  return true;
}

bool kvlCOMPILE_CONTEXT::DeclareFunctions(kvlAST_CLASS *decl, kvlCLASS *cls, bool global) {
  for (kvlREF<kvlAST_FUNCTION> &fn : decl->functions) {
    kvlMODULE_IMAGE *image = kvlFindModuleImage(*images, fn->sourceName.CStr());
    if (global && cls->FindMemberByHash(kvlNameHash(fn->name.CStr())) >= 0) {
      kvlDIAGNOSTIC d(&reporter, 1011, fn->position);
      if (d.Arg("member_name", fn->name.CStr()).Arg("name", fn->name.CStr()).Raise()) return false;
      continue;
    }
    const bool native = fn->funcKind == kvlFUNC_NATIVE || fn->funcKind == kvlFUNC_NATIVE_OVERRIDE;
    if (!global && (fn->funcKind == kvlFUNC_SCRIPT || fn->funcKind == kvlFUNC_NATIVE) &&
        !CheckInherited(&reporter, cls, fn->name, fn->position))
      return false;
    if (fn->funcKind == kvlFUNC_OVERRIDE || fn->funcKind == kvlFUNC_NATIVE_OVERRIDE) {
      kvlCLASS *parent = cls->GetParent();
      const int32_t inherited = parent ? parent->FindMemberByHash(kvlNameHash(fn->name.CStr())) : -1;
      if (!parent) {
        kvlDIAGNOSTIC d(&reporter, 2030, fn->position);
        if (d.Arg("class_name", decl->name.CStr()).Arg("func_name", fn->name.CStr()).Raise()) return false;
        continue;
      }
      if (inherited < 0 || !parent->IsFunction(inherited)) {
        kvlDIAGNOSTIC d(&reporter, 2031, fn->position);
        if (d.Arg("class_name", decl->name.CStr()).Arg("func_name", fn->name.CStr()).Raise()) return false;
        continue;
      }
      deferredDecls.Add(DEFERRED_DECL{fn.Get(), decl, parent->GetMember(inherited)->GetFunction(), inherited});
      const bool ok = native ? cls->OverrideNativeFunction(inherited) : cls->OverrideScriptFunction(inherited);
      const int32_t fi = image ? image->AddFunction(fn->name, native) : -1;
      if (image) image->AddMember(kvlIMAGE_MEMBER{fn->name, inherited, native ? kvlIMAGE_NATIVE_FUNCTION : kvlIMAGE_SCRIPT_FUNCTION, fi, 0, -1, kvlVAL()});
      fn->index = inherited;
      if (image) signedFunctions.Add(SIGNED_FUNCTION{image, fi, cls->GetMember(inherited)->GetFunction()});
      kvlFUNC_SIGNATURE *overriding = cls->GetMember(inherited)->GetFunction();
      if (ok && !native)
        bodies.Add(PENDING_BODY{fn.Get(), cls, image, fi, nullptr, ScriptFunctionOf(overriding)});
      continue;
    }
    int32_t index;
    kvlFUNC_SIGNATURE *desc = nullptr;
    if (native) {
      kvlNATIVE_FUNCTION *n = nullptr;
      index = cls->AddNativeFunction(fn->name.CStr(), kvlNameHash(fn->name.CStr()), &n);
      desc = n;
    } else {
      kvlSCRIPT_FUNCTION *s = nullptr;
      index = cls->AddScriptFunction(fn->name.CStr(), &s);
      desc = s;
    }
    if (desc) deferredDecls.Add(DEFERRED_DECL{fn.Get(), decl, desc, -1});
    fn->index = index;
    const int32_t fi = image ? image->AddFunction(fn->name, native) : -1;
    if (image) {
      if (global) image->AddGlobalFunction(fi, fn->name, index);
      else image->AddMember(kvlIMAGE_MEMBER{fn->name, index, native ? kvlIMAGE_NATIVE_FUNCTION : kvlIMAGE_SCRIPT_FUNCTION, fi, 0, -1, kvlVAL()});
    }
    if (image && desc) signedFunctions.Add(SIGNED_FUNCTION{image, fi, desc});
    if (global && desc)
      scratch->AddPendingFunction(kvlNameHash(fn->name.CStr()), desc, scratch->GetPendingModule(fn->sourceName.CStr()));
    if (!native) bodies.Add(PENDING_BODY{fn.Get(), cls, image, fi, nullptr, ScriptFunctionOf(desc)});
  }
  return true;
}

// The function named like the class is its constructor: no arguments, no
// result. A class without one shares its parent's.
bool kvlCOMPILE_CONTEXT::DeclareConstructor(kvlAST_CLASS *decl, kvlCLASS *cls) {
  kvlREF<kvlAST_FUNCTION> ctor;
  for (int32_t i = 0; i < decl->functions.Length(); ++i) {
    if (strcmp(decl->functions[i]->name.CStr(), decl->name.CStr()) != 0) continue;
    ctor = decl->functions[i];
    decl->functions.RemoveAt(i);
    break;
  }
  kvlMODULE_IMAGE *image = kvlFindModuleImage(*images, decl->sourceName.CStr());
  if (!ctor) {
    cls->InheritConstructor();
    return true;
  }
  if (ctor->signature && ctor->signature->args.Length() > 0) {
    kvlDIAGNOSTIC d(&reporter, 2040, ctor->position);
    if (d.Arg("class_name", decl->name.CStr()).Raise()) return false;
  }
  const kvlAST_TYPE *ret = ctor->signature ? ctor->signature->returnType.Get() : nullptr;
  if (ret && strcmp(ret->name.CStr(), "void") != 0) {
    kvlDIAGNOSTIC d(&reporter, 2041, ctor->position);
    if (d.Arg("class_name", decl->name.CStr()).Arg("type_name", ret->name.CStr()).Raise()) return false;
  }
  if (!CheckInherited(&reporter, cls, decl->name, ctor->position)) return false;
  kvlSCRIPT_FUNCTION *fn = cls->SetScriptConstructor();
  if (fn && !FillDecl(ctor.Get(), fn->GetDecl())) return false;
  const int32_t fi = image ? image->AddFunction(ctor->name, false) : -1;
  if (image && image->CurrentClass()) image->CurrentClass()->constructorIndex = fi;
  if (image && fn) signedFunctions.Add(SIGNED_FUNCTION{image, fi, fn});
  constructors.Add(ctor);
  bodies.Add(PENDING_BODY{ctor.Get(), cls, image, fi, nullptr, fn});
  return true;
}

// Member variables with initial values: one "__initializer" function assigns
// them; assignments of compile-time values become the class's initial values
// when its body is compiled, and the function goes when nothing else stays.
void kvlCOMPILE_CONTEXT::DeclareInitializer(kvlAST_CLASS *decl, kvlCLASS *cls) {
  kvlREF<kvlAST_STMT_BLOCK> body = kvlNew<kvlAST_STMT_BLOCK>(decl->position);
  body->endLine = decl->endLine;
  for (kvlREF<kvlAST_VAR> &var : decl->variables) {
    if (!var->value) continue;
    const kvlSOURCE_POS at = var->value->position;
    kvlREF<kvlAST_EXPR_LIST> assign = kvlNew<kvlAST_EXPR_LIST>(at, kvlEXPR_ASSIGN);
    kvlREF<kvlAST_EXPR> target = kvlNew<kvlAST_NAMED>(at, kvlEXPR_IDENTIFIER, var->name);
    assign->AddOperand(target.Get());
    assign->AddOperand(var->value.Get());
    body->statements.Add(kvlNew<kvlAST_STMT_EXPR>(at, kvlSTMT_EXPR, kvlREF<kvlAST_EXPR>(assign.Get())));
    var->value = nullptr;
  }
  if (body->statements.Length() == 0) return;
  kvlREF<kvlAST_FUNCTION> init =
      kvlNew<kvlAST_FUNCTION>(decl->position, dsStrIdFromCStr("__initializer"), decl->sourceName, decl);
  init->funcKind = kvlFUNC_UNSET;
  init->body = body;
  init->endLine = decl->endLine;
  init->signature = kvlNew<kvlAST_SIGNATURE>();
  init->signature->returnType = kvlNew<kvlAST_TYPE>(decl->position, dsStrIdFromCStr("void"), nullptr);
  constructors.Add(init);
  bodies.Add(PENDING_BODY{init.Get(), cls, kvlFindModuleImage(*images, decl->sourceName.CStr()), -1, decl, nullptr});
}

// Events: no result; the backing variable holds the subscribed delegates,
// an array of the event's delegate type. Checked before the variables are
// registered, entered after them.
bool kvlCOMPILE_CONTEXT::CheckEvents(kvlAST_CLASS *decl, kvlCLASS *cls) {
  for (kvlREF<kvlAST_FUNCTION> &ev : decl->events) {
    const kvlAST_TYPE *ret = ev->signature ? ev->signature->returnType.Get() : nullptr;
    if (ret && strcmp(ret->name.CStr(), "void") != 0) {
      dsSTRING text(ret->name.CStr());
      if (ret->generic) text += dsSTRING::Format("<%s>", ret->generic->name.CStr());
      kvlDIAGNOSTIC d(&reporter, 2022, ev->position);
      if (d.Arg("class_name", decl->name.CStr()).Arg("func_name", ev->name.CStr()).Arg("return_type_name", text).Raise())
        return false;
      continue;
    }
    if (!CheckInherited(&reporter, cls, ev->name, ev->position)) return false;
    kvlFUNC_DECL *eventDecl = new kvlFUNC_DECL(ev->name);
    if (!FillDecl(ev.Get(), eventDecl)) {
      delete eventDecl;
      return false;
    }
    eventDecls.Add(eventDecl);
    kvlTYPE_INFO type;
    if (ev->backingVar && SubscriberType(eventDecl, ev->name.CStr(), type))
      backingTypes.Add(BACKING_TYPE{ev->backingVar.Get(), type});
  }
  return true;
}

bool kvlCOMPILE_CONTEXT::SubscriberType(kvlFUNC_DECL *eventDecl, const char *name, kvlTYPE_INFO &out) {
  if (!eventDecl || !eventDecl->signature) return false;
  kvlTYPE_INFO delegate, array;
  delegate.InitDelegate(eventDecl->signature, name);
  array.InitClass(Builtins()->GetArrayClass());
  kvlTYPE_REF specialised = kvlTypeSpecialiseFirst(array, kvlTYPE_REF::Create(delegate));
  if (!specialised.Get()) return false;
  out = *specialised.Get();
  return true;
}

bool kvlCOMPILE_CONTEXT::DeclareEvents(kvlAST_CLASS *decl, kvlCLASS *cls) {
  kvlMODULE_IMAGE *image = kvlFindModuleImage(*images, decl->sourceName.CStr());
  for (kvlREF<kvlAST_FUNCTION> &ev : decl->events) {
    kvlEVENT *desc = nullptr;
    const int32_t index = cls->AddEvent(ev->name.CStr(), &desc);
    if (!desc || !FillDecl(ev.Get(), desc->GetDecl())) return false;
    desc->Resolve(scratch);
    if (ev->backingVar && ev->backingVar->index >= 0) {
      desc->subscriberVar = ev->backingVar->index;
      // The backing variable's type now points at the event's own signature,
      // which lives as long as the class.
      kvlTYPE_INFO type;
      if (SubscriberType(desc->GetDecl(), ev->name.CStr(), type))
        if (kvlVAR_DESC *var = cls->GetMember(ev->backingVar->index)->GetVarDesc()) var->type = type;
    }
    ev->index = index;
    if (image) image->AddMember(kvlIMAGE_MEMBER{ev->name, index, kvlIMAGE_EVENT, -1, 0, -1, kvlVAL()});
  }
  // The interim declarations were only needed until the variables had types.
  backingTypes.Clear();
  for (kvlFUNC_DECL *d : eventDecls) delete d;
  eventDecls.Clear();
  return true;
}

// Handlers name an event of their class or an ancestor and take its
// arguments; their bodies compile like methods.
bool kvlCOMPILE_CONTEXT::DeclareHandlers(kvlAST_CLASS *decl, kvlCLASS *cls) {
  kvlMODULE_IMAGE *image = kvlFindModuleImage(*images, decl->sourceName.CStr());
  for (kvlREF<kvlAST_FUNCTION> &h : decl->handlers) {
    const int32_t eventIndex = cls->FindMemberByHash(kvlNameHash(h->name.CStr()));
    if (eventIndex < 0 || !cls->IsEvent(eventIndex)) {
      kvlDIAGNOSTIC d(&reporter, 2033, h->position);
      if (d.Arg("event_name", h->name.CStr()).Raise()) return false;
      continue;
    }
    const kvlFUNC_DECL *eventDecl = cls->GetMember(eventIndex)->GetFunction()->GetDecl();
    kvlFUNC_DECL written(h->name);
    if (!FillDecl(h.Get(), &written)) return false;
    const bool same = eventDecl && eventDecl->signature && written.signature &&
                      kvlSIGNATURE::Compare(*eventDecl->signature, *written.signature) == 0;
    if (!same) {
      kvlDIAGNOSTIC d(&reporter, 2034, h->position);
      if (d.Arg("event_name", h->name.CStr()).Raise()) return false;
      continue;
    }
    kvlEVENT_HANDLER *handler = cls->AddEventHandler(eventIndex);
    if (!handler) return false;
    h->index = eventIndex;
    const int32_t fi = image ? image->AddFunction(h->name, false) : -1;
    if (image) {
      signedFunctions.Add(SIGNED_FUNCTION{image, fi, handler});
      for (kvlIMAGE_CLASS *record : image->classes)
        if (record->name == decl->name)
          record->handlers.Add(kvlIMAGE_HANDLER{fi, eventIndex, cls->GetEventHandlerCount() - 1});
    }
    bodies.Add(PENDING_BODY{h.Get(), cls, image, fi, nullptr, handler});
  }
  return true;
}

// Default argument values: compile-time values of the argument's type.
bool kvlCOMPILE_CONTEXT::ResolveDefaultArgs(kvlAST_FUNCTION *fn, kvlCLASS *cls) {
  if (!fn->signature || fn->index < 0) return true;
  kvlFUNC_SIGNATURE *desc = cls->GetMember(fn->index) ? cls->GetMember(fn->index)->GetFunction() : nullptr;
  kvlFUNC_DECL *decl = desc ? desc->GetDecl() : nullptr;
  if (!decl) return true;
  for (int32_t i = 0; i < fn->signature->args.Length() && i < decl->args.Length(); ++i) {
    kvlAST_VAR *arg = fn->signature->args[i].Get();
    if (!arg->value) continue;
    kvlVAL value;
    if (!kvlEvaluateConstant(*this, cls, arg->value, decl->signature->GetParam(i), value)) return false;
    decl->args[i].SetDefault(value);
  }
  return true;
}

// A delegate of the batch, declared when a type first names it (or at the
// end of the member pass): its signature goes to the scratch system's
// pending delegates, which the commit interns. Null when a type it names is
// unknown (2013 raised).
kvlSIGNATURE *kvlCOMPILE_CONTEXT::BuildDelegateSignature(kvlAST_DELEGATE *d) {
  kvlSIGNATURE *sig = new kvlSIGNATURE;
  const kvlAST_SIGNATURE *written = d->signature.Get();
  for (int32_t i = 0; written && i <= written->args.Length(); ++i) {
    const bool isReturn = i == written->args.Length();
    const kvlAST_TYPE *t = isReturn ? written->returnType.Get() : written->args[i]->type.Get();
    kvlTYPE_INFO type;
    if (!t && isReturn) type.InitVoid();
    else if (!t || !ResolveTypeName(t, type)) {
      if (Failed()) {
        delete sig;
        return nullptr;
      }
      kvlDIAGNOSTIC e(&reporter, 2013, d->position);
      e.Arg("type_name", t ? t->name.CStr() : "").Raise();
      delete sig;
      return nullptr;
    }
    type.Resolve(scratch);
    if (isReturn) sig->SetReturnType(type);
    else sig->AddParam(type);
  }
  sig->Resolve(scratch);
  return sig;
}

kvlSIGNATURE *kvlCOMPILE_CONTEXT::DeclareDelegate(kvlAST_DELEGATE *d) {
  for (const DELEGATE_DECL &known : delegateDecls)
    if (known.decl == d) return known.signature;
  // Types point at the registry's interned copy, which outlives both this
  // compile and the pending copy that the commit interns (and frees when an
  // equal one is there already).
  kvlSIGNATURE *shared = BuildDelegateSignature(d);
  kvlSIGNATURE *pending = shared ? BuildDelegateSignature(d) : nullptr;
  if (!pending) {
    delete shared;
    return nullptr;
  }
  shared = scratch->GetRegistry()->InternSignature(shared);
  delegateDecls.Add(DELEGATE_DECL{d, shared});
  scratch->AddPendingDelegate(kvlNameHash(d->name.CStr()), pending, scratch->GetPendingModule(d->sourceName.CStr()));
  // The module image lists the delegate types its module declares.
  if (kvlMODULE_IMAGE *image = kvlFindModuleImage(*images, d->sourceName.CStr())) {
    kvlTYPE_INFO type;
    type.InitDelegate(shared, d->name.CStr());
    image->definedTypes.Add(image->GetTypeIndex(type));
  }
  return shared;
}

// Module-level `var $name : Type` objects: their class must exist.
bool kvlCOMPILE_CONTEXT::DeclareGlobalObjects() {
  for (kvlREF<kvlAST_GLOBAL> &g : batch->globals) {
    kvlAST_TYPE named(g->position, g->typeName, nullptr);
    kvlTYPE_INFO type;
    if (!ResolveTypeName(&named, type)) {
      if (Failed()) return false;
      kvlDIAGNOSTIC d(&reporter, 2013, g->position);
      if (d.Arg("type_name", g->typeName.CStr()).Raise()) return false;
      continue;
    }
    if (type.GetKind() != kvlTYPE_CLASS) {
      kvlDIAGNOSTIC d(&reporter, 2090, g->position);
      if (d.Arg("type_name", g->typeName.CStr()).Raise()) return false;
      continue;
    }
    type.Resolve(scratch);
    scratch->AddPendingGlobal(kvlNameHash(g->name.CStr()), type, scratch->GetPendingModule(g->sourceName.CStr()));
    if (kvlMODULE_IMAGE *image = kvlFindModuleImage(*images, g->sourceName.CStr())) image->AddGlobalObject(g->name, type);
  }
  return true;
}

// The body's words, their lines and its constant pool go to the function's
// record in the module image.
bool kvlCOMPILE_CONTEXT::EmitFunction(const PENDING_BODY &body) {
  kvlFUNC_BUILDER builder;
  int32_t localCount = 0;
  int32_t functionIndex = body.functionIndex;
  kvlSCRIPT_FUNCTION *target = body.target;
  if (body.initializerOf) {
    dsARRAY<kvlINITIAL_VALUE> values;
    bool empty = false;
    if (!kvlCompileFunctionBody(*this, *body.function, body.owner, builder, localCount, body.image, &values, &empty))
      return false;
    kvlIMAGE_CLASS *record = nullptr;
    for (kvlIMAGE_CLASS *c : body.image ? body.image->classes : dsARRAY<kvlIMAGE_CLASS *>())
      if (c->name == body.initializerOf->name) record = c;
    for (const kvlINITIAL_VALUE &v : values) {
      body.owner->SetInitialValue(v.memberIndex, v.value);
      if (record) record->initialValues.Add(kvlIMAGE_INITIAL_VALUE{v.memberIndex, v.value});
    }
    if (empty) return true;
    kvlSCRIPT_FUNCTION *init = body.owner->SetInitFunction();
    target = init;
    if (body.image) {
      functionIndex = body.image->AddFunction(body.function->name, false);
      signedFunctions.Add(SIGNED_FUNCTION{body.image, functionIndex, init});
      if (record) record->initializerIndex = functionIndex;
    }
  } else if (!kvlCompileFunctionBody(*this, *body.function, body.owner, builder, localCount, body.image)) {
    return false;
  }
  if (!InstallCode(target, *body.function, builder)) return false;
  if (options->debugInfo) RecordDebugFunction(body, target, builder);
  if (body.image && functionIndex >= 0) {
    kvlIMAGE_FUNCTION *f = body.image->functions[functionIndex];
    f->code = builder.words;
    f->lines = builder.lines;
    f->constants = builder.constants;
    f->localCount = localCount;
    f->debugLines = builder.debugLines;
    f->debugLocals = builder.debugLocals;
  }
  return true;
}

// The words and the pool go to the function's live record, checked as
// loaded code is: code the interpreter would not accept fails the batch
// here rather than at its first call.
bool kvlCOMPILE_CONTEXT::InstallCode(kvlSCRIPT_FUNCTION *target, const kvlAST_FUNCTION &function,
                                     kvlFUNC_BUILDER &builder) {
  if (!target) return true;
  target->code = builder.words;
  target->constants = builder.constants;
  dsSTRING why;
  if (kvlVerifyCode(*target, &why)) return true;
  kvlDIAGNOSTICS_EVENT event;
  event.position = function.position;
  event.level = kvlDIAG_ERROR;
  event.message = dsSTRING::Format("the code compiled for function '%s.%s' is rejected by the verifier: %s",
                                   target->GetOwner() ? target->GetOwner()->GetName() : "", function.name.CStr(),
                                   why.CStr());
  reporter.Fail(event);
  return false;
}

bool kvlCOMPILE_CONTEXT::DeclareMembers() {
  // Enums first: classes may name them as types.
  for (kvlREF<kvlAST_CLASS> &e : enums) {
    if (!CreateRuntimeClass(e.Get())) return false;
    kvlCLASS *cls = GetRuntimeClass(e.Get());
    if (!DeclareEnumConstants(e.Get(), cls)) return false;
    cls->Compact();
    cls->Finalize();
    if (kvlMODULE_IMAGE *image = kvlFindModuleImage(*images, e->sourceName.CStr())) image->EndClass();
  }
  // Module-level functions become members of __global.
  if (batch->root && !DeclareFunctions(batch->root.Get(), scratch->GetGlobalClass(), true)) return false;
  for (kvlREF<kvlAST_CLASS> &c : classes) {
    if (!CreateRuntimeClass(c.Get())) return false;
    kvlCLASS *cls = GetRuntimeClass(c.Get());
    if (!DeclareConstructor(c.Get(), cls) || !DeclareEnumConstants(c.Get(), cls) ||
        !DeclareClassConstants(c.Get(), cls) || !CheckEvents(c.Get(), cls) || !DeclareVariables(c.Get(), cls) ||
        !DeclareEvents(c.Get(), cls) || !DeclareFunctions(c.Get(), cls, false))
      return false;
    DeclareInitializer(c.Get(), cls);
    cls->Compact();
    cls->Finalize();
    if (kvlMODULE_IMAGE *image = kvlFindModuleImage(*images, c->sourceName.CStr())) image->EndClass();
  }
  if (!SettleDeclarations()) return false;
  for (kvlREF<kvlAST_CLASS> &c : classes)
    if (!DeclareHandlers(c.Get(), GetRuntimeClass(c.Get()))) return false;
  // The classes are in parent-first order, so each collects its parents'
  // handlers after they are declared.
  for (kvlREF<kvlAST_CLASS> &c : classes) GetRuntimeClass(c.Get())->RefreshHandlerTable();
  for (kvlREF<kvlAST_DELEGATE> &d : batch->delegates)
    if (!DeclareDelegate(d.Get())) return false;
  scratch->GetGlobalClass()->Resolve();
  if (!DeclareGlobalObjects()) return false;
  if (batch->root)
    for (kvlREF<kvlAST_FUNCTION> &fn : batch->root->functions)
      if (!ResolveDefaultArgs(fn.Get(), scratch->GetGlobalClass())) return false;
  for (kvlREF<kvlAST_CLASS> &c : classes)
    for (kvlREF<kvlAST_FUNCTION> &fn : c->functions)
      if (!ResolveDefaultArgs(fn.Get(), GetRuntimeClass(c.Get()))) return false;
  if (!AttachAttributeRecords()) return false;
  RecordImageAttributes();
  // Bodies last: a body may name any member of any class of the batch.
  for (const PENDING_BODY &body : bodies)
    if (!EmitFunction(body)) return false;
  // Signatures and defaults last: the pools' types are known by now.
  for (const SIGNED_FUNCTION &f : signedFunctions) f.image->SetFunctionSignature(f.functionIndex, f.function->GetDecl());
  return true;
}

namespace {

void RelinkFunction(kvlFUNC_SIGNATURE *function, const kvlRELINK_MAP &map) {
  if (!function) return;
  if (function->GetDecl() && function->GetDecl()->signature) function->GetDecl()->signature->Relink(map);
  function->Relink(map);  // a script function's pool with it
}

}  // namespace

// The types the batch declared may name the scratch system's built-in
// classes (object, array, ...), which go with it: they are pointed at the
// live system's before the commit, in the classes and in the images' pools.
void kvlCOMPILE_CONTEXT::RelinkBuiltinTypes(dsARRAY<kvlMEMBER> &globalMembers) {
  const kvlRELINK_MAP map{scratch, live};
  for (DECL_INFO &info : infos) {
    kvlCLASS *cls = info.runtime;
    if (!cls) continue;
    for (int32_t i = 0; i < cls->GetMemberCount(); ++i) {
      const kvlMEMBER *m = cls->GetMember(i);
      if (!m || m->IsInherited()) continue;
      if (kvlVAR_DESC *var = m->GetVarDesc()) var->type.Relink(map);
      RelinkFunction(m->GetFunction(), map);
    }
    for (int32_t i = 0; i < cls->GetEventHandlerCount(); ++i) RelinkFunction(cls->GetEventHandlerAt(i), map);
    RelinkFunction(cls->GetConstructor(), map);
    RelinkFunction(cls->GetInitFunction(), map);
  }
  for (kvlMEMBER &m : globalMembers) RelinkFunction(m.GetFunction(), map);
  for (DELEGATE_DECL &d : delegateDecls) d.signature->Relink(map);
  for (kvlMODULE_IMAGE *image : *images)
    for (kvlIMAGE_FUNCTION *f : image->functions)
      for (kvlVAL &v : f->constants) v.Relink(map);
}

bool kvlCOMPILE_CONTEXT::Finish() {
  if (finished) return false;
  finished = true;
  bool committed = false;
  dsARRAY<kvlMEMBER> newMembers;
  scratch->GetGlobalClass()->TakeMembers(liveGlobalCount, newMembers);
  if (live && !hasErrors && !reporter.Failed()) {
    RelinkBuiltinTypes(newMembers);
    committed = live->CommitCompiled(*scratch, newMembers);
  }
  StoreDebugRecords(committed);
  if (!committed) {
    // Nothing reached the live system: the batch's own global functions go
    // with the scratch system.
    for (kvlMEMBER &m : newMembers)
      if (m.kind == kvlMEMBER_KIND_NATIVE_FUNCTION || m.kind == kvlMEMBER_KIND_SCRIPT_FUNCTION)
        delete static_cast<kvlFUNC_SIGNATURE *>(m.descriptor);
  }
  for (DECL_INFO &i : infos) {
    if (i.parentClass) i.parentClass->Release();
    if (i.runtime) i.runtime->Release();
  }
  infos.Clear();
  bodies.Clear();
  signedFunctions.Clear();
  forwardVars.Clear();
  deferredDecls.Clear();
  constructors.Clear();
  backingTypes.Clear();
  for (kvlFUNC_DECL *d : eventDecls) delete d;
  eventDecls.Clear();
  delegateDecls.Clear();
  scratch->ClearCompileState();
  delete scratch;
  scratch = nullptr;
  classes.Clear();
  enums.Clear();
  return committed;
}
