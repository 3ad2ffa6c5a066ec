// A small message flood against the real launcher: peer processes post
// volume and front commands and send copied-data records while the screen is
// tapped; every command must be heard once and in order, every record
// answered, every tap must show its face, and the launcher must end cleanly.
// The long version is tavo-soak-flood (soak/run.sh flood).
#include <gtest/gtest.h>

#include "soak/flood.h"

namespace {

TEST(LauncherFloodTest, EveryPostArrivesEveryRecordIsAnsweredAndTheLauncherStaysResponsive)
{
    FloodPlan plan;
    plan.nPosts = 2000;
    plan.nRecords = 200;
    plan.nIdleTaps = 3;
    plan.nAfterTaps = 2;
    plan.nSettleSeconds = 1;
    plan.strBinDir = TAVO_BINARY_DIR "/bin";
    plan.strDeviceDir = TAVO_BINARY_DIR "/device";
    const FloodFigures f = RunFlood(plan);
    PrintFloodFigures(f);

    ASSERT_EQ(f.strError, "");
    EXPECT_EQ(f.nPostsFailed, 0);
    ASSERT_TRUE(f.bCounterDone);
    EXPECT_EQ(f.nVolumePosted + f.nFrontPosted, plan.nPosts);
    EXPECT_EQ(f.count.nVolumeHeard, f.nVolumePosted) << "volume commands lost or doubled";
    EXPECT_EQ(f.count.nVolumeOutOfOrder, 0);
    EXPECT_EQ(f.count.nFrontHeard, f.nFrontPosted) << "front commands lost or doubled";
    EXPECT_EQ(f.count.nUnexpected, 0);
    EXPECT_EQ(f.nRecordsSent, plan.nRecords);
    EXPECT_EQ(f.nRecordsAnswered, plan.nRecords);
    EXPECT_EQ(f.nTapsHung, 0);
    EXPECT_FALSE(f.floodTapsMs.empty());
    EXPECT_TRUE(MemoryReturned(f)) << f.nIdleRssKb << " KiB idle, " << f.nAfterRssKb << " KiB after";
    EXPECT_TRUE(f.bAliveAtEnd);
    EXPECT_TRUE(f.bAnsweredSend);
    EXPECT_EQ(f.nExitCode, 0);
}

} // namespace
