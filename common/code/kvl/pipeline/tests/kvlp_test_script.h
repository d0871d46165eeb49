// Compiling script source into a live system for the tests of every layer
// that runs scripts: a loader that keeps each diagnostic, and a script whose
// Program class the tests create and call into.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvl/pipeline/kvlp_compiler.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_member.h"
#include "kvl/runtime/kvl_runtime.h"

// A started system, shut down when it goes.
struct kvlTEST_LIVE {
  kvlTEST_LIVE() { system.Start(); }
  ~kvlTEST_LIVE() { system.Shutdown(); }
  kvlSYSTEM system;
};

// Every diagnostic of the loader's compiles, in order.
class kvlTEST_DIAGNOSTICS : public kvlDIAG_HANDLER {
public:
  void OnDiagnostic(const kvlDIAGNOSTICS_EVENT &e) override {
    codes.push_back(e.code);
    messages.push_back(e.message.CStr());
    lines.push_back(e.position.line);
    last = messages.back();
  }
  // The last message followed by its line; "" when there was none.
  std::string LastAt() const {
    return messages.empty() ? std::string() : last + " (line " + std::to_string(lines.back()) + ")";
  }

  std::vector<int32_t> codes;
  std::vector<std::string> messages;
  std::vector<int32_t> lines;
  std::string last;  // the last message; "" when there was none
};

class kvlTEST_LOADER : public kvlMODULE_LOADER {
public:
  explicit kvlTEST_LOADER(kvlSYSTEM *s, kvlSOURCE_PROVIDER *p = nullptr) : kvlMODULE_LOADER(s, p) {}
  kvlDIAG_HANDLER *GetHandler() override { return &handler; }

  // One module, with its imports, compiled into the live system.
  bool Compile(const char *module, const std::string &text) {
    return AddModuleBuffer(dsSTRING(module), text.data(), int32_t(text.size())) && RunImportQueue() &&
           CompileBatch();
  }

  kvlTEST_DIAGNOSTICS handler;
};

// Compiles one module into the system and makes an object of its Program
// class in the context; a failure names the diagnostic or the step.
inline ::testing::AssertionResult kvlTestMakeProgram(kvlSYSTEM *sys, kvlCONTEXT *context, const char *module,
                                                     const std::string &text, kvlOBJ_REF &program) {
  kvlTEST_LOADER loader(sys);
  if (!loader.Compile(module, text)) return ::testing::AssertionFailure() << module << ": " << loader.handler.LastAt();
  kvlCLASS *const *slot = sys->FindClassByName("Program");
  if (!slot || !*slot) return ::testing::AssertionFailure() << module << ": no class Program";
  if (sys->MakeObj(context, *slot, program)) return ::testing::AssertionFailure() << module << ": can't create Program";
  return ::testing::AssertionSuccess();
}

// Modules compiled into one system and the functions of their Program class.
class kvlTEST_SCRIPT {
public:
  explicit kvlTEST_SCRIPT(kvlSYSTEM *s) : sys(s) {}
  ~kvlTEST_SCRIPT() { program.Reset(); }

  // Compiles one module; false with `error` holding the last diagnostic.
  bool Compile(const std::string &text, const char *module) {
    kvlTEST_LOADER loader(sys);
    const bool ok = loader.Compile(module, text);
    if (!ok) error = loader.handler.last;
    return ok;
  }

  // Calls a function of the Program object (made on first use) with the
  // arguments; false (with `error`) when it can't be called or raised.
  bool Run(const char *function, kvlVAL &result, int32_t argc = 0, kvlVAL *args = nullptr) {
    if (program.IsNull()) {
      kvlCLASS *const *slot = sys->FindClassByName("Program");
      if (!slot || !*slot) return Fail("no class Program");
      if (sys->MakeObj(sys->GetMainContext(), *slot, program)) return Fail("can't create Program");
    }
    const int32_t index = program->GetClass()->FindMemberByName(function);
    if (index < 0) return Fail("no such function");
    kvlClearNativeError();
    if (program->CallFunction(index, argc, args, &result)) return Fail("raised an error");
    return true;
  }

  kvlSYSTEM *sys;
  kvlOBJ_REF program;
  std::string error;

private:
  bool Fail(const char *what) {
    error = std::string(what) + ": " + kvlGetNativeError().message.CStr();
    return false;
  }
};
