// The process and sound functions over the installed services.
#include <algorithm>
#include <vector>

#include "platform/services.h"
#include "platform/text.h"

namespace {

IProcessSystem& Processes() { return *Platform().pProcesses; }

// A null pointer becomes an empty string, so optional arguments such as lpParameters and mutex
// names may be left null.
std::u16string FromPsz(const WCHAR* psz) { return psz ? std::u16string(psz) : std::u16string(); }

// Holds the executable names captured when the snapshot handle was made; m_nNext is the index of
// the next name that Process32NextW hands out.
class ProcessSnapshot : public KernelObject {
public:
    std::vector<std::u16string> m_names;
    size_t m_nNext = 0;
};

BOOL FillEntry(HANDLE hSnapshot, PROCESSENTRY32W* pEntry, bool bFirst)
{
    auto* pSnapshot = dynamic_cast<ProcessSnapshot*>(FromHandle(hSnapshot));
    if (pSnapshot == nullptr || pEntry == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Process32FirstW restarts the walk, so a snapshot can be read again from its first entry.
    if (bFirst) pSnapshot->m_nNext = 0;
    if (pSnapshot->m_nNext >= pSnapshot->m_names.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    const std::u16string& strName = pSnapshot->m_names[pSnapshot->m_nNext];
    // The caller fills in dwSize before the call; it is kept across the zero-fill, and every other
    // field is cleared.
    const DWORD dwSize = pEntry->dwSize;
    *pEntry = PROCESSENTRY32W{};
    pEntry->dwSize = dwSize;
    // The ID is the entry's position plus one, so the first name gets 1 and the third gets 3. It
    // is never 0.
    pEntry->th32ProcessID = static_cast<DWORD>(pSnapshot->m_nNext + 1);
    // At most 259 characters are copied, leaving the zero-fill's terminator in place. A
    // 300-character name comes back cut to 259.
    const size_t nCopy = std::min(strName.size(), std::size(pEntry->szExeFile) - 1);
    std::copy_n(strName.begin(), nCopy, pEntry->szExeFile);
    ++pSnapshot->m_nNext;
    return TRUE;
}

} // namespace

BOOL ShellExecuteEx(SHELLEXECUTEINFOW* pInfo)
{
    if (pInfo == nullptr || pInfo->lpFile == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD dwError = ERROR_SUCCESS;
    // A service that fails without giving an error is reported as ERROR_FILE_NOT_FOUND.
    auto pProcess = Processes().StartProcess(pInfo->lpFile, FromPsz(pInfo->lpParameters), &dwError);
    pInfo->hProcess = nullptr;
    if (!pProcess) {
        pInfo->hInstApp = nullptr;
        SetLastError(dwError == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : dwError);
        return FALSE;
    }
    pInfo->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(33));
    // Only with SEE_MASK_NOCLOSEPROCESS does the caller own the process object; otherwise the
    // unique_ptr destroys it on return.
    if (pInfo->fMask & SEE_MASK_NOCLOSEPROCESS) pInfo->hProcess = ToHandle(pProcess.release());
    return TRUE;
}

// Both arguments are ignored. The list is read once here, so later walks see the processes as they
// were at this call.
HANDLE CreateToolhelp32Snapshot(DWORD, DWORD)
{
    auto* pSnapshot = new ProcessSnapshot;
    pSnapshot->m_names = Processes().ListProcessNames();
    return ToHandle(pSnapshot);
}

BOOL Process32FirstW(HANDLE hSnapshot, PROCESSENTRY32W* pEntry) { return FillEntry(hSnapshot, pEntry, true); }
BOOL Process32NextW(HANDLE hSnapshot, PROCESSENTRY32W* pEntry) { return FillEntry(hSnapshot, pEntry, false); }
BOOL CloseToolhelp32Snapshot(HANDLE hSnapshot) { return CloseHandle(hSnapshot); }

HANDLE CreateMutexW(void*, BOOL, const WCHAR* pszName)
{
    bool bExists = false;
    DWORD dwError = ERROR_SUCCESS;
    auto pMutex = Processes().CreateNamedMutex(FromPsz(pszName), &bExists, &dwError);
    if (!pMutex) {
        SetLastError(dwError == ERROR_SUCCESS ? ERROR_INVALID_HANDLE : dwError);
        return nullptr;
    }
    // The last error is set on success too, so callers can tell from GetLastError that another
    // holder already had the name.
    SetLastError(bExists ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return ToHandle(pMutex.release());
}

// Ownership is not modelled: the mutex only marks that its holder exists.
BOOL ReleaseMutex(HANDLE hMutex) { return FromHandle(hMutex) != nullptr; }

HMODULE LoadLibraryW(const WCHAR* pszName)
{
    DWORD dwError = ERROR_SUCCESS;
    HMODULE hModule = Processes().LoadLibrary(FromPsz(pszName), &dwError);
    if (hModule == nullptr) SetLastError(dwError == ERROR_SUCCESS ? ERROR_MOD_NOT_FOUND : dwError);
    return hModule;
}

void* GetProcAddressW(HMODULE hModule, const WCHAR* pszName)
{
    if (hModule == nullptr || pszName == nullptr) return nullptr;
    return Processes().GetProcAddress(hModule, WideToUtf8(pszName));
}

BOOL FreeLibrary(HMODULE hModule) { return hModule ? Processes().FreeLibrary(hModule) : FALSE; }
void Sleep(DWORD dwMilliseconds) { Processes().Sleep(dwMilliseconds); }

BOOL PlaySoundW(const WCHAR* pszSound, HMODULE, DWORD)
{
    if (pszSound == nullptr) return FALSE;
    return Platform().pSound->PlaySoundFile(pszSound) ? TRUE : FALSE;
}

MMRESULT waveOutSetVolume(HWAVEOUT, DWORD dwVolume)
{
    return Platform().pSound->SetWaveVolume(dwVolume) ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

// Only handles to DeviceObject are accepted; other kernel objects fail with ERROR_INVALID_HANDLE.
// The overlapped argument is ignored.
BOOL DeviceIoControl(HANDLE hDevice, DWORD dwCode, const void* pIn, DWORD cbIn, void* pOut, DWORD cbOut,
                     DWORD* pcbReturned, void*)
{
    auto* pDevice = dynamic_cast<DeviceObject*>(FromHandle(hDevice));
    if (pDevice == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return pDevice->IoControl(dwCode, pIn, cbIn, pOut, cbOut, pcbReturned);
}
