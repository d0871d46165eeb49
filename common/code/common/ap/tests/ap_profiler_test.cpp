// Trace-event output: the exact file bytes, batching and restarts.
#include <gtest/gtest.h>

#include "common/ap/profiler/ap_profiler.h"
#include "testing/test_temp_dir.h"

namespace {

apTRACE_EVENT Event(int32_t kind, const char *name, int64_t ts, int64_t dur = 0, uint64_t id = 0) {
  apTRACE_EVENT e;
  e.processId = 12;
  e.threadId = 34;
  e.kind = kind;
  e.name = name;
  e.timestamp = ts;
  e.duration = dur;
  e.id = id;
  return e;
}

}  // namespace

TEST(TraceEvents, OneCompleteEventFile) {
  qdmtest::TempDir dir;
  apTRACE_EVENTS trace;
  ASSERT_TRUE(trace.Start(dir.File("t.json").c_str()));
  EXPECT_TRUE(trace.IsActive());
  trace.AddEvent(Event(apTRACE_COMPLETE, "frame", 100, 5, 0xab));
  trace.Stop();
  EXPECT_FALSE(trace.IsActive());
  EXPECT_EQ(dir.Read("t.json"),
            "{\"traceEvents\":[{\"cat\":\"dravo\",\"pid\": 12,\"tid\": 34,\"ph\": \"X\",\"ts\": 100,\"name\": "
            "\"frame\",\"args\":{},\"id\": \"ab\",\"dur\": 5}]}");
}

TEST(TraceEvents, FormatsEveryKind) {
  EXPECT_EQ(apTRACE_EVENTS::FormatEvent(Event(apTRACE_BEGIN, "a", 1, 9)),
            "{\"cat\":\"dravo\",\"pid\": 12,\"tid\": 34,\"ph\": \"B\",\"ts\": 1,\"name\": \"a\",\"args\":{},\"id\": "
            "\"0\",\"dur\": 0}");
  EXPECT_EQ(apTRACE_EVENTS::FormatEvent(Event(apTRACE_END, "a", 2)).Find(dsSTRING_REF("\"ph\": \"E\"")) > 0, true);
  EXPECT_EQ(apTRACE_EVENTS::FormatEvent(Event(apTRACE_METADATA, "Main", 0)),
            "{\"cat\":\"dravo\",\"pid\": 12,\"tid\": 34,\"ph\": \"M\",\"ts\": 0,\"name\": \"thread_name\",\"args\":{"
            "\"name\":\"Main\"},\"id\": \"0\",\"dur\": 0}");
  EXPECT_EQ(apTRACE_EVENTS::FormatEvent(Event(7, "a", 3, 4)),
            "{\"cat\":\"dravo\",\"pid\": 12,\"tid\": 34,\"ph\": \"\",\"ts\": 3,\"name\": \"a\",\"args\":{},\"id\": "
            "\"0\",\"dur\": 0}");
  // A name cannot break out of its JSON string.
  EXPECT_GE(apTRACE_EVENTS::FormatEvent(Event(apTRACE_BEGIN, "say \"hi\"\\", 1)).Find(
                dsSTRING_REF("\"name\": \"say \\\"hi\\\"\\\\\"")),
            0);
}

TEST(TraceEvents, BatchesSeparatorsAndRestarts) {
  qdmtest::TempDir dir;
  apTRACE_EVENTS trace;
  ASSERT_TRUE(trace.Start(dir.File("a.json").c_str()));
  EXPECT_FALSE(trace.Start(dir.File("b.json").c_str()));
  EXPECT_TRUE(dir.Read("b.json").empty());
  for (int i = 0; i < 1000; ++i) trace.AddEvent(Event(apTRACE_BEGIN, "e", i));
  EXPECT_EQ(trace.PendingCount(), 1000);  // thread 34 has no name: no metadata event
  trace.AddEvent(Event(apTRACE_END, "e", 1000));
  EXPECT_EQ(trace.PendingCount(), 1);  // the first 1,000 went out first
  trace.Flush();
  EXPECT_EQ(trace.NextId(), 1u);
  trace.Stop();
  const std::string text = dir.Read("a.json");
  EXPECT_EQ(text.rfind("{\"traceEvents\":[{", 0), 0u);
  EXPECT_EQ(text.substr(text.size() - 2), "]}");
  EXPECT_EQ(text.find(",,"), std::string::npos);
  size_t objects = 0;
  for (size_t at = text.find("{\"cat\""); at != std::string::npos; at = text.find("{\"cat\"", at + 1)) ++objects;
  EXPECT_EQ(objects, 1001u);
  EXPECT_NE(text.find("\"dur\": 0},{\"cat\""), std::string::npos);

  // A new start writes a new file with a new header; ids start again.
  ASSERT_TRUE(trace.Start(dir.File("c.json").c_str()));
  EXPECT_EQ(trace.NextId(), 1u);
  trace.Stop();
  EXPECT_EQ(dir.Read("c.json"), "{\"traceEvents\":[]}");
  EXPECT_FALSE(trace.Start(dir.Path().c_str()));  // a folder does not open as a file
  trace.AddEvent(Event(apTRACE_BEGIN, "ignored", 0));
  EXPECT_EQ(trace.PendingCount(), 0);
}

TEST(TraceEvents, GlobalInstance) {
  EXPECT_EQ(apTraceGet(), nullptr);
  apTraceCreate();
  apTRACE_EVENTS *t = apTraceGet();
  ASSERT_NE(t, nullptr);
  apTraceCreate();
  EXPECT_EQ(apTraceGet(), t);
  apTraceShutdown();
  EXPECT_EQ(apTraceGet(), nullptr);
}
