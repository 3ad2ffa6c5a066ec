// Processes for the tests: a process table the test edits (the names the
// snapshot reports), scripted program starts, named mutexes of this test's
// world, fake libraries with function tables, and sleeps that move the test
// clock.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/process_system.h"
#include "tests/support/fake_clock.h"

struct StartRecord {
    std::u16string strPath;
    std::u16string strParams;
    bool bStarted = false;
    DWORD dwError = ERROR_SUCCESS;
    DWORD dwTime = 0;
};

// How a start of one path turns out.
struct StartScript {
    bool bSucceeds = true;
    DWORD dwError = ERROR_FILE_NOT_FOUND; // when it fails
    std::u16string strProcessName;        // added to the process table when it succeeds
    std::function<void()> pfnOnStart;     // runs after a successful start (e.g. to open a peer window)
};

// A library the test offers: its exported functions by name.
class FakeModule {
public:
    FakeModule& Export(const std::string& strName, void* pFunction);
    template <typename Function> FakeModule& ExportFunction(const std::string& strName, Function* pFunction)
    {
        return Export(strName, reinterpret_cast<void*>(pFunction));
    }
    void* Find(const std::string& strName) const;

private:
    std::map<std::string, void*> m_functions;
};

struct LibraryRecord {
    enum class Kind { Load, Free };
    Kind kind = Kind::Load;
    std::u16string strName;
    HMODULE hModule = nullptr; // null for a load that failed
};

class FakeProcessSystem : public IProcessSystem {
public:
    explicit FakeProcessSystem(FakeClock& clock);
    ~FakeProcessSystem() override;

    std::unique_ptr<KernelObject> StartProcess(const std::u16string& strPath, const std::u16string& strParams,
                                               DWORD* pError) override;
    std::vector<std::u16string> ListProcessNames() override { return m_processes; }
    std::unique_ptr<KernelObject> CreateNamedMutex(const std::u16string& strName, bool* pAlreadyExists,
                                                   DWORD* pError) override;
    HMODULE LoadLibrary(const std::u16string& strName, DWORD* pError) override;
    void* GetProcAddress(HMODULE hModule, const std::string& strName) override;
    BOOL FreeLibrary(HMODULE hModule) override;
    void Sleep(DWORD dwMilliseconds) override;

    // Process table, in snapshot order; a name may appear more than once.
    void AddProcess(const std::u16string& strName) { m_processes.push_back(strName); }
    // Removes the first process of that name (letter case ignored).
    bool RemoveProcess(const std::u16string& strName);
    void SetProcesses(std::vector<std::u16string> names) { m_processes = std::move(names); }
    const std::vector<std::u16string>& Processes() const { return m_processes; }

    // Without a script a start succeeds when the file exists under the device
    // root (a bare name is also looked for in "\Windows"), else fails with 2.
    void ScriptStart(const std::u16string& strPath, StartScript script);
    const std::vector<StartRecord>& Starts() const { return m_starts; }
    void ClearStarts() { m_starts.clear(); }
    // Handles of started processes not closed yet.
    int OpenProcessHandles() const { return *m_pnOpenProcesses; }

    // Another program of the terminal holding the mutex.
    void SetForeignMutex(const std::u16string& strName, bool bHeld);
    bool IsMutexHeld(const std::u16string& strName) const;

    // Libraries are found by name without regard to letter case.
    FakeModule& AddLibrary(const std::u16string& strName);
    void SetLoadError(DWORD dwError) { m_dwLoadError = dwError; }
    const std::vector<LibraryRecord>& LibraryCalls() const { return m_libraryCalls; }
    int LoadedLibraries() const;

    const std::vector<DWORD>& Sleeps() const { return m_sleeps; }
    // Runs after each sleep: other programs act while the launcher sleeps.
    void SetSleepHandler(std::function<void(DWORD)> handler) { m_sleepHandler = std::move(handler); }

    struct MutexTable;

private:
    struct Library {
        std::u16string strName;
        FakeModule module;
        HMODULE hModule = nullptr;
        int nRefs = 0;
    };

    const StartScript* FindScript(const std::u16string& strPath) const;
    DWORD DefaultStartError(const std::u16string& strPath) const;
    Library* FindLibrary(HMODULE hModule);

    FakeClock& m_clock;
    std::vector<std::u16string> m_processes;
    std::vector<std::pair<std::u16string, StartScript>> m_scripts;
    std::vector<StartRecord> m_starts;
    std::shared_ptr<int> m_pnOpenProcesses;
    std::shared_ptr<MutexTable> m_pMutexes;
    std::vector<std::unique_ptr<Library>> m_libraries;
    std::vector<LibraryRecord> m_libraryCalls;
    DWORD m_dwLoadError = ERROR_MOD_NOT_FOUND;
    std::vector<DWORD> m_sleeps;
    std::function<void(DWORD)> m_sleepHandler;
};
