// HandleCommand: the command messages of peers, timers and the launcher
// itself, routed by message and command code.
#include <cstdint>

#include "control/control.h"
#include "control/item_fields.h"
#include "platform/debug.h"
#include "platform/window_system.h"
#include "settings/launcher_settings.h"

// Returns 1 for every message, unknown ones included, and does nothing while the window handle is
// null. Only the three command messages pass on RunCommand's own result.
int ProgramController::HandleCommand(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (m_hWnd == nullptr) return 1;
    switch (uMsg) {
    case WM_USER_LCD_REDRAW:
        NKDbgPrintfW(u"WM_USER_LCD_REDRAW[%d][%d]!!\n\n", AsInt(wParam), AsInt(lParam));
        return 1;
    case WM_USER_DMBVIEW_EXEC:
        NKDbgPrintfW(u"WM_USER_DMBVIEW_EXEC[%d][%d]!!\n\n", AsInt(wParam), AsInt(lParam));
        return 1;
    case WM_USER_DMBVIEW_MODE:
        RelayDmbViewMode(wParam, lParam);
        return 1;
    case WM_USER_COMMAND:
    case WM_USER_EXT_COMMAND:
    case WM_USER_LAUNCHER_COMMAND:
        // The command code is the low 32 bits of wParam. lParam goes on whole, and RunCommand's
        // cases narrow it where they need to.
        return RunCommand(static_cast<UINT>(wParam), lParam);
    case WM_USER_DEVICE_CHANGE:
        // The notice is shown only when both the event code and the failure value match. The view
        // code is sent, and so handled, before the notice appears.
        if (static_cast<DWORD>(wParam) == DEVICE_CHANGE_SD_EVENT && AsInt(lParam) == DEVICE_CHANGE_SD_FAILED) {
            SendMessageW(m_hWnd, WM_USER_VIEW_NOTIFY, VIEW_UNHANDLED_4, 0);
            ShowNoticeText(NOTICE_SD_CARD_FAILED);
        }
        return 1;
    case WM_STORAGE_NOTIFY:
        // The storage notice counts as a card failure only when both parameters are 1.
        if (static_cast<DWORD>(wParam) == 1 && AsInt(lParam) == 1) ShowNoticeText(NOTICE_SD_CARD_FAILED);
        return 1;
    default:
        return 1;
    }
}

// Scans the items in order and returns the first index whose title equals strTitle exactly, case
// included. Returns -1 when the settings or their item array are missing, or when no title
// matches.
int ProgramController::FindLaunchItem(const std::u16string& strTitle)
{
    LauncherSettings* pSettings = LauncherSettings::GetInstance();
    if (pSettings == nullptr || pSettings->m_pItems == nullptr) return -1;
    for (int i = 0; i < pSettings->m_nItems; ++i) {
        if (FieldText(pSettings->m_pItems[i].title) == strTitle) return i;
    }
    return -1;
}

// Returns 1 for every code except 401, 403 and 3405, which return their volume handler's result.
// Unknown codes are ignored.
int ProgramController::RunCommand(UINT nCode, LPARAM lArg)
{
    LauncherSettings* pSettings = LauncherSettings::GetInstance();
    if (pSettings == nullptr) return 1;
    switch (nCode) {
    case CMD_CALL_PROGRAM:
        NotifyVolume();
        SendMessageW(m_hWnd, WM_USER_VIEW_NOTIFY, VIEW_UNHANDLED_5, 0);
        Execute(ACTION_CALL_PROGRAM);
        break;
    case CMD_RAISE_LAUNCHER:
        SendMessageW(m_hWnd, WM_USER_VIEW_NOTIFY, VIEW_UNHANDLED_4, 0);
        RaiseLauncher();
        break;
    case CMD_FORE_LAUNCHER:
        RaiseLauncher();
        // The front code goes to SKNavi only when its window is found. The launcher is raised
        // either way.
        if (HWND hSk = pSettings->FindSKNaviWindow()) PostMessageW(hSk, WM_PEER_VOLUME, PEER_SKNAVI_FRONT_CODE, 0);
        break;
    case CMD_NOTIFY_VOLUME_IF_0:
        // Only a zero in the low 32 bits of lArg triggers the notice. For example, an lArg of
        // 0x100000000 counts as 0.
        if (AsInt(lArg) == 0) NotifyVolume();
        break;
    case CMD_DMB_START:
        StartDmbOnRequest(lArg);
        break;
    case CMD_DMB_KEEP:
        KeepDmbRunning();
        break;
    case CMD_VOLUME_SET:
        return SetVolumeStep(lArg, false);
    case CMD_VOLUME_UP:
        StepVolumeUp();
        break;
    case CMD_VOLUME_DOWN:
        return StepVolumeDown();
    case CMD_NOTIFY_VOLUME:
        NotifyVolume();
        break;
    case CMD_REAR_CAMERA:
        StartRearCamera();
        break;
    case CMD_VOLUME_SET_ALL:
        return SetVolumeStep(lArg, true);
    case CMD_SAVE_STATE:
        pSettings->SaveState();
        break;
    case CMD_NAV_START:
        StartNavigation();
        break;
    case CMD_EXIT_TO_DESKTOP:
        Execute(ACTION_EXIT_TO_DESKTOP);
        break;
    case CMD_DTG_START:
        // The DTG program is started only when no window has its title.
        if (FindWindowW(nullptr, DTG_TITLE) == nullptr) StartProgram(DTG_PATH, u"");
        break;
    case CMD_VIEWER_CLOSE:
        CloseViewer();
        break;
    case CMD_R3_START:
        // R3 is started only when its path exists, so a missing program shows no notice.
        if (PathExists(R3_PATH)) StartProgram(R3_PATH, u"");
        break;
    default:
        break;
    }
    return 1;
}

// Maps the DMB view mode to the call program's mode: 3 to 3, 2 to 1 when RaiseGiNiOverDmb returns
// 1 and otherwise to 4, 1 to 4, and 0 to 5. Any other mode returns after the debug line, and
// nothing is sent.
void ProgramController::RelayDmbViewMode(WPARAM wMode, LPARAM lParam)
{
    LauncherSettings* pSettings = LauncherSettings::GetInstance();
    HWND hCall = pSettings ? pSettings->FindCallWindow() : nullptr;
    NKDbgPrintfW(u"WM_USER_DMBVIEW_MODE[%d][%d]!!\n\n", AsInt(wMode), AsInt(lParam));
    LPARAM lCallMode = 0;
    switch (static_cast<DWORD>(wMode)) {
    case 3:
        lCallMode = 3;
        break;
    case 2:
        // RaiseGiNiOverDmb runs even when no call window was found.
        lCallMode = RaiseGiNiOverDmb() == 1 ? 1 : 4;
        break;
    case 1:
        lCallMode = 4;
        break;
    case 0:
        lCallMode = 5;
        break;
    default:
        return;
    }
    // SendNotifyMessageW does not wait for a window of another thread to handle the message.
    if (hCall != nullptr) SendNotifyMessageW(hCall, WM_CALL_DMBVIEW_MODE, CALL_DMBVIEW_MODE_CODE, lCallMode);
}
