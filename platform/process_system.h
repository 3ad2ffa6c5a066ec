// Processes: starting programs by their terminal path, the snapshot of running
// executables, named mutexes, shared libraries and sleeping.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/kernel_object.h"
#include "platform/wintypes.h"

class IProcessSystem {
public:
    virtual ~IProcessSystem() = default;

    // Starts the program at a terminal path with a parameter string (never
    // through a shell). On failure returns null and sets *pError to the
    // terminal's error number (2 when the file is missing, ...).
    virtual std::unique_ptr<KernelObject> StartProcess(const std::u16string& strPath, const std::u16string& strParams,
                                                       DWORD* pError) = 0;
    // The file names (without folder) of the running executables, as the
    // terminal names them ("explorer.exe").
    virtual std::vector<std::u16string> ListProcessNames() = 0;
    // A named mutex that lives as long as the object (and its process).
    // *pAlreadyExists tells that another holder has it.
    virtual std::unique_ptr<KernelObject> CreateNamedMutex(const std::u16string& strName, bool* pAlreadyExists,
                                                           DWORD* pError) = 0;
    // Libraries are found by their terminal name ("MiddleWare.dll").
    virtual HMODULE LoadLibrary(const std::u16string& strName, DWORD* pError) = 0;
    virtual void* GetProcAddress(HMODULE hModule, const std::string& strName) = 0;
    virtual BOOL FreeLibrary(HMODULE hModule) = 0;
    virtual void Sleep(DWORD dwMilliseconds) = 0;
};

struct SHELLEXECUTEINFOW {
    DWORD cbSize;
    ULONG_PTR fMask;
    HWND hwnd;
    const WCHAR* lpVerb;
    const WCHAR* lpFile;
    const WCHAR* lpParameters;
    const WCHAR* lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    HANDLE hProcess;
};

constexpr ULONG_PTR SEE_MASK_NOCLOSEPROCESS = 0x00000040;
constexpr ULONG_PTR SEE_MASK_FLAG_NO_UI = 0x00000400;

constexpr DWORD TH32CS_SNAPPROCESS = 0x00000002;
constexpr DWORD TH32CS_SNAPNOHEAPS = 0x40000000;

struct PROCESSENTRY32W {
    DWORD dwSize;
    DWORD cntUsage;
    DWORD th32ProcessID;
    DWORD th32DefaultHeapID;
    DWORD th32ModuleID;
    DWORD cntThreads;
    DWORD th32ParentProcessID;
    LONG pcPriClassBase;
    DWORD dwFlags;
    WCHAR szExeFile[260];
    DWORD th32MemoryBase;
    DWORD th32AccessKey;
};

BOOL ShellExecuteEx(SHELLEXECUTEINFOW* pInfo);
HANDLE CreateToolhelp32Snapshot(DWORD dwFlags, DWORD dwProcessId);
BOOL Process32FirstW(HANDLE hSnapshot, PROCESSENTRY32W* pEntry);
BOOL Process32NextW(HANDLE hSnapshot, PROCESSENTRY32W* pEntry);
BOOL CloseToolhelp32Snapshot(HANDLE hSnapshot);
HANDLE CreateMutexW(void* pSecurity, BOOL bInitialOwner, const WCHAR* pszName);
BOOL ReleaseMutex(HANDLE hMutex);
HMODULE LoadLibraryW(const WCHAR* pszName);
void* GetProcAddressW(HMODULE hModule, const WCHAR* pszName);
BOOL FreeLibrary(HMODULE hModule);
void Sleep(DWORD dwMilliseconds);
