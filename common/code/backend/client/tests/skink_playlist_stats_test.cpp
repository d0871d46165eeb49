// Copies of the playlist statistics records: deep, with fresh counts.
#include <gtest/gtest.h>

#include "backend/client/skink_playlist_stats.h"

namespace {

DataCenterStat MakeStat() {
  DataCenterStat stat;
  stat.DataCenterId = "eu-west-with-a-long-heap-held-name";
  PlaylistStat a;
  a.Playlist = "duel";
  a.PlayersNumber = 10;
  a.PlayersInQueue = 2;
  a.PlayersInGame = 8;
  a.Sessions = 4;
  PlaylistStat b;
  b.Playlist = "squad";
  b.Sessions = 7;
  stat.PlaylistStats.Add(a);
  stat.PlaylistStats.Add(b);
  return stat;
}

void ExpectSameFields(const DataCenterStat &copy, const DataCenterStat &source) {
  EXPECT_EQ(copy.DataCenterId, source.DataCenterId);
  ASSERT_EQ(copy.PlaylistStats.Length(), source.PlaylistStats.Length());
  for (int32_t i = 0; i < source.PlaylistStats.Length(); ++i) {
    const PlaylistStat &c = copy.PlaylistStats[i];
    const PlaylistStat &s = source.PlaylistStats[i];
    EXPECT_EQ(c.Playlist, s.Playlist);
    EXPECT_EQ(c.PlayersNumber, s.PlayersNumber);
    EXPECT_EQ(c.PlayersInQueue, s.PlayersInQueue);
    EXPECT_EQ(c.PlayersInGame, s.PlayersInGame);
    EXPECT_EQ(c.Sessions, s.Sessions);
    EXPECT_EQ(c.refCount, 1);
  }
}

TEST(SkinkPlaylistStatsTest, DefaultsAreEmptyWithACountOfOne) {
  const DataCenterStat stat;
  EXPECT_EQ(stat.refCount, 1);
  EXPECT_TRUE(stat.DataCenterId.IsEmpty());
  EXPECT_EQ(stat.PlaylistStats.Length(), 0);
  const PlaylistStat row;
  EXPECT_EQ(row.refCount, 1);
  EXPECT_EQ(row.PlayersNumber | row.PlayersInQueue | row.PlayersInGame | row.Sessions, 0);
}

TEST(SkinkPlaylistStatsTest, CopyConstructionIsDeepAndStartsAFreshCount) {
  DataCenterStat source = MakeStat();
  source.refCount = 5;
  source.PlaylistStats[0].refCount = 3;
  const DataCenterStat copy(source);
  EXPECT_EQ(copy.refCount, 1);
  ExpectSameFields(copy, source);
  // Changing the source afterwards leaves the copy alone.
  source.PlaylistStats[0].Playlist = "changed";
  source.DataCenterId = "x";
  EXPECT_EQ(copy.PlaylistStats[0].Playlist, "duel");
  EXPECT_EQ(copy.DataCenterId, "eu-west-with-a-long-heap-held-name");
}

TEST(SkinkPlaylistStatsTest, AssignmentCopiesFieldsAndKeepsTheTargetsCount) {
  const DataCenterStat source = MakeStat();
  DataCenterStat target;
  target.refCount = 4;
  target.PlaylistStats.Add(PlaylistStat());  // replaced, not appended to
  target = source;
  EXPECT_EQ(target.refCount, 4);
  ExpectSameFields(target, source);

  const DataCenterStat &alias = target;
  target = alias;  // self-assignment changes nothing
  ExpectSameFields(target, source);
}

}  // namespace
