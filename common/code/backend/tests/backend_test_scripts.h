// The script side the backend binds, declared the way a module commit would
// (there is no compiler): DateTime, the playlist statistics record classes
// with their native variables and the global function GetServerTime. The
// fixture starts the script system, registers the binders first and then
// commits the declarations, so binding happens as modules load.
#pragma once

#include "backend/backend_module.h"
#include "backend/backend_record_stats.h"
#include "backend/backend_server_time.h"
#include "gs/kvl/gs_kvl_date_time.h"
#include "kvl/tests/kvl_test_util.h"

class BackendScriptFixture : public KvlFixture {
protected:
  void SetUp() override {
    KvlFixture::SetUp();
    ASSERT_TRUE(gsKvlDateTimeInit());
    ASSERT_TRUE(backendCommonInit());
    ASSERT_TRUE(backendClientInit());
    dateTime = Commit(NewClass("DateTime"));
    DeclareRecordClasses();
  }
  void TearDown() override {
    backendClientDone();
    gsKvlDateTimeDone();
    KvlFixture::TearDown();
  }

  static kvlTYPE_INFO Simple(void (kvlTYPE_INFO::*init)()) {
    kvlTYPE_INFO t;
    (t.*init)();
    return t;
  }
  static kvlTYPE_INFO ClassType(kvlCLASS *cls) {
    kvlTYPE_INFO t;
    t.InitClass(cls);
    return t;
  }

  void DeclareRecordClasses() {
    kvlCLASS *playlist = NewClass("BackendPlaylistStat");
    playlist->AddNativeVar("playlist", Simple(&kvlTYPE_INFO::InitString));
    for (const char *name : {"playersNumber", "playersInQueue", "PlayersInGame", "sessions"})
      playlist->AddNativeVar(name, Simple(&kvlTYPE_INFO::InitInt));
    playlistStat = Commit(playlist);

    kvlCLASS *dataCenter = NewClass("BackendDatacenterPlaylistStat");
    dataCenter->AddNativeVar("id", Simple(&kvlTYPE_INFO::InitString));
    // array<BackendPlaylistStat>, as a compiled declaration carries it.
    dataCenter->AddNativeVar("playlists", kvlTYPE_INFO::Instantiate(ClassType(sys->GetArrayClass()), ClassType(playlistStat)));
    dataCenterStat = Commit(dataCenter);
  }

  // GetServerTime on the global class with the given result type and
  // argument count; committing it runs the global-function callbacks.
  void DeclareGetServerTime(const kvlTYPE_INFO &result, int32_t argCount = 0) {
    kvlNATIVE_FUNCTION *fn = nullptr;
    sys->GetGlobalClass()->AddNativeFunction("GetServerTime", backendGET_SERVER_TIME_HASH, &fn);
    kvlFUNC_DECL *decl = new kvlFUNC_DECL(dsStrIdFromCStr("GetServerTime"));
    for (int32_t i = 0; i < argCount; ++i) decl->AddArgument("unused", Simple(&kvlTYPE_INFO::InitInt));
    decl->SetReturnType(result);
    fn->SetDecl(decl);
    sys->AddPendingFunction(backendGET_SERVER_TIME_HASH, fn, sys->GetPendingModule("test"));
    sys->CommitLinked();
    serverTime = fn;
  }

  // Native variables read and written through the class, as scripts do.
  kvlVAL Get(const kvlOBJ_REF &object, const char *member) {
    kvlVAL out;
    EXPECT_FALSE(object->GetVarByHash(kvlNameHash(member), out)) << member;
    return out;
  }
  bool Set(const kvlOBJ_REF &object, const char *member, const kvlVAL &value) {
    return object->SetVarByHash(kvlNameHash(member), value);
  }

  kvlCLASS *dateTime = nullptr;
  kvlCLASS *playlistStat = nullptr;
  kvlCLASS *dataCenterStat = nullptr;
  kvlNATIVE_FUNCTION *serverTime = nullptr;
};
