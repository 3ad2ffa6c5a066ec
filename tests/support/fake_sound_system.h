// Sound and devices for the tests: every sound, volume and device control code
// is recorded; failures and missing devices are scripted.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound_system.h"

struct IoControlRecord {
    std::u16string strDevice;
    DWORD dwCode = 0;
    std::string input; // the input bytes as handed in
};

class FakeSoundSystem : public ISoundSystem {
public:
    FakeSoundSystem();

    bool PlaySoundFile(const std::u16string& strPath) override;
    bool SetWaveVolume(DWORD dwVolume) override;
    std::unique_ptr<DeviceObject> OpenDevice(const std::u16string& strName, DWORD* pError) override;

    const std::vector<std::u16string>& PlayedSounds() const { return m_played; }
    const std::vector<DWORD>& WaveVolumes() const { return m_volumes; }
    const std::vector<IoControlRecord>& IoControls() const;
    const std::vector<std::u16string>& OpenedDevices() const { return m_opened; }
    // Device objects not closed yet.
    int OpenDeviceHandles() const;

    void SetPlayResult(bool bPlays) { m_bPlayResult = bPlays; }
    void SetWaveVolumeFails(bool bFails) { m_bVolumeFails = bFails; }
    // "WAV1:" is present until a test removes it. Names compare without case.
    void SetDevicePresent(const std::u16string& strName, bool bPresent);
    void SetOpenDeviceError(DWORD dwError) { m_dwOpenError = dwError; }
    // A failing control code returns FALSE with this error number.
    void SetIoControlFailure(bool bFails, DWORD dwError = ERROR_NOT_SUPPORTED);

    struct DeviceState;

private:
    std::vector<std::u16string> m_played;
    std::vector<DWORD> m_volumes;
    std::vector<std::u16string> m_opened;
    std::vector<std::u16string> m_devices;
    bool m_bPlayResult = true;
    bool m_bVolumeFails = false;
    DWORD m_dwOpenError = ERROR_FILE_NOT_FOUND;
    // Shared with the device objects, which may outlive this object.
    std::shared_ptr<DeviceState> m_pState;
};
