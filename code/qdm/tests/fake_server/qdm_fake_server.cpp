// Stand-ins for the companion server library that fail where the real one
// does not, built once per way of failing (QDM_FAKE_SERVER_MODE):
//   1 exports DLL_CreateServer only,
//   2 DLL_CreateServer makes nothing,
//   3 the frontend's Start fails,
//   4 nothing fails: the frontend records the focus notices it gets.
// The game must report each failure and unload the library it loaded.
#include "gs/dll_server/dll_server_frontend.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int g_creates = 0;
int g_destroys = 0;
int g_focus = 0;  // one digit per notice: 1 gained, 2 lost

class FAKE_FRONTEND final : public dllSERVER_FRONTEND {
public:
  bool Start(dsSTRING_REF, bool, void *, dllSERVER_EVENT_MANAGER *) override { return QDM_FAKE_SERVER_MODE == 4; }
  void Shutdown() override {}
  void StartKvl(dsSTRING_REF) override {}
  void StopKvl() override {}
  bool IsKvlRunning() override { return true; }
  int32_t WaitKvlReady(int32_t) override { return 0; }
  void NotifyFocus(bool focused) override { g_focus = g_focus * 10 + (focused ? 1 : 2); }
};

FAKE_FRONTEND *g_frontend = nullptr;

}  // namespace

FAKE_EXPORT dllSERVER_FRONTEND *DLL_CreateServer() {
  ++g_creates;
  if (QDM_FAKE_SERVER_MODE == 2) return nullptr;
  if (!g_frontend) g_frontend = new FAKE_FRONTEND();
  return g_frontend;
}

#if QDM_FAKE_SERVER_MODE != 1
FAKE_EXPORT void DLL_DestroyServer() {
  ++g_destroys;
  delete g_frontend;
  g_frontend = nullptr;
}
#endif

// How often the game called each export, and whether a frontend is left.
FAKE_EXPORT int qdmFakeServerCreates() { return g_creates; }
FAKE_EXPORT int qdmFakeServerDestroys() { return g_destroys; }
FAKE_EXPORT int qdmFakeServerAlive() { return g_frontend != nullptr; }
FAKE_EXPORT int qdmFakeServerFocus() { return g_focus; }
