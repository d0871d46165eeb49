// Bind-time signature checks of natives from their signature texts.
#include "kvl/runtime/natives/kvl_native_sig.h"

#include <cstring>

#include "common/ds/ds_name_hash.h"
#include "kvl/runtime/kvl_type_info.h"
#include "kvl/runtime/kvl_reflection.h"

namespace {

bool IsClassNamed(const kvlTYPE_INFO &type, uint32_t classHash) {
  return type.GetKind() == kvlTYPE_CLASS && kvlNameHash(type.GetName().CStr()) == classHash;
}

bool Accepts(char letter, const kvlTYPE_INFO &type) {
  const int32_t kind = type.GetKind();
  switch (letter) {
    case 'i': return kind == kvlTYPE_INT || kind == kvlTYPE_ENUM;
    case 'f': return kind == kvlTYPE_FLOAT;
    case 'b': return kind == kvlTYPE_BOOL;
    case 's':
    case 'n': return kind == kvlTYPE_STRING;
    case 'o': return kind == kvlTYPE_CLASS || kind == kvlTYPE_DELEGATE;
    case 'a': return kind == kvlTYPE_CLASS;
    case 'x': return kind == kvlTYPE_VARIANT;
    case 'v': return kind == kvlTYPE_VOID;
    case 'T': return IsClassNamed(type, kvlREFL_TYPE_INFO_HASH);
    case 'F': return IsClassNamed(type, kvlREFL_FIELD_INFO_HASH);
    case 'I': return IsClassNamed(type, kvlREFL_FIELD_ITERATOR_HASH);
    default: return false;
  }
}

const char *NativeName(char letter, bool argument) {
  switch (letter) {
    case 'i': return "int";
    case 'f': return "float";
    case 'b': return "bool";
    case 's': return argument ? "dsSTRING_REF" : "dsSTRING";
    case 'n': return "dsSTRID";
    case 'o':
    case 'a': return "kvlOBJ_REF";
    case 'x': return "kvlVAL";
    case 'v': return "void";
    case 'T': return "kvlOBJ<kvlREFL_TYPE_INFO>";
    case 'F': return "kvlOBJ<kvlFIELD_INFO>";
    case 'I': return "kvlOBJ<kvlFIELD_ITERATOR>";
    default: return "?";
  }
}

}  // namespace

bool kvlCheckNativeSignature(kvlFUNC_SIGNATURE &function, const char *signature) {
  const char *colon = std::strchr(signature, ':');
  const char *argLetters = colon ? colon + 1 : "";
  const int32_t argc = int32_t(std::strlen(argLetters));
  if (function.CheckArgCount(argc)) return true;
  const kvlFUNC_DECL *decl = function.GetDecl();
  const kvlSIGNATURE *declared = decl ? decl->signature : nullptr;
  // A declaration without a signature takes nothing and returns nothing.
  kvlTYPE_INFO none;
  none.InitVoid();
  const kvlTYPE_INFO &result = declared ? declared->GetReturnType() : none;
  if (!Accepts(signature[0], result)) return function.CheckReturnType(NativeName(signature[0], false));
  for (int32_t i = 0; i < argc; ++i) {
    const bool has = declared && i < declared->GetParamCount();
    if (!has || !Accepts(argLetters[i], declared->GetParam(i)))
      return function.CheckArgType(i, NativeName(argLetters[i], true));
  }
  return false;
}
