// Writing and reading hashed string fields.
#include "common/ds/ds_bit_serialization/ds_hashed_string_pack.h"

#include <cstdio>

namespace {

constexpr const char *kSource = "common/code/network/galvor_wire/galvor/repeater/galvor_hashed_string_pack";

constexpr dsBIT_STREAM_LABEL kUseDbgStrings{dsHASHED_STRING_BUILDER_CT{dsSTRING_HASHER_CT::Calc("use_dbg_strings")}};
constexpr dsBIT_STREAM_LABEL kHash{dsHASHED_STRING_BUILDER_CT{dsSTRING_HASHER_CT::Calc("hash")}};
constexpr dsBIT_STREAM_LABEL kLen{dsHASHED_STRING_BUILDER_CT{dsSTRING_HASHER_CT::Calc("len")}, dsBIT_DATA_TYPE::DBG};
constexpr dsBIT_STREAM_LABEL kStr{dsHASHED_STRING_BUILDER_CT{dsSTRING_HASHER_CT::Calc("str")}, dsBIT_DATA_TYPE::DBG};

constexpr dsBIT_STREAM_LABEL kSize{dsHASHED_STRING_BUILDER_CT{dsSTRING_HASHER_CT::Calc("size")}};

bool g_useDebugStrings = false;

}  // namespace

void netGalvorSetUseDebugStrings(bool on) { g_useDebugStrings = on; }
bool netGalvorUseDebugStrings() { return g_useDebugStrings; }

bool netGalvorPack(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, const dsHASHED_STRING &value) {
  const bool debug = g_useDebugStrings;
  if (!dsWriteBool(kUseDbgStrings, stream, debug)) {
    stream.FailWriteCheck(debug ? "dsWriteBool(dsBIT_STREAM_LABEL(dsHASHED_STRING_BUILDER_CT { "
                                  "dsINTEGRAL_CONSTANT<DWORD, dsSTRING_HASHER_CT::Calc(\"use_dbg_strings\")>::VALUE } "
                                  "),stream, true)"
                                : "dsWriteBool(dsBIT_STREAM_LABEL(dsHASHED_STRING_BUILDER_CT { "
                                  "dsINTEGRAL_CONSTANT<DWORD, dsSTRING_HASHER_CT::Calc(\"use_dbg_strings\")>::VALUE } "
                                  "),stream, false)",
                          kSource, debug ? 91 : 103);
    return false;
  }
  if (!impl::WriteLabel(label, stream, 8))
    stream.FailWriteCheck("!::impl::WriteLabel(label, *this)", dsBIT_STREAM_SOURCE, 1125);
  if (stream.IsError()) return false;
  if (!dsWriteNumber(kHash, stream, 32, value.Value())) {
    stream.FailWriteCheck("dsWriteNumber(dsBIT_STREAM_LABEL(dsHASHED_STRING_BUILDER_CT { dsINTEGRAL_CONSTANT<DWORD, "
                          "dsSTRING_HASHER_CT::Calc(\"hash\")>::VALUE } ),stream, DWORD(val.Value()))",
                          kSource, debug ? 99 : 105);
    return false;
  }
  if (debug) {
    char text[16];
    snprintf(text, sizeof(text), "0x%08x", value.Value());
    const uint8_t len = 11;  // ten characters and the zero byte
    if (!dsWriteNumber(kLen, stream, 8, len)) {
      stream.FailWriteCheck("dsWriteNumber(dsBIT_STREAM_LABEL(dsHASHED_STRING_BUILDER_CT { dsINTEGRAL_CONSTANT<DWORD, "
                            "dsSTRING_HASHER_CT::Calc(\"len\")>::VALUE },dsBIT_DATA_TYPE::DBG), stream, BYTE(len))",
                            kSource, 100);
      return false;
    }
    // The text is a courtesy for humans reading captures; its result does not
    // decide the field's (a failure still leaves the stream's error set).
    dsWriteData(kStr, stream, text, dsBytes2Bits(len));
  }
  return true;
}

bool netGalvorUnpack(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, dsHASHED_STRING &out) {
  bool isDebugStrings = false;
  if (!dsReadBool(kUseDbgStrings, stream, isDebugStrings)) {
    stream.FailReadCheck("dsReadBool(dsBIT_STREAM_LABEL(dsHASHED_STRING_BUILDER_CT { dsINTEGRAL_CONSTANT<DWORD, "
                         "dsSTRING_HASHER_CT::Calc(\"use_dbg_strings\")>::VALUE } ),stream, isDebugStrings)",
                         kSource, 113);
    return false;
  }
  if (!impl::ReadLabel(label, stream, 8))
    stream.FailReadCheck("!::impl::ReadLabel(label, *this)", dsBIT_STREAM_SOURCE, 1315);
  if (stream.IsError()) return false;

  static constexpr const char *kReadHash =
      "dsReadNumber(dsBIT_STREAM_LABEL(dsHASHED_STRING_BUILDER_CT { dsINTEGRAL_CONSTANT<DWORD, "
      "dsSTRING_HASHER_CT::Calc(\"hash\")>::VALUE } ),stream, hash)";
  uint32_t hash = 0;
  if (!isDebugStrings) {
    const bool ok = dsReadNumber(kHash, stream, 32, hash);
    out = dsHASHED_STRING(hash);
    if (!ok) stream.FailReadCheck(kReadHash, kSource, 132);
    return ok;
  }
  if (!dsReadNumber(kHash, stream, 32, hash)) {
    stream.FailReadCheck(kReadHash, kSource, 119);
    return false;
  }
  uint8_t len = 0;
  if (!dsReadNumber(kLen, stream, 8, len)) {
    stream.FailReadCheck("dsReadNumber(dsBIT_STREAM_LABEL(dsHASHED_STRING_BUILDER_CT { dsINTEGRAL_CONSTANT<DWORD, "
                         "dsSTRING_HASHER_CT::Calc(\"len\")>::VALUE },dsBIT_DATA_TYPE::DBG), stream, len)",
                         kSource, 122);
    return false;
  }
  char text[260] = {};  // len is at most 255, so the text always fits
  if (!dsReadData(kStr, stream, text, dsBytes2Bits(len))) {
    stream.FailReadCheck("dsReadData(dsBIT_STREAM_LABEL(dsHASHED_STRING_BUILDER_CT { dsINTEGRAL_CONSTANT<DWORD, "
                         "dsSTRING_HASHER_CT::Calc(\"str\")>::VALUE },dsBIT_DATA_TYPE::DBG), stream, (BYTE "
                         "*)str.Lock(), dsBytes2Bits(len))",
                         kSource, 126);
    return false;
  }
  out = dsHASHED_STRING(hash);
  return true;
}

bool netGalvorPack(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, const dsARRAY<dsHASHED_STRING> &values) {
  if (values.Length() > 0xFFFF) {
    stream.FailWriteCheck("val.Length() <= 0xFFFF", kSource, 45);
    return false;
  }
  const uint16_t size = uint16_t(values.Length());
  if (!dsWriteData(kSize, stream, &size, 16)) {
    stream.FailWriteCheck("dsWriteValue(dsBIT_STREAM_LABEL(dsHASHED_STRING_BUILDER_CT { dsINTEGRAL_CONSTANT<DWORD, "
                          "dsSTRING_HASHER_CT::Calc(\"size\")>::VALUE } ),stream, WORD(val.Length()))",
                          kSource, 45);
    return false;
  }
  for (int32_t i = 0; i < values.Length(); ++i) {
    if (!netGalvorPack(label, stream, values[i])) {
      stream.FailWriteCheck("netGalvorPack(label, stream, val[i])", kSource, 47);
      return false;
    }
  }
  return true;
}

bool netGalvorUnpack(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, dsARRAY<dsHASHED_STRING> &out) {
  uint16_t size = 0;
  if (!dsReadData(kSize, stream, &size, 16)) {
    stream.FailReadCheck("dsReadValue(dsBIT_STREAM_LABEL(dsHASHED_STRING_BUILDER_CT { dsINTEGRAL_CONSTANT<DWORD, "
                         "dsSTRING_HASHER_CT::Calc(\"size\")>::VALUE } ),stream, size)",
                         kSource, 34);
    return false;
  }
  out.Resize(size);
  for (int32_t i = 0; i < out.Length(); ++i) {
    if (!netGalvorUnpack(label, stream, out[i])) {
      stream.FailReadCheck("netGalvorUnpack(label, stream, out[i])", kSource, 37);
      return false;
    }
  }
  return true;
}
