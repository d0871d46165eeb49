// Two small classes of the game library: NamedTimer, a named timer whose
// Start and Stop measure nothing in this build, and ObjectConstructor, a
// script handle on a native constructor object that makes new script
// objects. Other modules derive constructor objects of their own and hand
// them to the objects they make.
#pragma once

#include <cstdint>

#include "common/ds/ds_name_hash.h"
#include "common/ds/ds_string.h"
#include "common/ds/ds_weak_ref.h"
#include "kvl/runtime/kvl_runtime.h"

class kvlNAMED_TIMER : public kvlNATIVE_HOST {
public:
  static constexpr uint32_t CLASS_HASH = kvlNameHash("NamedTimer");
  static constexpr const char *TYPE_NAME = "kvlOBJ<kvlNAMED_TIMER>";
  static dsWEAK_PTR<kvlCLASS> &Class();

  dsSTRING name;
};

// A counted native constructor. The base makes nothing (a null reference);
// derived ones override Construct.
class kvlOBJECT_CONSTRUCTOR {
public:
  kvlOBJECT_CONSTRUCTOR() = default;
  kvlOBJECT_CONSTRUCTOR(const kvlOBJECT_CONSTRUCTOR &) = delete;
  kvlOBJECT_CONSTRUCTOR &operator=(const kvlOBJECT_CONSTRUCTOR &) = delete;

  // A new script object, or null; a failure leaves a pending native error.
  virtual kvlOBJ_REF Construct() { return kvlOBJ_REF(); }

  void AddRef() { ++refCount; }
  void Release() {
    if (--refCount == 0) delete this;
  }

protected:
  virtual ~kvlOBJECT_CONSTRUCTOR() = default;

private:
  int32_t refCount = 1;
};

// The host of ObjectConstructor: one counted constructor, the base one at
// creation.
class kvlOBJECT_CONSTRUCTOR_HOST : public kvlNATIVE_HOST {
public:
  static constexpr uint32_t CLASS_HASH = kvlNameHash("ObjectConstructor");
  static constexpr const char *TYPE_NAME = "kvlOBJ<kvlOBJECT_CONSTRUCTOR_HOST>";
  static dsWEAK_PTR<kvlCLASS> &Class();

  kvlOBJECT_CONSTRUCTOR_HOST() : constructor(new kvlOBJECT_CONSTRUCTOR()) {}
  kvlOBJECT_CONSTRUCTOR_HOST(const kvlOBJECT_CONSTRUCTOR_HOST &) = delete;
  kvlOBJECT_CONSTRUCTOR_HOST &operator=(const kvlOBJECT_CONSTRUCTOR_HOST &) = delete;
  ~kvlOBJECT_CONSTRUCTOR_HOST() override { constructor->Release(); }

  // Takes over the caller's reference to c (not null) and releases the
  // constructor held before.
  void SetConstructor(kvlOBJECT_CONSTRUCTOR *c) {
    constructor->Release();
    constructor = c;
  }
  kvlOBJECT_CONSTRUCTOR *GetConstructor() const { return constructor; }

private:
  kvlOBJECT_CONSTRUCTOR *constructor;
};

// The class binders of NamedTimer and ObjectConstructor, and their removal.
void kvlGameSmallClassesRegister(kvlSYSTEM *system);
void kvlGameSmallClassesUnregister();
