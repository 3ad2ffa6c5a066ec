// The hidden tap sequences: self test and quit, watched on every touch-down
// before the screens get it.
#include <gtest/gtest.h>

#include "shell/tap_sequences.h"
#include "tests/shell/shell_fixture.h"

namespace {

// SelfTestStarts counts only recorded starts with exactly this path.
constexpr const char16_t* SELF_TEST_EXE = u"\\ResidentFlash\\Programs\\SelfTest.exe";

// The integer midpoint of an area. Because AreasLieInsideTheScreenAndFollowingAreasDiffer requires
// left < right and top < bottom, the point lies inside the area.
POINT Centre(const RECT& rc) { return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; }

// A point inside the first quit area but outside the second.
constexpr POINT FIRST_AREA_ONLY{10, 10};
// The middle of the screen: inside no area.
constexpr POINT STRAY{400, 240};

// Starts the launcher, then empties the journal and the recorded program starts, so each test
// counts only what its own taps cause.
class TapSequenceTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        Start();
        Take();
        Processes().ClearStarts();
    }
    // The window procedure must answer 0 for every touch-down, whether or not the tap advances a
    // series.
    void Tap(POINT pt) { EXPECT_EQ(Touch(pt.x, pt.y), 0); }
    // Taps the centres of quit areas nFirst through nLast inclusive: TapQuit(0, 3) is four taps,
    // and TapQuit(4, 4) is the fifth that completes the series.
    void TapQuit(int nFirst, int nLast)
    {
        for (int i = nFirst; i <= nLast; ++i) Tap(Centre(g_rcQuitTaps[i]));
    }
    int SelfTestStarts()
    {
        int n = 0;
        for (const auto& start : Processes().Starts()) n += start.strPath == SELF_TEST_EXE;
        return n;
    }
    // Counts only message boxes whose text is exactly "Quit?".
    int QuitBoxes()
    {
        int n = 0;
        for (const auto& box : Windows().MessageBoxes()) n += box.strText == u"Quit?";
        return n;
    }
};

// Every area in both tables must be a non-empty rectangle inside the 800 by 480 screen, and
// neighbouring areas of one table must not overlap.
TEST_F(TapSequenceTest, AreasLieInsideTheScreenAndFollowingAreasDiffer)
{
    auto check = [](const RECT* pAreas, int nCount) {
        for (int i = 0; i < nCount; ++i) {
            const RECT& rc = pAreas[i];
            EXPECT_TRUE(rc.left >= 0 && rc.top >= 0 && rc.right <= 800 && rc.bottom <= 480 && rc.left < rc.right &&
                        rc.top < rc.bottom)
                << i;
            // Two following areas that overlapped would let one spot walk the series.
            if (i > 0) {
                const RECT& prev = pAreas[i - 1];
                // Two rectangles overlap only when their ranges overlap on both axes. Right and
                // bottom are exclusive, so areas that merely share an edge count as apart.
                const bool bOverlap =
                    rc.left < prev.right && prev.left < rc.right && rc.top < prev.bottom && prev.top < rc.bottom;
                EXPECT_FALSE(bOverlap) << i;
            }
        }
    };
    check(g_rcSelfTestTaps, SELF_TEST_TAP_COUNT);
    check(g_rcQuitTaps, QUIT_TAP_COUNT);
}

// No start happens before the third tap. Afterwards there is exactly one start, the step is back
// at 0, and all three taps were still passed to the screens.
TEST_F(TapSequenceTest, SelfTestSeriesStartsTheSelfTestOnItsThirdTapAndPassesEveryTapOn)
{
    for (int i = 0; i < SELF_TEST_TAP_COUNT; ++i) {
        EXPECT_EQ(SelfTestStarts(), 0) << i;
        Tap(Centre(g_rcSelfTestTaps[i]));
    }
    EXPECT_EQ(SelfTestStarts(), 1);
    EXPECT_EQ(g_nSelfTestTapStep, 0);
    EXPECT_EQ(TakeViews().size(), 3u);
}

// A start that fails is still counted once, shows no message box and leaves the step reset to 0.
TEST_F(TapSequenceTest, SelfTestThatCannotStartShowsNothing)
{
    Processes().ScriptStart(SELF_TEST_EXE, FailingStart());
    for (const RECT& rc : g_rcSelfTestTaps) Tap(Centre(rc));
    EXPECT_EQ(SelfTestStarts(), 1);
    EXPECT_TRUE(Windows().MessageBoxes().empty());
    EXPECT_EQ(g_nSelfTestTapStep, 0);
}

// Steps after a series of taps: a miss restarts from the beginning.
struct StepCase {
    const char* pszName;
    std::vector<POINT> taps;
    int nSelfTestStep;
    int nQuitStep;
};

// Each case is a list of taps and the step both series should be at afterwards.
class TapStepTest : public TapSequenceTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(TapStepTest, StepsAfterTheTaps)
{
    // None of these series completes, so no program starts and no box opens, and every tap reaches
    // the screens exactly once.
    for (POINT pt : GetParam().taps) Tap(pt);
    EXPECT_EQ(g_nSelfTestTapStep, GetParam().nSelfTestStep);
    EXPECT_EQ(g_nQuitTapStep, GetParam().nQuitStep);
    EXPECT_EQ(TakeViews().size(), GetParam().taps.size()) << "every tap reaches the screens";
    EXPECT_EQ(SelfTestStarts(), 0);
    EXPECT_EQ(QuitBoxes(), 0);
}

// OneTapAdvancesBoth shows that the centre of the first quit area also counts as the first
// self-test tap. FirstAreaTwiceRestarts shows that repeating area 0 is a miss for step 1, which
// sends both series back to 0. QuitFourOfFive ends with the self-test step at 0, so the later quit
// taps reset that series. SelfTestTwoOfThree leaves the quit step at 0.
INSTANTIATE_TEST_SUITE_P(
    Series, TapStepTest,
    ::testing::Values(StepCase{"OneTapAdvancesBoth", {Centre(g_rcQuitTaps[0])}, 1, 1},
                      StepCase{"StrayTapRestartsBoth", {Centre(g_rcQuitTaps[0]), STRAY}, 0, 0},
                      StepCase{"FirstAreaTwiceRestarts", {FIRST_AREA_ONLY, FIRST_AREA_ONLY}, 0, 0},
                      StepCase{"QuitStrayAfterFour",
                               {Centre(g_rcQuitTaps[0]), Centre(g_rcQuitTaps[1]), Centre(g_rcQuitTaps[2]),
                                Centre(g_rcQuitTaps[3]), STRAY},
                               0,
                               0},
                      StepCase{"QuitFourOfFive",
                               {Centre(g_rcQuitTaps[0]), Centre(g_rcQuitTaps[1]), Centre(g_rcQuitTaps[2]),
                                Centre(g_rcQuitTaps[3])},
                               0,
                               4},
                      StepCase{"SelfTestTwoOfThree", {Centre(g_rcSelfTestTaps[0]), Centre(g_rcSelfTestTaps[1])}, 2, 0},
                      StepCase{"NegativeCoordinatesMissEverything", {POINT{-5, -5}}, 0, 0}),
    [](const auto& info) { return std::string(info.param.pszName); });

// The fifth quit tap opens a yes/no question owned by the launcher. Yes sends command 9001 to the
// launcher's own window, then passes the tap to the screens and resets the step; pumping messages
// then posts WM_QUIT with code 0.
TEST_F(TapSequenceTest, QuitSeriesAsksOnTheFifthTapAndYesExitsToTheDesktop)
{
    Windows().SetMessageBoxAnswer(IDYES);
    TapQuit(0, 3);
    EXPECT_EQ(QuitBoxes(), 0);
    Take();
    TapQuit(4, 4);
    ASSERT_EQ(Windows().MessageBoxes().size(), 1u);
    const auto& box = Windows().MessageBoxes()[0];
    EXPECT_EQ(box.strText, u"Quit?");
    EXPECT_EQ(box.strCaption, u"Launcher");
    // The low four bits of the box type hold the button set, apart from icon and default-button
    // flags.
    EXPECT_EQ(box.uType & 0x0F, MB_YESNO);
    EXPECT_EQ(box.hOwner, Launcher());
    // 9001 went to the own window and the tap still reached the screens after it.
    const auto commands = LauncherWindow().MessagesOf(2026);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back().wParam, 9001u);
    EXPECT_EQ(TakeViews(), std::vector<std::string>{ViewEntry(
                               WM_LBUTTONDOWN, 1, MAKELPARAM(Centre(g_rcQuitTaps[4]).x, Centre(g_rcQuitTaps[4]).y))});
    EXPECT_EQ(g_nQuitTapStep, 0);
    // ExitToDesktop ends the launcher: WM_DESTROY is on its way.
    PumpMessages();
    EXPECT_TRUE(Windows().IsQuitPosted());
    EXPECT_EQ(Windows().QuitCode(), 0);
}

// No means no 2026 message is sent at all and no quit is posted. Only the step goes back to 0, so
// a later first-area tap counts as step 1.
TEST_F(TapSequenceTest, NoOnlyResetsBothSeries)
{
    Windows().SetMessageBoxAnswer(IDNO);
    TapQuit(0, 4);
    EXPECT_EQ(QuitBoxes(), 1);
    EXPECT_EQ(LauncherWindow().Count(2026), 0);
    EXPECT_EQ(g_nQuitTapStep, 0);
    PumpMessages();
    EXPECT_FALSE(Windows().IsQuitPosted());
    // The next tap in the first area starts the series afresh.
    Tap(Centre(g_rcQuitTaps[0]));
    EXPECT_EQ(g_nQuitTapStep, 1);
}

// The handler runs while the box is open. It finds no view entry there, so the completing tap is
// forwarded only after MessageBox returns. The starting value 99 makes the test fail if the
// handler never ran.
TEST_F(TapSequenceTest, TheTapThatCompletesTheQuitSeriesReachesTheScreensOnlyAfterTheBoxCloses)
{
    TapQuit(0, 3);
    Take();
    size_t nViewsWhileOpen = 99;
    Windows().SetMessageBoxHandler([&](const MessageBoxRecord&) {
        nViewsWhileOpen = TakeViews().size();
        return IDNO;
    });
    TapQuit(4, 4);
    EXPECT_EQ(nViewsWhileOpen, 0u);
    EXPECT_EQ(TakeViews().size(), 1u);
}

TEST_F(TapSequenceTest, TimersKeepRunningWhileTheQuestionIsOpen)
{
    TapQuit(0, 3);
    int nTicks = 0;
    Windows().SetMessageBoxHandler([&](const MessageBoxRecord&) {
        const int nBefore = LauncherWindow().Count(WM_TIMER);
        // Time advanced inside the open box must deliver at least one WM_TIMER to the launcher, so
        // the box's modal loop keeps dispatching the launcher's timers.
        AdvanceTime(CLOCK_MS);
        nTicks = LauncherWindow().Count(WM_TIMER) - nBefore;
        return IDNO;
    });
    TapQuit(4, 4);
    EXPECT_GE(nTicks, 1);
}

} // namespace
