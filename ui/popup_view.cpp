/*
 * Shows a message with an icon and up to two push buttons, OK and No, loaded under the settings'
 * flash root. Create starts both buttons disabled. HandleMessage takes the text through
 * VIEW_POPUP_TEXT and a layout code through VIEW_POPUP_LAYOUT, which places and enables the
 * buttons. Paint draws the pictures, the buttons and the word-wrapped text.
 */
#include "ui/popup_view.h"

#include <new>

#include "platform/window_system.h"
#include "settings/launcher_settings.h"
#include "ui/home_view.h"

namespace {

constexpr COLORREF POPUP_TEXT_COLOUR = RGB(255, 255, 255);

struct Layout {
    Place ok;
    bool bOk;
    Place no;
    bool bNo;
};

constexpr Place NOWHERE = {0, 0, 0, 0};
// Here 313 + 174 / 2 = 400, so the lone OK button centres on x = 400. The pair below spans 177 to
// 351 and 449 to 623, which centres them on the same point.
constexpr Layout LAYOUT_OK = {{313, 305, 174, 75}, true, NOWHERE, false};
constexpr Layout LAYOUT_OK_NO = {{177, 305, 174, 75}, true, {449, 305, 174, 75}, true};
// Any other layout shows neither button: the popup cannot be closed by touch
// until a known layout arrives.
constexpr Layout LAYOUT_NONE = {NOWHERE, false, NOWHERE, false};

template <typename T> bool Allocate(std::unique_ptr<T>& pChild)
{
    pChild.reset(new (std::nothrow) T);
    return pChild != nullptr;
}

} // namespace

PopupView::PopupView() { m_textFont = MakeScreenFont(33, FW_NORMAL, 130); }

PopupView::~PopupView() { DestroyChildren(); }

bool PopupView::CreateChildren(HWND)
{
    // Evaluation short-circuits, so after the first failure the later children stay null, which
    // Paint and HandleMessage check for.
    return Allocate(m_pBackground) && Allocate(m_pIcon) && Allocate(m_pOk) && Allocate(m_pNo);
}

void PopupView::DestroyChildren()
{
    m_pBackground.reset();
    m_pIcon.reset();
    m_pOk.reset();
    m_pNo.reset();
}

bool PopupView::Create(HWND hOwner)
{
    if (!CreateChildren(hOwner)) return false;
    m_hOwner = hOwner;
    const LauncherSettings* pSettings = LauncherSettings::GetInstance();
    // Without a settings instance, the file tails are used alone, with no root.
    const std::u16string strRoot = pSettings != nullptr ? pSettings->m_strNandFlash : u"";
    m_pBackground->LoadFile(IMAGE_TYPE_AUTO, strRoot + POPUP_BACKGROUND_FILE);
    m_pBackground->SetRect(POPUP_VIEW_PLACE.x, POPUP_VIEW_PLACE.y, POPUP_VIEW_PLACE.nWidth, POPUP_VIEW_PLACE.nHeight);
    m_pBackground->SetVisible(true);
    m_pIcon->LoadFile(IMAGE_TYPE_AUTO, strRoot + POPUP_ICON_FILE);
    m_pIcon->SetRect(POPUP_ICON_PLACE.x, POPUP_ICON_PLACE.y, POPUP_ICON_PLACE.nWidth, POPUP_ICON_PLACE.nHeight);
    m_pIcon->SetVisible(true);
    // The disabled face is given the bare root, which names no picture.
    m_pOk->Setup(hOwner, BUTTON_KIND_PUSH, strRoot + POPUP_OK_NORMAL_FILE, strRoot + POPUP_OK_SELECTED_FILE, strRoot);
    m_pOk->SetCommand(ACTION_POPUP_OK);
    // Both buttons stay disabled until ApplyLayout receives a known layout.
    m_pOk->SetEnabled(false);
    m_pNo->Setup(hOwner, BUTTON_KIND_PUSH, strRoot + POPUP_NO_NORMAL_FILE, strRoot + POPUP_NO_SELECTED_FILE, strRoot);
    m_pNo->SetCommand(ACTION_POPUP_NO);
    m_pNo->SetEnabled(false);
    // SendMessageW is synchronous, so the owner has handled the invalidation before Create
    // returns.
    SendMessageW(m_hOwner, WM_USER_VIEW_NOTIFY, VIEW_INVALIDATE, reinterpret_cast<LPARAM>(&m_rc));
    return true;
}

bool PopupView::Paint(HDC hDC)
{
    if (!IsEnabled()) return false;
    // The text is drawn only when all four children exist. The first missing child ends the paint
    // with false.
    if (m_pBackground == nullptr) return false;
    m_pBackground->Draw(hDC);
    if (m_pIcon == nullptr) return false;
    m_pIcon->Draw(hDC);
    if (m_pOk == nullptr) return false;
    m_pOk->Paint(hDC);
    if (m_pNo == nullptr) return false;
    m_pNo->Paint(hDC);
    // The font is built and deleted on each paint. The old font is selected back first, so the DC
    // never holds a deleted font.
    const HFONT hFont = CreateFontIndirectW(&m_textFont);
    const HGDIOBJ hOldFont = SelectObject(hDC, hFont);
    SetTextColor(hDC, POPUP_TEXT_COLOUR);
    SetBkMode(hDC, TRANSPARENT);
    RECT rc = POPUP_TEXT_RECT;
    DrawTextW(hDC, m_strText.c_str(), static_cast<int>(m_strText.size()), &rc, DT_WORDBREAK);
    SelectObject(hDC, hOldFont);
    DeleteObject(hFont);
    return true;
}

void PopupView::ApplyLayout(LPARAM lLayout)
{
    const Layout& layout =
        lLayout == POPUP_LAYOUT_OK ? LAYOUT_OK : (lLayout == POPUP_LAYOUT_OK_NO ? LAYOUT_OK_NO : LAYOUT_NONE);
    // LAYOUT_NONE moves both buttons to an empty rectangle and disables them.
    if (m_pOk != nullptr) m_pOk->SetRect(layout.ok.x, layout.ok.y, layout.ok.nWidth, layout.ok.nHeight);
    if (m_pNo != nullptr) m_pNo->SetRect(layout.no.x, layout.no.y, layout.no.nWidth, layout.no.nHeight);
    if (m_pOk != nullptr) m_pOk->SetEnabled(layout.bOk);
    if (m_pNo != nullptr) m_pNo->SetEnabled(layout.bNo);
}

bool PopupView::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (!IsEnabled()) return false;
    if (wParam == VIEW_POPUP_TEXT) {
        const WCHAR* pszText = reinterpret_cast<const WCHAR*>(lParam);
        // A null pointer clears the text. The text is copied into m_strText, and this message is
        // not passed on to the buttons.
        m_strText = pszText != nullptr ? pszText : u"";
        SendMessageW(m_hOwner, WM_USER_VIEW_NOTIFY, VIEW_INVALIDATE, 0);
        return true;
    }
    if (wParam == VIEW_POPUP_LAYOUT) ApplyLayout(lParam);
    if (m_pOk != nullptr) m_pOk->HandleMessage(uMsg, wParam, lParam);
    if (m_pNo != nullptr) m_pNo->HandleMessage(uMsg, wParam, lParam);
    // While enabled, the popup reports every message as handled.
    return true;
}
