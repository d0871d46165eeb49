// The binary log handlers "protobuf_file" and "protobuf_stateless_file": an
// output handler fed thread by thread whose formatter is a packer that turns
// records into fastLog::FastLogBlock frames without formatting anything.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/ap/log/ap_log_delivery.h"

namespace fastLog {
class FastLogBlock;
class FastLogGroup;
class FastLogArgs;
}  // namespace fastLog

// apFAST_LOG_PACKER: the block being built, its open group and the frame
// writing. The two variants differ only in which descriptors a block
// carries.
class apFAST_LOG_PACKER : public apLOG_FORMATTER {
public:
  explicit apFAST_LOG_PACKER(int32_t maxMessagesInPack);
  ~apFAST_LOG_PACKER() override;

  void SetOutput(apLOG_OUTPUT *output) override;
  void BeginThread(apLOG_RECORD_READER &reader) override;
  bool Format(apLOGGER &logger, apLOG_RECORD_READER &reader) override;
  void EndThread() override;
  void EndBatch() override;
  bool IsSameConfig(const dsJSON &entry) const override;
  void Configure(const dsJSON &entry) override;

  int32_t MaxMessagesInPack() const { return maxMessagesInPack_; }

protected:
  virtual void WriteDescriptors(apLOGGER &logger) = 0;
  virtual void NoteCall(apLOGGER &logger, int32_t id) = 0;
  void AddCategory(apLOGGER &logger, int32_t index);
  void AddCall(apLOGGER &logger, int32_t id);

  std::unique_ptr<fastLog::FastLogBlock> block_;

private:
  fastLog::FastLogGroup *group_ = nullptr;
  fastLog::FastLogArgs *args_ = nullptr;
  apLOG_OUTPUT *output_ = nullptr;
  std::string buffer_;
  int64_t baseSequence_ = 0;
  int64_t earliest_ = 0;
  int64_t latest_ = 0;
  int32_t messageCount_ = 0;
  int32_t maxMessagesInPack_;
};

// "protobuf_file": every block carries the descriptors its messages use.
class apFAST_LOG_BLOCK_PACKER : public apFAST_LOG_PACKER {
public:
  using apFAST_LOG_PACKER::apFAST_LOG_PACKER;

protected:
  void WriteDescriptors(apLOGGER &logger) override;
  void NoteCall(apLOGGER &logger, int32_t id) override;

private:
  std::vector<int32_t> calls_;
  std::vector<int32_t> categories_;
};

// "protobuf_stateless_file": each descriptor once per file, in index order,
// all again after the state table's generation changes.
class apFAST_LOG_INCREMENTAL_PACKER : public apFAST_LOG_PACKER {
public:
  using apFAST_LOG_PACKER::apFAST_LOG_PACKER;

protected:
  void WriteDescriptors(apLOGGER &logger) override;
  void NoteCall(apLOGGER &logger, int32_t id) override;

private:
  int32_t lastCategoryWritten_ = -1;
  int32_t lastCallWritten_ = -1;
  int32_t highestCategory_ = 0;
  int32_t highestCall_ = 0;
  uint32_t generation_ = 0;
};

// The handler factory of either type (entry, error out).
LogHandler *apFastLogCreateHandler(const char *typeName, const dsJSON &entry, std::string &error);
