/*
 * Handles the launcher window's timers, focus changes, sound off and on, and lamp-index notices,
 * sharing the guide, menu, player-check and lamp globals with the window procedure. A lamp index
 * of 0 arms a one-minute timer that takes the screen back unless the lamp changes first or the
 * navigation is guiding or showing its menu. A call program starting arms a three-second timer
 * that brings the launcher forward when the settings ask for it. Sound off keeps the current step
 * as the backup before muting, and sound on restores it.
 */
#include "control/program_controller.h"
#include "platform/debug.h"
#include "platform/window_system.h"
#include "settings/launcher_settings.h"
#include "shell/launcher.h"
#include "shell/views.h"
#include "shell/window_handlers.h"
#include "ui/view_manager.h"

namespace {

constexpr int VOLUME_STEP_MAX = 10;
// What the call program hears when the launcher takes the screen back after
// the taxi lamp stayed at 0 for a minute.
constexpr UINT CALL_NC3_TAKEON = 1106;

LauncherSettings* Settings() { return LauncherSettings::GetInstance(); }

void ExecuteAction(int nCode)
{
    if (ProgramController* pController = ProgramController::GetInstance()) pController->Execute(nCode);
}

// A volume step above 0 is what a later unmute returns to.
void KeepBakVol(LauncherSettings& settings)
{
    const int nVolume = settings.GetVolume();
    // Only steps 1..10 are kept, so a muted 0 never overwrites the backup: after muting at 6, the
    // unmute still finds 6.
    if (nVolume >= 1 && nVolume <= VOLUME_STEP_MAX) settings.SetBakVol(nVolume);
}

void SendToCallProgram(UINT nCode)
{
    // Nothing is sent while no window with that title exists; SendMessageW waits until the call
    // program has processed the code.
    if (HWND hCall = FindWindowW(nullptr, u"TavoCall")) SendMessageW(hCall, WM_USER_COMMAND, nCode, 0);
}

bool ForeLauncherWanted()
{
    LauncherSettings* pSettings = Settings();
    return pSettings != nullptr && pSettings->m_nForeLauncher == 1;
}

void OnForeLauncher()
{
    // An m_nForeLauncher of 1 is the only value that lets the timer act; missing settings count as
    // no.
    if (!ForeLauncherWanted()) return;
    RunCommand(CMD_FORE_LAUNCHER);
    SendToCallProgram(CMD_FORE_LAUNCHER);
}

void OnNc3TakeOn()
{
    NKDbgPrintfW(u"TIMER_NC3_TAKEON Execute!!\n\n");
    // The driver's navigation stays in front while it guides or shows its menu.
    if (!ForeLauncherWanted() || g_bGiniGuide || g_bGiniMenu) return;
    RunCommand(CMD_FORE_LAUNCHER);
    SendToCallProgram(CALL_NC3_TAKEON);
}

// Timers that run once are killed before they act.
bool IsOneShot(UINT_PTR nId)
{
    switch (nId) {
    case TIMER_NAV_START:
    case TIMER_CALL_START:
    case TIMER_FOCUS:
    case TIMER_FORE_LAUNCHER:
    case TIMER_NC3_TAKEON:
    case TIMER_HOME_READY:
        return true;
    default:
        return false;
    }
}

} // namespace

LRESULT OnTimer(HWND hWnd, UINT_PTR nId)
{
    // Killing first means an action that arms the same timer again keeps the new timer. The
    // repeating ones (player check, clock, DTG) stay armed.
    if (IsOneShot(nId)) KillTimer(hWnd, nId);
    switch (nId) {
    case TIMER_NAV_START:
        SendMessageW(hWnd, WM_USER_LAUNCHER_COMMAND, CMD_NAV_START, 0);
        break;
    case TIMER_CALL_START:
        ExecuteAction(ACTION_CALL_PROGRAM);
        break;
    case TIMER_FOCUS:
        if (LauncherSettings* pSettings = Settings()) pSettings->m_bForeground = 1;
        break;
    case TIMER_DMB_CHECK:
        // Posted, not sent, so the keep command runs after this tick has returned.
        if (g_bDmbCheck == 1) PostMessageW(hWnd, WM_USER_LAUNCHER_COMMAND, CMD_DMB_KEEP, 0);
        break;
    // Never armed here: another program of the terminal posts it.
    case TIMER_DTG_START:
        SendMessageW(hWnd, WM_USER_LAUNCHER_COMMAND, CMD_DTG_START, 0);
        break;
    case TIMER_FORE_LAUNCHER:
        OnForeLauncher();
        break;
    case TIMER_CLOCK:
        if (ViewManager* pViews = ViewManager::GetInstance()) pViews->TickClock(hWnd);
        break;
    case TIMER_NC3_TAKEON:
        OnNc3TakeOn();
        break;
    case TIMER_HOME_READY:
        if (ViewManager* pViews = ViewManager::GetInstance()) pViews->EnableGiniButton();
        break;
    default:
        break;
    }
    return 0;
}

void OnSetFocus(HWND hWnd)
{
    // Restarting the timer sets the foreground flag 500 ms after the latest focus gain, not the
    // first one.
    KillTimer(hWnd, TIMER_FOCUS);
    SetTimer(hWnd, TIMER_FOCUS, FOCUS_MS, nullptr);
    LauncherSettings* pSettings = Settings();
    if (pSettings == nullptr) return;
    KeepBakVol(*pSettings);
    PostMessageW(hWnd, WM_USER_LAUNCHER_COMMAND, CMD_NOTIFY_VOLUME, 0);
}

void OnKillFocus()
{
    if (LauncherSettings* pSettings = Settings()) pSettings->m_bForeground = 0;
}

void OnSoundOff()
{
    // Later player-check ticks do nothing until sound-on sets this back to 1.
    g_bDmbCheck = 0;
    if (LauncherSettings* pSettings = Settings()) {
        KeepBakVol(*pSettings);
        pSettings->SetVolume(0);
    }
    if (HWND hDmb = FindWindowW(nullptr, u"DMBPLAYER")) PostMessageW(hDmb, WM_USER_COMMAND, DMB_VOLUME_COMMAND, 0);
}

void OnSoundOn()
{
    g_bDmbCheck = 1;
    int nVolume = 0;
    if (LauncherSettings* pSettings = Settings()) {
        // The backup step, e.g. 6 kept at sound-off, goes back to both the settings and the
        // player; without settings the player gets 0.
        nVolume = pSettings->GetBakVol();
        pSettings->SetVolume(nVolume);
    }
    if (HWND hDmb = FindWindowW(nullptr, u"DMBPLAYER"))
        PostMessageW(hDmb, WM_USER_COMMAND, DMB_VOLUME_COMMAND, nVolume);
}

void OnCallProgramStarted(HWND hWnd) { SetTimer(hWnd, TIMER_FORE_LAUNCHER, FORE_LAUNCHER_MS, nullptr); }

void OnLampIndex(HWND hWnd, LPARAM lIndex)
{
    const std::int32_t nIndex = static_cast<std::int32_t>(lIndex);
    // Only a change to 0 arms the timer, so a repeated 0 does not restart the minute, and any
    // other index cancels it. For example, 2 then 0 arms it, and a second 0 leaves it running.
    if (nIndex == 0 && g_nNc3State != 0) {
        NKDbgPrintfW(u"Set TIMER_NC3_TAKEON!!\n\n");
        SetTimer(hWnd, TIMER_NC3_TAKEON, NC3_TAKEON_MS, nullptr);
    } else if (nIndex != 0) {
        NKDbgPrintfW(u"Kill TIMER_NC3_TAKEON!!\n\n");
        KillTimer(hWnd, TIMER_NC3_TAKEON);
    }
    g_nNc3State = nIndex;
    // Each call button belongs to one lamp: ride-call to 0, request-turn to 1,
    // info-view to 3.
    if (nIndex != 1) {
        DispatchToViews(WM_USER_VIEW_NOTIFY, VIEW_CALL_HIDE, CALL_BUTTON_TURN);
        if (LauncherSettings* pSettings = Settings()) pSettings->SetNoticeText("");
    }
    if (nIndex != 0) DispatchToViews(WM_USER_VIEW_NOTIFY, VIEW_CALL_HIDE, CALL_BUTTON_RIDE);
    if (nIndex != 3) DispatchToViews(WM_USER_VIEW_NOTIFY, VIEW_CALL_HIDE, CALL_BUTTON_INFO);
    // The whole window is repainted after the buttons change, and the views are told the new index
    // last.
    InvalidateRect(hWnd, nullptr, TRUE);
    DispatchToViews(WM_USER_VIEW_NOTIFY, VIEW_LAMP_INDEX, lIndex);
}
