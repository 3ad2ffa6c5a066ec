// Volume steps in the registry and on the wave device, the backup step, the
// settings record and the brightness file.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

#include "tests/settings/settings_fixture.h"

namespace {

TEST_F(SettingsTest, EveryStepHasItsWaveValue)
{
    const DWORD expected[11] = {0x00000000, 0xAFAFAFAF, 0xB9B9B9B9, 0xC3C3C3C3, 0xCDCDCDCD, 0xD7D7D7D7,
                                0xE1E1E1E1, 0xEBEBEBEB, 0xF5F5F5F5, 0xFAFAFAFA, 0xFFFFFFFF};
    // Writing BakVol creates the ControlPanel\Volume key. Without the key, SetVolume stores
    // nothing and the registry checks below would see nullopt.
    SetVolumeValue(u"BakVol", 8); // the key exists
    for (int nStep = 0; nStep <= 10; ++nStep) {
        EXPECT_TRUE(Settings().SetVolume(nStep));
        EXPECT_EQ(Sound().WaveVolumes().back(), expected[nStep]) << nStep;
        // The registry holds the wave value itself, not the step number; GetVolume has to map it
        // back to the step.
        EXPECT_EQ(VolumeValue(u"Volume"), expected[nStep]) << nStep;
        EXPECT_EQ(Settings().GetVolume(), nStep);
    }
    EXPECT_EQ(VolumeValue(u"Volume"), 0xFFFFFFFFu); // step 10
}

TEST_F(SettingsTest, StepSevenIsStoredAsItsWaveValue)
{
    SetVolumeValue(u"Volume", 0);
    EXPECT_TRUE(Settings().SetVolume(7));
    // 3958107115 is 0xEBEBEBEB in decimal (235 * 16843009), the entry for step 7 in the table of
    // the test above.
    EXPECT_EQ(VolumeValue(u"Volume"), 3958107115u);
    EXPECT_EQ(Settings().GetVolume(), 7);
}

TEST_F(SettingsTest, StepsOutsideTheRangeChangeNothing)
{
    SetVolumeValue(u"Volume", 0xEBEBEBEB);
    // Just above 10, just below 0 and the most negative int are all refused before any wave call,
    // as the empty WaveVolumes list shows.
    for (int nStep : {11, -1, std::numeric_limits<int>::min()}) {
        EXPECT_FALSE(Settings().SetVolume(nStep)) << nStep;
    }
    EXPECT_TRUE(Sound().WaveVolumes().empty());
    EXPECT_EQ(VolumeValue(u"Volume"), 0xEBEBEBEBu);
}

TEST_F(SettingsTest, ConfigMuteAppliesStepZero)
{
    SetVolumeValue(u"Volume", 0xEBEBEBEB);
    // With m_nConfigMute set, SetVolume still succeeds, but the wave device gets step 0 and
    // GetVolume reports 0 afterwards.
    Settings().m_nConfigMute = 1;
    EXPECT_TRUE(Settings().SetVolume(7));
    EXPECT_EQ(Sound().WaveVolumes().back(), 0u);
    EXPECT_EQ(Settings().GetVolume(), 0);
}

TEST_F(SettingsTest, RefusedWaveValueKeepsTheOldRegistryValue)
{
    SetVolumeValue(u"Volume", 0xEBEBEBEB);
    // The device refuses the wave value, so SetVolume returns false and the registry value is not
    // written.
    Sound().SetWaveVolumeFails(true);
    EXPECT_FALSE(Settings().SetVolume(3));
    EXPECT_EQ(VolumeValue(u"Volume"), 0xEBEBEBEBu);
}

TEST_F(SettingsTest, WithoutTheKeyVolumeIsAppliedButNotStored)
{
    // No volume value was written first, so the key is absent. Step 5 still reaches the wave
    // device, GetVolume falls back to 0, and SetBakVol keeps 3 only in memory.
    EXPECT_TRUE(Settings().SetVolume(5));
    EXPECT_EQ(Sound().WaveVolumes().back(), 0xD7D7D7D7u);
    EXPECT_FALSE(VolumeValue(u"Volume"));
    EXPECT_EQ(Settings().GetVolume(), 0);
    Settings().SetBakVol(3);
    EXPECT_EQ(Settings().GetBakVol(), 3);
    EXPECT_FALSE(VolumeValue(u"BakVol"));
}

TEST_F(SettingsTest, UnknownRegistryValueReadsAsStepZero)
{
    // A registry value that matches no step in the table reads as step 0 rather than as a failure.
    SetVolumeValue(u"Volume", 0x12345678);
    EXPECT_EQ(Settings().GetVolume(), 0);
}

TEST_F(SettingsTest, BackupStepLivesInTheRegistry)
{
    SetVolumeValue(u"BakVol", 6);
    EXPECT_EQ(Settings().GetBakVol(), 6);
    // GetBakVol also copies the registry value into m_nBakVol.
    EXPECT_EQ(Settings().m_nBakVol, 6);
    Settings().SetBakVol(2);
    EXPECT_EQ(VolumeValue(u"BakVol"), 2u);
}

// "BakVol" is shared: a value that is no step, read or received, is not
// taken up; the last valid step (or the default 8) stays.
TEST_F(SettingsTest, BackupStepOutsideTheRangeIsNotTakenUp)
{
    // pszName labels the trace. nValid is applied through SetBakVol before the raw dwStored is
    // written straight to the registry. nExpected is what both GetBakVol and m_nBakVol must then
    // hold.
    struct Case {
        const char* pszName;
        int nValid; // a step set before; -1: none
        DWORD dwStored;
        int nExpected;
    };
    // For example, in "6 set, 50 stored" SetBakVol(6) is remembered, then 50 lands in the
    // registry; 50 is no step, so 6 stays. In "3 set, 0 stored", 0 is a valid step and replaces 3.
    for (const Case& c :
         {Case{"fresh, 50 stored", -1, 50, 8}, Case{"fresh, 11 stored", -1, 11, 8}, Case{"6 set, 50 stored", 6, 50, 6},
          Case{"0 set, -1 stored", 0, 0xFFFFFFFF, 0}, Case{"10 set, 0x80000000 stored", 10, 0x80000000, 10},
          Case{"fresh, 10 stored", -1, 10, 10}, Case{"3 set, 0 stored", 3, 0, 0}}) {
        SCOPED_TRACE(c.pszName);
        // Each case starts from a fresh instance, so a step remembered in the previous case cannot
        // leak in; Settings() creates the next instance on demand.
        LauncherSettings::DestroyInstance();
        if (c.nValid >= 0) Settings().SetBakVol(c.nValid);
        SetVolumeValue(u"BakVol", c.dwStored);
        EXPECT_EQ(Settings().GetBakVol(), c.nExpected);
        EXPECT_EQ(Settings().m_nBakVol, c.nExpected);
    }
}

TEST_F(SettingsTest, ReceivedBackupStepOutsideTheRangeKeepsTheOldOne)
{
    SetVolumeValue(u"BakVol", 6);
    EXPECT_EQ(Settings().GetBakVol(), 6);
    // Every rejected step leaves both the member and the registry at 6.
    for (int nStep : {50, 11, -1, -2, std::numeric_limits<int>::min()}) {
        Settings().SetBakVol(nStep);
        EXPECT_EQ(Settings().m_nBakVol, 6) << nStep;
        EXPECT_EQ(VolumeValue(u"BakVol"), 6u) << nStep;
    }
    // The refusal is logged, and the line for 50 appears exactly once.
    EXPECT_EQ(Debug().CountExact("[E] BakVol 50 is not a volume step; 6 kept\r\n"), 1);
    // The record is written with the step that was kept.
    Settings().m_strStatePath = u"\\Residentflash\\TavoCall\\Launcher\\setting.dat";
    // The record starts with volume 0 and brightness 4, and the brightness file also holds 4, so
    // only the volume field should change, to the kept 6.
    WriteDeviceFile(STATE_FILE, RecordBytes(0, 0, 4));
    WriteDeviceFile(BRIGHTNESS_FILE, "\x04");
    EXPECT_TRUE(Settings().SaveState());
    EXPECT_EQ(ReadDeviceFile(STATE_FILE), RecordBytes(0, 6, 4));
}

TEST_F(SettingsTest, SaveStateWritesTheRecordOverTheExistingFile)
{
    Settings().m_strStatePath = u"\\Residentflash\\TavoCall\\Launcher\\setting.dat";
    // The four bytes after the record must survive, so SaveState overwrites the record in place.
    // muted becomes 0, volume comes from BakVol 6, and brightness comes from the file's byte 5.
    WriteDeviceFile(STATE_FILE, RecordBytes(1, 2, 3) + "tail");
    SetVolumeValue(u"BakVol", 6);
    WriteDeviceFile(BRIGHTNESS_FILE, "\x05");
    EXPECT_TRUE(Settings().SaveState());
    EXPECT_EQ(ReadDeviceFile(STATE_FILE), RecordBytes(0, 6, 5) + "tail");
    EXPECT_EQ(Settings().m_nBrightness, 5);
}

TEST_F(SettingsTest, SaveStateReadsTheBrightnessByteSigned)
{
    Settings().m_strStatePath = u"\\Residentflash\\TavoCall\\Launcher\\setting.dat";
    WriteDeviceFile(STATE_FILE, RecordBytes(0, 8, 4));
    // Byte 0xFF is read as a signed char, so the record stores -1, not 255.
    WriteDeviceFile(BRIGHTNESS_FILE, "\xFF");
    EXPECT_TRUE(Settings().SaveState());
    EXPECT_EQ(ReadDeviceFile(STATE_FILE), RecordBytes(0, 8, -1));

    // With the file gone, the -1 just read is not reused; the record gets brightness 4 again.
    RemoveDevicePath(BRIGHTNESS_FILE);
    EXPECT_TRUE(Settings().SaveState());
    EXPECT_EQ(ReadDeviceFile(STATE_FILE), RecordBytes(0, 8, 4));
}

TEST_F(SettingsTest, SaveStateNeverCreatesTheRecord)
{
    Settings().m_strStatePath = u"\\Residentflash\\TavoCall\\Launcher\\setting.dat";
    // No state file exists, so SaveState fails and leaves the file uncreated.
    EXPECT_FALSE(Settings().SaveState());
    EXPECT_FALSE(DeviceFileExists(STATE_FILE));
}

TEST(BrightnessRequest, IsLevelTimesTwoPlusOneWithoutOverflow)
{
    // Level 4 gives 4 * 2 + 1 = 9. Negative levels, and levels whose result would pass INT32_MAX,
    // come back unchanged. 1073741823 * 2 + 1 = 2147483647 still fits.
    EXPECT_EQ(BrightnessRequest(4), 9);
    EXPECT_EQ(BrightnessRequest(0), 1);
    EXPECT_EQ(BrightnessRequest(-1), -1);
    EXPECT_EQ(BrightnessRequest(std::numeric_limits<std::int32_t>::max()), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(BrightnessRequest(std::numeric_limits<std::int32_t>::min()), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(BrightnessRequest(1073741823), 2147483647);
}

TEST_F(SettingsTest, BrightnessFileHoldsTheLowByteOnly)
{
    MakeDeviceFolder("\\Residentflash\\TavoCall");
    // 0x1FF keeps only its low byte 0xFF. Level 0 writes one zero byte, not an empty file.
    EXPECT_TRUE(WriteBrightnessFile(0x1FF));
    EXPECT_EQ(ReadDeviceFile(BRIGHTNESS_FILE), "\xFF");
    EXPECT_TRUE(WriteBrightnessFile(0));
    EXPECT_EQ(ReadDeviceFile(BRIGHTNESS_FILE), std::string("\0", 1));
}

// A reader of the old file (and a power cut during the write) sees the old
// level whole: the file is replaced, never emptied first.
TEST_F(SettingsTest, BrightnessFileIsReplacedNotTruncated)
{
    MakeDeviceFolder("\\Residentflash\\TavoCall");
    ASSERT_TRUE(WriteBrightnessFile(7));
    // The old file stays open across the second write, and the 7 read through that handle shows
    // the old content was never emptied.
    std::FILE* pOld = std::fopen(HostPath(BRIGHTNESS_FILE).c_str(), "rb");
    ASSERT_NE(pOld, nullptr);
    EXPECT_TRUE(WriteBrightnessFile(9));
    EXPECT_EQ(std::fgetc(pOld), 7);
    std::fclose(pOld);
    EXPECT_EQ(ReadDeviceFile(BRIGHTNESS_FILE), "\x09");
}

} // namespace
