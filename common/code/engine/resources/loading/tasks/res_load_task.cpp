// The task kinds of the loading graph, the plan that owns them and the
// turning of a command list into tasks.
#include "engine/resources/loading/tasks/res_load_task.h"

#include <cstring>

#include "common/ap/log/ap_log.h"
#include "common/ap/paths/ap_path.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "engine/fio/pak/fio_zip_pak.h"
#include "engine/resources/loading/pak/res_pak_manager.h"
#include "engine/resources/loading/paths/res_loading_cfg_vars.h"
#include "engine/resources/loading/paths/res_project_paths.h"
#include "engine/resources/loading/read/res_async_read.h"
#include "engine/resources/loading/registry/res_loader_registry.h"
#include "engine/resources/loading/res_disk_queue.h"
#include "engine/resources/loading/res_resource_header.h"

namespace {

constexpr const char *kChannel = "res/loading";

// Marks the description slot of a services set.
struct LOAD_DESCRIPTION_SLOT {};

resPATH_CONTEXT PathContextOf(const resSERVICE_SET &services) {
  const resPATH_CONTEXT *held = resGetPathContext(&services);
  return held ? *held : resPATH_CONTEXT();
}

dsSTRING ExtensionOf(const dsSTRING &path) {
  return dsSTRING(dsPathFindExtension(path));
}

// The loader types whose files are worth reading before their turn.
bool IsPrefetchType(const char *type) {
  static const char *const kTypes[] = {"tpl",    "tpl_data",     "grs_units", "ai",  "cd_list", "class_list",
                                       "kvl_data", "kvl_vars",   "dom_list",  "light_probe2", "sm_tpl_tbl",
                                       "rain",   "obb",          "hkx",       "bank", "spdb",   "kvlbundle"};
  for (const char *t : kTypes)
    if (std::strcmp(t, type) == 0) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Callbacks and small services

void resLOAD_CALLBACKS::AddFunction(const dsSTRID &name, const FUNCTION &function) {
  functions_.FindOrAdd(name).Value().Add(function);
}

dsSTRING resEXCLUDED_FILES::Normalise(const dsSTRING_REF &path) {
  dsSTRING out = dsPathNormalize(path);
  out.MakeLower();
  return out;
}

void resEXCLUDED_FILES::Add(const dsSTRING_REF &path) {
  dsSTRING resolved = resResolveAliases(path, nullptr, false);
  paths_.FindOrAdd(Normalise(resolved.IsEmpty() ? dsSTRING(path) : resolved)).Value() = 1;
}

int32_t resLoadDescriptionServiceId() { return resServiceTypeId<LOAD_DESCRIPTION_SLOT>(); }

// ---------------------------------------------------------------------------
// The base task

resLOAD_TASK::resLOAD_TASK() { osInitCriticalSection(&taskLock); }

resLOAD_TASK::~resLOAD_TASK() { osDeleteCriticalSection(&taskLock); }

void resLOAD_TASK::Run() {
  Execute();
  for (resLOAD_TASK *dependent : dependents) {
    if (dependent == this) continue;
    osCRITICAL_SECTION_LOCK hold(&dependent->taskLock);
    // The dependent ends up with the services of whichever parent finished last.
    dependent->services = services;
  }
  finished.store(true, std::memory_order_release);
  if (plan) plan->Signal();
}

void resLOAD_TASK::SetServices(const resSERVICE_SET &set) {
  osCRITICAL_SECTION_LOCK hold(&taskLock);
  services = set;
}

void resLOAD_TASK::AddDependency(resLOAD_TASK *task, resLOAD_TASK *dependency) {
  osCRITICAL_SECTION_LOCK hold(&task->taskLock);
  dependency->dependents.Add(task);
  task->pendingParents.fetch_add(1, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// The plan

resLOAD_PLAN::resLOAD_PLAN() {
  osInitCriticalSection(&lock);
  event = osCreateAutoEvent(false);
}

resLOAD_PLAN::~resLOAD_PLAN() {
  DestroyTasks();
  if (event) osCloseHandle(event);
  osDeleteCriticalSection(&lock);
}

void resLOAD_PLAN::Signal() {
  if (event) osSetEvent(event);
}

bool resLOAD_PLAN::WaitSignal(int32_t timeoutMs) { return event && osWaitForObject(event, timeoutMs) == 0; }

void resLOAD_PLAN::AddTask(resLOAD_TASK *task) {
  osCRITICAL_SECTION_LOCK hold(&lock);
  task->plan = this;
  addedTasks.Add(task);
}

void resLOAD_PLAN::DestroyTasks() {
  for (resLOAD_TASK *t : addedTasks) delete t;
  addedTasks.Free();
  for (resLOAD_TASK *t : tasks) delete t;
  tasks.Free();
}

// ---------------------------------------------------------------------------
// Building

void resBuildLoadTasks(resLOAD_PLAN &plan, const resLOAD_CMD_LIST &list) {
  plan.DestroyTasks();
  plan.tasks.Reserve(list.Length());
  dsARRAY<int32_t> taskOf;
  taskOf.Resize(list.Length(), -1);
  resSTEP_TASK *lastStep = nullptr;
  auto text = [](const resLOAD_CMD &c, int32_t i) { return i < c.args.Length() ? c.args[i].text : dsSTRID(); };
  auto json = [](const resLOAD_CMD &c, int32_t i) {
    if (i >= c.args.Length()) return dsJSON();
    dsJSON_ERROR error;
    return dsJSON::Parse(c.args[i].text.CStr(), &error);
  };

  for (int32_t index = 0; index < list.Length(); ++index) {
    const resLOAD_CMD &c = list[index];
    int32_t first = plan.tasks.Length();
    switch (c.opcode) {
      case resLOAD_TAG: {
        resLOAD_TAG_TASK *t = new resLOAD_TAG_TASK;
        t->tag = text(c, 0);
        t->loaderType = text(c, 1);
        if (c.args.Length() >= 3) t->pakName = text(c, 2);
        if (c.args.Length() >= 4) t->params = json(c, 3);
        resLOAD_PLAN *owner = &plan;
        t->completion = [owner]() { owner->Signal(); };
        plan.tasks.Add(t);
        break;
      }
      case resLOAD_PRE: {
        resLOAD_PRE_TASK *t = new resLOAD_PRE_TASK;
        t->tag = text(c, 0);
        plan.tasks.Add(t);
        break;
      }
      case resLOAD_POST:
        plan.tasks.Add(new resLOAD_POST_TASK);
        break;
      case resLOAD_EXEC_FUNC: {
        resEXEC_FUNC_TASK *t = new resEXEC_FUNC_TASK;
        t->function = text(c, 0);
        t->params = json(c, 1);
        plan.tasks.Add(t);
        break;
      }
      case resLOAD_ALLOC_RESOURCE: {
        resALLOC_RESOURCE_TASK *t = new resALLOC_RESOURCE_TASK;
        t->tag = text(c, 0);
        plan.tasks.Add(t);
        break;
      }
      case resLOAD_LOAD_RESOURCE: {
        resEXPAND_RESOURCE_TASK *expand = new resEXPAND_RESOURCE_TASK;
        resCOMPLETE_RESOURCE_TASK *complete = new resCOMPLETE_RESOURCE_TASK;
        expand->tag = complete->tag = text(c, 0);
        expand->completing = complete;
        resLOAD_TASK::AddDependency(complete, expand);
        plan.tasks.Add(expand);
        plan.tasks.Add(complete);
        break;
      }
      case resLOAD_SYNC:
      case resLOAD_START:
      case resLOAD_END: {
        resSTEP_TASK *t = new resSTEP_TASK;
        t->name = text(c, 0);
        t->previous = lastStep;
        if (lastStep) lastStep->next = t;
        lastStep = t;
        plan.tasks.Add(t);
        break;
      }
      default:
        break;  // NOP and opcodes beyond the table make no task
    }
    if (plan.tasks.Length() == first) continue;
    for (int32_t parent : c.parents) {
      if (parent == index) continue;
      // Only earlier commands can be waited for: a stored list that names a
      // later or missing command would otherwise index past the map.
      if (parent < 0 || parent >= index) {
        if (parent != index)
          apLOG(apLOG_LEVEL_ERROR, kChannel, "Load command %d names parent %d, which does not come before it", index,
                parent);
        continue;
      }
      if (taskOf[parent] >= 0) resLOAD_TASK::AddDependency(plan.tasks[first], plan.tasks[taskOf[parent]]);
    }
    taskOf[index] = plan.tasks.Length() - 1;
  }
  for (resLOAD_TASK *t : plan.tasks) t->plan = &plan;
}

// ---------------------------------------------------------------------------
// The kinds

void resSTEP_TASK::Execute() {
  if (!next || next->name.IsEmpty() || !plan || !plan->callbacks) return;
  for (const resLOAD_CALLBACKS::STEP_LISTENER &l : plan->callbacks->stepListeners) l(next->name);
}

resLOAD_TAG_TASK::~resLOAD_TAG_TASK() {
  if (read) {
    // A read still on its way must not call back into a task that is gone.
    if (!dataReady.load(std::memory_order_acquire)) {
      read->Cancel();
      read->Wait();
    }
    read->Release();
  }
}

bool resLOAD_TAG_TASK::MayPrefetch() const {
  const char *type = loaderType.CStr();
  if (IsPrefetchType(type)) return true;
  if (std::strcmp(type, "cdt") != 0) return false;
  const char *t = tag.CStr();
  return std::strncmp(t, "<tpl>", 5) == 0 || std::strncmp(t, "<scene>\\tpl\\", 12) == 0 ||
         std::strncmp(t, "<scene>/tpl/", 12) == 0;
}

void resLOAD_TAG_TASK::OnDataReady() {
  // Signal first, publish last: once the flag is seen the runner may run the
  // task, finish the graph and destroy the plan, so this thread must touch
  // neither after the store. A runner that wakes before the store finds the
  // flag at its next pass.
  if (completion) completion();
  dataReady.store(true, std::memory_order_release);
}

void resLOAD_TAG_TASK::Prepare() {
  prepared = true;
  resTEXTURE_LOAD_CONTEXT *texture = services.Get<resTEXTURE_LOAD_CONTEXT>();
  bool textureSkip = texture && texture->skip;
  resBASE_PAK_READER *baseReader = texture ? texture->baseReader : nullptr;

  resLOADER *loader = resLOADER_REGISTRY::Get().Find(loaderType.CStr());
  resPATH_CONTEXT context = PathContextOf(services);
  context.texts[1] = tag.CStr();
  resSetPathContext(services, context);

  bool excluded = false;
  if (resEXCLUDED_FILES *files = services.Get<resEXCLUDED_FILES>()) {
    dsSTRING path = resResolveAliases(tag.CStr(), &context.aliases, false);
    excluded = files->Contains(resEXCLUDED_FILES::Normalise(path));
  }
  if ((!loader && context.IgnoreMissing()) || textureSkip || excluded) {
    resTEXTURE_LOAD_CONTEXT *fresh = new resTEXTURE_LOAD_CONTEXT;
    services.Set(fresh);
    fresh->Release();
    skipped = true;
    OnDataReady();
    return;
  }

  resREAD_RANGE range = loader ? loader->GetReadRange(&services) : resREAD_RANGE();
  if (baseReader) {
    resLOAD_TAG_TASK *self = this;
    baseReader->Start(plan && plan->environment ? plan->environment->diskQueue : nullptr,
                      [self]() { self->OnDataReady(); }, []() {});
    return;
  }
  if (range.size == 0) {
    OnDataReady();
    return;
  }
  resLOADING_ENVIRONMENT *environment = plan ? plan->environment : nullptr;
  if (!environment || !environment->diskQueue) {
    apLOG(apLOG_LEVEL_WARNING, kChannel, "failed to load resource %s from disk (error=`%s')", tag.CStr(),
          "no disk queue");
    skipped = true;
    OnDataReady();
    return;
  }
  resOPEN_REQUEST request;
  request.tag = tag.CStr();
  request.aliases = &context.aliases;
  fioZIP_PAK *pak = nullptr;
  if (!pakName.IsEmpty() && environment->pakManager) pak = environment->pakManager->LookupPak(pakName.CStr());
  // Without a pak name the command reads from the pak whose list is running
  // (none outside a pak): every other mounted pak is searched otherwise.
  request.pak = pak ? pak : context.GetPak();
  if (rangeBuffer) {
    request.offset = rangeOffset;
    request.size = rangeSize;
    request.buffer = rangeBuffer;
  } else {
    request.offset = range.offset;
    request.size = range.size;
  }
  read = resOpenByTag(*environment->diskQueue, request);
  if (pak) pak->Release();
  resLOAD_TAG_TASK *self = this;
  dsFUTURE<resREAD_BYTES> result = read->LockResult();
  result.Then([self](const dsFUTURE_RESULT &r) {
    if (r.value) {
      self->OnDataReady();
      return;
    }
    apLOG(apLOG_LEVEL_WARNING, kChannel, "failed to load resource %s from disk (error=`%s')", self->tag.CStr(),
          dsSTRING(r.errorText.CStr(), r.errorText.Length()).CStr());
    self->skipped = true;
    self->OnDataReady();
  });
  read->UnlockResult();
}

void resLOAD_TAG_TASK::Execute() {
  if (skipped) return;
  resLOADING_ENVIRONMENT *environment = plan ? plan->environment : nullptr;
  if (!pakName.IsEmpty() && environment && environment->pakManager) {
    resPATH_CONTEXT context = PathContextOf(services);
    fioZIP_PAK *pak = environment->pakManager->LookupPak(pakName.CStr());
    context.SetPak(pak);
    if (pak) pak->Release();
    resSetPathContext(services, context);
  }
  resLOAD_PARAMS *held = new resLOAD_PARAMS(params);
  services.Set(held);
  held->Release();

  resRESOURCE requested(loaderType.CStr(), 0);
  resLOADER_REGISTRY &registry = resLOADER_REGISTRY::Get();
  int32_t code = 0;
  if (read) {
    dsFUTURE<resREAD_BYTES> result = read->LockResult();
    resREAD_BYTES bytes = result.HasValue() ? result.GetValue() : resREAD_BYTES();
    read->UnlockResult();
    if (bytes.size > 0x7FFFFFFF) {
      apLOG(apLOG_LEVEL_WARNING, kChannel, "Failed to load resource %s", tag.CStr());
      code = 1;
    } else {
      apMEM_STREAM *stream = new apMEM_STREAM(tag.CStr());
      stream->Attach(bytes.data, int32_t(bytes.size), apSTREAM_READ);
      resRESOURCE header = resReadHeader(stream);
      if (header.type.IsEmpty()) header = requested;
      code = registry.Load(header, stream, tag.CStr(), &services);
      stream->Release();
    }
    read->Release();
    read = nullptr;
  } else {
    code = registry.Load(requested, nullptr, tag.CStr(), &services);
  }
  if (code != 0) apLOG(apLOG_LEVEL_WARNING, kChannel, "Failed to load resource %s", tag.CStr());
}

void resLOAD_PRE_TASK::Execute() {
  if (resLoadingCfgVars::Preload_usePaks.Get()) return;
  resPATH_CONTEXT context = PathContextOf(services);
  dsSTRING folder = dsPathNormalize(resResolveAliases(tag.CStr(), &context.aliases, false));
  dsPathRemoveTrailingSlash(folder);
  resSetSceneAlias(resPROJECT_PATHS::Get().aliases, folder, ExtensionOf(folder), &context.aliases);
  resSetPathContext(services, context);
}

void resEXEC_FUNC_TASK::Execute() {
  if (!plan || !plan->callbacks) return;
  const dsARRAY<resLOAD_CALLBACKS::FUNCTION> *calls = plan->callbacks->FindFunctions(function);
  if (!calls) return;
  for (const resLOAD_CALLBACKS::FUNCTION &call : *calls)
    if (call) call(params, &services);
}

void resALLOC_RESOURCE_TASK::Execute() {
  if (!plan || !plan->environment) return;
  resTAG_ENTRY &entry = plan->environment->GetEntry(tag);
  resCOUNTED *description = entry.CreateDescription();
  if (!description) {
    apLOG(apLOG_LEVEL_WARNING, kChannel, "Failed to load resource %s", tag.CStr());
    return;
  }
  services.Set(resLoadDescriptionServiceId(), description);
  description->Release();
}

void resEXPAND_RESOURCE_TASK::Execute() {
  if (!plan || !plan->environment) return;
  resTAG_ENTRY &entry = plan->environment->GetEntry(tag);
  const char *kind = entry.resource ? entry.resource->GetClassName() : nullptr;
  resRESOURCE_HANDLER *handler = kind ? plan->environment->FindHandler(kind) : nullptr;
  if (!handler) {
    apLOG(apLOG_LEVEL_WARNING, kChannel, "Failed to load resource %s", tag.CStr());
    return;
  }
  resHANDLER_SERVICE *held = new resHANDLER_SERVICE(handler);
  services.Set(held);
  held->Release();
  dsARRAY<resSUB_REQUEST> requests;
  handler->ListSubRequests(services.Get(resLoadDescriptionServiceId()), &services, requests);
  for (const resSUB_REQUEST &r : requests) {
    resSUB_LOAD_TASK *sub = new resSUB_LOAD_TASK(r);
    AddDependency(sub, this);
    if (completing) AddDependency(completing, sub);
    plan->AddTask(sub);
  }
}

void resCOMPLETE_RESOURCE_TASK::Execute() {
  resHANDLER_SERVICE *held = services.Get<resHANDLER_SERVICE>();
  if (!held || !held->handler) return;
  held->handler->Finish(services.Get(resLoadDescriptionServiceId()), &services);
}

resSUB_LOAD_TASK::resSUB_LOAD_TASK(const resSUB_REQUEST &r) : request(r) {
  if (request.destination) request.destination->AddRef();
}

resSUB_LOAD_TASK::~resSUB_LOAD_TASK() {
  if (request.destination) request.destination->Release();
}

void resSUB_LOAD_TASK::Prepare() {
  prepared = true;
  resSUB_LOAD_TASK *self = this;
  auto fail = [self](const char *error) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "failed to load resource \"%s\" from disk (error=`%s')",
          self->request.tag.CStr(), error);
    if (self->plan) self->plan->Signal();
    self->dataReady.store(true, std::memory_order_release);
  };
  resLOADING_ENVIRONMENT *environment = plan ? plan->environment : nullptr;
  dsSTRING path;
  if (!environment || !environment->fileSystem || !request.destination || request.size <= 0) {
    fail("nothing to read into");
    return;
  }
  if (!environment->ResolveResource(request.tag.CStr(), path)) {
    fail("File not found");
    return;
  }
  request.destination->bytes.Resize(request.size);
  resFILE_READ_REQUEST read;
  read.path = path;
  read.buffer = request.destination->bytes.Begin();
  read.offset = request.offset;
  read.size = request.size;
  dsFUTURE<fioREAD_RESULT> future = environment->OpenResourceAsync(read);
  future.Then([self](const dsFUTURE_RESULT &r) {
    if (r.value) {
      const fioREAD_RESULT *bytes = static_cast<const fioREAD_RESULT *>(r.value);
      self->request.destination->bytes.Resize(bytes->bytes < 0 ? 0 : bytes->bytes);
      self->request.destination->loaded = true;
    } else {
      apLOG(apLOG_LEVEL_ERROR, kChannel, "failed to load resource \"%s\" from disk (error=`%s')",
            self->request.tag.CStr(), dsSTRING(r.errorText.CStr(), r.errorText.Length()).CStr());
    }
    // As in OnDataReady: the plan may be gone once the flag is set.
    if (self->plan) self->plan->Signal();
    self->dataReady.store(true, std::memory_order_release);
  });
}
