// tavo-launcher --check-config: integrators run it on a configuration before
// they deploy it; it must read what the launcher reads and change nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/tools/tool_runner.h"

namespace fs = std::filesystem;

namespace {

TEST(CheckConfig, ListsTheSampleDeviceItemsAsJsonAndTouchesNothing)
{
    TempTree tree;
    tree.CopySampleDevice();
    const auto before = SnapshotTree(tree.Path());

    ToolResult result = RunTool("tavo-launcher", "--check-config --json --root " + Quote(tree.Path()));
    ASSERT_EQ(result.nStatus, 0) << result.strErr;
    for (const char* pszTitle : {"\"title\": \"Gini\"", "\"title\": \"enNavi\"", "\"title\": \"dmb\""}) {
        EXPECT_NE(result.strOut.find(pszTitle), std::string::npos) << pszTitle << "\n" << result.strOut;
    }
    // Every LaunchItem field is a key of each item.
    for (const char* pszKey : {"\"x\"", "\"respath3\"", "\"exetitle\"", "\"enable\"", "\"lparam\"", "\"error\""}) {
        EXPECT_NE(result.strOut.find(pszKey), std::string::npos) << pszKey;
    }
    EXPECT_NE(result.strOut.find("\"record\""), std::string::npos);
    EXPECT_EQ(SnapshotTree(tree.Path()), before);
}

TEST(CheckConfig, TextReportNamesDroppedEntries)
{
    TempTree tree;
    tree.CopySampleDevice();
    fs::remove(tree.Path() / "Residentflash/programs/RearCAM.exe");

    ToolResult result = RunTool("tavo-launcher", "--check-config --root " + Quote(tree.Path()));
    ASSERT_EQ(result.nStatus, 0) << result.strErr;
    EXPECT_NE(result.strOut.find("[dropped] 1"), std::string::npos) << result.strOut;
    EXPECT_NE(result.strOut.find("RearCAM.exe"), std::string::npos);
}

TEST(CheckConfig, MissingFileExitsNonZeroNamingItAndWritesNothing)
{
    // A launcher.dat that is missing must not let the config.ini that did load
    // be written back either.
    for (const char* pszFile : {"config.ini", "launcher.dat"}) {
        TempTree tree;
        tree.CopySampleDevice();
        fs::remove(tree.Path() / "Residentflash/TavoCall/Launcher" / pszFile);
        const auto before = SnapshotTree(tree.Path());

        ToolResult result = RunTool("tavo-launcher", "--check-config --json --root " + Quote(tree.Path()));
        EXPECT_NE(result.nStatus, 0) << pszFile;
        EXPECT_NE(result.strErr.find(pszFile), std::string::npos) << result.strErr;
        EXPECT_TRUE(result.strOut.empty()) << result.strOut;
        EXPECT_EQ(SnapshotTree(tree.Path()), before) << pszFile;
    }
}

} // namespace
