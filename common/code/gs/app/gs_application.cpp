// The application object and its default main loop.
#include "gs/app/gs_application.h"

#include "gs/app/gs_app_state.h"
#include "gs/app/gs_frame.h"

static apAPPLICATION *g_application = nullptr;

apAPPLICATION *gsGetApplication() { return g_application; }
void gsSetApplication(apAPPLICATION *application) { g_application = application; }

apAPPLICATION::apAPPLICATION(apSERVICE_REGISTRY &from, const apAPP_DESC &description) : desc(description) {
  registry.TakeOver(from);
}

apAPPLICATION::~apAPPLICATION() { registry.Clear(); }

void apAPPLICATION::MainLoop() {
  while (!gsIsQuitRequested()) gsProcessFrame();
}

dsSTRING apAPPLICATION::GetVersionText() const {
  const apAPP_SETTINGS *settings = registry.Get<apAPP_SETTINGS>();
  return settings ? settings->buildVersion : dsSTRING();
}

dsSTRING apAPPLICATION::GetProjectName() const {
  const apAPP_SETTINGS *settings = registry.Get<apAPP_SETTINGS>();
  return settings ? settings->projectName : dsSTRING();
}
