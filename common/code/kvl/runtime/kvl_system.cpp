// kvlSYSTEM: start and shutdown, contexts, the module registry and the
// pending tables, class and global-function callbacks, object creation,
// named objects, disposal and destruction, and the error handlers.
#include "kvl/runtime/kvl_system.h"

#include <string.h>
#include <strings.h>

#include <new>

#include "common/ap/config/ap_cfg_read.h"
#include "common/ap/config/ap_config.h"
#include "common/ap/log/ap_log.h"
#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "common/ap/threads/ap_thread.h"
#include "common/ds/ds_name_hash.h"
#include "kvl/runtime/debug/kvl_assert.h"
#include "kvl/runtime/kvl_array.h"
#include "kvl/runtime/kvl_builtin_classes.h"
#include "kvl/runtime/kvl_format.h"
#include "kvl/runtime/natives/kvl_global_natives.h"
#include "kvl/runtime/kvl_reflection.h"
#include "kvl/runtime/kvl_builtin_object.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_delegate.h"
#include "kvl/runtime/memory/kvl_allocator.h"

namespace {

kvlSYSTEM *g_current = nullptr;  // the live system while it runs
kvlSYSTEM *g_hosted = nullptr;   // the one kvlSystemInit made

dsARRAY<kvlERROR_CALLBACK> &ErrorCallbacks() {
  static dsARRAY<kvlERROR_CALLBACK> *callbacks = new dsARRAY<kvlERROR_CALLBACK>;
  return *callbacks;
}

kvlCLASS *const g_nullClassSlot = nullptr;  // what a lookup finds for an unknown hash

int CompareModuleNames(const char *a, const char *b) { return strcasecmp(a ? a : "", b ? b : ""); }

// The first entry whose hash is not below the given one. Written without a
// data-dependent branch (the step is a conditional move): registry lookups
// over a thousand classes otherwise pay a mispredicted branch per halving.
template <typename ENTRY>
int32_t LowerBound(const dsARRAY<ENTRY> &table, uint32_t hash) {
  int32_t n = table.Length();
  if (n == 0) return 0;
  const ENTRY *base = &table[0];
  const ENTRY *first = base;
  while (n > 1) {
    const int32_t half = n / 2;
    base = base[half - 1].hash < hash ? base + half : base;
    n -= half;
  }
  return int32_t(base - first) + (base->hash < hash ? 1 : 0);
}

// Calls every callback registered under one hash. The number of calls is
// fixed first and each record read afresh: a callable may register more
// callbacks, which wait for the next announcement. A copy is called, so the
// table may move meanwhile.
template <typename ENTRY, typename ARG>
void RunCallbacksOfHash(const dsARRAY<ENTRY> &table, uint32_t hash, ARG &arg) {
  const int32_t first = LowerBound(table, hash);
  int32_t count = 0;
  while (first + count < table.Length() && table[first + count].hash == hash) ++count;
  for (int32_t i = 0; i < count && first + i < table.Length(); ++i) {
    auto callback = table[first + i].callback;
    callback(arg);
  }
}

template <typename ENTRY>
const ENTRY *FindHash(const dsARRAY<ENTRY> &table, uint32_t hash) {
  const int32_t at = LowerBound(table, hash);
  return at < table.Length() && table[at].hash == hash ? &table[at] : nullptr;
}

// Appends a JSON string literal of text.
void AppendJsonText(dsSTRING &out, const char *text) {
  out += '"';
  for (const char *p = text; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      out += dsSTRING::Format("\\u%04x", unsigned(c));
    } else {
      out += char(c);
    }
  }
  out += '"';
}

}  // namespace

// ---------------------------------------------------------------------------
// Modules and the registry
// ---------------------------------------------------------------------------

void kvlMODULE::AddClass(uint32_t hash, kvlCLASS *cls) {
  const int32_t at = LowerBound(classes, hash);
  if (at < classes.Length() && classes[at].hash == hash) return;
  cls->AddRef();
  classes.Insert(at, CLASS_ENTRY{hash, cls});
}

void kvlMODULE::AddFunction(uint32_t hash, kvlFUNC_SIGNATURE *function) {
  const int32_t at = LowerBound(functions, hash);
  if (at < functions.Length() && functions[at].hash == hash) return;
  functions.Insert(at, FUNCTION_ENTRY{hash, function});
}

void kvlMODULE::AddDelegate(uint32_t hash, kvlSIGNATURE *signature) {
  const int32_t at = LowerBound(delegates, hash);
  if (at < delegates.Length() && delegates[at].hash == hash) return;
  delegates.Insert(at, DELEGATE_ENTRY{hash, signature});
}

void kvlMODULE::AddGlobal(uint32_t hash, const kvlTYPE_INFO &type) {
  const int32_t at = LowerBound(globals, hash);
  if (at < globals.Length() && globals[at].hash == hash) return;
  GLOBAL_ENTRY entry;
  entry.hash = hash;
  entry.type = type;
  globals.Insert(at, entry);
}

kvlSIGNATURE *kvlMODULE::FindDelegate(uint32_t hash) const {
  const DELEGATE_ENTRY *e = FindHash(delegates, hash);
  return e ? e->signature : nullptr;
}

const kvlTYPE_INFO *kvlMODULE::FindGlobal(uint32_t hash) const {
  const GLOBAL_ENTRY *e = FindHash(globals, hash);
  return e ? &e->type : nullptr;
}

void kvlMODULE::ReplaceDelegateSignature(const kvlSIGNATURE *from, kvlSIGNATURE *to) {
  for (DELEGATE_ENTRY &e : delegates)
    if (e.signature == from) e.signature = to;
}

kvlCLASS *const *kvlMODULE::FindClass(uint32_t hash) const {
  const CLASS_ENTRY *e = FindHash(classes, hash);
  return e ? &e->cls : &g_nullClassSlot;
}

kvlFUNC_SIGNATURE *kvlMODULE::FindFunction(uint32_t hash) const {
  const FUNCTION_ENTRY *e = FindHash(functions, hash);
  return e ? e->function : nullptr;
}

void kvlMODULE::Clear() {
  for (CLASS_ENTRY &e : classes) e.cls->Release();
  classes.Clear();
  functions.Clear();
  delegates.Clear();
  for (GLOBAL_ENTRY &g : globals) g.type.Destroy();
  globals.Clear();
}

void kvlMODULE_TABLE::Index(dsARRAY<INDEX_ENTRY> &index, uint32_t hash, kvlMODULE *module) {
  const int32_t pos = LowerBound(index, hash);
  if (pos >= index.Length() || index[pos].hash != hash) index.Insert(pos, INDEX_ENTRY{hash, module});
}

void kvlMODULE_TABLE::Unindex(dsARRAY<INDEX_ENTRY> &index, uint32_t hash, const kvlMODULE *module) {
  const int32_t pos = LowerBound(index, hash);
  if (pos < index.Length() && index[pos].hash == hash && index[pos].module == module) index.RemoveAt(pos);
}

// Gives every hash that lost its entry back to the first registered module
// that still declares it (Index keeps entries that are present).
void kvlMODULE_TABLE::Reindex() {
  for (kvlMODULE *m : modules) {
    for (int32_t i = 0; i < m->GetClassCount(); ++i) Index(classIndex, m->GetClassAt(i)->GetNameHash(), m);
    for (int32_t i = 0; i < m->GetFunctionCount(); ++i) Index(functionIndex, m->GetFunctionHashAt(i), m);
    for (int32_t i = 0; i < m->GetDelegateCount(); ++i) Index(delegateIndex, m->GetDelegateHashAt(i), m);
    for (int32_t i = 0; i < m->GetGlobalCount(); ++i) Index(globalIndex, m->GetGlobalHashAt(i), m);
  }
}

bool kvlMODULE_TABLE::RemoveModule(kvlMODULE *module) {
  int32_t at = -1;
  for (int32_t i = 0; i < modules.Length(); ++i)
    if (modules[i] == module) at = i;
  if (at < 0) return false;
  // Only the entries that name this module go: another module that declares
  // the same hash keeps being found.
  for (int32_t i = 0; i < module->GetClassCount(); ++i) Unindex(classIndex, module->GetClassAt(i)->GetNameHash(), module);
  for (int32_t i = 0; i < module->GetFunctionCount(); ++i) Unindex(functionIndex, module->GetFunctionHashAt(i), module);
  for (int32_t i = 0; i < module->GetDelegateCount(); ++i) Unindex(delegateIndex, module->GetDelegateHashAt(i), module);
  for (int32_t i = 0; i < module->GetGlobalCount(); ++i) Unindex(globalIndex, module->GetGlobalHashAt(i), module);
  modules.RemoveAt(at);
  delete module;
  Reindex();
  return true;
}

int32_t kvlMODULE_TABLE::GetModuleIndex(const char *moduleName) const {
  for (int32_t i = 0; i < modules.Length(); ++i)
    if (CompareModuleNames(modules[i]->GetName().CStr(), moduleName) == 0) return i;
  return -1;
}

kvlMODULE *kvlMODULE_TABLE::AddModule(kvlMODULE *module) {
  int32_t at = 0;
  while (at < modules.Length() && CompareModuleNames(modules[at]->GetName().CStr(), module->GetName().CStr()) < 0) ++at;
  kvlMODULE *target = module;
  if (at < modules.Length() && CompareModuleNames(modules[at]->GetName().CStr(), module->GetName().CStr()) == 0) {
    target = modules[at];
    for (int32_t i = 0; i < module->GetClassCount(); ++i) {
      kvlCLASS *cls = module->GetClassAt(i);
      target->AddClass(cls->GetNameHash(), cls);
    }
    for (int32_t i = 0; i < module->GetFunctionCount(); ++i)
      target->AddFunction(module->GetFunctionHashAt(i), module->GetFunctionAt(i));
    for (int32_t i = 0; i < module->GetDelegateCount(); ++i)
      target->AddDelegate(module->GetDelegateHashAt(i), module->GetDelegateAt(i));
    for (int32_t i = 0; i < module->GetGlobalCount(); ++i) target->AddGlobal(module->GetGlobalHashAt(i), module->GetGlobalAt(i));
    delete module;
  } else {
    modules.Insert(at, module);
  }
  // The first module to declare a hash keeps the index entry.
  kvlMODULE *const name = target;
  for (int32_t i = 0; i < target->GetClassCount(); ++i) Index(classIndex, target->GetClassAt(i)->GetNameHash(), name);
  for (int32_t i = 0; i < target->GetFunctionCount(); ++i) Index(functionIndex, target->GetFunctionHashAt(i), name);
  for (int32_t i = 0; i < target->GetDelegateCount(); ++i) Index(delegateIndex, target->GetDelegateHashAt(i), name);
  for (int32_t i = 0; i < target->GetGlobalCount(); ++i) Index(globalIndex, target->GetGlobalHashAt(i), name);
  return target;
}

kvlMODULE *kvlMODULE_TABLE::FindModule(const char *moduleName) const {
  if (!moduleName || !*moduleName) return nullptr;
  int32_t low = 0, high = modules.Length();
  while (low < high) {
    const int32_t mid = (low + high) / 2;
    const int c = CompareModuleNames(modules[mid]->GetName().CStr(), moduleName);
    if (c == 0) return modules[mid];
    if (c < 0) low = mid + 1;
    else high = mid;
  }
  return nullptr;
}

kvlMODULE *kvlMODULE_TABLE::FindIndexed(const dsARRAY<INDEX_ENTRY> &index, uint32_t hash) const {
  const INDEX_ENTRY *e = FindHash(index, hash);
  return e ? e->module : nullptr;
}

kvlMODULE *kvlMODULE_TABLE::FindModuleOfClass(uint32_t hash) const { return FindIndexed(classIndex, hash); }
kvlMODULE *kvlMODULE_TABLE::FindModuleOfFunction(uint32_t hash) const { return FindIndexed(functionIndex, hash); }
kvlMODULE *kvlMODULE_TABLE::FindModuleOfDelegate(uint32_t hash) const { return FindIndexed(delegateIndex, hash); }
kvlMODULE *kvlMODULE_TABLE::FindModuleOfGlobal(uint32_t hash) const { return FindIndexed(globalIndex, hash); }

int32_t kvlMODULE_TABLE::SignatureLowerBound(const kvlSIGNATURE &signature) const {
  int32_t low = 0, high = signatures.Length();
  while (low < high) {
    const int32_t mid = (low + high) / 2;
    if (kvlSIGNATURE::Compare(*signatures[mid], signature) < 0) low = mid + 1;
    else high = mid;
  }
  return low;
}

kvlSIGNATURE *kvlMODULE_TABLE::FindSignature(const kvlSIGNATURE &signature) const {
  const int32_t at = SignatureLowerBound(signature);
  return at < signatures.Length() && kvlSIGNATURE::Compare(*signatures[at], signature) == 0 ? signatures[at] : nullptr;
}

kvlSIGNATURE *kvlMODULE_TABLE::InternSignature(kvlSIGNATURE *signature) {
  const int32_t at = SignatureLowerBound(*signature);
  if (at < signatures.Length() && kvlSIGNATURE::Compare(*signatures[at], *signature) == 0) {
    if (signatures[at] != signature) delete signature;
    return signatures[at];
  }
  signatures.Insert(at, signature);
  return signature;
}

void kvlMODULE_TABLE::Clear() {
  for (kvlMODULE *m : modules) delete m;
  modules.Clear();
  classIndex.Clear();
  delegateIndex.Clear();
  globalIndex.Clear();
  functionIndex.Clear();
  for (kvlSIGNATURE *sig : signatures) delete sig;
  signatures.Clear();
}

// ---------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------

kvlSYSTEM::kvlSYSTEM()
    : live(0),
      registry(nullptr),
      builtinModule(nullptr),
      flushingDeferred(0),
      contexts(nullptr),
      mainContext(nullptr) {
  for (kvlCLASS *&c : builtinClasses) c = nullptr;
  onError = &kvlDefaultErrorHandler;
  objectHook = [](kvlOBJECT *object) { return kvlObjRefRunCreateHooks(kvlObjRefMake(object), true); };
}

kvlSYSTEM::~kvlSYSTEM() {
  if (registry || contexts || builtinClasses[BUILTIN_OBJECT] || builtinModule) Shutdown();
  for (kvlCLASS *c : classes) c->DetachFromSystem();
  if (g_current == this) g_current = nullptr;
}

bool kvlSYSTEM::Start() {
  ownerThread = osGetCurrentThreadId();
  live = 1;
  g_current = this;
  RegisterBuiltins();
  CreateRegistry();
  objectType.InitClass(builtinClasses[BUILTIN_OBJECT]);
  return true;
}

bool kvlSYSTEM::StartCompileMode() {
  live = 0;
  RegisterBuiltins();
  compileSignature = new kvlSIGNATURE;
  kvlTYPE_INFO voidType, variantType;
  voidType.InitVoid();
  variantType.InitVariant();
  compileSignature->SetReturnType(voidType);
  compileSignature->AddParam(variantType);
  compileSignature->SetFlagBits(0x1);
  compileSignature->Resolve(this);
  objectType.InitClass(builtinClasses[BUILTIN_OBJECT]);
  return true;
}

void kvlSYSTEM::CreateRegistry() {
  if (registry && ownsRegistry) return;
  registry = new kvlMODULE_TABLE;
  ownsRegistry = true;
  builtinModule = registry->AddModule(builtinModule);
}

void kvlSYSTEM::ClearCompileState() {
  ClearPending();
  delete compileSignature;
  compileSignature = nullptr;
  if (registry && !ownsRegistry) registry = nullptr;  // the live system's
  ReleaseBuiltinClasses();
}

kvlCLASS *kvlSYSTEM::MakeBuiltinClass(int32_t which, const char *className, kvlCLASS *parentClass) {
  kvlCLASS *cls = new kvlCLASS(this, parentClass);
  cls->SetName(className);
  builtinClasses[which] = cls;  // the slot holds the creation's reference
  return cls;
}

void kvlSYSTEM::AddBuiltinClass(kvlCLASS *cls) {
  cls->SetFlags(kvlCLASS_BUILTIN);
  builtinModule->AddClass(cls->GetNameHash(), cls);
  if (live) AddClassId(cls);
}

int32_t kvlSYSTEM::GetBuiltinRole(const kvlCLASS *cls) const {
  if (!cls || !(cls->GetFlags() & kvlCLASS_BUILTIN)) return -1;
  for (int32_t i = 0; i < BUILTIN_COUNT; ++i)
    if (builtinClasses[i] == cls) return i;
  return -1;
}

void kvlSYSTEM::RegisterBuiltins() {
  struct {
    const char *name;
    void (kvlTYPE_INFO::*init)();
  } const types[] = {{"void", &kvlTYPE_INFO::InitVoid},     {"int", &kvlTYPE_INFO::InitInt},
                     {"bool", &kvlTYPE_INFO::InitBool},     {"float", &kvlTYPE_INFO::InitFloat},
                     {"string", &kvlTYPE_INFO::InitString}, {"variant", &kvlTYPE_INFO::InitVariant}};
  for (const auto &t : types) {
    BUILTIN_TYPE entry;
    entry.hash = kvlNameHash(t.name);
    (entry.type.*t.init)();
    builtinTypes.Add(entry);
  }
  if (!builtinModule) builtinModule = new kvlMODULE(dsStrIdFromCStr("__builtin_module"));

  // The order is fixed: object first (every class derives from it), then
  // the iterators and containers over it. __global is announced only by the
  // first commit, which brings its global functions.
  kvlCLASS *object = MakeBuiltinClass(BUILTIN_OBJECT, "object", nullptr);
  kvlDeclareObjectMembers(*object);
  object->Finalize();
  AddBuiltinClass(object);
  AnnounceClass(*object);

  kvlCLASS *enumIterator = MakeBuiltinClass(BUILTIN_ENUM_ITERATOR, "EnumIterator", object);
  enumIterator->SetFlags(kvlCLASS_GENERIC | kvlCLASS_NATIVE);
  kvlDeclareEnumIteratorMembers(*enumIterator);
  enumIterator->Finalize();
  AddBuiltinClass(enumIterator);
  AnnounceClass(*enumIterator);

  // __global stays open for the global functions modules bring later.
  kvlCLASS *global = MakeBuiltinClass(BUILTIN_GLOBAL, "__global", nullptr);
  global->SetFlags(kvlCLASS_GLOBAL);
  if (live) kvlDeclareGlobalMembers(*global, *this);
  global->Resolve();
  AddBuiltinClass(global);

  kvlCLASS *array = MakeBuiltinClass(BUILTIN_ARRAY, "array", object);
  kvlCLASS *arrayIterator = MakeBuiltinClass(BUILTIN_ARRAY_ITERATOR, "ArrayIterator", object);
  array->SetFlags(kvlCLASS_GENERIC);
  kvlDeclareArrayMembers(*array, *arrayIterator);
  array->Finalize();
  AddBuiltinClass(array);
  arrayIterator->SetFlags(kvlCLASS_GENERIC | kvlCLASS_NATIVE);
  kvlDeclareArrayIteratorMembers(*arrayIterator);
  arrayIterator->Finalize();
  AddBuiltinClass(arrayIterator);
  AnnounceClass(*array);
  AnnounceClass(*arrayIterator);

  kvlCLASS *dict = MakeBuiltinClass(BUILTIN_DICT, "dict", object);
  kvlCLASS *dictIterator = MakeBuiltinClass(BUILTIN_DICT_ITERATOR, "DictIterator", object);
  dict->SetFlags(kvlCLASS_GENERIC);
  kvlDeclareDictMembers(*dict, *dictIterator);
  dict->Finalize();
  AddBuiltinClass(dict);
  dictIterator->SetFlags(kvlCLASS_GENERIC | kvlCLASS_NATIVE);
  kvlDeclareDictIteratorMembers(*dictIterator);
  dictIterator->Finalize();
  AddBuiltinClass(dictIterator);
  AnnounceClass(*dict);
  AnnounceClass(*dictIterator);

  kvlCLASS *delegate = MakeBuiltinClass(BUILTIN_DELEGATE, "delegate", object);
  delegate->SetFlags(kvlCLASS_DELEGATE);
  kvlDelegateInstallHooks(*delegate);
  kvlDeclareDelegateMembers(*delegate);
  delegate->Compact();
  delegate->Finalize();
  AddBuiltinClass(delegate);
  AnnounceClass(*delegate);

  // The global natives bind when the library declares them.
  if (live) {
    kvlRegisterGlobalNatives(*this);
    kvlReflRegister(*this);
  }
}

void kvlSYSTEM::AddBuiltinGlobalFunction(uint32_t hash, kvlFUNC_SIGNATURE *function) {
  if (builtinModule) builtinModule->AddFunction(hash, function);
}

void kvlSYSTEM::ReleaseBuiltinClasses() {
  static const int32_t order[] = {BUILTIN_DELEGATE, BUILTIN_DICT_ITERATOR, BUILTIN_DICT,   BUILTIN_ARRAY_ITERATOR,
                                  BUILTIN_ARRAY,    BUILTIN_GLOBAL,        BUILTIN_ENUM_ITERATOR, BUILTIN_OBJECT};
  for (int32_t which : order) {
    if (live && builtinClasses[which]) RemoveClassId(builtinClasses[which]);
    kvlClassPtrRelease(builtinClasses[which]);
  }
  for (BUILTIN_TYPE &t : builtinTypes) t.type.Destroy();
  builtinTypes.Clear();
  objectType.Init();
  if (builtinModule) builtinModule->Clear();
}

void kvlSYSTEM::ClearPending() {
  for (kvlMODULE *m : pendingModules) delete m;
  pendingModules.Clear();
  for (HASH_CLASS &e : pendingClasses) e.cls->Release();
  pendingClasses.Clear();
  pendingFunctions.Clear();
  pendingDelegates.Clear();
  for (HASH_TYPE &g : pendingGlobals) g.type.Destroy();
  pendingGlobals.Clear();
  for (kvlSIGNATURE *sig : pendingSignatures) delete sig;
  pendingSignatures.Clear();
}

void kvlSYSTEM::Shutdown() {
  // No breakpoint word may outlive the debugger's record of the saved one.
  debugger.Reset();
  // Description callables may hold descriptions that hold their classes; the
  // cycles go while the contexts can still dispose what the descriptions own.
  {
    dsARRAY<kvlCLASS *> held;
    for (kvlCLASS *c : classes) {
      c->AddRef();
      held.Add(c);
    }
    for (kvlCLASS *c : held) c->ClearDescCallables();
    for (kvlCLASS *c : held) c->Release();
  }
  FlushDeferredDestruction();
  while (contexts) DestroyContext(contexts);
  while (!namedObjects.IsEmpty()) {
    kvlOBJ_REF object = namedObjects.Back().object;
    namedObjects.RemoveAt(namedObjects.Length() - 1);
    if (!object.IsNull()) object->ChangeFlags(kvlOBJ_NAMED, false);
  }
  FlushDeferredDestruction();
  ClearPending();
  ReleaseBuiltinClasses();
  if (registry && ownsRegistry) {
    registry->Clear();
    delete registry;
    builtinModule = nullptr;  // the registry owned it
  }
  registry = nullptr;
  delete builtinModule;
  builtinModule = nullptr;
  delete compileSignature;
  compileSignature = nullptr;
  classIds.Clear();
  functionIds.Clear();
  ReleaseDebugDbs();
  // Classes still alive are held by objects outside the system; they stop
  // pointing at it, and their objects are torn down on their own.
  for (kvlCLASS *c : classes) c->DetachFromSystem();
  classes.Clear();
  live = 0;
  if (g_current == this) g_current = nullptr;
}

void kvlSYSTEM::UntrackClass(kvlCLASS *cls) {
  for (int32_t i = classes.Length() - 1; i >= 0; --i) {
    if (classes[i] == cls) {
      classes.RemoveAtFast(i);
      return;
    }
  }
}

// ---------------------------------------------------------------------------
// Class and function ids
// ---------------------------------------------------------------------------

uint32_t kvlIdHash(const char *text, int32_t length) {
  if (!text) return 0;
  const uint32_t n = length < 0 ? uint32_t(strlen(text)) : uint32_t(length);
  const unsigned char *b = reinterpret_cast<const unsigned char *>(text);
  uint32_t h = 0;
  for (uint32_t k = n / 4; k-- > 0;) {
    const uint32_t w = uint32_t(b[4 * k]) | uint32_t(b[4 * k + 1]) << 8 | uint32_t(b[4 * k + 2]) << 16 |
                       uint32_t(b[4 * k + 3]) << 24;
    h = h * 31 + w;
  }
  for (uint32_t i = n; i-- > 4 * (n / 4);) h = h * 31 + b[i];
  return h;
}

uint64_t kvlSYSTEM::ClassIdOf(const kvlCLASS *cls) { return cls ? uint64_t(kvlIdHash(cls->GetName())) : 0; }

uint64_t kvlSYSTEM::FunctionIdOf(const kvlFUNC_SIGNATURE *function) {
  if (!function) return 0;
  const kvlCLASS *owner = function->GetOwner();
  uint32_t x = kvlIdHash(owner ? owner->GetName() : "") * 31u + kvlIdHash(function->GetName());
  // Script code (event handlers among it) mixes its place in the handler
  // list, so a handler and a function of the same name differ.
  if (dynamic_cast<const kvlSCRIPT_FUNCTION *>(function)) {
    const int32_t pos = owner ? owner->FindEventHandlerPosition(function) : -1;
    const uint32_t b = pos < 0 ? 0xFFFFFFFFu : uint32_t(pos);
    const uint32_t t = b ^ (b >> 12) ^ (b >> 20);
    const uint32_t m = t ^ (t >> 7) ^ (t >> 4);
    x = x * 31u + m;
  }
  return uint64_t(x);
}

namespace {

template <typename ENTRY>
int32_t IdLowerBound(const dsARRAY<ENTRY> &table, uint64_t id) {
  int32_t low = 0, high = table.Length();
  while (low < high) {
    const int32_t mid = (low + high) / 2;
    if (table[mid].id < id) low = mid + 1;
    else high = mid;
  }
  return low;
}

// Every function of a class that carries an id: own functions and events in
// member order, its handlers, its own constructor, its initialiser.
template <typename FN>
void ForEachIdFunction(kvlCLASS *cls, FN &&fn) {
  for (int32_t i = 0; i < cls->GetMemberCount(); ++i) {
    const kvlMEMBER *m = cls->GetMember(i);
    if (m->IsInherited() || !m->IsFunctionKind() || !m->descriptor) continue;
    fn(m->GetFunction());
  }
  for (int32_t i = 0; i < cls->GetEventHandlerCount(); ++i) fn(cls->GetEventHandlerAt(i));
  if ((cls->GetFlags() & kvlCLASS_OWNS_CONSTRUCTOR) && cls->GetConstructor()) fn(cls->GetConstructor());
  if (cls->GetInitFunction()) fn(cls->GetInitFunction());
}

}  // namespace

void kvlSYSTEM::AddClassId(kvlCLASS *cls) {
  if (!cls) return;
  const uint64_t id = ClassIdOf(cls);
  const int32_t at = IdLowerBound(classIds, id);
  if (at >= classIds.Length() || classIds[at].id != id) classIds.Insert(at, ID_CLASS{id, cls});
  ForEachIdFunction(cls, [this](kvlFUNC_SIGNATURE *f) { AddFunctionId(f); });
  if (onClassId) onClassId(id);
}

void kvlSYSTEM::RemoveClassId(kvlCLASS *cls) {
  if (!cls) return;
  const uint64_t id = ClassIdOf(cls);
  const int32_t at = IdLowerBound(classIds, id);
  if (at < classIds.Length() && classIds[at].id == id) classIds.RemoveAt(at);
  ForEachIdFunction(cls, [this](kvlFUNC_SIGNATURE *f) { RemoveFunctionId(f); });
}

void kvlSYSTEM::ForgetClassIds(const kvlCLASS *cls) {
  for (int32_t i = classIds.Length() - 1; i >= 0; --i)
    if (classIds[i].cls == cls) classIds.RemoveAt(i);
  for (int32_t i = functionIds.Length() - 1; i >= 0; --i)
    if (functionIds[i].function->GetOwner() == cls) functionIds.RemoveAt(i);
}

void kvlSYSTEM::AddFunctionId(kvlFUNC_SIGNATURE *function) {
  if (!function) return;
  const uint64_t id = FunctionIdOf(function);
  const int32_t at = IdLowerBound(functionIds, id);
  if (at >= functionIds.Length() || functionIds[at].id != id) functionIds.Insert(at, ID_FUNCTION{id, function});
  if (onFunctionId) onFunctionId(id);
}

void kvlSYSTEM::RemoveFunctionId(kvlFUNC_SIGNATURE *function) {
  if (!function) return;
  const uint64_t id = FunctionIdOf(function);
  const int32_t at = IdLowerBound(functionIds, id);
  if (at < functionIds.Length() && functionIds[at].id == id) functionIds.RemoveAt(at);
}

kvlCLASS *kvlSYSTEM::FindClassById(uint64_t id) const {
  const int32_t at = IdLowerBound(classIds, id);
  return at < classIds.Length() && classIds[at].id == id ? classIds[at].cls : nullptr;
}

kvlFUNC_SIGNATURE *kvlSYSTEM::FindFunctionById(uint64_t id) const {
  const int32_t at = IdLowerBound(functionIds, id);
  return at < functionIds.Length() && functionIds[at].id == id ? functionIds[at].function : nullptr;
}

// ---------------------------------------------------------------------------
// Contexts
// ---------------------------------------------------------------------------

kvlCONTEXT *kvlSYSTEM::CreateContext(int32_t valueCount, bool isMain) {
  kvlCONTEXT *context = new kvlCONTEXT(this, valueCount);
  context->CreateGlobalObject();
  if (isMain) mainContext = context;
  if (!contexts) {
    contexts = context;
  } else {
    context->next = contexts;
    context->prev = contexts->prev;
    contexts->prev->next = context;
    contexts->prev = context;
  }
  return context;
}

void kvlSYSTEM::DestroyContext(kvlCONTEXT *context) {
  if (!context) return;
  if (contexts == context) contexts = context->next == context ? nullptr : context->next;
  context->prev->next = context->next;
  context->next->prev = context->prev;
  if (mainContext == context) mainContext = nullptr;
  delete context;
}

// ---------------------------------------------------------------------------
// Lookups
// ---------------------------------------------------------------------------

kvlCLASS *const *kvlSYSTEM::FindClassByHash(uint32_t hash) const {
  if (registry) {
    if (kvlMODULE *m = registry->FindModuleOfClass(hash)) return m->FindClass(hash);
  }
  if (const HASH_CLASS *e = FindHash(pendingClasses, hash)) return &e->cls;
  return &g_nullClassSlot;
}

kvlCLASS *const *kvlSYSTEM::FindClassByName(const char *className) const {
  return FindClassByHash(kvlNameHash(className ? className : ""));
}

kvlFUNC_SIGNATURE *kvlSYSTEM::FindGlobalFunctionByHash(uint32_t hash) const {
  if (registry) {
    if (kvlMODULE *m = registry->FindModuleOfFunction(hash)) return m->FindFunction(hash);
  }
  const HASH_FUNCTION *e = FindHash(pendingFunctions, hash);
  return e ? e->function : nullptr;
}

kvlSIGNATURE *kvlSYSTEM::FindDelegateByHash(uint32_t hash) const {
  if (registry) {
    if (kvlMODULE *m = registry->FindModuleOfDelegate(hash)) return m->FindDelegate(hash);
  }
  const HASH_SIGNATURE *e = FindHash(pendingDelegates, hash);
  return e ? e->signature : nullptr;
}

const kvlTYPE_INFO &kvlSYSTEM::FindGlobalType(uint32_t hash) const {
  if (registry) {
    if (kvlMODULE *m = registry->FindModuleOfGlobal(hash))
      if (const kvlTYPE_INFO *t = m->FindGlobal(hash)) return *t;
  }
  if (const HASH_TYPE *e = FindHash(pendingGlobals, hash)) return e->type;
  return objectType;
}

dsSTRING kvlSYSTEM::FindDelegateModule(uint32_t hash) const {
  if (registry)
    if (kvlMODULE *m = registry->FindModuleOfDelegate(hash)) return dsSTRING(m->GetName().CStr());
  return dsSTRING();
}

const kvlTYPE_INFO &kvlSYSTEM::FindBuiltinType(uint32_t hash) const {
  for (const BUILTIN_TYPE &t : builtinTypes)
    if (t.hash == hash) return t.type;
  static const kvlTYPE_INFO *unknown = new kvlTYPE_INFO;
  return *unknown;
}

// ---------------------------------------------------------------------------
// Pending declarations and the commit
// ---------------------------------------------------------------------------

kvlMODULE *kvlSYSTEM::GetPendingModule(const char *moduleName) {
  int32_t at = 0;
  while (at < pendingModules.Length() && CompareModuleNames(pendingModules[at]->GetName().CStr(), moduleName) < 0) ++at;
  if (at < pendingModules.Length() && CompareModuleNames(pendingModules[at]->GetName().CStr(), moduleName) == 0)
    return pendingModules[at];
  kvlMODULE *m = new kvlMODULE(dsStrIdFromCStr(moduleName));
  pendingModules.Insert(at, m);
  return m;
}

void kvlSYSTEM::AddPendingClass(kvlCLASS *cls, kvlMODULE *module) {
  if (!cls || !module) {
    // A class reaches the registry through its module: without one the
    // commit would drop it.
    apLOG(apLOG_LEVEL_ERROR, "kvl", "can't declare class '%s': no module given", cls ? cls->GetName() : "");
    return;
  }
  const uint32_t hash = cls->GetNameHash();
  module->AddClass(hash, cls);
  const int32_t at = LowerBound(pendingClasses, hash);
  if (at < pendingClasses.Length() && pendingClasses[at].hash == hash) return;
  cls->AddRef();
  pendingClasses.Insert(at, HASH_CLASS{hash, cls});
}

void kvlSYSTEM::AddPendingFunction(uint32_t hash, kvlFUNC_SIGNATURE *function, kvlMODULE *module) {
  if (!function || !module) {
    apLOG(apLOG_LEVEL_ERROR, "kvl", "can't declare global function 0x%08x: no module given", hash);
    return;
  }
  module->AddFunction(hash, function);
  const int32_t at = LowerBound(pendingFunctions, hash);
  if (at < pendingFunctions.Length() && pendingFunctions[at].hash == hash) return;
  pendingFunctions.Insert(at, HASH_FUNCTION{hash, function});
}

void kvlSYSTEM::AddPendingDelegate(uint32_t hash, kvlSIGNATURE *signature, kvlMODULE *module) {
  if (!signature || !module) {
    apLOG(apLOG_LEVEL_ERROR, "kvl", "can't declare delegate type 0x%08x: no module given", hash);
    delete signature;
    return;
  }
  // One pending copy of each signature, so that the commit interns each once.
  kvlSIGNATURE *kept = signature;
  for (kvlSIGNATURE *s : pendingSignatures) {
    if (kvlSIGNATURE::Compare(*s, *signature) == 0) {
      kept = s;
      break;
    }
  }
  if (kept != signature) delete signature;
  else pendingSignatures.Add(signature);
  module->AddDelegate(hash, kept);
  const int32_t at = LowerBound(pendingDelegates, hash);
  if (at < pendingDelegates.Length() && pendingDelegates[at].hash == hash) return;
  pendingDelegates.Insert(at, HASH_SIGNATURE{hash, kept});
}

void kvlSYSTEM::AddPendingGlobal(uint32_t hash, const kvlTYPE_INFO &type, kvlMODULE *module) {
  if (!module) {
    apLOG(apLOG_LEVEL_ERROR, "kvl", "can't declare global object 0x%08x: no module given", hash);
    return;
  }
  module->AddGlobal(hash, type);
  const int32_t at = LowerBound(pendingGlobals, hash);
  if (at < pendingGlobals.Length() && pendingGlobals[at].hash == hash) return;
  HASH_TYPE entry;
  entry.hash = hash;
  entry.type = type;
  pendingGlobals.Insert(at, entry);
}

bool kvlSYSTEM::CommitLinked() {
  if (!registry) {
    apLOG(apLOG_LEVEL_ERROR, "kvl", "%s", "can't commit script modules: the script system is not started");
    return false;
  }
  if (kvlCLASS *global = builtinClasses[BUILTIN_GLOBAL]) {
    global->Resolve();
    AnnounceClass(*global);
  }
  // The modules move into the registry first, so the announcements below
  // find every class of the batch by hash.
  dsARRAY<kvlMODULE *> modules;
  modules = pendingModules;
  pendingModules.Clear();
  // The batch's signatures join the registry's interned set; a module entry
  // whose signature the registry holds already points at that one.
  for (kvlSIGNATURE *sig : pendingSignatures) {
    kvlSIGNATURE *interned = registry->InternSignature(sig);
    if (interned == sig) continue;
    for (kvlMODULE *m : modules) m->ReplaceDelegateSignature(sig, interned);
  }
  pendingSignatures.Clear();
  pendingDelegates.Clear();
  for (kvlMODULE *m : modules) {
    if (m->GetName() == dsStrIdFromCStr("__builtin_module")) {
      delete m;
      continue;
    }
    // The entries this batch brings, kept apart: a module joining a
    // registered one of the same name announces only its own.
    dsARRAY<kvlCLASS *> classes;
    dsARRAY<kvlFUNC_SIGNATURE *> functions;
    dsARRAY<uint32_t> functionHashes;
    for (int32_t i = 0; i < m->GetClassCount(); ++i) {
      classes.Add(m->GetClassAt(i));
      classes.Back()->AddRef();
    }
    for (int32_t i = 0; i < m->GetFunctionCount(); ++i) {
      functions.Add(m->GetFunctionAt(i));
      functionHashes.Add(m->GetFunctionHashAt(i));
    }
    registry->AddModule(m);
    ClearPendingEntriesOf(classes, functionHashes);
    for (kvlCLASS *c : classes) {
      if (live) AddClassId(c);
      AnnounceClass(*c);
      c->Release();
    }
    if (live)
      for (kvlFUNC_SIGNATURE *f : functions) AddFunctionId(f);
    for (int32_t i = 0; i < functions.Length(); ++i) RunGlobalFunctionCallbacks(functionHashes[i], *functions[i]);
  }
  ClearPending();
  return true;
}

bool kvlSYSTEM::CommitCompiled(kvlSYSTEM &scratch, const dsARRAY<kvlMEMBER> &newGlobalMembers) {
  if (!registry || &scratch == this) {
    apLOG(apLOG_LEVEL_ERROR, "kvl", "%s", "can't commit compiled modules: no target registry");
    return false;
  }
  // Checked before anything moves, so a refused batch leaves this system as
  // it was: a module is linked once, whatever the letter case of its name.
  for (kvlMODULE *m : scratch.pendingModules) {
    if (registry->HasModule(m->GetName().CStr())) {
      apLOG(apLOG_LEVEL_ERROR, "kvl", "can't commit module '%s': a module of that name is loaded already",
            m->GetName().CStr());
      return false;
    }
  }
  const kvlRELINK_MAP map{&scratch, this};
  // The batch's global functions move from the scratch __global to this one
  // before their ids are entered (an id is made from the owner's name).
  for (const kvlMEMBER &member : newGlobalMembers)
    if (kvlFUNC_SIGNATURE *function = member.GetFunction())
      if (function->GetOwner() == scratch.GetGlobalClass()) function->SetOwner(builtinClasses[BUILTIN_GLOBAL]);
  for (kvlMODULE *m : scratch.pendingModules)
    for (int32_t i = 0; i < m->GetClassCount(); ++i) m->GetClassAt(i)->Relink(map);
  for (kvlMODULE *m : scratch.pendingModules) {
    for (int32_t i = 0; i < m->GetClassCount(); ++i)
      if (live) AddClassId(m->GetClassAt(i));
    for (int32_t i = 0; i < m->GetFunctionCount(); ++i)
      if (live) AddFunctionId(m->GetFunctionAt(i));
  }
  if (kvlCLASS *global = builtinClasses[BUILTIN_GLOBAL]) {
    for (const kvlMEMBER &member : newGlobalMembers) global->AddMember(member);
    global->Resolve();
    AnnounceClass(*global);
  }
  dsARRAY<kvlMODULE *> modules;
  modules = scratch.pendingModules;
  scratch.pendingModules.Clear();
  for (kvlMODULE *m : modules) {
    kvlMODULE *registered = registry->AddModule(m);
    for (int32_t i = 0; i < registered->GetClassCount(); ++i) AnnounceClass(*registered->GetClassAt(i));
    for (int32_t i = 0; i < registered->GetFunctionCount(); ++i)
      RunGlobalFunctionCallbacks(registered->GetFunctionHashAt(i), *registered->GetFunctionAt(i));
  }
  for (kvlSIGNATURE *sig : scratch.pendingSignatures) {
    kvlSIGNATURE *interned = registry->InternSignature(sig);
    if (interned == sig) continue;
    for (kvlMODULE *m : modules) m->ReplaceDelegateSignature(sig, interned);
  }
  scratch.pendingSignatures.Clear();
  scratch.ClearPending();
  return true;
}

bool kvlSYSTEM::UnloadModule(const char *moduleName) {
  kvlMODULE *module = registry ? registry->FindModule(moduleName) : nullptr;
  if (!module) return false;
  for (int32_t i = 0; i < module->GetClassCount(); ++i) {
    kvlCLASS &cls = *module->GetClassAt(i);
    WithdrawClass(cls);
    // A description callable may hold a description that holds the class:
    // left in place, the pair would outlive the module until shutdown.
    cls.ClearDescCallables();
  }
  return registry->RemoveModule(module);
}

void kvlSYSTEM::ClearPendingEntriesOf(const dsARRAY<kvlCLASS *> &classes, const dsARRAY<uint32_t> &functionHashes) {
  for (kvlCLASS *c : classes) {
    const uint32_t hash = c->GetNameHash();
    const int32_t at = LowerBound(pendingClasses, hash);
    if (at < pendingClasses.Length() && pendingClasses[at].hash == hash && pendingClasses[at].cls == c) {
      pendingClasses[at].cls->Release();
      pendingClasses.RemoveAt(at);
    }
  }
  for (uint32_t hash : functionHashes) {
    const int32_t at = LowerBound(pendingFunctions, hash);
    if (at < pendingFunctions.Length() && pendingFunctions[at].hash == hash) pendingFunctions.RemoveAt(at);
  }
}

kvlCLASS *kvlSYSTEM::CreateClass(const char *className, kvlCLASS *parentClass) {
  kvlCLASS *cls = new kvlCLASS(this, parentClass);
  cls->SetName(className);
  cls->Finalize();
  if (live) AddClassId(cls);
  AnnounceClass(*cls);
  return cls;
}

// ---------------------------------------------------------------------------
// Callbacks and listeners
// ---------------------------------------------------------------------------

void kvlSYSTEM::AddClassLoadedCallback(uint32_t classHash, const kvlCLASS_CALLBACK &callback) {
  kvlCLASS *cls = *FindClassByHash(classHash);
  if (cls) cls->AddRef();  // kept alive while the callable runs
  if (cls && cls->IsLoaded()) callback(*cls);
  int32_t at = 0;
  while (at < classLoadedCallbacks.Length() && classLoadedCallbacks[at].hash <= classHash) ++at;
  CLASS_CALLBACK_ENTRY entry;
  entry.hash = classHash;
  entry.callback = callback;
  classLoadedCallbacks.Insert(at, entry);
  if (cls) cls->Release();
}

void kvlSYSTEM::RemoveClassLoadedCallback(uint32_t classHash) {
  for (int32_t i = classLoadedCallbacks.Length() - 1; i >= 0; --i)
    if (classLoadedCallbacks[i].hash == classHash) classLoadedCallbacks.RemoveAt(i);
}

void kvlSYSTEM::AddGlobalObjectCallback(uint32_t functionHash, const kvlGLOBAL_FUNCTION_CALLBACK &callback) {
  if (kvlCLASS *global = builtinClasses[BUILTIN_GLOBAL]) {
    const int32_t index = global->FindMemberByHash(functionHash);
    if (global->IsFunction(index)) callback(*global->GetMember(index)->GetFunction());
  }
  int32_t at = 0;
  while (at < globalFunctionCallbacks.Length() && globalFunctionCallbacks[at].hash <= functionHash) ++at;
  FUNCTION_CALLBACK_ENTRY entry;
  entry.hash = functionHash;
  entry.callback = callback;
  globalFunctionCallbacks.Insert(at, entry);
}

void kvlSYSTEM::RemoveGlobalObjectCallback(uint32_t functionHash) {
  for (int32_t i = globalFunctionCallbacks.Length() - 1; i >= 0; --i)
    if (globalFunctionCallbacks[i].hash == functionHash) globalFunctionCallbacks.RemoveAt(i);
}

void kvlSYSTEM::AnnounceClass(kvlCLASS &cls) {
  for (int32_t i = 0, n = classLoadedListeners.Length(); i < n && i < classLoadedListeners.Length(); ++i) {
    kvlCLASS_CALLBACK listener = classLoadedListeners[i];
    listener(cls);
  }
  RunCallbacksOfHash(classLoadedCallbacks, cls.GetNameHash(), cls);
}

void kvlSYSTEM::RunGlobalFunctionCallbacks(kvlFUNC_SIGNATURE &function) {
  RunGlobalFunctionCallbacks(kvlNameHash(function.GetName()), function);
}

void kvlSYSTEM::RunGlobalFunctionCallbacks(uint32_t hash, kvlFUNC_SIGNATURE &function) {
  RunCallbacksOfHash(globalFunctionCallbacks, hash, function);
}

void kvlSYSTEM::WithdrawClass(kvlCLASS &cls) {
  if (live) RemoveClassId(&cls);
  for (int32_t i = 0; i < classUnloadedListeners.Length(); ++i) {
    kvlCLASS_CALLBACK listener = classUnloadedListeners[i];
    listener(cls);
  }
}

void kvlSYSTEM::NotifyObjectDisposed(kvlOBJECT *object) {
  for (int32_t i = 0; i < objectDisposedListeners.Length(); ++i) {
    kvlOBJECT_LISTENER listener = objectDisposedListeners[i];
    listener(object);
  }
}

// ---------------------------------------------------------------------------
// Object creation
// ---------------------------------------------------------------------------

bool kvlSYSTEM::AllocateObject(kvlCONTEXT *context, kvlCLASS *cls, const kvlOBJECT_INIT &init, kvlOBJ_REF &out) {
  if (!cls) return kvlReportRuntimeError("can't create an object: its class is not loaded");
  void *block = kvlClassAllocInstance(cls);
  if (!block) return kvlReportRuntimeErrorF("can't create an object of class '%s': out of memory", cls->GetName());
  kvlOBJECT *object = static_cast<kvlOBJECT *>(block);
  object->Init(cls, cls->GetHostOffset(), cls->GetVarOffset());
  // The creation's reference: released on failure, which tears the object
  // down and frees its block.
  kvlOBJ_REF holder = kvlOBJ_REF::Adopt(object);

  kvlCONSTRUCT_HOOK construct = init.nativeInit;
  if (!construct.IsEmpty() && cls->CallSizeHook() == 0) {
    // An initialiser builds a native part in the host block; a class whose
    // native hooks were never installed has no block, and the initialiser
    // would write past the object.
    return kvlReportRuntimeErrorF("can't build the native part of an object of class '%s': the class has no native "
                                  "hooks (particularly check that kvl class is registered in code)",
                                  cls->GetName());
  }
  if (construct.IsEmpty()) cls->GetConstructHook(construct);
  if (!construct.IsEmpty()) {
    if (construct(context, object)) return true;
    // The native part now lives in the host block; disposal destroys it.
    if (cls->CallSizeHook() > 0) object->ChangeFlags(kvlOBJ_HAS_HOST, true);
  }
  if (cls->RunCreateHook(object)) return true;
  if (cls->InitObject(context, object)) return true;
  if (!init.ownDescription && cls->RunDefaultDesc(object)) return true;
  if (object->TestFlags(kvlOBJ_TELL_CREATED)) {
    for (int32_t i = 0; i < objectCreatedListeners.Length(); ++i) {
      kvlOBJECT_LISTENER listener = objectCreatedListeners[i];
      listener(object);
    }
  }
  out = static_cast<kvlOBJ_REF &&>(holder);
  return false;
}

bool kvlSYSTEM::NewObject(kvlCONTEXT *context, kvlCLASS *cls, const kvlOBJECT_INIT &init, kvlOBJ_REF &out) {
  kvlOBJ_REF made;
  if (AllocateObject(context, cls, init, made)) return true;
  if (init.postCreate && init.postCreate(made.Get())) return true;
  if (init.name && init.nameLength != 0 && init.name[0]) {
    const dsSTRING name = init.nameLength < 0 ? dsSTRING(init.name) : dsSTRING(init.name, init.nameLength);
    NameObject(made.Get(), name.CStr());
  }
  out = static_cast<kvlOBJ_REF &&>(made);
  return false;
}

bool kvlSYSTEM::CreateObject(kvlCONTEXT *context, kvlCLASS *cls, const kvlOBJECT_INIT &init, kvlOBJ_REF &out) {
  kvlOBJ_REF made;
  if (NewObject(context, cls, init, made)) return true;
  if (CallConstructor(context, cls, made.Get())) return true;
  out = static_cast<kvlOBJ_REF &&>(made);
  return false;
}

bool kvlSYSTEM::CallConstructor(kvlCONTEXT *context, kvlCLASS *cls, kvlOBJECT *object) {
  return cls ? cls->Construct(object, 0, nullptr, context ? context : GetCurrentContext()) : false;
}

bool kvlSYSTEM::MakeObjWithHook(kvlCONTEXT *context, const char *name, kvlCLASS *const *classSlot,
                                const dsCALLABLE<bool(kvlOBJECT *object)> &hook, kvlOBJ_REF &out) {
  kvlCLASS *cls = classSlot ? *classSlot : nullptr;
  kvlOBJECT_INIT init;
  if (cls) cls->GetConstructHook(init.nativeInit);
  const dsCALLABLE<bool(kvlOBJECT *object)> localHook = hook;  // the system's hook may change while it runs
  kvlOBJ_REF made;
  if (AllocateObject(context, cls, init, made)) return true;
  if (localHook && localHook(made.Get())) return true;
  if (name && name[0]) NameObject(made.Get(), name);
  if (cls->Construct(made.Get(), 0, nullptr, context)) {
    // A failed object must not live on in the name table.
    if (made->TestFlags(kvlOBJ_NAMED)) RemoveNamedObject(made.Get());
    return true;
  }
  out = static_cast<kvlOBJ_REF &&>(made);
  return false;
}

bool kvlSYSTEM::MakeObj(kvlCONTEXT *context, kvlCLASS *const *classSlot, kvlOBJ_REF &out) {
  return MakeObjWithHook(context, nullptr, classSlot, objectHook, out);
}

bool kvlSYSTEM::MakeNamedObj(kvlCONTEXT *context, const char *name, kvlCLASS *const *classSlot, kvlOBJ_REF &out) {
  return MakeObjWithHook(context, name, classSlot, objectHook, out);
}

bool kvlSYSTEM::CreateObjectPlain(kvlCONTEXT *context, kvlCLASS *const *classSlot, kvlOBJ_REF &out) {
  kvlCLASS *cls = classSlot ? *classSlot : nullptr;
  kvlOBJECT_INIT init;
  if (cls) cls->GetConstructHook(init.nativeInit);
  return NewObject(context, cls, init, out);
}

// ---------------------------------------------------------------------------
// Named objects, disposal, destruction
// ---------------------------------------------------------------------------

kvlOBJ_REF *kvlSYSTEM::FindNamedObject(const char *name) {
  int32_t low = 0, high = namedObjects.Length();
  while (low < high) {
    const int32_t mid = (low + high) / 2;
    const int c = strcmp(namedObjects[mid].name.CStr(), name);
    if (c == 0) return &namedObjects[mid].object;
    if (c < 0) low = mid + 1;
    else high = mid;
  }
  static kvlOBJ_REF none;
  none.Reset();
  return &none;
}

bool kvlSYSTEM::AddNamedObject(const char *name, kvlOBJECT *object) {
  int32_t low = 0, high = namedObjects.Length();
  while (low < high) {
    const int32_t mid = (low + high) / 2;
    const int c = strcmp(namedObjects[mid].name.CStr(), name);
    if (c == 0) return false;
    if (c < 0) low = mid + 1;
    else high = mid;
  }
  NAMED_OBJECT entry;
  entry.name = name;
  entry.object = kvlObjRefMake(object);
  namedObjects.Insert(low, static_cast<NAMED_OBJECT &&>(entry));
  object->ChangeFlags(kvlOBJ_NAMED, true);
  return true;
}

void kvlSYSTEM::NameObject(kvlOBJECT *object, const char *name) {
  if (!object || !name || !name[0] || object->IsDisposed()) return;
  if (!AddNamedObject(name, object))
    apLOG(apLOG_LEVEL_WARNING, "kvl", "object '%s' already exist, new one added as unnamed", name);
}

void kvlSYSTEM::RemoveNamedObject(kvlOBJECT *object) {
  if (!object) return;
  kvlOBJ_REF keep = kvlObjRefMake(object);  // the table's reference may be the last
  for (int32_t i = namedObjects.Length() - 1; i >= 0; --i)
    if (namedObjects[i].object.Get() == object) namedObjects.RemoveAt(i);
  object->ChangeFlags(kvlOBJ_NAMED, false);
}

bool kvlSYSTEM::DisposeObject(kvlOBJECT *object) {
  if (!object || object->IsDisposed()) return false;
  kvlOBJ_REF keep = kvlObjRefMake(object);
  if (object->TestFlags(kvlOBJ_NAMED)) RemoveNamedObject(object);
  object->Dispose(true);
  return true;
}

void kvlSYSTEM::DestroyObject(kvlOBJECT *object) {
  if (object->TestFlags(kvlOBJ_DEFERRED) && !flushingDeferred) {
    if (object->TestFlags(kvlOBJ_QUEUED)) return;
    object->ChangeFlags(kvlOBJ_QUEUED, true);
    object->AddRef();
    deferredDestroy.Add(object);
    return;
  }
  if (object->TestFlags(kvlOBJ_TELL_DESTROYED)) {
    for (int32_t i = 0; i < objectDestroyedListeners.Length(); ++i) {
      kvlOBJECT_LISTENER listener = objectDestroyedListeners[i];
      listener(object);
    }
  }
  FreeOrphanObject(object);
}

void kvlSYSTEM::FreeOrphanObject(kvlOBJECT *object) {
  // The dispose step may take and drop references; one is held through it
  // so the count cannot reach zero a second time.
  object->AddRef();
  object->ChangeFlags(kvlOBJ_DISPOSING, false);
  // The class holds the allocator of the block: keep it past the teardown.
  kvlCLASS *cls = object->GetClass();
  cls->AddRef();
  object->Teardown();
  kvlClassFreeInstance(cls, object);
  cls->Release();
}

void kvlSYSTEM::FlushDeferredDestruction() {
  flushingDeferred = 1;
  while (!deferredDestroy.IsEmpty()) {
    dsARRAY<kvlOBJECT *> queue;
    queue = deferredDestroy;
    deferredDestroy.Clear();
    for (kvlOBJECT *object : queue) {
      if (!object->IsDisposed()) object->ChangeFlags(kvlOBJ_QUEUED, false);
      object->Release();
    }
  }
  flushingDeferred = 0;
}

// ---------------------------------------------------------------------------
// Errors
// ---------------------------------------------------------------------------

// FormatError places the message with the debug databases (debug/kvl_debug_system.cpp).

void kvlSYSTEM::CallErrorHandler(const kvlERROR &error) {
  const kvlERROR_HANDLER handler = onError;
  if (handler) handler(mainContext, error);
}

// ---------------------------------------------------------------------------
// Debug databases
// ---------------------------------------------------------------------------

bool kvlSYSTEM::AttachDebugDb(kvlDEBUG_DB *db) {
  debugDbAttached = db ? 1 : 0;
  if (!db) return false;
  db->AddRef();
  debugDbs.Add(db);
  db->AddRef();
  kvlDEBUG_DB *old = currentDebugDb;
  currentDebugDb = db;
  if (old) old->Release();
  debugDbSynced = 0;
  NotifyModulesChanged();
  return true;
}

void kvlSYSTEM::CallDebugBlockCallback(const void *data, int32_t size) const {
  const kvlDEBUG_BLOCK_CALLBACK callback = onDebugBlock;
  if (callback) callback(data, size);
}

void kvlSYSTEM::NotifyModulesChanged() const {
  const dsCALLABLE<void()> callback = onModulesChanged;
  if (callback) callback();
}

void kvlSYSTEM::ReleaseDebugDbs() {
  if (currentDebugDb) {
    kvlDEBUG_DB *db = currentDebugDb;
    currentDebugDb = nullptr;
    db->Release();
  }
  for (kvlDEBUG_DB *db : debugDbs) db->Release();
  debugDbs.Free();
  debugDbSynced = 0;
  debugDbAttached = 0;
}

void kvlSYSTEM::CallBreakHandler(const char *message) {
  const kvlBREAK_HANDLER handler = onBreak;
  if (handler) handler(mainContext, message);
}

// ---------------------------------------------------------------------------
// The live system and the error callbacks
// ---------------------------------------------------------------------------

int32_t kvlConfiguredStackSize() {
  constexpr int32_t kDefault = 1024;
  constexpr const char *kKey = "KVL.Runtime.StackSize";
  const apCONFIG *config = apGetConfig();
  // An absent key is the default, not an error.
  if (!config || !apCfgHasValue(config, kKey)) return kDefault;
  int32_t slots = 0;
  if (!apCfgReadInt(config, kKey, slots) || slots <= 0) {
    apLOG(apLOG_LEVEL_WARNING, "kvl", "%s must be a positive slot count; the stack has %d slots", kKey, kDefault);
    return kDefault;
  }
  return slots;
}

bool kvlSystemInit(int32_t stackSize) {
  if (stackSize < 0) stackSize = kvlConfiguredStackSize();
  if (g_hosted) {
    apLOG(apLOG_LEVEL_ERROR, "kvl", "%s", "the script system is started already");
    return false;
  }
  kvlMemoryInit();
  g_hosted = new kvlSYSTEM;
  g_hosted->Start();
  g_hosted->CreateContext(stackSize, true);
  kvlRegisterCallstackSources();
  return true;
}

void kvlSystemDone() {
  if (!g_hosted) return;
  g_hosted->Shutdown();
  delete g_hosted;
  g_hosted = nullptr;
  kvlMemoryDone();
}

kvlSYSTEM *kvlGetSystem() { return g_current; }

void kvlAddErrorCallback(const kvlERROR_CALLBACK &callback) { ErrorCallbacks().Add(callback); }

void kvlClearErrorCallbacks() { ErrorCallbacks().Clear(); }

void kvlDefaultErrorHandler(kvlCONTEXT *context, const kvlERROR &error) {
  // Until the host installs its reporter, an attached debugger stops here.
  kvlSYSTEM *system = kvlGetSystem();
  if (system && system->GetDebugger().IsAttached()) system->GetDebugger().BreakAtError(context, error.message);
  dsARRAY<kvlERROR_CALLBACK> &callbacks = ErrorCallbacks();
  if (callbacks.IsEmpty()) return;
  // The running frames, innermost first, each as {"func": "Class.decl"}.
  dsARRAY<dsSTRING> frames;
  if (context) {
    for (const kvlFRAME *frame = context->GetCurrentFrame(); frame; frame = frame->caller) {
      const kvlFUNC_SIGNATURE *fn = frame->function;
      dsSTRING func;
      if (fn && fn->GetOwner()) {
        func = fn->GetOwner()->GetName();
        func += '.';
      }
      if (fn) func += fn->GetDeclText();
      dsSTRING json("{\"func\":");
      AppendJsonText(json, func.CStr());
      json += '}';
      frames.Add(json);
    }
  }
  for (int32_t i = 0; i < callbacks.Length(); ++i) {
    dsARRAY<dsSTRING_PAIR> pairs;
    kvlERROR_CALLBACK callback = callbacks[i];
    callback(error.message.CStr(), frames, pairs);
  }
}
