// Resource folders on disk: which root folders a path token ("<database>")
// stands for, how a tagged name resolves to a file below them, and opening a
// file for one asynchronous read that yields a future of its bytes.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_future.h"
#include "common/ds/ds_strid.h"
#include "common/ds/ds_string.h"
#include "engine/fio/fs/fio_async_handle.h"
#include "engine/resources/loading/registry/res_name_filter.h"

class fioFILESYSTEM;

// How a token's roots are searched.
enum : int32_t {
  resFOLDERS_DIRECT = 1,  // the rest of the name is a path below a root
  resFOLDERS_FOLDER = 2,  // resources are folders with an extension, found through an index
  resFOLDERS_FILE = 3,    // resources are files, found through an index
};

/*
  resFOLDER_ROOT: one root folder of a token. The filter decides which names
  are indexed (include and exclude patterns) and which relative folders are
  never entered (its listed names). The index maps a lower-cased resource
  name to the folder, relative to the root, that holds it; sorted by id.
*/
struct resFOLDER_INDEX_ITEM {
  dsSTRID name;
  dsSTRING folder;
};

struct resFOLDER_ROOT {
  dsSTRING path;
  resNAME_FILTER filter;
  dsARRAY<resFOLDER_INDEX_ITEM> index;
};

struct resFOLDER_TOKEN {
  dsSTRID key;
  int32_t mode = resFOLDERS_DIRECT;
  dsARRAY<resFOLDER_ROOT *> roots;  // owned; searched in the order they came
};

/*
  resRESOURCE_FOLDERS: tokens sorted by the id of their text. Built at
  start-up and when a token is re-indexed, read by resolving afterwards; no
  lock of its own.
*/
class resRESOURCE_FOLDERS {
public:
  resRESOURCE_FOLDERS() = default;
  ~resRESOURCE_FOLDERS();
  resRESOURCE_FOLDERS(const resRESOURCE_FOLDERS &) = delete;
  resRESOURCE_FOLDERS &operator=(const resRESOURCE_FOLDERS &) = delete;

  // Building
  // The token's entry; a new one with that mode and no roots when absent.
  // An existing entry keeps its mode.
  resFOLDER_TOKEN &FindOrAddToken(const dsSTRID &key, int32_t mode);
  resFOLDER_TOKEN *FindToken(const dsSTRID &key) const;
  // Appends a root to the token's entry (made with mode when new), with a
  // copy of the filter when given, and indexes it in the index modes.
  void AddRoot(fioFILESYSTEM &fs, const dsSTRING_REF &token, int32_t mode, const dsSTRING_REF &path,
               const resNAME_FILTER *filter);
  // Rebuilds the index of every root of the token.
  void Reindex(fioFILESYSTEM &fs, const dsSTRING_REF &token);

  // Resolving
  // The file path a tagged name stands for; false (out untouched) when the
  // token is unknown or no root yields a path. Direct roots need the file
  // to exist; indexed roots answer from the index alone.
  bool Resolve(fioFILESYSTEM &fs, const dsSTRING_REF &taggedName, dsSTRING &out) const;

private:
  static void IndexRoot(fioFILESYSTEM &fs, int32_t mode, resFOLDER_ROOT &root);
  int32_t Search(const dsSTRID &key, bool &found) const;

  dsARRAY<resFOLDER_TOKEN *> tokens_;
};

// One asynchronous read of a file.
struct resFILE_READ_REQUEST {
  dsSTRING path;
  void *buffer = nullptr;  // the caller's; it must live until the future completes
  uint64_t offset = 0;
  int32_t size = 0;
};

// Error codes of resOpenFileFuture besides the read's own.
enum : int32_t {
  resOPEN_FILE_NOT_FOUND = 2,
  resOPEN_FILE_NO_HANDLE = -1,
};

// Starts the read and returns a future of its bytes {buffer, bytes read}.
// Fails at once with 2 "File not found" when the file is missing, and with
// -1 when the file system gives no asynchronous handle; a read error comes
// through with its code and text. The future completes on the thread that
// completes the read.
dsFUTURE<fioREAD_RESULT> resOpenFileFuture(fioFILESYSTEM &fs, const resFILE_READ_REQUEST &request);
