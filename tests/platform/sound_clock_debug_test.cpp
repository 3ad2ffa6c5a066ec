// Host sound without a sound card, the WAV reader, the mixer scale, the
// system clock and the stderr debug channel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <regex>
#include <string>

#include "platform/files.h"
#include "platform/host/clock.h"
#include "platform/host/debug_channel.h"
#include "platform/host/sound_system.h"
#include "platform/kernel_object.h"
#include "tests/platform/host_fixture.h"

namespace {

// Reuses HostFamiliesTest, which supplies m_sound, Debug() and WriteDeviceFile.
class HostSoundTest : public HostFamiliesTest {};

TEST_F(HostSoundTest, VirtualMixerTakesTheVolumeAndLogsIt)
{
    // A null device handle is accepted. The volume is kept exactly as given and logged in hex.
    EXPECT_EQ(waveOutSetVolume(nullptr, 0xEBEBEBEBu), MMSYSERR_NOERROR);
    EXPECT_EQ(m_sound.WaveVolume(), 0xEBEBEBEBu);
    EXPECT_TRUE(Debug().Contains("0xEBEBEBEB"));
    EXPECT_EQ(waveOutSetVolume(nullptr, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(m_sound.WaveVolume(), 0u);
}

TEST_F(HostSoundTest, PlaysOnlyFilesThatExistWithoutWaiting)
{
    // The file is written with upper-case names and played by a lower-case path without a leading
    // backslash. SND_ASYNC returns at once, and the log names the file.
    WriteDeviceFile("\\ResidentFlash\\TavoCall\\SOUND\\CALL_55.WAV", "RIFF");
    EXPECT_TRUE(PlaySoundW(u"ResidentFlash\\TavoCall\\sound\\call_55.wav", nullptr, SND_ASYNC | SND_FILENAME));
    EXPECT_TRUE(Debug().Contains("CALL_55.WAV"));
    // A missing file fails, and so does a folder.
    EXPECT_FALSE(PlaySoundW(u"ResidentFlash\\TavoCall\\SOUND\\MISSING.WAV", nullptr, SND_ASYNC));
    EXPECT_FALSE(PlaySoundW(u"\\ResidentFlash\\TavoCall\\SOUND", nullptr, SND_ASYNC)); // a folder
}

TEST_F(HostSoundTest, WaveDeviceTakesControlCodes)
{
    // "WAV1:" is a device name opened through CreateFileW, not a file.
    HANDLE hDevice = CreateFileW(u"WAV1:", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hDevice, INVALID_HANDLE_VALUE);
    const WORD input[2] = {25, 4};
    // Preset to 99 to show that the call writes 0.
    DWORD cbReturned = 99;
    Debug().Clear();
    // The WORDs 25 and 4 are logged as their little-endian bytes in hex, "19 00 04 00".
    EXPECT_TRUE(DeviceIoControl(hDevice, 0x223A08, input, sizeof input, nullptr, 0, &cbReturned, nullptr));
    EXPECT_EQ(cbReturned, 0u);
    EXPECT_TRUE(Debug().Contains("0x223A08"));
    EXPECT_TRUE(Debug().Contains("19 00 04 00"));
    EXPECT_TRUE(CloseHandle(hDevice));

    // The device name matches in lower case too, and it can be opened again without sharing once
    // the first handle is closed.
    hDevice = CreateFileW(u"wav1:", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(hDevice, INVALID_HANDLE_VALUE);
    CloseHandle(hDevice);
    // An unknown device fails, and GetLastError reports ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(CreateFileW(u"COM1:", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// Writes the low nBytes bytes of nValue, least significant first. For example, Le(16, 4) gives
// "\x10\0\0\0".
std::string Le(std::uint32_t nValue, int nBytes)
{
    std::string bytes;
    for (int i = 0; i < nBytes; ++i) bytes.push_back(static_cast<char>((nValue >> (8 * i)) & 0xFF));
    return bytes;
}

// A 24-byte PCM fmt chunk. Two channels at 44100 Hz and 16 bits give a byte rate of 44100*2*16/8 =
// 176400 and a block align of 4.
std::string FmtChunk(unsigned nTag, unsigned nChannels, unsigned nRate, unsigned nBits)
{
    return "fmt " + Le(16, 4) + Le(nTag, 2) + Le(nChannels, 2) + Le(nRate, 4) + Le(nRate * nChannels * nBits / 8, 4) +
           Le(nChannels * nBits / 8, 2) + Le(nBits, 2);
}

std::string Wave(const std::string& chunks)
{
    // The RIFF size counts "WAVE" plus the chunks, hence the 4 added to the chunk size.
    return "RIFF" + Le(static_cast<std::uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks;
}

TEST(ParseWave, ReadsAPlainPcmFile)
{
    const std::string data(400, '\x10');
    // An odd-sized chunk before the data is padded to an even size.
    const std::string bytes =
        Wave(FmtChunk(1, 2, 44100, 16) + "LIST" + Le(3, 4) + "abc" + std::string(1, '\0') + "data" + Le(400, 4) + data);
    WaveFormat format;
    ASSERT_TRUE(ParseWave(bytes, &format));
    EXPECT_EQ(format.nChannels, 2u);
    EXPECT_EQ(format.nSampleRate, 44100u);
    EXPECT_EQ(format.nBitsPerSample, 16u);
    EXPECT_EQ(format.nDataBytes, 400u);
    // nDataOffset points past the fmt chunk, the LIST chunk with its pad byte, and the data
    // header.
    EXPECT_EQ(bytes.substr(format.nDataOffset, format.nDataBytes), data);
}

TEST(ParseWave, ClipsADataSizeThatReachesPastTheFile)
{
    WaveFormat format;
    // The data chunk claims 0xFFFFFFFF bytes but only 3 follow. The size is clipped to 3 instead
    // of the file being refused.
    ASSERT_TRUE(ParseWave(Wave(FmtChunk(1, 1, 8000, 8) + "data" + Le(0xFFFFFFFFu, 4) + "abc"), &format));
    EXPECT_EQ(format.nDataBytes, 3u);
}

TEST(ParseWave, RefusesWhatItCannotPlay)
{
    // A valid mono file at 8000 Hz with 8 bits and two data bytes.
    const std::string good = FmtChunk(1, 1, 8000, 8) + "data" + Le(2, 4) + "ab";
    const std::string cases[] = {
        "",
        "RIFF",
        "RIFX" + Le(0, 4) + "WAVE" + good,
        Wave("data" + Le(2, 4) + "ab" + FmtChunk(1, 1, 8000, 8)),  // data before its format
        Wave(FmtChunk(3, 1, 8000, 32) + "data" + Le(2, 4) + "ab"), // floating point
        Wave(FmtChunk(1, 0, 8000, 8) + "data" + Le(2, 4) + "ab"),  // no channel
        Wave(FmtChunk(1, 1, 8000, 12) + "data" + Le(2, 4) + "ab"), // 12-bit samples
        Wave("fmt " + Le(0xFFFFFF00u, 4) + "x"),                   // a chunk past the end
        Wave(FmtChunk(1, 1, 8000, 8)),                             // no data
    };
    for (const std::string& bytes : cases) {
        WaveFormat format;
        EXPECT_FALSE(ParseWave(bytes, &format)) << bytes.size();
    }
    // Every cut of a good file is read safely, inside its bytes.
    const std::string whole = Wave(good);
    // Tries every prefix length from 0 to the whole file. Any prefix the parser accepts must
    // report data lying inside its first n bytes.
    for (size_t n = 0; n <= whole.size(); ++n) {
        WaveFormat format;
        if (ParseWave(whole.substr(0, n), &format)) {
            EXPECT_LE(format.nDataOffset + format.nDataBytes, n);
        }
    }
}

TEST(MixerLevel, MapsTheSixteenBitVolumeOntoTheElementsRange)
{
    // Maps 0 to 0xFFFF onto the range [min, max]. For example, 0x8000 over 0 to 100 gives 50, and
    // 0xEBEB (60395) over 0 to 255 gives 60395*255/65535 = 235. Negative ranges work, and equal
    // ends give that value.
    EXPECT_EQ(MixerLevel(0, 0, 31), 0);
    EXPECT_EQ(MixerLevel(0xFFFF, 0, 31), 31);
    EXPECT_EQ(MixerLevel(0x8000, 0, 100), 50);
    EXPECT_EQ(MixerLevel(0, -6000, 0), -6000);
    EXPECT_EQ(MixerLevel(0xFFFF, -6000, 0), 0);
    EXPECT_EQ(MixerLevel(0xEBEB, 0, 255), 235);
    EXPECT_EQ(MixerLevel(0x1234, 5, 5), 5);
}

TEST(HostClock, LocalTimeAgreesWithTheSystemClock)
{
    HostClock clock;
    // The clock is read between two time() calls. Its fields must match the local time of one of
    // the seconds in between, which allows for a second boundary falling during the read.
    const std::time_t nBefore = std::time(nullptr);
    SYSTEMTIME now{};
    clock.GetLocalTime(&now);
    const std::time_t nAfter = std::time(nullptr);
    bool bMatches = false;
    for (std::time_t n = nBefore; n <= nAfter; ++n) {
        std::tm local{};
        ::localtime_r(&n, &local);
        bMatches =
            bMatches || (now.wYear == local.tm_year + 1900 && now.wMonth == local.tm_mon + 1 &&
                         now.wDay == local.tm_mday && now.wDayOfWeek == local.tm_wday && now.wHour == local.tm_hour &&
                         now.wMinute == local.tm_min && now.wSecond == local.tm_sec);
    }
    EXPECT_TRUE(bMatches);
    EXPECT_LT(now.wMilliseconds, 1000);
}

TEST(HostClock, TickCountFollowsTheMonotonicClock)
{
    HostClock clock;
    // Monotonic milliseconds cut to 32 bits, like a tick count.
    auto Milliseconds = [] {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<DWORD>((static_cast<unsigned long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000) &
                                  0xFFFFFFFFu);
    };
    const DWORD dwBefore = Milliseconds();
    const DWORD dwTick = clock.GetTickCount();
    const DWORD dwAfter = Milliseconds();
    // Unsigned subtraction keeps the check right across a 32-bit wrap: the tick must lie between
    // the before and after readings.
    EXPECT_LE(static_cast<DWORD>(dwTick - dwBefore), static_cast<DWORD>(dwAfter - dwBefore));
}

struct LineCase {
    std::u16string strText;
    std::string strLine;
};

TEST(DebugLineText, OneTextIsOneReadableLine)
{
    const LineCase cases[] = {
        {u"Fail to SetTPEG3Dll 5\r\n", "Fail to SetTPEG3Dll 5"},
        {u"\r\nDMB를 실행할 수 없습니다.", "\\nDMB를 실행할 수 없습니다."},
        {u"a\nb\r\nc\rd\r\n\r\n", "a\\nb\\nc\\nd"},
        {u"\r\n", ""},
        {u"tab\there", "tab\there"},
    };
    // CRLF, LF and CR each become the two characters backslash and n, trailing breaks are dropped,
    // a lone CRLF yields an empty line, and tabs stay.
    for (const LineCase& c : cases) EXPECT_EQ(DebugLineText(c.strText), c.strLine);
}

TEST(HostDebugChannel, WritesOneTimeStampedLinePerText)
{
    // tmpfile gives a real descriptor for the channel. The file is rewound and read back after
    // both writes.
    std::FILE* pFile = std::tmpfile();
    ASSERT_NE(pFile, nullptr);
    HostDebugChannel channel(::fileno(pFile));
    channel.Write(u"[E] CreateFile Error 2\r\n");
    channel.Write(u"\r\n지니를 실행할 수 없습니다.");
    std::rewind(pFile);
    char buf[512] = {};
    const size_t nRead = std::fread(buf, 1, sizeof buf - 1, pFile);
    std::fclose(pFile);
    const std::string strLog(buf, nRead);
    // The timestamp prefix "YYYY-MM-DD HH:MM:SS.mmm " is 24 characters long, hence substr(24)
    // below.
    const std::regex line(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} )");
    const size_t nBreak = strLog.find('\n');
    ASSERT_NE(nBreak, std::string::npos);
    const std::string strFirst = strLog.substr(0, nBreak);
    const std::string strSecond = strLog.substr(nBreak + 1);
    EXPECT_TRUE(std::regex_search(strFirst, line)) << strFirst;
    EXPECT_EQ(strFirst.substr(24), "[E] CreateFile Error 2");
    // The leading break shows as an escaped \n, and each text ends in one real newline.
    EXPECT_EQ(strSecond.substr(24), "\\n지니를 실행할 수 없습니다.\n");
}

} // namespace
