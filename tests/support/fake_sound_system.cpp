/*
 * Records every sound, volume and device control that the code under test asks for, and returns
 * results the test has scripted. OpenDevice matches the requested name without case against the
 * present device list, which starts as WAV1:. It hands out a FakeDevice tied to one DeviceState
 * shared through a shared_ptr. Each device logs its control calls into that state and counts
 * itself open from construction to destruction, so the counters stay readable even if a device
 * outlives the system. SetIoControlFailure writes the shared state, so it affects devices already
 * open as well as later ones.
 */
#include "tests/support/fake_sound_system.h"

#include <algorithm>

#include "platform/kernel_object.h"
#include "platform/text.h"

// The control log, the scripted failure and its error number, and the number of live device
// objects, shared by the system and every device it opened.
struct FakeSoundSystem::DeviceState {
    std::vector<IoControlRecord> controls;
    bool bFails = false;
    DWORD dwError = ERROR_NOT_SUPPORTED;
    int nOpen = 0;
};

namespace {

class FakeDevice : public DeviceObject {
public:
    FakeDevice(std::shared_ptr<FakeSoundSystem::DeviceState> pState, std::u16string strName)
        : m_pState(std::move(pState)), m_strName(std::move(strName))
    {
        // Paired with the destructor, so OpenDeviceHandles shows devices the code under test never
        // released.
        ++m_pState->nOpen;
    }
    ~FakeDevice() override { --m_pState->nOpen; }

    BOOL IoControl(DWORD dwCode, const void* pIn, DWORD cbIn, void* pOut, DWORD cbOut, DWORD* pcbReturned) override
    {
        IoControlRecord record;
        record.strDevice = m_strName;
        record.dwCode = dwCode;
        // Input is stored as raw bytes; a null pointer or zero size records an empty string.
        if (pIn != nullptr && cbIn > 0) record.input.assign(static_cast<const char*>(pIn), cbIn);
        m_pState->controls.push_back(std::move(record));
        // Zero bytes are reported back on success and on failure alike.
        if (pcbReturned != nullptr) *pcbReturned = 0;
        // The call is logged before the failure check, so failing controls appear in IoControls
        // too.
        if (m_pState->bFails) {
            SetLastError(m_pState->dwError);
            return FALSE;
        }
        return TRUE;
    }

private:
    std::shared_ptr<FakeSoundSystem::DeviceState> m_pState;
    std::u16string m_strName;
};

} // namespace

FakeSoundSystem::FakeSoundSystem() : m_devices{u"WAV1:"}, m_pState(std::make_shared<DeviceState>()) {}

bool FakeSoundSystem::PlaySoundFile(const std::u16string& strPath)
{
    m_played.push_back(strPath);
    return m_bPlayResult;
}

bool FakeSoundSystem::SetWaveVolume(DWORD dwVolume)
{
    m_volumes.push_back(dwVolume);
    return !m_bVolumeFails;
}

std::unique_ptr<DeviceObject> FakeSoundSystem::OpenDevice(const std::u16string& strName, DWORD* pError)
{
    m_opened.push_back(strName);
    const bool bPresent = std::any_of(m_devices.begin(), m_devices.end(), [&](const std::u16string& strDevice) {
        return WideEqualsNoCase(strDevice, strName);
    });
    // The attempt stays in OpenedDevices even when the device is missing; the error is written
    // only when a pointer is given.
    if (!bPresent) {
        if (pError != nullptr) *pError = m_dwOpenError;
        return nullptr;
    }
    // The device keeps the name as requested, not the listed spelling, so records show the
    // caller's casing.
    return std::make_unique<FakeDevice>(m_pState, strName);
}

const std::vector<IoControlRecord>& FakeSoundSystem::IoControls() const { return m_pState->controls; }

int FakeSoundSystem::OpenDeviceHandles() const { return m_pState->nOpen; }

void FakeSoundSystem::SetDevicePresent(const std::u16string& strName, bool bPresent)
{
    // Removing every case-insensitive match first keeps a re-added name from appearing twice.
    std::erase_if(m_devices, [&](const std::u16string& strDevice) { return WideEqualsNoCase(strDevice, strName); });
    if (bPresent) m_devices.push_back(strName);
}

void FakeSoundSystem::SetIoControlFailure(bool bFails, DWORD dwError)
{
    m_pState->bFails = bFails;
    m_pState->dwError = dwError;
}
