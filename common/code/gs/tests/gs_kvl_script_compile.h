// Compiling script modules from a buffer into the live system for the engine
// script library's tests, and calling the functions of their Program class.
#pragma once

#include <string>

#include "kvl/pipeline/kvlp_codegen.h"
#include "kvl/pipeline/kvlp_compiler.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_member.h"
#include "kvl/runtime/kvl_runtime.h"

class GS_KVL_SCRIPT {
public:
  explicit GS_KVL_SCRIPT(kvlSYSTEM *s) : sys(s) {}
  ~GS_KVL_SCRIPT() { program.Reset(); }

  // Compiles one module; false with `error` holding the last diagnostic.
  bool Compile(const std::string &text, const char *module = "tagged") {
    LOADER loader(sys);
    const bool ok = loader.AddModuleBuffer(dsSTRING(module), text.data(), int32_t(text.size())) &&
                    loader.RunImportQueue() && loader.CompileBatch();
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
  class LOADER : public kvlMODULE_LOADER {
  public:
    class HANDLER : public kvlDIAG_HANDLER {
    public:
      void OnDiagnostic(const kvlDIAGNOSTICS_EVENT &e) override { last = e.message.CStr(); }
      std::string last;
    };
    explicit LOADER(kvlSYSTEM *s) : kvlMODULE_LOADER(s, nullptr) {}
    kvlDIAG_HANDLER *GetHandler() override { return &handler; }
    HANDLER handler;
  };
  bool Fail(const char *what) {
    error = std::string(what) + ": " + kvlGetNativeError().message.CStr();
    return false;
  }
};
