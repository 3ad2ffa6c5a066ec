// Host processes: starting real programs, the snapshot from /proc, named
// mutexes across processes and device roots, and shared libraries.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/files.h"
#include "platform/host/process_system.h"
#include "platform/kernel_object.h"
#include "platform/text.h"
#include "tests/platform/host_fixture.h"

namespace {

namespace fs = std::filesystem;

// Writes its argv, one "[arg]" line each, beside itself.
const char* const kArgDump = "#!/bin/sh\n"
                             "out=\"$(dirname \"$0\")/args.txt\"\n"
                             "for a in \"$0\" \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$out.tmp\"\n"
                             "mv \"$out.tmp\" \"$out\"\n";

// A stand-in that keeps its terminal name as argv[0], like the sample device's.
const char* const kStandIn = "#!/bin/bash\nexec -a \"$0\" sleep 30\n";

// The process id in the name keeps programs of parallel runs from being mistaken for each other in
// the snapshot.
std::string Unique(const std::string& strStem) { return strStem + std::to_string(::getpid()) + ".exe"; }

struct SplitCase {
    const char16_t* pszParams;
    std::vector<std::u16string> args;
};

TEST(SplitParameters, FollowsTheDocumentedRules)
{
    // Spaces, tabs, CR and LF separate arguments; quotes group words and may open or close inside
    // one; "" gives an empty argument; a backslash before a quote makes the quote literal, while
    // backslashes before anything else stay as written. Two backslashes before a closing quote
    // become one and the quote still closes; three become one backslash plus a literal quote. An
    // unclosed quote runs to the end.
    const SplitCase cases[] = {
        {u"", {}},
        {u"   \t ", {}},
        {u"ICON", {u"ICON"}},
        {u"-h 5", {u"-h", u"5"}},
        {u"  a\tb\r\nc  ", {u"a", u"b", u"c"}},
        {u"\"two words\" x", {u"two words", u"x"}},
        {u"pre\"fix mid\"post", {u"prefix midpost"}},
        {u"\"\" x", {u"", u"x"}},
        {u"a\\\"b", {u"a\"b"}},
        {u"\\SDMMC\\GNX\\Bin", {u"\\SDMMC\\GNX\\Bin"}},
        {u"\"C:\\dir\\\\\" y", {u"C:\\dir\\", u"y"}},
        {u"a\\\\\\\"b", {u"a\\\"b"}},
        {u"\"unclosed quote", {u"unclosed quote"}},
        {u"지니 \"티맵 나비\"", {u"지니", u"티맵 나비"}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(SplitParameters(c.pszParams), c.args) << WideToUtf8(c.pszParams);
    }
}

// ProcessNameFrom takes argv[0] from the NUL-separated command line and keeps the part after the
// last '/' or '\'; later arguments such as 'script' are ignored. With an empty command line it
// uses the second argument minus its trailing newline.
TEST(ProcessNameFrom, TakesTheFileNameOfArgvZero)
{
    using namespace std::string_literals;
    EXPECT_EQ(ProcessNameFrom("/dev/root/ResidentFlash/TavoCall/TavoCall.exe\0-x\0"s, "sleep\n"), u"TavoCall.exe");
    EXPECT_EQ(ProcessNameFrom("\\Windows\\explorer.exe\0"s, "x"), u"explorer.exe");
    EXPECT_EQ(ProcessNameFrom("bash\0script\0"s, "bash\n"), u"bash");
    EXPECT_EQ(ProcessNameFrom("", "kthreadd\n"), u"kthreadd");
    EXPECT_EQ(ProcessNameFrom("/opt/지니.exe\0"s, ""), u"지니.exe");
}

class HostProcessTest : public HostFamiliesTest {
protected:
    // The running programs as the launcher sees them, through the snapshot calls.
    static std::vector<std::u16string> Snapshot()
    {
        std::vector<std::u16string> names;
        HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPNOHEAPS, 0);
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL bMore = Process32FirstW(hSnapshot, &entry); bMore; bMore = Process32NextW(hSnapshot, &entry))
            names.push_back(entry.szExeFile);
        CloseToolhelp32Snapshot(hSnapshot);
        return names;
    }
    static bool Running(const std::string& strName)
    {
        const std::u16string strWide = Utf8ToWide(strName);
        for (const std::u16string& strRunning : Snapshot()) {
            if (strRunning == strWide) return true;
        }
        return false;
    }
    // Waits (bounded) for a condition that another process makes true.
    template <typename Condition> static bool Eventually(Condition condition)
    {
        for (int i = 0; i < 500; ++i) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return condition();
    }
    // The command name in /proc/<pid>/stat is in parentheses and may itself hold spaces or ')', so
    // the search starts from the last ')'; the state letter sits two characters later, e.g. "12
    // (sh) Z 1" gives "Z". A missing or short file gives "".
    static std::string StateOf(int nPid)
    {
        std::ifstream in("/proc/" + std::to_string(nPid) + "/stat");
        std::string strStat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t nClose = strStat.rfind(')');
        return nClose == std::string::npos || nClose + 2 >= strStat.size() ? std::string()
                                                                           : strStat.substr(nClose + 2, 1);
    }
};

TEST_F(HostProcessTest, StartsAProgramWithItsParametersSplit)
{
    WriteProgram("\\ResidentFlash\\Programs\\RearCAM.exe", kArgDump);
    DWORD dwError = 0;
    // Spelled in another case than the file written, so the start goes through the
    // case-insensitive lookup.
    auto pProcess = m_processes.StartProcess(u"\\residentflash\\PROGRAMS\\rearcam.EXE",
                                             u"-h 5 \"two words\" a\\\"b \\SDMMC\\x \"\"", &dwError);
    ASSERT_NE(pProcess, nullptr) << dwError;
    // Wait returns the raw wait status, read with the WIF macros.
    const int nStatus = static_cast<HostProcessObject*>(pProcess.get())->Wait();
    ASSERT_TRUE(WIFEXITED(nStatus));
    EXPECT_EQ(WEXITSTATUS(nStatus), 0);
    const std::string strHost = HostPath("\\ResidentFlash\\Programs\\RearCAM.exe");
    // argv[0] is the host path of the program; the parameters arrive split by the rules tested
    // above, the trailing "" as an empty argument.
    EXPECT_EQ(ReadDeviceFile("\\ResidentFlash\\Programs\\args.txt").value_or(""),
              "[" + strHost + "]\n[-h]\n[5]\n[two words]\n[a\"b]\n[\\SDMMC\\x]\n[]\n");
}

TEST_F(HostProcessTest, ShellExecuteExStartsABareNameFromTheWindowsFolder)
{
    WriteProgram("\\Windows\\explorer.exe", kArgDump);
    SHELLEXECUTEINFOW info{};
    info.cbSize = 60;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    // A bare name is looked for in \Windows.
    info.lpFile = u"explorer.exe";
    info.lpParameters = u"";
    ASSERT_TRUE(ShellExecuteEx(&info));
    auto* pProcess = dynamic_cast<HostProcessObject*>(FromHandle(info.hProcess));
    ASSERT_NE(pProcess, nullptr);
    // 0 as a raw wait status means a normal exit with code 0.
    EXPECT_EQ(pProcess->Wait(), 0);
    EXPECT_TRUE(CloseHandle(info.hProcess));
    EXPECT_EQ(ReadDeviceFile("\\Windows\\args.txt").value_or(""), "[" + HostPath("\\Windows\\explorer.exe") + "]\n");
}

struct StartErrorCase {
    const char* pszName;
    const char16_t* pszPath;
    DWORD dwError;
};

class StartErrors : public HostProcessTest, public ::testing::WithParamInterface<StartErrorCase> {};

TEST_P(StartErrors, GiveTheTerminalsErrorNumbers)
{
    // A folder, a file without execute permission and an executable file that is no program, each
    // named .exe, give the three failures other than a missing file.
    MakeDeviceFolder("\\SDMMC\\Folder.exe");
    WriteDeviceFile("\\SDMMC\\Plain.exe", "#!/bin/sh\nexit 0\n"); // not executable
    WriteProgram("\\SDMMC\\Garbage.exe", "this is no program\n");
    SHELLEXECUTEINFOW info{};
    info.cbSize = 60;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpFile = GetParam().pszPath;
    info.lpParameters = u"";
    EXPECT_FALSE(ShellExecuteEx(&info));
    EXPECT_EQ(GetLastError(), GetParam().dwError);
    // A failed start leaves no process handle behind.
    EXPECT_EQ(info.hProcess, nullptr);
}

// Every missing case, the bare name and the empty path included, reports ERROR_FILE_NOT_FOUND; a
// folder or a file without execute permission gives ERROR_ACCESS_DENIED; unrunnable content gives
// ERROR_BAD_EXE_FORMAT.
INSTANTIATE_TEST_SUITE_P(Paths, StartErrors,
                         ::testing::Values(StartErrorCase{"Missing", u"\\SDMMC\\QD9_Naming.exe", ERROR_FILE_NOT_FOUND},
                                           StartErrorCase{"MissingFolder", u"\\NoCard\\x.exe", ERROR_FILE_NOT_FOUND},
                                           StartErrorCase{"MissingBareName", u"explorer.exe", ERROR_FILE_NOT_FOUND},
                                           StartErrorCase{"Empty", u"", ERROR_FILE_NOT_FOUND},
                                           StartErrorCase{"Folder", u"\\SDMMC\\Folder.exe", ERROR_ACCESS_DENIED},
                                           StartErrorCase{"NotExecutable", u"\\SDMMC\\Plain.exe", ERROR_ACCESS_DENIED},
                                           StartErrorCase{"BadFormat", u"\\SDMMC\\Garbage.exe", ERROR_BAD_EXE_FORMAT}),
                         [](const auto& info) { return std::string(info.param.pszName); });

TEST_F(HostProcessTest, SnapshotNamesAStartedProgramByItsTerminalName)
{
    const std::string strName = Unique("TavoProbe");
    // kStandIn runs sleep under the name it was started by, so the snapshot shows the terminal
    // file name rather than sleep.
    WriteProgram("\\ResidentFlash\\TavoCall\\" + strName, kStandIn);
    EXPECT_FALSE(Running(strName));
    DWORD dwError = 0;
    auto pProcess = m_processes.StartProcess(Utf8ToWide("\\ResidentFlash\\TavoCall\\" + strName), u"", &dwError);
    ASSERT_NE(pProcess, nullptr);
    auto* pHost = static_cast<HostProcessObject*>(pProcess.get());
    EXPECT_TRUE(Eventually([&] { return Running(strName); }));
    ::kill(pHost->Pid(), SIGKILL);
    // Waiting reaps the killed process, so it leaves /proc and the snapshot.
    pHost->Wait();
    EXPECT_FALSE(Running(strName));
}

TEST_F(HostProcessTest, EndedProgramsAreReapedAndNeverListed)
{
    const std::string strName = Unique("Quick");
    // Exits with 3 at once, leaving a zombie until its status is collected.
    WriteProgram("\\" + strName, "#!/bin/sh\nexit 3\n");
    DWORD dwError = 0;
    auto pProcess = m_processes.StartProcess(Utf8ToWide(strName), u"", &dwError);
    ASSERT_NE(pProcess, nullptr);
    auto* pHost = static_cast<HostProcessObject*>(pProcess.get());
    // Z is the zombie state: the program has ended but its status has not been collected yet.
    ASSERT_TRUE(Eventually([&] { return StateOf(pHost->Pid()) == "Z"; }));
    EXPECT_FALSE(Running(strName));
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pHost->Pid()))); // reaped by the snapshot
    // The status reaped meanwhile is still there for the owner of the handle.
    const int nStatus = pHost->Wait();
    ASSERT_TRUE(WIFEXITED(nStatus));
    EXPECT_EQ(WEXITSTATUS(nStatus), 3);
}

TEST_F(HostProcessTest, NamedMutexIsSeenFromASecondProcessUntilItsHolderEnds)
{
    // toParent carries the child's ready byte and toChild the parent's quit byte, so the child
    // holds the mutex exactly while the parent checks it.
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t nChild = ::fork();
    ASSERT_GE(nChild, 0);
    if (nChild == 0) {
        bool bExists = true;
        DWORD dwError = 0;
        // The child uses its forked copy of the fixture's process system and reports 'y' only if
        // it created the name fresh.
        auto pMutex = m_processes.CreateNamedMutex(u"Launcher", &bExists, &dwError);
        const char chReady = (pMutex && !bExists) ? 'y' : 'n';
        (void)!::write(toParent[1], &chReady, 1);
        // The child blocks on the read until the parent's quit byte, then leaves with _exit so no
        // test-framework teardown or static destructors run in the forked copy.
        char chQuit;
        (void)!::read(toChild[0], &chQuit, 1);
        ::_exit(0);
    }
    char chReady = 0;
    ASSERT_EQ(::read(toParent[0], &chReady, 1), 1);
    EXPECT_EQ(chReady, 'y');

    HANDLE hMutex = CreateMutexW(nullptr, TRUE, u"Launcher");
    EXPECT_NE(hMutex, nullptr);
    // ERROR_ALREADY_EXISTS shows that the name created in the child is visible here.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(ReleaseMutex(hMutex));
    EXPECT_TRUE(CloseHandle(hMutex));

    (void)!::write(toChild[1], "q", 1);
    int nStatus = 0;
    // Waiting for the child makes sure its holder is gone before the name is tried again.
    ASSERT_EQ(::waitpid(nChild, &nStatus, 0), nChild);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);

    hMutex = CreateMutexW(nullptr, TRUE, u"Launcher");
    EXPECT_NE(hMutex, nullptr);
    // Once the holder's process has ended, the name is created anew.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CloseHandle(hMutex);
}

TEST_F(HostProcessTest, NamedMutexBelongsToItsDeviceRootAndName)
{
    bool bExists = true;
    DWORD dwError = 0;
    auto pMutex = m_processes.CreateNamedMutex(u"Launcher", &bExists, &dwError);
    ASSERT_NE(pMutex, nullptr);
    EXPECT_FALSE(bExists);
    // A second creation under the same root and name finds the first.
    EXPECT_NE(m_processes.CreateNamedMutex(u"Launcher", &bExists, &dwError), nullptr);
    EXPECT_TRUE(bExists);
    m_processes.CreateNamedMutex(u"launcher", &bExists, &dwError);
    EXPECT_FALSE(bExists); // names are case-sensitive, as on the terminal

    fs::create_directories(RootFolder() + "/other");
    // Another root is another device: the same name there is new.
    SetDeviceRoot(RootFolder() + "/other");
    m_processes.CreateNamedMutex(u"Launcher", &bExists, &dwError);
    EXPECT_FALSE(bExists);
    SetDeviceRoot(RootFolder());
    // The same root under another spelling is the same device.
    SetDeviceRoot(RootFolder() + "/other/..");
    m_processes.CreateNamedMutex(u"Launcher", &bExists, &dwError);
    EXPECT_TRUE(bExists);
    SetDeviceRoot(RootFolder());

    // pMutex is the only holder kept, so resetting it frees the name.
    pMutex.reset();
    EXPECT_NE(m_processes.CreateNamedMutex(u"Launcher", &bExists, &dwError), nullptr);
    EXPECT_FALSE(bExists);
}

TEST_F(HostProcessTest, StartedProgramsDoNotKeepTheMutexAlive)
{
    const std::string strName = Unique("Holder");
    WriteProgram("\\" + strName, kStandIn);
    bool bExists = true;
    DWORD dwError = 0;
    auto pMutex = m_processes.CreateNamedMutex(u"Launcher", &bExists, &dwError);
    ASSERT_NE(pMutex, nullptr);
    // The program starts while the mutex is held, so it could inherit the mutex's descriptors.
    auto pProcess = m_processes.StartProcess(Utf8ToWide("\\" + strName), u"", &dwError);
    ASSERT_NE(pProcess, nullptr);
    pMutex.reset();
    // The kernel closes the child's copies of close-on-exec descriptors a
    // moment after the start returns; the child must not hold them beyond.
    EXPECT_TRUE(Eventually([&] {
        auto pAgain = m_processes.CreateNamedMutex(u"Launcher", &bExists, &dwError);
        return pAgain != nullptr && !bExists;
    }));
    // The sleeping program is killed and reaped so that it does not outlive the test.
    auto* pHost = static_cast<HostProcessObject*>(pProcess.get());
    ::kill(pHost->Pid(), SIGKILL);
    pHost->Wait();
}

// The host path of the C maths library, a shared object every machine has.
std::string MathLibraryPath()
{
    // dlinfo's link map gives the full path the loader found for the library; an empty string
    // means it could not be loaded.
    void* pLibrary = ::dlopen("libm.so.6", RTLD_NOW);
    if (pLibrary == nullptr) return std::string();
    link_map* pMap = nullptr;
    std::string strPath;
    if (::dlinfo(pLibrary, RTLD_DI_LINKMAP, &pMap) == 0 && pMap != nullptr) strPath = pMap->l_name;
    ::dlclose(pLibrary);
    return strPath;
}

TEST_F(HostProcessTest, LoadsLibrariesByTerminalNameAndFindsTheirFunctions)
{
    const std::string strMath = MathLibraryPath();
    ASSERT_FALSE(strMath.empty());
    // Copies: a link out of the device root would not be followed.
    fs::create_directories(RootFolder() + "/Windows");
    fs::copy_file(strMath, RootFolder() + "/Windows/MathLib.dll");
    fs::copy_file(strMath, RootFolder() + "/RootLib.dll");
    // Both.dll exists as a library in \Windows and as a file that is no library in the root.
    fs::copy_file(strMath, RootFolder() + "/Windows/Both.dll");
    WriteDeviceFile("\\Both.dll", "not a library");
    WriteDeviceFile("\\Broken.dll", "not a library");

    for (const char16_t* pszName :
         {u"MathLib.dll", u"mathlib.DLL", u"RootLib.dll", u"Both.dll", u"\\Windows\\MathLib.dll"}) {
        HMODULE hModule = LoadLibraryW(pszName);
        ASSERT_NE(hModule, nullptr) << WideToUtf8(pszName);
        auto pCos = reinterpret_cast<double (*)(double)>(GetProcAddressW(hModule, u"cos"));
        ASSERT_NE(pCos, nullptr);
        EXPECT_EQ(pCos(0.0), 1.0);
        // A name the library does not export gives null.
        EXPECT_EQ(GetProcAddressW(hModule, u"RegisterClient"), nullptr);
        EXPECT_TRUE(FreeLibrary(hModule));
    }

    // This root holds no MiddleWare.dll, so the lookup fails with ERROR_MOD_NOT_FOUND.
    EXPECT_EQ(LoadLibraryW(u"MiddleWare.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    // Cleared first so that the check below sees only what the broken load wrote.
    Debug().Clear();
    EXPECT_EQ(LoadLibraryW(u"Broken.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
    EXPECT_TRUE(Debug().Contains("LoadLibrary"));
}

} // namespace
