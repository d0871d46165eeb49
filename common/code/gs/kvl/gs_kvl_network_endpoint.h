// NetworkEndpoint: the script value class of a host address and a port, made
// where native code hands an endpoint to scripts.
#pragma once

#include <cstdint>

#include "common/ds/ds_name_hash.h"
#include "common/ds/ds_string.h"
#include "common/ds/ds_weak_ref.h"
#include "kvl/runtime/kvl_object.h"

class kvlCLASS;

constexpr uint32_t gsKVL_NETWORK_ENDPOINT_CLASS_HASH = kvlNameHash("NetworkEndpoint");

/*
  gsKVL_NETWORK_ENDPOINT: the native part: the address text and the port, -1
  while there is none. Owns the text.
*/
class gsKVL_NETWORK_ENDPOINT : public kvlNATIVE_HOST {
public:
  dsSTRING ip;
  int32_t port = -1;
};

// Registers the binder with the live script system (false, logged, when there
// is none); shutdown removes it and forgets the class.
bool gsKvlNetworkEndpointInit();
void gsKvlNetworkEndpointDone();

// The binder: keeps the class, installs the native hooks and binds the
// variables "ip" and "port".
void gsKvlNetworkEndpointBind(kvlCLASS &cls);
dsWEAK_PTR<kvlCLASS> &gsKvlNetworkEndpointClass();

// A new NetworkEndpoint holding a copy of the address and the port; null when
// the class is not loaded.
kvlOBJ_REF gsKvlMakeNetworkEndpoint(const char *ip, int32_t port);
