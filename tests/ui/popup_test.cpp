// The popup: button layouts and what closes it, the text message, and the
// word-wrapped text.
#include <gtest/gtest.h>

#include "tests/ui/screens_fixture.h"

namespace screens_test {
namespace {

// Tap points on the button row at y 340: the left slot of a two-button layout, the centre where a
// lone OK button sits, and the right slot.
constexpr POINT LEFT_BUTTON = {250, 340};
constexpr POINT MIDDLE = {400, 340};
constexpr POINT RIGHT_BUTTON = {500, 340};

class PopupTest : public ScreensTest {
protected:
    // Every popup test starts on the home view, so each popup opens over it.
    PopupTest() { OpenHome(); }
    // Taps, lets the posted close arrive, and says whether the popup closed.
    bool TapCloses(POINT pt)
    {
        Tap(pt.x, pt.y);
        Paint();
        // A closed popup shows up as Popup() returning null.
        return Popup() == nullptr;
    }
    // Scans the text rectangle's columns over rows [y0, y1) for pure white, the text colour these
    // checks rely on.
    bool WhiteInRows(int y0, int y1)
    {
        for (int y = y0; y < y1; ++y) {
            for (int x = POPUP_TEXT_RECT.left; x < POPUP_TEXT_RECT.right; ++x) {
                if (At(x, y) == 0xFFFFFFu) return true;
            }
        }
        return false;
    }
};

struct LayoutCase {
    const char* pszName;
    // The layout code sent with VIEW_POPUP_LAYOUT. The other fields are the point to tap, whether
    // the tap closes the popup, and the colour expected at that point before tapping.
    LPARAM lLayout;
    POINT tap;
    bool bCloses;
    std::uint32_t shownAtTap;
};

class PopupLayoutTest : public PopupTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(PopupLayoutTest, ButtonsByLayout)
{
    const LayoutCase& c = GetParam();
    OpenPopup(u"notice", c.lLayout);
    // The colour is checked first, so a miss shows the popup background wherever no button lies.
    EXPECT_EQ(At(c.tap.x, c.tap.y), c.shownAtTap);
    EXPECT_EQ(TapCloses(c.tap), c.bCloses);
}

// Layout 0 has one OK button in the middle. Layout 1 has OK on the left and No on the right, and
// either one closes the popup. Layout 5 is unknown and leaves no button at any of the tap points.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PopupLayoutTest,
    ::testing::Values(LayoutCase{"OkMiddleCloses", 0, MIDDLE, true, colour::OK_NORMAL},
                      LayoutCase{"OkRightMisses", 0, RIGHT_BUTTON, false, colour::POPUP_BACKGROUND},
                      LayoutCase{"TwoButtonsOkCloses", 1, LEFT_BUTTON, true, colour::OK_NORMAL},
                      LayoutCase{"TwoButtonsNoCloses", 1, RIGHT_BUTTON, true, colour::NO_NORMAL},
                      LayoutCase{"TwoButtonsMiddleMisses", 1, MIDDLE, false, colour::POPUP_BACKGROUND},
                      LayoutCase{"UnknownLayoutMiddle", 5, MIDDLE, false, colour::POPUP_BACKGROUND},
                      LayoutCase{"UnknownLayoutLeft", 5, LEFT_BUTTON, false, colour::POPUP_BACKGROUND}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.pszName); });

// The popup keeps no usable button until a known layout arrives. The OK/No layout then gives it a
// right button that closes it.
TEST_F(PopupTest, UnknownLayoutKeepsThePopupUntilAKnownOneArrives)
{
    OpenPopup(u"notice", 5);
    EXPECT_FALSE(TapCloses(MIDDLE));
    EXPECT_FALSE(TapCloses(RIGHT_BUTTON));
    Send(VIEW_POPUP_LAYOUT, POPUP_LAYOUT_OK_NO);
    EXPECT_TRUE(TapCloses(RIGHT_BUTTON));
}

// The release at (700,450) falls outside the button, so the face returns to normal without a
// click.
TEST_F(PopupTest, PressedButtonShowsItsSelectedFace)
{
    OpenPopup(u"notice");
    Touch(WM_LBUTTONDOWN, MIDDLE.x, MIDDLE.y);
    Paint();
    EXPECT_EQ(At(MIDDLE.x, MIDDLE.y), colour::OK_SELECTED);
    Touch(WM_LBUTTONUP, 700, 450);
    Paint();
    EXPECT_EQ(At(MIDDLE.x, MIDDLE.y), colour::OK_NORMAL);
    EXPECT_NE(Popup(), nullptr) << "released outside: no click";
}

// The popup copies the text, so changing the source string afterwards leaves it unchanged. Setting
// the text invalidates the whole 800 by 480 window with an erase.
TEST_F(PopupTest, TextIsCopiedAndRepaintsTheWholeWindow)
{
    OpenPopup(u"first");
    std::u16string strText = u"second notice";
    Mark();
    Send(VIEW_POPUP_TEXT, reinterpret_cast<LPARAM>(strText.c_str()));
    strText[0] = u'X';
    EXPECT_EQ(Popup()->Text(), u"second notice");
    ASSERT_FALSE(SinceMark().empty());
    const RECT rc = SinceMark().front().rcPaint;
    EXPECT_EQ((std::vector<LONG>{rc.left, rc.top, rc.right, rc.bottom}), (std::vector<LONG>{0, 0, 800, 480}));
    EXPECT_TRUE(SinceMark().front().bErase);
}

// A second notice reuses the same popup object. The OK button stays at left edge 313, and with its
// 174-pixel width its centre is 313 + 87 = 400, which is MIDDLE.x.
TEST_F(PopupTest, SecondNoticeReplacesTheTextOnly)
{
    OpenPopup(u"first");
    PopupView* pPopup = Popup();
    OpenPopup(u"second");
    EXPECT_EQ(Popup(), pPopup);
    EXPECT_EQ(Popup()->Text(), u"second");
    EXPECT_EQ(Popup()->OkButton()->Left(), 313);
    EXPECT_TRUE(TapCloses(MIDDLE));
}

// The leading line break leaves the first 30 rows blank, and the text starts below them.
TEST_F(PopupTest, LeadingLineBreakLeavesTheFirstLineEmpty)
{
    OpenPopup(u"\r\nDMB를 실행할 수 없습니다.");
    EXPECT_FALSE(WhiteInRows(POPUP_TEXT_RECT.top, POPUP_TEXT_RECT.top + 30));
    EXPECT_TRUE(WhiteInRows(POPUP_TEXT_RECT.top + 30, POPUP_TEXT_RECT.bottom));
}

// Thirty repetitions wrap over many lines and reach the last 40 rows. Below the rectangle's
// bottom, down to row 300 across x 280 to 729, no white appears, so the text is cut at that edge.
TEST_F(PopupTest, LongTextWrapsAndIsCutAtTheBottomEdge)
{
    std::u16string strLong;
    for (int i = 0; i < 30; ++i) strLong += u"카드를 확인하십시오 ";
    OpenPopup(strLong);
    EXPECT_TRUE(WhiteInRows(POPUP_TEXT_RECT.top, POPUP_TEXT_RECT.top + 30));
    EXPECT_TRUE(WhiteInRows(POPUP_TEXT_RECT.bottom - 40, POPUP_TEXT_RECT.bottom));
    for (int y = POPUP_TEXT_RECT.bottom; y < 300; ++y) {
        for (int x = 280; x < 730; ++x) ASSERT_NE(At(x, y), 0xFFFFFFu) << x << "," << y;
    }
}

TEST_F(PopupTest, EmptyTextDrawsNothing)
{
    OpenPopup(u"");
    EXPECT_FALSE(WhiteInRows(POPUP_TEXT_RECT.top, POPUP_TEXT_RECT.bottom));
}

// An lParam of 0 is taken as an empty text, not as an error.
TEST_F(PopupTest, NullTextAddressIsAnEmptyText)
{
    OpenPopup(u"first");
    Send(VIEW_POPUP_TEXT, 0);
    EXPECT_EQ(Popup()->Text(), u"");
}

} // namespace
} // namespace screens_test
