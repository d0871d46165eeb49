// Script values of backend results: the bool value, one statistics record as
// an object and a list of them as a typed script array.
#include "backend/backend_script_values.h"

#include "backend/client/skink_playlist_stats.h"
#include "backend/tests/backend_test_scripts.h"

namespace {

DataCenterStat MakeRecord(const char *id, int32_t playlistCount) {
  DataCenterStat record;
  record.DataCenterId = id;
  for (int32_t i = 0; i < playlistCount; ++i) {
    PlaylistStat stat;
    stat.Playlist = dsSTRING::Format("playlist-%d", i);
    stat.PlayersNumber = 100 + i;
    stat.PlayersInQueue = 10 + i;
    stat.PlayersInGame = 90 + i;
    stat.Sessions = 5 + i;
    record.PlaylistStats.Add(stat);
  }
  return record;
}

class BackendScriptValuesTest : public BackendScriptFixture {
protected:
  // The object's record matches the source field by field, its playlists
  // being a typed array of playlist objects that only the record holds.
  void ExpectConverted(kvlOBJECT *object, const DataCenterStat &source) {
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetClass(), dataCenterStat);
    const backendDATA_CENTER_STAT *record = kvlGetNative<backendDATA_CENTER_STAT>(object);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->id.CStr(), source.DataCenterId.CStr());
    kvlARRAY *array = kvlArrayFromRef(record->playlists);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(record->playlists->GetRefCount(), 1u);
    ASSERT_NE(array->GetElementType().Get(), nullptr);
    EXPECT_EQ(array->GetElementType().Get()->GetClass(), playlistStat);
    ASSERT_EQ(array->Count(), source.PlaylistStats.Length());
    for (int32_t i = 0; i < array->Count(); ++i) {
      kvlOBJECT *element = kvlArrayAt(array, i)->GetObject();
      ASSERT_NE(element, nullptr);
      EXPECT_EQ(element->GetClass(), playlistStat);
      EXPECT_EQ(element->GetRefCount(), 1u);
      const backendPLAYLIST_STAT *stat = kvlGetNative<backendPLAYLIST_STAT>(element);
      ASSERT_NE(stat, nullptr);
      const PlaylistStat &s = source.PlaylistStats[i];
      EXPECT_STREQ(stat->playlist.CStr(), s.Playlist.CStr());
      EXPECT_EQ(stat->playersNumber, s.PlayersNumber);
      EXPECT_EQ(stat->playersInQueue, s.PlayersInQueue);
      EXPECT_EQ(stat->PlayersInGame, s.PlayersInGame);
      EXPECT_EQ(stat->sessions, s.Sessions);
    }
  }
};

TEST(BackendBoolValueTest, KeepsTheByteAsItIs) {
  for (uint8_t byte : {uint8_t(0), uint8_t(1), uint8_t(7), uint8_t(255)}) {
    const kvlVAL value = kvlValueFromBool(&byte);
    EXPECT_EQ(value.GetTag(), kvlVAL_BOOL);
    EXPECT_EQ(value.GetBoolByte(), byte);
  }
}

TEST_F(BackendScriptValuesTest, OneRecordBecomesAnObjectHeldOnceByTheValue) {
  const DataCenterStat source = MakeRecord("eu-central-1", 2);
  kvlVAL value = kvlValueFromBackendObject(source);
  ASSERT_EQ(value.GetTag(), kvlVAL_OBJECT);
  EXPECT_EQ(value.GetObject()->GetRefCount(), 1u);
  ExpectConverted(value.GetObject(), source);
  // Scripts read the same through the members.
  const kvlOBJ_REF object = value.GetObjRef();
  EXPECT_STREQ(Get(object, "id").GetString().CStr(), "eu-central-1");
}

TEST_F(BackendScriptValuesTest, RecordWithoutPlaylistsGetsAnEmptyTypedArray) {
  const DataCenterStat source = MakeRecord("us-east", 0);
  kvlVAL value = kvlValueFromBackendObject(source);
  ExpectConverted(value.GetObject(), source);
}

TEST_F(BackendScriptValuesTest, ListBecomesATypedArrayOfObjectsInOrder) {
  dsARRAY<DataCenterStat> records;
  records.Add(MakeRecord("first", 1));
  records.Add(MakeRecord("second", 3));
  records.Add(MakeRecord("third", 0));
  kvlVAL value = kvlValueFromBackendArray(records);
  ASSERT_EQ(value.GetTag(), kvlVAL_OBJECT);
  EXPECT_EQ(value.GetObject()->GetRefCount(), 1u);
  kvlARRAY *array = kvlArrayFromRef(value.GetObjRef());
  ASSERT_NE(array, nullptr);
  ASSERT_NE(array->GetElementType().Get(), nullptr);
  EXPECT_EQ(array->GetElementType().Get()->GetClass(), dataCenterStat);
  ASSERT_EQ(array->Count(), records.Length());
  for (int32_t i = 0; i < records.Length(); ++i) {
    EXPECT_EQ(kvlArrayAt(array, i)->GetObject()->GetRefCount(), 1u);
    ExpectConverted(kvlArrayAt(array, i)->GetObject(), records[i]);
  }
}

TEST_F(BackendScriptValuesTest, EmptyListGivesAnEmptyArrayOfTheRecordClass) {
  const dsARRAY<DataCenterStat> none;
  kvlVAL value = kvlValueFromBackendArray(none);
  kvlARRAY *array = kvlArrayFromRef(value.GetObjRef());
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->Count(), 0);
  ASSERT_NE(array->GetElementType().Get(), nullptr);
  EXPECT_EQ(array->GetElementType().Get()->GetClass(), dataCenterStat);
}

TEST_F(BackendScriptValuesTest, RecordClassesNotLoadedGiveNullObjectsWithoutFailing) {
  backendClientDone();
  const DataCenterStat source = MakeRecord("eu", 2);
  kvlVAL one = kvlValueFromBackendObject(source);
  EXPECT_EQ(one.GetTag(), kvlVAL_OBJECT);
  EXPECT_EQ(one.GetObject(), nullptr);

  dsARRAY<DataCenterStat> records;
  records.Add(source);
  records.Add(source);
  kvlVAL list = kvlValueFromBackendArray(records);
  kvlARRAY *array = kvlArrayFromRef(list.GetObjRef());
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(array->Count(), 2);  // positions are kept, each element null
  EXPECT_EQ(kvlArrayAt(array, 0)->GetObject(), nullptr);
  EXPECT_EQ(kvlArrayAt(array, 1)->GetObject(), nullptr);
}

}  // namespace
