// The window procedure: the broadcast tables, the private messages, the
// standard messages and every timer.
#include <gtest/gtest.h>

#include "control/program_controller.h"
#include "settings/launcher_settings.h"
#include "tests/shell/shell_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// Starts the launcher and pumps what start-up queued, then empties the journal and the window's
// recorded events, so foreground and message counts in each test begin at zero.
class WindowProcTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        Start();
        PumpMessages();
        Take();
        LauncherWindow().ClearEvents();
    }
    // Times the launcher was brought to the front since ClearEvents.
    int Foregrounds() { return LauncherWindow().ForegroundCount(); }
    UINT Mms() const { return g_uMmsBroadcast; }
    UINT Zizo() const { return g_uZizoBroadcast; }
    // Counts 2026 messages with wParam 302 that the launcher window received; the minute check
    // posts these, as DmbCheckPostsKeepRunningEveryMinute shows.
    int KeepDmbCommands()
    {
        int n = 0;
        for (const auto& event : LauncherWindow().MessagesOf(2026)) n += event.wParam == 302;
        return n;
    }
};

// What a broadcast does to the process-wide flags and the launcher's window.
struct BroadcastCase {
    // nGuide and nMenu are compared as booleans: 1 expects the flag set, and any other value
    // expects it clear.
    const char* pszName;
    bool bMms;
    WPARAM wCode;
    LPARAM lParam;
    int nGuide; // expected g_bGiniGuide afterwards (-1: unchanged from false)
    int nMenu;
    bool bRaised; // commands 103 or 106 bring the launcher to the front
    const char* pszDebug;
};

class BroadcastTest : public WindowProcTest, public ::testing::WithParamInterface<BroadcastCase> {};

// m_nForeLauncher is forced to 1 so the raising codes are not held back by the setting. Every
// code, known or unknown, must answer the default procedure's 77, so a broadcast always ends in
// DefWindowProc after its action.
TEST_P(BroadcastTest, ActsOnTheCodeAndEndsInTheDefaultProcedure)
{
    const BroadcastCase& c = GetParam();
    LauncherSettings::GetInstance()->m_nForeLauncher = 1;
    Windows().SetDefaultResult(77);
    const int nBefore = Foregrounds();
    EXPECT_EQ(Send(c.bMms ? Mms() : Zizo(), c.wCode, c.lParam), 77);
    EXPECT_EQ(g_bGiniGuide, c.nGuide == 1);
    EXPECT_EQ(g_bGiniMenu, c.nMenu == 1);
    EXPECT_EQ(Foregrounds() > nBefore, c.bRaised);
    if (c.pszDebug) {
        EXPECT_TRUE(Debug().Contains(c.pszDebug)) << c.pszDebug;
    }
}

// MMS 1005 and 1008 and Zizo 1014 and 1015 raise the launcher. MMS 1016 and 1017 set the guidance
// flag. MMS 1020 and Zizo 1314 set the menu flag. Zizo 1016 and MMS 9999 change nothing.
INSTANTIATE_TEST_SUITE_P(
    Codes, BroadcastTest,
    ::testing::Values(BroadcastCase{"Mms1005Raises", true, 1005, 0, 0, 0, true, nullptr},
                      BroadcastCase{"Mms1008Fore", true, 1008, 0, 0, 0, true, nullptr},
                      BroadcastCase{"Mms1016Guide", true, 1016, 0, 1, 0, false, "g_bGiniGuide TRUE!!"},
                      BroadcastCase{"Mms1017Guide", true, 1017, 0, 1, 0, false, "g_bGiniGuide TRUE!!"},
                      BroadcastCase{"Mms1020Menu", true, 1020, 0, 0, 1, false, "g_bGiniMenu TRUE!!"},
                      BroadcastCase{"Mms9999Nothing", true, 9999, 0, 0, 0, false, nullptr},
                      BroadcastCase{"Zizo1014Fore", false, 1014, 0, 0, 0, true, nullptr},
                      BroadcastCase{"Zizo1015Raises", false, 1015, 0, 0, 0, true, nullptr},
                      BroadcastCase{"Zizo1314Menu", false, 1314, 0, 0, 1, false, "g_bGiniMenu TRUE!!"},
                      // the GiNi guidance codes belong to MMS only
                      BroadcastCase{"Zizo1016Nothing", false, 1016, 0, 0, 0, false, nullptr}),
    [](const auto& info) { return std::string(info.param.pszName); });

TEST_F(WindowProcTest, GuidanceAndMenuFlagsAreClearedByTheirOffCodes)
{
    Send(Mms(), 1016, 0);
    Send(Mms(), 1020, 0);
    // 1019 clears only the guidance flag; the menu flag set by 1020 stays until MMS 1021 or Zizo
    // 1315 clears it.
    Send(Mms(), 1019, 0);
    EXPECT_FALSE(g_bGiniGuide);
    EXPECT_TRUE(Debug().Contains("g_bGiniGuide FALSE!!"));
    EXPECT_TRUE(g_bGiniMenu);
    Send(Mms(), 1021, 0);
    EXPECT_FALSE(g_bGiniMenu);
    Send(Zizo(), 1314, 0);
    Send(Zizo(), 1315, 0);
    EXPECT_FALSE(g_bGiniMenu);
    EXPECT_TRUE(Debug().Contains("g_bGiniMenu FALSE!!"));
}

// The broadcast's lParam is doubled into the step. 3 gives 6 and 5 gives 10 for Volume and the
// record; with 3, BakVol also becomes 6.
TEST_F(WindowProcTest, PeerVolumeBroadcastSetsBothStepsAndRewritesTheRecord)
{
    Send(Mms(), 1009, 3);
    EXPECT_EQ(RegistryVolume(u"Volume"), 6u);
    EXPECT_EQ(RegistryVolume(u"BakVol"), 6u);
    EXPECT_EQ(RecordedVolume(), 6);
    Send(Mms(), 1009, 5);
    EXPECT_EQ(RegistryVolume(u"Volume"), 10u);
    EXPECT_EQ(RecordedVolume(), 10);
}

// g_uKelvarBroadcast only falls through to the default result: no device file, foreground change
// or journal entry follows.
TEST_F(WindowProcTest, KelvarBroadcastChangesNothing)
{
    Windows().SetDefaultResult(5);
    const auto before = ListDeviceFiles(true);
    EXPECT_EQ(Send(g_uKelvarBroadcast, 1005, 1000), 5);
    EXPECT_EQ(ListDeviceFiles(true), before);
    EXPECT_EQ(Foregrounds(), 0);
    EXPECT_TRUE(Take().empty());
}

// Both calls answer the default result. After lParam 999 the record still reads 6; after 1000 it
// reads 4, the step SetVolumeState set, so only 1000 rewrites the record.
TEST_F(WindowProcTest, PowerModeChangeKeepsTheRecordOnlyFor1000)
{
    Windows().SetDefaultResult(3);
    SetVolumeState(4, 4);
    EXPECT_EQ(Send(g_uPowerModeChange, 0, 999), 3);
    EXPECT_EQ(RecordedVolume(), 6);
    EXPECT_EQ(Send(g_uPowerModeChange, 0, 1000), 3);
    EXPECT_EQ(RecordedVolume(), 4);
}

TEST_F(WindowProcTest, UnregisteredBroadcastNumbersMatchNothing)
{
    // Before creation registers them the two numbers are 0; message 0 then
    // must not be taken for a broadcast.
    g_uKelvarBroadcast = 0;
    // With both numbers 0, WM_NULL carrying lParam 1000 must not be taken for the power-mode
    // broadcast, so the record keeps reading 6.
    g_uPowerModeChange = 0;
    SetVolumeState(4, 4);
    Send(WM_NULL, 0, 1000);
    EXPECT_EQ(RecordedVolume(), 6);
}

// Private messages that go to the screens, and their result.
struct ViewRouteCase {
    UINT uMsg;
    WPARAM wParam;
    LPARAM lParam;
};

// Each case must reach the screens once with wParam and lParam unchanged and answer 0, not the
// default result 9.
class ViewRouteTest : public WindowProcTest, public ::testing::WithParamInterface<ViewRouteCase> {};

TEST_P(ViewRouteTest, GoesToTheScreensUnchangedAndAnswers0)
{
    Windows().SetDefaultResult(9);
    const ViewRouteCase& c = GetParam();
    EXPECT_EQ(Send(c.uMsg, c.wParam, c.lParam), 0);
    EXPECT_EQ(TakeViews(), Strings{ViewEntry(c.uMsg, c.wParam, c.lParam)});
}

INSTANTIATE_TEST_SUITE_P(Messages, ViewRouteTest,
                         ::testing::Values(ViewRouteCase{2027, 6, 3}, ViewRouteCase{2027, 8, 0},
                                           ViewRouteCase{2028, 6, 4}, ViewRouteCase{2028, 11, 1},
                                           ViewRouteCase{2028, 13, 2}, ViewRouteCase{2154, 1, 2},
                                           ViewRouteCase{WM_LBUTTONUP, 0, MAKELPARAM(5, 7)}));

// Private messages that go to the controller's HandleCommand.
struct CommandRouteCase {
    const char* pszName;
    UINT uMsg;
    WPARAM wParam;
    LPARAM lParam;
    bool bRaised;
    const char* pszDebug;
};

class CommandRouteTest : public WindowProcTest, public ::testing::WithParamInterface<CommandRouteCase> {};

// Each case goes to the controller and answers 0. Command 103 raises the launcher whether it
// arrives as 1324, 2025 or 2026, while 1128 and 1156 log their two parameters in brackets.
TEST_P(CommandRouteTest, ReachesTheControllerAndAnswers0)
{
    const CommandRouteCase& c = GetParam();
    EXPECT_EQ(Send(c.uMsg, c.wParam, c.lParam), 0);
    EXPECT_EQ(Foregrounds() > 0, c.bRaised);
    if (c.pszDebug) {
        EXPECT_TRUE(Debug().Contains(c.pszDebug)) << c.pszDebug;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Messages, CommandRouteTest,
    ::testing::Values(CommandRouteCase{"LcdRedraw", 1128, 5, 6, false, "WM_USER_LCD_REDRAW[5][6]!!"},
                      CommandRouteCase{"DmbViewExec", 1156, 1, 2, false, "WM_USER_DMBVIEW_EXEC[1][2]!!"},
                      CommandRouteCase{"Command", 1324, 103, 0, true, nullptr},
                      CommandRouteCase{"ExtCommand", 2025, 103, 0, true, nullptr},
                      CommandRouteCase{"LauncherCommand", 2026, 103, 0, true, nullptr}),
    [](const auto& info) { return std::string(info.param.pszName); });

// Storage notice 1,1 must lead to a view entry for 2028 code 2 with 1001 among the screens'
// messages. A failed SD device change must produce at least one view entry.
TEST_F(WindowProcTest, StorageAndDeviceChangeReachTheControllerAndItsNotice)
{
    EXPECT_EQ(Send(WM_STORAGE_NOTIFY, 1, 1), 0);
    bool bNotice = false;
    for (const std::string& entry : TakeViews()) bNotice = bNotice || entry == ViewEntry(2028, 2, 1001);
    EXPECT_TRUE(bNotice);
    EXPECT_EQ(Send(WM_USER_DEVICE_CHANGE, DEVICE_CHANGE_SD_EVENT, DEVICE_CHANGE_SD_FAILED), 0);
    EXPECT_FALSE(TakeViews().empty());
}

// WM_ERASEBKGND is answered with 0 without the default procedure. WM_SHOWWINDOW and an unknown
// message both return the default result 42.
TEST_F(WindowProcTest, StandardMessages)
{
    Windows().SetDefaultResult(42);
    EXPECT_EQ(Send(WM_ERASEBKGND, 0, 0), 0);
    EXPECT_EQ(Send(WM_SHOWWINDOW, 1, 0), 42);
    EXPECT_EQ(Send(0x7FFF, 1, 2), 42);
}

// An invalidation followed by a pump must produce a recorded paint and leave nothing still needing
// paint, so WM_PAINT validates the window.
TEST_F(WindowProcTest, PaintGoesThroughTheViewManager)
{
    InvalidateRect(Launcher(), nullptr, FALSE);
    PumpMessages();
    ASSERT_FALSE(LauncherWindow().Paints().empty());
    EXPECT_FALSE(LauncherWindow().NeedsPaint());
}

// A non-zero volume is copied into BakVol on focus; volume 0 leaves BakVol at 5. Every focus also
// arms TIMER_FOCUS at 500 ms.
TEST_F(WindowProcTest, FocusKeepsTheBackupStepOnlyForAnAudibleVolume)
{
    struct {
        int nVolume;
        DWORD dwBakVol;
    } cases[] = {{7, 7}, {1, 1}, {10, 10}, {0, 5}};
    for (const auto& c : cases) {
        SetVolumeState(c.nVolume, 5);
        Send(WM_SETFOCUS, 0, 0);
        EXPECT_EQ(RegistryVolume(u"BakVol"), c.dwBakVol) << c.nVolume;
        EXPECT_EQ(Windows().TimerPeriod(Launcher(), TIMER_FOCUS), 500u);
    }
    // The volume is told to the peers after the focus message.
    LauncherWindow().ClearEvents();
    Send(WM_SETFOCUS, 0, 0);
    PumpMessages();
    const auto commands = LauncherWindow().MessagesOf(2026);
    ASSERT_FALSE(commands.empty());
    // The first 2026 message after a focus is 404, and it is posted, not sent.
    EXPECT_EQ(commands[0].wParam, 404u);
    EXPECT_EQ(commands[0].how, Delivery::Post);
}

// The foreground flag is set only after 500 ms of uninterrupted focus. With 499 ms, then a second
// focus, then 499 ms, the flag is still clear, because the second focus restarts the 500 ms. One
// more millisecond sets it and kills the one-shot timer, and WM_KILLFOCUS clears the flag at once.
TEST_F(WindowProcTest, FocusTimerMarksTheLauncherForegroundOnceAndKillFocusClearsIt)
{
    LauncherSettings* pSettings = LauncherSettings::GetInstance();
    pSettings->m_bForeground = 0;
    Send(WM_SETFOCUS, 0, 0);
    AdvanceTime(499);
    EXPECT_EQ(pSettings->m_bForeground, 0);
    // A second focus restarts the half second.
    Send(WM_SETFOCUS, 0, 0);
    AdvanceTime(499);
    EXPECT_EQ(pSettings->m_bForeground, 0);
    AdvanceTime(1);
    EXPECT_EQ(pSettings->m_bForeground, 1);
    EXPECT_FALSE(Armed(TIMER_FOCUS));
    Send(WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(pSettings->m_bForeground, 0);
}

// Sound off clears g_bDmbCheck, sets Volume to 0 and keeps the previous step 7 in BakVol, then
// posts 1324 with 401 and lParam 0 to the peer. Sound on restores Volume from BakVol and posts
// again with lParam 7. The minute check posts 302 only while g_bDmbCheck is on.
TEST_F(WindowProcTest, SoundOffMutesAndTellsTheDmbPlayerAndPausesItsCheck)
{
    FakeWindow& dmb = AddPeer(nullptr, u"DMBPLAYER");
    SetVolumeState(7, 3);
    EXPECT_EQ(Send(WM_USER_SOUND_OFF, 0, 0), 0);
    EXPECT_EQ(g_bDmbCheck, 0);
    EXPECT_EQ(RegistryVolume(u"Volume"), 0u);
    EXPECT_EQ(RegistryVolume(u"BakVol"), 7u);
    PumpMessages();
    ASSERT_EQ(dmb.Count(1324), 1);
    EXPECT_EQ(dmb.MessagesOf(1324)[0].wParam, 401u);
    EXPECT_EQ(dmb.MessagesOf(1324)[0].lParam, 0);

    // While muted the minute check does not keep the DMB player running.
    AdvanceTime(60000);
    EXPECT_EQ(KeepDmbCommands(), 0);

    EXPECT_EQ(Send(WM_USER_SOUND_ON, 0, 0), 0);
    EXPECT_EQ(g_bDmbCheck, 1);
    EXPECT_EQ(RegistryVolume(u"Volume"), 7u);
    PumpMessages();
    ASSERT_EQ(dmb.Count(1324), 2);
    EXPECT_EQ(dmb.MessagesOf(1324)[1].lParam, 7);
    AdvanceTime(60000);
    EXPECT_EQ(KeepDmbCommands(), 1);
}

// At volume 0, sound off must not overwrite BakVol with 0, so sound on restores the earlier step
// 4.
TEST_F(WindowProcTest, SoundOffAtVolume0KeepsTheBackupStep)
{
    SetVolumeState(0, 4);
    Send(WM_USER_SOUND_OFF, 0, 0);
    EXPECT_EQ(RegistryVolume(u"BakVol"), 4u);
    Send(WM_USER_SOUND_ON, 0, 0);
    EXPECT_EQ(RegistryVolume(u"Volume"), 4u);
}

// Lamp index (view code 12): which call buttons are hidden, whether the
// notice is cleared, and the take-on timer.
struct LampCase {
    // The lamp index sent with 2028 code 12, the code-14 hide entries expected before it, and
    // whether m_strNotice ends empty.
    LPARAM lIndex;
    Strings hidden;
    bool bClearsNotice;
};

class LampTest : public WindowProcTest, public ::testing::WithParamInterface<LampCase> {};

// The notice is preset so that clearing it is visible. The expected order is the hide entries
// first and the lamp code itself last; g_nNc3State takes the index and the window is invalidated
// with erasing.
TEST_P(LampTest, HidesTheButtonsOfOtherLampsThenPassesTheLampOn)
{
    LauncherSettings::GetInstance()->m_strNotice = u"notice";
    EXPECT_EQ(Send(2028, 12, GetParam().lIndex), 0);
    Strings expected = GetParam().hidden;
    expected.push_back(ViewEntry(2028, 12, GetParam().lIndex));
    EXPECT_EQ(TakeViews(), expected);
    EXPECT_EQ(LauncherSettings::GetInstance()->m_strNotice.empty(), GetParam().bClearsNotice);
    EXPECT_EQ(g_nNc3State, GetParam().lIndex);
    ASSERT_FALSE(LauncherWindow().Invalidations().empty());
    EXPECT_TRUE(LauncherWindow().Invalidations().back().bErase);
}

// 2028 code 14 hides one call button; the lParam picks which.
const std::string HIDE_TURN = ViewEntry(2028, 14, 2);
const std::string HIDE_RIDE = ViewEntry(2028, 14, 0);
const std::string HIDE_INFO = ViewEntry(2028, 14, 1);

// Index 0 hides turn and info; 1 hides ride and info; 3 hides turn and ride; 2 and 5 hide all
// three. Index 1 is the only one that keeps the notice.
INSTANTIATE_TEST_SUITE_P(Lamps, LampTest,
                         ::testing::Values(LampCase{0, {HIDE_TURN, HIDE_INFO}, true},
                                           LampCase{1, {HIDE_RIDE, HIDE_INFO}, false},
                                           LampCase{2, {HIDE_TURN, HIDE_RIDE, HIDE_INFO}, true},
                                           LampCase{3, {HIDE_TURN, HIDE_RIDE}, true},
                                           LampCase{5, {HIDE_TURN, HIDE_RIDE, HIDE_INFO}, true}));

// The first lamp 0 arms a 60000 ms timer. A repeated 0 after 20000 ms leaves 40000 ms remaining,
// any other index kills the timer, and 0 after that arms a full 60000 ms again.
TEST_F(WindowProcTest, TakeOnTimerIsArmedByTheFirstLamp0AndKilledByAnyOther)
{
    Send(2028, 12, 0);
    EXPECT_EQ(Windows().TimerPeriod(Launcher(), TIMER_NC3_TAKEON), 60000u);
    EXPECT_TRUE(Debug().Contains("Set TIMER_NC3_TAKEON!!"));
    // A second 0 in a row does not re-arm it.
    AdvanceTime(20000);
    Send(2028, 12, 0);
    EXPECT_EQ(Windows().TimerRemaining(Launcher(), TIMER_NC3_TAKEON), 40000u);
    Send(2028, 12, 1);
    EXPECT_FALSE(Armed(TIMER_NC3_TAKEON));
    EXPECT_TRUE(Debug().Contains("Kill TIMER_NC3_TAKEON!!"));
    // Back to 0 arms it afresh.
    Send(2028, 12, 0);
    EXPECT_EQ(Windows().TimerRemaining(Launcher(), TIMER_NC3_TAKEON), 60000u);
}

// What TIMER_NC3_TAKEON and TIMER_FORE_LAUNCHER do when they expire.
struct ForeCase {
    const char* pszName;
    int nForeLauncher;
    bool bGuide;
    bool bMenu;
    bool bTakeOnActs;
    bool bForeActs;
};

// SetUp fixes m_nForeLauncher, optionally sets the guidance or menu flag through its broadcast,
// adds the call program's peer window and kills the start timers so only the timer under test
// fires during AdvanceTime.
class ForeLauncherTest : public WindowProcTest, public ::testing::WithParamInterface<ForeCase> {
protected:
    void SetUp() override
    {
        WindowProcTest::SetUp();
        LauncherSettings::GetInstance()->m_nForeLauncher = GetParam().nForeLauncher;
        if (GetParam().bGuide) Send(Mms(), 1016, 0);
        if (GetParam().bMenu) Send(Zizo(), 1314, 0);
        m_pCall = &AddPeer(nullptr, u"TavoCall");
        // Keep the start timers out of the way.
        for (UINT_PTR nId : {TIMER_NAV_START, TIMER_CALL_START, TIMER_HOME_READY}) KillTimer(Launcher(), nId);
    }
    FakeWindow* m_pCall = nullptr;
    // The codes the call program heard with WM_USER_COMMAND.
    std::vector<WPARAM> CallCommands()
    {
        std::vector<WPARAM> codes;
        for (const auto& event : m_pCall->MessagesOf(1324)) codes.push_back(event.wParam);
        return codes;
    }
};

// The take-on timer fires once after 60000 ms and logs. It raises the launcher and sends 1106 to
// the call program only when m_nForeLauncher is on and neither the guidance nor the menu flag is
// set.
TEST_P(ForeLauncherTest, TakeOnTimer)
{
    Send(2028, 12, 0);
    AdvanceTime(60000);
    EXPECT_FALSE(Armed(TIMER_NC3_TAKEON));
    EXPECT_TRUE(Debug().Contains("TIMER_NC3_TAKEON Execute!!"));
    EXPECT_EQ(Foregrounds() > 0, GetParam().bTakeOnActs);
    EXPECT_EQ(CallCommands(), GetParam().bTakeOnActs ? std::vector<WPARAM>{1106} : std::vector<WPARAM>{});
}

// Code 120 reaches the screens unchanged and arms a 3000 ms one-shot timer. When it fires with the
// setting on, the launcher is raised and 106 goes first to the call program even while guiding or
// with the menu open. Nine more seconds add nothing.
TEST_P(ForeLauncherTest, ForeLauncherTimerAfterTheCallProgramStarted)
{
    EXPECT_EQ(Send(2028, 120, 0), 0);
    EXPECT_EQ(TakeViews(), Strings{ViewEntry(2028, 120, 0)});
    EXPECT_EQ(Windows().TimerPeriod(Launcher(), TIMER_FORE_LAUNCHER), 3000u);
    AdvanceTime(3000);
    EXPECT_FALSE(Armed(TIMER_FORE_LAUNCHER));
    EXPECT_EQ(Foregrounds() > 0, GetParam().bForeActs);
    const bool bHeard = !CallCommands().empty() && CallCommands()[0] == 106;
    EXPECT_EQ(bHeard, GetParam().bForeActs);
    // One shot: nothing more later.
    const auto nHeard = CallCommands().size();
    AdvanceTime(9000);
    EXPECT_EQ(CallCommands().size(), nHeard);
}

// Off blocks both timers; On lets both act; OnGuiding and OnMenuOpen block only the take-on timer.
INSTANTIATE_TEST_SUITE_P(Cases, ForeLauncherTest,
                         ::testing::Values(ForeCase{"Off", 0, false, false, false, false},
                                           ForeCase{"On", 1, false, false, true, true},
                                           ForeCase{"OnGuiding", 1, true, false, false, true},
                                           ForeCase{"OnMenuOpen", 1, false, true, false, true}),
                         [](const auto& info) { return std::string(info.param.pszName); });

// By 3000 ms TIMER_NAV_START has fired once and sent, not posted, 9000 to the launcher. By 10000
// ms TIMER_HOME_READY has fired while TIMER_CALL_START is still armed. By 30000 ms the call
// program has been started, and the clock and DMB-check timers are running.
TEST_F(WindowProcTest, StartTimersFireOnceInTheirOrder)
{
    Processes().ClearStarts();
    AdvanceTime(3000);
    EXPECT_FALSE(Armed(TIMER_NAV_START));
    const auto navCommands = LauncherWindow().MessagesOf(2026);
    ASSERT_FALSE(navCommands.empty());
    EXPECT_EQ(navCommands[0].wParam, 9000u);
    EXPECT_EQ(navCommands[0].how, Delivery::Send);

    AdvanceTime(7000);
    EXPECT_FALSE(Armed(TIMER_HOME_READY));
    EXPECT_TRUE(Armed(TIMER_CALL_START));

    AdvanceTime(20000);
    EXPECT_FALSE(Armed(TIMER_CALL_START));
    bool bCallStarted = false;
    for (const auto& start : Processes().Starts())
        bCallStarted = bCallStarted || start.strPath == u"\\Residentflash\\TavoCall\\TavoCall.exe";
    EXPECT_TRUE(bCallStarted);
    EXPECT_TRUE(Armed(TIMER_CLOCK));
    EXPECT_TRUE(Armed(TIMER_DMB_CHECK));
}

// With the start timers killed, each 60000 ms adds exactly one posted 302 to the launcher: one
// after the first minute, two after the second.
TEST_F(WindowProcTest, DmbCheckPostsKeepRunningEveryMinute)
{
    for (UINT_PTR nId : {TIMER_NAV_START, TIMER_CALL_START, TIMER_HOME_READY}) KillTimer(Launcher(), nId);
    for (int nMinute = 1; nMinute <= 2; ++nMinute) {
        AdvanceTime(60000);
        const auto commands = LauncherWindow().MessagesOf(2026);
        ASSERT_EQ(commands.size(), static_cast<size_t>(nMinute));
        EXPECT_EQ(commands.back().wParam, 302u);
        EXPECT_EQ(commands.back().how, Delivery::Post);
    }
}

// A WM_TIMER with TIMER_DTG_START sent from outside is handled like the real timer: exactly one
// 2026 command, 9002.
TEST_F(WindowProcTest, TimerTenFromAnotherProgramStartsTheTachograph)
{
    EXPECT_EQ(Send(WM_TIMER, TIMER_DTG_START, 0), 0);
    const auto commands = LauncherWindow().MessagesOf(2026);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, 9002u);
}

// Ids the procedure does not handle change no device file and add nothing to the journal.
TEST_F(WindowProcTest, UnknownTimersDoNothing)
{
    const auto before = ListDeviceFiles(true);
    for (WPARAM nId : {0u, 1u, 5u, 8u, 15u, 999u}) EXPECT_EQ(Send(WM_TIMER, nId, 0), 0);
    EXPECT_EQ(ListDeviceFiles(true), before);
    EXPECT_TRUE(Take().empty());
    // The six sent WM_TIMER messages are all the window received, so none of them caused a
    // follow-up message.
    EXPECT_EQ(LauncherWindow().Messages().size(), 6u);
}

} // namespace
