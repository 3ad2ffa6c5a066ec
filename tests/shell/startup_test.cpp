// Start-up: font, single instance, window class and broadcasts, the GiNi
// registry values, the traffic-information copy and the GNX preparation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/registry.h"
#include "shell/launcher.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/test_platform.h"

namespace {

// Paths on the test device. A file at GNX_EXE is what decides whether start-up writes the identity
// value and copies the decoder: with it both happen (GnxInstallationGetsTheIdentityAndTheDecoder),
// without it neither does (WithoutGnxNeitherIdentityNorDecoderIsWritten).
constexpr const char* GNX_EXE = "\\SDMMC\\GNX\\Bin\\GNXNaviApp_KR.exe";
constexpr const char* TPEG_SOURCE = "\\ResidentFlash\\TavoCall\\TPEGDMBINFO.ENV";
constexpr const char* DECODER_SOURCE = "\\Residentflash\\programs\\Tpegdec_tdc_3D.dll";

// Derives from TestPlatform rather than ShellTest, so nothing is started before the test body has
// laid out the device files and registry keys the start-up reads.
class StartupTest : public TestPlatform {
protected:
    // A started launcher leaves singletons and process-wide values behind; releasing them here
    // lets the next test start from an empty process.
    void TearDown() override { ReleaseLauncher(); }

    // Runs the real entry point with instance handle 1 and an empty command line; the result is
    // WinMain's exit code.
    int Start() { return WinMain(reinterpret_cast<HINSTANCE>(std::uintptr_t{1}), nullptr, u"", SW_SHOW); }

    // Reads one registry value as raw bytes and returns nullopt when the key cannot be opened or
    // the query fails; the value's type goes to pType. Values longer than the 256-byte buffer
    // cannot be read this way.
    std::optional<std::string> RegistryBytes(HKEY hRoot, const WCHAR* pszKey, const WCHAR* pszName, DWORD* pType)
    {
        HKEY hKey = nullptr;
        if (RegOpenKeyExW(hRoot, pszKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return std::nullopt;
        BYTE data[256];
        DWORD cbData = sizeof data;
        // cbData goes in as the buffer size and comes back as the byte count written, so the
        // returned string holds exactly the value's bytes, embedded zeros included.
        const LONG lResult = RegQueryValueExW(hKey, pszName, nullptr, pType, data, &cbData);
        // The key is closed before the result is checked, so both the failure and the success path
        // release it.
        RegCloseKey(hKey);
        if (lResult != ERROR_SUCCESS) return std::nullopt;
        return std::string(reinterpret_cast<char*>(data), cbData);
    }

    // Makes the key that start-up writes into; the launcher only fills an existing key, as
    // GiNiKeyIsNeverCreated checks.
    void CreateGiNiKey()
    {
        HKEY hKey = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\MMS\\GiNi", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &hKey, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(hKey);
    }
};

// With the mutex already held by another process, WinMain must return 0 before any step runs, even
// though the traffic file, the GNX program and the key are all in place.
TEST_F(StartupTest, SecondStartExitsAtOnceTouchingNothing)
{
    WriteDeviceFile(TPEG_SOURCE, "tpeg");
    WriteDeviceFile(GNX_EXE, "gnx");
    CreateGiNiKey();
    Processes().SetForeignMutex(u"Launcher", true);
    const auto before = ListDeviceFiles(true);

    EXPECT_EQ(Start(), 0);

    // An unchanged listing shows the traffic-information copy did not run. No window, no sleeps
    // and no registry value show the other steps were skipped too.
    EXPECT_EQ(ListDeviceFiles(true), before);
    EXPECT_EQ(Windows().MainWindow(), nullptr);
    EXPECT_TRUE(Processes().Sleeps().empty());
    DWORD dwType = 0;
    EXPECT_FALSE(RegistryBytes(HKEY_LOCAL_MACHINE, u"SOFTWARE\\MMS\\GiNi", u"VolumeType", &dwType));
}

// The message loop ends with kIdleExitCode once the fake world has nothing left to deliver. The
// test checks for an 800 by 480 visible window that FindWindowW can find by class and title, with
// the single-instance mutex held.
TEST_F(StartupTest, CreatesTheFullScreenWindowAndRunsTheLoop)
{
    WriteDeviceFile(TPEG_SOURCE, "tpeg");
    WriteLauncherConfiguration(*this);
    // The loop ends when the idle test world has nothing left to deliver.
    EXPECT_EQ(Start(), FakeWindowSystem::kIdleExitCode);

    HWND hWnd = Windows().MainWindow();
    ASSERT_NE(hWnd, nullptr);
    FakeWindow* pWindow = Windows().Window(hWnd);
    EXPECT_EQ(pWindow->ClassName(), u"LAUNCHER");
    EXPECT_EQ(pWindow->Title(), u"Launcher");
    EXPECT_EQ(pWindow->Width(), 800);
    EXPECT_EQ(pWindow->Height(), 480);
    EXPECT_TRUE(pWindow->IsVisible());
    EXPECT_EQ(FindWindowW(u"LAUNCHER", u"Launcher"), hWnd);
    EXPECT_TRUE(Processes().IsMutexHeld(u"Launcher"));
}

TEST_F(StartupTest, RegistersBothBroadcastMessages)
{
    WriteDeviceFile(TPEG_SOURCE, "tpeg");
    Start();
    // A second RegisterWindowMessageW with the same name returns the same number, so equality
    // shows start-up registered exactly these names. Registered numbers lie at 0xC000 or above,
    // which keeps them apart from fixed messages.
    EXPECT_EQ(g_uMmsBroadcast, RegisterWindowMessageW(u"MMS_MSG_BROADCAST"));
    EXPECT_EQ(g_uZizoBroadcast, RegisterWindowMessageW(u"ZIZOZUVIDAVIV_MSG_BROADCAST"));
    EXPECT_NE(g_uMmsBroadcast, g_uZizoBroadcast);
    EXPECT_GE(g_uMmsBroadcast, 0xC000u);
}

TEST_F(StartupTest, GiNiKeyIsNeverCreated)
{
    WriteDeviceFile(TPEG_SOURCE, "tpeg");
    Start();
    HKEY hKey = nullptr;
    // An access mask of 0 is enough here: the test only needs to know whether the key exists at
    // all.
    EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\MMS\\GiNi", 0, 0, &hKey), ERROR_SUCCESS);
}

TEST_F(StartupTest, GiNiValuesAreWrittenIntoAnExistingKey)
{
    WriteDeviceFile(TPEG_SOURCE, "tpeg");
    CreateGiNiKey();
    Start();
    DWORD dwType = 0;
    // The expected values are the raw four-byte data of a REG_DWORD, compared byte for byte with
    // what the query returns.
    const std::string four("\x04\0\0\0", 4), one("\x01\0\0\0", 4);
    EXPECT_EQ(RegistryBytes(HKEY_LOCAL_MACHINE, u"\\SOFTWARE\\MMS\\GiNi", u"VolumeType", &dwType), four);
    EXPECT_EQ(dwType, REG_DWORD);
    EXPECT_EQ(RegistryBytes(HKEY_LOCAL_MACHINE, u"\\SOFTWARE\\MMS\\GiNi", u"MenuType", &dwType), one);
    EXPECT_EQ(dwType, REG_DWORD);
}

// The copy replaces an existing target with the source's content. When the source is present the
// first time, no pause is taken.
TEST_F(StartupTest, TrafficInfoIsCopiedOverAnOldTarget)
{
    WriteDeviceFile(TPEG_SOURCE, "new tpeg");
    WriteDeviceFile("\\TPEGDMBINFO.ENV", "old");
    Start();
    EXPECT_EQ(ReadDeviceFile("\\TPEGDMBINFO.ENV"), "new tpeg");
    EXPECT_TRUE(Processes().Sleeps().empty());
}

// Without the source file, start-up tries three times with a 1000 ms sleep after each attempt,
// then carries on to create the window anyway.
TEST_F(StartupTest, MissingTrafficInfoCostsThreeAttemptsAndThreePauses)
{
    Start();
    EXPECT_EQ(Processes().Sleeps(), (std::vector<DWORD>{1000, 1000, 1000}));
    EXPECT_FALSE(DeviceFileExists("\\TPEGDMBINFO.ENV"));
    EXPECT_NE(Windows().MainWindow(), nullptr);
}

TEST_F(StartupTest, GnxInstallationGetsTheIdentityAndTheDecoder)
{
    WriteDeviceFile(TPEG_SOURCE, "tpeg");
    WriteDeviceFile(GNX_EXE, "gnx");
    WriteDeviceFile(DECODER_SOURCE, "decoder 3D");
    MakeDeviceFolder("\\Windows");
    Start();

    DWORD dwType = 0;
    auto modelId = RegistryBytes(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KELVAR\\PRODUCT", u"MODELID", &dwType);
    ASSERT_TRUE(modelId);
    EXPECT_EQ(dwType, REG_SZ);
    // The identity is expected as a 64-byte REG_SZ: the UTF-16 text and its terminator at the
    // start, zeros after it. The stored size is therefore fixed, not the length of the text.
    std::string expected(64, '\0');
    const char16_t szModel[] = u"XR4417B52KP9";
    std::memcpy(expected.data(), szModel, sizeof szModel);
    EXPECT_EQ(*modelId, expected);
    EXPECT_EQ(ReadDeviceFile("\\Windows\\Tpegdec_tdc.dll"), "decoder 3D");
    EXPECT_FALSE(Debug().Contains("Fail to SetTPEG3Dll"));
}

// Here the programs folder exists but the decoder source does not, so the copy fails. Exactly one
// log line carries the error code 2, the Win32 file-not-found code, and start-up still reaches the
// window.
TEST_F(StartupTest, FailedDecoderCopyIsLoggedWithItsError)
{
    WriteDeviceFile(TPEG_SOURCE, "tpeg");
    WriteDeviceFile(GNX_EXE, "gnx");
    MakeDeviceFolder("\\Windows");
    MakeDeviceFolder("\\Residentflash\\programs");
    Start();
    EXPECT_EQ(Debug().CountExact("Fail to SetTPEG3Dll 2\r\n"), 1) << testing::PrintToString(Debug().Utf8Texts());
    EXPECT_NE(Windows().MainWindow(), nullptr);
}

// With the decoder source present but no GNX program, neither the identity value nor the decoder
// copy may appear.
TEST_F(StartupTest, WithoutGnxNeitherIdentityNorDecoderIsWritten)
{
    WriteDeviceFile(TPEG_SOURCE, "tpeg");
    WriteDeviceFile(DECODER_SOURCE, "decoder 3D");
    Start();
    DWORD dwType = 0;
    EXPECT_FALSE(RegistryBytes(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KELVAR\\PRODUCT", u"MODELID", &dwType));
    EXPECT_FALSE(DeviceFileExists("\\Windows\\Tpegdec_tdc.dll"));
}

TEST_F(StartupTest, UnwritableRegistryLogsTheIdentityFailureAndStartsAnyway)
{
    WriteDeviceFile(TPEG_SOURCE, "tpeg");
    WriteDeviceFile(GNX_EXE, "gnx");
    // A folder at the database's path stops any registry database from opening there. The identity
    // write then fails, is logged, and start-up still creates the window.
    MakeDeviceFolder("\\registry.db"); // no database can be opened there
    Start();
    const auto texts = Debug().Utf8Texts();
    // Any log text that begins with the failure message and an error number starting with 10 is
    // accepted, so neither the exact code nor the line ending is pinned.
    const bool bLogged = std::any_of(texts.begin(), texts.end(), [](const std::string& strText) {
        return strText.rfind("Fail to RegCreateKeyEx 10", 0) == 0 && strText != "Fail to RegCreateKeyEx 0\r\n";
    });
    EXPECT_TRUE(bLogged) << testing::PrintToString(texts);
    EXPECT_NE(Windows().MainWindow(), nullptr);
}

} // namespace
