#include "tools/tavo-peer/demo.h"

#include "control/commands.h"
#include "platform/drawing.h"
#include "platform/text.h"
#include "platform/window_system.h"

namespace {

bool g_bDemo = false;
std::u16string g_strName;
bool g_bPressed = false;

void Fill(HDC hDC, const RECT& rc, COLORREF color)
{
    HBRUSH hBrush = CreateSolidBrush(color);
    FillRect(hDC, &rc, hBrush);
    DeleteObject(hBrush);
}

HFONT MakeFont(LONG lHeight)
{
    LOGFONTW lf{};
    lf.lfHeight = lHeight;
    lf.lfWeight = FW_BOLD;
    lf.lfCharSet = HANGEUL_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    const char16_t szFace[] = u"NanumGothic";
    // The loop copies the terminating zero too; the rest of lfFaceName is already zero from lf{}.
    for (size_t i = 0; i < sizeof szFace / sizeof szFace[0]; ++i) lf.lfFaceName[i] = szFace[i];
    return CreateFontIndirectW(&lf);
}

void DrawCentred(HDC hDC, const std::u16string& strText, RECT rc, LONG lHeight, COLORREF color)
{
    HFONT hFont = MakeFont(lHeight);
    // If the font cannot be made, the text is still drawn, in the DC's current font.
    HGDIOBJ hOld = hFont ? SelectObject(hDC, hFont) : nullptr;
    SetBkMode(hDC, TRANSPARENT);
    SetTextColor(hDC, color);
    DrawTextW(hDC, strText.c_str(), -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (hFont) {
        SelectObject(hDC, hOld);
        DeleteObject(hFont);
    }
}

void Paint(HWND hWnd)
{
    PAINTSTRUCT ps{};
    HDC hDC = BeginPaint(hWnd, &ps);
    Fill(hDC, RECT{0, 0, DEMO_WIDTH, DEMO_HEIGHT}, RGB(0x1B, 0x26, 0x33));
    DrawCentred(hDC, g_strName, RECT{0, 60, DEMO_WIDTH, 200}, 64, RGB(0xFF, 0xFF, 0xFF));
    DrawCentred(hDC, u"데모 프로그램", RECT{0, 200, DEMO_WIDTH, 260}, 26, RGB(0xA0, 0xB0, 0xC0));
    Fill(hDC, DEMO_HOME_BUTTON, g_bPressed ? RGB(0xC0, 0x60, 0x00) : RGB(0xF2, 0x8C, 0x28));
    DrawCentred(hDC, u"홈", DEMO_HOME_BUTTON, 56, RGB(0xFF, 0xFF, 0xFF));
    EndPaint(hWnd, &ps);
}

bool OnButton(LPARAM lParam)
{
    // Coordinates are sign-extended from 16 bits, so a point left of or above the window gives a
    // negative value rather than a large one, and it falls outside the button.
    const POINT pt{static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(lParam))),
                   static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(lParam)))};
    return PtInRect(&DEMO_HOME_BUTTON, pt) != 0;
}

void SetPressed(HWND hWnd, bool bPressed)
{
    // Repaints only the button rectangle, and only when the state changes.
    if (g_bPressed == bPressed) return;
    g_bPressed = bPressed;
    InvalidateRect(hWnd, &DEMO_HOME_BUTTON, FALSE);
}

// What a real peer does when the driver leaves it: the launcher comes to the
// front again.
void GoHome()
{
    if (HWND hLauncher = FindWindowW(u"LAUNCHER", u"Launcher"))
        PostMessageW(hLauncher, WM_USER_COMMAND, CMD_FORE_LAUNCHER, 0);
}

} // namespace

void EnableDemo(const std::string& strTitle)
{
    g_bDemo = true;
    g_strName = Utf8ToWide(strTitle);
}

bool IsDemo() { return g_bDemo; }

bool DemoHandleMessage(HWND hWnd, UINT uMsg, WPARAM, LPARAM lParam, LRESULT* pResult)
{
    if (!g_bDemo) return false;
    *pResult = 0;
    switch (uMsg) {
    case WM_PAINT:
        Paint(hWnd);
        return true;
    // Claimed but left undone: Paint fills the full 800x480 demo area itself.
    case WM_ERASEBKGND:
        return true;
    case WM_LBUTTONDOWN:
        SetPressed(hWnd, OnButton(lParam));
        return true;
    case WM_LBUTTONUP: {
        // A click needs both the press and the release inside the button. Releasing outside clears
        // the pressed look without going home.
        const bool bClick = g_bPressed && OnButton(lParam);
        SetPressed(hWnd, false);
        if (bClick) GoHome();
        return true;
    }
    default:
        return false;
    }
}
