// The string-table natives of the engine script library.
#include "gs/kvl/gs_kvl_lib_language.h"

#include <iterator>

#include "common/ap/log/ap_log.h"
#include "gs/kvl/gs_kvl_lib.h"
#include "gs/strings/gs_strings.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_runtime.h"

namespace {

const char *Text(const kvlVAL &value) { return value.GetTag() == kvlVAL_STRING ? value.GetString().CStr() : ""; }

// (string language) -> bool: true when the table loaded the language.
bool SetLanguage(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (argc != 1) return context->ReportArgCountMismatch(argc, 1);
  kvlClearNativeError();
  result->SetBool(gsStringsSetLanguage(Text(args[0])) == 0);
  return kvlGetNativeError().code != 0;
}

// (string key) -> string: the key's text, narrowed; empty for an unknown key.
bool TextOfKey(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (argc != 1) return context->ReportArgCountMismatch(argc, 1);
  kvlClearNativeError();
  dsSTRING narrow;
  gsStringsToNarrowString(gsStringsGetText(gsStringsFindId(Text(args[0]))), narrow, '?');
  result->SetString(narrow.CStr());
  return kvlGetNativeError().code != 0;
}

const gsKVL_NATIVE kNatives[] = {
    {0x6f609989, SetLanguage, 1, "b:s"},
    {0x8b73b6cc, TextOfKey, 1, "s:s"},
};

}  // namespace

bool gsKvlLanguageInit() {
  if (!kvlGetSystem()) {
    apLOG(apLOG_LEVEL_ERROR, "kvl", "the string-table natives can't be bound: the script system is not running");
    return false;
  }
  gsKvlBindGlobals(kNatives, int32_t(std::size(kNatives)));
  return true;
}

void gsKvlLanguageDone() { gsKvlUnbindGlobals(kNatives, int32_t(std::size(kNatives))); }
