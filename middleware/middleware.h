// The replacement device-services library ("MiddleWare.dll" on the device):
// client registration and the screen backlight. The launcher binds it by name
// at run time; nothing links against it.
#pragma once

#include <cstdint>

extern "C" {
// Registers a window for device notifications; returns a client id >= 1.
std::int32_t RegisterClient(std::uintptr_t hWnd);
// Returns 0 when the id was registered, -1 otherwise.
std::int32_t DeregisterClient(std::int32_t nClientId);
// The value is a brightness level L sent as L * 2 + 1 (1 for level 0 up to 21
// for level 10), mapped onto the backlight's range (above 21: the brightest).
// Returns 0 when a backlight took it, 1 when it was only logged, -1 when it
// was refused (negative requests; the backlight is not written).
std::int32_t SetBrightness(std::int32_t nValue);
}
