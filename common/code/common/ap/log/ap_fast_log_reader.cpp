// Decoding fast binary log frames.
#include "common/ap/log/ap_fast_log_reader.h"

#include <algorithm>
#include <cinttypes>
#include <limits>
#include <cstdio>

#include "common/ap/streams/ap_stream.h"
#include "common/ap/log/ap_fast_log.pb.h"
#include "common/ap/log/ap_log_format.h"

namespace {

// Sequence numbers and times come from the file, so their sums and products
// are taken modulo 2^64 as the writer's 64-bit arithmetic would give them,
// never as signed overflow.
int64_t WrapAdd(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t WrapSub(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
int64_t WrapMul(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }

}  // namespace

struct apFAST_LOG_READER::STATE {
  struct CATEGORY {
    int32_t index;
    std::string name;
  };
  struct CALL {
    int32_t id;
    int32_t level;
    std::string category, format, tag;
  };
  std::string frame;
  fastLog::FastLogBlock block;
  std::vector<CATEGORY> categories;  // sorted by index
  std::vector<CALL> calls;           // sorted by id
};

apFAST_LOG_READER::apFAST_LOG_READER(apSTREAM *stream) : stream_(stream) {}
apFAST_LOG_READER::~apFAST_LOG_READER() = default;

bool apFAST_LOG_READER::Fail(std::string text) {
  errors_.push_back(std::move(text));
  return false;
}

bool apFAST_LOG_READER::ReadBlock(std::vector<apFAST_LOG_ENTRY> &entries) {
  entries.clear();
  if (!state_) state_ = std::make_unique<STATE>();
  if (!stream_ || stream_->IsEof()) return false;
  STATE &st = *state_;
  const char *parseError = "Failed to parse protobuf block (type `fastLog::FastLogBlock`)";

  uint8_t prefix[4] = {};
  stream_->Read(prefix, 4);
  uint32_t length = prefix[0] | (prefix[1] << 8) | (prefix[2] << 16) | (static_cast<uint32_t>(prefix[3]) << 24);
  // A length from the file is believed only as far as the file goes.
  int64_t left = stream_->GetSize() - stream_->GetPosition();
  if (stream_->HasFlags(apSTREAM_ERR_EOF) || static_cast<int64_t>(length) > left) {
    stream_->SeekTo(stream_->GetSize());
    return Fail(parseError);
  }
  st.frame.resize(length);
  if (length) stream_->Read(st.frame.data(), static_cast<int32_t>(length));
  st.block.Clear();
  if (!st.block.ParseFromArray(st.frame.data(), static_cast<int>(length))) return Fail(parseError);

  if (st.block.categories_size() > 0) {
    for (const auto &c : st.block.categories()) st.categories.push_back({c.index(), c.name()});
    std::stable_sort(st.categories.begin(), st.categories.end(),
                     [](const STATE::CATEGORY &a, const STATE::CATEGORY &b) { return a.index < b.index; });
  }
  if (st.block.calls_size() > 0) {
    for (const auto &c : st.block.calls()) {
      auto it = std::lower_bound(st.categories.begin(), st.categories.end(), c.category(),
                                 [](const STATE::CATEGORY &e, int32_t i) { return e.index < i; });
      if (it == st.categories.end() || it->index != c.category()) {
        char text[64];
        snprintf(text, sizeof(text), "Unknown system id %d", c.category());
        return Fail(text);
      }
      st.calls.push_back({c.index(), c.level(), it->name, c.format(), c.tag()});
    }
    std::stable_sort(st.calls.begin(), st.calls.end(),
                     [](const STATE::CALL &a, const STATE::CALL &b) { return a.id < b.id; });
  }
  if (st.block.groups_size() == 0) return true;

  int64_t largest = 0;
  for (const auto &g : st.block.groups()) {
    const fastLog::FastLogArgs &args = g.args();
    int pos[7] = {};  // read position per array; kinds 1 and 2 share int32_values
    for (const auto &m : g.messages()) {
      apFAST_LOG_ENTRY e;
      e.sequence = WrapAdd(g.base_sequence(), static_cast<int64_t>(m.sequence_delta()));
      largest = std::max(largest, e.sequence);
      auto call = std::lower_bound(st.calls.begin(), st.calls.end(), m.call(),
                                   [](const STATE::CALL &c, int32_t id) { return c.id < id; });
      if (call == st.calls.end() || call->id != m.call()) {
        char text[64];
        snprintf(text, sizeof(text), "Unknown format id: %d", m.call());
        return Fail(text);
      }
      e.level = call->level;
      e.category = call->category;
      e.format = call->format;
      e.tag = call->tag;
      uint64_t kinds = static_cast<uint64_t>(m.arg_kinds());
      while (kinds) {
        int code = static_cast<int>(kinds & 15);
        kinds >>= 4;
        apFAST_LOG_VALUE v;
        bool ok = true;
        switch (code) {
          case 1:
          case 2:
            ok = pos[2] < args.int32_values_size();
            if (ok) v.i32 = args.int32_values(pos[2]++);
            v.type = code;
            break;
          case 3:
            ok = pos[3] < args.int64_values_size();
            if (ok) v.i64 = args.int64_values(pos[3]++);
            v.type = 3;
            break;
          case 4:
            ok = pos[4] < args.float_values_size();
            if (ok) v.d = args.float_values(pos[4]++);
            v.type = 4;
            break;
          case 5:
            ok = pos[5] < args.double_values_size();
            if (ok) v.d = args.double_values(pos[5]++);
            v.type = 5;
            break;
          case 6:
            ok = pos[6] < args.string_values_size();
            if (ok) v.text = args.string_values(pos[6]++);
            v.type = 6;
            break;
          case 7:
            ok = pos[0] < args.bool_values_size();
            if (ok) v.i32 = args.bool_values(pos[0]++) ? 1 : 0;
            v.type = 0;
            break;
          default: {
            char text[64];
            snprintf(text, sizeof(text), "Unknown argument type: %d", code);
            return Fail(text);
          }
        }
        // A value the arrays do not hold would be read past their end.
        if (!ok) return Fail(parseError);
        e.values.push_back(std::move(v));
      }
      entries.push_back(std::move(e));
    }
  }

  // Times: spread each message over its block's span by sequence number.
  int64_t S = std::numeric_limits<int64_t>::max();
  for (const auto &g : st.block.groups()) S = std::min(S, g.base_sequence());
  int64_t T = std::numeric_limits<int64_t>::max();
  int64_t D = st.block.groups(0).duration();
  for (const auto &g : st.block.groups()) {
    T = std::min(T, g.start_time());
    D = std::max(D, WrapSub(WrapAdd(g.start_time(), static_cast<int64_t>(g.duration())), T));
  }
  int64_t span = WrapAdd(WrapSub(largest, S), 1);
  for (apFAST_LOG_ENTRY &e : entries) {
    int64_t offset = span > 0 ? WrapMul(WrapSub(e.sequence, S), D) / span : 0;
    e.time = WrapAdd(T, offset);
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const apFAST_LOG_ENTRY &a, const apFAST_LOG_ENTRY &b) { return a.sequence < b.sequence; });
  return true;
}

std::string apFastLogValueText(const apFAST_LOG_VALUE &v) {
  char buf[64];
  switch (v.type) {
    case 0: return v.i32 ? "true" : "false";
    case 1:
    case 2: snprintf(buf, sizeof(buf), "%d", v.i32); return buf;
    case 3: snprintf(buf, sizeof(buf), "%lld", static_cast<long long>(v.i64)); return buf;
    case 4:
    case 5: snprintf(buf, sizeof(buf), "%f", v.d); return buf;
    case 6: return v.text;
    case 7: snprintf(buf, sizeof(buf), "0x%08llx", static_cast<unsigned long long>(v.i64)); return buf;
    default: snprintf(buf, sizeof(buf), "<unknown_type:%d>", v.type); return buf;
  }
}

std::string apFastLogFormatEntry(const apFAST_LOG_ENTRY &entry) {
  apLOG_ARG args[16];
  int n = 0;
  for (const apFAST_LOG_VALUE &v : entry.values) {
    if (n == 16) break;
    apLOG_ARG &a = args[n];
    switch (v.type) {
      case 0:
      case 1:
      case 2: a.type = apLOG_ARG_INT; a.i = v.i32; break;
      case 3:
      case 7: a.type = apLOG_ARG_INT64; a.i64 = v.i64; break;
      case 4:
      case 5: a.type = apLOG_ARG_DOUBLE; a.d = v.d; break;
      case 6: a.type = apLOG_ARG_STRING; a.s = v.text.c_str(); break;
      default: continue;
    }
    ++n;
  }
  std::string out;
  apLogFormatArgs(out, entry.format.c_str(), args, n);
  return out;
}
