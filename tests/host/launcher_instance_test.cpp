// The real launcher on a copy of the sample device: one instance per device,
// its window as peers and X tools see it, and a clean end on WM_DESTROY.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/host/host_support.h"

namespace fs = std::filesystem;

namespace {

class LauncherInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = fs::temp_directory_path() / ("tavo-launcher-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        fs::copy(TAVO_BINARY_DIR "/device", m_root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    void TearDown() override { fs::remove_all(m_root); }

    std::vector<std::string> Launcher() { return {BinaryPath("tavo-launcher"), "--root", m_root.string()}; }

    // The launcher window's id as tavo-send finds it, or "" after the time-out.
    std::string WaitForLauncherWindow(int nTimeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            ToolResult found = RunTool(
                {"/bin/sh", "-c", BinaryPath("tavo-send") + " find --class LAUNCHER --title Launcher 2>/dev/null"});
            if (found.nExit == 0) return found.strOut;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "";
    }

    fs::path m_root;
};

TEST_F(LauncherInstanceTest, SecondLauncherOnTheSameDeviceExitsZero)
{
    ChildProgram first(Launcher());
    const std::string strWindow = WaitForLauncherWindow(10000);
    ASSERT_FALSE(strWindow.empty()) << "the first launcher never showed its window";

    ChildProgram second(Launcher());
    EXPECT_EQ(second.Wait(10000), 0);
    // The first one still runs and still owns its window.
    EXPECT_EQ(WaitForLauncherWindow(2000), strWindow);

    // WM_DESTROY ends the message loop with exit code 0.
    ASSERT_EQ(RunTool({BinaryPath("tavo-send"), "post", "--title", "Launcher", "2"}).nExit, 0);
    EXPECT_EQ(first.Wait(10000), 0);
}

TEST_F(LauncherInstanceTest, XToolsSeeTheFullScreenWindow)
{
    ChildProgram launcher(Launcher());
    ASSERT_FALSE(WaitForLauncherWindow(10000).empty());
    ToolResult props =
        RunTool({"/bin/sh", "-c", "xprop -id \"$(xdotool search --name '^Launcher$' | head -1)\" WM_CLASS WM_NAME"});
    EXPECT_NE(props.strOut.find("\"LAUNCHER\""), std::string::npos) << props.strOut;
    EXPECT_NE(props.strOut.find("WM_NAME(STRING) = \"Launcher\""), std::string::npos) << props.strOut;
    ToolResult geometry = RunTool({"/bin/sh", "-c", "xdotool search --name '^Launcher$' getwindowgeometry | tail -2"});
    EXPECT_NE(geometry.strOut.find("Position: 0,0"), std::string::npos) << geometry.strOut;
    EXPECT_NE(geometry.strOut.find("Geometry: 800x480"), std::string::npos) << geometry.strOut;
    RunTool({BinaryPath("tavo-send"), "post", "--title", "Launcher", "2"});
    EXPECT_EQ(launcher.Wait(10000), 0);
}

} // namespace
