// The commands that start programs: the DMB player, the rear camera, the
// navigation program, and the viewer that command 9003 closes.
#include <cstdint>

#include "control/control.h"
#include "control/item_fields.h"
#include "platform/debug.h"
#include "platform/process_system.h"
#include "platform/text.h"
#include "platform/window_system.h"
#include "settings/launcher_settings.h"

// Starts the dmb item's program only when no player window exists and the launcher is unlocked. It
// shows a notice for the lock, a missing item table or a failed start. An item table without a dmb
// entry is passed over silently.
void ProgramController::StartDmbOnRequest(LPARAM lArg)
{
    LauncherSettings* pSettings = LauncherSettings::GetInstance();
    if (pSettings->FindDmbWindow() != nullptr) return;
    if (IsLauncherLocked()) {
        ShowNoticeText(NOTICE_DMB_LOCKED);
        return;
    }
    if (pSettings->m_pItems == nullptr) {
        ShowNoticeText(NOTICE_DMB_START_FAILED);
        return;
    }
    const int nItem = FindLaunchItem(ITEM_TITLE_DMB);
    if (nItem < 0) return;
    const LaunchItem& item = pSettings->m_pItems[nItem];
    // A disabled item always starts with -TPEG. An enabled one starts with ICON when lArg is
    // nonzero and NORMAL otherwise; for example, enable 1 with lArg 0 gives NORMAL.
    const char16_t* pszParams = DMB_PARAM_TPEG;
    if (item.enable != 0) pszParams = AsInt(lArg) != 0 ? DMB_PARAM_ICON : DMB_PARAM_NORMAL;
    if (!StartProgram(FieldString(item.exepath), pszParams)) ShowNoticeText(NOTICE_DMB_START_FAILED);
}

// Unlike StartDmbOnRequest, a lock passes silently, and the player always gets -TPEG, whatever the
// item's enable flag.
void ProgramController::KeepDmbRunning()
{
    LauncherSettings* pSettings = LauncherSettings::GetInstance();
    if (pSettings->FindDmbWindow() != nullptr || IsLauncherLocked()) return;
    if (pSettings->m_pItems == nullptr) {
        ShowNoticeText(NOTICE_DMB_START_FAILED);
        return;
    }
    const int nItem = FindLaunchItem(ITEM_TITLE_DMB);
    if (nItem < 0) return;
    if (!StartProgram(FieldString(pSettings->m_pItems[nItem].exepath), DMB_PARAM_TPEG)) {
        ShowNoticeText(NOTICE_DMB_START_FAILED);
    }
}

// Hands the call window's handle to the camera as "-h" and a decimal number; with no call window
// the argument is "-h 0".
void ProgramController::StartRearCamera()
{
    LauncherSettings* pSettings = LauncherSettings::GetInstance();
    HWND hCall = pSettings->FindCallWindow();
    const int nHandle = static_cast<int>(reinterpret_cast<std::intptr_t>(hCall));
    StartProgram(REAR_CAMERA_PATH, FormatWide(u"-h %d", nHandle));
}

// Chooses GiNi or the other navigation program through IsGiNiChosen and logs its window handle.
// The matching path is started only when that window is missing and the launcher is unlocked; a
// failed start shows the notice for the program chosen.
void ProgramController::StartNavigation()
{
    LauncherSettings* pSettings = LauncherSettings::GetInstance();
    const bool bGiNi = IsGiNiChosen();
    HWND hNav = bGiNi ? pSettings->FindGiNiWindow() : pSettings->FindSKNaviWindow();
    const unsigned nHandle = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(hNav));
    NKDbgPrintfW(bGiNi ? u"\r\n -->> Gini hWnd[%08x] \r\n" : u"\r\n -->> SKNavi hWnd[%08x] \r\n", nHandle);
    if (hNav != nullptr || IsLauncherLocked()) return;
    // m_strNavPath goes with GiNi and m_strAltNavPath with the other program.
    const std::u16string& strPath = bGiNi ? pSettings->m_strNavPath : pSettings->m_strAltNavPath;
    if (!StartProgram(strPath, u"")) ShowNoticeText(bGiNi ? NOTICE_GINI_START_FAILED : NOTICE_SKNAVI_START_FAILED);
}

// Posts WM_QUIT up to VIEWER_CLOSE_ATTEMPTS times, waiting VIEWER_CLOSE_WAIT_MS after each, and
// returns as soon as no window is titled DTViewer. A viewer that is still open afterwards is only
// logged.
void ProgramController::CloseViewer()
{
    // A viewer that ignores WM_QUIT must not hold the launcher forever.
    for (int nAttempt = 0; nAttempt < VIEWER_CLOSE_ATTEMPTS; ++nAttempt) {
        HWND hViewer = FindWindowW(nullptr, VIEWER_TITLE);
        if (hViewer == nullptr) return;
        // WM_QUIT ends the owning thread's message loop instead of passing through the window
        // procedure.
        PostMessageW(hViewer, WM_QUIT, 0, 0);
        Sleep(VIEWER_CLOSE_WAIT_MS);
    }
    if (FindWindowW(nullptr, VIEWER_TITLE) != nullptr) {
        NKDbgPrintfW(u"DTViewer still open after %d tries!!\n\n", VIEWER_CLOSE_ATTEMPTS);
    }
}
