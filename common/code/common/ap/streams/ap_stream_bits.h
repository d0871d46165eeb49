// apSTREAM_BITS: booleans packed eight to a byte behind a 16-bit count.
#pragma once

#include "common/ap/streams/ap_stream.h"

/*
  apSTREAM_BITS: a writer collects booleans and Flush writes the count (a
  2-byte value, byte-swapped with the stream) and (count + 7) / 8 bytes,
  boolean i in bit (i mod 8) of byte i / 8. A reader takes count and bytes at
  construction. At most 65,535 booleans; a writer refuses more.
*/
class apSTREAM_BITS {
public:
  apSTREAM_BITS(apSTREAM *stream, bool writing);
  ~apSTREAM_BITS();
  apSTREAM_BITS(const apSTREAM_BITS &) = delete;
  apSTREAM_BITS &operator=(const apSTREAM_BITS &) = delete;

  void WriteBool(bool value);
  bool ReadBool();
  void Flush();

  int32_t GetCount() const { return writing_ ? cursor_ : count_; }

private:
  static constexpr int32_t kMaxBools = 65535;

  apSTREAM *stream_;
  bool writing_;
  uint16_t count_;
  int32_t cursor_;
  dsARRAY<uint8_t> bytes_;
};
