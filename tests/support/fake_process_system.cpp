/*
 * Simulates the process side of the platform for tests: a start is decided by a per-path script or
 * by probing the file system, and each attempt is logged. Named mutexes and open process handles
 * are counted in tables that the handles share through shared_ptr. Libraries are function tables
 * built by the test, with reference counts. Sleep records the wait, advances the shared FakeClock
 * and calls a test hook. Scripts, processes and libraries are matched without regard to letter
 * case, while mutex names compare exactly.
 */
#include "tests/support/fake_process_system.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/text.h"

// holders counts the open handles per name; foreign marks names the test says another program
// holds.
struct FakeProcessSystem::MutexTable {
    std::map<std::u16string, int> holders; // by exact name: kernel object names are case-sensitive
    std::map<std::u16string, bool> foreign;
};

namespace {

class FakeProcess : public KernelObject {
public:
    // Shares the counter with the system, so closing a handle after the system is destroyed still
    // has a counter to decrement.
    explicit FakeProcess(std::shared_ptr<int> pnOpen) : m_pnOpen(std::move(pnOpen)) { ++*m_pnOpen; }
    ~FakeProcess() override { --*m_pnOpen; }

private:
    std::shared_ptr<int> m_pnOpen;
};

class FakeMutex : public KernelObject {
public:
    FakeMutex(std::shared_ptr<FakeProcessSystem::MutexTable> pTable, std::u16string strName)
        : m_pTable(std::move(pTable)), m_strName(std::move(strName))
    {
        // Unnamed mutexes are not tracked, so they never report an existing holder.
        if (!m_strName.empty()) ++m_pTable->holders[m_strName];
    }
    ~FakeMutex() override
    {
        if (!m_strName.empty()) --m_pTable->holders[m_strName];
    }

private:
    std::shared_ptr<FakeProcessSystem::MutexTable> m_pTable;
    std::u16string m_strName;
};

bool IsBareName(const std::u16string& strPath) { return strPath.find_first_of(u"\\/") == std::u16string::npos; }

// 0: a file; ERROR_ACCESS_DENIED: a folder (not a program); 2: nothing there.
DWORD ProbeProgram(const std::u16string& strPath)
{
    const DWORD dwAttributes = GetFileAttributesW(strPath.c_str());
    if (dwAttributes == INVALID_FILE_ATTRIBUTES) return ERROR_FILE_NOT_FOUND;
    return (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

} // namespace

// Exporting a name again replaces the earlier function; returns *this for chaining.
FakeModule& FakeModule::Export(const std::string& strName, void* pFunction)
{
    m_functions[strName] = pFunction;
    return *this;
}

void* FakeModule::Find(const std::string& strName) const
{
    auto it = m_functions.find(strName);
    return it == m_functions.end() ? nullptr : it->second;
}

FakeProcessSystem::FakeProcessSystem(FakeClock& clock)
    : m_clock(clock), m_pnOpenProcesses(std::make_shared<int>(0)), m_pMutexes(std::make_shared<MutexTable>())
{
}

FakeProcessSystem::~FakeProcessSystem() = default;

std::unique_ptr<KernelObject> FakeProcessSystem::StartProcess(const std::u16string& strPath,
                                                              const std::u16string& strParams, DWORD* pError)
{
    StartRecord record;
    record.strPath = strPath;
    record.strParams = strParams;
    record.dwTime = m_clock.GetTickCount();

    const StartScript* pScript = FindScript(strPath);
    // A script wins over the file probe, and a failing script reports its own dwError.
    DWORD dwError = pScript ? (pScript->bSucceeds ? ERROR_SUCCESS : pScript->dwError) : DefaultStartError(strPath);
    record.bStarted = dwError == ERROR_SUCCESS;
    record.dwError = dwError;
    // Every attempt, failed or not, is logged with the tick at which it was made.
    m_starts.push_back(record);

    if (!record.bStarted) {
        if (pError != nullptr) *pError = dwError;
        return nullptr;
    }
    if (pScript != nullptr) {
        // The process name is added before pfnOnStart runs, so the callback already sees it in the
        // table.
        if (!pScript->strProcessName.empty()) AddProcess(pScript->strProcessName);
        // A copy: the callback may script further starts.
        std::function<void()> pfnOnStart = pScript->pfnOnStart;
        if (pfnOnStart) pfnOnStart();
    }
    // Each returned handle counts as open until it is destroyed.
    return std::make_unique<FakeProcess>(m_pnOpenProcesses);
}

const StartScript* FakeProcessSystem::FindScript(const std::u16string& strPath) const
{
    for (const auto& [strScripted, script] : m_scripts) {
        // First case-insensitive match; ScriptStart keeps at most one entry per path in that
        // sense.
        if (WideEqualsNoCase(strScripted, strPath)) return &script;
    }
    return nullptr;
}

// The terminal looks for a program given by its bare name in "\Windows" too.
DWORD FakeProcessSystem::DefaultStartError(const std::u16string& strPath) const
{
    if (strPath.empty()) return ERROR_FILE_NOT_FOUND;
    DWORD dwError = ProbeProgram(strPath);
    // E.g. a missing "tool.exe" is retried as "\Windows\tool.exe"; a path with a slash is not
    // retried.
    if (dwError == ERROR_FILE_NOT_FOUND && IsBareName(strPath)) dwError = ProbeProgram(u"\\Windows\\" + strPath);
    return dwError;
}

void FakeProcessSystem::ScriptStart(const std::u16string& strPath, StartScript script)
{
    // Replaces any script for the same path regardless of letter case, keeping the newest at the
    // end.
    std::erase_if(m_scripts, [&](const auto& entry) { return WideEqualsNoCase(entry.first, strPath); });
    m_scripts.emplace_back(strPath, std::move(script));
}

bool FakeProcessSystem::RemoveProcess(const std::u16string& strName)
{
    auto it = std::find_if(m_processes.begin(), m_processes.end(),
                           [&](const std::u16string& strProcess) { return WideEqualsNoCase(strProcess, strName); });
    if (it == m_processes.end()) return false;
    m_processes.erase(it);
    return true;
}

std::unique_ptr<KernelObject> FakeProcessSystem::CreateNamedMutex(const std::u16string& strName, bool* pAlreadyExists,
                                                                  DWORD*)
{
    // Reports an existing mutex when another program or an open handle here holds the name; the
    // new handle is counted either way.
    const bool bExists = !strName.empty() && IsMutexHeld(strName);
    if (pAlreadyExists != nullptr) *pAlreadyExists = bExists;
    return std::make_unique<FakeMutex>(m_pMutexes, strName);
}

void FakeProcessSystem::SetForeignMutex(const std::u16string& strName, bool bHeld)
{
    m_pMutexes->foreign[strName] = bHeld;
}

bool FakeProcessSystem::IsMutexHeld(const std::u16string& strName) const
{
    auto itForeign = m_pMutexes->foreign.find(strName);
    // A foreign flag set to false does not hide handles still open here.
    if (itForeign != m_pMutexes->foreign.end() && itForeign->second) return true;
    auto itHolders = m_pMutexes->holders.find(strName);
    return itHolders != m_pMutexes->holders.end() && itHolders->second > 0;
}

FakeModule& FakeProcessSystem::AddLibrary(const std::u16string& strName)
{
    for (auto& pLibrary : m_libraries) {
        // Adding a known name again returns the existing module, so exports accumulate.
        if (WideEqualsNoCase(pLibrary->strName, strName)) return pLibrary->module;
    }
    auto pLibrary = std::make_unique<Library>();
    pLibrary->strName = strName;
    // Distinct, never-dereferenced values that cannot be mistaken for null.
    pLibrary->hModule =
        reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x70000000u + 0x1000u * (m_libraries.size() + 1)));
    m_libraries.push_back(std::move(pLibrary));
    return m_libraries.back()->module;
}

HMODULE FakeProcessSystem::LoadLibrary(const std::u16string& strName, DWORD* pError)
{
    for (auto& pLibrary : m_libraries) {
        if (WideEqualsNoCase(pLibrary->strName, strName)) {
            // Each successful load adds a reference; FreeLibrary removes one.
            ++pLibrary->nRefs;
            m_libraryCalls.push_back({LibraryRecord::Kind::Load, strName, pLibrary->hModule});
            return pLibrary->hModule;
        }
    }
    m_libraryCalls.push_back({LibraryRecord::Kind::Load, strName, nullptr});
    // A failed load reports the error set by SetLoadError.
    if (pError != nullptr) *pError = m_dwLoadError;
    return nullptr;
}

FakeProcessSystem::Library* FakeProcessSystem::FindLibrary(HMODULE hModule)
{
    for (auto& pLibrary : m_libraries) {
        // A library whose references reached zero is no longer found, so GetProcAddress and
        // FreeLibrary on it fail with ERROR_INVALID_HANDLE.
        if (pLibrary->hModule == hModule && pLibrary->nRefs > 0) return pLibrary.get();
    }
    return nullptr;
}

void* FakeProcessSystem::GetProcAddress(HMODULE hModule, const std::string& strName)
{
    Library* pLibrary = FindLibrary(hModule);
    if (pLibrary == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* pFunction = pLibrary->module.Find(strName);
    if (pFunction == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
    return pFunction;
}

BOOL FakeProcessSystem::FreeLibrary(HMODULE hModule)
{
    Library* pLibrary = FindLibrary(hModule);
    if (pLibrary == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    --pLibrary->nRefs;
    m_libraryCalls.push_back({LibraryRecord::Kind::Free, pLibrary->strName, hModule});
    return TRUE;
}

int FakeProcessSystem::LoadedLibraries() const
{
    int nCount = 0;
    // Sums references, so one library loaded twice counts as 2.
    for (const auto& pLibrary : m_libraries) nCount += pLibrary->nRefs;
    return nCount;
}

void FakeProcessSystem::Sleep(DWORD dwMilliseconds)
{
    m_sleeps.push_back(dwMilliseconds);
    // The thread does nothing meanwhile: time passes, no message is handled.
    m_clock.Advance(dwMilliseconds);
    if (m_sleepHandler) {
        // A copy, so the handler may replace itself through SetSleepHandler while it runs.
        auto handler = m_sleepHandler;
        handler(dwMilliseconds);
    }
}
