// Starting programs, posting to windows by name, the process list, raising
// windows and leaving the launcher for the system desktop.
#include <new>

#include "control/control.h"
#include "platform/debug.h"
#include "platform/kernel_object.h"
#include "platform/process_system.h"
#include "platform/text.h"
#include "platform/window_system.h"
#include "settings/launcher_settings.h"

// Built on the first GetInstance call; GetInstance gives null if that allocation fails.
ProgramController* ProgramController::s_pInstance = nullptr;

ProgramController* ProgramController::GetInstance()
{
    if (s_pInstance == nullptr) s_pInstance = new (std::nothrow) ProgramController;
    return s_pInstance;
}

// Deleting a null instance does nothing, and clearing the pointer lets a later GetInstance build a
// fresh one.
void ProgramController::DestroyInstance()
{
    delete s_pInstance;
    s_pInstance = nullptr;
}

// Returns false only when ShellExecuteEx fails, which leaves its error for GetLastError, as
// ExitToDesktop reads it; whether the program later runs is not tracked.
bool ProgramController::StartProgram(const std::u16string& strPath, const std::u16string& strParams)
{
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // No error dialog of the system's own: each caller shows its own notice.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.hwnd = m_hWnd;
    info.lpFile = strPath.c_str();
    info.lpParameters = strParams.c_str(); // an empty string, never a missing one
    info.nShow = SW_SHOWNORMAL;
    if (LauncherSettings* pSettings = LauncherSettings::GetInstance()) info.hInstApp = pSettings->m_hInstance;
    if (!ShellExecuteEx(&info)) return false;
    // The launcher never waits for what it started; it finds it by name later.
    if (info.hProcess != nullptr) CloseHandle(info.hProcess);
    return true;
}

// Looks the name up as a window class first, then as a title. The message is posted, not sent, so
// the call returns without waiting for the target. An empty name or a zero message is refused.
bool ProgramController::PostToWindow(const std::u16string& strName, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (strName.empty() || uMsg == 0) return false;
    HWND hTarget = FindWindowW(strName.c_str(), nullptr);
    if (hTarget == nullptr) hTarget = FindWindowW(nullptr, strName.c_str());
    if (hTarget == nullptr) return false;
    PostMessageW(hTarget, uMsg, wParam, lParam);
    return true;
}

// Walks every process in a snapshot, comparing executable names without regard to case. If the
// snapshot cannot be taken, the process counts as not running.
bool ProgramController::IsProcessRunning(const std::u16string& strExeName)
{
    HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (hSnapshot == INVALID_HANDLE_VALUE || hSnapshot == nullptr) return false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    bool bFound = false;
    if (Process32FirstW(hSnapshot, &entry)) {
        do {
            if (WideEqualsNoCase(entry.szExeFile, strExeName)) bFound = true;
        } while (Process32NextW(hSnapshot, &entry));
    }
    CloseToolhelp32Snapshot(hSnapshot);
    return bFound;
}

// Closes the companion programs and shows the taskbar again. The launcher's window is destroyed
// only once the shell is running or has been started; if the shell cannot start, the launcher
// stays up and shows the error code.
void ProgramController::ExitToDesktop()
{
    static const struct {
        const char16_t* pszName;
        UINT uMsg;
    } s_closing[] = {
        {u"TavoChecker", WM_DESTROY}, {u"TavoModem", WM_PEER_MODEM_EXIT}, {u"TavoMeter", WM_PEER_MODEM_EXIT},
        {u"TavoCall", WM_DESTROY},    {u"TavoCallSmsHst", WM_DESTROY},
    };
    // Programs that are not found are skipped, since PostToWindow just returns false for them.
    for (const auto& closing : s_closing) PostToWindow(closing.pszName, closing.uMsg, 0, 0);

    if (HWND hTaskBar = FindWindowW(TASKBAR_CLASS, nullptr)) ShowWindow(hTaskBar, SW_SHOW);

    // The shell is started only when no explorer.exe process is found, so a running shell is not
    // started a second time.
    if (IsProcessRunning(SHELL_EXE_NAME) || StartProgram(SHELL_EXE_NAME, u"")) {
        PostMessageW(m_hWnd, WM_DESTROY, 0, 0);
        return;
    }
    // The last failing call here is StartProgram's ShellExecuteEx, so this is its error.
    const DWORD dwError = GetLastError();
    const std::u16string strText = FormatWide(TEXT_EXPLORER_FAILED, static_cast<int>(dwError));
    MessageBoxW(m_hWnd, strText.c_str(), LAUNCHER_PROGRAM_PATH, MB_OK | MB_ICONEXCLAMATION);
}

// Shows the window first, then asks for the foreground.
void ProgramController::RaiseLauncher()
{
    ShowWindow(m_hWnd, SW_SHOW);
    SetForegroundWindow(m_hWnd);
}

// The reverse of RaiseLauncher's order: the peer is brought forward first, then shown.
void ProgramController::RaisePeer(HWND hPeer)
{
    SetForegroundWindow(hPeer);
    ShowWindow(hPeer, SW_SHOW);
}
