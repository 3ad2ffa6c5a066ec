// The living launcher end to end: the real launcher on a copy of the sample
// device with its stand-in peers, touched through XTEST, watched through
// screenshots (by region), its peers' logs and the files it writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/host/x11_window_system.h"
#include "shell/tap_sequences.h"
#include "tests/host/host_support.h"
#include "tests/host/screen_capture.h"

namespace fs = std::filesystem;

namespace {

// Screen regions in pixels of the 800 x 480 screen, as left, top, right, bottom; the tests count
// the pixels that differ inside them between two screenshots.
constexpr RECT ANTENNA_AREA{438, 10, 492, 35};
// Checked only after ShowRequestTurn, and only when the sample device has the antenna picture.
constexpr RECT CALL_BUTTON_AREA{116, 358, 283, 398};
// Starts at x 283, where the call button region ends, so the notice region lies just right of it.
constexpr RECT NOTICE_AREA{283, 358, 600, 398};
// Region where the failed-start popup appears; a change of more than 1000 pixels here counts as
// the popup opening or closing.
constexpr RECT POPUP_AREA{61, 62, 739, 418};
// Tap point of the popup's OK button, inside POPUP_AREA.
constexpr POINT POPUP_OK{400, 342};
// Launch items of the sample device: 150 x 150 from x 12 every 156 pixels.
POINT ItemCentre(int nIndex) { return POINT{12 + nIndex * 156 + 75, 195}; }
// ItemCentre(2) gives x 12 + 2 * 156 + 75 = 399, y 195.
constexpr int ITEM_DMB = 2;
// "차례 요청" in code page 949.
const std::string NOTICE_HEX = "c2f7b7ca20bfe4c3bb";
// ItemCentre(3) gives x 12 + 3 * 156 + 75 = 555, y 195.
constexpr int ITEM_REARCAM = 3;

// The message box of the X11 platform, centred on the 800 x 480 screen.
constexpr int BOX_LEFT = (800 - MESSAGE_BOX_WIDTH) / 2;
// Top edge of the box, centred vertically the same way BOX_LEFT centres it horizontally.
constexpr int BOX_TOP = (480 - MESSAGE_BOX_HEIGHT) / 2;
// Vertical centre of the button row: the box's bottom edge, minus the button margin, minus half a
// button height.
constexpr int BOX_BUTTON_Y = BOX_TOP + MESSAGE_BOX_HEIGHT - MESSAGE_BOX_BUTTON_MARGIN - MESSAGE_BOX_BUTTON_HEIGHT / 2;
// A box with one button has it centred horizontally in the box.
constexpr POINT BOX_OK{BOX_LEFT + MESSAGE_BOX_WIDTH / 2, BOX_BUTTON_Y};
// Left edge of a two-button row: two button widths plus the gap between them, centred in the box
// width.
constexpr int BOX_PAIR_LEFT =
    BOX_LEFT + (MESSAGE_BOX_WIDTH - 2 * MESSAGE_BOX_BUTTON_WIDTH - MESSAGE_BOX_BUTTON_GAP) / 2;
// Centre of the left button of the pair, the one tapped as Yes.
constexpr POINT BOX_YES{BOX_PAIR_LEFT + MESSAGE_BOX_BUTTON_WIDTH / 2, BOX_BUTTON_Y};

// A fixed 400 ms pause that gives the launcher time to repaint before a screenshot. It waits
// blindly and checks nothing, so a slow machine can still catch a half-drawn screen.
void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(400)); }

class LauncherE2eTest : public ::testing::Test {
protected:
    // Called by gtest before each test, and called again directly by
    // OnADesktopEnterAndEscapeAnswerTheBoxes halfway through that test.
    void SetUp() override
    {
        m_pDevice.reset(); // a test may start over on a fresh copy
        m_pDevice = std::make_unique<SampleDeviceCopy>("tavo-e2e");
        m_root = m_pDevice->Root();
    }

    // Releases the launcher first, then the peers, and the device copy last, so no program
    // outlives the files it runs on.
    void TearDown() override
    {
        m_pLauncher.reset();
        m_peers.clear();
        m_pDevice.reset();
    }

    // Starts the launcher on this test's device copy and returns at once, without waiting for its
    // window.
    void StartLauncher()
    {
        m_pLauncher = std::make_unique<ChildProgram>(
            std::vector<std::string>{BinaryPath("tavo-launcher"), "--root", m_root.string()});
    }

    // True once a window titled "Launcher" exists and the pause has let the home screen draw.
    // False when WaitUntil gives up.
    bool WaitForHome()
    {
        if (!WaitUntil([&] { return Exists("Launcher"); })) return false;
        Settle();
        return true;
    }

    // A peer of the test's own, logging what it receives.
    ChildProgram& StartPeer(const std::string& strTitle, const std::string& strClass = "TavoPeer")
    {
        // The peer opens a 10 x 10 window in the top-left corner, so it covers almost none of the
        // launcher's screen.
        m_peers.push_back(std::make_unique<ChildProgram>(std::vector<std::string>{
            BinaryPath("tavo-peer"), "--title", strTitle, "--class", strClass, "--geometry", "10x10+0+0"}));
        // EXPECT rather than ASSERT: a peer whose window never appears marks the test failed, but
        // it is still returned and kept.
        EXPECT_TRUE(WaitUntil([&] { return Exists(strTitle); })) << strTitle;
        return *m_peers.back();
    }

    // Reads the peer's lines until one contains every piece.
    static bool PeerHeard(ChildProgram& peer, const std::vector<std::string>& pieces, int nTimeoutMs = 5000)
    {
        // Lines that do not match are read and dropped, so a later PeerHeard on the same peer
        // cannot see them. An empty line from a 200 ms read never matches, so with no pieces any
        // non-empty line is enough.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string strLine = peer.ReadLine(200);
            bool bAll = !strLine.empty();
            for (const std::string& piece : pieces) bAll = bAll && strLine.find(piece) != std::string::npos;
            if (bAll) return true;
        }
        return false;
    }

    // Runs tavo-send with the given arguments and returns its exit code and output.
    static ToolResult Send(const std::vector<std::string>& args)
    {
        std::vector<std::string> all{BinaryPath("tavo-send")};
        all.insert(all.end(), args.begin(), args.end());
        return RunTool(all);
    }
    // tavo-send's find exits with 0 only when a window with this title exists.
    static bool Exists(const std::string& strTitle) { return Send({"find", "--title", strTitle}).nExit == 0; }
    static int CountWindows(const std::string& strTitle)
    {
        // The ^ and $ make the search an exact title match. wc -l prints 0 when nothing matches,
        // so the count is then 0.
        const ToolResult found = RunTool({"/bin/sh", "-c", "xdotool search --name '^" + strTitle + "$' | wc -l"});
        return std::atoi(found.strOut.c_str());
    }
    void Tap(POINT pt)
    {
        // Clicks through XTEST at screen coordinates, so whichever window is on top there gets the
        // click. Then it pauses 150 ms.
        m_probe.Click(pt.x, pt.y);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    bool HasPicture(const std::string& strName) const
    {
        // Looks in the device copy's picture folder. The tests check the antenna and button
        // regions only when this picture exists.
        return fs::exists(m_root / "Residentflash/TavoCall/Launcher/res/Img" / strName);
    }
    // Lamp 1, then the request-turn button with a notice.
    void ShowRequestTurn()
    {
        // ASSERT inside this void helper only leaves the helper. The calling test goes on and
        // relies on the recorded failure.
        ASSERT_EQ(Send({"post", "--title", "Launcher", "2028", "12", "1"}).nExit, 0);
        // The record of kind 6001 is the bytes 02 01 followed by NOTICE_HEX, all given as hex.
        ASSERT_EQ(Send({"copydata", "--title", "Launcher", "6001", "--hex", "0201" + NOTICE_HEX}).nExit, 0);
        Settle();
    }
    // Integer midpoint of a region: ANTENNA_AREA gives (465, 22).
    static POINT Centre(const RECT& rc) { return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; }

    // Owns the device copy. Replacing or resetting it drops that copy.
    std::unique_ptr<SampleDeviceCopy> m_pDevice;
    fs::path m_root;
    std::unique_ptr<ChildProgram> m_pLauncher;
    std::vector<std::unique_ptr<ChildProgram>> m_peers;
    // Used only for clicks in this fixture.
    XProbe m_probe;
};

TEST_F(LauncherE2eTest, HomeScreenThenALaunchItemStartsItsProgramOnceAndRaisesItAfterwards)
{
    StartLauncher();
    ASSERT_TRUE(WaitForHome());
    // Taken right after the pause in WaitForHome, while the home screen shows.
    const Screenshot home = Screenshot::Take();
    ASSERT_FALSE(home.IsEmpty());
    // Saved next to the build output for people to look at. A failure to write is an expectation
    // only, so it does not stop the test.
    EXPECT_TRUE(home.WritePng(TAVO_BINARY_DIR "/screens/e2e-home.png"));
    // The clock and date are drawn over the GPS picture.
    EXPECT_GT(home.CountDifferent(Screenshot(), RECT{286, 2, 415, 82}), 0);

    // No DMBPLAYER window before the tap, so the one awaited below can only come from the tap.
    ASSERT_FALSE(Exists("DMBPLAYER"));
    Tap(ItemCentre(ITEM_DMB));
    ASSERT_TRUE(WaitUntil([] { return Exists("DMBPLAYER"); })) << "the item's program never started";
    // Brings the launcher back to the front, so the second tap lands on its item and not on the
    // new program's window.
    Send({"front", "--title", "Launcher"});
    Tap(ItemCentre(ITEM_DMB));
    Settle();
    // Exactly one DMBPLAYER window: the second tap must not have opened another.
    EXPECT_EQ(CountWindows("DMBPLAYER"), 1) << "a second tap must raise the program, not start it again";
}

TEST_F(LauncherE2eTest, FailedStartWithoutTheCallProgramOpensThePopupAndOkClosesIt)
{
    // The item stays configured (its file exists) but cannot be started.
    fs::permissions(m_root / "Residentflash/programs/RearCAM.exe", fs::perms::owner_read | fs::perms::owner_write);
    // Starting is attempted only after the item's file has lost its execute permission above.
    StartLauncher();
    ASSERT_TRUE(WaitForHome());
    const Screenshot before = Screenshot::Take();
    Tap(ItemCentre(ITEM_REARCAM));
    Settle();
    const Screenshot popup = Screenshot::Take();
    // Compared against the home screen taken just before the tap.
    EXPECT_GT(popup.CountDifferent(before, POPUP_AREA), 1000) << "no popup over the home screen";
    Tap(POPUP_OK);
    Settle();
    const Screenshot after = Screenshot::Take();
    // Compared against the popup screenshot, so the region must change again once OK is tapped.
    EXPECT_GT(after.CountDifferent(popup, POPUP_AREA), 1000) << "OK did not close the popup";
}

TEST_F(LauncherE2eTest, ModemAndCallButtonRecordsShowOnTheHomeScreenAndALampChangeHidesThem)
{
    StartLauncher();
    ASSERT_TRUE(WaitForHome());
    const Screenshot before = Screenshot::Take();
    // A record of kind 9991 carrying two floats, sent before the request-turn messages. The
    // antenna check below compares against the screen from before both.
    ASSERT_EQ(Send({"copydata", "--title", "Launcher", "9991", "--floats", "-70", "0"}).nExit, 0);
    ShowRequestTurn();
    const Screenshot shown = Screenshot::Take();
    // The notice is drawn white on its black box beside the request-turn button.
    EXPECT_GT(shown.CountDifferent(before, NOTICE_AREA), 50) << "request-turn notice not shown";
    // The antenna and button checks need the sample device's pictures. Without this file only the
    // notice is checked.
    if (HasPicture("antenna_lv6.bmp")) {
        EXPECT_GT(shown.CountDifferent(before, ANTENNA_AREA), 0) << "antenna unchanged";
        EXPECT_GT(shown.CountDifferent(before, CALL_BUTTON_AREA), 100) << "request-turn button not shown";
    }

    // Lamp 0 hides the request-turn button and empties the notice.
    ASSERT_EQ(Send({"post", "--title", "Launcher", "2028", "12", "0"}).nExit, 0);
    // The screenshot waits for the repaint after the lamp 0 post.
    Settle();
    const Screenshot hidden = Screenshot::Take();
    EXPECT_GT(hidden.CountDifferent(shown, NOTICE_AREA), 50) << "lamp 0 left the notice";
    // Exactly zero: the notice region must be back to the very pixels it had before the notice.
    EXPECT_EQ(hidden.CountDifferent(before, NOTICE_AREA), 0);
}

TEST_F(LauncherE2eTest, QuitSeriesAsksAndYesHandsTheTerminalToTheDesktop)
{
    StartLauncher();
    ASSERT_TRUE(WaitForHome());
    ASSERT_FALSE(Exists("Desktop"));
    // Taps the centre of each region of the quit series from shell/tap_sequences.h, in order, with
    // 150 ms between taps.
    for (const RECT& rc : g_rcQuitTaps) Tap(Centre(rc));
    Settle();
    // The "Quit?" box is seen as a second window titled Launcher.
    EXPECT_TRUE(WaitUntil([] { return CountWindows("Launcher") == 2; })) << "no \"Quit?\" box";
    Tap(BOX_YES);
    // Yes must end the launcher with exit code 0.
    EXPECT_EQ(m_pLauncher->Wait(10000), 0);
    EXPECT_TRUE(WaitUntil([] { return Exists("Desktop"); })) << "the system shell was not started";
}

TEST_F(LauncherE2eTest, SelfTestSeriesStartsTheSelfTest)
{
    StartLauncher();
    ASSERT_TRUE(WaitForHome());
    // Same tapping as for the quit series, with the self-test series.
    for (const RECT& rc : g_rcSelfTestTaps) Tap(Centre(rc));
    EXPECT_TRUE(WaitUntil([] { return Exists("SelfTest"); }));
}

TEST_F(LauncherE2eTest, MissingConfigurationShowsTheErrorBoxAndEndsWith18AfterOk)
{
    // Without config.ini the launcher shows its error box instead of the home screen.
    fs::remove(m_root / "Residentflash/TavoCall/Launcher/config.ini");
    StartLauncher();
    // Waits for the error box's window title.
    ASSERT_TRUE(WaitUntil([] { return Exists("오류"); })) << "no error box";
    Settle();
    // Wait returns -1 while the program is still running after the 300 ms; the launcher must stay
    // until the box is answered.
    EXPECT_EQ(m_pLauncher->Wait(300), -1) << "the launcher must wait for the answer";
    Tap(BOX_OK);
    // After OK the launcher must end with exit code 18.
    EXPECT_EQ(m_pLauncher->Wait(10000), 18);
}

TEST_F(LauncherE2eTest, OnADesktopEnterAndEscapeAnswerTheBoxes)
{
    fs::remove(m_root / "Residentflash/TavoCall/Launcher/config.ini");
    StartLauncher();
    ASSERT_TRUE(WaitUntil([] { return Exists("오류"); })) << "no error box";
    Settle();
    // Return goes to the window with the keyboard focus, here the error box, and must answer it
    // like OK.
    RunTool({"/bin/sh", "-c", "xdotool key Return"});
    EXPECT_EQ(m_pLauncher->Wait(10000), 18);

    // Starts over on a fresh device copy with config.ini present. The previous launcher has
    // already ended, so replacing it in StartLauncher drops a finished program.
    SetUp();
    StartLauncher();
    ASSERT_TRUE(WaitForHome());
    for (const RECT& rc : g_rcQuitTaps) Tap(Centre(rc));
    ASSERT_TRUE(WaitUntil([] { return CountWindows("Launcher") == 2; })) << "no \"Quit?\" box";
    // Escape goes to the focused "Quit?" box.
    RunTool({"/bin/sh", "-c", "xdotool key Escape"});
    EXPECT_TRUE(WaitUntil([] { return CountWindows("Launcher") == 1; })) << "Escape did not close the box";
    // The launcher must still run 300 ms after the box closed.
    EXPECT_EQ(m_pLauncher->Wait(300), -1) << "Escape must mean No";
}

TEST_F(LauncherE2eTest, ReloadBuildsTheHomeScreenAgain)
{
    StartLauncher();
    ASSERT_TRUE(WaitForHome());
    const Screenshot home = Screenshot::Take();
    ShowRequestTurn();
    // The notice must really show before reloading, or the zero count after the reload would prove
    // nothing.
    ASSERT_GT(Screenshot::Take().CountDifferent(home, NOTICE_AREA), 50);
    // The post of 2254 carries no parameters.
    ASSERT_EQ(Send({"post", "--title", "Launcher", "2254"}).nExit, 0);
    Settle();
    // New settings carry no notice; the new home view shows no call button.
    EXPECT_EQ(Screenshot::Take().CountDifferent(home, NOTICE_AREA), 0);
    // Wait returns -1, meaning the launcher is still running after 100 ms.
    EXPECT_EQ(m_pLauncher->Wait(100), -1) << "the launcher must keep running";
}

TEST_F(LauncherE2eTest, SoundOffAndOnReachTheDmbPlayer)
{
    StartLauncher();
    ASSERT_TRUE(WaitForHome());
    // Title and class both DMBPLAYER, as the launcher looks the player up.
    ChildProgram& dmb = StartPeer("DMBPLAYER", "DMBPLAYER");
    // 4024 must reach the player as message 1324 with wParam 401 and lParam 0.
    ASSERT_EQ(Send({"post", "--title", "Launcher", "4024"}).nExit, 0);
    EXPECT_TRUE(PeerHeard(dmb, {"\"message\":1324", "\"wParam\":401", "\"lParam\":0"}));
    ASSERT_EQ(Send({"post", "--title", "Launcher", "4025"}).nExit, 0);
    // The sample device's backup step is 8.
    EXPECT_TRUE(PeerHeard(dmb, {"\"message\":1324", "\"wParam\":401", "\"lParam\":8"}));
}

TEST_F(LauncherE2eTest, ExitCommandSavesTheRecordEndsTheTachographAndShowsTheTaskBar)
{
    // The settings record the launcher writes into its device copy.
    const fs::path record = m_root / "Residentflash/TavoCall/Launcher/setting.dat";
    StartLauncher();
    ASSERT_TRUE(WaitForHome());
    ChildProgram& dtg = StartPeer("TavoDTG", "TavoDTG");
    StartPeer("Taskbar", "HHTaskBar");
    // The task bar is hidden first, so seeing it visible at the end shows that the launcher showed
    // it.
    Send({"hide", "--class", "HHTaskBar"});
    fs::remove(record);
    // Replaced with 9 zero bytes: a save keeps the length but must change the content.
    std::ofstream(record, std::ios::binary) << std::string(9, '\0');

    // The exit command must end the launcher with exit code 0.
    ASSERT_EQ(Send({"post", "--title", "Launcher", "2026", "9001"}).nExit, 0);
    EXPECT_EQ(m_pLauncher->Wait(10000), 0);
    // 18 is the number of WM_QUIT.
    EXPECT_TRUE(PeerHeard(dtg, {"\"message\":18"}));
    // tavo-send's visible output starts with 1 for a visible window.
    EXPECT_EQ(Send({"visible", "--class", "HHTaskBar"}).strOut.substr(0, 1), "1");
    std::ifstream in(record, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The saved record must still be 9 bytes.
    ASSERT_EQ(bytes.size(), 9u);
    EXPECT_NE(bytes, std::string(9, '\0')) << "the settings record was not saved";
}

} // namespace
