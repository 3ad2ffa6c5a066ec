/*
 * Provides sound on Linux through ALSA. The constructor probes for a card once; without one,
 * PlaySoundFile only logs and SetWaveVolume keeps the volume in a virtual mixer. With a card,
 * PlayWave parses a file with ParseWave and plays it on a detached thread, and SetMixer sets the
 * Master or PCM element, scaling each channel with MixerLevel. OpenDevice knows one device,
 * "WAV1:", which logs the control codes it receives.
 */
#include "platform/host/sound_system.h"

#include <alsa/asoundlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/files.h"
#include "platform/services.h"
#include "platform/text.h"

namespace {

constexpr DWORD kWaveControlLimit = 64; // input bytes shown in the log

void Log(const std::string& strLine)
{
    if (IDebugChannel* pDebug = Platform().pDebug) pDebug->Write(Utf8ToWide(strLine));
}

// ALSA prints its own complaints on stderr; the results say enough.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

bool FindSoundCard()
{
    // The handler is process-wide, and installing it before the first other ALSA call keeps ALSA's
    // messages off stderr from then on.
    snd_lib_error_set_handler(QuietAlsa);
    int nCard = -1;
    // Starting from -1, snd_card_next gives the index of the first card, or -1 when there is none.
    return snd_card_next(&nCard) == 0 && nCard >= 0;
}

// Little-endian read of nSize bytes, at most 4: the bytes 0x34 0x12 give 0x1234. The caller keeps
// nAt + nSize within bytes.
std::uint32_t ReadLe(const std::string& bytes, size_t nAt, size_t nSize)
{
    std::uint32_t nValue = 0;
    for (size_t i = 0; i < nSize; ++i)
        nValue |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[nAt + i])) << (8 * i);
    return nValue;
}

// kNoElement stands for no mixer, no usable element or an unreadable range; kFailed only for a set
// call the element refused.
enum class MixerResult { kSet, kFailed, kNoElement };

MixerResult SetMixer(DWORD dwVolume)
{
    snd_mixer_t* pMixer = nullptr;
    if (snd_mixer_open(&pMixer, 0) < 0) return MixerResult::kNoElement;
    MixerResult result = MixerResult::kNoElement;
    if (snd_mixer_attach(pMixer, "default") >= 0 && snd_mixer_selem_register(pMixer, nullptr, nullptr) >= 0 &&
        snd_mixer_load(pMixer) >= 0) {
        snd_mixer_selem_id_t* pId = nullptr;
        snd_mixer_selem_id_alloca(&pId);
        snd_mixer_elem_t* pElem = nullptr;
        // Master is preferred; PCM is used when Master is missing or has no playback volume.
        for (const char* pszName : {"Master", "PCM"}) {
            snd_mixer_selem_id_set_index(pId, 0);
            snd_mixer_selem_id_set_name(pId, pszName);
            pElem = snd_mixer_find_selem(pMixer, pId);
            if (pElem != nullptr && snd_mixer_selem_has_playback_volume(pElem)) break;
            pElem = nullptr;
        }
        long nMin = 0, nMax = 0;
        if (pElem != nullptr && snd_mixer_selem_get_playback_volume_range(pElem, &nMin, &nMax) >= 0) {
            // The low word of dwVolume is the left channel and the high word the right, each
            // scaled into the element's range.
            const long nLeft = MixerLevel(dwVolume & 0xFFFF, nMin, nMax);
            const long nRight = MixerLevel(dwVolume >> 16, nMin, nMax);
            int nError;
            if (snd_mixer_selem_is_playback_mono(pElem)) {
                // A mono element gets the mean of both channels.
                nError = snd_mixer_selem_set_playback_volume_all(pElem, (nLeft + nRight) / 2);
            } else {
                nError = snd_mixer_selem_set_playback_volume(pElem, SND_MIXER_SCHN_FRONT_LEFT, nLeft);
                if (nError >= 0)
                    nError = snd_mixer_selem_set_playback_volume(pElem, SND_MIXER_SCHN_FRONT_RIGHT, nRight);
            }
            result = nError >= 0 ? MixerResult::kSet : MixerResult::kFailed;
        }
    }
    // The mixer is closed on every path once it has been opened.
    snd_mixer_close(pMixer);
    return result;
}

// 8-bit WAV data is unsigned, wider data signed little-endian, and 24-bit samples are packed in
// three bytes.
snd_pcm_format_t PcmFormat(unsigned nBits)
{
    switch (nBits) {
    case 8:
        return SND_PCM_FORMAT_U8;
    case 16:
        return SND_PCM_FORMAT_S16_LE;
    case 24:
        return SND_PCM_FORMAT_S24_3LE;
    case 32:
        return SND_PCM_FORMAT_S32_LE;
    default:
        return SND_PCM_FORMAT_UNKNOWN;
    }
}

// Runs on its own detached thread: the caller never waits for the sound.
void PlayWave(const std::string& strHost)
{
    std::ifstream file(strHost, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    WaveFormat format;
    if (!ParseWave(bytes, &format)) {
        Log("PlaySound: " + strHost + " is not a playable WAV file\r\n");
        return;
    }
    snd_pcm_t* pPcm = nullptr;
    if (snd_pcm_open(&pPcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) {
        Log("PlaySound: no playback device for " + strHost + "\r\n");
        return;
    }
    // The last two arguments allow ALSA to resample and ask for about half a second (500000
    // microseconds) of latency.
    if (snd_pcm_set_params(pPcm, PcmFormat(format.nBitsPerSample), SND_PCM_ACCESS_RW_INTERLEAVED, format.nChannels,
                           format.nSampleRate, 1, 500000) >= 0) {
        // A frame holds one sample per channel: 2 channels of 16 bits make 4 bytes, so 8000 data
        // bytes are 2000 frames.
        const size_t nFrameBytes = format.nChannels * format.nBitsPerSample / 8;
        const char* pData = bytes.data() + format.nDataOffset;
        snd_pcm_uframes_t nFrames = format.nDataBytes / nFrameBytes;
        while (nFrames > 0) {
            snd_pcm_sframes_t nWritten = snd_pcm_writei(pPcm, pData, nFrames);
            // snd_pcm_recover handles an underrun or a suspend and gives 0 when it succeeds, so
            // the loop simply writes the same frames again.
            if (nWritten < 0) nWritten = snd_pcm_recover(pPcm, static_cast<int>(nWritten), 1);
            if (nWritten < 0) break;
            pData += static_cast<size_t>(nWritten) * nFrameBytes;
            nFrames -= static_cast<snd_pcm_uframes_t>(nWritten);
        }
        // Draining waits until the queued audio has played before the device is closed.
        snd_pcm_drain(pPcm);
    } else {
        Log("PlaySound: the playback device refuses the format of " + strHost + "\r\n");
    }
    snd_pcm_close(pPcm);
}

// "WAV1:": the wave driver's control codes are the driver's business; this
// one takes every code, logs it with its input and succeeds.
class WaveDevice : public DeviceObject {
public:
    // Logs the code, the input size and up to kWaveControlLimit input bytes in hex, with " ..."
    // when more were given; nothing is written to the output and the returned count is 0.
    BOOL IoControl(DWORD dwCode, const void* pIn, DWORD cbIn, void*, DWORD, DWORD* pcbReturned) override
    {
        char szHead[80];
        std::snprintf(szHead, sizeof szHead, "WAV1: control code 0x%X, %u input bytes", dwCode, cbIn);
        std::string strLine = szHead;
        const auto* pBytes = static_cast<const unsigned char*>(pIn);
        for (DWORD i = 0; pBytes != nullptr && i < cbIn && i < kWaveControlLimit; ++i) {
            char szByte[4];
            std::snprintf(szByte, sizeof szByte, " %02X", pBytes[i]);
            strLine += szByte;
        }
        if (pBytes != nullptr && cbIn > kWaveControlLimit) strLine += " ...";
        Log(strLine + "\r\n");
        if (pcbReturned != nullptr) *pcbReturned = 0;
        return TRUE;
    }
};

} // namespace

// Scales 0..0xFFFF linearly onto nMin..nMax, rounded to the nearest step: for a range of 0..100,
// 0x8000 gives (100 * 32768 + 32767) / 65535 = 50. An empty or inverted range gives nMin, and only
// the low 16 bits of nVolume16 count.
long MixerLevel(unsigned nVolume16, long nMin, long nMax)
{
    if (nMax <= nMin) return nMin;
    const long long nRange = static_cast<long long>(nMax) - nMin;
    return nMin + static_cast<long>((nRange * (nVolume16 & 0xFFFF) + 0x7FFF) / 0xFFFF);
}

bool ParseWave(const std::string& bytes, WaveFormat* pFormat)
{
    // Only a RIFF file of form WAVE is looked at; its chunks are then walked in order from offset
    // 12.
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return false;
    WaveFormat format;
    bool bHaveFormat = false;
    size_t nAt = 12;
    // Each chunk header is an id of 4 bytes and a little-endian size of 4 bytes; nAvailable is
    // what remains after the header.
    while (nAt + 8 <= bytes.size()) {
        const std::string strId = bytes.substr(nAt, 4);
        const size_t nSize = ReadLe(bytes, nAt + 4, 4);
        const size_t nBody = nAt + 8;
        const size_t nAvailable = bytes.size() - nBody;
        if (strId == "fmt ") {
            // The fmt body must hold at least the 16 bytes of the basic PCM header, whose channel
            // count, rate and bit depth are read at offsets 2, 4 and 14.
            if (nSize < 16 || nSize > nAvailable) return false;
            const unsigned nTag = ReadLe(bytes, nBody, 2);
            if (nTag != 1 && nTag != 0xFFFE) return false; // integer PCM (plain or extensible)
            format.nChannels = ReadLe(bytes, nBody + 2, 2);
            format.nSampleRate = ReadLe(bytes, nBody + 4, 4);
            format.nBitsPerSample = ReadLe(bytes, nBody + 14, 2);
            bHaveFormat = true;
        } else if (strId == "data") {
            // A data chunk before any fmt chunk rejects the file.
            if (!bHaveFormat) return false;
            format.nDataOffset = nBody;
            // A writer that never patched the size leaves it too large.
            format.nDataBytes = nSize < nAvailable ? nSize : nAvailable;
            // The checks on channels, rate and bit depth are made here, so PlayWave never receives
            // a format PcmFormat cannot map.
            const bool bPlayable = format.nChannels >= 1 && format.nChannels <= 8 && format.nSampleRate >= 1000 &&
                                   format.nSampleRate <= 384000 &&
                                   PcmFormat(format.nBitsPerSample) != SND_PCM_FORMAT_UNKNOWN;
            if (!bPlayable) return false;
            *pFormat = format;
            return true;
        }
        // A chunk that claims more bytes than remain makes the file invalid.
        if (nSize > nAvailable) return false;
        // Example: a chunk of size 25 whose header starts at offset 36 moves nAt to 36 + 8 + 25 +
        // 1 = 70.
        nAt = nBody + nSize + (nSize & 1); // chunks are padded to even sizes
    }
    // Running out of chunks without a data chunk rejects the file.
    return false;
}

// With bUseSoundCard false, && stops before FindSoundCard, so no probe is made.
HostSoundSystem::HostSoundSystem(bool bUseSoundCard) : m_bSoundCard(bUseSoundCard && FindSoundCard()) {}

bool HostSoundSystem::PlaySoundFile(const std::u16string& strPath)
{
    const std::string strHost = ResolvePath(strPath);
    struct stat st;
    // Only an existing regular file succeeds; true reports that, not whether the sound actually
    // plays.
    if (strHost.empty() || ::stat(strHost.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (!m_bSoundCard) {
        Log("PlaySound: " + strHost + " (no sound card)\r\n");
        return true;
    }
    // The thread gets its own copy of the path and is detached; nothing joins it, and its failures
    // reach only the log.
    std::thread(PlayWave, strHost).detach();
    return true;
}

bool HostSoundSystem::SetWaveVolume(DWORD dwVolume)
{
    // Without a card the mixer is not touched and the volume is only remembered.
    MixerResult result = m_bSoundCard ? SetMixer(dwVolume) : MixerResult::kNoElement;
    if (result == MixerResult::kFailed) return false;
    // The value is kept whenever the mixer did not refuse it, the virtual case included.
    m_dwVolume = dwVolume;
    if (result == MixerResult::kNoElement) {
        char szLine[80];
        std::snprintf(szLine, sizeof szLine, "waveOutSetVolume: 0x%08X (virtual mixer)\r\n", dwVolume);
        Log(szLine);
    }
    return true;
}

std::unique_ptr<DeviceObject> HostSoundSystem::OpenDevice(const std::u16string& strName, DWORD* pError)
{
    // Only "WAV1:" is known, compared ignoring case; any other name fails with file not found.
    if (WideEqualsNoCase(strName, u"WAV1:")) return std::make_unique<WaveDevice>();
    *pError = ERROR_FILE_NOT_FOUND;
    return nullptr;
}
