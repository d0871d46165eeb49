// Plain generated structs (nested members of a description, no virtual
// table) and the variant field that holds one of several of them.
#pragma once

#include <cstdint>
#include <cstring>
#include <tuple>
#include <utility>

#include "common/ap/log/ap_log.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_value.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ds/ds_json.h"
#include "common/ds/ds_string.h"

/*
  dsDESC_PLAIN_STRUCT<T>: the tagged binary form and the JSON null check of a
  plain generated struct. T declares TypeTag, ReadBinFields, WriteBinFields,
  LoadPs, SavePs, LoadJsonFields and SaveJsonFields; every struct value in a
  binary stream, at any depth, then starts with its own type's tag.
*/
template <class T>
struct dsDESC_PLAIN_STRUCT {
  // Reads and checks the tag; a different word reads nothing further.
  bool ReadBin(apSTREAM &stream) {
    uint32_t tag = 0;
    apStreamRead(tag, &stream);
    if (stream.HasError() || tag != T::TypeTag) return false;
    return static_cast<T *>(this)->ReadBinFields(stream);
  }
  void WriteBin(apSTREAM &stream) const {
    apStreamWrite(static_cast<uint32_t>(T::TypeTag), &stream);
    static_cast<const T *>(this)->WriteBinFields(stream);
  }
  // A missing or null value keeps every field.
  void LoadJson(const dsJSON &value) {
    if (value.IsNull() || value.GetKind() == dsJSON_NULL) return;
    static_cast<T *>(this)->LoadJsonFields(value);
  }
  void SaveJson(dsJSON &value) const {
    if (value.IsNull() || value.GetKind() == dsJSON_NULL) value = dsJSON::MakeObject();
    static_cast<const T *>(this)->SaveJsonFields(value);
  }
};

/*
  dsDESC_VARIANT<ALTS...>: one selected alternative among plain generated
  structs, each known by a name. Every alternative is held by value; the
  selected index is -1 for none.

  Text forms (a section or object of its own): "__type" of "local__<name>"
  selects that alternative, a "__type" that names none ends the reading, a
  missing one keeps the selection; then the selected alternative is read
  from the key of its name. The writers store the selected alternative under
  its name and also "__type", so that what they write reads back with the
  same selection.
  Binary form: the variant's own tag, the int32 selected index (-1 ends the
  read with success), then the selected alternative with its own tag. An
  index outside the alternatives fails the read.
*/
template <class... ALTS>
class dsDESC_VARIANT {
public:
  static constexpr int32_t COUNT = static_cast<int32_t>(sizeof...(ALTS));

  // names: one per alternative, in order; tag: the variant level's tag.
  dsDESC_VARIANT(const char *const (&names)[sizeof...(ALTS)], uint32_t tag) : tag_(tag) {
    for (int32_t i = 0; i < COUNT; ++i) names_[i] = names[i];
  }

  // Selection
  int32_t GetSelected() const { return selected_; }
  void Select(int32_t index) { selected_ = index >= 0 && index < COUNT ? index : -1; }
  const char *NameOf(int32_t index) const { return index >= 0 && index < COUNT ? names_[index] : nullptr; }
  template <int32_t I>
  auto &Get() {
    return std::get<I>(alternatives_);
  }
  template <int32_t I>
  const auto &Get() const {
    return std::get<I>(alternatives_);
  }

  // Property-sheet form
  void LoadPs(const psSECTION &section) {
    if (section.IsNull()) return;
    if (!ApplyType(section.Find("__type"))) return;
    psSECTION own;
    if (selected_ < 0 || !section.Find(names_[selected_]).GetSection(own)) return;
    Visit(selected_, [&](auto &alt) { alt.LoadPs(own); });
  }
  void SavePs(psSECTION &out) const {
    out = psSECTION();
    out.Create();
    if (selected_ < 0) return;
    out.SetKeyValue("__type", psMakeStringValue(LocalType().CStr()));
    psSECTION own;
    Visit(selected_, [&](const auto &alt) { alt.SavePs(own); });
    if (own.IsNull()) own.Create();
    out.SetKeyValue(names_[selected_], psVALUE::FromSection(own));
  }

  // JSON form
  void LoadJson(const dsJSON &value) {
    if (value.IsNull() || value.GetKind() != dsJSON_OBJECT) return;
    dsJSON type = value.Get("__type");
    if (!type.IsNull() && type.GetKind() != dsJSON_NULL) {
      if (type.GetKind() != dsJSON_STRING || !SelectLocal(type.GetString().CStr())) return;
    }
    if (selected_ < 0) return;
    dsJSON own = value.Get(names_[selected_]);
    Visit(selected_, [&](auto &alt) { alt.LoadJson(own); });
  }
  void SaveJson(dsJSON &value) const {
    value = dsJSON::MakeObject();
    if (selected_ < 0) return;
    value.Set("__type", dsJSON::MakeString(LocalType().CStr()));
    dsJSON own;
    Visit(selected_, [&](const auto &alt) { alt.SaveJson(own); });
    value.Set(names_[selected_], own);
  }

  // Binary form
  bool ReadBin(apSTREAM &stream) {
    uint32_t tag = 0;
    int32_t index = -1;
    apStreamRead(tag, &stream);
    if (stream.HasError() || tag != tag_) return false;
    apStreamRead(index, &stream);
    if (stream.HasError()) return false;
    if (index == -1) {
      selected_ = -1;
      return true;
    }
    if (index < 0 || index >= COUNT) {
      apLOG(apLOG_LEVEL_ERROR, "game/desc", "Variant alternative %d is outside its %d alternatives", index, COUNT);
      stream.SetErrorFlags(apSTREAM_ERR_EOF);
      return false;
    }
    bool ok = false;
    Visit(index, [&](auto &alt) { ok = alt.ReadBin(stream); });
    if (ok) selected_ = index;
    return ok;
  }
  void WriteBin(apSTREAM &stream) const {
    apStreamWrite(tag_, &stream);
    apStreamWrite(selected_, &stream);
    Visit(selected_, [&](const auto &alt) { alt.WriteBin(stream); });
  }

private:
  dsSTRING LocalType() const { return dsSTRING("local__") + names_[selected_]; }

  bool SelectLocal(const char *text) {
    static const char kPrefix[] = "local__";
    if (std::strncmp(text, kPrefix, sizeof(kPrefix) - 1) != 0) return false;
    for (int32_t i = 0; i < COUNT; ++i) {
      if (std::strcmp(text + sizeof(kPrefix) - 1, names_[i]) == 0) {
        selected_ = i;
        return true;
      }
    }
    return false;
  }

  // False when a "__type" is given that names no alternative.
  bool ApplyType(const psVALUE &type) {
    if (type.IsEmpty()) return true;
    dsSTRING text;
    return type.GetString(text) && SelectLocal(text.CStr());
  }

  template <class F>
  void Visit(int32_t index, F &&f) {
    VisitAt(index, f, std::index_sequence_for<ALTS...>{});
  }
  template <class F>
  void Visit(int32_t index, F &&f) const {
    VisitAt(index, f, std::index_sequence_for<ALTS...>{});
  }
  template <class F, size_t... I>
  void VisitAt(int32_t index, F &f, std::index_sequence<I...>) {
    ((static_cast<int32_t>(I) == index ? (f(std::get<I>(alternatives_)), 0) : 0), ...);
  }
  template <class F, size_t... I>
  void VisitAt(int32_t index, F &f, std::index_sequence<I...>) const {
    ((static_cast<int32_t>(I) == index ? (f(std::get<I>(alternatives_)), 0) : 0), ...);
  }

  const char *names_[sizeof...(ALTS)];
  uint32_t tag_;
  int32_t selected_ = -1;
  std::tuple<ALTS...> alternatives_;
};
