// Picture buttons: faces by kind, the touch algorithm (press, release inside
// or outside, other messages while pressed), the click sound and the action.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/ui/screens_fixture.h"

namespace screens_test {
namespace {

// Stored as edges. SetUpButton turns them into left 100, top 100, width 100 and height 50, and
// ButtonInvalidations expects every repaint request to cover exactly these edges.
constexpr RECT BUTTON_RECT = {100, 100, 200, 150};
// A point inside BUTTON_RECT that serves both as the touch point and as the pixel Shown reads.
constexpr int INSIDE_X = 150;
constexpr int INSIDE_Y = 120;
// Lies past both the right edge (300 > 200) and the bottom edge (300 > 150), so the button's hit
// test fails for it.
constexpr int OUTSIDE_X = 300;
constexpr int OUTSIDE_Y = 300;
// Item 1's action: starting its program is how a click shows.
constexpr std::int32_t COMMAND = 1;
// Matches the program path MakeItem builds for item 1 ("prog" + "1" + ".exe"), so it is what
// StartedPrograms records after a click.
constexpr const char16_t* PROGRAM = u"\\Residentflash\\Bin\\prog1.exe";

// The fill colours of item 1's three face pictures as WriteArtwork paints them, so the pixel at
// the button's centre tells which face is painted.
constexpr std::uint32_t NORMAL = colour::ITEM_NORMAL[1];
constexpr std::uint32_t SELECTED = colour::ITEM_SELECTED[1];
constexpr std::uint32_t DISABLED = colour::ITEM_DISABLED[1];
// What an untouched surface reads as; these tests take it to mean nothing was drawn.
constexpr std::uint32_t BLANK = 0x000000;

class ImageButtonTest : public ScreensTest {
protected:
    // Uses item 1's three face paths. Mark comes last, so SinceMark afterwards holds only the
    // invalidations caused by the test's own messages.
    void SetUpButton(std::int32_t nKind)
    {
        m_button.Setup(m_hWnd, nKind, m_items[1].respath1, m_items[1].respath2, m_items[1].respath3);
        m_button.SetRect(BUTTON_RECT.left, BUTTON_RECT.top, BUTTON_RECT.right - BUTTON_RECT.left,
                         BUTTON_RECT.bottom - BUTTON_RECT.top);
        m_button.SetCommand(COMMAND);
        m_button.SetEnabled(true);
        Mark();
    }
    // Packs the point with MAKELPARAM the way the window procedure receives it, and returns
    // whatever HandleMessage reports.
    bool Handle(UINT uMsg, int x, int y, WPARAM wParam = 0)
    {
        return m_button.HandleMessage(uMsg, wParam, MAKELPARAM(x, y));
    }
    // The colour the button paints now (black: nothing).
    std::uint32_t Shown()
    {
        // A new surface for each call, so the colour read reflects this Paint alone and nothing
        // painted earlier.
        const HDC hDC = CreateSurfaceDC(SCREEN_WIDTH, SCREEN_HEIGHT);
        m_button.Paint(hDC);
        const std::uint32_t rgb = Rgb(hDC, INSIDE_X, INSIDE_Y);
        DeleteDC(hDC);
        return rgb;
    }
    // A click is counted by the programs started, because the command's action starts item 1's
    // program.
    int Clicks() { return static_cast<int>(StartedPrograms().size()); }
    // Counts every paint record since Mark and checks each one along the way. A record that covers
    // other edges or asks for an erase fails the test, but it is still counted.
    int ButtonInvalidations()
    {
        int n = 0;
        for (const PaintRecord& record : SinceMark()) {
            const RECT& rc = record.rcPaint;
            EXPECT_FALSE(record.bErase) << "a button never asks for its background to be erased";
            EXPECT_EQ((std::vector<LONG>{rc.left, rc.top, rc.right, rc.bottom}),
                      (std::vector<LONG>{BUTTON_RECT.left, BUTTON_RECT.top, BUTTON_RECT.right, BUTTON_RECT.bottom}));
            ++n;
        }
        return n;
    }

    ImageButton m_button;
};

// A kind, the face Setup should choose for it, and the colour then painted at the centre.
struct SetupCase {
    std::int32_t nKind;
    std::int32_t nFace;
    std::uint32_t shown;
};

class ButtonSetupTest : public ImageButtonTest, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(ButtonSetupTest, KindChoosesTheFaceShown)
{
    SetUpButton(GetParam().nKind);
    EXPECT_EQ(m_button.Face(), GetParam().nFace);
    EXPECT_EQ(Shown(), GetParam().shown);
}

// Push and toggle buttons start on the normal face, latched on the selected face and inactive on
// the disabled face, and each reads as that face's colour.
INSTANTIATE_TEST_SUITE_P(Kinds, ButtonSetupTest,
                         ::testing::Values(SetupCase{BUTTON_KIND_PUSH, BUTTON_FACE_NORMAL, NORMAL},
                                           SetupCase{BUTTON_KIND_TOGGLE, BUTTON_FACE_NORMAL, NORMAL},
                                           SetupCase{BUTTON_KIND_LATCHED, BUTTON_FACE_SELECTED, SELECTED},
                                           SetupCase{BUTTON_KIND_INACTIVE, BUTTON_FACE_DISABLED, DISABLED},
                                           // An unknown kind keeps the face and paints nothing.
                                           SetupCase{7, BUTTON_FACE_NORMAL, BLANK}));

// One touch sequence on a button of a kind, and what it leaves behind.
struct TouchStep {
    UINT uMsg;
    // Chooses the INSIDE point when true and the OUTSIDE point when false.
    bool bInside;
};
struct TouchCase {
    const char* pszName;
    std::int32_t nKind;
    std::vector<TouchStep> steps;
    // The face, click count and invalidation count expected after all the steps have been sent.
    std::int32_t nFace;
    int nClicks;
    int nInvalidations;
};

class ButtonTouchTest : public ImageButtonTest, public ::testing::WithParamInterface<TouchCase> {};

// Every case also requires that no press is left pending, whatever the sequence was.
TEST_P(ButtonTouchTest, FaceClicksAndRepaints)
{
    const TouchCase& c = GetParam();
    SetUpButton(c.nKind);
    for (const TouchStep& step : c.steps) {
        Handle(step.uMsg, step.bInside ? INSIDE_X : OUTSIDE_X, step.bInside ? INSIDE_Y : OUTSIDE_Y);
    }
    EXPECT_EQ(m_button.Face(), c.nFace);
    EXPECT_EQ(Clicks(), c.nClicks);
    EXPECT_EQ(ButtonInvalidations(), c.nInvalidations);
    EXPECT_FALSE(m_button.IsPressPending());
}

constexpr UINT DOWN = WM_LBUTTONDOWN;
constexpr UINT UP = WM_LBUTTONUP;
// A view notification rather than a touch. It stands for any other message that arrives while a
// press is held.
constexpr UINT OTHER = WM_USER_VIEW_NOTIFY;

// A push click repaints twice, once to the selected face on press and once back to normal on
// release, and clicks once. A toggle click repaints once and stays selected, and a second toggle
// returns it to normal with two clicks in all. Releasing outside or an intervening message cancels
// the click. Latched and inactive kinds ignore touches, and a press outside or a release without a
// press does nothing.
INSTANTIATE_TEST_SUITE_P(
    Sequences, ButtonTouchTest,
    ::testing::Values(
        TouchCase{"PushClick", BUTTON_KIND_PUSH, {{DOWN, true}, {UP, true}}, BUTTON_FACE_NORMAL, 1, 2},
        TouchCase{"PushReleasedOutside", BUTTON_KIND_PUSH, {{DOWN, true}, {UP, false}}, BUTTON_FACE_NORMAL, 0, 2},
        TouchCase{"PushCancelledByOtherMessage",
                  BUTTON_KIND_PUSH,
                  {{DOWN, true}, {OTHER, false}, {UP, true}},
                  BUTTON_FACE_NORMAL,
                  0,
                  2},
        TouchCase{"PushUpWithoutDown", BUTTON_KIND_PUSH, {{UP, true}}, BUTTON_FACE_NORMAL, 0, 0},
        TouchCase{"PushDownOutside", BUTTON_KIND_PUSH, {{DOWN, false}, {UP, true}}, BUTTON_FACE_NORMAL, 0, 0},
        TouchCase{"ToggleClick", BUTTON_KIND_TOGGLE, {{DOWN, true}, {UP, true}}, BUTTON_FACE_SELECTED, 1, 1},
        TouchCase{"ToggleTwice",
                  BUTTON_KIND_TOGGLE,
                  {{DOWN, true}, {UP, true}, {DOWN, true}, {UP, true}},
                  BUTTON_FACE_NORMAL,
                  2,
                  2},
        TouchCase{"ToggleReleasedOutside", BUTTON_KIND_TOGGLE, {{DOWN, true}, {UP, false}}, BUTTON_FACE_NORMAL, 0, 0},
        TouchCase{"LatchedIgnoresTouch", BUTTON_KIND_LATCHED, {{DOWN, true}, {UP, true}}, BUTTON_FACE_SELECTED, 0, 0},
        TouchCase{
            "InactiveIgnoresTouch", BUTTON_KIND_INACTIVE, {{DOWN, true}, {UP, true}}, BUTTON_FACE_DISABLED, 0, 0}),
    [](const ::testing::TestParamInfo<TouchCase>& info) { return std::string(info.param.pszName); });

// While the press is held the selected face shows and the press stays pending, and HandleMessage
// reports each message as handled.
TEST_F(ImageButtonTest, PressShowsTheSelectedFaceUntilRelease)
{
    SetUpButton(BUTTON_KIND_PUSH);
    EXPECT_TRUE(Handle(DOWN, INSIDE_X, INSIDE_Y));
    EXPECT_EQ(Shown(), SELECTED);
    EXPECT_TRUE(m_button.IsPressPending());
    // A message with its point inside changes nothing.
    EXPECT_TRUE(Handle(OTHER, INSIDE_X, INSIDE_Y, VIEW_ANTENNA_LEVEL));
    EXPECT_TRUE(m_button.IsPressPending());
    EXPECT_TRUE(Handle(UP, INSIDE_X, INSIDE_Y));
    EXPECT_EQ(Shown(), NORMAL);
}

// Disabling after setup turns off both handling and painting. Both touches are refused, nothing is
// painted or started, and no repaint is requested.
TEST_F(ImageButtonTest, DisabledButtonNeitherPaintsNorReacts)
{
    SetUpButton(BUTTON_KIND_PUSH);
    m_button.SetEnabled(false);
    EXPECT_FALSE(Handle(DOWN, INSIDE_X, INSIDE_Y));
    EXPECT_FALSE(Handle(UP, INSIDE_X, INSIDE_Y));
    EXPECT_EQ(Shown(), BLANK);
    EXPECT_EQ(Clicks(), 0);
    EXPECT_TRUE(SinceMark().empty());
}

// The third path is empty, so an inactive button has no disabled picture to show.
TEST_F(ImageButtonTest, InactiveWithoutDisabledPictureShowsNothing)
{
    m_button.Setup(m_hWnd, BUTTON_KIND_INACTIVE, m_items[1].respath1, m_items[1].respath2, u"");
    // The same rectangle as BUTTON_RECT, given as left, top, width and height.
    m_button.SetRect(100, 100, 100, 50);
    m_button.SetEnabled(true);
    EXPECT_EQ(Shown(), BLANK);
}

// Reset turns even an inactive button into a push button on its normal face, so one tap counts one
// click.
TEST_F(ImageButtonTest, ResetMakesAnyKindAPushButton)
{
    SetUpButton(BUTTON_KIND_INACTIVE);
    m_button.Reset();
    EXPECT_EQ(Shown(), NORMAL);
    Handle(DOWN, INSIDE_X, INSIDE_Y);
    Handle(UP, INSIDE_X, INSIDE_Y);
    EXPECT_EQ(Clicks(), 1);
}

TEST_F(ImageButtonTest, PathTooLongForTheButtonLeavesTheFaceBlank)
{
    // 127 characters do not fit with the terminator; a cut path could name
    // another picture.
    const std::string strLong = "\\Residentflash\\Items\\" + std::string(102, 'x') + ".png";
    // The 21-character prefix, 102 letters and ".png" make 21 + 102 + 4 = 127 characters.
    ASSERT_EQ(strLong.size(), 127u);
    WritePicture(*this, strLong, 10, 10, 0x00FF00);
    m_button.Setup(m_hWnd, BUTTON_KIND_PUSH, std::u16string(strLong.begin(), strLong.end()), u"", u"");
    m_button.SetRect(100, 100, 100, 50);
    m_button.SetEnabled(true);
    EXPECT_EQ(Shown(), BLANK);
    // Keeps the same prefix but uses 100 letters, 21 + 100 + 4 = 125 characters. That fits, so
    // this face loads and paints its fill.
    const std::string strFits = strLong.substr(0, 21) + std::string(100, 'y') + ".png";
    WritePicture(*this, strFits, 10, 10, 0x00FF00);
    m_button.Setup(m_hWnd, BUTTON_KIND_PUSH, std::u16string(strFits.begin(), strFits.end()), u"", u"");
    m_button.SetRect(100, 100, 100, 50);
    EXPECT_EQ(Shown(), 0x00FF00u);
}

struct SoundCase {
    // Whether the main sound file and the fallback sound file exist, and the list of sounds
    // expected to play.
    bool bMain;
    bool bFallback;
    std::vector<std::u16string> played;
};

class ClickSoundTest : public ImageButtonTest, public ::testing::WithParamInterface<SoundCase> {};

// The main file is checked before the fallback, and at most the first one present plays. The
// program starts in every case, even when no sound plays.
TEST_P(ClickSoundTest, FirstPresentSoundPlaysAndTheActionRunsAnyway)
{
    if (GetParam().bMain) WriteDeviceFile("\\ResidentFlash\\TavoCall\\SOUND\\CALL_55.WAV", "RIFF");
    if (GetParam().bFallback) WriteDeviceFile("\\ResidentFlash\\TavoCall\\Launcher\\res\\Sound\\CALL_55.WAV", "RIFF");
    SetUpButton(BUTTON_KIND_PUSH);
    Handle(DOWN, INSIDE_X, INSIDE_Y);
    Handle(UP, INSIDE_X, INSIDE_Y);
    EXPECT_EQ(Sound().PlayedSounds(), GetParam().played);
    EXPECT_THAT(StartedPrograms(), ::testing::ElementsAre(PROGRAM));
}

// With both files the main one plays, with only the fallback that one plays, and with neither
// nothing plays.
INSTANTIATE_TEST_SUITE_P(Files, ClickSoundTest,
                         ::testing::Values(SoundCase{true, true, {CLICK_SOUND_PATH}},
                                           SoundCase{false, true, {CLICK_SOUND_FALLBACK_PATH}},
                                           SoundCase{false, false, {}}));

} // namespace
} // namespace screens_test
