// The binary description table: every library's brands and the descriptions
// they own in one file, read in one pass at start-up by the "bindsc" loader
// instead of parsing the text of each brand. Also the stream helpers the
// descriptions' own binary readers and writers call.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_strid.h"
#include "common/ds/ds_string.h"
#include "common/m3d/m3d_random.h"
#include "engine/resources/desc/convert/ds_desc_fields.h"
#include "engine/resources/desc/core/ds_desc.h"

class apSTREAM;
class resDESC_LIBRARY;

// Frames every part of binary description data.
constexpr uint32_t resDESC_SENTINEL = 0xECEFEEAEu;
constexpr uint16_t resDESC_CHUNK_TABLE = 1;
constexpr uint16_t resDESC_CHUNK_ENTRY = 0;

// The shared-object table: slot i holds the description that references
// name by index i.
struct resDESC_TABLE {
  dsARRAY<apREF_PTR<dsDESC>> slots;
};

// Reading and writing (the table chunk, after the binding block)
// False with the reason in error (and logged) on any damage: a sentinel or
// chunk id mismatch, a slot, parent or instance index outside the table, a
// count larger than the data, or a description that refuses its record.
// Objects already read keep their data.
bool resLoadBinaryDescTable(resDESC_TABLE &table, apSTREAM &stream, dsSTRING *error);
// Writes every resolved record of the libraries and every description they
// reach through shared references. False (logged) when a referenced
// description's class is in none of the libraries.
bool resWriteBinaryDescTable(apSTREAM &stream, const dsARRAY<resDESC_LIBRARY *> &libraries, dsSTRING *error);

// The whole "bindsc" file: the binding block of script classes, then the
// table. False (logged "Failed to load binary desc lsa: ...") on failure:
// the caller decides what a failed load means, nothing here stops the program.
bool resBindscLoad(apSTREAM &stream);
bool resBindscWrite(apSTREAM &stream, const dsARRAY<resDESC_LIBRARY *> &libraries);

// Hooks for the layers above
// The script binding reads the binding block (its class names and value
// lists); without it the block is checked and skipped.
typedef bool (*resDESC_BINDING_BLOCK_READER)(apSTREAM &stream);
void resDescSetBindingBlockReader(resDESC_BINDING_BLOCK_READER reader);
// Called when a "bindsc" load ends, read or failed: the script binding
// drops what its block reader set up and finishes the descriptions that
// waited for the whole file (their static members).
typedef void (*resDESC_BINARY_LOAD_END)();
void resDescSetBinaryLoadEndHook(resDESC_BINARY_LOAD_END hook);
// The loader registry of the resource-loading module: resDescInit hands it
// the "bindsc" loader through this hook once the module has installed it.
typedef bool (*resDESC_STREAM_LOADER)(apSTREAM &stream);
typedef bool (*resDESC_REGISTER_LOADER)(const char *kind, resDESC_STREAM_LOADER loader);
void resDescSetLoaderRegistrar(resDESC_REGISTER_LOADER registrar);
// Registers the "bindsc" loader through the registrar; false without one.
bool resDescRegisterLoaders();

// Stream helpers of the descriptions' binary records
// A u32 slot index into the table being loaded; -1 clears the field. False
// (logged, field unchanged) for an index outside the table or outside a load.
bool dsReadSharedRef(apREF_PTR<dsDESC> &field, apSTREAM &stream);
// The slot of desc in the table being written (-1 for null).
void dsWriteSharedRef(const dsDESC *desc, apSTREAM &stream);
bool dsReadStrIdText(dsSTRID &field, apSTREAM &stream);
void dsWriteStrIdText(const dsSTRID &field, apSTREAM &stream);
bool dsReadStrIdArray(dsARRAY<dsSTRID> &field, apSTREAM &stream);
void dsWriteStrIdArray(const dsARRAY<dsSTRID> &field, apSTREAM &stream);
bool dsReadRandomPick(dsRANDOM_CYCLE &field, apSTREAM &stream);
void dsWriteRandomPick(const dsRANDOM_CYCLE &field, apSTREAM &stream);
// u32 key count (0 keeps the field), then time, a, r, g, b per key.
bool dsReadColorCurveField(dsDESC_COLOR_CURVE_PTR &field, apSTREAM &stream);
void dsWriteColorCurveField(const dsDESC_COLOR_CURVE_PTR &field, apSTREAM &stream);
