/*
 * Routes every message of the launcher's window. The registered broadcast numbers are checked
 * first. The launcher's own and the standard messages then go to the handlers in window_handlers.h
 * or to the program controller, and whatever is left goes to DefWindowProcW. The globals below are
 * shared with the timer handlers: the guide and menu flags hold back the screen take-on,
 * g_bDmbCheck gates the player check and g_nNc3State holds the last lamp index. ResetWindowState
 * puts all of them back to their starting values.
 */
#include "control/program_controller.h"
#include "platform/debug.h"
#include "platform/window_system.h"
#include "settings/launcher_settings.h"
#include "shell/copy_data.h"
#include "shell/launcher.h"
#include "shell/tap_sequences.h"
#include "shell/views.h"
#include "shell/window_handlers.h"
#include "ui/view_manager.h"

bool g_bGiniGuide = false;
bool g_bGiniMenu = false;
// 1 lets each TIMER_DMB_CHECK tick post CMD_DMB_KEEP; sound-off sets it to 0 and sound-on back to
// 1.
std::int32_t g_bDmbCheck = 1;
// Last lamp index; starting at 2 rather than 0 means the first lamp index of 0 arms the take-on
// timer.
std::int32_t g_nNc3State = 2;
std::int32_t g_nClientId = -1;
// Registered message numbers; while one is 0, LauncherWndProc never matches it.
UINT g_uKelvarBroadcast = 0;
UINT g_uPowerModeChange = 0;

namespace {

void SetGiniGuide(bool bOn)
{
    g_bGiniGuide = bOn;
    NKDbgPrintfW(bOn ? u"g_bGiniGuide TRUE!!\n\n" : u"g_bGiniGuide FALSE!!\n\n");
}

void SetGiniMenu(bool bOn)
{
    g_bGiniMenu = bOn;
    NKDbgPrintfW(bOn ? u"g_bGiniMenu TRUE!!\n\n" : u"g_bGiniMenu FALSE!!\n\n");
}

// The peer's volume 0..5 becomes the launcher's step 0..10.
void TakePeerVolume(LPARAM lVolume)
{
    LauncherSettings* pSettings = LauncherSettings::GetInstance();
    if (pSettings == nullptr) return;
    // Doubling maps one range onto the other, e.g. peer volume 3 becomes step 6. The backup is set
    // as well so that a later unmute returns to the same step, and SaveState keeps both.
    const int nStep = static_cast<int>(lVolume) * 2;
    pSettings->SetBakVol(nStep);
    pSettings->SetVolume(nStep);
    pSettings->SaveState();
}

void OnMmsBroadcast(WPARAM wCode, LPARAM lParam)
{
    switch (wCode) {
    case MMS_RAISE_LAUNCHER:
        RunCommand(CMD_RAISE_LAUNCHER);
        break;
    case MMS_FORE_LAUNCHER:
        RunCommand(CMD_FORE_LAUNCHER);
        break;
    case MMS_VOLUME:
        TakePeerVolume(lParam);
        break;
    case MMS_CALL_PROGRAM:
        RunCommand(CMD_CALL_PROGRAM);
        break;
    case MMS_GUIDE_ON:
    case MMS_GUIDE_ON_2:
        SetGiniGuide(true);
        break;
    case MMS_GUIDE_OFF:
        SetGiniGuide(false);
        break;
    case MMS_MENU_ON:
        SetGiniMenu(true);
        break;
    case MMS_MENU_OFF:
        SetGiniMenu(false);
        break;
    default:
        break;
    }
    // Every code, whether handled above or not, also reaches the controller.
    if (ProgramController* pController = ProgramController::GetInstance()) pController->OnGiNiBroadcast(wCode, lParam);
}

void OnZizoBroadcast(WPARAM wCode)
{
    switch (wCode) {
    case ZIZO_CALL_PROGRAM:
        RunCommand(CMD_CALL_PROGRAM);
        break;
    case ZIZO_FORE_LAUNCHER:
        RunCommand(CMD_FORE_LAUNCHER);
        break;
    case ZIZO_RAISE_LAUNCHER:
        RunCommand(CMD_RAISE_LAUNCHER);
        break;
    case ZIZO_MENU_ON:
        SetGiniMenu(true);
        break;
    case ZIZO_MENU_OFF:
        SetGiniMenu(false);
        break;
    default:
        break;
    }
}

LRESULT HandleCommand(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (ProgramController* pController = ProgramController::GetInstance())
        pController->HandleCommand(uMsg, wParam, lParam);
    return 0;
}

LRESULT OnViewNotify(HWND hWnd, WPARAM wCode, LPARAM lParam)
{
    // The call-started code runs the shell's own step and then still goes on to the views below.
    if (wCode == VIEW_CALL_STARTED) OnCallProgramStarted(hWnd);
    if (wCode == VIEW_LAMP_INDEX) {
        // No dispatch here: OnLampIndex forwards the index to the views itself after hiding call
        // buttons, so dispatching again would deliver it twice.
        OnLampIndex(hWnd, lParam);
        return 0;
    }
    DispatchToViews(WM_USER_VIEW_NOTIFY, wCode, lParam);
    return 0;
}

// Set once, so the home-shown hook runs after the first paint that has a home view and not again
// until ResetWindowState.
bool g_bReadyReported = false;

LRESULT OnPaint(HWND hWnd)
{
    PAINTSTRUCT ps{};
    HDC hDC = BeginPaint(hWnd, &ps);
    ViewManager* pViews = ViewManager::GetInstance();
    if (pViews != nullptr) pViews->Paint(hDC);
    EndPaint(hWnd, &ps);
    // The terminal's service manager waits for the first home screen.
    if (!g_bReadyReported && pViews != nullptr && pViews->Home() != nullptr) {
        g_bReadyReported = true;
        if (g_serviceHooks.pfnHomeShown != nullptr) g_serviceHooks.pfnHomeShown();
    }
    return 0;
}

// The messages of the launcher's own numbering and the standard ones; false
// for a message the window procedure leaves to the default procedure.
bool HandleOwnMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    *pResult = 0;
    switch (uMsg) {
    case WM_CREATE:
        *pResult = OnCreate(hWnd);
        return true;
    case WM_DESTROY:
        *pResult = OnDestroy(hWnd);
        return true;
    case WM_SETFOCUS:
        OnSetFocus(hWnd);
        return true;
    case WM_KILLFOCUS:
        OnKillFocus();
        return true;
    case WM_PAINT:
        *pResult = OnPaint(hWnd);
        return true;
    // Answered without erasing, so the default procedure does not fill the background before each
    // paint.
    case WM_ERASEBKGND:
        return true;
    case WM_COPYDATA:
        *pResult = OnCopyData(hWnd, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        return true;
    case WM_TIMER:
        *pResult = OnTimer(hWnd, wParam);
        return true;
    case WM_LBUTTONDOWN:
        OnTouchDown(hWnd, wParam, lParam);
        return true;
    case WM_LBUTTONUP:
    case WM_USER_VIEW_COMMAND:
    case WM_USER_VIEW_EVENT:
        DispatchToViews(uMsg, wParam, lParam);
        return true;
    case WM_USER_VIEW_NOTIFY:
        *pResult = OnViewNotify(hWnd, wParam, lParam);
        return true;
    case WM_USER_LCD_REDRAW:
    case WM_USER_DMBVIEW_EXEC:
    case WM_USER_DMBVIEW_MODE:
    case WM_USER_COMMAND:
    case WM_USER_EXT_COMMAND:
    case WM_USER_LAUNCHER_COMMAND:
    case WM_USER_DEVICE_CHANGE:
    case WM_STORAGE_NOTIFY:
        *pResult = HandleCommand(uMsg, wParam, lParam);
        return true;
    case WM_USER_RELOAD_CONFIG:
        OnReloadConfig(hWnd);
        // Returning false passes the reload message on to DefWindowProcW after the reload has run.
        return false;
    case WM_USER_SOUND_OFF:
        OnSoundOff();
        return true;
    case WM_USER_SOUND_ON:
        OnSoundOn();
        return true;
    default:
        return false;
    }
}

} // namespace

// Takes the same controller path as a WM_USER_COMMAND with lParam 0, but as a direct call rather
// than through the queue. It does nothing while no controller exists.
void RunCommand(UINT nCode)
{
    if (ProgramController* pController = ProgramController::GetInstance())
        pController->HandleCommand(WM_USER_COMMAND, nCode, 0);
}

// MMS and Zizo broadcasts are not consumed. After their handler they go on to HandleOwnMessage,
// which has no case for them, and end in DefWindowProcW.
LRESULT LauncherWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // A broadcast whose number is still 0 (not registered yet) matches nothing.
    if (g_uMmsBroadcast != 0 && uMsg == g_uMmsBroadcast) OnMmsBroadcast(wParam, lParam);
    if (g_uZizoBroadcast != 0 && uMsg == g_uZizoBroadcast) OnZizoBroadcast(wParam);
    if (g_uKelvarBroadcast != 0 && uMsg == g_uKelvarBroadcast) return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    if (g_uPowerModeChange != 0 && uMsg == g_uPowerModeChange) {
        // Only lParam 1000 saves the settings record; every power-mode message still goes to the
        // default procedure.
        if (lParam == POWER_MODE_SAVE_STATE) {
            if (LauncherSettings* pSettings = LauncherSettings::GetInstance()) pSettings->SaveState();
        }
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
    LRESULT lResult = 0;
    if (HandleOwnMessage(hWnd, uMsg, wParam, lParam, &lResult)) return lResult;
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

void ResetWindowState()
{
    g_bGiniGuide = false;
    g_bGiniMenu = false;
    g_bDmbCheck = 1;
    g_nNc3State = 2;
    g_nClientId = -1;
    g_uKelvarBroadcast = 0;
    g_uPowerModeChange = 0;
    // The tap-sequence steps restart at 0 too, so a half-entered sequence does not carry over.
    g_nSelfTestTapStep = 0;
    g_nQuitTapStep = 0;
    g_bReadyReported = false;
}
