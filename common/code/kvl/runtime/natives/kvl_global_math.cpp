// Global natives of arithmetic: trigonometry in degrees, powers and roots,
// rounding, signs, minimum and maximum, clamping and remapping, the two
// process-wide random generators and the colour scaling.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/ap/os/ap_time.h"
#include "common/m3d/m3d_random.h"
#include "kvl/runtime/natives/kvl_global_natives.h"
#include "kvl/runtime/natives/kvl_native_args.h"

using namespace kvlNativeArgs;

namespace {

// Scripts speak degrees. The radians-to-degrees factor is one unit in the
// last place below the float nearest to 180/pi; scripts were tuned against
// exactly these two values.
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.295776f;

// An int32 from a float the way a 32-bit truncation gives it, for the values
// such a truncation defines; larger products keep their low 32 bits (NaN
// gives 0) instead of the undefined conversion.
int32_t TruncToInt32Bits(float x) {
  if (x > -2147483649.0f && x < 2147483648.0f) return int32_t(x);
  if (!(x > -9.2e18f && x < 9.2e18f)) return 0;
  return int32_t(uint32_t(uint64_t(int64_t(x))));
}

template <float (*F)(float)>
bool Float1(kvlCONTEXT *context, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (CountMismatch(context, argc, 1)) return true;
  kvlClearNativeError();
  result->SetFloat(F(Float(args[0])));
  return PendingError();
}

template <float (*F)(float, float)>
bool Float2(kvlCONTEXT *context, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (CountMismatch(context, argc, 2)) return true;
  kvlClearNativeError();
  result->SetFloat(F(Float(args[0]), Float(args[1])));
  return PendingError();
}

template <int32_t (*F)(int32_t)>
bool Int1(kvlCONTEXT *context, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (CountMismatch(context, argc, 1)) return true;
  kvlClearNativeError();
  result->SetInt(F(Int(args[0])));
  return PendingError();
}

template <int32_t (*F)(int32_t, int32_t)>
bool Int2(kvlCONTEXT *context, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (CountMismatch(context, argc, 2)) return true;
  kvlClearNativeError();
  result->SetInt(F(Int(args[0]), Int(args[1])));
  return PendingError();
}

float Cos(float deg) { return std::cos(deg * kDegToRad); }
float Sin(float deg) { return std::sin(deg * kDegToRad); }
float Tan(float deg) { return std::tan(deg * kDegToRad); }
float ATan(float x) { return std::atan(x) * kRadToDeg; }
float ATan2(float y, float x) { return std::atan2(y, x) * kRadToDeg; }
float ACos(float x) { return std::acos(x) * kRadToDeg; }
float ASin(float x) { return std::asin(x) * kRadToDeg; }
float Pow(float base, float exponent) { return std::pow(base, exponent); }
float LogN(float x) { return std::log(x); }
float Sqrt(float x) { return std::sqrt(x); }
float Deg2Rad(float x) { return x * kDegToRad; }
float Rad2Deg(float x) { return x * kRadToDeg; }
float Frac(float x) {
  float whole;
  return std::modf(x, &whole);
}
float Whole(float x) {
  float whole;
  std::modf(x, &whole);
  return whole;
}
int32_t AbsInt(int32_t x) { return x < 0 ? int32_t(0u - uint32_t(x)) : x; }  // INT_MIN stays INT_MIN
float AbsFloat(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, 4);
  bits &= 0x7FFFFFFFu;
  std::memcpy(&x, &bits, 4);
  return x;
}
int32_t SignInt(int32_t x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }
float SignFloat(float x) { return x > 0.0f ? 1.0f : (x == 0.0f ? 0.0f : -1.0f); }
int32_t MinInt(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t MaxInt(int32_t a, int32_t b) { return b < a ? a : b; }
float MinFloat(float a, float b) { return a < b ? a : b; }
float MaxFloat(float a, float b) { return a > b ? a : b; }

uint32_t StartState() { return osGetTimeMs(); }

}  // namespace

// ---------------------------------------------------------------------------
// Bodies
// ---------------------------------------------------------------------------

float kvlRoundFloat(float value, float step) {
  if (std::fabs(step) < 1e-6f) return value;
  if (value == 0.0f) return 0.0f;
  const float q = value > 0.0f ? value / step + 0.5f : value / step - 0.5f;
  // A quotient beyond the int range is whole already; it is cut in float
  // rather than through an undefined int conversion.
  const float whole = q > -2147483649.0f && q < 2147483648.0f ? float(int32_t(q)) : std::trunc(q);
  return whole * step;
}

int32_t kvlClampInt(int32_t value, int32_t a, int32_t b) {
  const int32_t lo = b < a ? b : a;
  const int32_t hi = b < a ? a : b;
  if (!(value > lo)) return lo;
  return value < hi ? value : hi;
}

float kvlClampFloat(float value, float a, float b) {
  const bool ordered = b >= a;
  const float lo = ordered ? a : b;
  const float hi = ordered ? b : a;
  if (!(value > lo)) return lo;  // NaN too
  return value < hi ? value : hi;
}

float kvlRemapFloat(float x, float inA, float inB, float outA, float outB) {
  if (inB < inA) {
    const float in = inA, out = outA;
    inA = inB;
    inB = in;
    outA = outB;
    outB = out;
  }
  if (!(x > inA)) return outA;
  if (x >= inB) return outB;
  const float span = inB - inA;
  if (span < 0.000001f) return outA;
  return (outB - outA) * (x - inA) / span + outA;
}

int32_t kvlAdjustColor(int32_t color, float factor) {
  uint32_t out = 0;
  for (int32_t shift = 0; shift < 32; shift += 8) {
    const float scaled = float((uint32_t(color) >> shift) & 0xFFu) * factor;
    // No saturation: the low byte of the product is kept (200 x 2 gives 144).
    out |= (uint32_t(TruncToInt32Bits(scaled)) & 0xFFu) << shift;
  }
  return int32_t(out);
}

uint32_t &kvlRandomIntState() {
  static uint32_t state = StartState();
  return state;
}

uint32_t &kvlRandomFloatState() {
  static uint32_t state = StartState();
  return state;
}

int32_t kvlRndIntRangeSeed(int32_t min, int32_t max, int32_t seed, int32_t skip) {
  // Every draw is one state step whatever the range, so the skipped draws
  // are one jump: a skip of two billion costs no more than a skip of one.
  dsRANDOM local{uint32_t(seed)};
  if (skip > 0) local.Advance(uint32_t(skip));
  return local.NextIntRange(min, max);
}

float kvlRndFloatRangeSeed(float min, float max, int32_t seed, int32_t skip) {
  dsRANDOM local{uint32_t(seed)};
  if (skip > 0) local.Advance(uint32_t(skip));
  return local.NextFloatRange(min, max);
}

// ---------------------------------------------------------------------------
// Thunks
// ---------------------------------------------------------------------------

#define KVL_FLOAT1(name, fn) \
  bool name(kvlCONTEXT *c, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) { return Float1<fn>(c, argc, args, result); }
#define KVL_FLOAT2(name, fn) \
  bool name(kvlCONTEXT *c, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) { return Float2<fn>(c, argc, args, result); }
#define KVL_INT1(name, fn) \
  bool name(kvlCONTEXT *c, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) { return Int1<fn>(c, argc, args, result); }
#define KVL_INT2(name, fn) \
  bool name(kvlCONTEXT *c, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) { return Int2<fn>(c, argc, args, result); }

KVL_FLOAT1(kvlNativeCos, Cos)
KVL_FLOAT1(kvlNativeSin, Sin)
KVL_FLOAT1(kvlNativeTan, Tan)
KVL_FLOAT1(kvlNativeATan, ATan)
KVL_FLOAT2(kvlNativeATan2, ATan2)
KVL_FLOAT1(kvlNativeACos, ACos)
KVL_FLOAT1(kvlNativeASin, ASin)
KVL_FLOAT2(kvlNativePow, Pow)
KVL_FLOAT1(kvlNativeLogN, LogN)
KVL_FLOAT1(kvlNativeSqrtFloat, Sqrt)
KVL_FLOAT1(kvlNativeDeg2Rad, Deg2Rad)
KVL_FLOAT1(kvlNativeRad2Deg, Rad2Deg)
KVL_FLOAT1(kvlNativeFracFloat, Frac)
KVL_FLOAT1(kvlNativeIntFloat, Whole)
KVL_FLOAT2(kvlNativeRoundFloat, kvlRoundFloat)
KVL_INT1(kvlNativeAbsInt, AbsInt)
KVL_FLOAT1(kvlNativeAbsFloat, AbsFloat)
KVL_INT1(kvlNativeSignInt, SignInt)
KVL_FLOAT1(kvlNativeSignFloat, SignFloat)
KVL_INT2(kvlNativeMinInt, MinInt)
KVL_INT2(kvlNativeMaxInt, MaxInt)
KVL_FLOAT2(kvlNativeMinFloat, MinFloat)
KVL_FLOAT2(kvlNativeMaxFloat, MaxFloat)

#undef KVL_FLOAT1
#undef KVL_FLOAT2
#undef KVL_INT1
#undef KVL_INT2

bool kvlNativeClampInt(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (CountMismatch(context, argc, 3)) return true;
  kvlClearNativeError();
  result->SetInt(kvlClampInt(Int(args[0]), Int(args[1]), Int(args[2])));
  return PendingError();
}

bool kvlNativeClampFloat(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (CountMismatch(context, argc, 3)) return true;
  kvlClearNativeError();
  result->SetFloat(kvlClampFloat(Float(args[0]), Float(args[1]), Float(args[2])));
  return PendingError();
}

bool kvlNativeRemapFloat(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (CountMismatch(context, argc, 5)) return true;
  kvlClearNativeError();
  result->SetFloat(kvlRemapFloat(Float(args[0]), Float(args[1]), Float(args[2]), Float(args[3]), Float(args[4])));
  return PendingError();
}

bool kvlNativeRndIntRange(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (CountMismatch(context, argc, 2)) return true;
  kvlClearNativeError();
  dsRANDOM generator{kvlRandomIntState()};
  const int32_t value = generator.NextIntRange(Int(args[0]), Int(args[1]));
  kvlRandomIntState() = generator.state;
  result->SetInt(value);
  return PendingError();
}

bool kvlNativeRndIntRangeSeed(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (CountMismatch(context, argc, 4)) return true;
  kvlClearNativeError();
  result->SetInt(kvlRndIntRangeSeed(Int(args[0]), Int(args[1]), Int(args[2]), Int(args[3])));
  return PendingError();
}

bool kvlNativeRndIntMaxLimit(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *, kvlVAL *result) {
  if (CountMismatch(context, argc, 0)) return true;
  kvlClearNativeError();
  result->SetInt(32767);  // the generator draws 15 bits
  return PendingError();
}

bool kvlNativeRndFloatRange(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (CountMismatch(context, argc, 2)) return true;
  kvlClearNativeError();
  dsRANDOM generator{kvlRandomFloatState()};
  const float value = generator.NextFloatRange(Float(args[0]), Float(args[1]));
  kvlRandomFloatState() = generator.state;
  result->SetFloat(value);
  return PendingError();
}

bool kvlNativeRndFloatRangeSeed(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (CountMismatch(context, argc, 4)) return true;
  kvlClearNativeError();
  result->SetFloat(kvlRndFloatRangeSeed(Float(args[0]), Float(args[1]), Int(args[2]), Int(args[3])));
  return PendingError();
}

bool kvlNativeAdjustColor(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (CountMismatch(context, argc, 2)) return true;
  kvlClearNativeError();
  result->SetInt(kvlAdjustColor(Int(args[0]), Float(args[1])));
  return PendingError();
}
