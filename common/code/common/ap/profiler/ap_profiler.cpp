// Trace-event JSON output of the profiler.
#include "common/ap/profiler/ap_profiler.h"

#include "common/ap/streams/ap_file_stream.h"
#include "common/ap/threads/ap_thread.h"
#include "common/ds/ds_text_buffer.h"

namespace {

apTRACE_EVENTS *gTrace = nullptr;

constexpr int32_t kBatch = 1000;

// Names go into JSON strings: quotes, backslashes and control characters are
// escaped so that a name can never break the file; plain names are written
// as they are.
void AppendEscaped(dsSTRING &out, const dsSTRING &name) {
  for (int32_t i = 0; i < name.Length(); ++i) {
    const unsigned char c = (unsigned char)name[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      out += dsSTRING::Format("\\u%04x", c);
    } else {
      out += char(c);
    }
  }
}

}  // namespace

apTRACE_EVENTS::apTRACE_EVENTS() { osInitCriticalSection(&m_lock); }

apTRACE_EVENTS::~apTRACE_EVENTS() {
  Stop();
  if (m_stream) m_stream->Release();
  osDeleteCriticalSection(&m_lock);
}

dsSTRING apTRACE_EVENTS::FormatEvent(const apTRACE_EVENT &e) {
  const char *phase = "";
  dsSTRING args, name;
  switch (e.kind) {
    case apTRACE_BEGIN: phase = "B"; break;
    case apTRACE_END: phase = "E"; break;
    case apTRACE_COMPLETE: phase = "X"; break;
    case apTRACE_METADATA:
      phase = "M";
      args = "\"name\":\"";
      AppendEscaped(args, e.name);
      args += "\"";
      break;
    default: break;
  }
  if (e.kind == apTRACE_METADATA)
    name = "thread_name";
  else
    AppendEscaped(name, e.name);
  const long long duration = e.kind == apTRACE_COMPLETE ? (long long)e.duration : 0;
  return dsSTRING::Format(
      "{\"cat\":\"dravo\",\"pid\": %lld,\"tid\": %lld,\"ph\": \"%s\",\"ts\": %lld,\"name\": \"%s\",\"args\":{%s},"
      "\"id\": \"%llx\",\"dur\": %lld%s}",
      (long long)e.processId, (long long)e.threadId, phase, (long long)e.timestamp, name.CStr(), args.CStr(),
      (unsigned long long)e.id, duration, "");
}

void apTRACE_EVENTS::WriteText(const dsSTRING &text) {
  if (m_stream && text.Length() > 0) apStreamWrite(m_stream, text.CStr(), text.Length(), 1);
}

bool apTRACE_EVENTS::Start(const dsSTRING_REF &path) {
  if (IsActive()) return false;
  osCRITICAL_SECTION_LOCK hold(&m_lock);
  if (IsActive()) return false;
  apFILE_STREAM *file = new apFILE_STREAM;
  if (m_stream) m_stream->Release();
  m_stream = file;
  const dsSTRING p(path);
  if (!file->Open(p.CStr(), apSTREAM_WRITE, -1)) {
    m_stream->Release();
    m_stream = nullptr;
    return false;
  }
  WriteText(dsSTRING("{\"traceEvents\":["));
  m_separator = "";
  m_threads.Clear();
  __atomic_store_n(&m_active, 1, __ATOMIC_RELEASE);
  return true;
}

void apTRACE_EVENTS::AddEvent(const apTRACE_EVENT &event) {
  if (!IsActive()) return;
  osCRITICAL_SECTION_LOCK hold(&m_lock);
  if (!IsActive()) return;
  if (m_pending.Length() >= kBatch) Flush();
  m_pending.Add(event);
  if (m_threads.Find(event.threadId)) return;
  m_threads.FindOrAdd(event.threadId);
  char threadName[128] = {};
  osGetThreadName(uint32_t(event.threadId), threadName, int32_t(sizeof threadName));
  if (!threadName[0]) return;
  apTRACE_EVENT meta;
  meta.processId = event.processId;
  meta.threadId = event.threadId;
  meta.kind = apTRACE_METADATA;
  meta.name = threadName;
  m_pending.Add(meta);
}

void apTRACE_EVENTS::Flush() {
  if (!m_stream || m_pending.IsEmpty()) return;
  dsSTRING text(256);
  for (int32_t i = 0; i < m_pending.Length(); ++i) {
    if (m_separator[0] == 0)
      m_separator = ",";
    else
      text += m_separator;
    text += FormatEvent(m_pending[i]);
  }
  WriteText(text);
  m_pending.Clear();
}

void apTRACE_EVENTS::Stop() {
  if (!IsActive()) return;
  __atomic_store_n(&m_active, 0, __ATOMIC_RELEASE);
  osCRITICAL_SECTION_LOCK hold(&m_lock);
  Flush();
  WriteText(dsSTRING("]}"));
  if (m_stream) {
    m_stream->Release();
    m_stream = nullptr;
  }
  __atomic_store_n(&m_idCounter, 0, __ATOMIC_RELAXED);
  m_separator = "";
}

void apTraceCreate() {
  if (!gTrace) gTrace = new apTRACE_EVENTS;
}

void apTraceShutdown() {
  delete gTrace;
  gTrace = nullptr;
}

apTRACE_EVENTS *apTraceGet() { return gTrace; }
