// Packing records into fast binary log blocks and writing them as frames.
#include "common/ap/log/ap_fast_log_handler.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "common/ds/ds_json.h"
#include "common/ap/log/ap_fast_log.pb.h"
#include "common/ap/log/ap_log_record.h"
#include "common/ap/log/ap_log_state.h"
#include "common/ap/log/ap_log_text_handler.h"
#include "platform/os/plat_os.h"

namespace {

// 4-bit kind of each stored argument type; bool is 7 because 0 ends a list.
int64_t KindOf(int32_t type) {
  switch (type) {
    case apLOG_ARG_BOOL: return 7;
    case apLOG_ARG_CHAR: return 1;
    case apLOG_ARG_INT: return 2;
    case apLOG_ARG_INT64: return 3;
    case apLOG_ARG_FLOAT: return 4;
    case apLOG_ARG_DOUBLE: return 5;
    case apLOG_ARG_STRING: return 6;
    default: return 3;  // other pointers: their 64 bits
  }
}

}  // namespace

apFAST_LOG_PACKER::apFAST_LOG_PACKER(int32_t maxMessagesInPack)
    : block_(new fastLog::FastLogBlock), maxMessagesInPack_(maxMessagesInPack) {}

apFAST_LOG_PACKER::~apFAST_LOG_PACKER() = default;

void apFAST_LOG_PACKER::SetOutput(apLOG_OUTPUT *output) {
  output_ = output;
  messageCount_ = 0;
  block_->Clear();
  block_->set_session(apGetLogger().sessionId);
  group_ = nullptr;
  args_ = nullptr;
}

void apFAST_LOG_PACKER::BeginThread(apLOG_RECORD_READER &reader) {
  group_ = block_->add_groups();
  args_ = group_->mutable_args();
  group_->set_thread_id(static_cast<int32_t>(platCurrentThreadId()));
  baseSequence_ = reader.Sequence();
  earliest_ = std::numeric_limits<int64_t>::max();
  latest_ = 0;
}

bool apFAST_LOG_PACKER::Format(apLOGGER &logger, apLOG_RECORD_READER &reader) {
  const apLOG_CALL *call = reader.Call();
  if (!group_ || !call) return true;
  int32_t id = reader.LogCallId();
  NoteCall(logger, id);
  fastLog::FastLogMessage *m = group_->add_messages();
  m->set_sequence_delta(static_cast<int32_t>(static_cast<uint32_t>(reader.Sequence()) -
                                             static_cast<uint32_t>(baseSequence_)));
  int64_t wall = reader.WallMs();
  earliest_ = std::min(earliest_, wall);
  latest_ = std::max(latest_, wall);
  m->set_call(id);
  int64_t kinds = 0;
  for (int i = 0; i < call->argCount; ++i) {
    int32_t type = call->argTypes[i];
    kinds |= KindOf(type) << (4 * i);
    m->set_arg_kinds(kinds);
    switch (type) {
      case apLOG_ARG_BOOL: {
        bool v = false;
        reader.ReadBool(v);
        args_->add_bool_values(v);
        break;
      }
      case apLOG_ARG_CHAR:
      case apLOG_ARG_INT: {
        int32_t v = 0;
        reader.ReadInt(v);
        args_->add_int32_values(v);
        break;
      }
      case apLOG_ARG_FLOAT: {
        float v = 0;
        reader.ReadFloat(v);
        args_->add_float_values(v);
        break;
      }
      case apLOG_ARG_DOUBLE: {
        double v = 0;
        reader.ReadDouble(v);
        args_->add_double_values(v);
        break;
      }
      case apLOG_ARG_STRING: {
        const char *v = "";
        reader.ReadString(v);
        args_->add_string_values(v ? v : "");
        break;
      }
      default: {
        int64_t v = 0;
        reader.ReadInt64(v);
        args_->add_int64_values(v);
        break;
      }
    }
  }
  ++messageCount_;
  return messageCount_ < maxMessagesInPack_;
}

void apFAST_LOG_PACKER::EndThread() {
  if (!group_) return;
  group_->set_start_time(earliest_);
  group_->set_duration(static_cast<int32_t>(static_cast<uint32_t>(latest_) - static_cast<uint32_t>(earliest_)));
  group_->set_base_sequence(baseSequence_);
  group_ = nullptr;
  args_ = nullptr;
}

void apFAST_LOG_PACKER::EndBatch() {
  apLOGGER &logger = apGetLogger();
  WriteDescriptors(logger);
  size_t size = block_->ByteSizeLong();
  uint32_t length = static_cast<uint32_t>(size);
  uint8_t prefix[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                       static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
  buffer_.resize(size);
  block_->SerializeWithCachedSizesToArray(reinterpret_cast<uint8_t *>(buffer_.data()));
  if (output_) {
    output_->Write(prefix, 4);
    output_->Write(buffer_.data(), buffer_.size());
  }
}

bool apFAST_LOG_PACKER::IsSameConfig(const dsJSON &entry) const {
  return entry.Get("maxMessagesInPack").GetKind() == dsJSON_INT;
}

void apFAST_LOG_PACKER::Configure(const dsJSON &entry) {
  dsJSON v = entry.Get("maxMessagesInPack");
  if (v.GetKind() == dsJSON_INT) maxMessagesInPack_ = static_cast<int32_t>(v.GetInt());
}

void apFAST_LOG_PACKER::AddCategory(apLOGGER &logger, int32_t index) {
  fastLog::FastLogCategory *c = block_->add_categories();
  c->set_index(index);
  c->set_name(logger.GetCategoryText(index));
}

void apFAST_LOG_PACKER::AddCall(apLOGGER &logger, int32_t id) {
  const apLOG_CALL *call = logger.GetLogCall(id);
  if (!call) return;
  fastLog::FastLogCall *c = block_->add_calls();
  c->set_index(id);
  c->set_level(call->level);
  c->set_format(call->format);
  if (!call->tag.empty()) c->set_tag(call->tag);
  c->set_category(call->category);
}

// ---------------------------------------------------------------------------
// Descriptor policies
// ---------------------------------------------------------------------------

namespace {
void InsertSorted(std::vector<int32_t> &list, int32_t v) {
  auto it = std::lower_bound(list.begin(), list.end(), v);
  if (it == list.end() || *it != v) list.insert(it, v);
}
}  // namespace

void apFAST_LOG_BLOCK_PACKER::NoteCall(apLOGGER &logger, int32_t id) {
  InsertSorted(calls_, id);
  if (const apLOG_CALL *call = logger.GetLogCall(id)) InsertSorted(categories_, call->category);
}

void apFAST_LOG_BLOCK_PACKER::WriteDescriptors(apLOGGER &logger) {
  for (int32_t c : categories_) AddCategory(logger, c);
  for (int32_t id : calls_) AddCall(logger, id);
  categories_.clear();
  calls_.clear();
}

void apFAST_LOG_INCREMENTAL_PACKER::NoteCall(apLOGGER &logger, int32_t id) {
  highestCall_ = std::max(highestCall_, id);
  if (const apLOG_CALL *call = logger.GetLogCall(id)) highestCategory_ = std::max(highestCategory_, call->category);
}

void apFAST_LOG_INCREMENTAL_PACKER::WriteDescriptors(apLOGGER &logger) {
  uint32_t generation = apLogStateGeneration();
  if (generation != generation_) {
    generation_ = generation;
    lastCategoryWritten_ = -1;
    // Ids below the run's first belong to runs that have ended.
    lastCallWritten_ = logger.FirstLogCallId() - 1;
  }
  for (int32_t c = lastCategoryWritten_ + 1; c <= highestCategory_; ++c) AddCategory(logger, c);
  lastCategoryWritten_ = std::max(lastCategoryWritten_, highestCategory_);
  for (int32_t id = lastCallWritten_ + 1; id <= highestCall_; ++id) AddCall(logger, id);
  lastCallWritten_ = std::max(lastCallWritten_, highestCall_);
}

// ---------------------------------------------------------------------------
// Factory
// ---------------------------------------------------------------------------

LogHandler *apFastLogCreateHandler(const char *typeName, const dsJSON &entry, std::string &error) {
  bool incremental = strcmp(typeName, "protobuf_stateless_file") == 0;
  apFAST_LOG_PACKER *packer = nullptr;
  std::string why;
  dsJSON max = entry.Get("maxMessagesInPack");
  if (max.GetKind() != dsJSON_INT) {
    why = "field maxMessagesInPack must be int";
  } else {
    int32_t n = static_cast<int32_t>(max.GetInt());
    packer = incremental ? static_cast<apFAST_LOG_PACKER *>(new apFAST_LOG_INCREMENTAL_PACKER(n))
                         : new apFAST_LOG_BLOCK_PACKER(n);
  }
  auto *handler = new apLOG_OUTPUT_HANDLER(typeName, apLOG_OUTPUT_HANDLER::kThreadByThread, packer);
  dsJSON name = entry.Get("filename");
  if (name.GetKind() != dsJSON_STRING) {
    why = "field filename must be string";
  } else {
    dsSTRING path;
    name.GetString(path);
    std::string openError;
    handler->output = apLOG_FILE_OUTPUT::FromPath(path.CStr(), openError);
    if (!handler->output) why = openError;
  }
  if (!packer || !handler->output) {
    error = why;
    delete handler;
    return nullptr;
  }
  return handler;
}
