// dsVALUE_SERIALIZER: the per-type value writer and reader over apSTREAM that
// record descriptions combine into field tables, and the scalar serializers
// of the plain types.
#pragma once

#include "common/ap/streams/ap_stream_typed.h"

#include <cstdint>

// Flags of a value serializer.
enum : int32_t {
  dsSERIALIZER_OPTIONAL = 1,       // IsSet tells whether a value carries data
  dsSERIALIZER_NEVER_WRITTEN = 2,  // the member is skipped
  dsSERIALIZER_RECORD = 4,         // the value is a described record (dsRECORD_SERIALIZER)
  dsSERIALIZER_WRITE_ALL = 8,      // every value is written, even when optional
  dsSERIALIZER_PLAIN = 16,         // WriteArray / ReadArray move a whole array in one call
};

/*
  dsVALUE_SERIALIZER: writes, reads and tests one value of one type. The
  context is handed unchanged to nested serializers and record hooks.
*/
class dsVALUE_SERIALIZER {
public:
  explicit dsVALUE_SERIALIZER(int32_t flags) : flags_(flags) {}
  virtual ~dsVALUE_SERIALIZER() = default;
  dsVALUE_SERIALIZER(const dsVALUE_SERIALIZER &) = delete;
  dsVALUE_SERIALIZER &operator=(const dsVALUE_SERIALIZER &) = delete;

  virtual bool IsSet(const void *) const { return true; }
  virtual void Write(const void *value, apSTREAM &stream, void *context = nullptr) const = 0;
  virtual void Read(void *value, apSTREAM &stream, void *context = nullptr) const = 0;

  int32_t GetFlags() const { return flags_; }
  bool HasFlags(int32_t flags) const { return (flags_ & flags) != 0; }

protected:
  int32_t flags_;
};

/*
  dsPLAIN_SERIALIZER: a serializer of plain data (flag 16), which moves whole
  arrays in one stream call and knows its type id.
*/
class dsPLAIN_SERIALIZER : public dsVALUE_SERIALIZER {
public:
  dsPLAIN_SERIALIZER() : dsVALUE_SERIALIZER(dsSERIALIZER_PLAIN) {}
  virtual void GetTypeId(int32_t *outId) const = 0;
  virtual void WriteArray(const void *values, int32_t count, apSTREAM &stream) const = 0;
  virtual void ReadArray(void *values, int32_t count, apSTREAM &stream) const = 0;
  virtual int32_t GetValueSize() const = 0;
};

// The next id of the process-wide type-id counter.
int32_t dsNextTypeId();

// The small integer id of T, handed out once per type on first use.
template <typename T>
int32_t dsTypeId() {
  static const int32_t id = dsNextTypeId();
  return id;
}

/*
  dsSCALAR_SERIALIZER<T>: the typed stream operations of one plain type.
*/
template <apSTREAM_PLAIN T>
class dsSCALAR_SERIALIZER final : public dsPLAIN_SERIALIZER {
public:
  void Write(const void *value, apSTREAM &stream, void * = nullptr) const override {
    apStreamWrite(*static_cast<const T *>(value), &stream);
  }
  void Read(void *value, apSTREAM &stream, void * = nullptr) const override {
    apStreamRead(*static_cast<T *>(value), &stream);
  }
  void GetTypeId(int32_t *outId) const override { *outId = dsTypeId<T>(); }
  void WriteArray(const void *values, int32_t count, apSTREAM &stream) const override {
    apStreamWriteArray(static_cast<const T *>(values), count, &stream);
  }
  void ReadArray(void *values, int32_t count, apSTREAM &stream) const override {
    apStreamReadArray(static_cast<T *>(values), count, &stream);
  }
  int32_t GetValueSize() const override { return sizeof(T); }
};

// A new scalar serializer of T, owned by the caller (released with delete).
template <apSTREAM_PLAIN T>
dsVALUE_SERIALIZER *dsNewScalarSerializer() {
  return new dsSCALAR_SERIALIZER<T>();
}

/*
  dsFIXED_SIZE_SERIALIZER<BYTES>: plain fixed-size values (vectors, matrices,
  boxes) written as one block of 4-byte words, so a swapping stream reverses
  every word.
*/
template <int32_t BYTES>
class dsFIXED_SIZE_SERIALIZER final : public dsPLAIN_SERIALIZER {
  static_assert(BYTES % 4 == 0, "fixed-size values are made of 4-byte words");

public:
  void Write(const void *value, apSTREAM &stream, void * = nullptr) const override { stream.Write(value, BYTES, 4); }
  void Read(void *value, apSTREAM &stream, void * = nullptr) const override { stream.Read(value, BYTES, 4); }
  void GetTypeId(int32_t *outId) const override { *outId = dsTypeId<dsFIXED_SIZE_SERIALIZER>(); }
  void WriteArray(const void *values, int32_t count, apSTREAM &stream) const override {
    int64_t bytes = static_cast<int64_t>(count) * BYTES;
    if (count < 0 || bytes > 0x7FFFFFFF) stream.SetErrorFlags(apSTREAM_ERR_WRITE);
    else stream.Write(values, static_cast<int32_t>(bytes), 4);
  }
  void ReadArray(void *values, int32_t count, apSTREAM &stream) const override {
    int64_t bytes = static_cast<int64_t>(count) * BYTES;
    if (count < 0 || bytes > 0x7FFFFFFF) stream.SetErrorFlags(apSTREAM_ERR_EOF);
    else stream.Read(values, static_cast<int32_t>(bytes), 4);
  }
  int32_t GetValueSize() const override { return BYTES; }
};
