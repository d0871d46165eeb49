// The byte carriers between scripts and native code: MemoryBuffer and
// ImageMemoryBuffer (filled and read by natives of other modules; scripts pass
// them around and compare images), and StreamReader and StreamWriter, which
// give scripts sequential access to an engine stream that a global function
// opened. Binary values travel as their bytes in memory, little-endian: a
// bool 1 byte, an int 4, a float 4, a string a 32-bit byte count and its
// bytes.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_weak_ref.h"
#include "kvl/runtime/kvl_object.h"
#include "kvl_game/binding/kvl_game_binding.h"

class apSTREAM;
class kvlSYSTEM;

/*
  gsKVL_MEMORY_BUFFER: the native part of MemoryBuffer, a byte array the
  buffer owns.
*/
struct gsKVL_MEMORY_BUFFER : kvlNATIVE_HOST {
  static constexpr uint32_t CLASS_HASH = kvlGameKey("MemoryBuffer", 0x9b80b340u);
  static constexpr const char *TYPE_NAME = "kvlOBJ<gsKVL_MEMORY_BUFFER>";
  static dsWEAK_PTR<kvlCLASS> &Class();

  dsARRAY<uint8_t> bytes;
};

/*
  gsKVL_IMAGE_MEMORY_BUFFER: the native part of ImageMemoryBuffer, the pixel
  bytes with the image's type code, size and row pitch.
*/
struct gsKVL_IMAGE_MEMORY_BUFFER : kvlNATIVE_HOST {
  static constexpr uint32_t CLASS_HASH = kvlGameKey("ImageMemoryBuffer", 0x9f5cc5ebu);
  static constexpr const char *TYPE_NAME = "kvlOBJ<gsKVL_IMAGE_MEMORY_BUFFER>";
  static dsWEAK_PTR<kvlCLASS> &Class();

  dsARRAY<uint8_t> bytes;
  int32_t type = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;
};

/*
  gsKVL_STREAM_HOLDER: the stream a StreamReader or StreamWriter works on,
  holding one reference to it; none after Close and on an object a script
  constructed itself, and then every member but Close and Flush refuses
  quietly (reads give false, 0, 0.0 or an empty text).
*/
struct gsKVL_STREAM_HOLDER : kvlNATIVE_HOST {
  gsKVL_STREAM_HOLDER() = default;
  gsKVL_STREAM_HOLDER(const gsKVL_STREAM_HOLDER &other);
  gsKVL_STREAM_HOLDER &operator=(const gsKVL_STREAM_HOLDER &) = delete;
  ~gsKVL_STREAM_HOLDER() override;

  // Takes a reference to stream (null only drops the current one).
  void Attach(apSTREAM *stream);
  void Close() { Attach(nullptr); }

  apSTREAM *stream = nullptr;
};

struct gsSTREAM_READER : gsKVL_STREAM_HOLDER {
  static constexpr uint32_t CLASS_HASH = kvlGameKey("StreamReader", 0xa495a537u);
  static constexpr const char *TYPE_NAME = "kvlOBJ<gsSTREAM_READER>";
  static dsWEAK_PTR<kvlCLASS> &Class();
};

struct gsSTREAM_WRITER : gsKVL_STREAM_HOLDER {
  static constexpr uint32_t CLASS_HASH = kvlGameKey("StreamWriter", 0x93035896u);
  static constexpr const char *TYPE_NAME = "kvlOBJ<gsSTREAM_WRITER>";
  static dsWEAK_PTR<kvlCLASS> &Class();
};

// New script objects over a stream (the object takes its own reference);
// null when the stream is null or the class is not loaded.
kvlOBJ<gsSTREAM_READER> gsKvlWrapReader(apSTREAM *stream);
kvlOBJ<gsSTREAM_WRITER> gsKvlWrapWriter(apSTREAM *stream);

// The stream of a reader or writer object; null when it holds none.
apSTREAM *gsKvlStreamOf(const kvlOBJ_REF &object);

// MemoryBuffer, then ImageMemoryBuffer (the game library's start-up).
void kvlMemoryBuffersRegister(kvlSYSTEM &system);
void kvlMemoryBuffersUnregister();
// StreamReader, then StreamWriter (the file-system step).
void kvlStreamClassesRegister(kvlSYSTEM &system);
void kvlStreamClassesUnregister();
