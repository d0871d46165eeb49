// The loading task graph: tasks made from commands and their edges, the
// runner's order, services handed on, callbacks, skipped and failed reads,
// reads through the disk queue and the resource folders, and the in-flight
// limit.
#include "engine/resources/loading/tasks/res_load_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/ap/streams/ap_stream.h"
#include "engine/fio/fs/fio_filesystem.h"
#include "engine/resources/loading/paths/res_project_paths.h"
#include "engine/resources/loading/registry/res_loader_registry.h"
#include "engine/resources/loading/res_disk_queue.h"
#include "engine/resources/loading/tasks/res_load_runner.h"
#include "testing/log_capture.h"
#include "testing/test_temp_dir.h"

namespace {

std::vector<std::string> gLoads;

// A services-set marker naming the task that set it.
class MARK : public resCOUNTED {
public:
  explicit MARK(std::string t) : text(std::move(t)) {}
  std::string text;
};

// Records "tag" (and "tag<mark" for the mark it received, "tag=payload" for
// what it read) and marks the services with its tag.
class RECORDING_LOADER : public resLOADER {
public:
  explicit RECORDING_LOADER(int64_t size) : size_(size) {}
  resREAD_RANGE GetReadRange(resSERVICE_SET *) override {
    resREAD_RANGE r;
    r.size = size_;
    return r;
  }
  int32_t Load(const resLOAD_CONTEXT &context, apSTREAM *stream, resSERVICE_SET *services) override {
    std::string entry = context.tag.CStr();
    if (MARK *m = services->Get<MARK>()) entry += "<" + m->text;
    if (stream) {
      std::string payload(size_t(stream->GetSize() - stream->GetPosition()), '\0');
      if (!payload.empty()) stream->Read(payload.data(), int32_t(payload.size()));
      entry += "=" + payload;
    }
    gLoads.push_back(entry);
    MARK *mine = new MARK(context.tag.CStr());
    services->Set(mine);
    mine->Release();
    return 0;
  }

private:
  int64_t size_;
};

resLOAD_CMD Cmd(int32_t opcode, std::vector<const char *> texts, std::vector<int32_t> parents) {
  resLOAD_CMD c;
  c.opcode = opcode;
  for (const char *t : texts) c.args.Add(resLOAD_CMD_ARG::Text(t));
  for (int32_t p : parents) c.parents.Add(p);
  return c;
}

class TasksTest : public StartedLogFixture {
protected:
  void SetUp() override {
    StartedLogFixture::SetUp();
    gLoads.clear();
    resLOADER_REGISTRY::Get().Register("t_noop", new RECORDING_LOADER(0));
    resLOADER_REGISTRY::Get().Register("t_file", new RECORDING_LOADER(-1));
    environment.fileSystem = fioGetFileSystem();
  }
  void TearDown() override {
    queue.Stop();
    resLOADER_REGISTRY::Get().Clear();
    StartedLogFixture::TearDown();
  }
  int32_t Run(const resLOAD_CMD_LIST &list, resSERVICE_SET *services = nullptr) {
    resSERVICE_SET local;
    return resRunLoadCmdList(services ? services : &local, list, &environment, &callbacks);
  }

  qdmtest::TempDir dir;
  resLOADING_DISK_QUEUE queue;
  resLOADING_ENVIRONMENT environment;
  resLOAD_CALLBACKS callbacks;
};

// Completes base-package reads from a thread of its own, a few at a time,
// and remembers how many were outstanding at most.
class SLOW_READER : public resBASE_PAK_READER {
public:
  void Start(resLOADING_DISK_QUEUE *, const dsCALLABLE<void()> &done, const dsCALLABLE<void()> &) override {
    std::lock_guard<std::mutex> hold(lock);
    pending.push_back(done);
    if (int(pending.size()) > maxPending) maxPending = int(pending.size());
  }
  void Serve() {
    while (!stop) {
      std::vector<dsCALLABLE<void()>> batch;
      {
        std::lock_guard<std::mutex> hold(lock);
        batch.swap(pending);
      }
      for (auto &c : batch) c();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  std::mutex lock;
  std::vector<dsCALLABLE<void()>> pending;
  int maxPending = 0;
  std::atomic<bool> stop{false};
};

}  // namespace

TEST_F(TasksTest, CommandsBecomeTasksAndEdges) {
  resLOAD_CMD_LIST list;
  list.Add(Cmd(resLOAD_START, {}, {}));                           // 0 -> task 0
  list.Add(Cmd(resLOAD_NOP, {}, {0}));                            // 1 -> none
  list.Add(Cmd(resLOAD_TAG, {"a", "t_noop"}, {0, 1, 2}));         // 2 -> task 1: self and NOP add nothing
  list.Add(Cmd(resLOAD_LOAD_RESOURCE, {"r"}, {2}));               // 3 -> tasks 2 and 3
  list.Add(Cmd(resLOAD_END, {}, {3, 9}));                         // 4 -> task 4: waits for the completing task
  list.Add(Cmd(12, {}, {0}));                                     // beyond the table: none
  resLOAD_PLAN plan;
  resBuildLoadTasks(plan, list);
  ASSERT_EQ(plan.tasks.Length(), 5);
  EXPECT_EQ(plan.tasks[1]->pendingParents.load(), 1);
  ASSERT_EQ(plan.tasks[0]->dependents.Length(), 1);
  EXPECT_EQ(plan.tasks[0]->dependents[0], plan.tasks[1]);
  EXPECT_NE(dynamic_cast<resEXPAND_RESOURCE_TASK *>(plan.tasks[2]), nullptr);
  EXPECT_EQ(static_cast<resEXPAND_RESOURCE_TASK *>(plan.tasks[2])->completing, plan.tasks[3]);
  ASSERT_EQ(plan.tasks[3]->dependents.Length(), 1);
  EXPECT_EQ(plan.tasks[3]->dependents[0], plan.tasks[4]);
  EXPECT_EQ(plan.tasks[4]->pendingParents.load(), 1);  // parent 9 does not exist
  EXPECT_EQ(CountAt(apLOG_LEVEL_ERROR, "res/loading"), 1);
  for (resLOAD_TASK *t : plan.tasks) EXPECT_EQ(t->plan, &plan);
  // Step tasks are linked both ways.
  resSTEP_TASK *start = static_cast<resSTEP_TASK *>(plan.tasks[0]);
  EXPECT_EQ(start->next, plan.tasks[4]);
  EXPECT_EQ(static_cast<resSTEP_TASK *>(plan.tasks[4])->previous, start);
}

TEST_F(TasksTest, RunnerFollowsDependenciesAndHandsServicesOn) {
  resLOAD_CMD_LIST list;
  list.Add(Cmd(resLOAD_START, {}, {}));
  list.Add(Cmd(resLOAD_TAG, {"c", "t_noop"}, {2, 3}));  // names later commands: nothing to wait for
  list.Add(Cmd(resLOAD_TAG, {"a", "t_noop"}, {0}));
  list.Add(Cmd(resLOAD_TAG, {"b", "t_noop"}, {0}));
  list.Add(Cmd(resLOAD_TAG, {"d", "t_noop"}, {2, 3}));
  list.Add(Cmd(resLOAD_TAG, {"e", "t_noop"}, {4}));
  list.Add(Cmd(resLOAD_END, {}, {5}));
  resSERVICE_SET services;
  MARK *seed = new MARK("caller");
  services.Set(seed);
  seed->Release();
  EXPECT_EQ(Run(list, &services), 7);
  // A root without parents runs too, with the caller's services; d waits for
  // a and b and gets the services of the one that finished last (b).
  EXPECT_EQ(gLoads, (std::vector<std::string>{"c<caller", "a<caller", "b<caller", "d<b", "e<d"}));
  EXPECT_EQ(CountAt(apLOG_LEVEL_ERROR, "res/loading"), 2);  // the two forward parents
}

TEST_F(TasksTest, FunctionsAndListenersAreCalled) {
  std::vector<std::string> heard;
  callbacks.AddFunction(dsStrIdFromCStr("collect"), [&heard](const dsJSON &params, resSERVICE_SET *services) {
    heard.push_back("collect " + std::to_string(params.Get("n").GetInt()) + (services ? "" : " no services"));
  });
  callbacks.AddFunction(dsStrIdFromCStr("collect"), [&heard](const dsJSON &, resSERVICE_SET *) {
    heard.push_back("second");
  });
  callbacks.AddFunction(dsStrIdFromCStr("collect"), resLOAD_CALLBACKS::FUNCTION());  // empty: skipped
  callbacks.startListeners.Add([&heard](int32_t n) { heard.push_back("start " + std::to_string(n)); });
  callbacks.stepListeners.Add([&heard](const dsSTRID &name) { heard.push_back(std::string("step ") + name.CStr()); });
  int32_t lastProgress = -1;
  callbacks.progressListeners.Add([&lastProgress](int32_t n) { lastProgress = n; });

  resLOAD_CMD_LIST list;
  list.Add(Cmd(resLOAD_START, {}, {}));
  list.Add(Cmd(resLOAD_SYNC, {"S load"}, {0}));
  list.Add(Cmd(resLOAD_EXEC_FUNC, {"collect", "{\"n\": 3}"}, {1}));
  list.Add(Cmd(resLOAD_EXEC_FUNC, {"nobody", "null"}, {2}));
  list.Add(Cmd(resLOAD_SYNC, {"S functions"}, {2, 3}));
  list.Add(Cmd(resLOAD_END, {}, {4}));
  EXPECT_EQ(Run(list), 6);
  // A step task announces the step that follows it.
  EXPECT_EQ(heard, (std::vector<std::string>{"start 6", "step S load", "step S functions", "collect 3", "second"}));
  EXPECT_EQ(lastProgress, 6);
}

TEST_F(TasksTest, SkippedAndFailedLoadsStillFinish) {
  ASSERT_EQ(queue.Start(false), 1);
  environment.diskQueue = &queue;
  ASSERT_TRUE(dir.Write("data.bin", "payload"));
  std::string file = dir.File("data.bin");
  std::string missing = dir.File("missing.bin");

  resLOAD_CMD_LIST list;
  list.Add(Cmd(resLOAD_START, {}, {}));
  list.Add(Cmd(resLOAD_TAG, {file.c_str(), "t_file"}, {0}));
  list.Add(Cmd(resLOAD_TAG, {missing.c_str(), "t_file"}, {1}));
  list.Add(Cmd(resLOAD_TAG, {"x.none", "no_such_loader"}, {2}));
  list.Add(Cmd(resLOAD_TAG, {"after", "t_noop"}, {3}));
  resSERVICE_SET services;
  resPATH_CONTEXT ignoring;
  ignoring.SetIgnoreMissing(true);
  resSetPathContext(services, ignoring);
  EXPECT_EQ(Run(list, &services), 5);
  ASSERT_EQ(gLoads.size(), 2u);
  EXPECT_EQ(gLoads[0], file + "=payload");
  EXPECT_EQ(gLoads[1], "after<" + file);
  // One warning for the failed read; the loader-less type is skipped silently.
  int warnings = 0;
  for (const CapturedRecord &r : Logged())
    if (r.category == "res/loading" && r.level == apLOG_LEVEL_WARNING) {
      ++warnings;
      EXPECT_NE(r.text.find("failed to load resource " + missing + " from disk"), std::string::npos) << r.text;
    }
  EXPECT_EQ(warnings, 1);

  // Without ignoreMissing a type without a loader is read, then fails to
  // load, logged.
  gLoads.clear();
  resLOAD_CMD_LIST strict;
  strict.Add(Cmd(resLOAD_TAG, {file.c_str(), "no_such_loader"}, {}));
  strict.Add(Cmd(resLOAD_TAG, {"next", "t_noop"}, {0}));
  EXPECT_EQ(Run(strict), 2);
  EXPECT_EQ(gLoads, std::vector<std::string>{"next"});
  bool failed = false;
  for (const CapturedRecord &r : Logged()) failed |= r.text == "Failed to load resource " + file;
  EXPECT_TRUE(failed);
}

TEST_F(TasksTest, NoMoreThanTheLimitInFlight) {
  SLOW_READER reader;
  std::thread server([&reader] { reader.Serve(); });
  resTEXTURE_LOAD_CONTEXT *texture = new resTEXTURE_LOAD_CONTEXT;
  texture->baseReader = &reader;
  resSERVICE_SET services;
  services.Set(texture);
  texture->Release();

  resLOAD_CMD_LIST list;
  list.Add(Cmd(resLOAD_START, {}, {}));
  const int kLoads = 1500;
  std::vector<std::string> names;
  for (int i = 0; i < kLoads; ++i) names.push_back("tex" + std::to_string(i));
  for (int i = 0; i < kLoads; ++i) list.Add(Cmd(resLOAD_TAG, {names[size_t(i)].c_str(), "t_noop"}, {0}));
  EXPECT_EQ(Run(list, &services), kLoads + 1);
  reader.stop = true;
  server.join();
  EXPECT_EQ(int(gLoads.size()), kLoads);
  EXPECT_LE(reader.maxPending, resLOAD_MAX_IN_FLIGHT);
  EXPECT_GT(reader.maxPending, 1);  // reads did overlap
}

namespace {

// Records the folder the "<scene>" alias stands for in its path context.
class SCENE_PROBE : public resLOADER {
public:
  resREAD_RANGE GetReadRange(resSERVICE_SET *) override { return resREAD_RANGE{0, 0}; }
  int32_t Load(const resLOAD_CONTEXT &, apSTREAM *, resSERVICE_SET *services) override {
    const resPATH_CONTEXT *paths = resGetPathContext(services);
    gLoads.push_back(paths ? paths->aliases.GetFolder("scene").CStr() : "<no context>");
    return 0;
  }
};

}  // namespace

TEST_F(TasksTest, DescriptionBracketPointsTheSceneAliasForItsDependencies) {
  resLOADER_REGISTRY::Get().Register("t_scene", new SCENE_PROBE);
  std::string scene = dir.File("levels/town.scn");
  resLOAD_CMD_LIST list;
  list.Add(Cmd(resLOAD_PRE, {scene.c_str()}, {}));
  list.Add(Cmd(resLOAD_TAG, {"inside", "t_scene"}, {0}));
  list.Add(Cmd(resLOAD_POST, {scene.c_str()}, {1}));
  EXPECT_EQ(Run(list), 3);
  ASSERT_EQ(gLoads.size(), 1u);
  EXPECT_NE(gLoads[0].find("town.scn"), std::string::npos) << gLoads[0];
  // The project's own alias set is left alone.
  EXPECT_TRUE(resPROJECT_PATHS::Get().aliases.GetFolder("scene").IsEmpty());
}

namespace {

// The description of a resource: the bytes its handler asked for.
class DESCRIPTION : public resCOUNTED {
public:
  resSUB_LOAD_BYTES *bytes[2] = {};
  ~DESCRIPTION() override {
    for (resSUB_LOAD_BYTES *b : bytes)
      if (b) b->Release();
  }
};

resCOUNTED *MakeDescription(const char *className) {
  return std::string(className) == "res_test" ? new DESCRIPTION : nullptr;
}

class OBJECT : public resRESOURCE_OBJECT {
public:
  const char *GetClassName() const override { return "res_test"; }
};

std::string gFinished;

class HANDLER : public resRESOURCE_HANDLER {
public:
  void ListSubRequests(resCOUNTED *description, resSERVICE_SET *, dsARRAY<resSUB_REQUEST> &out) override {
    DESCRIPTION *d = static_cast<DESCRIPTION *>(description);
    const char *tags[2] = {"<data>/part.bin", "<data>/missing.bin"};
    for (int i = 0; i < 2; ++i) {
      d->bytes[i] = new resSUB_LOAD_BYTES;
      resSUB_REQUEST r;
      r.tag = dsStrIdFromCStr(tags[i]);
      r.offset = 2;
      r.size = 3;
      r.destination = d->bytes[i];
      out.Add(r);
    }
  }
  void Finish(resCOUNTED *description, resSERVICE_SET *) override {
    DESCRIPTION *d = static_cast<DESCRIPTION *>(description);
    gFinished = std::string(d->bytes[0]->bytes.Begin(), size_t(d->bytes[0]->bytes.Length())) + "|" +
                (d->bytes[1]->loaded ? "loaded" : "missing");
  }
};

}  // namespace

TEST_F(TasksTest, ResourceCommandsReadTheirFilesBeforeFinishing) {
  ASSERT_TRUE(dir.Write("data/part.bin", "abcdefg"));
  environment.AddResourceRoot("<data>", resFOLDERS_DIRECT, (dir.Path() + "/data").c_str());
  environment.SetResourceFactory([](const dsSTRID &) -> resRESOURCE_OBJECT * { return new OBJECT; });
  environment.RegisterHandler("res_test", new HANDLER);
  resSetDescriptionMaker(MakeDescription);
  gFinished.clear();

  resLOAD_CMD_LIST list;
  list.Add(Cmd(resLOAD_START, {}, {}));
  list.Add(Cmd(resLOAD_ALLOC_RESOURCE, {"<data>/thing.res"}, {0}));
  list.Add(Cmd(resLOAD_LOAD_RESOURCE, {"<data>/thing.res"}, {1}));
  list.Add(Cmd(resLOAD_TAG, {"after", "t_noop"}, {2}));
  // START, ALLOC, expand, complete, the LOAD_TAG and two sub-loads.
  EXPECT_EQ(Run(list), 7);
  resSetDescriptionMaker(nullptr);
  EXPECT_EQ(gFinished, "cde|missing");
  EXPECT_EQ(gLoads, std::vector<std::string>{"after"});
  EXPECT_EQ(CountAt(apLOG_LEVEL_ERROR, "res/loading"), 1);  // the missing sub-load, once
}
