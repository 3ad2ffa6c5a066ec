// The modal message box: a dialog window drawn with the drawing layer,
// answered by touch, while every other window keeps receiving its messages.
#include <cstdlib>
#include <vector>

#include "platform/drawing.h"
#include "platform/host/x11_windows.h"
#include "platform/supervisor.h"

namespace {

// One answer button: its rectangle in box coordinates, which LayOutButtons fills in, the ID that
// MessageBox returns when the button is touched, and its label.
struct BoxButton {
    RECT rc;
    int nId;
    const WCHAR* pszLabel;
};

// Pixel layout of the box's interior; the box's own size and the button metrics come from the
// shared MESSAGE_BOX constants.
constexpr int CAPTION_HEIGHT = 40;
constexpr int ICON_SIZE = 48;
constexpr int PADDING = 20;

// Only MB_YESNO gets two buttons; any other value in the low four bits gets a single OK. The row
// is centred horizontally and sits MESSAGE_BOX_BUTTON_MARGIN above the bottom edge. Example: two
// buttons of width W with gap G span 2W+G, so the first button starts at (MESSAGE_BOX_WIDTH - 2W -
// G) / 2.
std::vector<BoxButton> LayOutButtons(UINT uType)
{
    std::vector<BoxButton> buttons;
    // The terminal speaks Korean: OK, Yes and No as its own dialogs label them.
    if ((uType & 0x0F) == MB_YESNO)
        buttons = {{{}, IDYES, u"예"}, {{}, IDNO, u"아니요"}};
    else
        buttons = {{{}, IDOK, u"확인"}};
    int n = static_cast<int>(buttons.size());
    int nTotal = n * MESSAGE_BOX_BUTTON_WIDTH + (n - 1) * MESSAGE_BOX_BUTTON_GAP;
    int x = (MESSAGE_BOX_WIDTH - nTotal) / 2;
    int y = MESSAGE_BOX_HEIGHT - MESSAGE_BOX_BUTTON_MARGIN - MESSAGE_BOX_BUTTON_HEIGHT;
    for (auto& b : buttons) {
        b.rc = RECT{x, y, x + MESSAGE_BOX_BUTTON_WIDTH, y + MESSAGE_BOX_BUTTON_HEIGHT};
        x += MESSAGE_BOX_BUTTON_WIDTH + MESSAGE_BOX_BUTTON_GAP;
    }
    return buttons;
}

void Fill(HDC hDC, RECT rc, COLORREF color)
{
    // A brush is created and deleted on each call, so no drawing object outlives the fill.
    HBRUSH hBrush = CreateSolidBrush(color);
    FillRect(hDC, &rc, hBrush);
    DeleteObject(hBrush);
}

void Frame(HDC hDC, RECT rc, COLORREF color)
{
    // Draws a 2-pixel border inside rc as four filled strips; the corners are painted twice.
    Fill(hDC, RECT{rc.left, rc.top, rc.right, rc.top + 2}, color);
    Fill(hDC, RECT{rc.left, rc.bottom - 2, rc.right, rc.bottom}, color);
    Fill(hDC, RECT{rc.left, rc.top, rc.left + 2, rc.bottom}, color);
    Fill(hDC, RECT{rc.right - 2, rc.top, rc.right, rc.bottom}, color);
}

void Text(HDC hDC, const WCHAR* pszText, RECT rc, COLORREF color, UINT uFormat)
{
    SetTextColor(hDC, color);
    // DT_NOPREFIX keeps an ampersand in the message visible instead of turning it into an
    // underline on the next character.
    DrawTextW(hDC, pszText, -1, &rc, uFormat | DT_NOPREFIX);
}

void DrawIcon(HDC hDC, UINT uType, RECT rc)
{
    const WCHAR* pszGlyph = nullptr;
    COLORREF color = 0;
    // The icon kind sits in bits 4 to 7. DrawBox reserves the icon column for any nonzero value
    // there, so an unknown value leaves that column blank.
    switch (uType & 0xF0) {
    case MB_ICONERROR:
        pszGlyph = u"X";
        color = RGB(0xC6, 0x28, 0x28);
        break;
    case MB_ICONQUESTION:
        pszGlyph = u"?";
        color = RGB(0x1E, 0x63, 0xB5);
        break;
    case MB_ICONEXCLAMATION:
        pszGlyph = u"!";
        color = RGB(0xF2, 0xA9, 0x00);
        break;
    case MB_ICONINFORMATION:
        pszGlyph = u"i";
        color = RGB(0x1E, 0x63, 0xB5);
        break;
    default:
        return;
    }
    Fill(hDC, rc, color);
    Text(hDC, pszGlyph, rc, RGB(0xFF, 0xFF, 0xFF), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// Paints the whole box into the window's surface once, before it is shown. The order is: white
// body, caption bar, border, optional icon, word-wrapped text, then the buttons. The text area
// ends 8 pixels above the button row so that wrapped lines stay clear of the buttons.
void DrawBox(HDC hDC, const WCHAR* pszText, const WCHAR* pszCaption, UINT uType, const std::vector<BoxButton>& buttons)
{
    LOGFONTW lf{};
    lf.lfHeight = 20;
    lf.lfWeight = FW_BOLD;
    lf.lfCharSet = HANGEUL_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    const char16_t szFace[] = u"NanumGothic";
    // The loop bound includes the terminating zero, so the face name arrives terminated.
    for (size_t i = 0; i < sizeof(szFace) / sizeof(szFace[0]); ++i) lf.lfFaceName[i] = szFace[i];
    HFONT hFont = CreateFontIndirectW(&lf);
    // If the font cannot be created, the surface's current font is used and nothing is restored
    // afterwards.
    HGDIOBJ hOld = hFont ? SelectObject(hDC, hFont) : nullptr;
    SetBkMode(hDC, TRANSPARENT);

    Fill(hDC, RECT{0, 0, MESSAGE_BOX_WIDTH, MESSAGE_BOX_HEIGHT}, RGB(0xFF, 0xFF, 0xFF));
    Fill(hDC, RECT{0, 0, MESSAGE_BOX_WIDTH, CAPTION_HEIGHT}, RGB(0x2B, 0x4C, 0x7E));
    Text(hDC, pszCaption ? pszCaption : u"", RECT{12, 0, MESSAGE_BOX_WIDTH - 12, CAPTION_HEIGHT}, RGB(0xFF, 0xFF, 0xFF),
         DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    Frame(hDC, RECT{0, 0, MESSAGE_BOX_WIDTH, MESSAGE_BOX_HEIGHT}, RGB(0x40, 0x40, 0x40));

    int nTextLeft = PADDING;
    if (uType & 0xF0) {
        RECT rcIcon{PADDING, CAPTION_HEIGHT + PADDING, PADDING + ICON_SIZE, CAPTION_HEIGHT + PADDING + ICON_SIZE};
        DrawIcon(hDC, uType, rcIcon);
        nTextLeft = rcIcon.right + PADDING;
    }
    int nTextBottom = MESSAGE_BOX_HEIGHT - MESSAGE_BOX_BUTTON_MARGIN - MESSAGE_BOX_BUTTON_HEIGHT - 8;
    Text(hDC, pszText ? pszText : u"",
         RECT{nTextLeft, CAPTION_HEIGHT + PADDING, MESSAGE_BOX_WIDTH - PADDING, nTextBottom}, RGB(0, 0, 0),
         DT_LEFT | DT_WORDBREAK);

    for (const auto& b : buttons) {
        Fill(hDC, b.rc, RGB(0xDD, 0xDD, 0xDD));
        Frame(hDC, b.rc, RGB(0x80, 0x80, 0x80));
        Text(hDC, b.pszLabel, b.rc, RGB(0, 0, 0), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    if (hFont) {
        // The old font is selected back before deletion, because a font still selected into a
        // device context must not be deleted.
        SelectObject(hDC, hOld);
        DeleteObject(hFont);
    }
}

// X key symbols of the keys that answer a box.
constexpr uint32_t KEYSYM_RETURN = 0xFF0D;
constexpr uint32_t KEYSYM_KP_ENTER = 0xFF8D;
constexpr uint32_t KEYSYM_ESCAPE = 0xFF1B;

uint32_t KeySym(xcb_connection_t* c, xcb_keycode_t keycode)
{
    // Asks the server for the keysyms of one keycode and takes the first, unshifted one; the
    // result is 0 when the server gives none. This costs one round trip per key press.
    auto* pMap = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, keycode, 1), nullptr);
    uint32_t sym = 0;
    if (pMap && xcb_get_keyboard_mapping_keysyms_length(pMap) > 0) sym = xcb_get_keyboard_mapping_keysyms(pMap)[0];
    std::free(pMap);
    return sym;
}

// Enter picks the first button (OK or Yes), Escape the cancelling one (No, or
// OK when it is the only one); 0 for any other key.
int KeyAnswer(uint32_t sym, UINT uType)
{
    const bool bYesNo = (uType & 0x0F) == MB_YESNO;
    if (sym == KEYSYM_RETURN || sym == KEYSYM_KP_ENTER) return bYesNo ? IDYES : IDOK;
    if (sym == KEYSYM_ESCAPE) return bYesNo ? IDNO : IDOK;
    return 0;
}

// The box takes the keyboard, so that Enter and Escape reach it.
void TakeKeyboard(xcb_connection_t* c, xcb_window_t box)
{
    // Replaces the window's whole event mask, so every event that the box's loop needs is listed
    // again, with key presses added.
    const uint32_t mask[] = {XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                             XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_KEY_PRESS};
    xcb_change_window_attributes(c, box, XCB_CW_EVENT_MASK, mask);
    // Refused while a window manager has not mapped the box yet: then the
    // keyboard follows the pointer as before.
    std::free(
        xcb_request_check(c, xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_POINTER_ROOT, box, XCB_CURRENT_TIME)));
}

} // namespace

// Creates a dialog window centred on the screen, paints it once, then runs a nested message loop.
// The loop ends when a button is touched, Enter or Escape is pressed, the box disappears, or a
// quit arrives. Messages for other windows are dispatched as usual, while clicks and keys on the
// box are consumed here. m_wndModal is saved and restored, so a box opened from inside another box
// nests.
int X11WindowSystem::MessageBox(HWND hOwner, const WCHAR* pszText, const WCHAR* pszCaption, UINT uType)
{
    xcb_screen_t* pScreen = m_pX->Screen();
    // On a screen smaller than the box, the offsets go negative and the box overhangs the top-left
    // corner.
    int x = (pScreen->width_in_pixels - MESSAGE_BOX_WIDTH) / 2;
    int y = (pScreen->height_in_pixels - MESSAGE_BOX_HEIGHT) / 2;
    auto pBox = std::make_unique<X11Window>();
    pBox->id = CreateXWindow(u"TavoMessageBox", pszCaption ? pszCaption : u"", x, y, MESSAGE_BOX_WIDTH,
                             MESSAGE_BOX_HEIGHT, true);
    pBox->nWidth = MESSAGE_BOX_WIDTH;
    pBox->nHeight = MESSAGE_BOX_HEIGHT;
    pBox->bModalBox = true;
    pBox->hSurface = CreateSurfaceDC(MESSAGE_BOX_WIDTH, MESSAGE_BOX_HEIGHT);
    std::vector<BoxButton> buttons = LayOutButtons(uType);
    DrawBox(pBox->hSurface, pszText, pszCaption, uType, buttons);
    xcb_window_t box = pBox->id;
    if (hOwner) {
        xcb_window_t owner = ToXid(hOwner);
        // WM_TRANSIENT_FOR ties the box to its owner, so a window manager keeps it above that
        // window.
        xcb_change_property(m_pX->Conn(), XCB_PROP_MODE_REPLACE, box, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                            &owner);
    }
    // The box joins m_windows before it is shown, so Own, ShowWindow and message dispatch treat it
    // as one of the program's windows.
    m_windows[box] = std::move(pBox);
    ShowWindow(ToHwnd(box), SW_SHOW);
    SetForegroundWindow(ToHwnd(box));
    TakeKeyboard(m_pX->Conn(), box);

    // Without a Yes or No, closing the box means the same as its only button.
    int nAnswer = (uType & 0x0F) == MB_YESNO ? IDNO : IDOK;
    // The outer modal window is restored after the loop, however the loop ends.
    xcb_window_t outerModal = m_wndModal;
    m_wndModal = box;
    for (;;) {
        // Ends with the default answer once the box is no longer among the program's own windows.
        if (!Own(ToHwnd(box))) break;
        MSG msg{};
        int nResult = GetMessage(&msg);
        // The box's loop stands in for the program's own while it waits, so it
        // keeps the service manager's watchdog fed (the clock ticks every second).
        supervisor::PingWatchdog();
        if (nResult == 0) {
            // The quit request belongs to the program's own loop: keep it.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // A failing GetMessage ends the wait with the default answer.
        if (nResult < 0) break;
        if (msg.hwnd == ToHwnd(box) && msg.message == WM_KEYDOWN) {
            // For these messages wParam carries the X keycode, which KeySym turns into a key
            // symbol.
            if (const int nKeyAnswer = KeyAnswer(KeySym(m_pX->Conn(), static_cast<xcb_keycode_t>(msg.wParam)), uType)) {
                nAnswer = nKeyAnswer;
                break;
            }
            // Any other key on the box is swallowed rather than dispatched.
            continue;
        }
        if (msg.hwnd == ToHwnd(box) && msg.message == WM_LBUTTONUP) {
            // Coordinates are the signed 16-bit halves of lParam, in the same box coordinates as
            // the button rectangles.
            POINT pt{static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
            bool bHit = false;
            for (const auto& b : buttons) {
                if (PtInRect(&b.rc, pt)) {
                    nAnswer = b.nId;
                    bHit = true;
                }
            }
            if (bHit) break;
            // A release outside every button is ignored, and the wait goes on.
            continue;
        }
        // Every other message, for the box or for any other window, is dispatched as the program's
        // own loop would dispatch it.
        DispatchMessage(msg);
    }
    m_wndModal = outerModal;
    // The box is destroyed only if it still exists; the answer is returned afterwards.
    if (X11Window* p = Own(ToHwnd(box))) DestroyOwnWindow(p);
    return nAnswer;
}
