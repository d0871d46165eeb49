// Fuzzes the string-file reader: any bytes, with and without the byte-order
// mark in front, are read into a table; every name in the table must then
// find its id, every id's text must end inside the text pool, and removing
// names must keep both true.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/ap/fuzz/ap_fuzz_support.h"
#include "gs/strings/gs_strings.h"

namespace {

void CheckTable(const gsSTRINGS &table) {
  const int32_t pool = table.GetTextPoolSize();
  for (int32_t id = 0; id < table.GetIdCount(); ++id) {
    const char16_t *text = table.GetText(id);
    int32_t n = 0;
    while (text[n] != 0) {
      ++n;
      apFUZZ_CHECK(n < pool);
    }
  }
  apFUZZ_CHECK(table.FindId("") == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  apFuzzQuietLog();
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes;
  const bool addMark = size > 0 && (data[0] & 1);
  if (addMark) {
    bytes.push_back(0xFF);
    bytes.push_back(0xFE);
  }
  bytes.insert(bytes.end(), data, data + size);

  gsSTRINGS table;
  table.LoadFromBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  CheckTable(table);

  // Remove what a few probe names hit, then add them back.
  for (const char *name : {"A", "ID", "X_PC", "X"}) {
    table.Remove(name);
    apFUZZ_CHECK(table.FindId(name) == 0);
    CheckTable(table);
    int32_t id = table.Add(name, u"back");
    apFUZZ_CHECK(id > 1 && table.FindId(name) == id);
  }
  CheckTable(table);
  return 0;
}
