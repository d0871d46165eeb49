// Shared pieces of the game library's tests: a fixture that starts the
// logger and the whole library (kvlGameInit), declares script classes and
// global functions the way a loaded module would, calls them through the
// runtime, and records what delegates were called with.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ds/ds_name_hash.h"
#include "kvl/runtime/kvl_runtime.h"
#include "kvl_game/startup/kvl_game_init.h"
#include "testing/log_capture.h"

inline kvlVAL Int(int32_t v) { kvlVAL r; r.SetInt(v); return r; }
inline kvlVAL Float(float v) { kvlVAL r; r.SetFloat(v); return r; }
inline kvlVAL Bool(bool v) { kvlVAL r; r.SetBool(v); return r; }
inline kvlVAL Str(const char *v) { kvlVAL r; r.SetString(v); return r; }
inline kvlVAL Null() { kvlVAL r; r.SetNullObj(); return r; }
inline kvlVAL Obj(const kvlOBJ_REF &o) { kvlVAL r; r.SetObjRef(o); return r; }

inline std::string Show(const kvlVAL &v) {
  switch (v.GetTag()) {
    case kvlVAL_INVALID: return "invalid";
    case kvlVAL_INT: return std::to_string(v.GetInt());
    case kvlVAL_BOOL: return v.GetBool() ? "true" : "false";
    case kvlVAL_FLOAT: return dsSTRING::Format("%g", double(v.GetFloat())).CStr();
    case kvlVAL_STRING: return std::string("'") + v.GetString().CStr() + "'";
    case kvlVAL_OBJECT: return v.GetObject() ? "object" : "null";
    default: return "tag " + std::to_string(v.GetTag());
  }
}

inline std::string Pending() { return kvlGetNativeError().message.CStr(); }

class KvlGameRuntimeFixture : public LogFixture {
protected:
  void SetUp() override {
    Start();
    notes().clear();
    ASSERT_TRUE(kvlGameInit());
    sys = kvlGetSystem();
    ASSERT_NE(sys, nullptr);
    kvlClearNativeError();
    // A class whose members the delegates of the tests call.
    kvlCLASS *cls = NewClass("Recorder");
    kvlNATIVE_DECLARER n(cls, kvlNameHash("Note"), "Note");
    n.AddArgument("v", Variant());
    n.FinishAndBind(&NoteThunk);
    note = n.GetIndex();
    kvlNATIVE_DECLARER e(cls, kvlNameHash("NoteError"), "NoteError");
    e.AddArgument("code", Variant());
    e.AddArgument("message", Variant());
    e.FinishAndBind(&NoteErrorThunk);
    noteError = e.GetIndex();
    Commit(cls);
    ASSERT_FALSE(sys->MakeObj(nullptr, cls, recorder));
  }
  void TearDown() override {
    recorder.Reset();
    kvlGameDone();
    kvlClearErrorCallbacks();
    kvlClearNativeError();
    LogFixture::TearDown();
  }

  static kvlTYPE_INFO Variant() {
    kvlTYPE_INFO t;
    t.InitVariant();
    return t;
  }
public:
  // What the recorder's delegates were called with, in order.
  static std::vector<std::string> &notes() {
    static std::vector<std::string> list;
    return list;
  }

protected:
  static bool NoteThunk(kvlCONTEXT *, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *) {
    notes().push_back(argc > 0 ? Show(args[0]) : "?");
    return false;
  }
  static bool NoteErrorThunk(kvlCONTEXT *, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *) {
    notes().push_back(argc > 1 ? "error " + Show(args[0]) + " " + Show(args[1]) : "?");
    return false;
  }

  // A delegate taking no arguments that notes the captured value.
  kvlOBJ_REF NoteDelegate(const kvlVAL &captured) {
    kvlOBJ_REF d;
    sys->MakeDelegateEx(d, nullptr, recorder, note, 1, 0, 1, &captured);
    return d;
  }
  // A delegate called with one argument that notes the captured value instead.
  kvlOBJ_REF TaggedCallback(const kvlVAL &captured) {
    kvlOBJ_REF d;
    sys->MakeDelegateEx(d, nullptr, recorder, note, 1, 0x1, 1, &captured);
    return d;
  }
  // A delegate passing its one argument on to Note.
  kvlOBJ_REF ValueDelegate() {
    kvlOBJ_REF d;
    sys->MakeDelegateEx(d, nullptr, recorder, note, 1, 0, 0, nullptr);
    return d;
  }
  // A delegate passing (code, message) on to NoteError.
  kvlOBJ_REF ErrorDelegate() {
    kvlOBJ_REF d;
    sys->MakeDelegateEx(d, nullptr, recorder, noteError, 2, 0x10, 0, nullptr);
    return d;
  }

  // The texts logged on one channel since the start, in order.
  std::vector<std::string> Logged(const std::string &category) {
    apLogUpdateIfReady();
    std::vector<std::string> out;
    for (const CapturedRecord &r : capture->records)
      if (r.category == category) out.push_back(r.text);
    return out;
  }
  std::vector<int32_t> LoggedLevels(const std::string &category) {
    apLogUpdateIfReady();
    std::vector<int32_t> out;
    for (const CapturedRecord &r : capture->records)
      if (r.category == category) out.push_back(r.level);
    return out;
  }

  kvlCLASS *NewClass(const char *name, kvlCLASS *parent = nullptr) {
    kvlCLASS *cls = new kvlCLASS(sys, parent ? parent : sys->GetObjectClass());
    cls->SetName(name);
    return cls;
  }
  // Declares the native members (all taking variants), commits the class.
  kvlCLASS *DeclareClass(const char *name, std::vector<std::pair<const char *, int32_t>> functions,
                         std::vector<const char *> vars = {}, kvlCLASS *parent = nullptr) {
    kvlCLASS *cls = NewClass(name, parent);
    for (const auto &f : functions) {
      kvlNATIVE_DECLARER d(cls, kvlNameHash(f.first), f.first);
      for (int32_t i = 0; i < f.second; ++i) d.AddArgument(("a" + std::to_string(i)).c_str(), Variant());
      d.SetReturnType(Variant());
      d.Finish();
    }
    for (const char *v : vars) cls->AddNativeVar(v, Variant());
    return Commit(cls);
  }
  kvlCLASS *Commit(kvlCLASS *cls) {
    cls->Finalize();
    sys->AddPendingClass(cls, sys->GetPendingModule("test"));
    cls->Release();
    sys->CommitLinked();
    return cls;
  }
  // Declares a global function of that many variant parameters (once),
  // under the name's hash or under a key of its own.
  kvlNATIVE_FUNCTION *DeclareGlobal(const char *name, int32_t params, uint32_t key = 0) {
    const uint32_t hash = key ? key : kvlNameHash(name);
    if (kvlFUNC_SIGNATURE *f = sys->FindGlobalFunctionByHash(hash)) return static_cast<kvlNATIVE_FUNCTION *>(f);
    kvlNATIVE_DECLARER d(sys->GetGlobalClass(), hash, name);
    for (int32_t i = 0; i < params; ++i) d.AddArgument(("a" + std::to_string(i)).c_str(), Variant());
    d.SetReturnType(Variant());
    d.Finish();
    sys->AddPendingFunction(hash, d.GetFunction(), sys->GetPendingModule("lib"));
    sys->CommitLinked();
    return d.GetFunction();
  }
  // Calls the global through the global object; true when an error was raised.
  bool CallGlobal(const char *name, std::vector<kvlVAL> args, kvlVAL *result = nullptr, uint32_t key = 0) {
    DeclareGlobal(name, int32_t(args.size()), key);
    kvlOBJ_REF &global = sys->GetMainContext()->GetGlobalObject();
    kvlVAL ignored;
    return global->CallFunctionByHash(key ? key : kvlNameHash(name), int32_t(args.size()), args.data(),
                                      result ? result : &ignored);
  }
  bool Call(const kvlOBJ_REF &o, const char *name, std::vector<kvlVAL> args, kvlVAL *result = nullptr) {
    kvlVAL ignored;
    return o->CallFunctionByHash(kvlNameHash(name), int32_t(args.size()), args.data(), result ? result : &ignored);
  }
  kvlOBJ_REF Make(kvlCLASS *cls) {
    kvlOBJ_REF o;
    EXPECT_FALSE(sys->MakeObj(nullptr, cls, o));
    return o;
  }

  kvlSYSTEM *sys = nullptr;
  kvlOBJ_REF recorder;
  int32_t note = -1, noteError = -1;
};
