// The volume commands: set, one step up or down, with the saved level to come
// back to after muting, the peers told and the settings record rewritten.
#include <algorithm>

#include "control/control.h"
#include "platform/window_system.h"
#include "settings/launcher_settings.h"

int ProgramController::SetVolumeStep(LPARAM lArg, bool bNotifyAll)
{
    const DWORD dwStep = static_cast<DWORD>(lArg);
    if (dwStep > 10) return 0;
    LauncherSettings* pSettings = LauncherSettings::GetInstance();
    const int nStep = static_cast<int>(dwStep);
    const int nBakVol = pSettings->GetBakVol();
    // Setting 0 keeps the saved level to come back to, except a saved 1.
    pSettings->SetBakVol(nStep != 0 ? nStep : (nBakVol == 1 ? 0 : nBakVol));
    pSettings->SetVolume(nStep);
    if (bNotifyAll) {
        NotifyVolume();
    } else {
        const HWND hTold[] = {pSettings->FindDmbWindow(), FindWindowW(nullptr, SETUP_TITLE)};
        for (HWND hPeer : hTold) {
            if (hPeer != nullptr) PostMessageW(hPeer, WM_PEER_VOLUME, PEER_VOLUME_CODE, pSettings->GetVolume());
        }
    }
    pSettings->SaveState();
    return 1;
}

void ProgramController::StepVolumeUp()
{
    LauncherSettings* pSettings = LauncherSettings::GetInstance();
    const int nBakVol = pSettings->GetBakVol();
    const int nVolume = pSettings->GetVolume();
    int nStep = 0;
    if (nVolume != 0) {
        nStep = std::min(nVolume + 1, 10);
    } else {
        nStep = nBakVol == 1 ? 1 : std::min(nBakVol + 1, 10);
    }
    FinishVolumeStep(nStep, nStep);
}

int ProgramController::StepVolumeDown()
{
    LauncherSettings* pSettings = LauncherSettings::GetInstance();
    const int nBakVol = pSettings->GetBakVol();
    const int nVolume = pSettings->GetVolume();
    const int nCurrent = nVolume != 0 ? nVolume : nBakVol;
    if (nCurrent == 0) return 0;
    // Stepping down to silence keeps 1 as the level to come back to.
    FinishVolumeStep(nCurrent == 1 ? 1 : nCurrent - 1, nCurrent - 1);
    return 1;
}

void ProgramController::FinishVolumeStep(int nBakVol, int nStep)
{
    LauncherSettings* pSettings = LauncherSettings::GetInstance();
    pSettings->SetBakVol(nBakVol);
    pSettings->SetVolume(nStep);
    NotifyVolume();
    DispatchToViews(WM_USER_VIEW_COMMAND, VIEW_INVALIDATE, reinterpret_cast<LPARAM>(&g_rcVolumeIndicator));
    pSettings->SaveState();
}
