// apCHUNK_STREAM: a child stream that writes or reads one chunk of a parent.
#pragma once

#include "common/ap/streams/ap_stream.h"

/*
  apCHUNK_STREAM: normally a local object. BeginSubStream / OpenSubStream on
  a parent attach it to one chunk; EndSubStream detaches it. Every level of
  nesting works directly on the outermost stream, so every chunk end offset
  is an absolute position of that stream, while the child counts its own
  position from 0 at the start of its payload.
  A child takes over its parent's byte order: values written through it are
  swapped exactly like values written to the parent.
*/
class apCHUNK_STREAM : public apSTREAM {
public:
  apCHUNK_STREAM();
  ~apCHUNK_STREAM() override;

  const apSTREAM_CHUNK &GetRecord() const { return record_; }
  apSTREAM *GetParent() const { return parent_; }
  int32_t GetToken() const { return token_; }
  uint16_t GetId() const { return record_.id; }

  const char *GetName() override;
  void BeginSubStream(uint16_t id, apCHUNK_STREAM *child) override;
  void BeginChunk(uint16_t id, apSTREAM_CHUNK *record) override;
  void EndChunk(apSTREAM_CHUNK *record) override;
  bool OpenSubStream(apCHUNK_STREAM *child) override;
  void SkipSubStream(apCHUNK_STREAM *child) override;
  void EndSubStream(apCHUNK_STREAM *child) override;
  void SeekRaw(int64_t position) override;
  void ReadRaw(void *buffer, int32_t bytes) override;
  void WriteRaw(const void *buffer, int32_t bytes) override;
  void OnTruncate() override;

private:
  friend class apSTREAM;
  void Attach(apSTREAM *parent, int32_t token, int32_t flags);
  int64_t PayloadStart() const { return static_cast<int64_t>(record_.start) + apSTREAM_CHUNK_HEADER_BYTES; }
  // Runs a chunk operation on the outermost stream with its token cleared.
  template <typename F>
  void OnParent(F &&f);

  apSTREAM_CHUNK record_;
  apSTREAM *parent_;
  int32_t token_;
};
