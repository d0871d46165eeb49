// The companion server library's two exports. The library holds its own
// copy of the engine (built from the same static libraries, linked so that
// none of its symbols is visible outside): its start-up list, its globals
// and its frame loop are separate from the game's, and only the frontend
// object crosses over.
#include "common/ap/startup/ap_startup_args.h"
#include "common/m3d/m3d_init.h"
#include "gs/dll_server/dll_server_host.h"
#include "qdm/auto_qdm_init_components.h"
#include "qdm/qdm_app_start.h"

static void MakeArguments(apSERVICE_REGISTRY &registry, gsSERVER_APP_HOOKS &, dsSTRING_REF cmdLine) {
  // The server's own command line starts with the dedicated-server switch;
  // the game's command line adds its options after it.
  dsSTRING text("-dedicated");
  if (cmdLine.CStr()[0]) {
    text += ' ';
    text += cmdLine.CStr();
  }
  dsARRAY<dsSTRING> args;
  apSplitArgs(text.CStr(), " ", args);
  const char *argv[64] = {"qdm_server"};
  int argc = 1;
  for (int32_t i = 0; i < args.Length() && argc < 64; ++i) argv[argc++] = args[i].CStr();
  const qdmCOMMAND_LINE line = qdmMakeCommandLine(argc, argv);
  qdmRUN_OPTIONS options;
  dsSTRING error;
  qdmParseRunOptions(line, options, error);
  options.dedicated = true;
  options.inProcessServer = true;
  qdmFillRegistry(registry, line, options);
}

extern "C" __attribute__((visibility("default"))) dllSERVER_FRONTEND *DLL_CreateServer() {
  dllSERVER_HOST_PARAMS params;
  params.makeArguments = MakeArguments;
  params.startup = [](apSERVICE_REGISTRY &registry) {
    m3dInit();
    return qdmStartupList(registry);
  };
  params.teardown = [](apSERVICE_REGISTRY &registry) { qdmTeardownList(registry); };
  return dllServerCreateHost(params);
}

extern "C" __attribute__((visibility("default"))) void DLL_DestroyServer() { dllServerDestroyHost(); }
