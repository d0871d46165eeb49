// A small description family for the tests and benchmarks: a base with a
// float and a string, and a lamp that adds a colour, a switch, a curve and a
// shared reference to another description (its "shade").
#pragma once

#include <cstring>
#include <set>
#include <vector>

#include "common/ap/ps/ps_section.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ds/ds_json.h"
#include "engine/resources/desc/convert/ds_desc_fields.h"
#include "engine/resources/desc/core/ds_class_id.h"
#include "engine/resources/desc/core/ds_prop_desc.h"
#include "engine/resources/desc/generated/res_desc_base.h"
#include "engine/resources/desc/table/res_desc_table.h"

namespace sample {

struct Base : dsDESC {
  static constexpr uint32_t Tag = dsDescLevelConstant("floatradiusdsSTRINGlabel");
  float radius = 1.0f;
  dsSTRING label;

  const char *GetTypeName() const override { return "sample_base"; }
  bool IsKindOf(const char *n) const override { return std::strcmp(n, "sample_base") == 0; }
  void LoadPs(const psSECTION &s) override {
    psReadFloatField(radius, s.Find("radius"));
    psReadStringField(label, s.Find("label"));
  }
  void LoadJson(const dsJSON &j) override {
    if (j.IsNull() || j.GetKind() == dsJSON_NULL) return;
    if (!j.Get("radius").IsNull()) radius = j.Get("radius").GetFloat();
    resDescField::JsonString(j.Get("label"), label);
  }
  void SaveJson(dsJSON &j) const override {
    if (j.IsNull()) j = dsJSON::MakeObject();
    dsDescWriteTypeTag(this, j);
    j.Set("radius", dsJSON::MakeFloat(radius));
    j.Set("label", dsJSON::MakeString(label.CStr()));
  }
  void WriteBin(apSTREAM &s) const override {
    apStreamWrite(Tag, &s);
    WriteFields(s);
  }
  bool ReadBin(apSTREAM &s) override {
    uint32_t tag = 0;
    apStreamRead(tag, &s);
    return tag == Tag && ReadFields(s);
  }
  void WriteFields(apSTREAM &s) const {
    apStreamWrite(radius, &s);
    label.Write(s);
  }
  bool ReadFields(apSTREAM &s) {
    apStreamRead(radius, &s);
    return label.Read(s);
  }
  static dsCLASS_ID &ClassId() {
    static dsCLASS_ID id;
    return id;
  }
};

struct Lamp : Base {
  static constexpr uint32_t Tag = dsDescTypeTag(Base::Tag, dsDescLevelConstant("m3dVcolorboolonapREF_PTRshade"));
  m3dV color{1, 1, 1};
  bool on = false;
  dsDESC_FLOAT_CURVE_PTR fade;
  apREF_PTR<dsDESC> shade;

  // Every live lamp, so that a fuzz run can break the reference cycles that
  // hostile tables may build (a description may reference itself).
  static std::set<Lamp *> &Live() {
    static std::set<Lamp *> live;
    return live;
  }
  static void BreakCycles() {
    std::vector<Lamp *> all(Live().begin(), Live().end());
    for (Lamp *l : all)
      if (Live().count(l)) l->shade.Reset();
  }
  Lamp() { Live().insert(this); }
  Lamp(const Lamp &o) : Base(o), color(o.color), on(o.on), fade(o.fade), shade(o.shade) { Live().insert(this); }
  Lamp &operator=(const Lamp &) = default;
  ~Lamp() override { Live().erase(this); }

  const char *GetTypeName() const override { return "sample_lamp"; }
  bool IsKindOf(const char *n) const override { return std::strcmp(n, "sample_lamp") == 0 || Base::IsKindOf(n); }
  void LoadPs(const psSECTION &s) override {
    Base::LoadPs(s);
    psReadTypedField(color, s.Find("color"));
    psReadBoolField(on, s.Find("on"));
    psReadCurveField(fade, s.Find("fade"));
  }
  void LoadJson(const dsJSON &j) override {
    if (j.IsNull() || j.GetKind() == dsJSON_NULL) return;
    Base::LoadJson(j);
    dsJsonToVec3(j.Get("color"), color);
    resDescField::JsonBool(j.Get("on"), on);
    dsJsonToCurve(j.Get("fade"), fade);
  }
  void SaveJson(dsJSON &j) const override {
    Base::SaveJson(j);
    dsJSON v;
    dsJsonFromVec3(color, v);
    j.Set("color", v);
    j.Set("on", dsJSON::MakeBool(on));
    dsJsonFromCurve(fade, v);
    j.Set("fade", v);
  }
  void WriteBin(apSTREAM &s) const override {
    apStreamWrite(Tag, &s);
    Base::WriteFields(s);
    apStreamWriteArray(&color.x, 3, &s);
    resDescField::WriteBool(on, s);
    m3dWriteCurve(fade.Get(), s);
    dsWriteSharedRef(shade.Get(), s);
  }
  bool ReadBin(apSTREAM &s) override {
    uint32_t tag = 0;
    apStreamRead(tag, &s);
    if (tag != Tag || !Base::ReadFields(s)) return false;
    apStreamReadArray(&color.x, 3, &s);
    dsDESC_FLOAT_CURVE *curve = fade.Get();
    if (curve) curve->AddRef();
    bool ok = resDescField::ReadBool(on, s) && m3dReadCurve(curve, s);
    fade = dsDESC_FLOAT_CURVE_PTR::Adopt(curve);
    return ok && dsReadSharedRef(shade, s);
  }
  static dsCLASS_ID &ClassId() {
    static dsCLASS_ID id;
    return id;
  }
};

}  // namespace sample
