// Creation of the launcher's window, its tear-down and the configuration reload.
#include <gtest/gtest.h>

#include "control/program_controller.h"
#include "settings/device_services.h"
#include "settings/launcher_settings.h"
#include "tests/shell/shell_fixture.h"
#include "ui/view_manager.h"

namespace {

using Strings = std::vector<std::string>;
// The rectangle the home view invalidates when it opens, 800 by 480.
constexpr RECT FULL_SCREEN{0, 0, 800, 480};

class CreationTest : public ShellTest {};

TEST_F(CreationTest, LoadedConfigurationOpensHomeThenBindsDeviceServices)
{
    // A peer window under the task bar's class; creation hides it once.
    FakeWindow& taskBar = AddPeer(u"HHTaskBar", nullptr);
    Start();
    EXPECT_EQ(taskBar.ShowCommands(), std::vector<int>{SW_HIDE});
    // The home view opens before the device services are bound; the record's
    // brightness 3 is requested as 3 * 2 + 1.
    // The home view asks for its own repaint while it opens.
    EXPECT_EQ(Take(),
              (Strings{ViewEntry(2028, 2, 1000), InvalidateEntry(2028, FULL_SCREEN), "register", "brightness 7"}));
    // The brightness file gets the level itself, 3, while the device service was asked for 7.
    EXPECT_EQ(ReadDeviceFile(BRIGHTNESS_FILE), std::string(1, '\x03'));
    EXPECT_EQ(g_nClientId, CLIENT_ID);
    // The broadcast message must be registered, nonzero, and equal to what registering the same
    // name again returns.
    EXPECT_NE(g_uKelvarBroadcast, 0u);
    EXPECT_EQ(g_uKelvarBroadcast, RegisterWindowMessageW(u"WM_KELVAR_BROADCAST"));
    EXPECT_EQ(g_uPowerModeChange, RegisterWindowMessageW(u"WM_POWER_MODE_CHANGE"));
    EXPECT_TRUE(Debug().Contains("*** TIMER_DMB_CHECK ***"));
    EXPECT_FALSE(Windows().IsQuitPosted());
    EXPECT_TRUE(Windows().MessageBoxes().empty());
    EXPECT_TRUE(LauncherWindow().IsVisible());
}

TEST_F(CreationTest, VersionFileIsExactlyFifteenBytesReplacingAnOldOne)
{
    // An old, longer file must leave no tail behind; the result is exactly the 15 characters of
    // the version line.
    WriteDeviceFile(VERSION_FILE, "version v0.0.1 with a long old tail\r\n");
    Start();
    EXPECT_EQ(ReadDeviceFile(VERSION_FILE), "version v1.1.20");
    EXPECT_EQ(ReadDeviceFile(VERSION_FILE)->size(), 15u);
}

TEST_F(CreationTest, StartTimersAreArmedWithTheirPeriods)
{
    Start();
    // Five timers are armed at start with these periods in milliseconds; the four in the next loop
    // are not armed at start.
    const std::pair<UINT_PTR, UINT> expected[] = {{TIMER_NAV_START, 3000},
                                                  {TIMER_HOME_READY, 10000},
                                                  {TIMER_CALL_START, 30000},
                                                  {TIMER_CLOCK, 1000},
                                                  {TIMER_DMB_CHECK, 60000}};
    for (const auto& [nId, uPeriod] : expected) {
        EXPECT_EQ(Windows().TimerPeriod(Launcher(), nId), uPeriod) << nId;
    }
    for (UINT_PTR nId : {TIMER_FOCUS, TIMER_DTG_START, TIMER_FORE_LAUNCHER, TIMER_NC3_TAKEON}) {
        EXPECT_FALSE(Armed(nId)) << nId;
    }
}

// With launcher.dat gone, loading fails: the error box is owned by the launcher window and the
// quit code is 18.
TEST_F(CreationTest, MissingConfigurationShowsTheErrorBoxAndEndsWithCode18)
{
    RemoveDevicePath(LAUNCHER_DAT);
    Start();
    ASSERT_EQ(Windows().MessageBoxes().size(), 1u);
    const MessageBoxRecord& box = Windows().MessageBoxes()[0];
    EXPECT_EQ(box.strText, u"시스템 설정 파일을 찾을 수 없습니다.");
    EXPECT_EQ(box.strCaption, u"오류");
    EXPECT_EQ(box.uType & 0x0F, MB_OK);
    EXPECT_EQ(box.hOwner, Launcher());
    EXPECT_TRUE(Windows().IsQuitPosted());
    EXPECT_EQ(Windows().QuitCode(), 18);
    // The steps after the box still run: level 0 asks for 1 and writes the byte 0.
    EXPECT_EQ(Take(), (Strings{"register", "brightness 1"}));
    EXPECT_EQ(ReadDeviceFile(BRIGHTNESS_FILE), std::string(1, '\0'));
    // The version file is not written, and of the start timers only the periodic check is armed.
    EXPECT_FALSE(DeviceFileExists(VERSION_FILE));
    EXPECT_TRUE(Armed(TIMER_DMB_CHECK));
    for (UINT_PTR nId : {TIMER_NAV_START, TIMER_HOME_READY, TIMER_CALL_START, TIMER_CLOCK}) EXPECT_FALSE(Armed(nId));
}

TEST_F(CreationTest, WholeProcessEndsWith18WhenTheConfigurationIsMissing)
{
    RemoveDevicePath(CONFIG_INI);
    // The whole entry point with config.ini gone returns 18, the same code the posted quit
    // carries.
    EXPECT_EQ(WinMain(reinterpret_cast<HINSTANCE>(std::uintptr_t{1}), nullptr, u"", SW_SHOW), 18);
}

// The naming program of a factory-fresh device.
struct NamingCase {
    // The first fields set up the device before start; the fields after "effects" are what must
    // follow.
    const char* pszName;
    bool bNamed;   // NAM_COMPLETE exists
    bool bProgram; // QD9_Naming.exe exists
    bool bRunning; // it already runs
    bool bStartFails;
    // effects
    bool bProgramKept;
    bool bStarted;
    bool bBox;
    bool bExits;
};

class NamingTest : public ShellTest, public ::testing::WithParamInterface<NamingCase> {};

TEST_P(NamingTest, NamingProgramRunsInsteadOfTheLauncherUntilTheDeviceIsNamed)
{
    const NamingCase& c = GetParam();
    if (c.bNamed) WriteDeviceFile("\\SDMMC\\NAM_COMPLETE");
    if (c.bProgram) WriteDeviceFile("\\SDMMC\\QD9_Naming.exe", "naming");
    if (c.bRunning) Processes().AddProcess(u"QD9_Naming.exe");
    if (c.bStartFails) Processes().ScriptStart(u"SDMMC\\QD9_Naming.exe", FailingStart());
    Processes().AddProcess(u"explorer.exe");
    Start();
    PumpMessages();

    // Whatever the case, the marker file is gone after start.
    EXPECT_FALSE(DeviceFileExists("\\SDMMC\\NAM_COMPLETE"));
    EXPECT_EQ(DeviceFileExists("\\SDMMC\\QD9_Naming.exe"), c.bProgramKept);
    int nStarts = 0;
    // Only starts of the naming program are counted; the shell's own start is ignored.
    for (const auto& start : Processes().Starts()) nStarts += start.strPath == u"SDMMC\\QD9_Naming.exe";
    EXPECT_EQ(nStarts, c.bStarted ? 1 : 0);
    const bool bBox = !Windows().MessageBoxes().empty() &&
                      Windows().MessageBoxes()[0].strText == u"나밍 프로그램을 실행할 수 없습니다.";
    EXPECT_EQ(bBox, c.bBox);
    if (c.bBox) {
        EXPECT_EQ(Windows().MessageBoxes()[0].strCaption, u"SDMMC\\QD9_Naming.exe");
    }
    // The launcher quits exactly when the device is not named and the program exists, even if the
    // program already runs or fails to start.
    EXPECT_EQ(Windows().IsQuitPosted(), c.bExits);
    // Creation goes on to the home view either way.
    EXPECT_EQ(ReadDeviceFile(VERSION_FILE), "version v1.1.20");
}

// NotNamedAlreadyRuns keeps the program and starts no second copy, yet still quits.
// NamedRemovesProgram deletes the program and the launcher carries on.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamingTest,
    ::testing::Values(NamingCase{"NoProgram", false, false, false, false, false, false, false, false},
                      NamingCase{"NamedRemovesProgram", true, true, false, false, false, false, false, false},
                      NamingCase{"NamedWithoutProgram", true, false, false, false, false, false, false, false},
                      NamingCase{"NotNamedStarts", false, true, false, false, true, true, false, true},
                      NamingCase{"NotNamedAlreadyRuns", false, true, true, false, true, false, false, true},
                      NamingCase{"StartFailsShowsBox", false, true, false, true, true, true, true, true}),
    [](const auto& info) { return std::string(info.param.pszName); });

TEST_F(CreationTest, TearDownSavesTheRecordReleasesEverythingAndEndsWithCode0)
{
    // A peer window found by its title; it must receive WM_QUIT when the launcher goes away.
    FakeWindow& dtg = AddPeer(nullptr, u"TavoDTG");
    Start();
    // Volume and BakVol become step 9 after start, so a saved 9 shows the record is written at
    // destroy time rather than kept from load, where it was 6.
    SetVolumeState(9, 9);
    Take();
    EXPECT_EQ(Send(WM_DESTROY, 0, 0), 0);
    EXPECT_EQ(RecordedVolume(), 9);
    // Deregistering passes back CLIENT_ID, which FakeRegister handed out at start, here 7.
    EXPECT_EQ(Take(), Strings{"deregister 7"});
    EXPECT_EQ(g_hDeviceServices, nullptr);
    PumpMessages();
    EXPECT_EQ(dtg.Count(WM_QUIT), 1);
    EXPECT_TRUE(Windows().IsQuitPosted());
    EXPECT_EQ(Windows().QuitCode(), 0);
}

TEST_F(CreationTest, TearDownWithoutDeviceServicesSkipsDeregistering)
{
    // Without the device library, registration is skipped, the client id stays -1, and destroy
    // journals nothing.
    WithoutDeviceServices();
    Start();
    EXPECT_EQ(g_nClientId, -1);
    Take();
    Send(WM_DESTROY, 0, 0);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(Windows().QuitCode(), 0);
}

TEST_F(CreationTest, ExitCommandShowsTheTaskBarAndEndsTheLauncher)
{
    FakeWindow& taskBar = AddPeer(u"HHTaskBar", nullptr);
    FakeWindow& dtg = AddPeer(nullptr, u"TavoDTG");
    Start();
    // Command 9001 ends the launcher: the task bar is shown again, the peer gets WM_QUIT, the quit
    // code is 0, and the system shell is started.
    Send(WM_USER_LAUNCHER_COMMAND, 9001, 0);
    PumpMessages();
    EXPECT_EQ(taskBar.ShowCommands(), (std::vector<int>{SW_HIDE, SW_SHOW}));
    EXPECT_EQ(dtg.Count(WM_QUIT), 1);
    EXPECT_EQ(Windows().QuitCode(), 0);
    bool bShellStarted = false;
    for (const auto& start : Processes().Starts()) bShellStarted = bShellStarted || start.strPath == u"explorer.exe";
    EXPECT_TRUE(bShellStarted);
}

TEST_F(CreationTest, ReloadRebuildsTheHomeViewFromTheNewConfiguration)
{
    Start();
    LauncherSettings::GetInstance()->m_strNotice = u"old notice";
    // A new record in the 9-byte layout (muted 0, volume 6, brightness 5): the reload asks for 5 *
    // 2 + 1 = 11 and writes 5 to the brightness file.
    WriteDeviceFile(STATE_FILE, std::string("\0\x06\0\0\0\x05\0\0\0", 9));
    Take();
    Send(WM_USER_RELOAD_CONFIG, 0, 0);
    // Unlike creation, the brightness request comes before the home view is rebuilt.
    EXPECT_EQ(Take(), (Strings{"brightness 11", ViewEntry(2028, 2, 1000), InvalidateEntry(2028, FULL_SCREEN)}));
    EXPECT_EQ(ReadDeviceFile(BRIGHTNESS_FILE), std::string(1, '\x05'));
    EXPECT_TRUE(LauncherSettings::GetInstance()->m_strNotice.empty());
    EXPECT_TRUE(Armed(TIMER_CLOCK));
    // The reload is also passed on to the default procedure.
    EXPECT_EQ(LauncherWindow().DefaultHandled().back().uMsg, WM_USER_RELOAD_CONFIG);
}

// The hooks are lambdas without captures, so the count they bump lives in a global.
int g_nHomeShown = 0;

TEST_F(CreationTest, ReadinessIsReportedOnceAtTheFirstHomePaint)
{
    g_nHomeShown = 0;
    g_serviceHooks.pfnHomeShown = [] { ++g_nHomeShown; };
    // UpdateWindow at the end of the start-up paints the home screen.
    Start();
    EXPECT_EQ(g_nHomeShown, 1);
    // A later paint must not report readiness a second time.
    InvalidateRect(Launcher(), nullptr, FALSE);
    PumpMessages();
    EXPECT_EQ(g_nHomeShown, 1);
    // Resetting the hooks keeps later tests from calling into this test's lambda.
    g_serviceHooks = ServiceHooks{};
}

TEST_F(CreationTest, NoReadinessWithoutConfiguration)
{
    g_nHomeShown = 0;
    g_serviceHooks.pfnHomeShown = [] { ++g_nHomeShown; };
    RemoveDevicePath(CONFIG_INI);
    Start();
    Windows().ClearQuit();
    InvalidateRect(Launcher(), nullptr, FALSE);
    PumpMessages();
    // With the configuration missing, the home screen never paints, so readiness is never
    // reported.
    EXPECT_EQ(g_nHomeShown, 0);
    g_serviceHooks = ServiceHooks{};
}

// What the service manager was told about a missing configuration, and how
// many boxes were up when it was told.
struct ConfigMissingReport {
    std::string strReason;
    size_t nBoxesShown;
};
// Filled by the hook installed in SetUp; g_pReportWindows gives that capture-free hook the
// fixture's window system.
std::vector<ConfigMissingReport> g_configMissing;
FakeWindowSystem* g_pReportWindows = nullptr;

class MissingConfigurationTest : public CreationTest, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        CreationTest::SetUp();
        g_configMissing.clear();
        g_pReportWindows = &Windows();
        g_serviceHooks.pfnConfigMissing = [](const char* pszReason) {
            // Recording how many boxes were up at report time lets the test prove the report came
            // before the box.
            g_configMissing.push_back({pszReason, g_pReportWindows->MessageBoxes().size()});
        };
    }
    void TearDown() override
    {
        // The hook is removed first so nothing points at this fixture's window system once it is
        // torn down.
        g_serviceHooks = ServiceHooks{};
        g_pReportWindows = nullptr;
        CreationTest::TearDown();
    }
};

// Nobody may read the box on an unattended terminal: the log and the service
// manager name the missing file (terminal and host path) before the box waits.
TEST_P(MissingConfigurationTest, TheReasonNamesTheFileBeforeTheBoxIsShown)
{
    RemoveDevicePath(GetParam());
    Start();
    const std::string strReason =
        std::string("configuration missing: cannot open ") + GetParam() + " (" + HostPath(GetParam()) + ")";
    ASSERT_EQ(g_configMissing.size(), 1u);
    EXPECT_EQ(g_configMissing[0].strReason.rfind(strReason, 0), 0u) << g_configMissing[0].strReason;
    EXPECT_EQ(g_configMissing[0].nBoxesShown, 0u);
    EXPECT_TRUE(Debug().Contains(g_configMissing[0].strReason));
    EXPECT_EQ(Windows().MessageBoxes().size(), 1u);
    EXPECT_EQ(Windows().QuitCode(), 18);
}

// Run once per file, since each missing file must give the same kind of report.
INSTANTIATE_TEST_SUITE_P(EachFile, MissingConfigurationTest, testing::Values(CONFIG_INI, LAUNCHER_DAT));

TEST_F(CreationTest, ALoadedConfigurationReportsNothingMissing)
{
    g_configMissing.clear();
    // The hook records 0 as the box count because only emptiness is checked here.
    g_serviceHooks.pfnConfigMissing = [](const char* pszReason) { g_configMissing.push_back({pszReason, 0}); };
    Start();
    EXPECT_TRUE(g_configMissing.empty());
    EXPECT_FALSE(Debug().Contains("configuration missing"));
    g_serviceHooks = ServiceHooks{};
}

TEST_F(CreationTest, ReloadWithoutConfigurationLeavesNoHomeView)
{
    Start();
    // config.ini disappears after a successful start, so only the reload sees it missing.
    RemoveDevicePath(CONFIG_INI);
    Take();
    Send(WM_USER_RELOAD_CONFIG, 0, 0);
    // The reload then rebuilds nothing and, unlike start, shows no box and posts no quit.
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(Windows().MessageBoxes().empty());
    EXPECT_FALSE(Windows().IsQuitPosted());
}

} // namespace
