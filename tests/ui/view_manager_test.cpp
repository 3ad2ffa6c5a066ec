// The view manager: opening and closing views with their invalidations,
// routing to the popup while it is open, the clock held while it is open,
// and the controller's repaint hook.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "control/program_controller.h"
#include "tests/ui/screens_fixture.h"

namespace screens_test {
namespace {

// Turns a RECT into a list of its four edges so that gtest can compare it with the WHOLE and POPUP
// literals and print both sides when they differ.
std::vector<LONG> Edges(const RECT& rc) { return {rc.left, rc.top, rc.right, rc.bottom}; }

class ViewManagerTest : public ScreensTest {
protected:
    ViewManager& Views() { return *ViewManager::GetInstance(); }
    // Keeps only the invalidations recorded since the last Mark that ask for the background to be
    // erased, in the order they came. Invalidations that do not erase are left out.
    std::vector<std::vector<LONG>> ErasingInvalidations()
    {
        std::vector<std::vector<LONG>> rects;
        for (const PaintRecord& record : SinceMark()) {
            if (record.bErase) rects.push_back(Edges(record.rcPaint));
        }
        return rects;
    }
};

// WHOLE is the 800 x 480 window. POPUP is 678 x 356, with 61 pixels on the left and right and 62
// above and below.
const std::vector<LONG> WHOLE = {0, 0, 800, 480};
const std::vector<LONG> POPUP = {61, 62, 739, 418};

// Opening a view gives exactly one erasing invalidation of that view's own rectangle.
TEST_F(ViewManagerTest, OpeningAViewRepaintsItsRectangleFromItsCreate)
{
    Mark();
    Send(VIEW_OPEN, VIEW_ID_HOME);
    ASSERT_NE(Home(), nullptr);
    EXPECT_TRUE(Home()->IsEnabled());
    EXPECT_EQ(Edges(Home()->Rect()), WHOLE);
    EXPECT_EQ(ErasingInvalidations(), (std::vector<std::vector<LONG>>{WHOLE}));
    // Paint clears what the home view made invalid, and the new Mark lets the popup check see only
    // its own invalidation.
    Paint();
    Mark();

    Send(VIEW_OPEN, VIEW_ID_POPUP);
    ASSERT_NE(Popup(), nullptr);
    EXPECT_EQ(Edges(Popup()->Rect()), POPUP);
    EXPECT_EQ(ErasingInvalidations(), (std::vector<std::vector<LONG>>{POPUP}));
}

// A second open of a view that is already open keeps the same object. The popup's pointer and its
// text "first" both survive.
TEST_F(ViewManagerTest, OpeningAnOpenViewKeepsIt)
{
    OpenHome();
    OpenPopup(u"first");
    PopupView* pPopup = Popup();
    Send(VIEW_OPEN, VIEW_ID_POPUP);
    EXPECT_EQ(Popup(), pPopup);
    EXPECT_EQ(Popup()->Text(), u"first");
    HomeView* pHome = Home();
    Send(VIEW_OPEN, VIEW_ID_HOME);
    EXPECT_EQ(Home(), pHome);
}

// Closing a view that is not open, or an unknown id such as 1234, adds no invalidation. Closing
// the open popup adds exactly one, which erases the popup's rectangle.
TEST_F(ViewManagerTest, ClosingInvalidatesTheViewsRectangleOnlyWhenOpen)
{
    OpenHome();
    const size_t nBefore = Own().Invalidations().size();
    Send(VIEW_CLOSE, VIEW_ID_POPUP);
    Send(VIEW_CLOSE, 1234);
    EXPECT_EQ(Own().Invalidations().size(), nBefore);

    OpenPopup(u"notice");
    const size_t nOpen = Own().Invalidations().size();
    Send(VIEW_CLOSE, VIEW_ID_POPUP);
    EXPECT_EQ(Popup(), nullptr);
    ASSERT_EQ(Own().Invalidations().size(), nOpen + 1);
    EXPECT_EQ(Edges(Own().Invalidations().back().rcPaint), POPUP);
    EXPECT_TRUE(Own().Invalidations().back().bErase);
}

TEST_F(ViewManagerTest, InvalidateCodeTakesARectangleOrTheWholeWindow)
{
    OpenHome();
    Mark();
    // Both message numbers carry the view code. An lParam of 0 invalidates the whole window, and a
    // RECT pointer invalidates just that rectangle.
    Send(VIEW_INVALIDATE, 0, WM_USER_VIEW_COMMAND);
    const RECT rc{10, 20, 30, 40};
    Send(VIEW_INVALIDATE, reinterpret_cast<LPARAM>(&rc));
    EXPECT_EQ(ErasingInvalidations(), (std::vector<std::vector<LONG>>{WHOLE, {10, 20, 30, 40}}));
    // Other message numbers carry no view command.
    Mark();
    // The same wParam and lParam sent under a touch message number must neither open the popup nor
    // invalidate anything.
    SendMessageW(m_hWnd, WM_LBUTTONDOWN, VIEW_OPEN, VIEW_ID_POPUP);
    EXPECT_EQ(Popup(), nullptr);
    EXPECT_TRUE(SinceMark().empty());
}

TEST_F(ViewManagerTest, PopupTakesEveryTouchEvenOutsideItself)
{
    OpenHome();
    OpenPopup(u"notice");
    const Place& item = ITEM_PLACES[1];
    // Item 1 lies partly outside the popup (x 220.., y 100..) and the volume
    // button wholly outside it.
    Tap(item.x + 5, item.y + 5);
    Tap(item.x + 100, item.y + 60);
    Tap(VOLUME_PLACE.x + 20, VOLUME_PLACE.y + 20);
    // While the popup is open, all three taps stop there. No program starts, no wave volume is
    // set, and item 1 is left with no pending press.
    EXPECT_TRUE(StartedPrograms().empty());
    EXPECT_TRUE(Sound().WaveVolumes().empty()) << "the mute toggle ran";
    EXPECT_FALSE(Home()->ItemButton(1)->IsPressPending());

    ClosePopup();
    // After the popup closes, the same first tap reaches item 1 and starts its program.
    Tap(item.x + 5, item.y + 5);
    EXPECT_THAT(StartedPrograms(), ::testing::ElementsAre(u"\\Residentflash\\Bin\\prog1.exe"));
}

// Antenna, GPS and call-button messages sent while the popup is open are not kept. After closing,
// the home view still shows level 0, GPS 0 and a disabled ride button, and the pixel at (465, 22)
// has the level-0 antenna colour.
TEST_F(ViewManagerTest, StatusSentWhileThePopupIsOpenIsLost)
{
    OpenHome();
    OpenPopup(u"notice");
    Send(VIEW_ANTENNA_LEVEL, 4);
    Send(VIEW_GPS_STATE, 1);
    Send(VIEW_CALL_SHOW, CALL_BUTTON_RIDE);
    ClosePopup();
    EXPECT_EQ(Home()->AntennaLevel(), 0);
    EXPECT_EQ(Home()->GpsState(), 0);
    EXPECT_FALSE(Home()->CallButton(CALL_BUTTON_RIDE)->IsEnabled());
    EXPECT_EQ(At(465, 22), colour::ANTENNAS[0]);
}

TEST_F(ViewManagerTest, PopupIsPaintedOverTheHomeView)
{
    OpenHome();
    OpenPopup(u"");
    // Point (100, 100) lies inside POPUP and (400, 340) lies on the OK button. Point (30, 30) is
    // left of x 61, so the home background shows there.
    EXPECT_EQ(At(100, 100), colour::POPUP_BACKGROUND) << "inside the popup";
    EXPECT_EQ(At(400, 340), colour::OK_NORMAL);
    EXPECT_EQ(At(30, 30), colour::BACKGROUND) << "outside it the home screen";
}

TEST_F(ViewManagerTest, ViewClosedByTheActionOfItsOwnClickOutlivesTheClick)
{
    // A configuration reload reaching the window while a click's action
    // waits on another program closes the home view under its own button.
    StartScript script;
    // The script's hook closes the home view while the click on item 1 is still starting
    // prog1.exe.
    script.pfnOnStart = [] { ViewManager::GetInstance()->CloseView(VIEW_ID_HOME); };
    Processes().ScriptStart(u"\\Residentflash\\Bin\\prog1.exe", script);
    OpenHome();
    Mark();
    const Place& item = ITEM_PLACES[1];
    Tap(item.x + 5, item.y + 5);
    // The click must finish with no home view and one whole-window erase. A reopened home view
    // then paints item 1 in its normal face, not a pressed one.
    EXPECT_EQ(Home(), nullptr);
    EXPECT_EQ(ErasingInvalidations(), (std::vector<std::vector<LONG>>{WHOLE}));
    Send(VIEW_OPEN, VIEW_ID_HOME);
    Paint();
    ASSERT_NE(Home(), nullptr);
    EXPECT_EQ(At(item.x + 5, item.y + 5), colour::ITEM_NORMAL[1]);
}

TEST_F(ViewManagerTest, DestroyInstanceLeavesTheScreenAlone)
{
    OpenHome();
    OpenPopup(u"notice");
    const size_t nBefore = Own().Invalidations().size();
    // Destroying the manager with both views open adds no invalidation. Views() then works on
    // whatever GetInstance returns next.
    ViewManager::DestroyInstance();
    EXPECT_EQ(Own().Invalidations().size(), nBefore);
    // Calls without views do nothing.
    ViewManager& views = Views();
    views.SetOwner(m_hWnd);
    views.TickClock(m_hWnd);
    views.EnableGiniButton();
    // With no views, the test expects Dispatch to return true for a touch.
    EXPECT_TRUE(views.Dispatch(WM_LBUTTONDOWN, 0, MAKELPARAM(10, 10)));
}

TEST_F(ViewManagerTest, VolumeCommandsRepaintTheVolumeIndicatorThroughTheHook)
{
    SetVolumeStep(1);
    OpenHome();
    EXPECT_EQ(At(VOLUME_PLACE.x + 10, VOLUME_PLACE.y + 10), colour::VOLUME);
    const size_t nBefore = Own().Invalidations().size();
    // Going down one step from step 1 must invalidate only g_rcVolumeIndicator, once. After
    // painting, the indicator shows the mute colour.
    ProgramController::GetInstance()->HandleCommand(WM_USER_COMMAND, CMD_VOLUME_DOWN, 0);
    ASSERT_EQ(Own().Invalidations().size(), nBefore + 1);
    EXPECT_EQ(Edges(Own().Invalidations().back().rcPaint), Edges(g_rcVolumeIndicator));
    Paint();
    EXPECT_EQ(At(VOLUME_PLACE.x + 10, VOLUME_PLACE.y + 10), colour::VOLUME_MUTE);
}

} // namespace
} // namespace screens_test
