// KvlDesc: the description whose one field, "type", refers to another
// description, and the host of the script class KvlDesc through which
// scripts create the object that referenced description describes. Also the
// start-up step that makes KvlDesc known to the ".kvo" library and binds the
// script classes ObjectDesc and KvlDesc.
#pragma once

#include <cstdint>

#include "common/ds/ds_weak_ref.h"
#include "kvl/runtime/kvl_runtime.h"
#include "kvl_game/binding/kvl_game_desc_holder.h"
#include "kvl_game/desc/kvl_game_desc_object.h"

class psSECTION;

/*
 * gsKVL_DESC_RECORD ("KvlDesc")
 *
 * A script-bound description with a counted reference to another one. The
 * binary form is: the type tag, the class name and member block of
 * gsDESC_OBJECT, then the reference (i32 -1 for none; otherwise 0, the
 * referenced description's type name and its own binary form). WriteBin
 * writes exactly what ReadBin reads.
 */
class gsKVL_DESC_RECORD : public gsDESC_OBJECT {
public:
  static constexpr uint32_t BINARY_TAG = 0x55126457u;

  gsKVL_DESC_RECORD() = default;
  gsKVL_DESC_RECORD(const gsKVL_DESC_RECORD &other) = default;
  gsKVL_DESC_RECORD &operator=(const gsKVL_DESC_RECORD &other) = default;

  bool IsKindOf(const char *typeName) const override;
  void WriteBin(apSTREAM &stream) const override;
  // False on a wrong tag or a damaged block or reference; type then keeps
  // its previous value.
  bool ReadBin(apSTREAM &stream) override;
  // The binding, then "type": a section describes a description (re-read
  // over the current one), a text names one. No "type" keeps the current.
  void LoadPs(const psSECTION &section) override;
  // { type = <the referenced description's section> }, { type = { } } without one.
  void SavePs(psSECTION &out) const override;
  void LoadJson(const dsJSON &json) override;
  void SaveJson(dsJSON &json) const override;

  apREF_PTR<dsDESC> type;
};

/*
 * kvlKVL_DESC_HOST
 *
 * The native part of a KvlDesc script object: the attached KvlDesc
 * description (counted).
 */
class kvlKVL_DESC_HOST : public kvlNATIVE_HOST, public kvlDESC_HOLDER {
public:
  static constexpr uint32_t CLASS_HASH = kvlNameHash("KvlDesc");
  static constexpr const char *TYPE_NAME = "kvlOBJ<kvlKVL_DESC_HOST>";
  static dsWEAK_PTR<kvlCLASS> &Class();

  ~kvlKVL_DESC_HOST() override;

  // kvlDESC_HOLDER
  void AttachDescRef(dsDESC *desc) override;
  // Attaches another reference to desc (the caller keeps its own).
  void AttachDescription(dsDESC *desc);

  // The object of the referenced description's class with it applied; null
  // without a "type". Without any description "null kvo desc" is raised.
  kvlOBJ_REF CreateObject();
  // { type = <the referenced description's section> }, or an empty section.
  psSECTION SaveToSection() const;

  gsKVL_DESC_RECORD *GetDesc() const { return desc; }

private:
  gsKVL_DESC_RECORD *desc = nullptr;
};

// Start-up step: the KvlDesc description class in the ".kvo" library, the
// class binders of ObjectDesc and KvlDesc, the description links of objects.
bool gsKvlDescObjectInit();
void gsKvlDescObjectDone();
// The class ObjectDesc as last loaded (null before).
dsWEAK_PTR<kvlCLASS> &gsKvlObjectDescClass();
