// Fuzzes the zip stream source: hostile bytes in a memory stream served to
// libzip through the source adapter. Everything read through it (the entry
// list, each entry's bytes or failure) must match what libzip reads from the
// same bytes through its own buffer source.
#include <cstddef>
#include <cstdint>
#include <string>

#include <zip.h>

#include "common/ap/streams/ap_mem_stream.h"
#include "common/ap/streams/ap_zip_source.h"
#include "common/ap/fuzz/ap_fuzz_support.h"

namespace {

// Bounds that keep a small archive claiming huge entries from taking the run.
constexpr zip_int64_t kMaxEntries = 64;
constexpr size_t kMaxEntryBytes = 1 << 20;

// The archive as text: each entry's name, then its bytes or "<failed>".
std::string Listing(zip_source_t *source) {
  zip_error_t error;
  zip_error_init(&error);
  zip_t *z = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (!z) {
    zip_source_free(source);
    return "<no archive>";
  }
  std::string out;
  zip_int64_t count = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < count && i < kMaxEntries; ++i) {
    const char *name = zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_RAW);
    out += name ? name : "<no name>";
    out += '\n';
    zip_file_t *f = zip_fopen_index(z, zip_uint64_t(i), 0);
    if (!f) {
      out += "<not opened>\n";
      continue;
    }
    char buffer[4096];
    size_t total = 0;
    zip_int64_t n;
    while (total < kMaxEntryBytes && (n = zip_fread(f, buffer, sizeof(buffer))) > 0) {
      out.append(buffer, size_t(n));
      total += size_t(n);
    }
    if (total < kMaxEntryBytes && n < 0) out += "<failed>";
    out += '\n';
    zip_fclose(f);
  }
  zip_discard(z);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  apFuzzQuietLog();
  if (size > 1 << 18) return 0;
  std::string bytes(reinterpret_cast<const char *>(data), size);

  apMEM_STREAM *stream = new apMEM_STREAM(bytes.data(), int32_t(bytes.size()), apSTREAM_READ);
  fioZIP_STREAM_SOURCE *object = new fioZIP_STREAM_SOURCE();
  fioZipSourceSetStream(object, stream);
  stream->Release();
  zip_source_t *ours = fioNewZipFunctionSource(object);
  apFUZZ_CHECK(ours != nullptr);
  apFUZZ_CHECK(object->GetRefCount() == 2);
  const std::string throughStream = Listing(ours);
  // Freeing the archive gave the adapter's reference back.
  apFUZZ_CHECK(object->GetRefCount() == 1);
  object->Release();

  zip_error_t error;
  zip_error_init(&error);
  zip_source_t *theirs = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_error_fini(&error);
  apFUZZ_CHECK(theirs != nullptr);
  const std::string throughBuffer = Listing(theirs);
  if (throughStream != throughBuffer) {
    fprintf(stderr, "stream source reads differently:\n%s\n---\n%s\n", throughStream.c_str(), throughBuffer.c_str());
    abort();
  }
  return 0;
}
