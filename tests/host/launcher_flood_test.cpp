// A small message flood against the real launcher: peer processes post
// volume and front commands and send copied-data records while the screen is
// tapped; every command must be heard once and in order, every record
// answered, memory must come back, the screen must follow the finger again
// once the flood is over, and the launcher must end cleanly. How long the
// faces take during the flood depends on the machine's load: the soak run
// (soak/run.sh flood) reports it.
#include <gtest/gtest.h>

#include "soak/flood.h"

namespace {

TEST(LauncherFloodTest, EveryPostArrivesEveryRecordIsAnsweredAndTheLauncherComesBack)
{
    FloodPlan plan;
    plan.nPosts = 1000;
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
    // Each tap shows two faces: pressed, and normal again after the lift.
    EXPECT_EQ(f.idleTapsMs.size(), 2u * plan.nIdleTaps);
    EXPECT_EQ(f.afterTapsMs.size(), 2u * plan.nAfterTaps) << "the screen did not come back after the flood";
    EXPECT_TRUE(MemoryReturned(f)) << f.nIdleRssKb << " KiB idle, " << f.nAfterRssKb << " KiB after";
    EXPECT_TRUE(f.bAliveAtEnd);
    EXPECT_TRUE(f.bAnsweredSend);
    EXPECT_EQ(f.nExitCode, 0);
}

} // namespace
