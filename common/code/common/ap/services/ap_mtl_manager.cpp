// The material manager's entry table, variants and parameter records.
#include "common/ap/services/ap_mtl_manager.h"

#include <cstring>

#include "common/ap/log/ap_log.h"

namespace {

uint8_t ColorByte(float c) {
  const float v = c < 0 ? 0 : (c > 1 ? 1 : c);
  return uint8_t(v * 255.0f + 0.5f);
}

dsSTRID Id(const char *text) { return dsStrIdFromCStr(text ? text : ""); }

}  // namespace

void mtlFillLayerBlock(mtlLAYER_BLOCK &block, const mtlPARAM_RECORD &record) {
  for (int i = 0; i < 4; ++i) {
    block.color[i] = ColorByte(record.color[i]);
    block.scalars[i] = record.scalars[i];
  }
}

uint32_t mtlVariantHash(const char *variantName) {
  const char *name = (variantName && variantName[0]) ? variantName : "default";
  return apLogCrc32(0, name, std::strlen(name));
}

mtlMTL_MNG &mtlMTL_MNG::Get() {
  static mtlMTL_MNG *manager = new mtlMTL_MNG;  // lives for the process
  return *manager;
}

void mtlMTL_MNG::AddVariant(const char *material, uint32_t variantHash) {
  m_variants.Add(VARIANT{Id(material), variantHash});
}

void mtlMTL_MNG::SetDefinition(const char *material, const char *third, int32_t paramIndex) {
  m_definitions.Add(DEFINITION{Id(material), Id(third), paramIndex});
}

int32_t mtlMTL_MNG::AddParamRecord(const mtlPARAM_RECORD &record) {
  m_params.Add(record);
  return m_params.Length() - 1;
}

int32_t mtlMTL_MNG::FindOrAdd(const char *materialText, const char *variantText, const char *thirdText,
                              uint32_t hash, const char *fourthText) {
  const dsSTRID material = Id(materialText), third = Id(thirdText), fourth = Id(fourthText);
  dsSTRID variant = Id(variantText);
  bool known = false;
  for (const VARIANT &v : m_variants) known = known || (v.material == material && v.hash == hash);
  if (!known) {
    // A material without this variant is keyed under its default variant.
    variant = Id("default");
    hash = mtlVariantHash("default");
  }
  for (int32_t i = 0; i < m_entries.Length(); ++i) {
    const mtlENTRY &e = m_entries[i];
    if (e.material == material && e.third == third && e.fourth == fourth && e.variantHash == hash) return i;
  }
  int32_t paramIndex = -1;
  for (const DEFINITION &d : m_definitions)
    if (d.material == material && d.third == third) paramIndex = d.paramIndex;
  m_entries.Add(mtlENTRY{material, variant, third, fourth, hash, paramIndex});
  return m_entries.Length() - 1;
}

int32_t mtlMTL_MNG::FindOrAddByName(const char *material, const char *variant, const char *third,
                                    const char *fourth) {
  return FindOrAdd(material, variant, third, mtlVariantHash(variant), fourth);
}

const mtlENTRY *mtlMTL_MNG::GetEntry(int32_t reference) const {
  if (reference == -1) return nullptr;
  const int32_t index = reference & 0xFFFFFF;
  return index < m_entries.Length() ? &m_entries[index] : nullptr;
}

const mtlPARAM_RECORD *mtlMTL_MNG::GetParamRecord(int32_t index) const {
  return index >= 0 && index < m_params.Length() ? &m_params[index] : nullptr;
}

dsSTRING mtlMTL_MNG::EntryName(int32_t reference) const {
  const mtlENTRY *e = GetEntry(reference);
  if (!e) return dsSTRING();
  return dsSTRING::Format("%s_%s_%08X_%s", e->material.CStr(), e->variant.CStr(), e->variantHash, e->fourth.CStr());
}

void mtlMTL_MNG::Reset() {
  m_entries.Clear();
  m_variants.Clear();
  m_definitions.Clear();
  m_params.Clear();
}
