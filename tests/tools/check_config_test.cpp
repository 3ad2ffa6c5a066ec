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

TEST(CheckConfig, MissingConfigurationExitsNonZeroNamingTheFile)
{
    TempTree tree;
    tree.CopySampleDevice();
    fs::remove(tree.Path() / "Residentflash/TavoCall/Launcher/config.ini");
    const auto before = SnapshotTree(tree.Path());

    ToolResult result = RunTool("tavo-launcher", "--check-config --json --root " + Quote(tree.Path()));
    EXPECT_NE(result.nStatus, 0);
    EXPECT_NE(result.strErr.find("config.ini"), std::string::npos) << result.strErr;
    EXPECT_EQ(SnapshotTree(tree.Path()), before);
}

TEST(CheckConfig, MissingItemsFileIsNamedToo)
{
    TempTree tree;
    tree.CopySampleDevice();
    fs::remove(tree.Path() / "Residentflash/TavoCall/Launcher/launcher.dat");
    const auto before = SnapshotTree(tree.Path());

    ToolResult result = RunTool("tavo-launcher", "--check-config --root " + Quote(tree.Path()));
    EXPECT_NE(result.nStatus, 0);
    EXPECT_NE(result.strErr.find("launcher.dat"), std::string::npos) << result.strErr;
    // The configuration that did load is not written back either.
    EXPECT_EQ(SnapshotTree(tree.Path()), before);
}

} // namespace
