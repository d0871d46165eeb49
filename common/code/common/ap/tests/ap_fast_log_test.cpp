// The fast binary log: handlers writing ".flg" frames and the reader.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "testing/log_capture.h"
#include "common/ap/streams/ap_file_stream.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "common/ds/ds_json.h"
#include "common/ap/log/ap_fast_log.pb.h"
#include "common/ap/log/ap_fast_log_handler.h"
#include "common/ap/log/ap_fast_log_reader.h"
#include "common/ap/log/ap_log_config.h"
#include "testing/test_temp_dir.h"

namespace {

dsJSON Json(const std::string &text) {
  dsJSON_ERROR err;
  dsJSON v = dsJSON::Parse(text.c_str(), &err);
  EXPECT_FALSE(err.failed) << text;
  return v;
}

// Starts the logger with one binary handler taking every category.
void StartBinary(const std::string &type, const std::string &path, int maxMessagesInPack) {
  apLogRegisterBuiltinHandlers();
  ASSERT_TRUE(apLogInitFromConfig(Json(R"({"handlers": {"bin": {"type": ")" + type + R"(", "filename": ")" + path +
                                       R"(", "maxMessagesInPack": )" + std::to_string(maxMessagesInPack) +
                                       R"(}}, "loggers": {"all": {"level": "trace", "enable": true,
                                       "handlers": ["bin"], "categories": ["<root>"]}}})")));
}

std::vector<fastLog::FastLogBlock> Frames(const std::string &bytes) {
  std::vector<fastLog::FastLogBlock> out;
  size_t pos = 0;
  while (pos + 4 <= bytes.size()) {
    uint32_t n;
    memcpy(&n, bytes.data() + pos, 4);
    fastLog::FastLogBlock b;
    EXPECT_TRUE(b.ParseFromArray(bytes.data() + pos + 4, static_cast<int>(n)));
    out.push_back(b);
    pos += 4 + n;
  }
  EXPECT_EQ(pos, bytes.size());
  return out;
}

std::vector<apFAST_LOG_ENTRY> ReadAll(apSTREAM *s, std::vector<std::string> *errors = nullptr) {
  apFAST_LOG_READER reader(s);
  std::vector<apFAST_LOG_ENTRY> all, block;
  while (reader.ReadBlock(block)) all.insert(all.end(), block.begin(), block.end());
  if (errors) *errors = reader.Errors();
  return all;
}

class FastLog : public ::testing::Test {
protected:
  FastLog() { DrainEarlyQueue(); }
  void TearDown() override { apLogShutdown(); }
  qdmtest::TempDir dir;
};

TEST_F(FastLog, ThreeThreadsReadBackCompleteInSequenceOrder) {
  std::string path = dir.File("logs/galvor_binlog.flg");
  StartBinary("protobuf_stateless_file", path, 100);
  apGetLogger().logMaxMsgsBeforeUpdate = 250;
  const int each = 1000;
  std::string longText(300, 'L');
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([t, &longText] {
      for (int i = 0; i < each; ++i) {
        if (i % 100 == 0)
          apLOG_TAGGED(apLOG_LEVEL_WARNING, "net/galvor", "STATE", "%c %s %lld %s", static_cast<char>('a' + t), "x", 1LL << 40,
                       longText);
        else
          apLOG(apLOG_LEVEL_MESSAGE, "net/galvor/msg", "%d %d %c %f %f %d", t, i, 'z', 0.5f, 0.25, i % 2 == 0);
      }
    });
  for (auto &th : threads) th.join();
  apLogUpdateIfReady();

  apFILE_STREAM in(path.c_str(), apSTREAM_READ);
  ASSERT_TRUE(in.IsOpen());
  std::vector<std::string> errors;
  std::vector<apFAST_LOG_ENTRY> all = ReadAll(&in, &errors);
  EXPECT_TRUE(errors.empty()) << errors[0];
  ASSERT_EQ(all.size(), 3u * each);
  std::stable_sort(all.begin(), all.end(),
                   [](const apFAST_LOG_ENTRY &a, const apFAST_LOG_ENTRY &b) { return a.sequence < b.sequence; });
  std::map<int, int> next;
  int tagged = 0;
  for (size_t k = 0; k < all.size(); ++k) {
    const apFAST_LOG_ENTRY &e = all[k];
    if (k) {
      ASSERT_LT(all[k - 1].sequence, e.sequence);
    }
    if (e.tag == "STATE") {
      ++tagged;
      ASSERT_EQ(e.values.size(), 4u);
      EXPECT_EQ(e.level, apLOG_LEVEL_WARNING);
      EXPECT_EQ(e.category, "net/galvor");
      EXPECT_EQ(e.values[2].i64, 1LL << 40);
      EXPECT_EQ(e.values[3].text, longText);
      continue;
    }
    ASSERT_EQ(e.values.size(), 6u);
    EXPECT_EQ(e.category, "net/galvor/msg");
    int t = e.values[0].i32, i = e.values[1].i32;
    while (next[t] % 100 == 0) ++next[t];  // skip the tagged ones
    ASSERT_EQ(i, next[t]++) << "thread " << t;
    EXPECT_EQ(apFastLogFormatEntry(e), std::to_string(t) + " " + std::to_string(i) + " z 0.500000 0.250000 " +
                                           (i % 2 == 0 ? "1" : "0"));
    EXPECT_EQ(apFastLogValueText(e.values[5]), i % 2 == 0 ? "true" : "false");
  }
  EXPECT_EQ(tagged, 30);
}

TEST_F(FastLog, BlocksFillToTheLimitAndCarryDescriptorsByType) {
  for (const char *type : {"protobuf_file", "protobuf_stateless_file"}) {
    std::string path = dir.File(std::string(type) + ".flg");
    StartBinary(type, path, 1000);
    for (int i = 0; i < 2500; ++i) apLOG(apLOG_LEVEL_MESSAGE, "c", "n %d", i);
    apLogUpdateIfReady();
    apLogUpdateIfReady();  // an update with nothing for the handler writes no block
    apLogShutdown();
    std::vector<fastLog::FastLogBlock> frames = Frames(dir.Read(std::string(type) + ".flg"));
    ASSERT_EQ(frames.size(), 3u) << type;
    int counts[3] = {};
    for (int f = 0; f < 3; ++f)
      for (const auto &g : frames[f].groups()) counts[f] += g.messages_size();
    EXPECT_EQ(counts[0], 1000);
    EXPECT_EQ(counts[1], 1000);
    EXPECT_EQ(counts[2], 500);
    EXPECT_FALSE(frames[0].session().empty());
    bool selfContained = std::string(type) == "protobuf_file";
    EXPECT_EQ(frames[1].calls_size(), selfContained ? 1 : 0) << type;
    EXPECT_EQ(frames[0].calls_size(), 1) << type;
    EXPECT_FALSE(frames[0].calls(0).has_tag());
  }
}

TEST_F(FastLog, AStatelessFileNeedsItsFirstFrame) {
  std::string path = dir.File("s.flg");
  StartBinary("protobuf_stateless_file", path, 1);
  apLOG(apLOG_LEVEL_MESSAGE, "c", "first %d", 1);
  apLOG(apLOG_LEVEL_MESSAGE, "c", "first %d", 2);
  apLogUpdateIfReady();
  apLogShutdown();
  std::string bytes = dir.Read("s.flg");
  uint32_t n;
  memcpy(&n, bytes.data(), 4);
  std::string tail = bytes.substr(4 + n);
  apMEM_STREAM whole(bytes.data(), static_cast<int32_t>(bytes.size()), apSTREAM_READ);
  EXPECT_EQ(ReadAll(&whole).size(), 2u);
  apMEM_STREAM cut(tail.data(), static_cast<int32_t>(tail.size()), apSTREAM_READ);
  std::vector<std::string> errors;
  EXPECT_TRUE(ReadAll(&cut, &errors).empty());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("Unknown format id: ", 0), 0u) << errors[0];
}

TEST_F(FastLog, BadMaxMessagesInPackIsRefused) {
  apLogRegisterBuiltinHandlers();
  for (const char *bad : {"1000.0", "\"1000\"", "null"}) {
    std::string err;
    LogHandler *h = apFastLogCreateHandler(
        "protobuf_file",
        Json(std::string(R"({"filename": ")") + dir.File("x.flg") + R"(", "maxMessagesInPack": )" + bad + "}"), err);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(err, "field maxMessagesInPack must be int") << bad;
  }
}

// A hand-built block, for the reader's own rules.
std::string Frame(const fastLog::FastLogBlock &b) {
  std::string body = b.SerializeAsString();
  uint32_t n = static_cast<uint32_t>(body.size());
  return std::string(reinterpret_cast<const char *>(&n), 4) + body;
}

fastLog::FastLogBlock OneCallBlock() {
  fastLog::FastLogBlock b;
  auto *cat = b.add_categories();
  cat->set_index(0);
  cat->set_name("c");
  auto *call = b.add_calls();
  call->set_index(0);
  call->set_level(3);
  call->set_category(0);
  call->set_format("%c %d %c");
  return b;
}

TEST(FastLogReader, TimesValuesAndMalformedFrames) {
  fastLog::FastLogBlock b = OneCallBlock();
  auto *g = b.add_groups();
  g->set_base_sequence(10);
  g->set_start_time(5000);
  g->set_duration(2000);
  for (int i = 0; i < 2; ++i) {
    auto *m = g->add_messages();
    m->set_call(0);
    m->set_sequence_delta(i);
    m->set_arg_kinds(1 | (2 << 4) | (1 << 8));
    g->mutable_args()->add_int32_values('a' + i);
    g->mutable_args()->add_int32_values(-7);
    g->mutable_args()->add_int32_values('z');
  }
  std::string bytes = Frame(b);
  apMEM_STREAM s(bytes.data(), static_cast<int32_t>(bytes.size()), apSTREAM_READ);
  std::vector<apFAST_LOG_ENTRY> e = ReadAll(&s);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].time, 5000);
  EXPECT_EQ(e[1].time, 6000);
  EXPECT_EQ(apFastLogFormatEntry(e[1]), "b -7 z");
  EXPECT_EQ(apFastLogValueText(e[1].values[0]), "98");

  struct Case {
    std::string bytes;
    const char *error;
  };
  fastLog::FastLogBlock badKind = OneCallBlock();
  auto *m = badKind.add_groups()->add_messages();
  m->set_call(0);
  m->set_arg_kinds(9);
  fastLog::FastLogBlock shortArgs = OneCallBlock();
  auto *m2 = shortArgs.add_groups()->add_messages();
  m2->set_call(0);
  m2->set_arg_kinds(2);
  fastLog::FastLogBlock badCategory = OneCallBlock();
  badCategory.mutable_calls(0)->set_category(4);
  std::string huge("\xff\xff\xff\x7f", 4);
  Case cases[] = {
      {Frame(badKind), "Unknown argument type: 9"},
      {Frame(shortArgs), "Failed to parse protobuf block (type `fastLog::FastLogBlock`)"},
      {Frame(badCategory), "Unknown system id 4"},
      {huge + "abc", "Failed to parse protobuf block (type `fastLog::FastLogBlock`)"},
      {std::string("\x03\x00\x00\x00\x08\x01\x12", 7), "Failed to parse protobuf block (type `fastLog::FastLogBlock`)"},
  };
  for (const Case &c : cases) {
    apMEM_STREAM in(const_cast<char *>(c.bytes.data()), static_cast<int32_t>(c.bytes.size()), apSTREAM_READ);
    std::vector<std::string> errors;
    ReadAll(&in, &errors);
    ASSERT_EQ(errors.size(), 1u) << c.error;
    EXPECT_EQ(errors[0], c.error);
  }
  apMEM_STREAM empty(nullptr, 0, apSTREAM_READ);
  std::vector<std::string> errors;
  EXPECT_TRUE(ReadAll(&empty, &errors).empty());
  EXPECT_TRUE(errors.empty());
}

TEST(FastLogReader, WidthsAndPrecisionsFromTheFileAreBounded) {
  // One call per hostile format, one message each with the value it asks for.
  struct CASE {
    const char *format;
    int kind;  // argument kind of the message's one value
  } cases[] = {
      {"%2147483000d", 2},          {"%.2147483000f", 5},        {"%-2000000000s", 6},
      {"%.999999999d", 2},          {"%99999999999999999999x", 3}, {"%2000000000.2000000000e", 5},
      {"%01999999999lld", 3},       {"%.2147483647s", 6},        {"%1025c", 1},
  };
  fastLog::FastLogBlock b;
  auto *cat = b.add_categories();
  cat->set_index(0);
  cat->set_name("c");
  auto *g = b.add_groups();
  int n = 0;
  for (const CASE &c : cases) {
    auto *call = b.add_calls();
    call->set_index(n);
    call->set_category(0);
    call->set_format(c.format);
    auto *m = g->add_messages();
    m->set_call(n);
    m->set_sequence_delta(n);
    m->set_arg_kinds(c.kind);
    switch (c.kind) {
      case 1:
      case 2: g->mutable_args()->add_int32_values(7); break;
      case 3: g->mutable_args()->add_int64_values(7); break;
      case 5: g->mutable_args()->add_double_values(1e300); break;
      default: g->mutable_args()->add_string_values("s"); break;
    }
    ++n;
  }
  // The first case alone fits in a frame of about seventy bytes.
  fastLog::FastLogBlock small;
  *small.add_categories() = b.categories(0);
  *small.add_calls() = b.calls(0);
  auto *sg = small.add_groups();
  *sg->add_messages() = g->messages(0);
  sg->mutable_args()->add_int32_values(7);
  EXPECT_LE(Frame(small).size(), 70u);

  std::string bytes = Frame(b);
  apMEM_STREAM s(bytes.data(), static_cast<int32_t>(bytes.size()), apSTREAM_READ);
  std::vector<apFAST_LOG_ENTRY> e = ReadAll(&s);
  ASSERT_EQ(e.size(), std::size(cases));
  for (size_t i = 0; i < e.size(); ++i) {
    std::string text = apFastLogFormatEntry(e[i]);
    // At most the bounded field plus the value's own digits.
    EXPECT_LE(text.size(), 1400u) << cases[i].format;
    EXPECT_FALSE(text.empty()) << cases[i].format;
  }
  // A width within the bound is kept exactly.
  fastLog::FastLogBlock fine = OneCallBlock();
  fine.mutable_calls(0)->set_format("[%5d|%-4s|%.3f]");
  auto *fg = fine.add_groups();
  auto *fm = fg->add_messages();
  fm->set_call(0);
  fm->set_arg_kinds(2 | (6 << 4) | (5 << 8));
  fg->mutable_args()->add_int32_values(42);
  fg->mutable_args()->add_string_values("ab");
  fg->mutable_args()->add_double_values(2.5);
  std::string fineBytes = Frame(fine);
  apMEM_STREAM fs(fineBytes.data(), static_cast<int32_t>(fineBytes.size()), apSTREAM_READ);
  std::vector<apFAST_LOG_ENTRY> fe = ReadAll(&fs);
  ASSERT_EQ(fe.size(), 1u);
  EXPECT_EQ(apFastLogFormatEntry(fe[0]), "[   42|ab  |2.500]");
}

TEST(FastLogReader, SequencesAndTimesAtTheEndsOfTheRangeWrap) {
  struct GROUP {
    int64_t base, start;
    int32_t duration;
    std::vector<int32_t> deltas;
  };
  struct CASE {
    const char *why;
    std::vector<GROUP> groups;
    std::vector<int64_t> sequences;  // after sorting
    std::vector<int64_t> times;      // empty: only the sequences are fixed
  } cases[] = {
      {"sequence numbers wrap past INT64_MAX",
       {{INT64_MAX - 1, 1000, 300, {0, 1, 2}}},
       {INT64_MIN, INT64_MAX - 1, INT64_MAX},
       {1300, 1000, 1150}},
      {"a negative delta below INT64_MIN",
       {{INT64_MIN, 0, 10, {-1, 0}}},
       {INT64_MIN, INT64_MAX},
       {}},
      {"times at both ends of the range",
       {{5, INT64_MAX, INT32_MAX, {0, 1}}, {1, INT64_MIN, 100, {0}}},
       {1, 5, 6},
       {}},
      {"a negative duration and start",
       {{0, -5, INT32_MIN, {0, 7}}},
       {0, 7},
       {}},
  };
  for (const CASE &c : cases) {
    fastLog::FastLogBlock b = OneCallBlock();
    b.mutable_calls(0)->set_format("x");
    for (const GROUP &gr : c.groups) {
      auto *g = b.add_groups();
      g->set_base_sequence(gr.base);
      g->set_start_time(gr.start);
      g->set_duration(gr.duration);
      for (int32_t d : gr.deltas) {
        auto *m = g->add_messages();
        m->set_call(0);
        m->set_sequence_delta(d);
      }
    }
    std::string bytes = Frame(b);
    apMEM_STREAM s(bytes.data(), static_cast<int32_t>(bytes.size()), apSTREAM_READ);
    std::vector<std::string> errors;
    std::vector<apFAST_LOG_ENTRY> e = ReadAll(&s, &errors);
    EXPECT_TRUE(errors.empty()) << c.why;
    ASSERT_EQ(e.size(), c.sequences.size()) << c.why;
    for (size_t i = 0; i < e.size(); ++i) {
      EXPECT_EQ(e[i].sequence, c.sequences[i]) << c.why;
      if (!c.times.empty()) {
        EXPECT_EQ(e[i].time, c.times[i]) << c.why;
      }
    }
  }
}

}  // namespace
