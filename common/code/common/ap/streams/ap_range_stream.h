// apRANGE_STREAM: a read-only window onto part of another stream.
#pragma once

#include "common/ap/streams/ap_stream.h"

struct osCRITICAL_SECTION;

/*
  apRANGE_STREAM: reads [start, end) of a parent stream as a stream of its
  own (an entry of a package file). Several range streams over one parent
  share it safely from different threads when they share the creator's lock.
  The parent must outlive the range stream.
*/
class apRANGE_STREAM : public apSTREAM {
public:
  apRANGE_STREAM(apSTREAM *parent, int64_t start, int64_t end, const char *name = nullptr,
                 osCRITICAL_SECTION *lock = nullptr);
  ~apRANGE_STREAM() override;

  bool IsEof() override;
  void SetCacheSize(int32_t) override {}
  const char *GetName() override;
  void SeekRaw(int64_t position) override;
  void ReadRaw(void *buffer, int32_t bytes) override;
  void WriteRaw(const void *, int32_t) override;
  void OnTruncate() override {}

private:
  apSTREAM *parent_;
  osCRITICAL_SECTION *lock_;
  int64_t start_;
  int64_t end_;
  int64_t rawPosition_;
  char *name_;
};
