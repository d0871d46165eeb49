// kvlVAL: copying, moving, releasing, setting and comparing script values.
#include "kvl/runtime/kvl_value.h"

#include <cstring>
#include <new>

#include "kvl/runtime/kvl_object.h"
#include "kvl/runtime/kvl_type_info.h"

namespace {

dsSTRING *StringAt(unsigned char *payload) { return reinterpret_cast<dsSTRING *>(payload); }
kvlOBJECT *&ObjectAt(unsigned char *payload) { return *reinterpret_cast<kvlOBJECT **>(payload); }
kvlTYPE_REF *TypeAt(unsigned char *payload) { return reinterpret_cast<kvlTYPE_REF *>(payload); }

}  // namespace

const char *kvlValTagName(int32_t tag) {
  switch (tag) {
    case kvlVAL_INVALID: return "invalid";
    case kvlVAL_INT: return "int";
    case kvlVAL_BOOL: return "bool";
    case kvlVAL_FLOAT: return "float";
    case kvlVAL_STRING: return "string";
    case kvlVAL_OBJECT: return "object";
    case kvlVAL_TYPE_INFO: return "type-info";
    default: return nullptr;
  }
}

void kvlVAL::ReleaseOwned() {
  // The tag goes first: a destructor reached from the release (an object's
  // last reference) sees an invalid value, never a half-released one.
  const int32_t oldTag = tag_;
  alignas(8) unsigned char old[sizeof(payload_)];
  std::memcpy(old, payload_, sizeof(old));
  tag_ = kvlVAL_INVALID;
  ClearPayload();
  switch (oldTag) {
    case kvlVAL_STRING: StringAt(old)->~dsSTRING(); break;
    case kvlVAL_OBJECT:
      if (kvlOBJECT *object = ObjectAt(old)) object->Release();
      break;
    case kvlVAL_TYPE_INFO: TypeAt(old)->Release(); break;
    default: break;
  }
}

void kvlVAL::CopyOwned(const kvlVAL &other) {
  tag_ = other.tag_;
  switch (other.tag_) {
    case kvlVAL_STRING: ::new (static_cast<void *>(payload_)) dsSTRING(other.GetString()); break;
    case kvlVAL_OBJECT:
      ObjectAt(payload_) = other.GetObject();
      if (kvlOBJECT *object = other.GetObject()) object->AddRef();
      break;
    case kvlVAL_TYPE_INFO: ::new (static_cast<void *>(payload_)) kvlTYPE_REF(other.GetTypeRef()); break;
    default: std::memcpy(payload_, other.payload_, sizeof(payload_)); break;
  }
}

void kvlVAL::AssignSlow(const kvlVAL &other) {
  if (this == &other) return;
  kvlVAL copy(other);  // copied before the release, which may free other's owner
  Swap(copy);
}

void kvlVAL::MoveAssign(kvlVAL &other) {
  if (this == &other) return;
  kvlVAL taken;
  taken.Swap(other);
  Swap(taken);  // the old content leaves with taken
}

void kvlVAL::Swap(kvlVAL &other) {
  std::swap(tag_, other.tag_);
  unsigned char tmp[sizeof(payload_)];
  std::memcpy(tmp, payload_, sizeof(tmp));
  std::memcpy(payload_, other.payload_, sizeof(tmp));
  std::memcpy(other.payload_, tmp, sizeof(tmp));
}

void kvlVAL::SetIntSlow(int32_t value) {
  kvlVAL v;
  v.tag_ = kvlVAL_INT;
  std::memcpy(v.payload_, &value, sizeof(value));
  Swap(v);
}

void kvlVAL::SetBoolByte(uint8_t value) {
  kvlVAL v;
  v.tag_ = kvlVAL_BOOL;
  v.payload_[0] = value;
  Swap(v);
}

void kvlVAL::SetFloat(float value) {
  kvlVAL v;
  v.tag_ = kvlVAL_FLOAT;
  std::memcpy(v.payload_, &value, sizeof(value));
  Swap(v);
}

void kvlVAL::SetString(dsSTRING &&text) {
  kvlVAL v;
  v.tag_ = kvlVAL_STRING;
  ::new (static_cast<void *>(v.payload_)) dsSTRING(static_cast<dsSTRING &&>(text));
  Swap(v);
}

void kvlVAL::SetString(const char *text) { SetString(dsSTRING(text)); }

void kvlVAL::SetObjRef(const kvlOBJ_REF &ref) { SetObj(ref.Get()); }

void kvlVAL::SetObj(kvlOBJECT *object) {
  kvlVAL v;
  v.tag_ = kvlVAL_OBJECT;
  ObjectAt(v.payload_) = object;
  if (object) object->AddRef();
  Swap(v);
}

void kvlVAL::SetNullObj() { SetObj(nullptr); }

void kvlVAL::SetTypeInfo(const kvlTYPE_REF &type) {
  kvlVAL v;
  v.tag_ = kvlVAL_TYPE_INFO;
  ::new (static_cast<void *>(v.payload_)) kvlTYPE_REF(type);
  Swap(v);
}

void kvlVAL::SetCaptureInfo(uint64_t word) {
  kvlVAL v;
  v.tag_ = kvlVAL_CAPTURE;
  std::memcpy(v.payload_, &word, sizeof(word));
  Swap(v);
}

kvlOBJ_REF kvlVAL::GetObjRef() const {
  return tag_ == kvlVAL_OBJECT ? kvlObjRefMake(GetObject()) : kvlOBJ_REF();
}

void kvlVAL::Resolve(kvlSYSTEM *system) {
  if (tag_ == kvlVAL_TYPE_INFO) GetTypeRef().Resolve(system);
}

void kvlVAL::Relink(const kvlRELINK_MAP &map) {
  if (tag_ == kvlVAL_TYPE_INFO) GetTypeRef().Relink(map);
}

bool kvlVAL::IsDeadObject() const {
  if (tag_ != kvlVAL_OBJECT) return false;
  kvlOBJECT *object = GetObject();
  return object == nullptr || object->IsDisposed();
}

bool kvlVAL::Equal(const kvlVAL &a, const kvlVAL &b) {
  if (a.tag_ != b.tag_) return false;
  switch (a.tag_) {
    case kvlVAL_INVALID: return true;
    case kvlVAL_INT: return a.GetInt() == b.GetInt();
    case kvlVAL_BOOL: return a.GetBoolByte() == b.GetBoolByte();
    case kvlVAL_FLOAT: return !(a.GetFloat() < b.GetFloat()) && !(a.GetFloat() > b.GetFloat());
    case kvlVAL_STRING: return a.GetString() == b.GetString();
    case kvlVAL_OBJECT:
      if (a.IsDeadObject() || b.IsDeadObject()) return a.IsDeadObject() && b.IsDeadObject();
      return a.GetObject() == b.GetObject();
    case kvlVAL_TYPE_INFO: {
      const kvlTYPE_INFO *ta = a.GetTypeRef().Get();
      const kvlTYPE_INFO *tb = b.GetTypeRef().Get();
      if (!ta || !tb) return ta == tb;
      return kvlTYPE_INFO::Compare(*ta, *tb) == 0;
    }
    case kvlVAL_CAPTURE: return a.GetCaptureInfo() == b.GetCaptureInfo();
    default: return std::memcmp(a.payload_, b.payload_, sizeof(a.payload_)) == 0;
  }
}

int32_t kvlVAL::MemorySize() const {
  int32_t size = int32_t(sizeof(kvlVAL));
  if (tag_ == kvlVAL_STRING) size += GetString().GetHeapSize();
  return size;
}
