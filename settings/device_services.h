// Binding of the terminal's device-services library ("MiddleWare.dll") and the
// device identity value that the GNX navigation program reads.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

constexpr int DEVICE_SERVICE_COUNT = 25;

// Looked up in this order; the index is the slot in the function table.
extern const char16_t* const g_pszDeviceServiceNames[DEVICE_SERVICE_COUNT];

enum DeviceServiceSlot {
    DS_REGISTER_CLIENT = 0,
    DS_DEREGISTER_CLIENT = 1,
    DS_SET_BRIGHTNESS = 24,
};

// The three functions the launcher calls take and return 32-bit values.
using PFN_REGISTER_CLIENT = std::int32_t (*)(std::uintptr_t hWnd);
using PFN_DEREGISTER_CLIENT = std::int32_t (*)(std::int32_t nClientId);
using PFN_SET_BRIGHTNESS = std::int32_t (*)(std::int32_t nValue);

extern HMODULE g_hDeviceServices;
extern void* g_pfnDeviceServices[DEVICE_SERVICE_COUNT];

// Loads "MiddleWare.dll" and looks up the 25 names; false when it does not load.
bool BindDeviceServices();
// Unloads the library and forgets its handle and functions.
void UnbindDeviceServices();

// Each call is skipped when the library or the function is missing;
// RegisterClient then answers -1.
std::int32_t DeviceRegisterClient(HWND hWnd);
void DeviceDeregisterClient(std::int32_t nClientId);
void DeviceSetBrightness(std::int32_t nValue);

// "MODELID" under HKEY_LOCAL_MACHINE "SOFTWARE\KELVAR\PRODUCT": the model text
// with its terminating NUL, zero-padded to 64 bytes.
void WriteDeviceIdentity();
