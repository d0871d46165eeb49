// The playlist statistics record classes: binding, defaults of objects that
// scripts create, field access through the native variables, and the counts
// an object field holds.
#include "backend/tests/backend_test_scripts.h"

#include <string>

namespace {

class BackendRecordStatsTest : public BackendScriptFixture {
protected:
  kvlOBJ_REF Make(kvlCLASS *cls) {
    kvlOBJ_REF object;
    EXPECT_FALSE(sys->MakeObj(sys->GetMainContext(), cls, object));
    return object;
  }
  kvlOBJ_REF NewArray() {
    kvlTYPE_INFO element;
    element.InitClass(playlistStat);
    kvlOBJ_REF array = kvlArrayCreateOfType(element);
    element.Destroy();
    return array;
  }
};

TEST_F(BackendRecordStatsTest, LoadedClassesAreBoundAndNewObjectsHoldTheDefaults) {
  EXPECT_EQ(backendPlaylistStatClass().Get(), playlistStat);
  EXPECT_EQ(backendDataCenterStatClass().Get(), dataCenterStat);

  const kvlOBJ_REF playlist = Make(playlistStat);
  ASSERT_FALSE(playlist.IsNull());
  kvlVAL text = Get(playlist, "playlist");
  ASSERT_EQ(text.GetTag(), kvlVAL_STRING);
  EXPECT_TRUE(text.GetString().IsEmpty());
  for (const char *field : {"playersNumber", "playersInQueue", "PlayersInGame", "sessions"}) {
    kvlVAL v = Get(playlist, field);
    EXPECT_EQ(v.GetTag(), kvlVAL_INT) << field;
    EXPECT_EQ(v.GetInt(), 0) << field;
  }

  const kvlOBJ_REF dataCenter = Make(dataCenterStat);
  ASSERT_FALSE(dataCenter.IsNull());
  EXPECT_TRUE(Get(dataCenter, "id").GetString().IsEmpty());
  kvlVAL playlists = Get(dataCenter, "playlists");
  EXPECT_EQ(playlists.GetTag(), kvlVAL_OBJECT);
  EXPECT_EQ(playlists.GetObject(), nullptr);
}

TEST_F(BackendRecordStatsTest, FieldsReadBackWhatScriptsWrite) {
  const kvlOBJ_REF playlist = Make(playlistStat);
  const struct {
    const char *field;
    int32_t value;
  } ints[] = {{"playersNumber", 120}, {"playersInQueue", -3}, {"PlayersInGame", 2147483647}, {"sessions", 9}};
  for (const auto &c : ints) {
    kvlVAL v;
    v.SetInt(c.value);
    EXPECT_FALSE(Set(playlist, c.field, v)) << c.field;
  }
  kvlVAL text;
  text.SetString("ranked-duel-with-a-name-longer-than-inline");
  EXPECT_FALSE(Set(playlist, "playlist", text));

  for (const auto &c : ints) EXPECT_EQ(Get(playlist, c.field).GetInt(), c.value) << c.field;
  EXPECT_STREQ(Get(playlist, "playlist").GetString().CStr(), "ranked-duel-with-a-name-longer-than-inline");
  // Each field is its own: the record's other fields were not touched.
  const backendPLAYLIST_STAT *record = kvlGetNative<backendPLAYLIST_STAT>(playlist);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->PlayersInGame, 2147483647);
  EXPECT_EQ(record->playersInQueue, -3);
}

TEST_F(BackendRecordStatsTest, ObjectFieldHoldsOneCountAndReleasesTheOldArray) {
  const kvlOBJ_REF first = NewArray();
  const kvlOBJ_REF second = NewArray();
  ASSERT_FALSE(first.IsNull());
  ASSERT_EQ(first->GetRefCount(), 1u);
  kvlOBJ_REF dataCenter = Make(dataCenterStat);

  kvlVAL v;
  v.SetObjRef(first);
  EXPECT_FALSE(Set(dataCenter, "playlists", v));
  v.SetNullObj();
  EXPECT_EQ(first->GetRefCount(), 2u);
  {
    kvlVAL read = Get(dataCenter, "playlists");
    EXPECT_EQ(read.GetObject(), first.Get());
    EXPECT_EQ(first->GetRefCount(), 3u);  // the getter's value holds its own
  }
  EXPECT_EQ(first->GetRefCount(), 2u);

  v.SetObjRef(second);
  EXPECT_FALSE(Set(dataCenter, "playlists", v));
  v.SetNullObj();
  EXPECT_EQ(first->GetRefCount(), 1u);
  EXPECT_EQ(second->GetRefCount(), 2u);

  // Storing the object already held keeps it alive.
  v.SetObjRef(second);
  EXPECT_FALSE(Set(dataCenter, "playlists", v));
  v.SetNullObj();
  EXPECT_EQ(second->GetRefCount(), 2u);

  dataCenter.Reset();  // the record's destructor drops its count
  EXPECT_EQ(second->GetRefCount(), 1u);
}

TEST_F(BackendRecordStatsTest, SettersRefuseValuesOfAnotherKindForTextAndObjectFields) {
  // Called the way the runtime calls a bound setter, which reads the value's
  // payload as the field's kind: a declaration of a looser type would let any
  // value through to it.
  kvlOBJ_REF dataCenter = Make(dataCenterStat);
  kvlVAL text;
  text.SetString("eu-west");
  ASSERT_FALSE(Set(dataCenter, "id", text));
  kvlVAL number;
  number.SetInt(5);
  for (const char *field : {"id", "playlists"}) {
    const int32_t index = dataCenterStat->FindMemberByHash(kvlNameHash(field));
    ASSERT_GE(index, 0) << field;
    const kvlNATIVE_VAR *var = static_cast<const kvlNATIVE_VAR *>(dataCenterStat->GetMember(index)->GetVarDesc());
    ASSERT_NE(var->setter, nullptr) << field;
    kvlVAL &wrong = std::string(field) == "id" ? number : text;
    EXPECT_TRUE(var->setter(sys->GetMainContext(), dataCenter.Get(), index, &wrong)) << field;
    const std::string message = kvlGetNativeError().message.CStr();
    EXPECT_NE(message.find(std::string("BackendDatacenterPlaylistStat.") + field), std::string::npos) << message;
  }
  EXPECT_STREQ(Get(dataCenter, "id").GetString().CStr(), "eu-west");
  EXPECT_EQ(Get(dataCenter, "playlists").GetObject(), nullptr);
}

TEST_F(BackendRecordStatsTest, AccessorsOfADisposedObjectReportTheMissingHost) {
  kvlOBJ_REF playlist = Make(playlistStat);
  const int32_t index = playlistStat->FindMemberByHash(kvlNameHash("sessions"));
  ASSERT_GE(index, 0);
  const kvlNATIVE_VAR *var = static_cast<const kvlNATIVE_VAR *>(playlistStat->GetMember(index)->GetVarDesc());
  ASSERT_TRUE(sys->DisposeObject(playlist.Get()));
  kvlVAL value;
  value.SetInt(3);
  EXPECT_TRUE(var->setter(sys->GetMainContext(), playlist.Get(), index, &value));
  EXPECT_NE(std::string(kvlGetNativeError().message.CStr()).find("has null or disposed host"), std::string::npos);
  kvlVAL out;
  EXPECT_TRUE(var->getter(sys->GetMainContext(), playlist.Get(), index, &out));
  EXPECT_EQ(out.GetTag(), kvlVAL_INVALID);
}

TEST_F(BackendRecordStatsTest, ClientStepBindsLoadedClassesAtOnceAndTeardownForgetsThem) {
  backendClientDone();
  EXPECT_EQ(backendPlaylistStatClass().Get(), nullptr);
  EXPECT_EQ(backendDataCenterStatClass().Get(), nullptr);
  // The classes are loaded already: registering binds them before it returns.
  ASSERT_TRUE(backendClientInit());
  EXPECT_EQ(backendPlaylistStatClass().Get(), playlistStat);
  EXPECT_EQ(backendDataCenterStatClass().Get(), dataCenterStat);
}

TEST_F(BackendRecordStatsTest, TeardownAfterTheScriptSystemIsGoneDoesNothing) {
  kvlSystemDone();
  // The classes died with the system: their pointers read null.
  EXPECT_EQ(backendPlaylistStatClass().Get(), nullptr);
  EXPECT_EQ(backendDataCenterStatClass().Get(), nullptr);
  backendClientDone();
  gsKvlDateTimeDone();
  EXPECT_FALSE(backendClientInit());
  ASSERT_TRUE(kvlSystemInit(256));  // the fixture's teardown ends a system
  sys = kvlGetSystem();
}

}  // namespace
