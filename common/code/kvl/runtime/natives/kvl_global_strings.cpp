// Global natives of text: length, search, substrings, replacing, trimming,
// letter case (ASCII and by locale), single characters, tokenizing, and the
// two path helpers PathName and GetFileBaseName.
#include <cstdint>

#include "common/ap/os/ap_os_text.h"
#include "common/ap/paths/ap_path.h"
#include "common/ds/ds_string_split.h"
#include "kvl/runtime/kvl_array.h"
#include "kvl/runtime/natives/kvl_global_natives.h"
#include "kvl/runtime/natives/kvl_native_args.h"

using namespace kvlNativeArgs;

namespace {

typedef dsSTRING (*STRING_OP)(const dsSTRING &text);

template <STRING_OP F>
bool StringToString(kvlCONTEXT *context, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (CountMismatch(context, argc, 1)) return true;
  kvlClearNativeError();
  result->SetString(F(String(args[0])));
  return PendingError();
}

dsSTRING Trimmed(const dsSTRING &text) { return text.GetTrimmed(); }

dsSTRING Upper(const dsSTRING &text) {
  dsSTRING out;
  text.GetUpper(out);  // bytes from 128 on are left alone
  return out;
}

dsSTRING Lower(const dsSTRING &text) {
  dsSTRING out;
  text.GetLower(out);
  return out;
}

// Through UTF-16 and the OS layer's case mapping; text that is not valid
// UTF-8 gives the empty string, without an error.
dsSTRING MapCaseUtf8(const dsSTRING &text, int32_t upper) {
  if (text.Length() == 0) return dsSTRING();
  const dsWSTRING wide = dsUtf8ToWide(text.GetRef());
  const int32_t n = wide.Length();
  if (n == 0) return dsSTRING();
  dsWSTRING mapped;
  char16_t *buffer = mapped.Lock(n);
  const int32_t written = osMapStringCase(wide.CStr(), n, buffer, n, upper);
  buffer[written] = 0;
  mapped.Unlock();
  if (written != n) return dsSTRING();
  return dsWideToUtf8(mapped);
}

dsSTRING UpperUtf8(const dsSTRING &text) { return MapCaseUtf8(text, 1); }
dsSTRING LowerUtf8(const dsSTRING &text) { return MapCaseUtf8(text, 0); }

// Collects every piece between delimiters; the splitter hands over only
// non-empty ones, so adjacent delimiters leave nothing behind.
class TOKENS : public dsSTRING_SPLITTER {
public:
  TOKENS() { pieces = &list; }
  dsARRAY<dsSTRING> list;
};

}  // namespace

// ---------------------------------------------------------------------------
// Bodies
// ---------------------------------------------------------------------------

dsSTRING kvlPathName(const dsSTRING &text) {
  const int32_t bar = text.ReverseFind('|');
  if (bar < 0 || bar == text.Length() - 1) return text;
  dsSTRING out;
  text.SubStr(out, 0, bar + 1);
  return out;
}

dsSTRING kvlFileBaseName(const dsSTRING &path) {
  // The base name is never longer than the path, so this buffer always fits.
  dsSTRING out;
  char *buffer = out.Lock(path.Length());
  if (!dsPathGetBaseName(path.GetRef(), buffer, size_t(path.Length()) + 1)) buffer[0] = 0;
  out.Unlock();
  return out;
}

// ---------------------------------------------------------------------------
// Thunks
// ---------------------------------------------------------------------------

bool kvlNativeGetStringLength(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (CountMismatch(context, argc, 1)) return true;
  kvlClearNativeError();
  result->SetInt(String(args[0]).Length());
  return PendingError();
}

bool kvlNativeHasSubstring(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (CountMismatch(context, argc, 2)) return true;
  kvlClearNativeError();
  result->SetBool(String(args[0]).Find(String(args[1]).GetRef(), 0) != -1);
  return PendingError();
}

bool kvlNativeFindSubstring(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (CountMismatch(context, argc, 2)) return true;
  kvlClearNativeError();
  result->SetInt(String(args[0]).Find(String(args[1]).GetRef(), 0));
  return PendingError();
}

bool kvlNativeGetSubstring(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (CountMismatch(context, argc, 3)) return true;
  kvlClearNativeError();
  const dsSTRING &text = String(args[0]);
  const int32_t start = Int(args[1]);
  const int32_t count = Int(args[2]);
  dsSTRING out;
  // The copy starts at start without looking: a start outside the text or a
  // count below -1 is refused here rather than read past the text.
  if (start < 0 || start > text.Length() || count < -1)
    kvlReportRuntimeErrorF("Attempt to get substring (%d, %d) of string \"%s\"", start, count, text.CStr());
  else
    text.SubStr(out, start, count);
  result->SetString(static_cast<dsSTRING &&>(out));
  return PendingError();
}

bool kvlNativeReplaceString(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (CountMismatch(context, argc, 3)) return true;
  kvlClearNativeError();
  dsSTRING out = String(args[0]);
  out.Replace(String(args[1]).GetRef(), String(args[2]).CStr());
  result->SetString(static_cast<dsSTRING &&>(out));
  return PendingError();
}

bool kvlNativeStringTrim(kvlCONTEXT *c, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  return StringToString<Trimmed>(c, argc, args, result);
}
bool kvlNativeStringToUpperCase(kvlCONTEXT *c, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  return StringToString<Upper>(c, argc, args, result);
}
bool kvlNativeStringToLowerCase(kvlCONTEXT *c, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  return StringToString<Lower>(c, argc, args, result);
}
bool kvlNativeStringToUpperCaseUTF8(kvlCONTEXT *c, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  return StringToString<UpperUtf8>(c, argc, args, result);
}
bool kvlNativeStringToLowerCaseUTF8(kvlCONTEXT *c, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  return StringToString<LowerUtf8>(c, argc, args, result);
}

bool kvlNativeStringGetElement(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (CountMismatch(context, argc, 2)) return true;
  kvlClearNativeError();
  const dsSTRING &text = String(args[0]);
  const int32_t index = Int(args[1]);
  dsSTRING out;
  if (index < 0 || index >= text.Length())
    kvlReportRuntimeErrorF("Attempt to get wrong id (%d) for string \"%s\"", index, text.CStr());
  else
    out = dsSTRING(dsSTRING_REF(text.CStr() + index, 1));
  result->SetString(static_cast<dsSTRING &&>(out));
  return PendingError();
}

bool kvlNativeStringSetElement(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (CountMismatch(context, argc, 3)) return true;
  kvlClearNativeError();
  const dsSTRING &text = String(args[0]);
  const int32_t index = Int(args[1]);
  const dsSTRING &ch = String(args[2]);
  dsSTRING out;
  if (index < 0 || index >= text.Length()) {
    kvlReportRuntimeErrorF("Attempt to set wrong id (%d) for string \"%s\"", index, text.CStr());
  } else if (ch.Length() != 1) {
    kvlReportRuntimeErrorF("Attempt to set wrong value \"%s\" for string \"%s\"", ch.CStr(), text.CStr());
    out = text;
  } else {
    out = dsSTRING(dsSTRING_REF(text.CStr(), index));
    out += ch;
    out += dsSTRING_REF(text.CStr() + index + 1, text.Length() - index - 1);
  }
  result->SetString(static_cast<dsSTRING &&>(out));
  return PendingError();
}

bool kvlNativeStringTokenize(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (CountMismatch(context, argc, 2)) return true;
  kvlClearNativeError();
  TOKENS tokens;
  String(args[0]).GetRef().Split(String(args[1]).CStr(), tokens);
  kvlTYPE_INFO stringType;
  stringType.InitString();
  kvlOBJ_REF list = kvlArrayCreateOfType(stringType);
  if (kvlARRAY *array = kvlArrayFromRef(list)) {
    for (dsSTRING &piece : tokens.list) {
      piece.Trim();  // a piece of white space only stays, as an empty string
      kvlVAL v;
      v.SetString(static_cast<dsSTRING &&>(piece));
      array->PushBack(v);
    }
  }
  result->SetObjRef(list);
  return PendingError();
}

bool kvlNativePathName(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (CountMismatch(context, argc, 1)) return true;
  kvlClearNativeError();
  result->SetString(kvlPathName(String(args[0])));
  return PendingError();
}

bool kvlNativeGetFileBaseName(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (CountMismatch(context, argc, 1)) return true;
  kvlClearNativeError();
  result->SetString(kvlFileBaseName(String(args[0])));
  return PendingError();
}
