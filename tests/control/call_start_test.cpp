// Action 114: the call program is started at most once while the launcher
// runs; afterwards it is only raised when it is there.
#include "tests/control/control_fixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The trailing space in this string is the separator before the empty parameter string, so the
// call program is expected to start with no arguments.
const std::string CALL_STARTED = "start \\Residentflash\\TavoCall\\TavoCall.exe ";

TEST_F(ControlTest, SuccessfulStartAsksForTheLauncherToComeBackLater)
{
    SucceedStart(CALL_PATH);
    Controller().Execute(ACTION_CALL_PROGRAM);
    // A successful start posts one message to the launcher and clears the pending flag. That is
    // why the second Execute records no start.
    EXPECT_THAT(Effects(), ElementsAre(CALL_STARTED, "launcher post 2028 120 0"));
    EXPECT_FALSE(g_bCallStartPending);

    Processes().ClearStarts();
    Controller().Execute(ACTION_CALL_PROGRAM);
    EXPECT_THAT(Processes().Starts(), IsEmpty());
}

TEST_F(ControlTest, FailedStartShowsTheNoticeOnceAndNeverTriesAgain)
{
    FailStart(CALL_PATH);
    Controller().Execute(ACTION_CALL_PROGRAM);
    // A failed start raises the launcher twice before the popup. The flag is still cleared.
    EXPECT_THAT(Effects(), ElementsAre(CALL_STARTED, "launcher show 5", "launcher foreground", "launcher show 5",
                                       "launcher foreground", "launcher send 2028 2 1001", "launcher send 2028 9 0",
                                       "popup \r\n콜 프로그램을 실행할 수 없습니다."));
    EXPECT_FALSE(g_bCallStartPending);

    // After a failure, neither the action nor the command code retries the start, and no second
    // popup appears.
    Controller().Execute(ACTION_CALL_PROGRAM);
    Controller().HandleCommand(WM_USER_COMMAND, CMD_CALL_PROGRAM, 0);
    EXPECT_EQ(Processes().Starts().size(), 1u);
    EXPECT_EQ(PopupTexts().size(), 1u);
}

TEST_F(ControlTest, RaisingARunningCallProgramKeepsTheStartForLater)
{
    // When a call window already exists, Execute only raises it and leaves the flag set. Once the
    // window vanishes, the next Execute performs the start.
    FakeWindow& call = AddCall();
    Controller().Execute(ACTION_CALL_PROGRAM);
    EXPECT_THAT(DescribeAll(call.Events()), ElementsAre("foreground", "show 5"));
    EXPECT_TRUE(g_bCallStartPending);

    call.Vanish();
    SucceedStart(CALL_PATH);
    Controller().Execute(ACTION_CALL_PROGRAM);
    ASSERT_EQ(Processes().Starts().size(), 1u);
    EXPECT_FALSE(g_bCallStartPending);
}

TEST_F(ControlTest, AfterTheStartARunningCallProgramIsStillRaised)
{
    SucceedStart(CALL_PATH);
    Controller().Execute(ACTION_CALL_PROGRAM);
    // A call window that appears after the start is raised, not started again.
    FakeWindow& call = AddCall();
    Controller().Execute(ACTION_CALL_PROGRAM);
    EXPECT_THAT(DescribeAll(call.Events()), ElementsAre("foreground", "show 5"));
    EXPECT_EQ(Processes().Starts().size(), 1u);
}

TEST_F(ControlTest, PopupButtonsCloseThePopup)
{
    Controller().Execute(ACTION_POPUP_OK);
    Controller().Execute(ACTION_POPUP_NO);
    // Both popup buttons post the same message to the launcher.
    EXPECT_THAT(LauncherMessages(), ElementsAre("post 2028 3 1001", "post 2028 3 1001"));
}

TEST_F(ControlTest, CallButtonsWithoutCallProgramSendNothing)
{
    // With no call window present, these actions produce no effects at all.
    for (int nCode : {ACTION_CALL_RIDE, ACTION_CALL_INFO, ACTION_CALL_TURN}) Controller().Execute(nCode);
    EXPECT_THAT(Effects(), IsEmpty());
}

} // namespace
