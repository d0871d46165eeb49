// Bundles: one resource file that carries several named items back to back
// behind a "QVXB" header (a description record listing each item's name and
// size). The reader hands the items out one at a time as streams of their
// own; the bundle loaders of the modules that own the item kinds drive it.
#pragma once

#include <cstdint>
#include <memory>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

class apSTREAM;
class resSERVICE_SET;
struct resLOAD_CONTEXT;
class resRESOURCE;

constexpr uint32_t resBUNDLE_MAGIC = 0x42585651u;  // "QVXB" as the file's first four bytes
constexpr uint16_t resBUNDLE_VERSION = 1;

// One item of a bundle. The offset is not stored: the reader assigns it.
struct resBUNDLE_ITEM {
  dsSTRING name;
  int32_t size = 0;
  uint64_t offset = 0;
};

/*
  resBUNDLE_READER: reads the header, then gives out each item as a
  sub-stream of the bundle stream. The bundle stream stays the caller's; the
  reader only borrows it until the last item is handed out.
*/
class resBUNDLE_READER {
public:
  virtual ~resBUNDLE_READER() = default;

  // Reads the header. False, with nothing pending, for a header that does
  // not read, a wrong magic, an item with a negative size, items that reach
  // past the end of the stream, or no items at all.
  virtual bool Open(apSTREAM *stream);
  // Hands out the pending item (replacing what out held); false when no item
  // is pending. An item left half read is skipped with a warning.
  virtual bool Next(std::unique_ptr<apSTREAM> &out);
  // Next, only when the pending item's name is exactly name.
  virtual bool NextIfName(const char *name, std::unique_ptr<apSTREAM> &out);

  const dsARRAY<resBUNDLE_ITEM> &Items() const { return items_; }
  int32_t CurrentIndex() const { return current_; }

private:
  apSTREAM *stream_ = nullptr;
  dsARRAY<resBUNDLE_ITEM> items_;
  int32_t current_ = -1;
};

// Writes a bundle header for the items (names and sizes) in the standard
// form; the items' bytes are to follow it, in order.
void resWriteBundleHeader(const dsARRAY<resBUNDLE_ITEM> &items, apSTREAM &stream);

/*
  resBUNDLE_LOADER: the item loop shared by bundle loaders. ReadItemHeader
  gives each item its resource header (read from the item, or made from the
  name's extension); each item is then loaded through the loader registry.
*/
class resBUNDLE_LOADER {
public:
  virtual ~resBUNDLE_LOADER() = default;
  virtual void ReadItemHeader(apSTREAM *item, resRESOURCE &header) = 0;
  // A failing item is logged and the loop goes on; the result is always 0.
  int32_t LoadItems(const resLOAD_CONTEXT &context, apSTREAM *stream, resSERVICE_SET *services);
};
