// kvlVAL: the tagged script value. Every datum a script handles at run time is
// one of these: in arrays, in object variable slots and on the value stack they
// lie back to back, 32 bytes each.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/ds/ds_string.h"

class kvlOBJECT;
class kvlOBJ_REF;
class kvlTYPE_INFO;
class kvlTYPE_REF;
class kvlSYSTEM;
class kvlCONTEXT;
struct kvlRELINK_MAP;

// Value tags. The names in comments are the ones run-time messages print.
enum kvlVAL_TAG : int32_t {
  kvlVAL_INVALID = 0,    // "invalid"
  kvlVAL_INT = 1,        // "int": 32-bit signed
  kvlVAL_BOOL = 2,       // "bool": one byte, kept as given
  kvlVAL_FLOAT = 3,      // "float": 32-bit IEEE
  kvlVAL_STRING = 4,     // "string": an embedded dsSTRING owned by the value
  kvlVAL_OBJECT = 5,     // "object": a kvlOBJECT pointer holding one reference, may be null
  kvlVAL_TYPE_INFO = 6,  // "type-info": a kvlTYPE_REF holding one pool reference
  kvlVAL_CAPTURE = 7,    // delegate capture information: a 64-bit word, nothing to release
};

// The printed name of a tag, null for tag 7 and unknown tags.
const char *kvlValTagName(int32_t tag);

/*
 * kvlVAL
 *
 * A 32-bit tag and a 24-byte payload big enough for an embedded dsSTRING. The
 * value owns its string and one reference to its object or type. Every setter
 * stores the new content first and releases the old payload afterwards, so a
 * value may be set from something its old payload keeps alive.
 *
 * The payload is plain bytes (the string is placed into it), which keeps the
 * value movable as raw bytes the way dsARRAY relocates its elements.
 */
class kvlVAL {
public:
  kvlVAL() : tag_(kvlVAL_INVALID), pad_(0) { ClearPayload(); }
  kvlVAL(const kvlVAL &other) : tag_(kvlVAL_INVALID), pad_(0) {
    ClearPayload();
    CopyRaw(other);
  }
  kvlVAL(kvlVAL &&other) noexcept : tag_(kvlVAL_INVALID), pad_(0) {
    ClearPayload();
    Swap(other);
  }
  // A scalar holds nothing to give back.
  ~kvlVAL() {
    if (HoldsReference()) Release();
  }
  kvlVAL &operator=(const kvlVAL &other) {
    Assign(other);
    return *this;
  }
  kvlVAL &operator=(kvlVAL &&other) noexcept {
    MoveAssign(other);
    return *this;
  }

  // Copying and moving
  // Copies tag and payload (string copied, object and type referenced once
  // more); the old payload is released. Nothing happens for a self-copy.
  void CopyFrom(const kvlVAL &other) { Assign(other); }
  // Plain values (no string, object or type) copy inline: the hot paths of
  // arrays and the value stack move ints and floats.
  void Assign(const kvlVAL &other) {
    if (!OwnsPayload(tag_) && !OwnsPayload(other.tag_)) {
      tag_ = other.tag_;
      std::memcpy(payload_, other.payload_, sizeof(payload_));
      return;
    }
    AssignSlow(other);
  }
  // Takes the other's content, leaving it invalid (tag 0).
  void MoveAssign(kvlVAL &other);
  // Exchanges tag and all payload bytes.
  void Swap(kvlVAL &other);
  // Releases the payload; the value becomes invalid.
  void Release() {
    if (!OwnsPayload(tag_)) {
      tag_ = kvlVAL_INVALID;
      ClearPayload();
      return;
    }
    ReleaseOwned();
  }

  // Setting
  void SetInt(int32_t value) {
    if (OwnsPayload(tag_)) return SetIntSlow(value);
    tag_ = kvlVAL_INT;
    ClearPayload();
    std::memcpy(payload_, &value, sizeof(value));
  }
  void SetIntSlow(int32_t value);
  void SetBool(bool value) { SetBoolByte(value ? 1 : 0); }
  // The byte is stored as it is (a native's bool result may be any byte).
  void SetBoolByte(uint8_t value);
  void SetFloat(float value);
  // The text is moved in.
  void SetString(dsSTRING &&text);
  void SetString(const char *text);
  // Holds one more reference to the object (null gives a null object value).
  void SetObjRef(const kvlOBJ_REF &ref);
  void SetObj(kvlOBJECT *object);
  void SetNullObj();
  void SetTypeInfo(const kvlTYPE_REF &type);
  void SetCaptureInfo(uint64_t word);

  // Reading (the caller checks the tag first)
  int32_t GetTag() const { return tag_; }
  int32_t GetInt() const { return *reinterpret_cast<const int32_t *>(payload_); }
  uint8_t GetBoolByte() const { return payload_[0]; }
  bool GetBool() const { return payload_[0] != 0; }
  float GetFloat() const { return *reinterpret_cast<const float *>(payload_); }
  const dsSTRING &GetString() const { return *reinterpret_cast<const dsSTRING *>(payload_); }
  kvlOBJECT *GetObject() const { return *reinterpret_cast<kvlOBJECT *const *>(payload_); }
  // The object value as a counted reference (null for any other tag).
  kvlOBJ_REF GetObjRef() const;
  const kvlTYPE_REF &GetTypeRef() const { return *reinterpret_cast<const kvlTYPE_REF *>(payload_); }
  uint64_t GetCaptureInfo() const { return *reinterpret_cast<const uint64_t *>(payload_); }
  // A type-info value resolves (relinks) its descriptor; other tags are
  // left alone.
  void Resolve(kvlSYSTEM *system);
  void Relink(const kvlRELINK_MAP &map);
  // An object value whose object is null or disposed.
  bool IsDeadObject() const;

  // Slot access for the interpreter's hot path. The Put* setters write into a
  // slot that holds nothing to release (tag 0 to 3 or 7, or just dropped):
  // they skip the release and the payload clearing of the Set* setters.
  bool HoldsReference() const { return tag_ >= kvlVAL_STRING && tag_ <= kvlVAL_TYPE_INFO; }
  // Scalars are stored as one 8-byte word: PutCopy reads 8 bytes back, and
  // a narrower store followed by that wider load stalls the CPU.
  void PutInt(int32_t value) {
    tag_ = kvlVAL_INT;
    *reinterpret_cast<uint64_t *>(payload_) = uint32_t(value);
  }
  void PutBool(bool value) {
    tag_ = kvlVAL_BOOL;
    *reinterpret_cast<uint64_t *>(payload_) = value ? 1 : 0;
  }
  void PutFloat(float value) {
    tag_ = kvlVAL_FLOAT;
    uint32_t bits;
    __builtin_memcpy(&bits, &value, 4);
    *reinterpret_cast<uint64_t *>(payload_) = bits;
  }
  void PutNullObj() {
    tag_ = kvlVAL_OBJECT;
    *reinterpret_cast<kvlOBJECT **>(payload_) = nullptr;
  }
  // An object value taking over a reference the caller holds (no count added).
  void PutObjAdopt(kvlOBJECT *object) {
    tag_ = kvlVAL_OBJECT;
    *reinterpret_cast<kvlOBJECT **>(payload_) = object;
  }
  // Gives up an object value's pointer together with its reference; the
  // slot becomes invalid. The caller checks the tag first.
  kvlOBJECT *TakeObj() {
    tag_ = kvlVAL_INVALID;
    return GetObject();
  }
  // Releases a payload when there is one; the slot becomes invalid. Scalar
  // payload bytes are left behind: nothing reads the payload of tag 0.
  void Drop() {
    if (HoldsReference()) Release();
    else tag_ = kvlVAL_INVALID;
  }
  // Copies into a slot that holds nothing to release.
  void PutCopy(const kvlVAL &other) {
    if (other.HoldsReference()) {
      CopyRaw(other);
    } else {
      tag_ = other.tag_;
      *reinterpret_cast<uint64_t *>(payload_) = *reinterpret_cast<const uint64_t *>(other.payload_);
    }
  }
  // Moves into a slot that holds nothing to release; the source becomes invalid.
  void PutMoved(kvlVAL &other) {
    tag_ = other.tag_;
    for (int i = 0; i < 3; ++i)
      reinterpret_cast<uint64_t *>(payload_)[i] = reinterpret_cast<const uint64_t *>(other.payload_)[i];
    other.tag_ = kvlVAL_INVALID;
  }

  // Conversions to a declared type, in place (kvl_convert.cpp)
  // Each answers true when the value now fits the destination (converted or
  // already fitting) and false when it cannot reach it; they report nothing.
  bool ConvertIntTo(const kvlTYPE_INFO &dest);
  bool ConvertBoolTo(const kvlTYPE_INFO &dest);
  bool ConvertFloatTo(const kvlTYPE_INFO &dest);
  bool ConvertStringTo(const kvlTYPE_INFO &dest);
  // For tags 1 to 4: false on success, else the conversion error is raised
  // and the answer is true (the value is unchanged).
  bool ConvertScalarTo(kvlCONTEXT *context, int32_t tag, const kvlTYPE_INFO &dest);
  // For tag 5: true when an error was raised.
  bool ConvertObjectTo(kvlCONTEXT *context, const kvlTYPE_INFO &dest);
  // Picks the converter by tag; true when an error was raised.
  bool ConvertTo(kvlCONTEXT *context, const kvlTYPE_INFO &dest);

  // Members of the object in the value (kvl_invoke.cpp)
  // Reads member index of the object; an event gives the variable that
  // holds its subscribers. True when an error was raised.
  bool GetObjectVar(int32_t index, kvlVAL &out) const;
  // The same by name: true when the name is a variable, constant or event
  // of the object's class and was read.
  bool GetObjectVarByName(const char *name, kvlVAL &out) const;

  // Comparison and accounting
  // Tags must match; floats are equal unless one is less or greater than the
  // other (so NaN equals every float); null and disposed objects are equal.
  static bool Equal(const kvlVAL &a, const kvlVAL &b);
  // The value's own size plus its string's heap block.
  int32_t MemorySize() const;

private:
  void ClearPayload() { std::memset(payload_, 0, sizeof(payload_)); }
  // Copies into a value whose payload is already released.
  void CopyRaw(const kvlVAL &other) {
    if (!OwnsPayload(other.tag_)) {
      tag_ = other.tag_;
      std::memcpy(payload_, other.payload_, sizeof(payload_));
      return;
    }
    CopyOwned(other);
  }
  void CopyOwned(const kvlVAL &other);
  void ReleaseOwned();
  void AssignSlow(const kvlVAL &other);
  // Tags whose payload holds something to release: string, object, type.
  static bool OwnsPayload(int32_t tag) { return uint32_t(tag - kvlVAL_STRING) <= 2u; }

  int32_t tag_;
  int32_t pad_;
  alignas(8) unsigned char payload_[24];
};

static_assert(sizeof(kvlVAL) == 32, "script values are 32 bytes: the stack and slot layouts count in them");

// "true" or "false".
dsSTRING kvlBoolToString(bool value);
// Float to int as every conversion of the language does it, at run time and
// when the compiler folds a constant: truncation toward zero, saturating at
// the ends of the int range, NaN giving 0.
int32_t kvlFloatToInt(float value);
// Raises "Can't convert value of type '%s' to type '%s'"; always true.
bool kvlReportConversionError(kvlCONTEXT *context, const kvlTYPE_INFO &valueType, const kvlTYPE_INFO &destType);
// The object-to-class and object-to-delegate test by the conversion table;
// raises "ToString failed: can't convert object value of class '%s' to class
// '%s'" when the conversion is not implicit. True when an error was raised.
bool kvlCheckObjectConversion(kvlCONTEXT *context, const kvlVAL &value, const kvlTYPE_INFO &dest);
