// The compiled-module file (".kvlbin"): a 16-byte header, then one encoded
// Module message (kvl_binary.proto) describing a kvlMODULE_IMAGE. The writer
// and the reader convert between the image and the message; every index the
// reader takes from a file is checked against the table it points into
// before the image is filled, so a damaged or hostile file is refused as a
// whole instead of reaching the linker.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_hash_map.h"
#include "common/ds/ds_strid.h"
#include "kvl/pipeline/kvlp_module_image.h"

class apSTREAM;
namespace kvl_binary {
class Module;
}

constexpr uint32_t kvlMODULE_MAGIC = uint32_t('K') | uint32_t('V') << 8 | uint32_t('L') << 16 | uint32_t('B') << 24;
constexpr uint16_t kvlMODULE_VERSION = 2;
constexpr uint16_t kvlMODULE_SUB_VERSION = 2;
constexpr int32_t kvlMODULE_HEADER_SIZE = 16;
// Payloads above this are refused before anything is allocated for them.
constexpr uint32_t kvlMODULE_MAX_PAYLOAD = 256u << 20;

struct kvlMODULE_HEADER {
  uint32_t magic = kvlMODULE_MAGIC;
  uint16_t version = kvlMODULE_VERSION;
  uint16_t subVersion = kvlMODULE_SUB_VERSION;
  uint32_t sourceCrc = 0;
  uint32_t payloadSize = 0;
};

// The five values as typed little-endian words (swapped by a swapping stream).
void kvlModuleWriteHeader(const kvlMODULE_HEADER &header, apSTREAM *stream);
// False, header untouched, when the magic or either version differs or the
// stream ends first.
bool kvlModuleReadHeader(kvlMODULE_HEADER &header, apSTREAM *stream);

/*
  kvlMODULE_WRITER: one image to a message and its string table. The table
  lists each distinct name once, in the order of first use; the lookup is a
  hash of the interned pointer, so writing stays linear in the names.
*/
class kvlMODULE_WRITER {
public:
  kvlMODULE_WRITER();
  ~kvlMODULE_WRITER();
  kvlMODULE_WRITER(const kvlMODULE_WRITER &) = delete;
  kvlMODULE_WRITER &operator=(const kvlMODULE_WRITER &) = delete;

  // Header and payload; false (logged) when the image holds an entry the
  // format cannot carry or the stream fails. The writer is empty afterwards.
  bool Write(const kvlMODULE_IMAGE &module, apSTREAM *stream);
  // The payload alone, for callers that frame it themselves.
  bool Encode(const kvlMODULE_IMAGE &module, dsARRAY<uint8_t> &out);
  uint32_t AddString(dsSTRID text);

private:
  bool Convert(const kvlMODULE_IMAGE &module);
  void Clear();
  kvl_binary::Module *message;
  dsARRAY<dsSTRID> strings;
  dsHASH_MAP<const char *, int32_t> stringIndex;
};

/*
  kvlMODULE_READER: a parsed message back into an image. Names are interned
  once per table entry; every index is checked first.
*/
class kvlMODULE_READER {
public:
  // Reads one file into module (which keeps its own name until the payload
  // names it). A file of another version leaves the module with its name
  // only and succeeds: it is stale, not damaged. A bad magic, a payload that
  // is short, does not parse or holds an index outside its table is logged
  // on "kvl/binary" and fails, and the module is left as it was.
  bool Read(apSTREAM *stream, kvlMODULE_IMAGE &module);
  // The payload alone (no header).
  bool Decode(const uint8_t *data, int32_t size, uint32_t sourceCrc, kvlMODULE_IMAGE &module);
};

bool kvlModuleWrite(const kvlMODULE_IMAGE &module, apSTREAM *stream);
bool kvlModuleRead(apSTREAM *stream, kvlMODULE_IMAGE &module);
// A whole file in memory, both ways.
bool kvlModuleWriteBuffer(const kvlMODULE_IMAGE &module, dsARRAY<uint8_t> &out);
bool kvlModuleReadBuffer(const void *data, int32_t size, kvlMODULE_IMAGE &module);
