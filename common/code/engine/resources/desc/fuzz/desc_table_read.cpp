// Fuzzes the "bindsc" file: hostile bytes read as a binary description table
// into a library of the sample classes. A load either succeeds or fails with
// an error; it never crashes, and a table written back from what loaded must
// load again. Tables may tie descriptions into reference cycles, which the
// harness breaks before the libraries go.
#include <cstddef>
#include <cstdint>

#include "common/ap/fuzz/ap_fuzz_support.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "engine/resources/desc/library/res_desc_library.h"
#include "../tests/res_desc_sample.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  apFuzzQuietLog();
  if (size > 1 << 16) return 0;
  apMEM_STREAM out;
  out.Create(256, apSTREAM_WRITE);
  {
    resDESC_LIBRARY library("fuzz_props", ".tprop", true, true);
    library.RegisterClassOf<sample::Base>("sample_base", "null");
    library.RegisterClassOf<sample::Lamp>("sample_lamp", "sample_base");
    apMEM_STREAM in;
    in.Attach(const_cast<uint8_t *>(data), static_cast<int32_t>(size), apSTREAM_READ);
    bool loaded = resBindscLoad(in);
    dsARRAY<resDESC_LIBRARY *> libraries;
    libraries.Add(&library);
    bool written = loaded && resBindscWrite(out, libraries);
    sample::Lamp::BreakCycles();
    if (!written) return 0;
  }
  resDESC_LIBRARY again("fuzz_props", ".tprop", true, true);
  again.RegisterClassOf<sample::Base>("sample_base", "null");
  again.RegisterClassOf<sample::Lamp>("sample_lamp", "sample_base");
  apMEM_STREAM back;
  back.Attach(out.GetBuffer(), static_cast<int32_t>(out.GetSize()), apSTREAM_READ);
  apFUZZ_CHECK(resBindscLoad(back));
  sample::Lamp::BreakCycles();
  return 0;
}
