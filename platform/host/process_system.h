// platform/host holds the Linux implementations of the platform families:
// windows on X11, processes over posix_spawn and /proc, sound over ALSA, the
// system clock and stderr as the debug channel.
//
// Processes on Linux: programs are started with posix_spawn (never through a
// shell), the snapshot reads /proc, named mutexes are abstract unix sockets
// that vanish with their process, libraries are loaded with dlopen.
#pragma once

#include <string>
#include <vector>

#include "platform/process_system.h"

// A started program. Closing the handle leaves the program running.
class HostProcessObject : public KernelObject {
public:
    explicit HostProcessObject(int nPid) : m_nPid(nPid) {}
    int Pid() const { return m_nPid; }
    // Waits for the program to end; its exit status as waitpid gives it, or
    // -1 when it is not a child of this process.
    int Wait();

private:
    int m_nPid;
};

class HostProcessSystem : public IProcessSystem {
public:
    std::unique_ptr<KernelObject> StartProcess(const std::u16string& strPath, const std::u16string& strParams,
                                               DWORD* pError) override;
    std::vector<std::u16string> ListProcessNames() override;
    std::unique_ptr<KernelObject> CreateNamedMutex(const std::u16string& strName, bool* pAlreadyExists,
                                                   DWORD* pError) override;
    HMODULE LoadLibrary(const std::u16string& strName, DWORD* pError) override;
    void* GetProcAddress(HMODULE hModule, const std::string& strName) override;
    BOOL FreeLibrary(HMODULE hModule) override;
    void Sleep(DWORD dwMilliseconds) override;
};

// The parameter string of a start split into arguments:
// - white space (space, tab, CR, LF) outside double quotes separates arguments;
// - a double quote starts or ends a quoted run, whose white space is kept; the
//   quote itself is dropped ("" alone gives an empty argument);
// - backslashes before a double quote: each pair gives one backslash, and an
//   odd one left over makes the quote a literal character (\" gives ");
// - backslashes anywhere else are ordinary characters, so "\SDMMC\x" stays as
//   written.
std::vector<std::u16string> SplitParameters(const std::u16string& strParams);

// The name the terminal gives a process: the file name, without folder, of
// argv[0] taken from the raw contents of /proc/PID/cmdline; the contents of
// /proc/PID/comm when argv[0] is empty.
std::u16string ProcessNameFrom(const std::string& strCmdline, const std::string& strComm);
