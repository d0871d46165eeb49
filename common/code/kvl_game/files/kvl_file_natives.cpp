// The file-system functions for scripts.
#include "kvl_game/files/kvl_file_natives.h"

#include <climits>
#include <cstring>

#include "common/ap/log/ap_log.h"
#include "common/ap/os/ap_os_file.h"
#include "common/ap/paths/ap_path.h"
#include "common/ap/paths/ap_path_search.h"
#include "common/ap/paths/ap_sandbox_settings.h"
#include "common/ap/paths/ap_script_paths.h"
#include "common/ap/streams/ap_file_stream.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "kvl/runtime/kvl_array.h"
#include "kvl_game/binding/kvl_game_binding.h"
#include "kvl_game/files/kvl_streams.h"

// A new script array of strings, as the listing functions return it.
struct kvlGAME_STRING_LIST {
  kvlOBJ_REF ref;
};

template <>
struct kvlGAME_TYPE<kvlGAME_STRING_LIST> {
  static bool Matches(const kvlTYPE_INFO &t) {
    return t.GetKind() == kvlTYPE_CLASS && kvlNameHash(t.GetName().CStr()) == kvlGameKey("array", 0x40acadd9u);
  }
  static const char *Name() { return "kvlOBJ<kvlARRAY>"; }
  static void Write(kvlVAL *out, const kvlGAME_STRING_LIST &value) {
    if (value.ref.IsNull()) out->SetNullObj();
    else out->SetObjRef(value.ref);
  }
};

namespace {

#define kvlFILE_REFUSE(path) \
  kvlGAME_FAIL("Path '%s' lies outside the sandbox and the game's data folders", (path))

bool Allowed(const char *path) {
  if (apScriptPathIsAllowed(path)) return true;
  kvlFILE_REFUSE(path);
  return false;
}

bool IsSep(char c) { return c == '\\' || c == '/'; }

int32_t Saturate(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v); }

kvlGAME_STRING_LIST MakeList(const dsARRAY<dsSTRING> &items) {
  kvlTYPE_INFO stringType;
  stringType.InitString();
  kvlGAME_STRING_LIST out{kvlArrayCreateOfType(stringType)};
  if (kvlARRAY *array = kvlArrayFromRef(out.ref))
    for (const dsSTRING &s : items) {
      kvlVAL v;
      v.SetString(s.CStr());
      array->Append(v);
    }
  return out;
}

// The entries directly in the directory, as full paths: files or
// directories, never names starting with '.'.
dsARRAY<dsSTRING> List(const dsSTRING &directory, bool directories) {
  dsARRAY<dsSTRING> out;
  dsSTRING folder = dsPathNormalize(directory);
  osFIND_DATA data;
  const intptr_t handle = osFindFirst(folder.CStr(), &data);
  if (!handle) return out;
  const bool joined = folder.Length() == 0 || IsSep(folder.CStr()[folder.Length() - 1]);
  do {
    if (data.name[0] == '.' || osFindIsDirectory(&data) != directories) continue;
    dsSTRING full = folder;
    if (!joined) full += "\\";
    full += data.name;
    out.Add(full);
  } while (osFindNext(handle, &data));
  osFindClose(handle);
  return out;
}

// ---- The script functions ----

dsSTRING BaseName(dsSTRING path) { return kvlPathBaseName(path); }
dsSTRING FileName(dsSTRING path) { return kvlPathFileName(path); }
dsSTRING Directory(dsSTRING path) { return kvlPathDirectory(path); }

bool FileExists(dsSTRING path) { return Allowed(path.CStr()) && osFileExists(path.CStr()); }
bool IsDirectory(dsSTRING path) { return Allowed(path.CStr()) && osIsDirectory(path.CStr()); }

kvlGAME_STRING_LIST ListFiles(dsSTRING directory) {
  if (!Allowed(directory.CStr())) return kvlGAME_STRING_LIST();
  return MakeList(List(directory, false));
}
kvlGAME_STRING_LIST ListDirectories(dsSTRING directory) {
  if (!Allowed(directory.CStr())) return kvlGAME_STRING_LIST();
  return MakeList(List(directory, true));
}

// Script ints are 32-bit: a size beyond their range reads as the largest int
// rather than wrapping to a negative that looks like "cannot be opened".
int32_t FileGetSize(dsSTRING path) {
  if (!Allowed(path.CStr())) return -1;
  return Saturate(osFileGetSize(path.CStr()));
}
int32_t DirectorySize(dsSTRING path) {
  if (!Allowed(path.CStr())) return 0;
  return Saturate(dsGetDirectorySize(path.CStr()));
}
dsSTRING SizeText(dsSTRING path) {
  if (!Allowed(path.CStr())) return dsSTRING();
  return kvlSizeText(kvlPathSize(path.CStr()));
}

bool MakeDirectory(dsSTRING path, bool replace) {
  return Allowed(path.CStr()) && kvlMakeDirectory(path.CStr(), replace);
}
int32_t Delete(dsSTRING path) {
  if (!Allowed(path.CStr())) return kvlFILE_REFUSED;
  return kvlFileDelete(path.CStr());
}
int32_t Move(dsSTRING source, dsSTRING destination, bool overwrite) {
  if (!Allowed(source.CStr()) || !Allowed(destination.CStr())) return kvlFILE_REFUSED;
  return kvlFileMove(source.CStr(), destination.CStr(), overwrite);
}
int32_t Copy(dsSTRING source, dsSTRING destination, bool overwrite) {
  if (!Allowed(source.CStr()) || !Allowed(destination.CStr())) return kvlFILE_REFUSED;
  return kvlFileCopy(source.CStr(), destination.CStr(), overwrite);
}

kvlOBJ<gsSTREAM_WRITER> OpenWriter(const dsSTRING &path, bool append) {
  if (!Allowed(path.CStr())) return kvlOBJ<gsSTREAM_WRITER>();
  apFILE_STREAM *file = new apFILE_STREAM();
  kvlOBJ<gsSTREAM_WRITER> out;
  if (file->Open(path.CStr(), append ? apSTREAM_APPEND : apSTREAM_WRITE, 0)) out = gsKvlWrapWriter(file);
  file->Release();
  return out;
}
kvlOBJ<gsSTREAM_WRITER> OpenAppend(dsSTRING path) { return OpenWriter(path, true); }
kvlOBJ<gsSTREAM_WRITER> OpenWrite(dsSTRING path) { return OpenWriter(path, false); }

// Packaged game data comes through the file system's hook, loose files from
// the disk; the path must lie where scripts may read either way, so a hook
// that falls back to the disk can't widen what scripts reach.
kvlOBJ<gsSTREAM_READER> OpenReader(dsSTRING path) {
  if (!Allowed(path.CStr())) return kvlOBJ<gsSTREAM_READER>();
  apSTREAM *stream = fioOpenHook ? fioOpenHook(path.CStr()) : nullptr;
  if (!stream) {
    apFILE_STREAM *file = new apFILE_STREAM();
    if (file->Open(path.CStr(), apSTREAM_READ)) {
      stream = file;
    } else {
      file->Release();
    }
  }
  if (!stream) return kvlOBJ<gsSTREAM_READER>();
  kvlOBJ<gsSTREAM_READER> out = gsKvlWrapReader(stream);
  stream->Release();
  return out;
}

dsSTRING ReadTextFile(dsSTRING path) {
  const dsSTRING mapped = apSandboxResolvePath(path);
  if (!Allowed(mapped.CStr())) return dsSTRING();
  dsSTRING text;
  apFileReadAllText(mapped.CStr(), text);
  return text;
}

bool WriteTextFile(dsSTRING path, dsSTRING text) {
  const dsSTRING mapped = apSandboxResolvePath(path);
  if (!Allowed(mapped.CStr())) return false;
  const dsSTRING directory = kvlPathDirectory(mapped);
  if (directory.Length() > 0) osCreateDirectoryTree(directory.CStr());
  return apFileWriteAllText(mapped.CStr(), text);
}

kvlOBJ<gsSTREAM_WRITER> CreateStreamWriter() {
  apMEM_STREAM *memory = new apMEM_STREAM();
  kvlOBJ<gsSTREAM_WRITER> out;
  if (memory->Create(0, apSTREAM_WRITE | apSTREAM_READ)) out = gsKvlWrapWriter(memory);
  memory->Release();
  return out;
}

// Registered in this order; the keys are the published ones (the script
// names are not known).
struct NATIVE {
  uint32_t hash;
  void (*registerFn)(kvlSYSTEM *, uint32_t);
};

const NATIVE kNatives[] = {
    {0x1849f4ecu, kvlGameRegisterGlobal<BaseName>},       {0xb2be5473u, kvlGameRegisterGlobal<FileName>},
    {0xb738e42bu, kvlGameRegisterGlobal<Directory>},      {0x2580b24du, kvlGameRegisterGlobal<FileExists>},
    {0xb23c4e2bu, kvlGameRegisterGlobal<IsDirectory>},    {0x5e8f979fu, kvlGameRegisterGlobal<ListFiles>},
    {0xf7d79fcau, kvlGameRegisterGlobal<ListDirectories>},
    {kvlGameKey("FileGetSize", 0xb3047c18u), kvlGameRegisterGlobal<FileGetSize>},
    {0x7cb53f04u, kvlGameRegisterGlobal<DirectorySize>},  {0xaf3debffu, kvlGameRegisterGlobal<SizeText>},
    {0xccdf62b4u, kvlGameRegisterGlobal<MakeDirectory>},  {0x2764b792u, kvlGameRegisterGlobal<Delete>},
    {kvlGameKey("FileMove", 0x5c240fa0u), kvlGameRegisterGlobal<Move>},
    {kvlGameKey("FileCopy", 0x09f91807u), kvlGameRegisterGlobal<Copy>},
    {0x2b5055f9u, kvlGameRegisterGlobal<OpenAppend>},     {0x2dde8479u, kvlGameRegisterGlobal<OpenWrite>},
    {0xa34fee18u, kvlGameRegisterGlobal<OpenReader>},     {0xd545337bu, kvlGameRegisterGlobal<ReadTextFile>},
    {0xcb00d4dcu, kvlGameRegisterGlobal<WriteTextFile>},  {0xaedf9c28u, kvlGameRegisterGlobal<CreateStreamWriter>},
};
static_assert(sizeof(kNatives) / sizeof(kNatives[0]) == 20, "the file-system step binds twenty functions");

}  // namespace

dsSTRING kvlPathFileName(const dsSTRING &path) {
  const char *p = path.CStr();
  const char *name = p;
  for (const char *c = p; *c; ++c)
    if (IsSep(*c)) name = c + 1;
  if (name == p)
    if (const char *colon = std::strrchr(p, ':')) name = colon + 1;
  return dsSTRING(name);
}

dsSTRING kvlPathBaseName(const dsSTRING &path) {
  const dsSTRING name = kvlPathFileName(path);
  const char *dot = std::strrchr(name.CStr(), '.');
  return dot ? dsSTRING(name.CStr(), int32_t(dot - name.CStr())) : name;
}

dsSTRING kvlPathDirectory(const dsSTRING &path) {
  const char *p = path.CStr();
  int32_t end = 0;
  for (int32_t i = 0; p[i]; ++i)
    if (IsSep(p[i])) end = i + 1;
  return dsSTRING(p, end);
}

int64_t kvlPathSize(const char *path) {
  if (osIsDirectory(path)) return dsGetDirectorySize(path);
  return osFileGetSize(path);
}

dsSTRING kvlSizeText(int64_t bytes) {
  static const char *const kUnits[] = {"bytes", "Kb", "Mb", "Gb", "Tb"};
  double x = double(bytes);
  int32_t unit = 0;
  for (;;) {
    const double y = x * 0.0009765625;
    if (y < 1.0 || unit == 4) break;
    ++unit;
    x = y;
  }
  return dsSTRING::Format("%f %s", x, kUnits[unit]);
}

int32_t kvlFileDelete(const char *path) {
  if (!osFileExists(path)) return kvlFILE_SOURCE_MISSING;
  if (osIsDirectory(path) && !osIsSymbolicLink(path)) {
    if (osEraseDirectory(path, nullptr, nullptr, false)) return kvlFILE_DONE;
    apLOG(apLOG_LEVEL_ERROR, "file/delete", "Directory '%s' failed to be recursively removed", path);
    return kvlFILE_DELETE_FAILED;
  }
  if (osFileDelete(path)) return kvlFILE_DONE;
  apLOG(apLOG_LEVEL_ERROR, "file/delete", "File '%s' failed to be erased", path);
  return kvlFILE_DELETE_FAILED;
}

int32_t kvlFileCopy(const char *source, const char *destination, bool overwrite) {
  if (!osFileExists(source)) return kvlFILE_SOURCE_MISSING;
  if (osIsDirectory(source)) return kvlFILE_SOURCE_IS_DIRECTORY;
  if (osFileExists(destination)) {
    if (osIsDirectory(destination)) return kvlFILE_DESTINATION_IS_DIRECTORY;
    if (!overwrite) return kvlFILE_DESTINATION_EXISTS;
    kvlFileDelete(destination);
  }
  dsSTRING folder = kvlPathDirectory(dsSTRING(destination));
  // Without its final separator: a file named like the folder must be seen.
  dsPathRemoveTrailingSlash(folder);
  if (folder.Length() > 0) {
    if (osFileExists(folder.CStr())) {
      if (!osIsDirectory(folder.CStr())) return kvlFILE_DESTINATION_DIR_IS_FILE;
    } else if (!osCreateDirectoryTree(folder.CStr())) {
      return kvlFILE_MAKE_DIRECTORY_FAILED;
    }
  }
  return osFileCopy(source, destination, nullptr) ? kvlFILE_DONE : kvlFILE_COPY_FAILED;
}

int32_t kvlFileMove(const char *source, const char *destination, bool overwrite) {
  const int32_t copied = kvlFileCopy(source, destination, overwrite);
  return copied != kvlFILE_DONE ? copied : kvlFileDelete(source);
}

bool kvlMakeDirectory(const char *path, bool replace) {
  if (osFileExists(path)) {
    if (!replace || kvlFileDelete(path) != kvlFILE_DONE) return false;
  }
  return osCreateDirectoryTree(path);
}

void kvlFileNativesRegister(kvlSYSTEM &system) {
  for (const NATIVE &n : kNatives) n.registerFn(&system, n.hash);
}

void kvlFileNativesUnregister(kvlSYSTEM &system) {
  for (const NATIVE &n : kNatives) system.RemoveGlobalObjectCallback(n.hash);
}
