// Math and string global natives of the script library.
#include "kvl/runtime/kvl_builtin_natives.h"

#include <cmath>
#include <cstring>
#include <string>

#include "common/ds/ds_name_hash.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_member.h"
#include "kvl/runtime/kvl_system.h"
#include "kvl/runtime/kvl_value.h"
#include "kvl/runtime/text/kvl_string_helpers.h"

namespace {

// ---------------------------------------------------------------------------
// Signature checks: 'f' float, 'i' int, 'b' bool, 's' string, 'o' object.
// True (recorded on the function) when the declaration differs.
// ---------------------------------------------------------------------------

bool KindMatches(const kvlTYPE_INFO &type, char code) {
  switch (code) {
    case 'f': return type.GetKind() == kvlTYPE_FLOAT;
    case 'i': return type.GetKind() == kvlTYPE_INT;
    case 'b': return type.GetKind() == kvlTYPE_BOOL;
    case 's': return type.GetKind() == kvlTYPE_STRING;
    case 'o': return type.GetKind() == kvlTYPE_CLASS;
    default: return true;
  }
}

const char *TypeName(char code) {
  switch (code) {
    case 'f': return "float";
    case 'i': return "int";
    case 'b': return "bool";
    case 's': return "string";
    default: return "object";
  }
}

bool CheckShape(kvlFUNC_SIGNATURE &function, const char *shape) {
  // shape: the result, then the parameters ("f:ff").
  const char *params = shape + 2;
  const int32_t count = int32_t(std::strlen(params));
  if (function.CheckArgCount(count)) return true;
  const kvlFUNC_DECL *decl = function.GetDecl();
  if (!decl || !decl->signature) return false;
  for (int32_t i = 0; i < count; ++i)
    if (!KindMatches(decl->signature->GetParam(i), params[i])) return function.CheckArgType(i, TypeName(params[i]));
  if (!KindMatches(decl->signature->GetReturnType(), shape[0])) return function.CheckReturnType(TypeName(shape[0]));
  return false;
}

template <char R, char... A>
bool Check(kvlFUNC_SIGNATURE &function) {
  static const char shape[] = {R, ':', A..., '\0'};
  return CheckShape(function, shape);
}

// ---------------------------------------------------------------------------
// Argument reads
// ---------------------------------------------------------------------------

bool Num(const kvlVAL &v, float &out) {
  if (v.GetTag() == kvlVAL_FLOAT) out = v.GetFloat();
  else if (v.GetTag() == kvlVAL_INT) out = float(v.GetInt());
  else return kvlReportRuntimeError("expected a number");
  return false;
}
bool IntOf(const kvlVAL &v, int32_t &out) {
  if (v.GetTag() != kvlVAL_INT) return kvlReportRuntimeError("expected an int");
  out = v.GetInt();
  return false;
}
bool StrOf(const kvlVAL &v, const dsSTRING *&out) {
  if (v.GetTag() != kvlVAL_STRING) return kvlReportRuntimeError("expected a string");
  out = &v.GetString();
  return false;
}

#define PROLOGUE(n)                                                      \
  if (argc != (n)) return context->ReportArgCountMismatch(argc, (n));   \
  kvlClearNativeError();

template <float (*F)(float)>
bool Float1(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  PROLOGUE(1)
  float a = 0;
  r->SetFloat(0.0f);
  if (Num(args[0], a)) return true;
  r->SetFloat(F(a));
  return false;
}

template <float (*F)(float, float)>
bool Float2(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  PROLOGUE(2)
  float a = 0, b = 0;
  r->SetFloat(0.0f);
  if (Num(args[0], a) || Num(args[1], b)) return true;
  r->SetFloat(F(a, b));
  return false;
}

template <int32_t (*F)(int32_t, int32_t)>
bool Int2(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  PROLOGUE(2)
  int32_t a = 0, b = 0;
  r->SetInt(0);
  if (IntOf(args[0], a) || IntOf(args[1], b)) return true;
  r->SetInt(F(a, b));
  return false;
}

constexpr float kPi = 3.14159265358979323846f;
float Abs(float a) { return std::fabs(a); }
// Inputs outside the domain are clamped into it rather than giving NaN.
float ACos(float a) { return std::acos(a < -1 ? -1 : a > 1 ? 1 : a); }
float ASin(float a) { return std::asin(a < -1 ? -1 : a > 1 ? 1 : a); }
float ATan(float a) { return std::atan(a); }
float ATan2(float y, float x) { return std::atan2(y, x); }
float Cos(float a) { return std::cos(a); }
float Sin(float a) { return std::sin(a); }
float Tan(float a) { return std::tan(a); }
float Deg2Rad(float a) { return a * (kPi / 180.0f); }
float Rad2Deg(float a) { return a * (180.0f / kPi); }
float Frac(float a) { return a - std::trunc(a); }
float IntPart(float a) { return std::trunc(a); }
float Sign(float a) { return a > 0 ? 1.0f : a < 0 ? -1.0f : 0.0f; }
float Sqrt(float a) { return a > 0 ? std::sqrt(a) : 0.0f; }
float MaxF(float a, float b) { return a > b ? a : b; }
float MinF(float a, float b) { return a < b ? a : b; }
float Pow(float a, float b) { return std::pow(a, b); }
// Rounds to a multiple of step (to a whole number for a step of 0 or less).
float Round(float v, float step) { return step > 0 ? std::round(v / step) * step : std::round(v); }
int32_t MaxI(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t MinI(int32_t a, int32_t b) { return a < b ? a : b; }

bool AbsInt(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  PROLOGUE(1)
  int32_t a = 0;
  r->SetInt(0);
  if (IntOf(args[0], a)) return true;
  r->SetInt(a == INT32_MIN ? INT32_MAX : (a < 0 ? -a : a));
  return false;
}

bool SignInt(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  PROLOGUE(1)
  int32_t a = 0;
  r->SetInt(0);
  if (IntOf(args[0], a)) return true;
  r->SetInt(a > 0 ? 1 : a < 0 ? -1 : 0);
  return false;
}

bool ClampFloat(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  PROLOGUE(3)
  float v = 0, lo = 0, hi = 0;
  r->SetFloat(0.0f);
  if (Num(args[0], v) || Num(args[1], lo) || Num(args[2], hi)) return true;
  r->SetFloat(v < lo ? lo : v > hi ? hi : v);
  return false;
}

bool ClampInt(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  PROLOGUE(3)
  int32_t v = 0, lo = 0, hi = 0;
  r->SetInt(0);
  if (IntOf(args[0], v) || IntOf(args[1], lo) || IntOf(args[2], hi)) return true;
  r->SetInt(v < lo ? lo : v > hi ? hi : v);
  return false;
}

// Maps v from [a0, a1] onto [b0, b1]; an empty source range gives b0.
bool RemapFloat(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  PROLOGUE(5)
  float v = 0, a0 = 0, a1 = 0, b0 = 0, b1 = 0;
  r->SetFloat(0.0f);
  if (Num(args[0], v) || Num(args[1], a0) || Num(args[2], a1) || Num(args[3], b0) || Num(args[4], b1)) return true;
  r->SetFloat(a1 == a0 ? b0 : b0 + (v - a0) * (b1 - b0) / (a1 - a0));
  return false;
}

bool GetStringLength(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  PROLOGUE(1)
  const dsSTRING *s = nullptr;
  r->SetInt(0);
  if (StrOf(args[0], s)) return true;
  r->SetInt(s->Length());
  return false;
}

// The byte index of the first occurrence at or after start, -1 when none.
bool FindSubstring(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  if (argc != 2 && argc != 3) return context->ReportArgCountMismatch(argc, 2);
  kvlClearNativeError();
  const dsSTRING *s = nullptr, *what = nullptr;
  int32_t start = 0;
  r->SetInt(-1);
  if (StrOf(args[0], s) || StrOf(args[1], what) || (argc == 3 && IntOf(args[2], start))) return true;
  if (start < 0 || start > s->Length()) return false;
  const char *found = std::strstr(s->CStr() + start, what->CStr());
  r->SetInt(found ? int32_t(found - s->CStr()) : -1);
  return false;
}

bool HasSubstring(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  PROLOGUE(2)
  const dsSTRING *s = nullptr, *what = nullptr;
  r->SetBool(false);
  if (StrOf(args[0], s) || StrOf(args[1], what)) return true;
  r->SetBool(std::strstr(s->CStr(), what->CStr()) != nullptr);
  return false;
}

// count bytes from start, cut to the text; a start outside it gives "".
bool GetSubstring(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  PROLOGUE(3)
  const dsSTRING *s = nullptr;
  int32_t start = 0, count = 0;
  r->SetString("");
  if (StrOf(args[0], s) || IntOf(args[1], start) || IntOf(args[2], count)) return true;
  if (start < 0 || start >= s->Length() || count <= 0) return false;
  if (count > s->Length() - start) count = s->Length() - start;
  r->SetString(dsSTRING(s->CStr() + start, count));
  return false;
}

bool ReplaceString(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  PROLOGUE(3)
  const dsSTRING *s = nullptr, *from = nullptr, *to = nullptr;
  r->SetString("");
  if (StrOf(args[0], s) || StrOf(args[1], from) || StrOf(args[2], to)) return true;
  std::string text(s->CStr(), size_t(s->Length()));
  if (from->Length() > 0)
    for (size_t at = text.find(from->CStr()); at != std::string::npos;
         at = text.find(from->CStr(), at + size_t(to->Length())))
      text.replace(at, size_t(from->Length()), to->CStr());
  r->SetString(text.c_str());
  return false;
}

bool StringTrim(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  PROLOGUE(1)
  const dsSTRING *s = nullptr;
  r->SetString("");
  if (StrOf(args[0], s)) return true;
  dsSTRING out;
  kvlStringTrimCopy(*s, out);
  r->SetString(static_cast<dsSTRING &&>(out));
  return false;
}

template <bool UPPER>
bool CaseMap(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  PROLOGUE(1)
  const dsSTRING *s = nullptr;
  r->SetString("");
  if (StrOf(args[0], s)) return true;
  dsSTRING out;
  kvlStringCaseMap(out, *s, UPPER);
  r->SetString(static_cast<dsSTRING &&>(out));
  return false;
}

bool HasObject(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  PROLOGUE(1)
  const dsSTRING *s = nullptr;
  r->SetBool(false);
  if (StrOf(args[0], s)) return true;
  kvlSYSTEM *system = kvlGetSystem();
  kvlOBJ_REF *found = system ? system->FindNamedObject(s->CStr()) : nullptr;
  r->SetBool(found && !found->IsNull());
  return false;
}

bool FindObject(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  PROLOGUE(1)
  const dsSTRING *s = nullptr;
  r->SetNullObj();
  if (StrOf(args[0], s)) return true;
  kvlSYSTEM *system = kvlGetSystem();
  if (kvlOBJ_REF *found = system ? system->FindNamedObject(s->CStr()) : nullptr) r->SetObjRef(*found);
  return false;
}

struct NATIVE {
  uint32_t hash;
  kvlNATIVE_THUNK thunk;
  kvlSIGNATURE_CHECKER checker;
};

const NATIVE kNatives[] = {
    {kvlNameHash("AbsFloat"), &Float1<Abs>, &Check<'f', 'f'>},
    {kvlNameHash("AbsInt"), &AbsInt, &Check<'i', 'i'>},
    {kvlNameHash("ACos"), &Float1<ACos>, &Check<'f', 'f'>},
    {kvlNameHash("ASin"), &Float1<ASin>, &Check<'f', 'f'>},
    {kvlNameHash("ATan"), &Float1<ATan>, &Check<'f', 'f'>},
    {kvlNameHash("ATan2"), &Float2<ATan2>, &Check<'f', 'f', 'f'>},
    {kvlNameHash("ClampFloat"), &ClampFloat, &Check<'f', 'f', 'f', 'f'>},
    {kvlNameHash("ClampInt"), &ClampInt, &Check<'i', 'i', 'i', 'i'>},
    {kvlNameHash("Cos"), &Float1<Cos>, &Check<'f', 'f'>},
    {kvlNameHash("Deg2Rad"), &Float1<Deg2Rad>, &Check<'f', 'f'>},
    {kvlNameHash("FindObject"), &FindObject, &Check<'o', 's'>},
    {kvlNameHash("FindSubstring"), &FindSubstring, nullptr},  // an optional start index
    {kvlNameHash("FracFloat"), &Float1<Frac>, &Check<'f', 'f'>},
    {kvlNameHash("GetStringLength"), &GetStringLength, &Check<'i', 's'>},
    {kvlNameHash("GetSubstring"), &GetSubstring, &Check<'s', 's', 'i', 'i'>},
    {kvlNameHash("HasObject"), &HasObject, &Check<'b', 's'>},
    {kvlNameHash("HasSubstring"), &HasSubstring, &Check<'b', 's', 's'>},
    {kvlNameHash("IntFloat"), &Float1<IntPart>, &Check<'f', 'f'>},
    {kvlNameHash("MaxFloat"), &Float2<MaxF>, &Check<'f', 'f', 'f'>},
    {kvlNameHash("MaxInt"), &Int2<MaxI>, &Check<'i', 'i', 'i'>},
    {kvlNameHash("MinFloat"), &Float2<MinF>, &Check<'f', 'f', 'f'>},
    {kvlNameHash("MinInt"), &Int2<MinI>, &Check<'i', 'i', 'i'>},
    {kvlNameHash("Pow"), &Float2<Pow>, &Check<'f', 'f', 'f'>},
    {kvlNameHash("Rad2Deg"), &Float1<Rad2Deg>, &Check<'f', 'f'>},
    {kvlNameHash("RemapFloat"), &RemapFloat, &Check<'f', 'f', 'f', 'f', 'f', 'f'>},
    {kvlNameHash("ReplaceString"), &ReplaceString, &Check<'s', 's', 's', 's'>},
    {kvlNameHash("RoundFloat"), &Float2<Round>, &Check<'f', 'f', 'f'>},
    {kvlNameHash("SignFloat"), &Float1<Sign>, &Check<'f', 'f'>},
    {kvlNameHash("SignInt"), &SignInt, &Check<'i', 'i'>},
    {kvlNameHash("Sin"), &Float1<Sin>, &Check<'f', 'f'>},
    {kvlNameHash("SqrtFloat"), &Float1<Sqrt>, &Check<'f', 'f'>},
    {kvlNameHash("StringTrim"), &StringTrim, &Check<'s', 's'>},
    {kvlNameHash("Tan"), &Float1<Tan>, &Check<'f', 'f'>},
    {kvlNameHash("StringToUpperCase"), &CaseMap<true>, &Check<'s', 's'>},
    {kvlNameHash("StringToLowerCase"), &CaseMap<false>, &Check<'s', 's'>},
    // The same mappings as script libraries declare them by key alone.
    {0xcf45068bu, &CaseMap<true>, &Check<'s', 's'>},
    {0x3a058eebu, &CaseMap<false>, &Check<'s', 's'>},
};

}  // namespace

void kvlRegisterBuiltinNatives(kvlSYSTEM &system) {
  for (const NATIVE &n : kNatives) {
    const uint32_t hash = n.hash;
    const kvlNATIVE_THUNK thunk = n.thunk;
    const kvlSIGNATURE_CHECKER checker = n.checker;
    system.AddGlobalObjectCallback(hash, [hash, thunk, checker](kvlFUNC_SIGNATURE &function) {
      if (kvlCLASS *owner = function.GetOwner()) owner->BindFunction(hash, thunk, checker, nullptr);
    });
  }
}
