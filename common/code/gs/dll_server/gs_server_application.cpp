// The dedicated server's application object and its console-close handler.
#include "gs/dll_server/gs_server_application.h"

#include <utility>

#include "common/ap/console/ap_console.h"
#include "common/ap/log/ap_log.h"
#include "common/ap/os/ap_os_library.h"
#include "common/ap/startup/ap_startup_args.h"
#include "common/ap/threads/ap_sync.h"
#include "engine/resources/loading/pak/res_pak_startup.h"
#include "gs/app/gs_app_state.h"
#include "gs/app/gs_driver.h"
#include "gs/app/gs_frame.h"

static const char kChannel[] = "engine/startup";

// Signalled by the teardown; the close notice waits on it so the process
// stays up until the server has shut down in order. Manual-reset: a second
// notice after the teardown must not wait for a signal that never comes
// (the handler's removal waits for the notice to return).
static osHANDLE g_consoleClosed = nullptr;

static bool OnConsoleClose(int32_t) {
  gsRequestQuit();
  if (g_consoleClosed) osWaitForObject(g_consoleClosed, osINFINITE);
  return true;
}

gsSERVER_APPLICATION::gsSERVER_APPLICATION(apSERVICE_REGISTRY &from, gsSERVER_APP_HOOKS &&given)
    : apAPPLICATION(from, apAPP_DESC()), hooks(std::move(given)) {}

gsSERVER_APPLICATION::~gsSERVER_APPLICATION() {
  if (closeHandlerInstalled) osRemoveCloseSignals();
  if (g_consoleClosed) {
    osCloseHandle(g_consoleClosed);
    g_consoleClosed = nullptr;
  }
}

bool gsSERVER_APPLICATION::CreateAppWindow() {
  if (!g_consoleClosed) g_consoleClosed = osCreateEvent(false);
  osResetEvent(g_consoleClosed);
  closeHandlerInstalled = osInstallCloseSignals(OnConsoleClose);
  if (!closeHandlerInstalled)
    apLOG(apLOG_LEVEL_WARNING, kChannel, "Console close handler could not be installed");
  if (hooks.startup.IsEmpty() || !hooks.startup(registry)) return false;

  apLOG(apLOG_LEVEL_MESSAGE, kChannel, "Execute some config commands ...");
  if (apSTARTUP_ARGS *args = apGetStartupArgs()) args->RunCommands(1);
  apLOG(apLOG_LEVEL_MESSAGE, kChannel, "Run autoexec...");
  apConsoleRunAutoexec();
  apLOG(apLOG_LEVEL_MESSAGE, kChannel, "Loading initial paks...");
  resLoadInitialPaks(registry, nullptr);
  return true;
}

void gsSERVER_APPLICATION::MainLoop() {
  if (gsIsQuitRequested()) return;
  apLOG(apLOG_LEVEL_MESSAGE, kChannel, "Running game...");
  apLogUpdateIfReady();
  gsWaitForEngineWorkers();
  gsPostStartCallbacks().Run();
  gsLoadKvlScripts();
  gsClearAppState(GS_STA_STARTING | GS_STA_STARTUP_PENDING);

  while (!gsIsQuitRequested()) {
    // Frames are held while activation callbacks run.
    const uint32_t flags = gsGetAppState();
    if (flags & (GS_STA_ACTIVATING | GS_STA_QUIT)) continue;
    {
      switch (RequestedScriptState()) {
        case GS_SERVER_SCRIPTS_RUN:
          if (!(flags & GS_STA_KVL_ENTERED)) {
            // A failing entry point is tried again on the next pass.
            if (!hooks.beforeScriptStart.IsEmpty()) hooks.beforeScriptStart();
            gsSetAppState(GS_STA_KVL_RESTARTING | GS_STA_STARTING);
            gsKvlStart();
            gsClearAppState(GS_STA_KVL_RESTARTING | GS_STA_STARTING);
          }
          break;
        case GS_SERVER_SCRIPTS_STOP:
          if (flags & GS_STA_KVL_ENTERED) {
            gsSetAppState(GS_STA_KVL_RESTARTING);
            gsKvlTerminate();
            gsClearAppState(GS_STA_KVL_RESTARTING);
            if (!hooks.afterScriptStop.IsEmpty()) hooks.afterScriptStop();
          }
          break;
        case GS_SERVER_QUIT: gsRequestQuit(); break;
        default: break;
      }
    }
    gsProcessFrame();
  }
  gsKvlTerminate();
  gsShutdownCallbacks().Run();
}

void gsSERVER_APPLICATION::DestroyAppWindow() {
  if (!hooks.teardown.IsEmpty()) hooks.teardown(registry);
  if (g_consoleClosed) osSetEvent(g_consoleClosed);
}

bool gsRunApplicationObject(gsSERVER_APPLICATION &application) {
  const bool created = application.CreateAppWindow();
  if (created) application.MainLoop();
  application.DestroyAppWindow();
  return created;
}
