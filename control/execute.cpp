// Execute: launch items and the fixed actions of the home screen, the popup
// and the window procedure.
#include <vector>

#include "control/control.h"
#include "control/item_fields.h"
#include "platform/window_system.h"
#include "settings/launcher_settings.h"

// Starts TRUE. StartCallProgram clears it after its first start attempt, whether or not that
// attempt succeeds.
BOOL g_bCallStartPending = TRUE;

namespace {

// Only these three titles are subject to the lock. A null result means the lock file is not
// consulted at all.
const char16_t* LockNoticeFor(std::u16string_view strTitle)
{
    if (strTitle == ITEM_TITLE_ENNAVI) return NOTICE_ENNAVI_LOCKED;
    if (strTitle == ITEM_TITLE_DMB) return NOTICE_DMB_LOCKED;
    if (strTitle == ITEM_TITLE_GINI) return NOTICE_GINI_LOCKED;
    return nullptr;
}

} // namespace

// Always returns 0. Codes 0 to 100 are item indexes, and an index past the item count is dropped
// in ActivateLaunchItem. For example, -1 becomes 0xFFFFFFFF, falls into the switch, matches no
// case and is ignored.
int ProgramController::Execute(int nCode)
{
    if (m_hWnd == nullptr) return 0;
    // Compared unsigned: a negative code counts as a large one.
    const UINT nUnsigned = static_cast<UINT>(nCode);
    if (nUnsigned <= LAST_LAUNCH_INDEX) {
        ActivateLaunchItem(nUnsigned);
        return 0;
    }
    switch (nCode) {
    case ACTION_MUTE_TOGGLE:
        ToggleMute();
        break;
    case ACTION_CALL_PROGRAM:
        StartCallProgram();
        break;
    case ACTION_EXIT_TO_DESKTOP:
        ExitToDesktop();
        break;
    case ACTION_POPUP_OK:
    case ACTION_POPUP_NO:
        // OK and No both post the same close request for the popup view.
        PostMessageW(m_hWnd, WM_USER_VIEW_NOTIFY, VIEW_CLOSE, VIEW_ID_POPUP);
        break;
    case ACTION_CALL_RIDE:
        SendToCallProgram(WM_CALL_COMMAND, 24, 1);
        break;
    case ACTION_CALL_INFO:
        SendToCallProgram(WM_CALL_COMMAND, 2, 10);
        break;
    case ACTION_CALL_TURN:
        SendToCallProgram(WM_CALL_REQUEST, 3, 0);
        break;
    default:
        break;
    }
    return 0;
}

// A "message" item posts its message to the window titled exetitle, or shows the item's error when
// none exists. An "execute" item raises its running window or starts its program. Any other action
// does nothing.
void ProgramController::ActivateLaunchItem(UINT nIndex)
{
    LauncherSettings* pSettings = LauncherSettings::GetInstance();
    if (pSettings == nullptr || pSettings->m_pItems == nullptr || pSettings->m_nItems < 0 ||
        nIndex >= static_cast<UINT>(pSettings->m_nItems)) {
        return;
    }
    const LaunchItem& item = pSettings->m_pItems[nIndex];
    const std::u16string_view strAction = FieldText(item.action);
    const std::u16string_view strTitle = FieldText(item.title);
    // Copied into a string so that c_str() is terminated, which the field view need not be.
    const std::u16string strExeTitle = FieldString(item.exetitle);

    if (strAction == ITEM_ACTION_MESSAGE) {
        if (HWND hProgram = FindWindowW(nullptr, strExeTitle.c_str())) {
            PostItemMessage(hProgram, item);
        } else {
            ShowItemError(item);
        }
        return;
    }
    if (strAction != ITEM_ACTION_EXECUTE) return;

    if (HWND hProgram = FindWindowW(nullptr, strExeTitle.c_str())) {
        if (strTitle == ITEM_TITLE_DMB) {
            // The DMB window is found by the settings, separately from hProgram, and gets its
            // redraw before the program comes forward.
            if (HWND hDmb = pSettings->FindDmbWindow()) SendNotifyMessageW(hDmb, WM_USER_LCD_REDRAW, 0, 0);
        }
        SetForegroundWindow(hProgram);
        // Running enNavi and DMB programs also get the item's message. Other programs are only
        // raised.
        if (strTitle == ITEM_TITLE_ENNAVI || strTitle == ITEM_TITLE_DMB) PostItemMessage(hProgram, item);
        ShowWindow(hProgram, SW_SHOW);
        return;
    }
    RunItemProgram(item);
}

void ProgramController::PostItemMessage(HWND hTarget, const LaunchItem& item)
{
    // The parameters travel as 32-bit values, as on the terminal.
    PostMessageW(hTarget, static_cast<UINT>(item.message), static_cast<WPARAM>(static_cast<DWORD>(item.wparam)),
                 static_cast<LPARAM>(item.lparam));
}

// The lock is checked only for the titles LockNoticeFor knows. A locked item shows its own notice
// and is not started, and a failed start shows the item's error text.
void ProgramController::RunItemProgram(const LaunchItem& item)
{
    if (const char16_t* pszLocked = LockNoticeFor(FieldText(item.title))) {
        if (IsLauncherLocked()) {
            ShowNoticeText(pszLocked);
            return;
        }
    }
    if (!StartProgram(FieldString(item.exepath), u"")) ShowItemError(item);
}

void ProgramController::ShowItemError(const LaunchItem& item)
{
    const std::u16string strError = FieldString(item.error);
    // Two bytes of room per character and the terminator.
    std::vector<char> text(strError.size() * 2 + 2, 0);
    // On a failed conversion the notice is shown empty rather than with partly written bytes.
    if (UnicodeToAnsi(strError.c_str(), text.data(), static_cast<int>(text.size())) == nullptr) text[0] = 0;
    ShowNotice(text.data());
}

void ProgramController::ShowNoticeText(const char16_t* pszNotice) { ShowNotice(NoticeText(pszNotice).c_str()); }

// Muting saves the current level as BakVol and sets the volume to 0. Unmuting restores BakVol, and
// the DMB player gets the new level either way. For example, level 7 becomes 0 and DMB gets 0; the
// next toggle sets 7 and DMB gets 7. A saved level of 0 keeps the volume at 0.
void ProgramController::ToggleMute()
{
    LauncherSettings* pSettings = LauncherSettings::GetInstance();
    if (pSettings == nullptr) return;
    const int nLevel = pSettings->GetVolume();
    LPARAM lDmbVolume = 0;
    if (nLevel != 0) {
        pSettings->SetBakVol(nLevel);
        pSettings->SetVolume(0);
    } else {
        const int nBakVol = pSettings->GetBakVol();
        pSettings->SetVolume(nBakVol);
        lDmbVolume = nBakVol;
    }
    if (HWND hDmb = pSettings->FindDmbWindow()) PostMessageW(hDmb, WM_USER_COMMAND, CMD_VOLUME_SET, lDmbVolume);
    NotifyVolume();
}

void ProgramController::StartCallProgram()
{
    LauncherSettings* pSettings = LauncherSettings::GetInstance();
    if (pSettings == nullptr) return;
    // A running call program is always brought forward; it is started only
    // once, so that a call program that keeps failing or closing is not
    // started again and again behind the driver's back.
    if (HWND hCall = pSettings->FindCallWindow()) {
        RaisePeer(hCall);
        return;
    }
    if (!g_bCallStartPending) return;
    const bool bStarted = StartProgram(pSettings->m_strCallPath, u"");
    // The flag is cleared before the result is checked, so a failed start is not retried later.
    g_bCallStartPending = FALSE;
    if (bStarted) {
        PostMessageW(m_hWnd, WM_USER_VIEW_NOTIFY, VIEW_CALL_STARTED, 0);
        return;
    }
    // On a failed start the launcher is raised first, so that the notice is seen over it.
    RaiseLauncher();
    ShowNoticeText(NOTICE_CALL_START_FAILED);
}

void ProgramController::SendToCallProgram(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    LauncherSettings* pSettings = LauncherSettings::GetInstance();
    // The message is dropped without any notice when the settings or the call window are missing.
    if (HWND hCall = pSettings ? pSettings->FindCallWindow() : nullptr) SendNotifyMessageW(hCall, uMsg, wParam, lParam);
}

void ProgramController::DispatchToViews(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (m_pfnViewDispatch != nullptr) m_pfnViewDispatch(uMsg, wParam, lParam);
}
