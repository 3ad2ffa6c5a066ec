// The fixture itself: device root, file helpers, debug capture and what is
// restored afterwards.
#include <filesystem>
#include <map>
#include <string>

#include "platform/debug.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "tests/support/test_platform.h"

namespace {

using DeviceTest = TestPlatform;

// A file written through the fixture must be visible to the real GetFileAttributesW. The second
// check shows that lookup ignores case and that the leading backslash is optional.
TEST_F(DeviceTest, FilesAtTerminalPathsAreSeenByTheRealFileCalls)
{
    WriteDeviceFile(R"(\SDMMC\GNX\Bin\GNXNaviApp_KR.exe)", "MZ\x90");
    EXPECT_NE(GetFileAttributesW(u"\\SDMMC\\GNX\\Bin\\GNXNaviApp_KR.exe"), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesW(u"SDMMC\\gnx\\BIN"), INVALID_FILE_ATTRIBUTES);
    // A path that was never written gives INVALID_FILE_ATTRIBUTES.
    EXPECT_EQ(GetFileAttributesW(u"\\SDMMC\\NAM_COMPLETE"), INVALID_FILE_ATTRIBUTES);
    // Reading is also case-insensitive and returns the exact bytes written.
    EXPECT_EQ(ReadDeviceFile(R"(\sdmmc\gnx\bin\gnxnaviapp_kr.exe)"), std::optional<std::string>("MZ\x90"));
    EXPECT_EQ(ReadDeviceFile(R"(\SDMMC\missing)"), std::nullopt);
    EXPECT_TRUE(DeviceFolderExists(R"(\SDMMC\GNX)"));
    // Removal is recursive, so the file inside the removed folder is gone too.
    RemoveDevicePath(R"(\SDMMC\GNX)");
    EXPECT_FALSE(DeviceFileExists(R"(\SDMMC\GNX\Bin\GNXNaviApp_KR.exe)"));
}

TEST_F(DeviceTest, ListingShowsEveryFileAndFolderButNotTheRegistry)
{
    WriteDeviceFile(R"(\Residentflash\TavoCall\Brightness)", std::string(1, '\x04'));
    MakeDeviceFolder(R"(\SDMMC)");
    // Writing a registry value creates the registry database under the root, which the default
    // listing must leave out.
    HKEY hKey = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, nullptr, 0, KEY_WRITE, nullptr, &hKey, nullptr),
        0);
    const DWORD dwVolume = 6;
    RegSetValueExW(hKey, u"Volume", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwVolume), sizeof dwVolume);
    RegCloseKey(hKey);

    // Folders on the way to Brightness appear as their own entries, and the empty SDMMC folder is
    // listed too.
    const std::map<std::string, std::string> expected{{"Residentflash/", ""},
                                                      {"Residentflash/TavoCall/", ""},
                                                      {"Residentflash/TavoCall/Brightness", "\x04"},
                                                      {"SDMMC/", ""}};
    EXPECT_EQ(ListDeviceFiles(), expected);
    // When asked for, the registry entries are added, so the listing has more entries.
    EXPECT_GT(ListDeviceFiles(true).size(), expected.size());
}

// Each NKDbgPrintfW call is captured as one formatted text; %d with 5 and 1 gives "[5][1]".
TEST_F(DeviceTest, DebugTextIsCapturedPerWrite)
{
    NKDbgPrintfW(u"ReqDmbModeIcon[%d][%d]!!\n\n", 5, 1);
    NKDbgPrintfW(u"g_bGiniGuide TRUE!!\n\n");
    EXPECT_EQ(Debug().Texts().size(), 2u);
    EXPECT_EQ(Debug().Utf8Texts()[0], "ReqDmbModeIcon[5][1]!!\n\n");
    EXPECT_TRUE(Debug().Contains("GiniGuide TRUE"));
    // Contains matches a substring, while CountExact counts only texts equal to the whole string.
    EXPECT_EQ(Debug().CountExact("g_bGiniGuide TRUE!!\n\n"), 1);
    Debug().Clear();
    EXPECT_TRUE(Debug().Texts().empty());
}

// A plain TEST with no fixture, so that this test controls when each device is created and
// destroyed.
TEST(TestDeviceLifetime, EachDeviceHasItsOwnRootRemovedAfterwardsAndRestoresThePrevious)
{
    const std::string strOuter = GetDeviceRoot();
    const PlatformServices outer = Platform();
    std::string strFirstRoot;
    {
        TestDevice first;
        strFirstRoot = first.RootFolder();
        EXPECT_EQ(GetDeviceRoot(), strFirstRoot);
        EXPECT_EQ(Platform().pWindows, &first.Windows());
        first.WriteDeviceFile(R"(\a\b.txt)", "x");
        {
            TestDevice second;
            EXPECT_NE(second.RootFolder(), strFirstRoot);
            EXPECT_FALSE(second.DeviceFileExists(R"(\a\b.txt)"));
            // The inner device has its own empty window system, so even a lookup that matches
            // anything finds nothing.
            EXPECT_EQ(FindWindowW(nullptr, nullptr), nullptr);
        }
        EXPECT_EQ(GetDeviceRoot(), strFirstRoot);
        EXPECT_EQ(Platform().pWindows, &first.Windows());
        EXPECT_TRUE(first.DeviceFileExists(R"(\a\b.txt)"));
    }
    // Destroying the device deletes its root folder from the host.
    EXPECT_FALSE(std::filesystem::exists(strFirstRoot));
    EXPECT_EQ(GetDeviceRoot(), strOuter);
    // Once both devices are gone, the root and services in place before the test are back.
    EXPECT_EQ(Platform().pWindows, outer.pWindows);
}

} // namespace
