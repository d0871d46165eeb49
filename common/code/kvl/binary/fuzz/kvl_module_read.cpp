// Fuzzes the compiled-module reader: any bytes are a file. A read either
// fails with a logged reason or yields an image whose every index fits its
// table; such an image is written again and linked into a
// fresh system, which must succeed or fail without a crash.
#include <cstddef>
#include <cstdint>

#include "kvl/binary/kvlb_linker.h"
#include "kvl/binary/kvlb_module_file.h"
#include "kvl/runtime/kvl_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 16) return 0;
  kvlMODULE_IMAGES set;
  kvlMODULE_IMAGE *image = new kvlMODULE_IMAGE(dsStrIdFromCStr("fuzz"), 0);
  set.Add(image);
  if (kvlModuleReadBuffer(data, int32_t(size), *image)) {
    dsARRAY<uint8_t> again;
    kvlModuleWriteBuffer(*image, again);
    kvlSYSTEM system;
    system.Start();
    {
      kvlLINKER linker(set, &system);
      linker.Link();
    }
    system.Shutdown();
  }
  kvlClearModuleImages(set);
  return 0;
}
