// Sound on a Linux machine: the wave volume drives the ALSA mixer and sound
// files play through ALSA when the machine has a sound card; without one a
// virtual mixer and player take the calls and log them on the debug channel.
// "WAV1:" is the wave device that takes control codes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sound_system.h"

class HostSoundSystem : public ISoundSystem {
public:
    // bUseSoundCard false keeps every call virtual even on a machine with a
    // sound card.
    explicit HostSoundSystem(bool bUseSoundCard = true);

    bool PlaySoundFile(const std::u16string& strPath) override;
    bool SetWaveVolume(DWORD dwVolume) override;
    std::unique_ptr<DeviceObject> OpenDevice(const std::u16string& strName, DWORD* pError) override;

    bool HasSoundCard() const { return m_bSoundCard; }
    // The last value the volume was set to, real or virtual.
    DWORD WaveVolume() const { return m_dwVolume; }

private:
    bool m_bSoundCard;
    DWORD m_dwVolume = 0xFFFFFFFFu;
};

// The playable part of a WAV file (integer PCM only).
struct WaveFormat {
    unsigned nChannels = 0;
    unsigned nSampleRate = 0;
    unsigned nBitsPerSample = 0;
    size_t nDataOffset = 0;
    size_t nDataBytes = 0;
};
// Reads the RIFF header; false for anything that is not a sound it can play.
// The data range never reaches past the end of the bytes given.
bool ParseWave(const std::string& bytes, WaveFormat* pFormat);

// A mixer element's setting for one channel's 16-bit volume (0..0xFFFF
// mapped onto min..max).
long MixerLevel(unsigned nVolume16, long nMin, long nMax);
