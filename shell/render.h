// The offline preview: the home screen (and optionally the popup) of a device
// tree drawn by the launcher's own screen code to a PNG file, without a
// display and without writing anything under the device root.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/wintypes.h"

struct RenderOptions {
    std::string strOutput;          // host path of the PNG
    std::optional<SYSTEMTIME> time; // the clock's time; the system's without it
    std::optional<int> nGps;        // GPS state
    std::optional<int> nLamp;       // lamp index
    std::optional<int> nAntenna;    // antenna level
    std::vector<int> calls;         // call buttons shown
    std::optional<std::u16string> strNotice;
    std::optional<int> nVolume; // volume step; the one the launcher would set at start without it
    std::optional<std::u16string> strPopup;
};

// "YYYY-MM-DD HH:MM:SS", day of week filled in.
bool ParseRenderTime(const std::string& strText, SYSTEMTIME* pTime);
// "gps=1,lamp=0,antenna=4,call=0,call=2,volume=5,notice=TEXT"; notice takes
// the rest of the text, commas included, so it comes last.
bool ParseRenderState(const std::string& strText, RenderOptions* pOptions, std::string* pError);

// Draws and writes the preview; 0 on success, else 1 with the reason in *pError.
int RenderScreens(const RenderOptions& options, std::string* pError);

// The --render mode of tavo-launcher: argv as main got it.
bool IsRenderCall(int argc, char** argv);
int RenderMain(int argc, char** argv);
