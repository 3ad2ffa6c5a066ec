// Sound and devices through the terminal's calls.
#include <vector>

#include "platform/files.h"
#include "platform/sound_system.h"
#include "tests/support/test_platform.h"

namespace {

using SoundTest = TestPlatform;

TEST_F(SoundTest, SoundsAndVolumesAreRecordedAndFailuresScripted)
{
    // Every PlaySoundW call is recorded by its name, whether it succeeds or, after
    // SetPlayResult(false), fails.
    EXPECT_TRUE(PlaySoundW(u"\\Residentflash\\TavoCall\\click.wav", nullptr, SND_ASYNC | SND_FILENAME));
    Sound().SetPlayResult(false);
    EXPECT_FALSE(PlaySoundW(u"\\x.wav", nullptr, SND_ASYNC));
    EXPECT_EQ(Sound().PlayedSounds(),
              (std::vector<std::u16string>{u"\\Residentflash\\TavoCall\\click.wav", u"\\x.wav"}));

    // Volume values are recorded even when SetWaveVolumeFails makes the call return an error.
    EXPECT_EQ(waveOutSetVolume(nullptr, 0x66666666), MMSYSERR_NOERROR);
    Sound().SetWaveVolumeFails(true);
    EXPECT_NE(waveOutSetVolume(nullptr, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(Sound().WaveVolumes(), (std::vector<DWORD>{0x66666666, 0}));
}

TEST_F(SoundTest, WaveDeviceTakesControlCodesWithTheirInputBytes)
{
    HANDLE hDevice = CreateFileW(u"WAV1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hDevice, INVALID_HANDLE_VALUE);
    const BYTE input[] = {1, 0, 0, 0, 9};
    // Starts at 7 so the check below shows the call writing zero when no output buffer is given.
    DWORD cbReturned = 7;
    EXPECT_TRUE(DeviceIoControl(hDevice, 0x1D000C, input, sizeof input, nullptr, 0, &cbReturned, nullptr));
    EXPECT_EQ(cbReturned, 0u);

    // With the failure scripted, the call returns FALSE with the given error as the last error and
    // is still recorded.
    Sound().SetIoControlFailure(true, ERROR_NOT_SUPPORTED);
    SetLastError(0);
    // A null byte-count pointer is accepted.
    EXPECT_FALSE(DeviceIoControl(hDevice, 0x1D0010, nullptr, 0, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(Sound().OpenDeviceHandles(), 1);
    CloseHandle(hDevice);
    EXPECT_EQ(Sound().OpenDeviceHandles(), 0);

    const std::vector<IoControlRecord>& controls = Sound().IoControls();
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0].strDevice, u"WAV1:");
    EXPECT_EQ(controls[0].dwCode, 0x1D000Cu);
    // The input is kept as a string of explicit length, so the three zero bytes inside it survive.
    EXPECT_EQ(controls[0].input, std::string("\x01\0\0\0\x09", 5));
    EXPECT_EQ(controls[1].dwCode, 0x1D0010u);
    // A call with no input is recorded with empty input.
    EXPECT_TRUE(controls[1].input.empty());
}

TEST_F(SoundTest, AbsentDeviceCannotBeOpened)
{
    // Device names match without regard to case, so marking wav1: absent also closes WAV1:.
    Sound().SetDevicePresent(u"wav1:", false);
    SetLastError(0);
    EXPECT_EQ(CreateFileW(u"WAV1:", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A refused open reaches no device, so no control call is recorded.
    EXPECT_TRUE(Sound().IoControls().empty());
}

} // namespace
