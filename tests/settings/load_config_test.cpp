// Reading config.ini, launch.dat and the settings record.
#include <gtest/gtest.h>

#include "config/config.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tests/settings/settings_fixture.h"

namespace {

// Builds one items-file section; Item(0, "A", "a") gives the header [0], then title=A and
// exepath=a lines, then strMore.
std::string Item(int nIndex, const std::string& strTitle, const std::string& strExe, const std::string& strMore = "")
{
    return "[" + std::to_string(nIndex) + "]\ntitle=" + strTitle + "\nexepath=" + strExe + "\n" + strMore;
}

// Copy the item's text fields into u16strings so that EXPECT_EQ compares text.
std::u16string Title(const LaunchItem& item) { return item.title; }
std::u16string ExePath(const LaunchItem& item) { return item.exepath; }

TEST_F(SettingsTest, ReadsConfigIniFields)
{
    WriteConfig("ConfigMute=1\n");
    WriteItems("");
    // With no settings record, Load returns the default 4; an empty items file still allocates the
    // item array, unlike a missing one.
    EXPECT_EQ(Load(), 4);
    EXPECT_EQ(Settings().m_strNandFlash, u"\\Residentflash");
    EXPECT_EQ(Settings().m_strCallPath, u"\\Residentflash\\TavoCall\\Call.exe");
    EXPECT_EQ(Settings().m_strAltNavPath, u"\\Residentflash\\enNavi\\enNavi.exe");
    EXPECT_EQ(Settings().m_nCompany, 3);
    EXPECT_EQ(Settings().m_nForeLauncher, 1);
    EXPECT_EQ(Settings().m_nConfigMute, 1);
    EXPECT_EQ(Settings().m_strStatePath, AnsiToWide(STATE_FILE));
    EXPECT_EQ(Settings().m_nItems, 0);
    EXPECT_NE(Settings().m_pItems, nullptr);
}

TEST_F(SettingsTest, SectionCountDecidesWhichNumbersAreRead)
{
    WriteConfig();
    WriteDeviceFile("\\bin\\a.exe");
    // Four sections, counting [x], make four items read from sections 0 to 3; [x] itself is never
    // read, and b and c are too short to be checked for existence.
    WriteItems(Item(0, "A", "\\bin\\a.exe", "x=10\ny=20\nw=30\nh=40\nenable=1\nmessage=1324\nwparam=106\nlparam=-2\n") +
               Item(1, "B", "b") + Item(2, "C", "c") + "[x]\nfoo=1\n");
    Load();
    ASSERT_EQ(Settings().m_nItems, 4);
    const LaunchItem& first = Settings().m_pItems[0];
    EXPECT_EQ((std::vector<int>{first.x, first.y, first.w, first.h}), (std::vector<int>{10, 20, 30, 40}));
    EXPECT_EQ(first.enable, 1);
    EXPECT_EQ(first.message, 1324);
    EXPECT_EQ(first.wparam, 106);
    EXPECT_EQ(first.lparam, -2);
    // Section "3" does not exist: every key takes its default.
    const LaunchItem& fourth = Settings().m_pItems[3];
    EXPECT_EQ(Title(fourth), u"");
    EXPECT_EQ(ExePath(fourth), u"");
    EXPECT_EQ(fourth.x, 0);
}

TEST_F(SettingsTest, MissingProgramDropsTheEntryAndLaterOnesMoveUp)
{
    WriteConfig();
    WriteDeviceFile("\\bin\\a.exe");
    WriteDeviceFile("\\bin\\c.exe");
    // B's program is missing, so it is dropped and C moves to index 1.
    WriteItems(Item(0, "A", "\\bin\\a.exe") + Item(1, "B", "\\bin\\missing.exe") + Item(2, "C", "\\bin\\c.exe") +
               Item(3, "D", "x.exe"));
    Load();
    ASSERT_EQ(Settings().m_nItems, 3);
    EXPECT_EQ(Title(Settings().m_pItems[0]), u"A");
    EXPECT_EQ(Title(Settings().m_pItems[1]), u"C");
    // Five characters or fewer are never checked.
    EXPECT_EQ(Title(Settings().m_pItems[2]), u"D");
}

// bGiNi and bGnx choose which navigation programs exist on the device.
struct GiniCase {
    const char* pszName;
    const char* pszTitle;
    bool bGiNi;
    bool bGnx;
    const char16_t* pszExpected; // null: dropped
};

class GiniRule : public SettingsTest, public testing::WithParamInterface<GiniCase> {};

// The entry titled exactly Gini takes the installed navigation program's path, the GiNi one before
// GNX. With neither installed, its own missing path drops it; a lowercase title is not matched, so
// that entry is dropped too.
TEST_P(GiniRule, NavigationInstallationKeepsTheGiniEntry)
{
    const GiniCase& c = GetParam();
    if (c.bGiNi) WriteDeviceFile("\\SDMMC\\SpeedNavi_GiNi\\Bin\\GiNi_CKVR.exe");
    if (c.bGnx) WriteDeviceFile("\\SDMMC\\GNX\\Bin\\GNXNaviApp_KR.exe");
    WriteConfig();
    WriteItems(Item(0, c.pszTitle, "\\SDMMC\\old\\nav.exe"));
    Load();
    if (c.pszExpected == nullptr) {
        EXPECT_EQ(Settings().m_nItems, 0);
        return;
    }
    ASSERT_EQ(Settings().m_nItems, 1);
    EXPECT_EQ(ExePath(Settings().m_pItems[0]), c.pszExpected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GiniRule,
    testing::Values(GiniCase{"GnxOnly", "Gini", false, true, u"\\SDMMC\\GNX\\Bin\\GNXNaviApp_KR.exe"},
                    GiniCase{"GiNiFirst", "Gini", true, true, u"\\SDMMC\\SpeedNavi_GiNi\\Bin\\GiNi_CKVR.exe"},
                    GiniCase{"NoNavigation", "Gini", false, false, nullptr},
                    GiniCase{"LetterCaseCounts", "gini", true, true, nullptr}),
    [](const testing::TestParamInfo<GiniCase>& info) { return info.param.pszName; });

TEST_F(SettingsTest, GiniEntryTakesTheNavigationPathEvenWhenItsOwnExists)
{
    WriteDeviceFile("\\SDMMC\\GNX\\Bin\\GNXNaviApp_KR.exe");
    WriteDeviceFile("\\bin\\gini.exe");
    WriteConfig();
    WriteItems(Item(0, "Gini", "\\bin\\gini.exe"));
    Load();
    ASSERT_EQ(Settings().m_nItems, 1);
    EXPECT_EQ(ExePath(Settings().m_pItems[0]), u"\\SDMMC\\GNX\\Bin\\GNXNaviApp_KR.exe");
}

TEST_F(SettingsTest, OverlongTextIsCutAtTheFieldCapacity)
{
    WriteConfig();
    const std::string strLongTitle(100, 'T');
    const std::string strLongError(400, 'E');
    WriteItems(Item(0, strLongTitle, "a", "error=" + strLongError + "\naction=excute\n"));
    Load();
    ASSERT_EQ(Settings().m_nItems, 1);
    const LaunchItem& item = Settings().m_pItems[0];
    // Text is cut to the capacity minus one, leaving room for the terminator.
    EXPECT_EQ(Title(item), std::u16string(LAUNCH_TITLE_CAPACITY - 1, u'T'));
    EXPECT_EQ(std::u16string(item.error), std::u16string(LAUNCH_ERROR_CAPACITY - 1, u'E'));
    EXPECT_EQ(std::u16string(item.action), u"excute");
}

TEST_F(SettingsTest, MissingConfigIniReadsNothing)
{
    WriteItems(Item(0, "A", "a"));
    // Without config.ini nothing is read: Load returns 0, no items exist and no volume is set.
    EXPECT_EQ(Load(), 0);
    EXPECT_EQ(Settings().m_pItems, nullptr);
    EXPECT_TRUE(Sound().WaveVolumes().empty());
}

TEST_F(SettingsTest, MissingItemsFileKeepsTheConfigFields)
{
    WriteConfig();
    // A missing items file still makes Load return 0, but the values config.ini set are kept.
    EXPECT_EQ(Load(), 0);
    EXPECT_EQ(Settings().m_strCallPath, u"\\Residentflash\\TavoCall\\Call.exe");
    EXPECT_EQ(Settings().m_pItems, nullptr);
    EXPECT_EQ(Settings().m_nItems, 0);
}

TEST_F(SettingsTest, LoadedFilesAreWrittenBackInTheEngineLayout)
{
    WriteConfig();
    WriteItems("[0]\r\ntitle = A\r\nexepath:a\r\n");
    Load();
    // The write-back uses LF line ends, a newline before the first section, key=value with the
    // key's spaces trimmed and the value's leading space kept, and = in place of the colon.
    EXPECT_EQ(ReadDeviceFile(LAUNCHER_DAT), "\n[0]\ntitle= A\nexepath=a\n");
}

TEST_F(SettingsTest, MissingRecordIsCreatedWithTheDefaults)
{
    WriteConfig();
    WriteItems("");
    EXPECT_EQ(Load(), 4);
    // The created record holds the defaults, and the 4 that Load returns matches m_nBrightness.
    EXPECT_EQ(ReadDeviceFile(STATE_FILE), std::string("\x00\x08\x00\x00\x00\x04\x00\x00\x00", 9));
    EXPECT_EQ(Settings().m_nBrightness, 4);
}

TEST_F(SettingsTest, BrightnessZeroReturnsOneButIsKept)
{
    WriteConfig();
    WriteItems("");
    WriteDeviceFile(STATE_FILE, RecordBytes(0, 5, 0));
    // A stored brightness of 0 is reported as 1 while the setting itself stays 0.
    EXPECT_EQ(Load(), 1);
    EXPECT_EQ(Settings().m_nBrightness, 0);
}

TEST_F(SettingsTest, RecordVolumeIsAppliedAndMutedSilencesAfterwards)
{
    WriteConfig();
    WriteItems("");
    WriteDeviceFile(STATE_FILE, RecordBytes(1, 7, 6));
    SetVolumeValue(u"Volume", 0x12345678);
    EXPECT_EQ(Load(), 6);
    // This record is muted, so its step's wave volume is applied first and then 0, which also
    // replaces the earlier registry Volume.
    EXPECT_EQ(Sound().WaveVolumes(), (std::vector<DWORD>{0xEBEBEBEB, 0}));
    EXPECT_EQ(VolumeValue(u"Volume"), 0u);
    // The record's volume does not become the backup step.
    EXPECT_EQ(Settings().m_nBakVol, 8);
}

TEST_F(SettingsTest, RecordVolumeOutsideTheStepsIsIgnored)
{
    WriteConfig();
    WriteItems("");
    WriteDeviceFile(STATE_FILE, RecordBytes(0, 11, 4));
    Load();
    // Nothing is applied and no Volume value is written.
    EXPECT_TRUE(Sound().WaveVolumes().empty());
    EXPECT_FALSE(VolumeValue(u"Volume"));
}

TEST_F(SettingsTest, ShortRecordTakesTheDefaultsForMissingBytes)
{
    WriteConfig();
    WriteItems("");
    WriteDeviceFile(STATE_FILE, std::string("\x00\x05\x00", 3));
    // The three bytes are read and the rest default, giving the wave volume 0xD7D7D7D7.
    EXPECT_EQ(Load(), 4);
    EXPECT_EQ(Sound().WaveVolumes(), (std::vector<DWORD>{0xD7D7D7D7}));
    // A record that exists is never rewritten by reading it.
    EXPECT_EQ(ReadDeviceFile(STATE_FILE), std::string("\x00\x05\x00", 3));
}

TEST_F(SettingsTest, WaveDeviceGetsItsControlCode)
{
    WriteConfig();
    WriteItems("");
    Load();
    // Loading sends exactly one control call to the wave device and closes the handle afterwards.
    ASSERT_EQ(Sound().IoControls().size(), 1u);
    EXPECT_EQ(Sound().IoControls()[0].dwCode, 0x223A08u);
    EXPECT_EQ(Sound().IoControls()[0].input, std::string("\x19\x00\x04\x00", 4));
    EXPECT_EQ(Sound().OpenDeviceHandles(), 0);
}

TEST_F(SettingsTest, WaveDeviceFailuresAreLoggedAndLoadingGoesOn)
{
    WriteConfig();
    WriteItems("");
    Sound().SetDevicePresent(u"WAV1:", false);
    EXPECT_EQ(Load(), 4);
    // Error 2 is the Win32 file-not-found code from opening the absent WAV1: device; loading still
    // returns 4.
    EXPECT_EQ(Debug().CountExact("[E] CreateFile Error 2\r\n"), 1);

    // Destroying the singleton lets the second Load run from scratch against the failing control
    // call.
    LauncherSettings::DestroyInstance();
    Sound().SetDevicePresent(u"WAV1:", true);
    Sound().SetIoControlFailure(true, 50);
    EXPECT_EQ(Load(), 4);
    EXPECT_EQ(Debug().CountExact("[E] Device Error 50\r\n"), 1);
}

// The offline check reads through ReadConfig and discards the files: it must
// see what the load sees and leave every byte under the root as it was, also
// when loading modified an INI file and the settings record is missing.
TEST_F(SettingsTest, DiscardedReadingSeesWhatTheLoadSeesAndWritesNothing)
{
    WriteConfig("[path]\nnandflash=\\Other\n");
    WriteDeviceFile("\\bin\\a.exe");
    // Section 0 names a missing program, so it is the one dropped entry; the second [1] header
    // adds an error key to section 1.
    WriteItems(Item(0, "A", "\\bin\\missing.exe") + Item(1, "B", "b") + Item(2, "C", "\\bin\\a.exe", "x=5\n") +
               "[1]\nerror=twice\n");
    // Snapshot of the device tree taken before any reading.
    const auto before = ListDeviceFiles(true);
    const std::optional<std::string> strItemsBefore = ReadDeviceFile(LAUNCHER_DAT);

    // ReadConfig runs the whole reading; Discard then abandons it without applying volume, opening
    // the wave device or creating the record.
    ConfigReading reading = Settings().ReadConfig();
    reading.Discard();
    // Closing the files is where a modified one would be written back.
    reading.pConfig.reset();
    reading.pItems.reset();
    EXPECT_EQ(ListDeviceFiles(true), before);
    EXPECT_EQ(ReadDeviceFile(LAUNCHER_DAT), strItemsBefore);
    EXPECT_TRUE(Sound().WaveVolumes().empty());
    EXPECT_TRUE(Sound().OpenedDevices().empty());
    EXPECT_FALSE(VolumeValue(u"Volume").has_value());

    // The reading reports no failed file and lists the dropped entry with its section and path.
    EXPECT_TRUE(reading.strFailedFile.empty());
    ASSERT_EQ(reading.dropped.size(), 1u);
    EXPECT_EQ(reading.dropped[0].nSection, 0);
    EXPECT_EQ(reading.dropped[0].strExePath, u"\\bin\\missing.exe");
    EXPECT_EQ(reading.recordOrigin, RecordOrigin::Missing);
    // LoadedLevel of the default record is 4, the value Load returns below.
    EXPECT_EQ(LoadedLevel(reading.record), 4);

    // The inspected values are copied out before DestroyInstance discards the singleton that holds
    // them.
    const std::u16string strNandFlash = Settings().m_strNandFlash;
    std::vector<std::u16string> inspected;
    for (int i = 0; i < Settings().m_nItems; ++i) inspected.push_back(Title(Settings().m_pItems[i]));
    LauncherSettings::DestroyInstance();

    EXPECT_EQ(Load(), 4);
    EXPECT_EQ(Settings().m_strNandFlash, strNandFlash);
    std::vector<std::u16string> loaded;
    for (int i = 0; i < Settings().m_nItems; ++i) loaded.push_back(Title(Settings().m_pItems[i]));
    EXPECT_EQ(loaded, inspected);
    // A is dropped for its missing program; B survives because b is too short to be checked.
    EXPECT_EQ(loaded, (std::vector<std::u16string>{u"B", u"C"}));
    // The load itself does change the device: the record is created.
    EXPECT_NE(ListDeviceFiles(true), before);
}

TEST_F(SettingsTest, DiscardedReadingNamesTheFileThatFailed)
{
    struct Case {
        bool bConfig;
        bool bItems;
        const char* pszFailed;
    };
    // Each case leaves out one of the two files, whose name the reading must report.
    for (const Case& c : {Case{false, true, CONFIG_INI}, Case{true, false, LAUNCHER_DAT}}) {
        SCOPED_TRACE(c.pszFailed);
        // Both files are removed first so that the previous case leaves nothing behind.
        RemoveDevicePath(CONFIG_INI);
        RemoveDevicePath(LAUNCHER_DAT);
        if (c.bConfig) WriteConfig("[path]\nnandflash=\\Other\n");
        if (c.bItems) WriteItems(Item(0, "A", "a"));
        const auto before = ListDeviceFiles(true);
        ConfigReading reading = Settings().ReadConfig();
        reading.Discard();
        const std::u16string strFailed = reading.strFailedFile;
        // Assigning an empty reading releases its files before the device is listed, so any
        // write-back would show up in the comparison.
        reading = ConfigReading();
        EXPECT_EQ(strFailed, AnsiToWide(c.pszFailed));
        LauncherSettings::DestroyInstance();
        EXPECT_EQ(ListDeviceFiles(true), before);
    }
}

TEST_F(SettingsTest, NoticeTextIsConvertedFromTheCodePage)
{
    // SetNoticeText takes code page 949 bytes and stores the wide text; an empty string clears it.
    Settings().SetNoticeText(WideToAnsi(u"배차 요청").c_str());
    EXPECT_EQ(Settings().m_strNotice, u"배차 요청");
    Settings().SetNoticeText("");
    EXPECT_EQ(Settings().m_strNotice, u"");
}

TEST_F(SettingsTest, FileExistsMatchesFoldersAndWildcardsWithoutLeavingSearchesOpen)
{
    MakeDeviceFolder("\\SDMMC");
    WriteDeviceFile("\\SDMMC\\QD9_Naming.exe");
    // A folder counts as existing, the leading backslash is optional, and * and ? match without
    // regard to letter case.
    EXPECT_TRUE(Settings().FileExists(u"\\SDMMC"));
    EXPECT_TRUE(Settings().FileExists(u"SDMMC\\QD9_Naming.exe"));
    EXPECT_TRUE(Settings().FileExists(u"\\SDMMC\\*.exe"));
    EXPECT_TRUE(Settings().FileExists(u"\\sdmmc\\QD9_????ng.EXE"));
    EXPECT_FALSE(Settings().FileExists(u"\\SDMMC\\*.dll"));
    EXPECT_FALSE(Settings().FileExists(u"SDMMC\\NAM_COMPLETE"));
    // The attribute test takes no wildcards.
    EXPECT_EQ(GetFileAttributesW(u"\\SDMMC\\*.exe"), INVALID_FILE_ATTRIBUTES);
}

} // namespace
