/*
 * Builds and runs the launcher's home screen. Pictures and buttons come from fixed file tables and
 * the launcher settings, are painted double-buffered into the owner window, and owner messages are
 * routed to status changes and button handling. Create must come first: it allocates every child,
 * loads pictures from the settings' m_strNandFlash folder, and sets up one button per configured
 * launch item, a volume toggle and the call buttons, which start disabled. Status notifications
 * change the antenna level, GPS state, lamp index or call button visibility, then invalidate the
 * owner so Paint redraws. The volume step comes from the function given to SetVolumeStepSource,
 * else from the settings.
 */
#include "ui/home_view.h"

#include <algorithm>
#include <new>
#include <string_view>

#include "platform/window_system.h"
#include "settings/launcher_settings.h"

// Indexed by m_nGpsState, which UpdateStatus keeps at 0 or 1. Each path is appended to the
// settings folder in Create.
const char16_t* const GPS_PICTURE_FILES[GPS_PICTURES] = {
    u"\\TavoCall\\Launcher\\res\\Img\\la_clock_gpsoff.bmp",
    u"\\TavoCall\\Launcher\\res\\Img\\la_clock_gpson.bmp",
};
// One picture per lamp index; UpdateStatus accepts only indexes 0 to LAMP_COUNT-1.
const char16_t* const LAMP_PICTURE_FILES[LAMP_COUNT] = {
    u"\\TavoCall\\Launcher\\res\\Img\\la_indicator_blue.bmp",
    u"\\TavoCall\\Launcher\\res\\Img\\la_indicator_red.bmp",
    u"\\TavoCall\\Launcher\\res\\Img\\la_indicator_brown.bmp",
    u"\\TavoCall\\Launcher\\res\\Img\\la_indicator_green.bmp",
    u"\\TavoCall\\Launcher\\res\\Img\\la_indicator_blue2.bmp",
    u"\\TavoCall\\Launcher\\res\\Img\\la_indicator_gray.bmp",
};
// One picture per antenna level; UpdateStatus stores only levels inside this table.
const char16_t* const ANTENNA_PICTURE_FILES[ANTENNA_LEVELS] = {
    u"\\TavoCall\\Launcher\\res\\Img\\antenna_lv0.bmp", u"\\TavoCall\\Launcher\\res\\Img\\antenna_lv1.bmp",
    u"\\TavoCall\\Launcher\\res\\Img\\antenna_lv2.bmp", u"\\TavoCall\\Launcher\\res\\Img\\antenna_lv3.bmp",
    u"\\TavoCall\\Launcher\\res\\Img\\antenna_lv4.bmp", u"\\TavoCall\\Launcher\\res\\Img\\antenna_lv5.bmp",
    u"\\TavoCall\\Launcher\\res\\Img\\antenna_lv6.bmp",
};
// Each entry gives the normal face, the selected face and the number passed to SetCommand. All
// call buttons share CALL_PLACE.
const CallButtonSpec CALL_BUTTON_SPECS[CALL_BUTTONS] = {
    {u"\\TavoCall\\IMAGE\\ridecall_nor.jpg", u"\\TavoCall\\IMAGE\\ridecall_sel.jpg", 121},
    {u"\\TavoCall\\IMAGE\\infoview_small_but_nor.jpg", u"\\TavoCall\\IMAGE\\infoview_small_but_sel.jpg", 122},
    {u"\\TavoCall\\IMAGE\\req_turn_small_but_nor.jpg", u"\\TavoCall\\IMAGE\\req_turn_small_but_sel.jpg", 123},
};

namespace {

constexpr const char16_t* GINI_TITLE = u"Gini";
constexpr COLORREF NOTICE_COLOUR = RGB(255, 255, 255);
// The notice line: its box keeps this margin on each side of the text.
constexpr LONG NOTICE_MARGIN = 5;
// The notice box has a fixed vertical band, and its left edge depends on whether the turn call
// button is enabled.
constexpr LONG NOTICE_TOP = 358;
constexpr LONG NOTICE_BOTTOM = 398;
constexpr LONG NOTICE_LEFT_BESIDE_TURN = 283;
constexpr LONG NOTICE_LEFT = 116;
// The text rectangle keeps this width even when the black box grows or shrinks with the measured
// text.
constexpr LONG NOTICE_TEXT_WIDTH = 300;

// Optional source of the volume step; while it is null, PaintElements reads the step from the
// settings.
VolumeStepFn g_pfnVolumeStep = nullptr;

// Allocates with nothrow, so running out of memory gives false instead of an exception; reset
// releases any previous child.
template <typename T> bool Allocate(std::unique_ptr<T>& pChild)
{
    pChild.reset(new (std::nothrow) T);
    return pChild != nullptr;
}

// The folder and the tail are simply concatenated, so every tail in the tables begins with a
// backslash.
void LoadPicture(ImageWidget& image, const std::u16string& strFolder, const char16_t* pszTail, const Place& place)
{
    image.LoadFile(IMAGE_TYPE_AUTO, strFolder + pszTail);
    image.SetRect(place.x, place.y, place.nWidth, place.nHeight);
    image.SetVisible(true);
}

// Returns false for a missing child so that PaintElements can stop.
bool DrawChild(const std::unique_ptr<ImageWidget>& pImage, HDC hDC)
{
    if (pImage == nullptr) return false;
    pImage->Draw(hDC);
    return true;
}

bool PaintChild(const std::unique_ptr<ImageButton>& pButton, HDC hDC)
{
    if (pButton == nullptr) return false;
    pButton->Paint(hDC);
    return true;
}

} // namespace

// Passing null makes the settings the volume source again.
void SetVolumeStepSource(VolumeStepFn pfnSource) { g_pfnVolumeStep = pfnSource; }

// The copy takes at most LF_FACESIZE-1 units and the struct starts zeroed, so the face name always
// ends in a NUL.
LOGFONTW MakeScreenFont(LONG nHeight, LONG nWeight, BYTE nCharSet)
{
    LOGFONTW font{};
    font.lfHeight = nHeight;
    font.lfWeight = nWeight;
    font.lfCharSet = nCharSet;
    font.lfQuality = ANTIALIASED_QUALITY;
    const std::u16string strFace = u"나눔고딕";
    strFace.copy(font.lfFaceName, LF_FACESIZE - 1);
    return font;
}

HomeView::HomeView()
{
    // The volume font is kept as a description and created anew on each paint. The other three
    // fonts and the brush are created once here and deleted in the destructor.
    m_volumeFont = MakeScreenFont(30, FW_BOLD, 130);
    const LOGFONTW date = MakeScreenFont(24, FW_BOLD, DEFAULT_CHARSET);
    const LOGFONTW notice = MakeScreenFont(26, FW_BOLD, DEFAULT_CHARSET);
    const LOGFONTW time = MakeScreenFont(34, FW_BOLD, DEFAULT_CHARSET);
    m_hDateFont = CreateFontIndirectW(&date);
    m_hNoticeFont = CreateFontIndirectW(&notice);
    m_hTimeFont = CreateFontIndirectW(&time);
    m_hNoticeBrush = CreateSolidBrush(RGB(0, 0, 0));
}

// Children go first, then the GDI objects; handles whose creation failed are null and are skipped.
HomeView::~HomeView()
{
    DestroyChildren();
    for (HGDIOBJ hObject : {m_hDateFont, m_hNoticeFont, m_hTimeFont, m_hNoticeBrush}) {
        if (hObject != nullptr) DeleteObject(hObject);
    }
}

// DestroyChildren first makes a repeated call start clean. A failure returns false and keeps the
// children allocated so far. The window argument is not used.
bool HomeView::CreateChildren(HWND)
{
    DestroyChildren();
    if (!Allocate(m_pBackground) || !Allocate(m_pLogo)) return false;
    for (auto& pAntenna : m_antennas) {
        if (!Allocate(pAntenna)) return false;
    }
    for (auto& pLamp : m_lamps) {
        if (!Allocate(pLamp)) return false;
    }
    for (auto& pGps : m_gpsPictures) {
        if (!Allocate(pGps)) return false;
    }
    for (auto& pCall : m_calls) {
        if (!Allocate(pCall)) return false;
    }
    const LauncherSettings* pSettings = LauncherSettings::GetInstance();
    // The item button count follows m_nItems, and is zero when the settings are missing or the
    // count is not positive.
    const int nItems = pSettings != nullptr && pSettings->m_nItems > 0 ? pSettings->m_nItems : 0;
    for (int i = 0; i < nItems; ++i) {
        std::unique_ptr<ImageButton> pButton;
        if (!Allocate(pButton)) return false;
        m_items.push_back(std::move(pButton));
    }
    // The volume button is allocated last, so true here means every allocation succeeded.
    return Allocate(m_pVolume);
}

void HomeView::DestroyChildren()
{
    m_pBackground.reset();
    m_pLogo.reset();
    for (auto& pAntenna : m_antennas) pAntenna.reset();
    for (auto& pLamp : m_lamps) pLamp.reset();
    for (auto& pGps : m_gpsPictures) pGps.reset();
    m_items.clear();
    m_pVolume.reset();
    for (auto& pCall : m_calls) pCall.reset();
    // Also frees the buffer from CreateClockBuffer, both when Create runs again and on
    // destruction.
    ReleaseClockBuffer();
}

bool HomeView::Create(HWND hOwner)
{
    // m_hOwner is set only once every child exists.
    if (!CreateChildren(hOwner)) return false;
    m_hOwner = hOwner;
    LauncherSettings* pSettings = LauncherSettings::GetInstance();
    const std::u16string strFolder = pSettings != nullptr ? pSettings->m_strNandFlash : u"";
    LoadPicture(*m_pBackground, strFolder, HOME_BACKGROUND_FILE, BACKGROUND_PLACE);
    LoadPicture(*m_pLogo, strFolder, HOME_LOGO_FILE, LOGO_PLACE);
    for (int i = 0; i < GPS_PICTURES; ++i) LoadPicture(*m_gpsPictures[i], strFolder, GPS_PICTURE_FILES[i], GPS_PLACE);
    for (int i = 0; i < LAMP_COUNT; ++i) LoadPicture(*m_lamps[i], strFolder, LAMP_PICTURE_FILES[i], LAMP_PLACE);
    for (int i = 0; i < ANTENNA_LEVELS; ++i) {
        LoadPicture(*m_antennas[i], strFolder, ANTENNA_PICTURE_FILES[i], ANTENNA_PLACE);
    }
    // Without launch items, Create fails after the pictures are loaded, leaving the item, volume
    // and call buttons not set up.
    if (pSettings == nullptr || pSettings->m_pItems == nullptr) return false;

    // ItemCount guards against the settings listing more items than CreateChildren made buttons
    // for; e.g. m_nItems 5 with 3 buttons sets up 3.
    for (size_t i = 0; i < ItemCount(*pSettings); ++i) {
        const LaunchItem& item = pSettings->m_pItems[i];
        ImageButton& button = *m_items[i];
        // A disabled entry becomes an inactive button, yet every item button is enabled below.
        // Each button's command is its index into m_pItems.
        button.Setup(hOwner, item.enable != 0 ? BUTTON_KIND_PUSH : BUTTON_KIND_INACTIVE, item.respath1, item.respath2,
                     item.respath3);
        button.SetRect(item.x, item.y, item.w, item.h);
        button.SetCommand(static_cast<std::int32_t>(i));
        button.SetEnabled(true);
    }
    m_pVolume->Setup(hOwner, BUTTON_KIND_TOGGLE, strFolder + VOLUME_NORMAL_FILE, strFolder + VOLUME_MUTE_FILE, u"");
    m_pVolume->SetRect(VOLUME_PLACE.x, VOLUME_PLACE.y, VOLUME_PLACE.nWidth, VOLUME_PLACE.nHeight);
    m_pVolume->SetCommand(ACTION_MUTE_TOGGLE);
    m_pVolume->SetEnabled(true);
    for (int i = 0; i < CALL_BUTTONS; ++i) {
        ImageButton& button = *m_calls[i];
        button.Setup(hOwner, BUTTON_KIND_PUSH, strFolder + CALL_BUTTON_SPECS[i].pszNormal,
                     strFolder + CALL_BUTTON_SPECS[i].pszSelected, u"");
        button.SetRect(CALL_PLACE.x, CALL_PLACE.y, CALL_PLACE.nWidth, CALL_PLACE.nHeight);
        button.SetCommand(CALL_BUTTON_SPECS[i].nCommand);
        // Call buttons start disabled until a VIEW_CALL_SHOW notification enables them.
        button.SetEnabled(false);
    }
    CreateClockBuffer();
    // Sent synchronously, so the owner handles the invalidation of m_rc before Create returns.
    SendMessageW(m_hOwner, WM_USER_VIEW_NOTIFY, VIEW_INVALIDATE, reinterpret_cast<LPARAM>(&m_rc));
    return true;
}

ImageButton* HomeView::CallButton(int nIndex) const
{
    return nIndex >= 0 && nIndex < CALL_BUTTONS ? m_calls[nIndex].get() : nullptr;
}

ImageButton* HomeView::ItemButton(int nIndex) const
{
    return nIndex >= 0 && static_cast<size_t>(nIndex) < m_items.size() ? m_items[nIndex].get() : nullptr;
}

// The items that have both a configuration entry and a button.
size_t HomeView::ItemCount(const LauncherSettings& settings) const
{
    // A negative m_nItems counts as zero.
    const size_t nConfigured = settings.m_nItems > 0 ? static_cast<size_t>(settings.m_nItems) : 0;
    return std::min(nConfigured, m_items.size());
}

// Draws into an off-screen bitmap the size of the view, and copies it to the view's place on hDC
// only when every element painted, so no partial frame ever shows.
bool HomeView::Paint(HDC hDC)
{
    if (!IsEnabled()) return false;
    const HDC hMemDC = CreateCompatibleDC(hDC);
    const HBITMAP hBitmap = CreateCompatibleBitmap(hDC, Width(), Height());
    const HGDIOBJ hOldBitmap = SelectObject(hMemDC, hBitmap);
    // The old bitmap and font are saved so they can be selected back before the bitmap and volume
    // font are deleted.
    const HGDIOBJ hOldFont = SelectObject(hMemDC, GetStockObject(SYSTEM_FONT));
    HFONT hVolumeFont = nullptr;
    const bool bDrawn = PaintElements(hMemDC, &hVolumeFont);
    if (bDrawn) BitBlt(hDC, Left(), Top(), Width(), Height(), hMemDC, 0, 0, SRCCOPY);
    SelectObject(hMemDC, hOldFont);
    SelectObject(hMemDC, hOldBitmap);
    // Deleted only after the stock font is selected back, so the font is no longer in the DC when
    // it goes.
    if (hVolumeFont != nullptr) DeleteObject(hVolumeFont);
    DeleteObject(hBitmap);
    DeleteDC(hMemDC);
    return bDrawn;
}

// Everything at window coordinates into the buffer, in the screen's order;
// a missing child stops the paint.
bool HomeView::PaintElements(HDC hDC, HFONT* phVolumeFont)
{
    if (!DrawChild(m_pBackground, hDC) || !DrawChild(m_pLogo, hDC)) return false;
    if (!PaintStatusPictures(hDC)) return false;
    for (const auto& pItem : m_items) {
        if (!PaintChild(pItem, hDC)) return false;
    }
    if (m_pVolume == nullptr) return false;
    LauncherSettings* pSettings = LauncherSettings::GetInstance();
    // The installed function comes first, then the settings, and the step is 0 when neither
    // exists.
    int nStep = 0;
    if (g_pfnVolumeStep != nullptr) {
        nStep = g_pfnVolumeStep();
    } else if (pSettings != nullptr) {
        nStep = pSettings->GetVolume();
    }
    // A step of 0 shows the selected face, which Create loaded from VOLUME_MUTE_FILE.
    m_pVolume->SetFace(nStep == 0 ? BUTTON_FACE_SELECTED : BUTTON_FACE_NORMAL);
    m_pVolume->Paint(hDC);
    *phVolumeFont = CreateFontIndirectW(&m_volumeFont);
    SelectObject(hDC, *phVolumeFont);
    SetBkMode(hDC, TRANSPARENT);
    const std::string strDigits = std::to_string(nStep);
    // Widens the ASCII digits one by one: a step of 12 gives u"12".
    const std::u16string strStep(strDigits.begin(), strDigits.end());
    for (const auto& pCall : m_calls) {
        if (!PaintChild(pCall, hDC)) return false;
    }
    PaintVolumeStepAndClock(hDC, *phVolumeFont, strStep);
    // The notice is drawn last, so it sits on top of the buttons.
    PaintNotice(hDC);
    return true;
}

void HomeView::PaintNotice(HDC hDC)
{
    SetTextColor(hDC, NOTICE_COLOUR);
    SelectObject(hDC, m_hNoticeFont);
    const LauncherSettings* pSettings = LauncherSettings::GetInstance();
    // Text colour and font are selected even when there is no notice to draw.
    if (pSettings == nullptr || pSettings->m_strNotice.empty()) return;
    const std::u16string& strNotice = pSettings->m_strNotice;
    const int cch = static_cast<int>(strNotice.size());
    SIZE size{};
    // Measures the whole notice to size the black box. Text 200 pixels wide at left 116 gives a
    // box from 116 to 326.
    GetTextExtentExPointW(hDC, strNotice.c_str(), cch, 0, nullptr, nullptr, &size);
    // While the turn call button is enabled, the notice starts further right so the two don't
    // overlap.
    const bool bBesideTurn = m_calls[CALL_BUTTON_TURN] != nullptr && m_calls[CALL_BUTTON_TURN]->IsEnabled();
    const LONG nLeft = bBesideTurn ? NOTICE_LEFT_BESIDE_TURN : NOTICE_LEFT;
    const RECT rcBox{nLeft, NOTICE_TOP, nLeft + size.cx + 2 * NOTICE_MARGIN, NOTICE_BOTTOM};
    RECT rcText{nLeft + NOTICE_MARGIN, NOTICE_TOP, nLeft + NOTICE_MARGIN + NOTICE_TEXT_WIDTH, NOTICE_BOTTOM};
    FillRect(hDC, &rcBox, m_hNoticeBrush);
    DrawTextW(hDC, strNotice.c_str(), cch, &rcText, TEXT_LEFT_LINE);
}

bool HomeView::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // A disabled view handles nothing. Otherwise every message reaches the buttons after any
    // status update, and true is returned.
    if (!IsEnabled()) return false;
    // Status updates are keyed on wParam alone, whatever uMsg is.
    switch (wParam) {
    case VIEW_ANTENNA_LEVEL:
    case VIEW_GPS_STATE:
    case VIEW_LAMP_INDEX:
    case VIEW_CALL_SHOW:
    case VIEW_CALL_HIDE:
        UpdateStatus(wParam, lParam);
        // The whole owner window is invalidated and erased so Paint shows the new status.
        InvalidateRect(m_hOwner, nullptr, TRUE);
        break;
    default:
        break;
    }
    PassToButtons(uMsg, wParam, lParam);
    return true;
}

void HomeView::UpdateStatus(WPARAM wParam, LPARAM lParam)
{
    switch (wParam) {
    case VIEW_ANTENNA_LEVEL:
        // Only the seven pictures exist; another level (no part of the
        // launcher sends one) is ignored like an unknown lamp.
        if (lParam >= 0 && lParam < ANTENNA_LEVELS) m_nAntennaLevel = static_cast<std::int32_t>(lParam);
        break;
    case VIEW_GPS_STATE:
        // Any value other than 1 counts as off.
        m_nGpsState = lParam == 1 ? 1 : 0;
        break;
    case VIEW_LAMP_INDEX:
        if (lParam >= 0 && lParam < LAMP_COUNT) m_nLampIndex = static_cast<std::int32_t>(lParam);
        break;
    default:
        // Here wParam is VIEW_CALL_SHOW or VIEW_CALL_HIDE, and lParam picks the call button; an
        // index out of range is ignored.
        if (lParam < 0 || lParam >= CALL_BUTTONS || m_calls[lParam] == nullptr) break;
        ImageButton& button = *m_calls[lParam];
        const bool bShow = wParam == VIEW_CALL_SHOW;
        // SetEnabled is called only when the state actually changes.
        if (button.IsEnabled() != bShow) button.SetEnabled(bShow);
        break;
    }
}

// Order is item buttons, then volume, then call buttons. Null children are skipped, so this also
// works after a partial creation.
void HomeView::PassToButtons(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    for (const auto& pItem : m_items) {
        if (pItem != nullptr) pItem->HandleMessage(uMsg, wParam, lParam);
    }
    if (m_pVolume != nullptr) m_pVolume->HandleMessage(uMsg, wParam, lParam);
    for (const auto& pCall : m_calls) {
        if (pCall != nullptr) pCall->HandleMessage(uMsg, wParam, lParam);
    }
}

// Resets only the first item button whose configured title equals GINI_TITLE; later matches are
// left alone.
void HomeView::EnableGiniButton()
{
    const LauncherSettings* pSettings = LauncherSettings::GetInstance();
    if (pSettings == nullptr || pSettings->m_pItems == nullptr) return;
    for (size_t i = 0; i < ItemCount(*pSettings); ++i) {
        // The title is read up to its NUL and must match exactly, including case.
        if (std::u16string_view(pSettings->m_pItems[i].title) != GINI_TITLE) continue;
        if (m_items[i] != nullptr) m_items[i]->Reset();
        return;
    }
}
