// The value hooks over the script game library's classes.
#include "gs/kvl/gs_kvl_value_hooks.h"

#include "kvl/runtime/kvl_runtime.h"
#include "kvl_game/binding/kvl_game_binding.h"
#include "kvl_game/futures/kvl_future.h"
#include "kvl_game/values/kvl_game_box_color.h"
#include "kvl_game/values/kvl_game_quat_xform.h"
#include "kvl_game/values/kvl_game_vectors.h"

namespace {

// The host of a live object of HOST's class (or a subclass); null otherwise.
template <class HOST>
const HOST *HostOf(const kvlOBJ_REF &object) {
  return kvlOBJ<HOST>(object).Host();
}

bool ReadVector3d(const kvlOBJ_REF &object, m3dV &out) {
  const kvlVECTOR_3D *v = HostOf<kvlVECTOR_3D>(object);
  if (!v) return false;
  out = v->V();
  return true;
}

kvlOBJ_REF MakeVector3d(const m3dV &value) { return kvlGameMakeVector3(value).ref; }
kvlOBJ_REF MakeVector2d(float x, float y) { return kvlGameMakeVector2(x, y).ref; }

bool ReadVector2d(const kvlOBJ_REF &object, float &x, float &y) {
  const kvlVECTOR_2D *v = HostOf<kvlVECTOR_2D>(object);
  if (!v) return false;
  x = v->x;
  y = v->y;
  return true;
}

bool ReadAabb(const kvlOBJ_REF &object, m3dV &boxMin, m3dV &boxMax) {
  const kvlAABB *box = HostOf<kvlAABB>(object);
  if (!box) return false;
  boxMin = box->minPoint;
  boxMax = box->maxPoint;
  return true;
}

// Color keeps its channels on the 0..255 scale already.
bool ReadColor(const kvlOBJ_REF &object, float argb[4]) {
  const kvlCOLOR *c = HostOf<kvlCOLOR>(object);
  if (!c) return false;
  argb[0] = c->a, argb[1] = c->r, argb[2] = c->g, argb[3] = c->b;
  return true;
}

bool ReadTransform(const kvlOBJ_REF &object, m3dV axes[3], m3dV &position) {
  const kvlTRANSFORM *t = HostOf<kvlTRANSFORM>(object);
  if (!t) return false;
  for (int32_t i = 0; i < 3; ++i) axes[i] = t->GetAxis(i);
  position = t->GetPosition();
  return true;
}

kvlOBJ_REF MakeTransform(const m3dV axes[3], const m3dV &position) {
  m3dMATRIX m;
  m.SetIdentity();
  for (int32_t i = 0; i < 3; ++i) m.SetRow(i, axes[i]);
  m.SetRow(3, position);
  return kvlGameMakeTransform(kvlTRANSFORM::FromMatrix(m));
}

// The state of a live Promise object. kvlPromiseStateOf reads any host as a
// promise's, so the class is checked first.
kvlFUTURE_STATE *PromiseStateOf(const kvlOBJ_REF &object) {
  kvlSYSTEM *system = kvlGetSystem();
  if (object.IsDead() || !system) return nullptr;
  kvlCLASS *const *promiseClass = system->FindClassByHash(kvlPROMISE_CLASS_HASH);
  if (!promiseClass || !kvlClassIsKindOf(object->GetClass(), *promiseClass)) return nullptr;
  return kvlPromiseStateOf(object);
}

// A future is completed once: a second outcome would overwrite the first
// without telling the handlers, so it is refused.
kvlFUTURE_STATE *PendingStateOf(const kvlOBJ_REF &promise) {
  kvlFUTURE_STATE *state = PromiseStateOf(promise);
  return state && state->GetStatus() == kvlFUTURE_STATUS_PENDING ? state : nullptr;
}

bool CompleteFuture(const kvlOBJ_REF &promise, const kvlVAL &value) {
  kvlFUTURE_STATE *state = PendingStateOf(promise);
  if (!state) return false;
  state->SetValue(value);
  return true;
}

bool FailFuture(const kvlOBJ_REF &promise, int32_t code, const char *message) {
  kvlFUTURE_STATE *state = PendingStateOf(promise);
  if (!state) return false;
  state->Fail(code, dsSTRING::Format("%s", message ? message : ""));
  return true;
}

kvlOBJ_REF MakeFuture(const kvlOBJ_REF &promise, const dsCALLABLE<bool(const kvlVAL &)> &cancel) {
  kvlFUTURE_STATE *state = PromiseStateOf(promise);
  kvlOBJ_REF out;
  if (!state) return out;
  state->AddRef();
  kvlFutureCreate(kvlFUTURE_HANDLE::Adopt(state), out, cancel);
  return out;
}

}  // namespace

gsKVL_VALUE_HOOKS gsKvlGameValueHooks() {
  gsKVL_VALUE_HOOKS hooks;
  hooks.readVector3d = &ReadVector3d;
  hooks.makeVector3d = &MakeVector3d;
  hooks.makeVector2d = &MakeVector2d;
  hooks.readVector2d = &ReadVector2d;
  hooks.readAabb = &ReadAabb;
  hooks.readColor = &ReadColor;
  hooks.readTransform = &ReadTransform;
  hooks.makeTransform = &MakeTransform;
  hooks.completeFuture = &CompleteFuture;
  hooks.failFuture = &FailFuture;
  hooks.makeFuture = &MakeFuture;
  return hooks;
}

void gsKvlInstallGameValueHooks() { gsKvlSetValueHooks(gsKvlGameValueHooks()); }
void gsKvlRemoveGameValueHooks() { gsKvlSetValueHooks(gsKVL_VALUE_HOOKS()); }
