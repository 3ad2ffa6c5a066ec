// Starting programs, posting by name, the process list and leaving for the
// system desktop.
#include <ostream>

#include "platform/kernel_object.h"
#include "platform/text.h"
#include "tests/control/control_fixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Tests the controller's process side: the parameters StartProgram passes, its error number and
// handle cleanup, PostToWindow's lookup by class before title, and IsProcessRunning's whole-name,
// case-insensitive match over the process list. ExitToDesktopTest adds the terminal's programs and
// the task bar, checks that each close message arrives in sequence, and then inspects what
// happened to the shell and the launcher. The last tests show that Execute and HandleCommand do
// nothing while the controller has no window, and that DestroyInstance leaves a fresh instance
// with no window.
class ProgramLauncherTest : public ControlTest {};

TEST_F(ProgramLauncherTest, StartProgramPassesAnEmptyParameterStringAndClosesTheProcessHandle)
{
    SucceedStart(u"\\Residentflash\\Apps\\tool.exe");
    EXPECT_TRUE(Controller().StartProgram(u"\\Residentflash\\Apps\\tool.exe", u""));
    ASSERT_EQ(Processes().Starts().size(), 1u);
    EXPECT_EQ(Processes().Starts()[0].strPath, u"\\Residentflash\\Apps\\tool.exe");
    EXPECT_EQ(Processes().Starts()[0].strParams, u"");
    // Zero open process handles after a successful start shows that the handle returned by
    // StartProcess was released.
    EXPECT_EQ(Processes().OpenProcessHandles(), 0);
}

TEST_F(ProgramLauncherTest, StartProgramFailureLeavesTheErrorNumberAndShowsNothing)
{
    FailStart(u"\\Residentflash\\Apps\\tool.exe", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(Controller().StartProgram(u"\\Residentflash\\Apps\\tool.exe", u"-x"));
    // After a failure, GetLastError holds the start's error number and the "-x" parameters were
    // still passed. StartProgram itself shows no box and sends nothing to the launcher.
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Processes().Starts().at(0).strParams, u"-x");
    EXPECT_THAT(Windows().MessageBoxes(), IsEmpty());
    EXPECT_THAT(LauncherMessages(), IsEmpty());
}

TEST_F(ProgramLauncherTest, PostToWindowLooksUpTheClassBeforeTheTitle)
{
    FakeWindow& byTitle = AddPeer(u"Other", u"TavoModem");
    FakeWindow& byClass = AddPeer(u"TavoModem", u"Modem window");
    // A class match wins over a title match. After the class window vanishes, the same name
    // reaches the window found by its title.
    EXPECT_TRUE(Controller().PostToWindow(u"TavoModem", 2119, 1, 2));
    EXPECT_THAT(DescribeAll(byClass.Messages()), ElementsAre("post 2119 1 2"));
    EXPECT_THAT(byTitle.Messages(), IsEmpty());

    byClass.Vanish();
    EXPECT_TRUE(Controller().PostToWindow(u"TavoModem", 2119, 3, 4));
    EXPECT_THAT(DescribeAll(byTitle.Messages()), ElementsAre("post 2119 3 4"));
}

TEST_F(ProgramLauncherTest, PostToWindowPostsNothingWithoutNameMessageOrWindow)
{
    FakeWindow& meter = AddPeer(nullptr, u"TavoMeter");
    // Message number 0, an empty name and a name with no window each return false and post
    // nothing.
    EXPECT_FALSE(Controller().PostToWindow(u"TavoMeter", 0, 1, 1));
    EXPECT_FALSE(Controller().PostToWindow(u"", 2119, 0, 0));
    EXPECT_FALSE(Controller().PostToWindow(u"TavoChecker", 2, 0, 0));
    EXPECT_THAT(meter.Messages(), IsEmpty());
}

struct ProcessCase {
    const char* pszName;
    std::vector<std::u16string> processes;
    std::u16string strAsked;
    bool bRunning;
};

void PrintTo(const ProcessCase& test, std::ostream* pOut) { *pOut << test.pszName; }

class IsProcessRunningTest : public ControlTest, public ::testing::WithParamInterface<ProcessCase> {};

// Letter case is ignored on both sides, but the whole name must match, so a folder path, a prefix
// or a longer name never matches. Duplicates and the last entry are found, and an empty list gives
// false.
TEST_P(IsProcessRunningTest, MatchesTheWholeNameInAnyLetterCase)
{
    Processes().SetProcesses(GetParam().processes);
    EXPECT_EQ(Controller().IsProcessRunning(GetParam().strAsked), GetParam().bRunning);
}

// One case a line reads as a table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Names, IsProcessRunningTest,
    ::testing::Values(ProcessCase{"Exact", {u"nk.exe", u"explorer.exe"}, u"explorer.exe", true},
                      ProcessCase{"CapitalLetters", {u"explorer.exe"}, u"EXPLORER.EXE", true},
                      ProcessCase{"TableInCapitals", {u"Explorer.EXE"}, u"explorer.exe", true},
                      ProcessCase{"WithFolder", {u"explorer.exe"}, u"\\Windows\\explorer.exe", false},
                      ProcessCase{"Prefix", {u"explorer.exe"}, u"explorer", false},
                      ProcessCase{"LongerName", {u"explorer.exe.bak"}, u"explorer.exe", false},
                      ProcessCase{"TwoOfTheSameName", {u"gwes.exe", u"TavoCall.exe", u"TavoCall.exe"}, u"tavocall.exe",
                                  true},
                      ProcessCase{"LastInTheList", {u"a.exe", u"b.exe", u"c.exe", u"QD9_Naming.exe"},
                                  u"QD9_Naming.exe", true},
                      ProcessCase{"EmptyList", {}, u"explorer.exe", false}),
    [](const auto& info) { return std::string(info.param.pszName); });
// clang-format on

// The terminal's own programs, each told to close.
class ExitToDesktopTest : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        // The modem and the task bar are added by class only; the other programs by title only.
        m_pChecker = &AddPeer(nullptr, u"TavoChecker");
        m_pModem = &AddPeer(u"TavoModem", nullptr);
        m_pMeter = &AddPeer(nullptr, u"TavoMeter");
        m_pCall = &AddCall();
        m_pSmsHst = &AddPeer(nullptr, u"TavoCallSmsHst");
        m_pTaskBar = &AddPeer(u"HHTaskBar", nullptr);
    }

    // Each program must get exactly its one close message: 2119 for the modem and meter, 2 for the
    // others. nSeq must increase in list order: checker, modem, meter, call, SMS history. An
    // ASSERT failure leaves only this helper, not the test.
    void ExpectPeersToldToClose()
    {
        const std::vector<std::pair<FakeWindow*, std::string>> expected = {
            {m_pChecker, "post 2 0 0"}, {m_pModem, "post 2119 0 0"}, {m_pMeter, "post 2119 0 0"},
            {m_pCall, "post 2 0 0"},    {m_pSmsHst, "post 2 0 0"},
        };
        long nLastSeq = 0;
        for (const auto& [pPeer, strMessage] : expected) {
            ASSERT_THAT(DescribeAll(pPeer->Messages()), ElementsAre(strMessage)) << WideToUtf8(pPeer->Title());
            EXPECT_GT(pPeer->Messages()[0].nSeq, nLastSeq) << "out of order: " << WideToUtf8(pPeer->Title());
            nLastSeq = pPeer->Messages()[0].nSeq;
        }
        // The task bar is shown exactly once with SW_SHOW.
        EXPECT_EQ(m_pTaskBar->ShowCommands(), std::vector<int>{SW_SHOW});
    }

    FakeWindow* m_pChecker = nullptr;
    FakeWindow* m_pModem = nullptr;
    FakeWindow* m_pMeter = nullptr;
    FakeWindow* m_pCall = nullptr;
    FakeWindow* m_pSmsHst = nullptr;
    FakeWindow* m_pTaskBar = nullptr;
};

TEST_F(ExitToDesktopTest, WithTheShellRunningStartsNoSecondShellAndEndsTheLauncher)
{
    // explorer.exe is already listed, so no second shell is started, and the launcher ends by
    // posting 2 to its own window.
    Processes().SetProcesses({u"nk.exe", u"explorer.exe"});
    Controller().ExitToDesktop();
    ExpectPeersToldToClose();
    EXPECT_THAT(Processes().Starts(), IsEmpty());
    EXPECT_THAT(LauncherMessages(), ElementsAre("post 2 0 0"));
    EXPECT_THAT(Windows().MessageBoxes(), IsEmpty());
}

TEST_F(ExitToDesktopTest, WithoutTheShellStartsItThenEndsTheLauncher)
{
    // The shell is not listed, so explorer.exe is started with empty parameters before the
    // launcher's closing post.
    SucceedStart(u"explorer.exe");
    Controller().ExitToDesktop();
    ExpectPeersToldToClose();
    ASSERT_EQ(Processes().Starts().size(), 1u);
    EXPECT_EQ(Processes().Starts()[0].strPath, u"explorer.exe");
    EXPECT_EQ(Processes().Starts()[0].strParams, u"");
    EXPECT_THAT(LauncherMessages(), ElementsAre("post 2 0 0"));
}

TEST_F(ExitToDesktopTest, AShellThatCannotStartShowsItsErrorNumberAndTheLauncherStays)
{
    // 193 in the box text is ERROR_BAD_EXE_FORMAT. The programs were already told to close before
    // the shell start failed, but the launcher is neither destroyed nor posted.
    FailStart(u"explorer.exe", ERROR_BAD_EXE_FORMAT);
    Controller().ExitToDesktop();
    ExpectPeersToldToClose();
    ASSERT_EQ(Windows().MessageBoxes().size(), 1u);
    const MessageBoxRecord& box = Windows().MessageBoxes()[0];
    EXPECT_EQ(WideToUtf8(box.strText), "explorer excute failed [err:193]");
    EXPECT_EQ(box.strCaption, u"\\Residentflash\\TavoCall\\Launcher\\main.exe");
    EXPECT_EQ(box.uType, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(Launcher().Count(WM_DESTROY), 0);
    EXPECT_THAT(LauncherMessages(), IsEmpty());
}

TEST_F(ExitToDesktopTest, MissingProgramsAreSkipped)
{
    // A vanished checker, call program or task bar is skipped, and the remaining programs and the
    // launcher's own post still follow.
    m_pChecker->Vanish();
    m_pCall->Vanish();
    m_pTaskBar->Vanish();
    Processes().SetProcesses({u"explorer.exe"});
    Controller().ExitToDesktop();
    EXPECT_THAT(DescribeAll(m_pModem->Messages()), ElementsAre("post 2119 0 0"));
    EXPECT_THAT(DescribeAll(m_pSmsHst->Messages()), ElementsAre("post 2 0 0"));
    EXPECT_THAT(LauncherMessages(), ElementsAre("post 2 0 0"));
}

TEST_F(ProgramLauncherTest, ExecuteAndHandleCommandDoNothingBeforeTheWindowIsKnown)
{
    FakeWindow& call = AddCall();
    // Without a window, the ride and program actions and the exit command send nothing and start
    // nothing, and g_bCallStartPending is true afterwards.
    Controller().SetWindow(nullptr);
    Controller().Execute(ACTION_CALL_RIDE);
    Controller().Execute(ACTION_CALL_PROGRAM);
    Controller().HandleCommand(WM_USER_COMMAND, CMD_EXIT_TO_DESKTOP, 0);
    EXPECT_THAT(call.Messages(), IsEmpty());
    EXPECT_THAT(Processes().Starts(), IsEmpty());
    EXPECT_TRUE(g_bCallStartPending);
}

TEST_F(ProgramLauncherTest, DestroyInstanceForgetsTheControllerAndItsWindow)
{
    // The next GetInstance gives an instance that has no window. The launcher handle is then set
    // on that fresh instance.
    ProgramController::DestroyInstance();
    ProgramController* pFresh = ProgramController::GetInstance();
    ASSERT_NE(pFresh, nullptr);
    EXPECT_EQ(pFresh->GetWindow(), nullptr);
    pFresh->SetWindow(LauncherHandle());
}

} // namespace
