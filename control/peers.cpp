// Notifications to peer programs and the notice relay.
#include <cstring>
#include <vector>

#include "control/control.h"
#include "platform/debug.h"
#include "platform/kernel_object.h"
#include "platform/text.h"
#include "platform/window_system.h"
#include "settings/launcher_settings.h"

namespace {

// GiNi counts its volume 0 to 5; step 1 must not fall silent there.
std::int32_t GiNiVolume(int nStep) { return nStep == 1 ? 1 : nStep / 2; }

// Truncates the window handle to an int so it can be printed with %d in the debug trace.
int HandleValue(HWND hWnd) { return static_cast<int>(reinterpret_cast<std::intptr_t>(hWnd)); }

} // namespace

// Sends the current level to the navigation, DMB and setup windows without waiting, then gives
// GiNi its reduced level as a copied-data record with a bounded wait. Windows that are not found
// are skipped.
void ProgramController::NotifyVolume()
{
    LauncherSettings* pSettings = LauncherSettings::GetInstance();
    if (pSettings == nullptr) return;
    const HWND hNotified[] = {pSettings->FindSKNaviWindow(), pSettings->FindDmbWindow(),
                              FindWindowW(nullptr, SETUP_TITLE)};
    for (HWND hPeer : hNotified) {
        if (hPeer != nullptr) SendNotifyMessageW(hPeer, WM_PEER_VOLUME, PEER_VOLUME_CODE, pSettings->GetVolume());
    }

    HWND hGiNi = pSettings->FindGiNiWindow();
    if (hGiNi == nullptr) return;
    // Steps map 1 to 1, 4 to 2 and 10 to 5, while 0 stays 0; steps 2 and 3 both give 1.
    std::int32_t nGiNiVolume = GiNiVolume(pSettings->GetVolume());
    // The GNX build of GiNi keeps its own volume and is not told.
    if (IsGnxInstalled()) return;
    // WM_COPYDATA has to be sent, not posted, because the record and nGiNiVolume live on this
    // stack frame.
    COPYDATASTRUCT record{RECORD_GINI_VOLUME, sizeof(nGiNiVolume), &nGiNiVolume};
    DWORD_PTR dwResult = 0;
    SendMessageTimeoutW(hGiNi, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record), SMTO_NORMAL, PEER_SEND_TIMEOUT_MS,
                        &dwResult);
}

// Asks the DMB player for mode 1 only when its window is visible; a hidden or missing player is
// left alone.
void ProgramController::IconizeDmbPlayer()
{
    LauncherSettings* pSettings = LauncherSettings::GetInstance();
    HWND hDmb = pSettings ? pSettings->FindDmbWindow() : nullptr;
    if (hDmb == nullptr) return;
    const BOOL bVisible = IsWindowVisible(hDmb);
    NKDbgPrintfW(u"ReqDmbModeIcon[%d][%d]!!\n\n", HandleValue(hDmb), bVisible);
    // Compared with 1 exactly, so only a TRUE from IsWindowVisible sends the request.
    if (bVisible == 1) SendNotifyMessageW(hDmb, WM_USER_DMBVIEW_EXEC, 1, 0);
}

// Returns 1 only when both the DMB and GiNi windows exist: GiNi is brought to the front and the
// player gets mode 2. With no DMB window nothing happens, and with no GiNi window the player is
// iconized instead; both cases return 0.
int ProgramController::RaiseGiNiOverDmb()
{
    LauncherSettings* pSettings = LauncherSettings::GetInstance();
    if (pSettings == nullptr) return 0;
    HWND hDmb = pSettings->FindDmbWindow();
    HWND hGiNi = pSettings->FindGiNiWindow();
    if (hDmb == nullptr) return 0;
    if (hGiNi == nullptr) {
        IconizeDmbPlayer();
        return 0;
    }
    SetForegroundWindow(hGiNi);
    SendNotifyMessageW(hDmb, WM_USER_DMBVIEW_EXEC, 2, 0);
    return 1;
}

// Iconizes the DMB player for codes 1005, 1008 and 1020, and for 1043 only when the value is 1;
// every other code is ignored.
void ProgramController::OnGiNiBroadcast(WPARAM wCode, LPARAM lValue)
{
    const DWORD dwCode = static_cast<DWORD>(wCode);
    if (dwCode == 1005 || dwCode == 1008 || dwCode == 1020 || (dwCode == 1043 && static_cast<DWORD>(lValue) == 1)) {
        IconizeDmbPlayer();
    }
}

// When the call program's window exists, the text goes to it and the result is 1, even if the send
// times out. Otherwise the text is shown in the launcher's own popup and the result is 0. A null
// text is relayed as empty.
int ProgramController::ShowNotice(const char* pszText)
{
    if (pszText == nullptr) pszText = "";
    const size_t cbText = std::strlen(pszText);
    LauncherSettings* pSettings = LauncherSettings::GetInstance();
    if (HWND hCall = pSettings ? pSettings->FindCallWindow() : nullptr) {
        // Exactly the text's bytes, no terminator. The wait is bounded so that
        // a hung call program cannot freeze the driver's screen.
        COPYDATASTRUCT record{RECORD_CALL_NOTICE, static_cast<DWORD>(cbText), const_cast<char*>(pszText)};
        DWORD_PTR dwResult = 0;
        if (!SendMessageTimeoutW(hCall, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record), SMTO_NORMAL,
                                 PEER_SEND_TIMEOUT_MS, &dwResult)) {
            NKDbgPrintfW(u"ShowNotice: TavoCall did not answer [err:%d]\n", static_cast<int>(GetLastError()));
        }
        return 1;
    }

    // The launcher is raised and the popup opened and laid out before its text is set.
    RaiseLauncher();
    SendMessageW(m_hWnd, WM_USER_VIEW_NOTIFY, VIEW_OPEN, VIEW_ID_POPUP);
    SendMessageW(m_hWnd, WM_USER_VIEW_NOTIFY, VIEW_POPUP_LAYOUT, 0);
    // One wide character per byte, plus the terminator, is enough: a multibyte conversion never
    // yields more characters than it has bytes.
    std::vector<WCHAR> text(cbText + 1, 0);
    if (AnsiToUnicode(pszText, text.data(), static_cast<int>(text.size())) == nullptr) text[0] = 0;
    SendMessageW(m_hWnd, WM_USER_VIEW_NOTIFY, VIEW_POPUP_TEXT, reinterpret_cast<LPARAM>(text.data()));
    return 0;
}

// Converts in the system code page, terminator included, with cchOut counting wide characters. On
// a failure it returns null and leaves an empty string, so the caller's buffer still holds a
// terminated string.
WCHAR* ProgramController::AnsiToUnicode(const char* pszIn, WCHAR* pszOut, int cchOut)
{
    if (pszIn == nullptr || pszOut == nullptr || cchOut <= 0) return nullptr;
    pszOut[0] = 0;
    if (MultiByteToWideChar(CP_ACP, 0, pszIn, -1, pszOut, cchOut) == 0) {
        pszOut[0] = 0;
        return nullptr;
    }
    return pszOut;
}

// Same contract as AnsiToUnicode, but cbOut counts bytes. In a double-byte code page, three
// two-byte characters need seven bytes with the terminator.
char* ProgramController::UnicodeToAnsi(const WCHAR* pszIn, char* pszOut, int cbOut)
{
    if (pszIn == nullptr || pszOut == nullptr || cbOut <= 0) return nullptr;
    pszOut[0] = 0;
    if (WideCharToMultiByte(CP_ACP, 0, pszIn, -1, pszOut, cbOut, nullptr, nullptr) == 0) {
        pszOut[0] = 0;
        return nullptr;
    }
    return pszOut;
}
