// The application object: owns the settings and service registry from its
// creation to its destruction, keeps the application description and runs
// the main loop. One per process, reached through gsGetApplication.
#pragma once

#include <cstdint>

#include "common/ap/startup/ap_service_registry.h"
#include "common/ds/ds_callable.h"
#include "common/ds/ds_string.h"

typedef dsCALLABLE<bool(apSERVICE_REGISTRY &)> apAPP_STARTUP_FN;
typedef dsCALLABLE<void(apSERVICE_REGISTRY &)> apAPP_TEARDOWN_FN;

// What the program tells the driver: its start-up and teardown lists and the
// window's class name, title and icon. Empty callables are never invoked.
struct apAPP_DESC {
  apAPP_STARTUP_FN startup;
  apAPP_STARTUP_FN second;  // called by nobody
  apAPP_STARTUP_FN third;   // called by nobody
  apAPP_TEARDOWN_FN teardown;
  dsSTRING windowClassName;
  dsSTRING windowTitle;
  int32_t iconId = -1;  // negative: no icon
};

/*
 * apAPPLICATION
 *
 * The base application: a frame loop without window or messages, which is
 * what a dedicated server runs. A windowed application derives from it and
 * adds the window, message draining and activation switching.
 */
class apAPPLICATION {
public:
  // Takes over every entry of from; from is left empty.
  apAPPLICATION(apSERVICE_REGISTRY &from, const apAPP_DESC &desc);
  // Releases the registry's entries.
  virtual ~apAPPLICATION();
  apAPPLICATION(const apAPPLICATION &) = delete;
  apAPPLICATION &operator=(const apAPPLICATION &) = delete;

  // Runs frames until the quit bit is set; returns at once when it already is.
  virtual void MainLoop();
  virtual bool CreateAppWindow() { return true; }
  virtual void DestroyAppWindow() {}
  virtual bool CheckSingleInstance() { return false; }
  virtual void SetAppFocus() {}
  virtual void ApplyWindowMode() {}
  // From the application settings in the registry (empty when there are none).
  virtual dsSTRING GetVersionText() const;
  virtual dsSTRING GetProjectName() const;
  virtual void DrainMessages(bool /*skipCursorCheck*/) {}

  apSERVICE_REGISTRY &Registry() { return registry; }
  const apAPP_DESC &Desc() const { return desc; }

protected:
  apSERVICE_REGISTRY registry;
  apAPP_DESC desc;
};

apAPPLICATION *gsGetApplication();
void gsSetApplication(apAPPLICATION *application);
