// The clock: its texts, its colours, and the once-a-second tick that draws
// only the clock's rectangle, never while the popup is open.
#include <gtest/gtest.h>

#include "tests/ui/screens_fixture.h"

namespace screens_test {
namespace {

// One moment of the day, with the four texts expected for it.
struct ClockCase {
    WORD wDayOfWeek;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    std::u16string strDate;
    std::u16string strHours;
    std::u16string strSeparator;
    std::u16string strMinutes;
};

class ClockTextTest : public ::testing::TestWithParam<ClockCase> {};

TEST_P(ClockTextTest, DateTimeAndBlinkingColon)
{
    const ClockCase& c = GetParam();
    // Month 3 and day 5 are fixed, so every date reads "03/05" followed by the weekday.
    SYSTEMTIME time{};
    time.wMonth = 3;
    time.wDay = 5;
    time.wDayOfWeek = c.wDayOfWeek;
    time.wHour = c.wHour;
    time.wMinute = c.wMinute;
    time.wSecond = c.wSecond;
    const ClockTexts texts = MakeClockTexts(time);
    EXPECT_EQ(texts.strDate, c.strDate);
    EXPECT_EQ(texts.strHours, c.strHours);
    EXPECT_EQ(texts.strSeparator, c.strSeparator);
    EXPECT_EQ(texts.strMinutes, c.strMinutes);
}

// The colon is empty on odd seconds and shown on even ones: second 7 gives "" and second 8 gives
// ":". Hours and minutes are always two digits.
INSTANTIATE_TEST_SUITE_P(Moments, ClockTextTest,
                         ::testing::Values(ClockCase{4, 9, 5, 7, u"03/05 목", u"09", u"", u"05"},
                                           ClockCase{4, 9, 5, 8, u"03/05 목", u"09", u":", u"05"},
                                           ClockCase{0, 0, 0, 0, u"03/05 일", u"00", u":", u"00"},
                                           ClockCase{6, 23, 59, 59, u"03/05 토", u"23", u"", u"59"},
                                           // A day beyond Saturday reads as Sunday.
                                           ClockCase{7, 12, 30, 2, u"03/05 일", u"12", u":", u"30"}));

TEST(ClockColourTest, ByGpsState)
{
    // Only state 1 selects the first colour, and state 0 selects the second.
    EXPECT_EQ(ClockColour(1), RGB(104, 211, 255));
    EXPECT_EQ(ClockColour(0), RGB(255, 255, 0));
}

class TickTest : public ScreensTest {
protected:
    // Row-major order with index y * SCREEN_WIDTH + x, the same indexing Changes uses.
    std::vector<std::uint32_t> Snapshot()
    {
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < SCREEN_HEIGHT; ++y) {
            for (int x = 0; x < SCREEN_WIDTH; ++x) pixels.push_back(GetSurfacePixel(Screen(), x, y));
        }
        return pixels;
    }
    static bool InClock(int x, int y)
    {
        return x >= GPS_PLACE.x && x < GPS_PLACE.x + GPS_PLACE.nWidth && y >= GPS_PLACE.y &&
               y < GPS_PLACE.y + GPS_PLACE.nHeight;
    }
    // Pixels that differ, inside and outside the clock's rectangle.
    std::pair<int, int> Changes(const std::vector<std::uint32_t>& before, const std::vector<std::uint32_t>& after)
    {
        int nInside = 0;
        int nOutside = 0;
        for (int y = 0; y < SCREEN_HEIGHT; ++y) {
            for (int x = 0; x < SCREEN_WIDTH; ++x) {
                const size_t i = static_cast<size_t>(y) * SCREEN_WIDTH + x;
                if (before[i] == after[i]) continue;
                ++(InClock(x, y) ? nInside : nOutside);
            }
        }
        return {nInside, nOutside};
    }
    // Calls the tick handler directly, with no timer message involved.
    void Tick() { ViewManager::GetInstance()->TickClock(m_hWnd); }
    // The full paint of the whole window at the current time.
    std::vector<std::uint32_t> FullPaint()
    {
        InvalidateRect(m_hWnd, nullptr, TRUE);
        Paint();
        return Snapshot();
    }
};

TEST_F(TickTest, TickDrawsOnlyTheClockAndAsTheFullPaintWould)
{
    OpenHome();
    const std::vector<std::uint32_t> before = Snapshot();
    // The invalidation count before the tick, so the test can tell whether the tick added any.
    const size_t nInvalidations = Own().Invalidations().size();
    SetTime(18, 47, 9);
    Tick();
    const std::vector<std::uint32_t> ticked = Snapshot();
    const auto [nInside, nOutside] = Changes(before, ticked);
    EXPECT_GT(nInside, 50);
    EXPECT_EQ(nOutside, 0);
    EXPECT_EQ(Own().Invalidations().size(), nInvalidations) << "a tick never invalidates the window";
    // Every pixel matching the full paint means the tick left no stale digits and drew nothing
    // that a full paint would not.
    EXPECT_EQ(Changes(ticked, FullPaint()), std::make_pair(0, 0));
}

TEST_F(TickTest, ColonBlinksWithTheSecond)
{
    OpenHome();
    SetTime(9, 5, 7);
    Tick();
    const std::vector<std::uint32_t> odd = Snapshot();
    SetTime(9, 5, 8);
    Tick();
    const std::vector<std::uint32_t> even = Snapshot();
    int nColon = 0;
    // The colon's area: rows 37 to 73, columns 345 to 354.
    for (int y = 37; y < 74; ++y) {
        for (int x = 345; x < 355; ++x) {
            const size_t i = static_cast<size_t>(y) * SCREEN_WIDTH + x;
            if (odd[i] != even[i]) ++nColon;
        }
    }
    EXPECT_GT(nColon, 0);
    // The hour and minute are the same in both snapshots, so the colon's pixels are the only ones
    // on the whole screen allowed to differ.
    EXPECT_EQ(Changes(odd, even).first, nColon) << "only the separator changes";
}

TEST_F(TickTest, NoTickWhileThePopupIsOpenAndCatchUpAfter)
{
    OpenHome();
    OpenPopup(u"notice");
    const std::vector<std::uint32_t> open = Snapshot();
    SetTime(12, 34, 56);
    // A real timer, so AdvanceTime delivers three ticks, and all of them must be skipped while the
    // popup is open.
    SetTimer(m_hWnd, TIMER_CLOCK_ID, 1000, nullptr);
    AdvanceTime(3000);
    EXPECT_EQ(Changes(open, Snapshot()), std::make_pair(0, 0));

    ClosePopup();
    // The time is changed after the popup closes, so the next tick has to draw 12:40 and not the
    // time during which ticks were skipped.
    SetTime(12, 40, 0);
    const std::vector<std::uint32_t> closed = Snapshot();
    AdvanceTime(1000);
    const std::vector<std::uint32_t> ticked = Snapshot();
    EXPECT_GT(Changes(closed, ticked).first, 0);
    EXPECT_EQ(Changes(ticked, FullPaint()), std::make_pair(0, 0)) << "the tick shows the current time";
}

TEST_F(TickTest, GpsColourFollowsTheState)
{
    OpenHome();
    Send(VIEW_GPS_STATE, 1);
    Paint();
    SetTime(10, 10, 10);
    Tick();
    bool bBlue = false;
    // Scans row 56, columns 300 to 399, for the fix colour.
    for (int x = 300; x < 400 && !bBlue; ++x) bBlue = At(x, 56) == 0x68D3FFu;
    EXPECT_TRUE(bBlue) << "time text in 104, 211, 255";
}

TEST_F(TickTest, MissingGpsPictureNeverLeavesOldDigitsBehind)
{
    // Without the GPS-off picture there is no background to restore under the digits. The second
    // tick must still match a full paint, so no 11:11 digits may linger.
    RemoveDevicePath("\\Residentflash\\TavoCall\\Launcher\\res\\Img\\la_clock_gpsoff.bmp");
    OpenHome();
    SetTime(11, 11, 11);
    Tick();
    SetTime(8, 0, 0);
    Tick();
    const std::vector<std::uint32_t> ticked = Snapshot();
    EXPECT_EQ(Changes(ticked, FullPaint()), std::make_pair(0, 0));
}

} // namespace
} // namespace screens_test
