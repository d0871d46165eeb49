// Collection writers and small converters of descriptions.
#include "engine/resources/desc/convert/ds_desc_collections.h"

#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_value.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_stream_bits.h"

void dsJsonFromNamedDescs(const dsARRAY<dsNAMED_DESC> &entries, dsJSON &out) {
  out = dsJSON::MakeObject();
  for (const dsNAMED_DESC &e : entries) {
    if (!e.desc) continue;
    dsJSON value;
    e.desc->SaveJson(value);
    if (value.IsNull()) continue;
    out.Set(e.name.CStr(), value);
  }
}

void dsJsonFromStrings(const dsARRAY<dsSTRING> &strings, dsJSON &out) {
  out = dsJSON::MakeArray();
  for (const dsSTRING &s : strings) out.Append(dsJSON::MakeString(s.CStr()));
}

void psSectionFromNamedDescs(const dsARRAY<dsNAMED_DESC> &entries, psVALUE &out) {
  psSECTION section;
  for (const dsNAMED_DESC &e : entries) {
    if (!e.desc) continue;
    if (section.IsNull()) section.Create();
    psSECTION own;
    e.desc->SavePs(own);
    // A later entry of the same name wins, as in the JSON form.
    section.SetKeyValue(e.name.CStr(), psVALUE::FromSection(own), psSTORE_REPLACE);
  }
  out = psVALUE::FromSection(section);
}

void psValueFromDesc(const dsDESC *desc, psVALUE &out) {
  if (!desc) {
    out.Reset();
    return;
  }
  psSECTION own;
  desc->SavePs(own);
  out = psVALUE::FromSection(own);
}

void dsStreamFlags2(apSTREAM &stream, uint32_t &flags, bool write) {
  apSTREAM_BITS bits(&stream, write);
  if (write) {
    bits.WriteBool((flags & 1u) != 0);
    bits.WriteBool((flags & 2u) != 0);
    bits.Flush();
    return;
  }
  flags = bits.ReadBool() ? flags | 1u : flags & ~1u;
  flags = bits.ReadBool() ? flags | 2u : flags & ~2u;
}

void dsStrIdFromJsonText(dsJSON_KEY &out, const dsJSON &value) {
  out.kind = 1;
  dsSTRING text;
  dsJSON::Dump(value, text, false, 0);
  out.id = dsStrIdFromCStr(text.CStr());
}
