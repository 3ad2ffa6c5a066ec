// The status area of the home screen: GPS, lamp and antenna pictures by
// state, the volume step, and the clock that a timer redraws alone through a
// small buffer over the GPS picture.
#include <cstdio>

#include "platform/clock.h"
#include "platform/window_system.h"
#include "ui/home_view.h"

namespace {

constexpr COLORREF CLOCK_COLOUR_FIX = RGB(104, 211, 255);
constexpr COLORREF CLOCK_COLOUR_NO_FIX = RGB(255, 255, 0);
constexpr COLORREF VOLUME_STEP_COLOUR = RGB(168, 168, 168);

// Sunday first.
constexpr const char16_t* DAY_NAMES[7] = {u"일", u"월", u"화", u"수", u"목", u"금", u"토"};

// Rectangles of the clock texts in the window.
constexpr RECT DATE_RECT = {289, 10, 412, 37};
constexpr RECT HOURS_RECT = {289, 37, 345, 74};
constexpr RECT SEPARATOR_RECT = {345, 37, 355, 74};
constexpr RECT MINUTES_RECT = {355, 37, 412, 74};

// Widens each char to one char16_t unit. This holds for the ASCII digits and separators built
// here. The length stops at the first NUL.
std::u16string Ascii(const char* pszText)
{
    return std::u16string(pszText, pszText + std::char_traits<char>::length(pszText));
}

// Uses "%02d", so 7 gives "07" and 12 gives "12", while three digits such as 100 stay "100".
std::u16string TwoDigits(int nValue)
{
    char szText[16];
    std::snprintf(szText, sizeof szText, "%02d", nValue);
    return Ascii(szText);
}

// Shifts a copy of the rectangle, so the constant rects are never changed. A shift of 0 draws in
// the window; a negative GPS origin draws into the buffer.
void DrawShifted(HDC hDC, const std::u16string& strText, RECT rc, int xShift, int yShift, UINT uFlags)
{
    rc.left += xShift;
    rc.right += xShift;
    rc.top += yShift;
    rc.bottom += yShift;
    DrawTextW(hDC, strText.c_str(), static_cast<int>(strText.size()), &rc, uFlags);
}

} // namespace

// Example: wDayOfWeek 2, month 3, day 5 and 09:07:42 give "03/05 " plus DAY_NAMES[2], hours "09",
// separator ":" (42 is even) and minutes "07". At second 43 the separator is empty, so the colon
// shows only on even seconds. Weekdays above 6 fall back to index 0.
ClockTexts MakeClockTexts(const SYSTEMTIME& time)
{
    const int nDay = time.wDayOfWeek > 6 ? 0 : time.wDayOfWeek;
    ClockTexts texts;
    texts.strDate = TwoDigits(time.wMonth) + u"/" + TwoDigits(time.wDay) + u" " + DAY_NAMES[nDay];
    texts.strHours = TwoDigits(time.wHour);
    texts.strSeparator = time.wSecond % 2 == 0 ? u":" : u"";
    texts.strMinutes = TwoDigits(time.wMinute);
    return texts;
}

// Only state 1 gets the first colour; 0, 2 or any other value gets the second.
COLORREF ClockColour(std::int32_t nGpsState) { return nGpsState == 1 ? CLOCK_COLOUR_FIX : CLOCK_COLOUR_NO_FIX; }

// Returns false without drawing if any indexed slot is empty. The GPS area is saved after the
// pictures but before the clock texts are drawn on top. Ticks can then restore a background
// without old digits.
bool HomeView::PaintStatusPictures(HDC hDC)
{
    ImageWidget* pAntenna = m_antennas[m_nAntennaLevel].get();
    ImageWidget* pLamp = m_lamps[m_nLampIndex].get();
    ImageWidget* pGps = m_gpsPictures[m_nGpsState].get();
    if (pAntenna == nullptr || pLamp == nullptr || pGps == nullptr) return false;
    pAntenna->Draw(hDC);
    pLamp->Draw(hDC);
    pGps->Draw(hDC);
    SaveClockBackground(hDC);
    return true;
}

// Leaves the clock's font and colour selected in the DC once it returns.
void HomeView::PaintVolumeStepAndClock(HDC hDC, HFONT hVolumeFont, const std::u16string& strStep)
{
    SetTextColor(hDC, VOLUME_STEP_COLOUR);
    SelectObject(hDC, hVolumeFont);
    // Step 0 shows the mute picture and no number.
    if (strStep != u"0") {
        RECT rc = VOLUME_TEXT_RECT;
        DrawTextW(hDC, strStep.c_str(), static_cast<int>(strStep.size()), &rc, TEXT_CENTRED_LINE);
    }
    DrawClockTexts(hDC, 0, 0);
}

// The clock texts, moved by the shift (the buffer's origin is the GPS
// picture's corner).
void HomeView::DrawClockTexts(HDC hDC, int xShift, int yShift)
{
    // Reads local time on every call, so a full paint and each tick show their own moment.
    SYSTEMTIME time{};
    GetLocalTime(&time);
    const ClockTexts texts = MakeClockTexts(time);
    // Transparent mode lets the GPS picture or the saved copy show between the glyphs.
    SetBkMode(hDC, TRANSPARENT);
    SetTextColor(hDC, ClockColour(m_nGpsState));
    SelectObject(hDC, m_hDateFont);
    DrawShifted(hDC, texts.strDate, DATE_RECT, xShift, yShift, TEXT_CENTRED_LINE);
    SelectObject(hDC, m_hTimeFont);
    DrawShifted(hDC, texts.strHours, HOURS_RECT, xShift, yShift, TEXT_RIGHT_LINE);
    DrawShifted(hDC, texts.strSeparator, SEPARATOR_RECT, xShift, yShift, TEXT_CENTRED_LINE);
    DrawShifted(hDC, texts.strMinutes, MINUTES_RECT, xShift, yShift, TEXT_LEFT_LINE);
}

// Releases any earlier pair first, so a repeated call does not leak. Both bitmaps are the GPS
// picture's size. If GetDC fails, the handles stay null and TickClock does nothing.
void HomeView::CreateClockBuffer()
{
    ReleaseClockBuffer();
    const HDC hWindowDC = GetDC(m_hOwner);
    if (hWindowDC == nullptr) return;
    m_hClockDC = CreateCompatibleDC(hWindowDC);
    m_hClockBitmap = CreateCompatibleBitmap(hWindowDC, GPS_PLACE.nWidth, GPS_PLACE.nHeight);
    m_hClockOldBitmap = SelectObject(m_hClockDC, m_hClockBitmap);
    m_hClockBackDC = CreateCompatibleDC(hWindowDC);
    m_hClockBackBitmap = CreateCompatibleBitmap(hWindowDC, GPS_PLACE.nWidth, GPS_PLACE.nHeight);
    m_hClockBackOldBitmap = SelectObject(m_hClockBackDC, m_hClockBackBitmap);
    ReleaseDC(m_hOwner, hWindowDC);
}

// Puts each DC's original bitmap back before deleting the DC and its bitmap. It then nulls all
// handles, so a repeated call, or the call from CreateClockBuffer, does nothing more.
void HomeView::ReleaseClockBuffer()
{
    const struct {
        HDC* phDC;
        HBITMAP* phBitmap;
        HGDIOBJ* phOld;
    } buffers[] = {{&m_hClockDC, &m_hClockBitmap, &m_hClockOldBitmap},
                   {&m_hClockBackDC, &m_hClockBackBitmap, &m_hClockBackOldBitmap}};
    for (const auto& buffer : buffers) {
        if (*buffer.phDC != nullptr) {
            SelectObject(*buffer.phDC, *buffer.phOld);
            DeleteDC(*buffer.phDC);
        }
        if (*buffer.phBitmap != nullptr) DeleteObject(*buffer.phBitmap);
        *buffer.phDC = nullptr;
        *buffer.phBitmap = nullptr;
        *buffer.phOld = nullptr;
    }
    // With the back buffer gone, the next tick must draw the GPS picture afresh.
    m_bClockBackSaved = false;
}

// Records which GPS state the copy shows, because a later state change makes it stale.
void HomeView::SaveClockBackground(HDC hDC)
{
    if (m_hClockBackDC == nullptr) return;
    BitBlt(m_hClockBackDC, 0, 0, GPS_PLACE.nWidth, GPS_PLACE.nHeight, hDC, GPS_PLACE.x, GPS_PLACE.y, SRCCOPY);
    m_bClockBackSaved = true;
    m_nClockBackGps = m_nGpsState;
}

// Composes background and texts off screen, then blits once, so the window never shows the area
// erased mid-update.
void HomeView::TickClock(HWND hWnd)
{
    if (m_hClockDC == nullptr) return;
    const HDC hWindowDC = GetDC(hWnd);
    if (hWindowDC == nullptr) return;
    ImageWidget* pGps = m_gpsPictures[m_nGpsState].get();
    if (pGps == nullptr) {
        ReleaseDC(hWnd, hWindowDC);
        return;
    }
    // What the last full paint had under the texts; before any paint, the
    // GPS picture alone.
    if (m_bClockBackSaved && m_nClockBackGps == m_nGpsState) {
        BitBlt(m_hClockDC, 0, 0, GPS_PLACE.nWidth, GPS_PLACE.nHeight, m_hClockBackDC, 0, 0, SRCCOPY);
    } else {
        pGps->DrawAtOrigin(m_hClockDC);
    }
    // Negative shifts move window coordinates into the buffer: DATE_RECT's left of 289 lands at
    // 289 minus GPS_PLACE.x.
    DrawClockTexts(m_hClockDC, -GPS_PLACE.x, -GPS_PLACE.y);
    BitBlt(hWindowDC, GPS_PLACE.x, GPS_PLACE.y, GPS_PLACE.nWidth, GPS_PLACE.nHeight, m_hClockDC, 0, 0, SRCCOPY);
    ReleaseDC(hWnd, hWindowDC);
}
