// The script side of the tuning splines: Spline1d, whose members every
// spline answers; the three description-backed kinds SplineLinear1d,
// SplineCurve1d and SplineBezier1d; SplineScalable1d, a view of another
// spline with its argument and value rescaled; and SplineKeyValue, the record
// in which a spline hands out its keys.
//
// Every spline object's host points to a counted native spline whose
// virtual operations the Spline1d members call, so one member table serves
// all kinds.
#pragma once

#include <cstdint>

#include "common/ds/ds_name_hash.h"
#include "common/ds/ds_weak_ref.h"
#include "kvl/runtime/kvl_runtime.h"
#include "kvl_game/binding/kvl_game_desc_holder.h"

class dsDESC;
class kvlSPLINE_DESC;
class kvlSPLINE_SCALABLE;
class psSECTION;
class dsJSON;

// The host of SplineKeyValue: one key of a spline, unscaled.
class kvlSPLINE_KEY : public kvlNATIVE_HOST {
public:
  static constexpr uint32_t CLASS_HASH = kvlNameHash("SplineKeyValue");
  static constexpr const char *TYPE_NAME = "kvlOBJ<kvlSPLINE_KEY>";
  static dsWEAK_PTR<kvlCLASS> &Class();

  kvlSPLINE_KEY() = default;
  kvlSPLINE_KEY(float k, float v) : key(k), value(v) {}

  float key = 0.0f;
  float value = 0.0f;
};

// A counted native spline. The defaults are those of a Spline1d a script
// makes itself: -1 for values and arguments, 0 for the ends, no keys.
class kvlSPLINE_1D {
public:
  kvlSPLINE_1D() = default;
  kvlSPLINE_1D(const kvlSPLINE_1D &) = delete;
  kvlSPLINE_1D &operator=(const kvlSPLINE_1D &) = delete;

  virtual float GetValue(float) { return -1.0f; }
  virtual float GetArgument(float) { return -1.0f; }
  virtual float GetMaxArgument() { return 0.0f; }
  virtual float GetMinArgument() { return 0.0f; }
  // A new script array of SplineKeyValue objects (a null reference with a
  // pending error when the array cannot be made).
  virtual kvlOBJ_REF GetKeyPoints();

  // The description-holder interface of the description-backed kinds.
  virtual kvlDESC_HOLDER *AsDescHolder() { return nullptr; }
  virtual kvlSPLINE_SCALABLE *AsScalable() { return nullptr; }
  // The attached description of a description-backed kind, else null.
  virtual const kvlSPLINE_DESC *GetDesc() const { return nullptr; }

  void AddRef() { ++refCount; }
  void Release() {
    if (--refCount == 0) delete this;
  }

  // The script object this spline is the native of (set when it is made).
  dsWEAK_PTR<kvlOBJECT> owner;

protected:
  virtual ~kvlSPLINE_1D() = default;

private:
  int32_t refCount = 1;
};

// The source-forwarding spline behind SplineScalable1d.
class kvlSPLINE_SCALABLE : public kvlSPLINE_1D {
public:
  float GetValue(float x) override;
  float GetArgument(float y) override;
  float GetMaxArgument() override;
  float GetMinArgument() override;
  kvlOBJ_REF GetKeyPoints() override;
  kvlSPLINE_SCALABLE *AsScalable() override { return this; }

  kvlOBJ_REF source;  // a Spline1d object, null at creation
  float argScale = 1.0f;
  float valScale = 1.0f;

private:
  // The spline of the source, or null with "Source spline is not set"
  // raised (when report is set); a chain of sources that leads back here is
  // refused rather than followed for ever.
  kvlSPLINE_1D *Source(bool report);
  bool busy = false;
  friend class kvlSPLINE_SCALABLE_SCOPE;
};

// The host block of every spline class: the pointer to its native spline,
// released with the object.
class kvlSPLINE_HOST : public kvlNATIVE_HOST, public kvlDESC_HOLDER {
public:
  static constexpr uint32_t CLASS_HASH = kvlNameHash("Spline1d");
  static constexpr const char *TYPE_NAME = "kvlOBJ<kvlSPLINE_HOST>";
  static dsWEAK_PTR<kvlCLASS> &Class();

  explicit kvlSPLINE_HOST(kvlSPLINE_1D *s) : spline(s) {}
  kvlSPLINE_HOST(const kvlSPLINE_HOST &) = delete;
  kvlSPLINE_HOST &operator=(const kvlSPLINE_HOST &) = delete;
  ~kvlSPLINE_HOST() override {
    if (spline) spline->Release();
  }

  // Passed on to the spline when it keeps a description; dropped otherwise.
  void AttachDescRef(dsDESC *desc) override;

  kvlSPLINE_1D *spline;
};

// The native spline of a live object of a spline class, else null.
kvlSPLINE_1D *kvlGameSplineOf(const kvlOBJ_REF &object);

// A new script object of the class the description's kind names
// (SplineLinear1d, SplineCurve1d or SplineBezier1d) holding the description
// by one more reference. Null, logged, for another kind of description or a
// class no module has declared.
kvlOBJ_REF kvlGameSplineFromDesc(dsDESC *desc);

// Saving a description-backed spline object: its description's property
// sheet or JSON form (with the "__type" tag), which the description readers
// take back. False, logged, for an object without a description.
bool kvlGameSaveSplinePs(const kvlOBJ_REF &object, psSECTION &out);
bool kvlGameSaveSplineJson(const kvlOBJ_REF &object, dsJSON &out);

// The class-loaded binders of SplineKeyValue, Spline1d, the three kinds and
// SplineScalable1d, in that order; the teardown removes them in reverse and
// empties the classes' weak handles.
void kvlGameSplineClassesRegister(kvlSYSTEM *system);
void kvlGameSplineClassesUnregister();
