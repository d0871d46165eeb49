// The NetworkEndpoint script class.
#include "gs/kvl/gs_kvl_network_endpoint.h"

#include <new>

#include "common/ap/log/ap_log.h"
#include "gs/kvl/gs_kvl_lib.h"
#include "kvl/runtime/kvl_runtime.h"
#include "kvl_game/binding/kvl_game_binding.h"

dsWEAK_PTR<kvlCLASS> &gsKvlNetworkEndpointClass() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}

namespace {

gsKVL_NETWORK_ENDPOINT *Host(kvlOBJECT *self) {
  return self ? kvlGetNative<gsKVL_NETWORK_ENDPOINT>(self) : nullptr;
}

bool IpGet(kvlCONTEXT *context, kvlOBJECT *self, int32_t, kvlVAL *out) {
  gsKVL_NETWORK_ENDPOINT *host = Host(self);
  if (!host) return kvlReportNullHost(context, self);
  out->SetString(host->ip.CStr());
  return false;
}

bool IpSet(kvlCONTEXT *context, kvlOBJECT *self, int32_t, kvlVAL *value) {
  gsKVL_NETWORK_ENDPOINT *host = Host(self);
  if (!host) return kvlReportNullHost(context, self);
  host->ip = value->GetTag() == kvlVAL_STRING ? value->GetString().CStr() : "";
  return false;
}

bool PortGet(kvlCONTEXT *context, kvlOBJECT *self, int32_t, kvlVAL *out) {
  gsKVL_NETWORK_ENDPOINT *host = Host(self);
  if (!host) return kvlReportNullHost(context, self);
  out->SetInt(host->port);
  return false;
}

bool PortSet(kvlCONTEXT *context, kvlOBJECT *self, int32_t, kvlVAL *value) {
  gsKVL_NETWORK_ENDPOINT *host = Host(self);
  if (!host) return kvlReportNullHost(context, self);
  host->port = value->GetInt();
  return false;
}

}  // namespace

void gsKvlNetworkEndpointBind(kvlCLASS &cls) {
  gsKvlNetworkEndpointClass().Set(&cls);
  kvlGameSetHostHooks<gsKVL_NETWORK_ENDPOINT>(cls);
  cls.BindVar(kvlNameHash("ip"), IpGet, IpSet, 1, nullptr);
  cls.BindVar(kvlNameHash("port"), PortGet, PortSet, 1, nullptr);
}

bool gsKvlNetworkEndpointInit() {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) {
    apLOG(apLOG_LEVEL_ERROR, "kvl", "NetworkEndpoint can't be registered: the script system is not running");
    return false;
  }
  system->AddClassLoadedCallback(gsKVL_NETWORK_ENDPOINT_CLASS_HASH, gsKvlNetworkEndpointBind);
  return true;
}

void gsKvlNetworkEndpointDone() {
  if (kvlSYSTEM *system = kvlGetSystem()) system->RemoveClassLoadedCallback(gsKVL_NETWORK_ENDPOINT_CLASS_HASH);
  gsKvlNetworkEndpointClass().Reset();
}

kvlOBJ_REF gsKvlMakeNetworkEndpoint(const char *ip, int32_t port) {
  const dsSTRING text(ip ? ip : "");
  return gsKvlMakeHosted(gsKvlNetworkEndpointClass(), [text, port](kvlCONTEXT *, kvlOBJECT *object) {
    gsKVL_NETWORK_ENDPOINT *host = new (object->GetHostBlock()) gsKVL_NETWORK_ENDPOINT;
    host->ip = text;
    host->port = port;
    object->ChangeFlags(kvlOBJ_HAS_HOST, true);
    return false;
  });
}
