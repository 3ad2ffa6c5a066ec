// Processes through the terminal's calls: starts, the snapshot, named
// mutexes, libraries and sleep.
#include <string>
#include <vector>

#include "platform/process_system.h"
#include "platform/text.h"
#include "tests/support/test_platform.h"

namespace {

using ProcessTest = TestPlatform;

// Starts a program through ShellExecuteEx and returns its result. A caller that passes phProcess
// receives the process handle and must close it. Otherwise the handle is closed here, so the
// fake's open-handle count stays at zero, as the first test checks.
BOOL Start(const WCHAR* pszPath, const WCHAR* pszParams = u"", HANDLE* phProcess = nullptr)
{
    SHELLEXECUTEINFOW info{};
    info.cbSize = 60;
    // SEE_MASK_NOCLOSEPROCESS is what asks for hProcess to be filled in, and SEE_MASK_FLAG_NO_UI
    // keeps failures silent.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpFile = pszPath;
    info.lpParameters = pszParams;
    info.nShow = SW_SHOWNORMAL;
    const BOOL bStarted = ShellExecuteEx(&info);
    if (phProcess != nullptr)
        *phProcess = info.hProcess;
    else if (info.hProcess != nullptr)
        CloseHandle(info.hProcess);
    return bStarted;
}

// Returns every image name in the process table, in the order the Toolhelp walk yields them.
std::vector<std::u16string> Snapshot()
{
    std::vector<std::u16string> names;
    HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL bMore = Process32FirstW(hSnapshot, &entry); bMore; bMore = Process32NextW(hSnapshot, &entry)) {
        names.emplace_back(entry.szExeFile);
    }
    // A walk that ran to the end leaves ERROR_NO_MORE_FILES as the last error, so any other value
    // means it stopped early.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    CloseToolhelp32Snapshot(hSnapshot);
    return names;
}

// An unscripted start succeeds when a file is at the path. The match ignores case, a bare name is
// found in the Windows folder, a missing file fails with ERROR_FILE_NOT_FOUND and a folder fails
// with ERROR_ACCESS_DENIED.
TEST_F(ProcessTest, UnscriptedStartSucceedsExactlyWhenTheProgramFileExists)
{
    WriteDeviceFile(R"(\SDMMC\GNX\Bin\GNXNaviApp_KR.exe)", "MZ");
    WriteDeviceFile(R"(\Windows\explorer.exe)", "MZ");
    MakeDeviceFolder(R"(\Residentflash\programs)");

    struct Case {
        const WCHAR* pszPath;
        BOOL bStarted;
        DWORD dwError;
    };
    const std::vector<Case> cases{
        {u"\\SDMMC\\GNX\\Bin\\GNXNaviApp_KR.exe", TRUE, 0},
        {u"\\sdmmc\\gnx\\bin\\gnxnaviapp_kr.exe", TRUE, 0},
        {u"explorer.exe", TRUE, 0},
        {u"\\SDMMC\\missing.exe", FALSE, ERROR_FILE_NOT_FOUND},
        {u"\\Residentflash\\programs", FALSE, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(WideToUtf8(c.pszPath)));
        SetLastError(0);
        EXPECT_EQ(Start(c.pszPath), c.bStarted);
        if (!c.bStarted) {
            EXPECT_EQ(GetLastError(), c.dwError);
        }
    }
    // Failed attempts are recorded too, so the five cases give five records.
    ASSERT_EQ(Processes().Starts().size(), cases.size());
    // Start passes an empty parameter string by default, and the record keeps it empty.
    EXPECT_EQ(Processes().Starts()[0].strParams, u"");
    EXPECT_EQ(Processes().OpenProcessHandles(), 0);
}

TEST_F(ProcessTest, ScriptedStartsFailOrSucceedWithTheirEffects)
{
    // The script's effect runs on a successful start. Here it adds a peer window, which
    // FindWindowW later finds, and the scripted image name joins the process table.
    Processes().ScriptStart(u"\\Residentflash\\TavoCall\\TavoCall.exe",
                            {true, 0, u"TavoCall.exe", [this] { AddPeer(nullptr, u"TavoCall"); }});
    Processes().ScriptStart(u"explorer.exe", {false, ERROR_ACCESS_DENIED, u"", nullptr});

    HANDLE hProcess = nullptr;
    // The path differs in case from the scripted one and still matches it, while starts[0] keeps
    // the spelling the caller used.
    EXPECT_TRUE(Start(u"\\ResidentFlash\\TavoCall\\TavoCall.exe", u"-TPEG", &hProcess));
    EXPECT_NE(hProcess, nullptr);
    // Handing out the process handle counts it as open until CloseHandle.
    EXPECT_EQ(Processes().OpenProcessHandles(), 1);
    EXPECT_TRUE(CloseHandle(hProcess));
    EXPECT_EQ(Processes().OpenProcessHandles(), 0);
    EXPECT_NE(FindWindowW(nullptr, u"TavoCall"), nullptr);
    EXPECT_EQ(Snapshot(), (std::vector<std::u16string>{u"TavoCall.exe"}));

    // The program file now exists, yet the scripted failure still decides the outcome.
    WriteDeviceFile(R"(\Windows\explorer.exe)", "MZ");
    SetLastError(0);
    EXPECT_FALSE(Start(u"explorer.exe")) << "the script wins over the file";
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    const std::vector<StartRecord>& starts = Processes().Starts();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].strPath, u"\\ResidentFlash\\TavoCall\\TavoCall.exe");
    EXPECT_EQ(starts[0].strParams, u"-TPEG");
    EXPECT_TRUE(starts[0].bStarted);
    EXPECT_FALSE(starts[1].bStarted);
    EXPECT_EQ(starts[1].dwError, ERROR_ACCESS_DENIED);
}

TEST_F(ProcessTest, SnapshotWalksTheWholeTableInOrderDuplicatesIncluded)
{
    Processes().SetProcesses({u"nk.exe", u"explorer.exe", u"DMBPlayer.exe", u"explorer.exe"});
    EXPECT_EQ(Snapshot(), (std::vector<std::u16string>{u"nk.exe", u"explorer.exe", u"DMBPlayer.exe", u"explorer.exe"}));
    // RemoveProcess matches without regard to case and removes only the first of the two
    // explorer.exe entries, so the later one stays in its place.
    EXPECT_TRUE(Processes().RemoveProcess(u"EXPLORER.EXE"));
    EXPECT_EQ(Snapshot(), (std::vector<std::u16string>{u"nk.exe", u"DMBPlayer.exe", u"explorer.exe"}));
    // An empty table gives an empty walk.
    Processes().SetProcesses({});
    EXPECT_TRUE(Snapshot().empty());
}

TEST_F(ProcessTest, SecondHolderOfANamedMutexLearnsThatItExists)
{
    // The first creator gets ownership and ERROR_SUCCESS. Releasing ownership leaves the handle
    // open, so the named mutex still exists for the next call.
    HANDLE hFirst = CreateMutexW(nullptr, TRUE, u"Launcher");
    ASSERT_NE(hFirst, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(ReleaseMutex(hFirst));

    // A second create on an existing name still returns a handle but reports ERROR_ALREADY_EXISTS.
    HANDLE hSecond = CreateMutexW(nullptr, TRUE, u"Launcher");
    ASSERT_NE(hSecond, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

    HANDLE hOther = CreateMutexW(nullptr, TRUE, u"launcher");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "names are case-sensitive";

    // The name lives while any handle to it is open, and once all three are closed it is no longer
    // held.
    CloseHandle(hFirst);
    CloseHandle(hSecond);
    CloseHandle(hOther);
    EXPECT_FALSE(Processes().IsMutexHeld(u"Launcher"));
    HANDLE hAgain = CreateMutexW(nullptr, TRUE, u"Launcher");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "the last holder is gone";
    CloseHandle(hAgain);
}

TEST_F(ProcessTest, ForeignHolderStandsForAnotherRunningLauncher)
{
    // A foreign holder makes the name exist without any handle from this test, so even the test's
    // first create reports ERROR_ALREADY_EXISTS.
    Processes().SetForeignMutex(u"Launcher", true);
    HANDLE hMutex = CreateMutexW(nullptr, TRUE, u"Launcher");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(hMutex);
}

// Returns the low byte of the handle plus one, so 0x10 gives 0x11, which shows that the call
// through the fake library reached this function.
std::int32_t FakeRegisterClient(std::uintptr_t hWnd) { return static_cast<std::int32_t>(hWnd & 0xFF) + 1; }

TEST_F(ProcessTest, FakeLibraryGivesTheTestsFunctionsByName)
{
    // The library is registered in one case and loaded in another, so library names match without
    // regard to case.
    Processes().AddLibrary(u"MiddleWare.dll").ExportFunction("RegisterClient", &FakeRegisterClient);
    HMODULE hModule = LoadLibraryW(u"middleware.DLL");
    ASSERT_NE(hModule, nullptr);
    using RegisterFn = std::int32_t (*)(std::uintptr_t);
    auto pfnRegister = reinterpret_cast<RegisterFn>(GetProcAddressW(hModule, u"RegisterClient"));
    ASSERT_NE(pfnRegister, nullptr);
    EXPECT_EQ(pfnRegister(0x10), 0x11);
    // A name the library does not export gives a null address.
    EXPECT_EQ(GetProcAddressW(hModule, u"SetBrightness"), nullptr);
    EXPECT_EQ(Processes().LoadedLibraries(), 1);
    EXPECT_TRUE(FreeLibrary(hModule));
    EXPECT_EQ(Processes().LoadedLibraries(), 0);
    EXPECT_EQ(GetProcAddressW(hModule, u"RegisterClient"), nullptr) << "an unloaded library has no functions";

    SetLastError(0);
    // Loading an unregistered library fails with ERROR_MOD_NOT_FOUND and is still recorded, with a
    // null module, as the third call after the load and the free.
    EXPECT_EQ(LoadLibraryW(u"Other.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

    const std::vector<LibraryRecord>& calls = Processes().LibraryCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, LibraryRecord::Kind::Load);
    EXPECT_EQ(calls[0].hModule, hModule);
    EXPECT_EQ(calls[1].kind, LibraryRecord::Kind::Free);
    EXPECT_EQ(calls[2].hModule, nullptr);
}

TEST_F(ProcessTest, SleepIsRecordedMovesTheClockAndLetsOtherProgramsAct)
{
    FakeWindow& viewer = AddPeer(nullptr, u"DTViewer");
    // The handler runs inside each Sleep and stands for another program acting while this thread
    // waits. Here the viewer window disappears during the first sleep.
    Processes().SetSleepHandler([&](DWORD) { viewer.Vanish(); });
    const DWORD dwBefore = GetTickCount();
    Sleep(300);
    EXPECT_EQ(FindWindowW(nullptr, u"DTViewer"), nullptr);
    Sleep(1000);
    EXPECT_EQ(Processes().Sleeps(), (std::vector<DWORD>{300, 1000}));
    // Each Sleep moves the test clock by its length, so 300 plus 1000 gives 1300.
    EXPECT_EQ(GetTickCount() - dwBefore, 1300u);
}

} // namespace
