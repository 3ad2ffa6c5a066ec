// HandleCommand: every message and command code, with what it starts, sends
// and shows.
#include <cstdio>
#include <functional>

#include "platform/text.h"
#include "tests/control/control_fixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The DMB executable path serves both as the launch item's exepath and as the path whose start
// outcome is scripted.
constexpr const char16_t* DMB_EXE = u"\\SDMMC\\DMB\\DMBPlayer.exe";

// One table row. It holds the name used for the test name, an optional setup, the message triple
// passed to HandleCommand, the expected return value, and the expected Effects() strings.
struct CommandCase {
    const char* pszName;
    std::function<void(ControlTest&)> setup;
    UINT uMsg;
    WPARAM wParam;
    LPARAM lParam;
    int nResult;
    std::vector<std::string> effects;
};

// Lets gtest print a failing case by its name instead of dumping its bytes.
void PrintTo(const CommandCase& test, std::ostream* pOut) { *pOut << test.pszName; }

// Parameterized form of ControlTest. Each instantiation below supplies its own CommandCase rows.
class CommandCodesTest : public ControlTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandCodesTest, DoesWhatTheCodeSays)
{
    const CommandCase& test = GetParam();
    // setup is a std::function that may be empty, so it is tested before the call.
    if (test.setup) test.setup(*this);
    // The debug log is cleared after setup, so only log lines produced by the command itself are
    // compared.
    Debug().Clear();
    EXPECT_EQ(Controller().HandleCommand(test.uMsg, test.wParam, test.lParam), test.nResult);
    // Effects groups entries by kind in a fixed order: starts, launcher events, tracked windows,
    // debug texts, message boxes. The expected lists follow that order, not the order in which
    // things happened.
    EXPECT_EQ(Effects(), test.effects);
}

void NoSetup(ControlTest&) {}
void WithCall(ControlTest& t) { t.AddCall(); }
void WithSkNavi(ControlTest& t) { t.AddSkNavi(); }
void WithSetup(ControlTest& t) { t.AddSetup(); }
// Only the process list is set. No window is added, so a case using this setup compares no
// tracked-window events.
void WithShell(ControlTest& t) { t.Processes().SetProcesses({u"explorer.exe"}); }

// The launch item "dmb" whose program starts.
void WithDmbItem(ControlTest& t, int nEnable)
{
    // A second item comes first, so the "dmb" item is not at the front of the array. The
    // OnRequestWithoutDmbItem row, whose only item is titled "DMB", expects nothing, so only the
    // exact title "dmb" is found.
    t.AddItem(u"Gini", u"excute", u"\\SDMMC\\x.exe", u"GiNi");
    t.AddItem(u"dmb", u"excute", DMB_EXE, u"DMBPLAYER").enable = nEnable;
    t.SucceedStart(DMB_EXE);
}
void WithDmbEnabled(ControlTest& t) { WithDmbItem(t, 1); }
void WithDmbDisabled(ControlTest& t) { WithDmbItem(t, 0); }

// These are the two launcher events, in Effects order, that raising the launcher produces.
const std::vector<std::string> RAISED = {"launcher show 5", "launcher foreground"};

// a is taken by value, so the caller's vector is untouched. The result is a followed by b.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A popup is expected as the raise, then two sends, then the captured popup text.
std::vector<std::string> PopupEffects(const std::string& strText)
{
    return Join(RAISED, {"launcher send 2028 2 1001", "launcher send 2028 9 0", "popup " + strText});
}

// Each notice text begins with CRLF, exactly as the popup receives it.
const std::string SD_CARD = "\r\nSD카드를 인식할 수 없습니다.";
const std::string DMB_LOCKED = "\r\nDMB 사용이 제한된 상태입니다.";
const std::string DMB_FAILED = "\r\nDMB를 실행할 수 없습니다.";

// One case a line reads as a table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Messages, CommandCodesTest,
    ::testing::Values(
        CommandCase{"LcdRedrawIsOnlyLogged", WithCall, 1128, 5, 7, 1, {"debug WM_USER_LCD_REDRAW[5][7]!!\n\n"}},
        CommandCase{"DmbViewExecIsOnlyLogged", WithCall, 1156, 1, -2, 1,
                    {"debug WM_USER_DMBVIEW_EXEC[1][-2]!!\n\n"}},
        CommandCase{"DmbViewModeIsLoggedAndRelayed", WithCall, 1157, 3, 0, 1,
                    {"TavoCall notify 49161 52 3", "debug WM_USER_DMBVIEW_MODE[3][0]!!\n\n"}},
        CommandCase{"SdCardUnreadable", NoSetup, 2152, 32772, 100, 1,
                    Join({"launcher send 2028 4 0"}, PopupEffects(SD_CARD))},
        CommandCase{"SdCardToTheCallProgram", WithCall, 2152, 32772, 100, 1,
                    {"launcher send 2028 4 0", "TavoCall send-timeout 74 0 kind 9006 data "
                                                   "0D0A5344C4ABB5E5B8A620C0CEBDC4C7D220BCF620BEF8BDC0B4CFB4D92E"}},
        CommandCase{"DeviceChangeOtherData", NoSetup, 2152, 32772, 99, 1, {}},
        CommandCase{"DeviceChangeOtherEvent", NoSetup, 2152, 32768, 100, 1, {}},
        CommandCase{"StorageUnreadable", NoSetup, 49162, 1, 1, 1, PopupEffects(SD_CARD)},
        CommandCase{"StorageOtherData", NoSetup, 49162, 1, 0, 1, {}},
        CommandCase{"StorageOtherEvent", NoSetup, 49162, 2, 1, 1, {}},
        CommandCase{"UnknownMessage", WithCall, 1500, 103, 0, 1, {}}),
    [](const auto& info) { return std::string(info.param.pszName); });
// clang-format on

// One case a line reads as a table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Codes, CommandCodesTest,
    ::testing::Values(
        CommandCase{"CallProgramRaisedWhenRunning", WithCall, 1324, 102, 0, 1,
                    {"launcher send 2028 5 0", "TavoCall foreground", "TavoCall show 5"}},
        CommandCase{"RaiseLauncher", NoSetup, 1324, 103, 0, 1, Join({"launcher send 2028 4 0"}, RAISED)},
        CommandCase{"RaiseLauncherFromExt", NoSetup, 2025, 103, 0, 1, Join({"launcher send 2028 4 0"}, RAISED)},
        CommandCase{"RaiseLauncherFromLauncher", NoSetup, 2026, 103, 0, 1, Join({"launcher send 2028 4 0"}, RAISED)},
        CommandCase{"Code104", WithCall, 1324, 104, 0, 1, {}},
        CommandCase{"Code105", WithCall, 1324, 105, 0, 1, {}},
        CommandCase{"ForeLauncherTellsSkNavi", WithSkNavi, 1324, 106, 0, 1,
                    Join(RAISED, {"SKNavi post 1325 505 0"})},
        CommandCase{"ForeLauncherWithoutSkNavi", NoSetup, 1324, 106, 0, 1, RAISED},
        CommandCase{"Code107WithArgument", WithSkNavi, 1324, 107, 1, 1, {}},
        CommandCase{"Code107WithoutArgument", WithSkNavi, 1324, 107, 0, 1, {"SKNavi notify 1325 803 0"}},
        CommandCase{"NotifyVolume", WithSetup, 1324, 404, 0, 1, {"SETUP notify 1325 803 0"}},
        CommandCase{"RearCameraWithoutCallProgram", NoSetup, 1324, 410, 0, 1,
                    {"start \\Residentflash\\programs\\RearCAM.exe -h 0"}},
        CommandCase{"ExitToDesktop", WithShell, 1324, 9001, 0, 1, {"launcher post 2 0 0"}},
        CommandCase{"TachographStarted", NoSetup, 1324, 9002, 0, 1,
                    {"start \\ResidentFlash\\TavoCall\\TavoDTG.exe "}},
        CommandCase{"TachographRunning", [](ControlTest& t) { t.AddTracked(nullptr, u"TavoDTG"); }, 1324, 9002, 0, 1,
                    {}},
        CommandCase{"ViewerAbsent", NoSetup, 1324, 9003, 0, 1, {}},
        CommandCase{"OptionalProgramPresent",
                    [](ControlTest& t) { t.WriteDeviceFile("\\SDMMC\\R3Ezuraz.exe"); }, 1324, 9900, 0, 1,
                    {"start \\SDMMC\\R3Ezuraz.exe "}},
        CommandCase{"OptionalProgramAbsent", NoSetup, 1324, 9900, 0, 1, {}},
        CommandCase{"UnknownCode", WithCall, 1324, 9999, 0, 1, {}}),
    [](const auto& info) { return std::string(info.param.pszName); });
// clang-format on

// One case a line reads as a table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Dmb, CommandCodesTest,
    ::testing::Values(
        CommandCase{"OnRequestIcon", WithDmbEnabled, 1324, 301, 1, 1, {"start \\SDMMC\\DMB\\DMBPlayer.exe ICON"}},
        CommandCase{"OnRequestNormal", WithDmbEnabled, 1324, 301, 0, 1,
                    {"start \\SDMMC\\DMB\\DMBPlayer.exe NORMAL"}},
        CommandCase{"OnRequestDisabledItem", WithDmbDisabled, 1324, 301, 1, 1,
                    {"start \\SDMMC\\DMB\\DMBPlayer.exe -TPEG"}},
        CommandCase{"OnRequestWhileRunning",
                    [](ControlTest& t) {
                        WithDmbEnabled(t);
                        t.AddDmb();
                    },
                    1324, 301, 1, 1, {}},
        CommandCase{"OnRequestLocked",
                    [](ControlTest& t) {
                        WithDmbEnabled(t);
                        t.Lock();
                    },
                    1324, 301, 1, 1, PopupEffects(DMB_LOCKED)},
        CommandCase{"OnRequestWithoutItems", [](ControlTest& t) { t.DropItemArray(); }, 1324, 301, 0, 1,
                    PopupEffects(DMB_FAILED)},
        CommandCase{"OnRequestWithoutDmbItem",
                    [](ControlTest& t) { t.AddItem(u"DMB", u"excute", DMB_EXE, u"DMBPLAYER"); }, 1324, 301, 0, 1,
                    {}},
        CommandCase{"OnRequestStartFails",
                    [](ControlTest& t) {
                        WithDmbEnabled(t);
                        t.FailStart(DMB_EXE);
                    },
                    1324, 301, 0, 1, Join({"start \\SDMMC\\DMB\\DMBPlayer.exe NORMAL"}, PopupEffects(DMB_FAILED))},
        CommandCase{"KeepRunningStarts", WithDmbEnabled, 1324, 302, 1, 1,
                    {"start \\SDMMC\\DMB\\DMBPlayer.exe -TPEG"}},
        CommandCase{"KeepRunningWhileRunning",
                    [](ControlTest& t) {
                        WithDmbEnabled(t);
                        t.AddDmb();
                    },
                    1324, 302, 0, 1, {}},
        CommandCase{"KeepRunningLockedIsSilent",
                    [](ControlTest& t) {
                        WithDmbEnabled(t);
                        t.Lock();
                    },
                    1324, 302, 0, 1, {}},
        CommandCase{"KeepRunningWithoutItems", [](ControlTest& t) { t.DropItemArray(); }, 1324, 302, 0, 1,
                    PopupEffects(DMB_FAILED)},
        CommandCase{"KeepRunningStartFails",
                    [](ControlTest& t) {
                        WithDmbEnabled(t);
                        t.FailStart(DMB_EXE);
                    },
                    1324, 302, 0, 1, Join({"start \\SDMMC\\DMB\\DMBPlayer.exe -TPEG"}, PopupEffects(DMB_FAILED))}),
    [](const auto& info) { return std::string(info.param.pszName); });
// clang-format on

const std::string GINI_LOG = "debug \r\n -->> Gini hWnd[00000000] \r\n";
const std::string SKNAVI_LOG = "debug \r\n -->> SKNavi hWnd[00000000] \r\n";
const std::string NAV_START = "start \\SDMMC\\SpeedNavi_GiNi\\Bin\\GiNi_CKVR.exe ";
const std::string ALT_NAV_START = "start \\Residentflash\\SKNavi\\SKNavi.exe ";

void NavStarts(ControlTest& t)
{
    t.SucceedStart(NAV_PATH);
    t.SucceedStart(ALT_NAV_PATH);
}

// One case a line reads as a table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Navigation, CommandCodesTest,
    ::testing::Values(
        CommandCase{"NoCardChoosesGiNi", NavStarts, 2026, 9000, 0, 1, {NAV_START, GINI_LOG}},
        CommandCase{"CardWithoutInstallationChoosesSkNavi",
                    [](ControlTest& t) {
                        NavStarts(t);
                        t.MakeDeviceFolder("\\SDMMC");
                    },
                    2026, 9000, 0, 1, {ALT_NAV_START, SKNAVI_LOG}},
        CommandCase{"GnxChoosesGiNi",
                    [](ControlTest& t) {
                        NavStarts(t);
                        t.MakeDeviceFolder("\\SDMMC\\GNX\\Bin");
                    },
                    2026, 9000, 0, 1, {NAV_START, GINI_LOG}},
        CommandCase{"GiNiInstallationChoosesGiNi",
                    [](ControlTest& t) {
                        NavStarts(t);
                        t.MakeDeviceFolder("\\SDMMC\\SpeedNavi_GiNi\\Bin");
                    },
                    2026, 9000, 0, 1, {NAV_START, GINI_LOG}},
        CommandCase{"LockedStartsNothingSilently",
                    [](ControlTest& t) {
                        NavStarts(t);
                        t.Lock();
                    },
                    2026, 9000, 0, 1, {GINI_LOG}},
        CommandCase{"GiNiStartFails", [](ControlTest& t) { t.FailStart(NAV_PATH); }, 2026, 9000, 0, 1,
                    Join({NAV_START}, Join(PopupEffects("\r\n지니를 실행할 수 없습니다."), {GINI_LOG}))},
        CommandCase{"SkNaviStartFails",
                    [](ControlTest& t) {
                        t.MakeDeviceFolder("\\SDMMC");
                        t.FailStart(ALT_NAV_PATH);
                    },
                    2026, 9000, 0, 1,
                    Join({ALT_NAV_START}, Join(PopupEffects("\r\n티맵나비를 실행할 수 없습니다."), {SKNAVI_LOG}))}),
    [](const auto& info) { return std::string(info.param.pszName); });
// clang-format on

std::string HandleText(HWND hWnd, const char* pszFormat)
{
    char szText[32];
    // The cast through uintptr_t to unsigned keeps only the low 32 bits, matching an eight-digit
    // %08x field.
    std::snprintf(szText, sizeof(szText), pszFormat, static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(hWnd)));
    return szText;
}

TEST_F(ControlTest, RunningNavigationProgramIsNeitherStartedNorRaised)
{
    FakeWindow& gini = AddGiNi();
    // Only the log line with the real handle is expected: no start and no launcher events.
    EXPECT_EQ(Controller().HandleCommand(WM_USER_LAUNCHER_COMMAND, CMD_NAV_START, 0), 1);
    EXPECT_THAT(Effects(), ElementsAre("debug \r\n -->> Gini hWnd[" + HandleText(gini.Handle(), "%08x") + "] \r\n"));
}

TEST_F(ControlTest, RearCameraIsGivenTheCallProgramsHandle)
{
    FakeWindow& call = AddCall();
    Controller().HandleCommand(WM_USER_COMMAND, CMD_REAR_CAMERA, 0);
    ASSERT_EQ(Processes().Starts().size(), 1u);
    // The handle is printed as a signed decimal int after "-h ". The call window itself receives
    // no events.
    EXPECT_EQ(WideToUtf8(Processes().Starts()[0].strParams),
              "-h " + std::to_string(static_cast<int>(reinterpret_cast<std::intptr_t>(call.Handle()))));
    EXPECT_THAT(call.Events(), IsEmpty());
}

TEST_F(ControlTest, FailedSilentStartsShowNothing)
{
    FailStart(DTG_PATH);
    FailStart(REAR_CAMERA_PATH);
    FailStart(R3_PATH);
    // The file is written so that the R3 start is actually attempted.
    WriteDeviceFile("\\SDMMC\\R3Ezuraz.exe");
    for (UINT nCode : {CMD_DTG_START, CMD_REAR_CAMERA, CMD_R3_START}) {
        Controller().HandleCommand(WM_USER_COMMAND, nCode, 0);
    }
    // All three starts are attempted and fail without any popup or launcher message.
    EXPECT_EQ(Processes().Starts().size(), 3u);
    EXPECT_THAT(PopupTexts(), IsEmpty());
    EXPECT_THAT(LauncherMessages(), IsEmpty());
}

TEST_F(ControlTest, SaveStateCommandRewritesTheRecord)
{
    SetVolumeState(3, 7);
    Controller().HandleCommand(WM_USER_COMMAND, CMD_SAVE_STATE, 0);
    // The whole 9-byte record is compared, the same length as the zeroed record that SetUp writes.
    EXPECT_EQ(Hex(*ReadDeviceFile(STATE_FILE)), "000700000005000000");
}

TEST_F(ControlTest, ViewerIsToldToQuitUntilItsWindowIsGone)
{
    FakeWindow& viewer = AddTracked(nullptr, u"DTViewer");
    int nSleeps = 0;
    // The hook runs on each recorded sleep. The viewer vanishes during the third one, so exactly
    // three quits and three sleeps of 300 occur.
    OnSleep([&] {
        if (++nSleeps == 3) viewer.Vanish();
    });
    EXPECT_EQ(Controller().HandleCommand(WM_USER_COMMAND, CMD_VIEWER_CLOSE, 0), 1);
    EXPECT_EQ(viewer.Count(WM_QUIT), 3);
    EXPECT_THAT(Processes().Sleeps(), ElementsAre(300u, 300u, 300u));
    // A close that succeeds writes no debug line.
    EXPECT_THAT(Debug().Texts(), IsEmpty());
}

TEST_F(ControlTest, ViewerThatNeverClosesIsGivenUpAfterTenAttempts)
{
    FakeWindow& viewer = AddTracked(nullptr, u"DTViewer");
    EXPECT_EQ(Controller().HandleCommand(WM_USER_COMMAND, CMD_VIEWER_CLOSE, 0), 1);
    // A viewer that never closes gets one quit and one sleep per attempt, then a single log line.
    EXPECT_EQ(viewer.Count(WM_QUIT), VIEWER_CLOSE_ATTEMPTS);
    EXPECT_EQ(Processes().Sleeps().size(), static_cast<size_t>(VIEWER_CLOSE_ATTEMPTS));
    EXPECT_EQ(Debug().CountExact("DTViewer still open after 10 tries!!\n\n"), 1);
}

TEST_F(ControlTest, CallProgramCommandTellsTheVolumeThenStartsTheCallProgram)
{
    FakeWindow& sk = AddSkNavi();
    SucceedStart(CALL_PATH);
    Controller().HandleCommand(WM_USER_COMMAND, CMD_CALL_PROGRAM, 0);
    EXPECT_THAT(Effects(), ElementsAre("start \\Residentflash\\TavoCall\\TavoCall.exe ", "launcher send 2028 5 0",
                                       "launcher post 2028 120 0", "SKNavi notify 1325 803 0"));
    // Effects lists launcher events before SKNavi's, so the real delivery order is checked with
    // the recorded sequence numbers.
    EXPECT_LT(sk.Messages()[0].nSeq, Launcher().MessagesOf(WM_USER_VIEW_NOTIFY)[0].nSeq);
}

} // namespace
