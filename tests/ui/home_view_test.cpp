// The home screen: status pictures by message, the call buttons, the notice
// box beside them, the volume step, the navigation button made usable by the
// ready timer, and what a touch repaints.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/ui/screens_fixture.h"

namespace screens_test {
namespace {

// Turns a RECT into a vector so gtest can compare it and print a mismatch.
std::vector<LONG> Edges(const RECT& rc) { return {rc.left, rc.top, rc.right, rc.bottom}; }
// The whole 800x480 window.
const std::vector<LONG> WHOLE = {0, 0, 800, 480};

// Sample points: inside each status picture, clear of the clock texts.
constexpr POINT ANTENNA_POINT = {465, 22};
constexpr POINT LAMP_POINT = {466, 62};
constexpr POINT GPS_POINT = {292, 78};
constexpr POINT CALL_POINT = {200, 390};

class HomeViewTest : public ScreensTest {
protected:
    // Every test here starts with the home screen already open.
    HomeViewTest() { OpenHome(); }
    // This overload hides the base At(int, int), which is why other calls name ScreensTest::At.
    std::uint32_t At(POINT pt) { return ScreensTest::At(pt.x, pt.y); }
    // Columns of the notice row [x0, x1) that hold text ink (light pixels).
    bool InkBetween(int x0, int x1)
    {
        for (int y = 358; y < 398; ++y) {
            for (int x = x0; x < x1; ++x) {
                const std::uint32_t rgb = ScreensTest::At(x, y);
                if (((rgb >> 16) & 0xFF) > 128 && ((rgb >> 8) & 0xFF) > 128 && (rgb & 0xFF) > 128) return true;
            }
        }
        return false;
    }
    // Measures the text with a 26-pixel bold screen font. The surface's size does not affect the
    // measurement; passing 0 and null asks for the total extent only.
    int NoticeWidth(const std::u16string& strText)
    {
        const HDC hDC = CreateSurfaceDC(10, 10);
        const LOGFONTW font = MakeScreenFont(26, FW_BOLD, DEFAULT_CHARSET);
        const HFONT hFont = CreateFontIndirectW(&font);
        SelectObject(hDC, hFont);
        SIZE size{};
        GetTextExtentExPointW(hDC, strText.c_str(), static_cast<int>(strText.size()), 0, nullptr, nullptr, &size);
        DeleteDC(hDC);
        DeleteObject(hFont);
        return size.cx;
    }
};

// A message code and argument, the point sampled after painting, and the colour expected there.
struct StatusCase {
    const char* pszName;
    WPARAM wParam;
    LPARAM lParam;
    POINT pt;
    std::uint32_t expected;
};

class StatusMessageTest : public HomeViewTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusMessageTest, ChangesThePictureAndRepaintsTheWholeWindow)
{
    const StatusCase& c = GetParam();
    const size_t nBefore = Own().Invalidations().size();
    Send(c.wParam, c.lParam);
    // Each status message adds exactly one invalidation: the whole window, with erase.
    ASSERT_EQ(Own().Invalidations().size(), nBefore + 1);
    EXPECT_EQ(Edges(Own().Invalidations().back().rcPaint), WHOLE);
    EXPECT_TRUE(Own().Invalidations().back().bErase);
    Paint();
    EXPECT_EQ(At(c.pt), c.expected);
}

// Ignored values keep the starting picture: antenna 0, and lamp LAMP_START. A GPS state of 2 shows
// as no fix, as only 1 shows a fix. Hiding an unknown button 5 leaves the logo visible.
INSTANTIATE_TEST_SUITE_P(
    Messages, StatusMessageTest,
    ::testing::Values(StatusCase{"Antenna6", VIEW_ANTENNA_LEVEL, 6, ANTENNA_POINT, colour::ANTENNAS[6]},
                      StatusCase{"Antenna3", VIEW_ANTENNA_LEVEL, 3, ANTENNA_POINT, colour::ANTENNAS[3]},
                      // Levels beyond the seven pictures are ignored.
                      StatusCase{"Antenna7Ignored", VIEW_ANTENNA_LEVEL, 7, ANTENNA_POINT, colour::ANTENNAS[0]},
                      StatusCase{"AntennaNegativeIgnored", VIEW_ANTENNA_LEVEL, -1, ANTENNA_POINT, colour::ANTENNAS[0]},
                      StatusCase{"GpsFix", VIEW_GPS_STATE, 1, GPS_POINT, colour::GPS_ON},
                      StatusCase{"GpsTwoIsNoFix", VIEW_GPS_STATE, 2, GPS_POINT, colour::GPS_OFF},
                      StatusCase{"Lamp0", VIEW_LAMP_INDEX, 0, LAMP_POINT, colour::LAMPS[0]},
                      StatusCase{"Lamp5", VIEW_LAMP_INDEX, 5, LAMP_POINT, colour::LAMPS[5]},
                      StatusCase{"Lamp7Ignored", VIEW_LAMP_INDEX, 7, LAMP_POINT, colour::LAMPS[LAMP_START]},
                      StatusCase{"ShowTurn", VIEW_CALL_SHOW, 2, CALL_POINT, colour::CALL_NORMAL[2]},
                      StatusCase{"HideUnknown", VIEW_CALL_HIDE, 5, CALL_POINT, colour::LOGO}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.pszName); });

TEST_F(HomeViewTest, StartsBrownWithoutFixAndWithoutSignal)
{
    EXPECT_EQ(At(LAMP_POINT), colour::LAMPS[2]);
    EXPECT_EQ(At(GPS_POINT), colour::GPS_OFF);
    EXPECT_EQ(At(ANTENNA_POINT), colour::ANTENNAS[0]);
    EXPECT_EQ(At(CALL_POINT), colour::LOGO) << "no call button at start";
}

TEST_F(HomeViewTest, TwoCallButtonsOnOneRectangleDrawAndClickTogether)
{
    // The peer named TavoCall is where the call buttons send WM_CALL_COMMAND.
    FakeWindow& call = AddPeer(nullptr, u"TavoCall");
    Send(VIEW_CALL_SHOW, CALL_BUTTON_RIDE);
    Send(VIEW_CALL_SHOW, CALL_BUTTON_INFO);
    Paint();
    EXPECT_EQ(At(CALL_POINT), colour::CALL_NORMAL[1]) << "info-view lies over ride-call";
    Tap(CALL_POINT.x, CALL_POINT.y);
    std::vector<std::pair<WPARAM, LPARAM>> received;
    for (const WindowEvent& event : call.MessagesOf(WM_CALL_COMMAND)) received.emplace_back(event.wParam, event.lParam);
    // One tap sends both buttons' commands, ride-call's pair (24, 1) before info's pair (2, 10).
    EXPECT_EQ(received, (std::vector<std::pair<WPARAM, LPARAM>>{{24, 1}, {2, 10}})) << "ride-call first";

    Send(VIEW_CALL_HIDE, CALL_BUTTON_INFO);
    Paint();
    // Hiding the info button shows ride-call on that rectangle again.
    EXPECT_EQ(At(CALL_POINT), colour::CALL_NORMAL[0]);
}

struct NoticeCase {
    const char* pszName;
    bool bTurn;
    std::u16string strText;
};

class NoticeTest : public HomeViewTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(NoticeTest, BlackBoxKeepsFivePixelsAroundTheWholeTextWhichIsCutAtItsLine)
{
    const NoticeCase& c = GetParam();
    m_pSettings->m_strNotice = c.strText;
    if (c.bTurn) Send(VIEW_CALL_SHOW, CALL_BUTTON_TURN);
    InvalidateRect(m_hWnd, nullptr, TRUE);
    Paint();
    // The box starts at x 283 beside the turn button and at x 116 without it.
    const int nLeft = c.bTurn ? 283 : 116;
    // The right edge is the left edge plus the text width plus 5 pixels of padding on each side,
    // clipped at the screen's width.
    const int nRight = std::min(nLeft + NoticeWidth(c.strText) + 10, SCREEN_WIDTH);
    // The text line ends 300 pixels after its 5-pixel inset, so longer text is cut there even
    // though the box is wider.
    const int nTextRight = nLeft + 5 + 300;
    // Rows 358, 378 and 397 are the top, middle and bottom of the box; rows 357 and 398 lie
    // outside it.
    for (int y : {358, 378, 397}) {
        EXPECT_EQ(ScreensTest::At(nLeft, y), 0x000000u) << "box's left column, y " << y;
        EXPECT_EQ(ScreensTest::At(nRight - 1, y), 0x000000u) << "box's right column, y " << y;
        // A box clipped at the screen edge has no column beyond it to check.
        if (nRight < SCREEN_WIDTH) {
            EXPECT_NE(ScreensTest::At(nRight, y), 0x000000u) << "beyond the box, y " << y;
        }
    }
    EXPECT_NE(ScreensTest::At(nLeft, 357), 0x000000u);
    EXPECT_NE(ScreensTest::At(nLeft, 398), 0x000000u);
    EXPECT_TRUE(InkBetween(nLeft + 5, nLeft + 40)) << "text starts 5 pixels into the box";
    EXPECT_FALSE(InkBetween(nLeft, nLeft + 5));
    EXPECT_FALSE(InkBetween(nTextRight, nRight)) << "no text beyond its line's right edge";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NoticeTest,
    ::testing::Values(NoticeCase{"ShortAlone", false, u"승차 요청"}, NoticeCase{"ShortBesideTurn", true, u"승차 요청"},
                      NoticeCase{"LongAlone", false, u"배차 순번 요청 중입니다. 잠시만 기다려 주십시오."},
                      NoticeCase{"LongBesideTurn", true, u"배차 순번 요청 중입니다. 잠시만 기다려 주십시오."}),
    [](const ::testing::TestParamInfo<NoticeCase>& info) { return std::string(info.param.pszName); });

TEST_F(HomeViewTest, EmptyNoticeDrawsNoBox)
{
    m_pSettings->m_strNotice.clear();
    InvalidateRect(m_hWnd, nullptr, TRUE);
    Paint();
    // This point lies inside the area the box would cover.
    EXPECT_EQ(ScreensTest::At(120, 378), colour::LOGO);
}

TEST_F(HomeViewTest, VolumeStepShowsNumberOrMutePicture)
{
    // Counts pixels in the volume text rectangle that are neither of the two button picture
    // colours, that is, drawn ink.
    auto grey = [this] {
        int n = 0;
        for (int y = VOLUME_TEXT_RECT.top; y < VOLUME_TEXT_RECT.bottom; ++y) {
            for (int x = VOLUME_TEXT_RECT.left; x < VOLUME_TEXT_RECT.right; ++x) {
                const std::uint32_t rgb = ScreensTest::At(x, y);
                if (rgb != colour::VOLUME && rgb != colour::VOLUME_MUTE) ++n;
            }
        }
        return n;
    };
    // With no stored volume the step is 0: the mute picture shows and no number is drawn.
    EXPECT_EQ(ScreensTest::At(VOLUME_PLACE.x + 10, 10), colour::VOLUME_MUTE) << "no volume stored: step 0";
    EXPECT_EQ(grey(), 0);
    SetVolumeStep(10);
    InvalidateRect(m_hWnd, nullptr, TRUE);
    Paint();
    EXPECT_EQ(ScreensTest::At(VOLUME_PLACE.x + 10, 10), colour::VOLUME);
    EXPECT_GT(grey(), 20);
    bool bInk = false;
    for (int x = VOLUME_TEXT_RECT.left; x < VOLUME_TEXT_RECT.right && !bInk; ++x) {
        for (int y = VOLUME_TEXT_RECT.top; y < VOLUME_TEXT_RECT.bottom && !bInk; ++y) {
            bInk = ScreensTest::At(x, y) == 0xA8A8A8u;
        }
    }
    EXPECT_TRUE(bInk) << "the step's ink is 168, 168, 168";
}

TEST_F(HomeViewTest, VolumeClickTogglesMuteAndRepaintsOnlyTheButton)
{
    SetVolumeStep(6);
    InvalidateRect(m_hWnd, nullptr, TRUE);
    Paint();
    const size_t nBefore = Own().Invalidations().size();
    // Tapping at step 6 toggles to mute.
    Tap(VOLUME_PLACE.x + 10, 10);
    ASSERT_GT(Own().Invalidations().size(), nBefore);
    for (size_t i = nBefore; i < Own().Invalidations().size(); ++i) {
        // Every invalidation from the tap covers only the button's rectangle, (522, 0) to (661,
        // 88).
        EXPECT_EQ(Edges(Own().Invalidations()[i].rcPaint), (std::vector<LONG>{522, 0, 661, 88}));
    }
    Paint();
    EXPECT_EQ(ScreensTest::At(VOLUME_PLACE.x + 10, 10), colour::VOLUME_MUTE);
}

TEST_F(HomeViewTest, TouchInvalidatesOnlyThePressedButton)
{
    const size_t nBefore = Own().Invalidations().size();
    const Place& item = ITEM_PLACES[2];
    // Pressing repaints only the item's rectangle, without erase. The program starts only on
    // release.
    Touch(WM_LBUTTONDOWN, item.x + 10, item.y + 10);
    ASSERT_EQ(Own().Invalidations().size(), nBefore + 1);
    EXPECT_EQ(Edges(Own().Invalidations().back().rcPaint),
              (std::vector<LONG>{item.x, item.y, item.x + item.nWidth, item.y + item.nHeight}));
    EXPECT_FALSE(Own().Invalidations().back().bErase);
    Paint();
    EXPECT_EQ(ScreensTest::At(item.x + 10, item.y + 10), colour::ITEM_SELECTED[2]);
    Touch(WM_LBUTTONUP, item.x + 10, item.y + 10);
    EXPECT_THAT(StartedPrograms(), ::testing::ElementsAre(u"\\Residentflash\\Bin\\prog2.exe"));
}

TEST_F(HomeViewTest, GiniBecomesAPushButtonFromTheFirstPaintAfterTheReadyTimer)
{
    const Place& gini = ITEM_PLACES[0];
    const POINT pt{gini.x + 10, gini.y + 10};
    EXPECT_EQ(ScreensTest::At(pt.x, pt.y), colour::ITEM_DISABLED[0]);
    Touch(WM_LBUTTONDOWN, pt.x, pt.y);
    // Before the ready timer fires, the first item's button is inactive and does not register a
    // press.
    EXPECT_FALSE(Home()->ItemButton(0)->IsPressPending()) << "an inactive button ignores touches";

    // Ten seconds of virtual time fire the ready timer, which changes the button without
    // invalidating anything. The new look appears only at the next paint.
    SetTimer(m_hWnd, TIMER_HOME_READY_ID, 10000, nullptr);
    const size_t nBefore = Own().Invalidations().size();
    AdvanceTime(10000);
    EXPECT_EQ(Own().Invalidations().size(), nBefore) << "no repaint of its own";
    EXPECT_EQ(ScreensTest::At(pt.x, pt.y), colour::ITEM_DISABLED[0]);

    InvalidateRect(m_hWnd, nullptr, TRUE);
    Paint();
    EXPECT_EQ(ScreensTest::At(pt.x, pt.y), colour::ITEM_NORMAL[0]);
    Touch(WM_LBUTTONDOWN, pt.x, pt.y);
    Paint();
    EXPECT_EQ(ScreensTest::At(pt.x, pt.y), colour::ITEM_SELECTED[0]);
}

TEST_F(HomeViewTest, GiniIsMatchedExactly)
{
    // The title match is case-sensitive: a lower-case first letter leaves the button inactive.
    m_items[0].title[0] = u'g';
    Home()->EnableGiniButton();
    EXPECT_EQ(Home()->ItemButton(0)->Kind(), BUTTON_KIND_INACTIVE);
    m_items[0].title[0] = u'G';
    Home()->EnableGiniButton();
    EXPECT_EQ(Home()->ItemButton(0)->Kind(), BUTTON_KIND_PUSH);
}

TEST_F(HomeViewTest, ViewThatIsNotEnabledNeitherPaintsNorReacts)
{
    // Created but never enabled, the view paints nothing, leaves the surface black, declines every
    // message and keeps its state.
    HomeView view;
    view.SetRect(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    view.Create(m_hWnd);
    const HDC hDC = CreateSurfaceDC(SCREEN_WIDTH, SCREEN_HEIGHT);
    EXPECT_FALSE(view.Paint(hDC));
    EXPECT_EQ(Rgb(hDC, 30, 30), 0x000000u);
    const Place& item = ITEM_PLACES[1];
    EXPECT_FALSE(view.HandleMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(item.x + 5, item.y + 5)));
    EXPECT_FALSE(view.ItemButton(1)->IsPressPending());
    EXPECT_FALSE(view.HandleMessage(WM_USER_VIEW_NOTIFY, VIEW_ANTENNA_LEVEL, 5));
    EXPECT_EQ(view.AntennaLevel(), 0);
    DeleteDC(hDC);
}

TEST_F(HomeViewTest, WithoutLaunchItemTableOnlyThePicturesAreSetUp)
{
    // Reopening with no item table leaves the volume and item buttons disabled and the background
    // showing. The clock buffer is never made, so a tick changes nothing.
    ViewManager::GetInstance()->CloseView(VIEW_ID_HOME);
    m_pSettings->m_pItems = nullptr;
    Send(VIEW_OPEN, VIEW_ID_HOME);
    Paint();
    ASSERT_NE(Home(), nullptr);
    EXPECT_FALSE(Home()->VolumeButton()->IsEnabled());
    EXPECT_FALSE(Home()->ItemButton(1)->IsEnabled());
    EXPECT_EQ(ScreensTest::At(30, 30), colour::BACKGROUND);
    EXPECT_EQ(ScreensTest::At(VOLUME_PLACE.x + 10, 10), colour::BACKGROUND);
    // No clock buffer: the tick draws nothing.
    HDC hScreen = Screen();
    const std::uint32_t before = GetSurfacePixel(hScreen, 350, 55);
    SetTime(18, 48, 0);
    ViewManager::GetInstance()->TickClock(m_hWnd);
    EXPECT_EQ(GetSurfacePixel(hScreen, 350, 55), before);
}

} // namespace
} // namespace screens_test
