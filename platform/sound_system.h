// Sound and devices: asynchronous sound files, the wave output volume and the
// control codes of devices such as "WAV1:".
#pragma once

#include <memory>
#include <string>

#include "platform/kernel_object.h"
#include "platform/wintypes.h"

// An open device ("WAV1:"): takes control codes.
class DeviceObject : public KernelObject {
public:
    virtual BOOL IoControl(DWORD dwCode, const void* pIn, DWORD cbIn, void* pOut, DWORD cbOut, DWORD* pcbReturned) = 0;
};

class ISoundSystem {
public:
    virtual ~ISoundSystem() = default;

    // Plays the file at a terminal path without waiting; false when it cannot.
    virtual bool PlaySoundFile(const std::u16string& strPath) = 0;
    // The value holds the left channel in its low and the right channel in
    // its high 16 bits.
    virtual bool SetWaveVolume(DWORD dwVolume) = 0;
    // Opens a device by its terminal name ("WAV1:"); null with *pError set
    // when there is no such device.
    virtual std::unique_ptr<DeviceObject> OpenDevice(const std::u16string& strName, DWORD* pError) = 0;
};

using MMRESULT = UINT;
using HWAVEOUT = void*;
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr DWORD SND_SYNC = 0x0000;
constexpr DWORD SND_ASYNC = 0x0001;
constexpr DWORD SND_FILENAME = 0x00020000;

BOOL PlaySoundW(const WCHAR* pszSound, HMODULE hModule, DWORD dwFlags);
MMRESULT waveOutSetVolume(HWAVEOUT hWaveOut, DWORD dwVolume);
BOOL DeviceIoControl(HANDLE hDevice, DWORD dwCode, const void* pIn, DWORD cbIn, void* pOut, DWORD cbOut,
                     DWORD* pcbReturned, void* pOverlapped);
