// The loading task graph: one or two tasks per load command, wired by the
// commands' parents, and the load plan that owns them while a command list
// runs (res_load_runner.h schedules them).
#pragma once

#include <atomic>
#include <cstdint>

#include "common/ap/jobs/ap_async_op.h"
#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_callable.h"
#include "common/ds/ds_hash_map.h"
#include "common/ds/ds_json.h"
#include "common/ds/ds_strid.h"
#include "engine/resources/loading/cmdlist/res_load_cmd.h"
#include "engine/resources/loading/registry/res_counted.h"
#include "engine/resources/loading/registry/res_loading_environment.h"
#include "engine/resources/loading/registry/res_service_set.h"

class resASYNC_READ;
class resLOAD_PLAN;
class resLOADING_DISK_QUEUE;

/*
  resLOAD_CALLBACKS: a service of the caller's services set. Modules register
  the functions that EXEC_FUNC commands name; listeners hear how a run goes.
  Filled before the run, read by it.
*/
class resLOAD_CALLBACKS : public resCOUNTED {
public:
  typedef dsCALLABLE<void(const dsJSON &params, resSERVICE_SET *services)> FUNCTION;
  typedef dsCALLABLE<void(int32_t count)> COUNT_LISTENER;
  typedef dsCALLABLE<void(const dsSTRID &name)> STEP_LISTENER;

  void AddFunction(const dsSTRID &name, const FUNCTION &function);
  // Null when nothing is registered under name.
  const dsARRAY<FUNCTION> *FindFunctions(const dsSTRID &name) const { return functions_.FindValue(name); }

  dsARRAY<COUNT_LISTENER> startListeners;     // the task count, once
  dsARRAY<COUNT_LISTENER> progressListeners;  // the finished count, after each pass
  dsARRAY<STEP_LISTENER> stepListeners;       // the name of the step that begins

private:
  dsHASH_MAP<dsSTRID, dsARRAY<FUNCTION>> functions_;
};

// The params of the LOAD_TAG command being loaded, for its loader.
class resLOAD_PARAMS : public resCOUNTED {
public:
  explicit resLOAD_PARAMS(const dsJSON &p) : params(p) {}
  dsJSON params;
};

/*
  resBASE_PAK_READER: the texture system's reader of a texture's data from
  its base package. A load-tag task hands itself over with two callables:
  done (the data is in place) and data; Start begins the read on the queue.
*/
class resBASE_PAK_READER {
public:
  virtual ~resBASE_PAK_READER() = default;
  virtual void Start(resLOADING_DISK_QUEUE *queue, const dsCALLABLE<void()> &done,
                     const dsCALLABLE<void()> &data) = 0;
};

// The texture system's loading context: skip a texture, or read it through
// a base-package reader (not owned).
class resTEXTURE_LOAD_CONTEXT : public resCOUNTED {
public:
  bool skip = false;
  resBASE_PAK_READER *baseReader = nullptr;
};

// Files a load provides itself: a load-tag task of one of them reads and
// loads nothing. Paths are kept resolved, normalised and lower case.
class resEXCLUDED_FILES : public resCOUNTED {
public:
  void Add(const dsSTRING_REF &path);
  bool Contains(const dsSTRING_REF &normalisedPath) const { return paths_.FindValue(dsSTRING(normalisedPath)) != nullptr; }
  static dsSTRING Normalise(const dsSTRING_REF &path);

private:
  dsHASH_MAP<dsSTRING, uint8_t> paths_;
};

/*
  resLOAD_TASK: what one command becomes. The runner's thread calls
  Prepare, IsReady, Run and Execute; the disk queue's completion worker
  calls OnDataReady and the continuations, which only set flags and signal
  the plan's event. The lock guards the services and the dependents.
*/
class resLOAD_TASK : public apASYNC_OP {
public:
  resLOAD_TASK();
  ~resLOAD_TASK() override;

  // Execute, hand the services on to every dependent, mark finished and
  // signal the plan.
  void Run() final;
  virtual bool IsReady() { return true; }
  virtual void Prepare() { prepared = true; }
  virtual void OnDataReady() {}
  virtual bool MayPrefetch() const { return false; }
  virtual void Execute() = 0;

  // Replaces the services by copies of the given set (each gains a reference).
  void SetServices(const resSERVICE_SET &set);
  // task waits for dependency.
  static void AddDependency(resLOAD_TASK *task, resLOAD_TASK *dependency);

  resSERVICE_SET services;
  osCRITICAL_SECTION taskLock;
  bool prepared = false;
  bool taken = false;  // the runner took it from the ready queue
  resLOAD_PLAN *plan = nullptr;
  dsARRAY<resLOAD_TASK *> dependents;
  std::atomic<int32_t> pendingParents{0};
  std::atomic<bool> finished{false};
};

/*
  resLOAD_PLAN: owns the tasks of one run and what they share: the event the
  continuations signal, the loading environment and the load callbacks.
*/
class resLOAD_PLAN {
public:
  resLOAD_PLAN();
  ~resLOAD_PLAN();  // destroys every task
  resLOAD_PLAN(const resLOAD_PLAN &) = delete;
  resLOAD_PLAN &operator=(const resLOAD_PLAN &) = delete;

  void Signal();
  // Waits up to timeoutMs for a signal; true when one came.
  bool WaitSignal(int32_t timeoutMs);
  // A task made while the plan runs: owned by the plan from now on.
  void AddTask(resLOAD_TASK *task);
  void DestroyTasks();

  dsARRAY<resLOAD_TASK *> tasks;
  dsARRAY<resLOAD_TASK *> addedTasks;  // made while running, taken by the runner
  osCRITICAL_SECTION lock;
  osHANDLE event = nullptr;
  resLOADING_ENVIRONMENT *environment = nullptr;
  resLOAD_CALLBACKS *callbacks = nullptr;
};

// Appends one task per command (two for LOAD_RESOURCE, none for NOP and
// unknown opcodes) and wires each command's parents. A parent outside the
// list or not before the command adds nothing.
void resBuildLoadTasks(resLOAD_PLAN &plan, const resLOAD_CMD_LIST &list);

// The task kinds, for the tests and the runner.
class resSTEP_TASK : public resLOAD_TASK {
public:
  void Execute() override;
  dsSTRID name;
  resSTEP_TASK *previous = nullptr;
  resSTEP_TASK *next = nullptr;
};

class resLOAD_TAG_TASK : public resLOAD_TASK {
public:
  ~resLOAD_TAG_TASK() override;
  bool IsReady() override { return dataReady.load(std::memory_order_acquire); }
  void Prepare() override;
  void OnDataReady() override;
  bool MayPrefetch() const override;
  void Execute() override;

  dsSTRID tag;
  dsSTRID loaderType;
  dsSTRID pakName;
  dsJSON params;
  resASYNC_READ *read = nullptr;
  dsCALLABLE<void()> completion;
  std::atomic<bool> skipped{false};
  std::atomic<bool> dataReady{false};
  // A caller's range and buffer: used instead of the loader's answer when
  // buffer is set.
  void *rangeBuffer = nullptr;
  int64_t rangeOffset = 0;
  int64_t rangeSize = 0;
};

class resLOAD_PRE_TASK : public resLOAD_TASK {
public:
  void Execute() override;
  dsSTRID tag;
};

class resLOAD_POST_TASK : public resLOAD_TASK {
public:
  void Execute() override {}
};

class resEXEC_FUNC_TASK : public resLOAD_TASK {
public:
  void Execute() override;
  dsJSON params;
  dsSTRID function;
};

class resALLOC_RESOURCE_TASK : public resLOAD_TASK {
public:
  void Execute() override;
  dsSTRID tag;
};

class resCOMPLETE_RESOURCE_TASK : public resLOAD_TASK {
public:
  void Execute() override;
  dsSTRID tag;
};

class resEXPAND_RESOURCE_TASK : public resLOAD_TASK {
public:
  void Execute() override;
  dsSTRID tag;
  resCOMPLETE_RESOURCE_TASK *completing = nullptr;
};

class resSUB_LOAD_TASK : public resLOAD_TASK {
public:
  explicit resSUB_LOAD_TASK(const resSUB_REQUEST &r);
  ~resSUB_LOAD_TASK() override;
  bool IsReady() override { return dataReady.load(std::memory_order_acquire); }
  void Prepare() override;
  void Execute() override {}

  resSUB_REQUEST request;
  std::atomic<bool> dataReady{false};
};

// The services-set ids of the description an ALLOC_RESOURCE task made and
// of the handler an expand task found (a resHANDLER_SERVICE).
int32_t resLoadDescriptionServiceId();
class resHANDLER_SERVICE : public resCOUNTED {
public:
  explicit resHANDLER_SERVICE(resRESOURCE_HANDLER *h) : handler(h) {}
  resRESOURCE_HANDLER *handler;
};
