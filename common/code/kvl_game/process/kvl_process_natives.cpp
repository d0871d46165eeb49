// Process, operating-system and file natives.
#include "kvl_game/process/kvl_process_natives.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "common/ap/log/ap_log.h"
#include "common/ap/os/ap_os_file.h"
#include "common/ap/os/ap_os_process.h"
#include "common/ap/os/ap_process_env.h"
#include "common/ap/os/ap_time.h"
#include "common/ap/paths/ap_path.h"
#include "common/ap/paths/ap_path_search.h"
#include "common/ap/threads/ap_thread.h"
#include "common/ds/ds_path_helpers.h"
#include "kvl/runtime/kvl_array.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl_game/files/kvl_file_natives.h"
#include "kvl_game/startup/kvl_game_bind_util.h"

namespace {

dsWEAK_PTR<kvlCLASS> g_processInfoClass;

bool SameNameIgnoringCase(const char *a, const char *b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

dsSTRING Absolute(const dsSTRING &path) {
  if (path.Length() == 0) return path;
  const char *p = path.CStr();
  // A path that is absolute already (a leading separator or a drive) stays.
  if (p[0] == '/' || p[0] == '\\' || (p[0] && p[1] == ':')) return dsPathNormalize(path);
  return dsPathNormalize(dsPathJoin4(kvlGetCurrentDir().CStr(), path.CStr()));
}

#define ARGS(n) \
  if (argc != (n)) return context->ReportArgCountMismatch(argc, (n)); \
  kvlClearNativeError();

bool IntArg(const kvlVAL &v, int32_t &out) {
  if (v.GetTag() != kvlVAL_INT) return kvlReportRuntimeError("expected an int argument");
  out = v.GetInt();
  return false;
}
bool StrArg(const kvlVAL &v, const char *&out) {
  if (v.GetTag() != kvlVAL_STRING) return kvlReportRuntimeError("expected a string argument");
  out = v.GetString().CStr();
  return false;
}

kvlOBJ_REF StringArray(const dsARRAY<dsSTRING> &items) {
  kvlTYPE_INFO stringType;
  stringType.InitString();
  kvlOBJ_REF ref = kvlArrayCreateOfType(stringType);
  if (kvlARRAY *array = kvlArrayFromRef(ref))
    for (const dsSTRING &s : items) {
      kvlVAL v;
      v.SetString(s.CStr());
      array->PushBack(v);
    }
  return ref;
}

// ---- ProcessInfo ----

kvlPROCESS_INFO *InfoOf(kvlOBJECT *o) { return kvlGetNative<kvlPROCESS_INFO>(o); }

bool GetCmd(kvlCONTEXT *context, kvlOBJECT *o, int32_t, kvlVAL *out) {
  kvlPROCESS_INFO *p = InfoOf(o);
  if (!p) return kvlReportNullHost(context, o);
  out->SetString(p->cmd.CStr());
  return false;
}
bool SetCmd(kvlCONTEXT *context, kvlOBJECT *o, int32_t, kvlVAL *v) {
  kvlPROCESS_INFO *p = InfoOf(o);
  if (!p) return kvlReportNullHost(context, o);
  if (v->GetTag() != kvlVAL_STRING) return kvlReportRuntimeError("cmd takes a string");
  p->cmd = v->GetString();
  return false;
}
bool GetDir(kvlCONTEXT *context, kvlOBJECT *o, int32_t, kvlVAL *out) {
  kvlPROCESS_INFO *p = InfoOf(o);
  if (!p) return kvlReportNullHost(context, o);
  out->SetString(p->workingDir.CStr());
  return false;
}
bool SetDir(kvlCONTEXT *context, kvlOBJECT *o, int32_t, kvlVAL *v) {
  kvlPROCESS_INFO *p = InfoOf(o);
  if (!p) return kvlReportNullHost(context, o);
  if (v->GetTag() != kvlVAL_STRING) return kvlReportRuntimeError("workingDir takes a string");
  p->workingDir = v->GetString();
  return false;
}
bool GetArgs(kvlCONTEXT *context, kvlOBJECT *o, int32_t, kvlVAL *out) {
  kvlPROCESS_INFO *p = InfoOf(o);
  if (!p) return kvlReportNullHost(context, o);
  out->SetObjRef(StringArray(p->args));
  return false;
}
bool SetArgs(kvlCONTEXT *context, kvlOBJECT *o, int32_t, kvlVAL *v) {
  kvlPROCESS_INFO *p = InfoOf(o);
  if (!p) return kvlReportNullHost(context, o);
  kvlARRAY *array = v->GetTag() == kvlVAL_OBJECT ? kvlArrayFromRef(v->GetObjRef()) : nullptr;
  if (!array) return kvlReportRuntimeError("args takes an array of strings");
  dsARRAY<dsSTRING> list;
  for (int32_t i = 0; i < array->Count(); ++i) {
    const kvlVAL *e = kvlArrayAt(array, i);
    if (e->GetTag() != kvlVAL_STRING) return kvlReportRuntimeError("args takes an array of strings");
    list.Add(e->GetString());
  }
  p->args = static_cast<dsARRAY<dsSTRING> &&>(list);
  return false;
}
bool SetFlag(kvlCONTEXT *context, kvlOBJECT *o, int32_t argc, kvlVAL *args, kvlVAL *) {
  ARGS(2)
  kvlPROCESS_INFO *p = InfoOf(o);
  if (!p) return kvlReportNullHost(context, o);
  int32_t flag = 0;
  if (IntArg(args[0], flag)) return true;
  if (flag < 0 || flag > 2) return kvlReportRuntimeErrorF("Wrong flag %d tried to be set for ProcessInfo", flag);
  const bool on = args[1].GetTag() == kvlVAL_BOOL ? args[1].GetBool() : args[1].GetInt() != 0;
  if (on) p->flags |= 1u << flag;
  else p->flags &= ~(1u << flag);
  return false;
}
bool AddArg(kvlCONTEXT *context, kvlOBJECT *o, int32_t argc, kvlVAL *args, kvlVAL *) {
  ARGS(1)
  kvlPROCESS_INFO *p = InfoOf(o);
  if (!p) return kvlReportNullHost(context, o);
  const char *text = nullptr;
  if (StrArg(args[0], text)) return true;
  p->args.Add(dsSTRING(text));
  return false;
}

// ---- Globals ----

bool SysExecute(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  ARGS(1)
  r->SetInt(0);
  kvlPROCESS_INFO *p = args[0].GetTag() == kvlVAL_OBJECT ? InfoOf(args[0].GetObject()) : nullptr;
  if (!p) return kvlReportRuntimeError("SysExecute takes a ProcessInfo");
  r->SetInt(kvlSysExecute(*p));
  return false;
}

void ListMatching(const char *name, dsARRAY<int32_t> &ids) {
  dsARRAY<osPROCESS_ENTRY> all;
  osListProcesses(all);
  for (const osPROCESS_ENTRY &e : all)
    if (SameNameIgnoringCase(e.name.CStr(), name)) ids.Add(e.id);
}

bool SysKillProcesses(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *) {
  ARGS(1)
  const char *name = nullptr;
  if (StrArg(args[0], name)) return true;
  dsARRAY<int32_t> ids;
  ListMatching(name, ids);
  for (int32_t id : ids)
    if (id != int32_t(osGetCurrentProcessId())) osKillProcess(id);
  return false;
}

bool SysCountProcesses(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  ARGS(1)
  const char *name = nullptr;
  r->SetInt(0);
  if (StrArg(args[0], name)) return true;
  dsARRAY<int32_t> ids;
  ListMatching(name, ids);
  r->SetInt(ids.Length());
  return false;
}

bool KvlSleep(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *) {
  ARGS(1)
  int32_t ms = 0;
  if (IntArg(args[0], ms)) return true;
  if (ms > 0) osSleep(uint32_t(ms));
  return false;
}

bool SetMainThreadAffinityMask(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *) {
  ARGS(1)
  int32_t mask = 0;
  if (IntArg(args[0], mask)) return true;
  apLOG(apLOG_LEVEL_MESSAGE, "ap/affinity", "Change main thread affinity mask to %d", mask);
  osSetThreadAffinity(osGetCurrentThread(), mask);
  return false;
}

bool SetProcessAffinityMask(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *) {
  ARGS(1)
  int32_t mask = 0;
  if (IntArg(args[0], mask)) return true;
  apLOG(apLOG_LEVEL_MESSAGE, "engine/affinity", "Change process affinity mask to %d", mask);
  osSetProcessAffinity(osGetCurrentProcess(), mask);
  return false;
}

bool GetProcessAffinityMask(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *, kvlVAL *r) {
  ARGS(0)
  r->SetInt(osGetProcessAffinity());
  return false;
}

bool GetCurrentDir(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *, kvlVAL *r) {
  ARGS(0)
  r->SetString(kvlGetCurrentDir().CStr());
  return false;
}

bool GenerateGuid(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *, kvlVAL *r) {
  ARGS(0)
  osGUID g;
  if (osCreateSequentialUuid(&g) != 0 && osCreateGuid(&g) != 0) std::memset(&g, 0, sizeof(g));
  r->SetString(dsSTRING::Format("{%08X-%04hX-%04hx-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1, g.data2, g.data3,
                                g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6],
                                g.data4[7]).CStr());
  return false;
}

class BASE_NAMES : public dsFIND_VISITOR {
public:
  void OnFile(const char *path) override { names.Add(kvlPathBaseName(dsSTRING(path))); }
  dsARRAY<dsSTRING> names;
};

bool FindFiles(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  ARGS(2)
  const char *folder = nullptr, *mask = nullptr;
  r->SetNullObj();
  if (StrArg(args[0], folder) || StrArg(args[1], mask)) return true;
  BASE_NAMES visitor;
  const dsSTRING pattern = dsPathJoin4(folder, mask);
  dsFindFiles(visitor, pattern.CStr(), false);
  r->SetObjRef(StringArray(visitor.names));
  return false;
}

bool Crc32(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  ARGS(2)
  const char *text = nullptr;
  int32_t seed = 0;
  r->SetInt(0);
  if (StrArg(args[0], text) || IntArg(args[1], seed)) return true;
  r->SetInt(int32_t(apLogCrc32(uint32_t(seed), text, std::strlen(text))));
  return false;
}

// The file names of a folder with the extension (given without its dot).
bool ListFileBaseNames(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  ARGS(2)
  const char *folder = nullptr, *extension = nullptr;
  r->SetNullObj();
  if (StrArg(args[0], folder) || StrArg(args[1], extension)) return true;
  BASE_NAMES visitor;
  const dsSTRING mask = dsSTRING::Format("*.%s", extension);
  const dsSTRING pattern = dsPathJoin4(folder, mask.CStr());
  dsFindFiles(visitor, pattern.CStr(), false);
  r->SetObjRef(StringArray(visitor.names));
  return false;
}

bool EmptyString(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *, kvlVAL *r) {
  ARGS(0)
  r->SetString("");
  return false;
}

// Keys under which script libraries declare some of these functions by
// other names (the key alone is known): the sleep and the listing by
// extension; and the empty text, known only by its key.
const struct {
  uint32_t hash;
  kvlNATIVE_THUNK thunk;
} kSecondKeys[] = {
    {0xa393bba9u, &KvlSleep},
    {0x36f06547u, &ListFileBaseNames},
    {0xcc549c1au, &EmptyString},
};

const struct {
  const char *name;
  kvlNATIVE_THUNK thunk;
} kGlobals[] = {
    {"SysExecute", &SysExecute},
    {"SysKillProcesses", &SysKillProcesses},
    {"SysCountProcesses", &SysCountProcesses},
    {"KvlSleep", &KvlSleep},
    {"SetMainThreadAffinityMask", &SetMainThreadAffinityMask},
    {"SetProcessAffinityMask", &SetProcessAffinityMask},
    {"GetProcessAffinityMask", &GetProcessAffinityMask},
    {"GetCurrentDir", &GetCurrentDir},
    {"GenerateGuid", &GenerateGuid},
    {"FindFiles", &FindFiles},
    {"Crc32", &Crc32},
};

}  // namespace

dsSTRING kvlGetCurrentDir() {
  dsSTRING dir = osGetCurrentDirectoryString();
  const int32_t n = dir.Length();
  if (n == 0 || (dir.CStr()[n - 1] != '/' && dir.CStr()[n - 1] != '\\')) dir += "\\";
  return dir;
}

int32_t kvlSysExecute(const kvlPROCESS_INFO &info) {
  // The program and each argument travel as one vector entry: no shell
  // ever reads them, so a script's text can't become a second command.
  osPROCESS_LAUNCH launch;
  launch.program = Absolute(info.cmd);
  launch.arguments = info.args;
  launch.workingDirectory = Absolute(info.workingDir);
  launch.flags = uint8_t(info.flags & 3u);
  launch.wait = info.wait ? 1 : 0;
  launch.waitTimeMs = info.waitTimeout;
  return launch.Run();
}

int32_t kvlKeepNewestFiles(const char *folder, const char *extension, int32_t keepCount) {
  struct FILE_TIME {
    dsSTRING path;
    int64_t time;
  };
  dsARRAY<FILE_TIME> files;
  osFIND_DATA data;
  const intptr_t handle = osFindFirst(folder, &data);
  if (handle) {
    do {
      if (osFindIsDirectory(&data)) continue;
      const char *dot = std::strrchr(data.name, '.');
      if (!dot || std::strcmp(dot + 1, extension) != 0) continue;
      dsSTRING path = dsSTRING::Format("%s\\%s", folder, data.name);
      if (path.Length() >= 260) continue;
      files.Add(FILE_TIME{path, data.writeTime});
    } while (osFindNext(handle, &data));
    osFindClose(handle);
  }
  // Files written in the same tick are all kept in the count: dropping one
  // of them from the list would leave it undeleted and uncounted for ever.
  std::sort(files.begin(), files.end(), [](const FILE_TIME &a, const FILE_TIME &b) {
    return a.time != b.time ? a.time < b.time : std::strcmp(a.path.CStr(), b.path.CStr()) < 0;
  });
  int32_t deleted = 0;
  for (int32_t i = 0; i + keepCount < files.Length(); ++i)
    if (osFileDelete(files[i].path.CStr())) ++deleted;
  return deleted;
}

void kvlProcessNativesRegister(kvlSYSTEM &system) {
  system.AddClassLoadedCallback(kvlPROCESS_INFO_CLASS_HASH, [](kvlCLASS &cls) {
    kvlGameInstallHost<kvlPROCESS_INFO>(cls, g_processInfoClass);
    cls.BindVar(kvlNameHash("cmd"), &GetCmd, &SetCmd, 1, nullptr);
    cls.BindVar(kvlNameHash("workingDir"), &GetDir, &SetDir, 1, nullptr);
    cls.BindVar(kvlNameHash("args"), &GetArgs, &SetArgs, 1, nullptr);
    cls.BindFunction(kvlNameHash("SetFlag"), &SetFlag, nullptr, nullptr);
    cls.BindFunction(kvlNameHash("AddArg"), &AddArg, nullptr, nullptr);
  });
  for (const auto &g : kGlobals) kvlGameAddGlobalNative(system, kvlNameHash(g.name), g.thunk);
  for (const auto &g : kSecondKeys) kvlGameAddGlobalNative(system, g.hash, g.thunk);
}

void kvlProcessNativesUnregister(kvlSYSTEM &system) {
  kvlGameForgetClass(kvlPROCESS_INFO_CLASS_HASH, g_processInfoClass);
  for (const auto &g : kGlobals) system.RemoveGlobalObjectCallback(kvlNameHash(g.name));
  for (const auto &g : kSecondKeys) system.RemoveGlobalObjectCallback(g.hash);
}
