/*
 * Loads the device-services library and fills a table of 25 entry points by looking up each name
 * in order, so a name's index is its slot. The typed wrappers cast one slot to its function type
 * and call it only when the slot is non-null. Unbinding clears every slot, so a wrapper called
 * afterwards does nothing instead of calling into the unloaded library. The same file writes the
 * model identity value into the registry.
 */
#include "settings/device_services.h"

#include <cstring>

#include "platform/debug.h"
#include "platform/kernel_object.h"
#include "platform/process_system.h"
#include "platform/registry.h"

// The position is the slot number: RegisterClient at 0, DeregisterClient at 1 and SetBrightness at
// 24, matching DeviceServiceSlot.
const char16_t* const g_pszDeviceServiceNames[DEVICE_SERVICE_COUNT] = {
    u"RegisterClient",
    u"DeregisterClient",
    u"MessageSend",
    u"MessageRead",
    u"ModemRssi",
    u"PhoneNumber",
    u"DataConnect",
    u"DataDisconnect",
    u"ModemEcIo",
    u"ModemChannel",
    u"ModemStatus",
    u"ModemRegistration",
    u"Dial",
    u"Answer",
    u"HangUp",
    u"SetUserRoutes",
    u"AddUserRoute",
    u"DelUserRoute",
    u"SystemPower",
    u"ModelIdentification",
    u"RevisionIdentification",
    u"ManufactureSerialNumber",
    u"QueryGpsData",
    u"GetGpsData",
    u"SetBrightness",
};

HMODULE g_hDeviceServices = nullptr;
void* g_pfnDeviceServices[DEVICE_SERVICE_COUNT] = {};

bool BindDeviceServices()
{
    g_hDeviceServices = LoadLibraryW(u"MiddleWare.dll");
    if (g_hDeviceServices == nullptr) return false;
    // A name the library does not export leaves its slot null; binding still reports success.
    for (int i = 0; i < DEVICE_SERVICE_COUNT; ++i) {
        g_pfnDeviceServices[i] = GetProcAddressW(g_hDeviceServices, g_pszDeviceServiceNames[i]);
    }
    return true;
}

void UnbindDeviceServices()
{
    if (g_hDeviceServices != nullptr) FreeLibrary(g_hDeviceServices);
    g_hDeviceServices = nullptr;
    std::memset(g_pfnDeviceServices, 0, sizeof g_pfnDeviceServices);
}

std::int32_t DeviceRegisterClient(HWND hWnd)
{
    auto pfn = reinterpret_cast<PFN_REGISTER_CLIENT>(g_pfnDeviceServices[DS_REGISTER_CLIENT]);
    // The window handle travels as a pointer-sized integer; an empty slot answers -1.
    return pfn ? pfn(reinterpret_cast<std::uintptr_t>(hWnd)) : -1;
}

void DeviceDeregisterClient(std::int32_t nClientId)
{
    auto pfn = reinterpret_cast<PFN_DEREGISTER_CLIENT>(g_pfnDeviceServices[DS_DEREGISTER_CLIENT]);
    if (pfn) pfn(nClientId);
}

void DeviceSetBrightness(std::int32_t nValue)
{
    auto pfn = reinterpret_cast<PFN_SET_BRIGHTNESS>(g_pfnDeviceServices[DS_SET_BRIGHTNESS]);
    if (pfn) pfn(nValue);
}

void WriteDeviceIdentity()
{
    HKEY hKey = nullptr;
    DWORD dwDisposition = 0;
    const LONG lResult = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KELVAR\\PRODUCT", 0, nullptr, 0, KEY_WRITE,
                                         nullptr, &hKey, &dwDisposition);
    if (lResult != ERROR_SUCCESS) {
        // Registry calls return their error instead of setting the last error.
        SetLastError(static_cast<DWORD>(lResult));
        NKDbgPrintfW(u"Fail to RegCreateKeyEx %d\r\n", GetLastError());
        return;
    }
    // Zeroed first, so the 38 bytes after the 26 copied ones are zero and all 64 bytes are written
    // as the value.
    BYTE data[64] = {};
    const char16_t szModel[] = u"XR4417B52KP9";
    std::memcpy(data, szModel, sizeof szModel); // 13 units with the NUL: 26 bytes
    RegSetValueExW(hKey, u"MODELID", 0, REG_SZ, data, sizeof data);
    RegCloseKey(hKey);
}
