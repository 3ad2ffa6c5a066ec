#include "middleware/middleware.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#define TAVO_EXPORT __attribute__((visibility("default")))

namespace {

std::set<std::int32_t> g_clients;
std::int32_t g_nNextClient = 1;

// The first backlight of the machine; TAVO_BACKLIGHT_DIR names another folder
// of the same layout (brightness, max_brightness), for integrators and tests.
std::string FindBacklight()
{
    if (const char* pszDir = std::getenv("TAVO_BACKLIGHT_DIR"); pszDir != nullptr && *pszDir != 0) return pszDir;
    const std::string strBase = "/sys/class/backlight";
    DIR* pDir = ::opendir(strBase.c_str());
    if (pDir == nullptr) return std::string();
    std::string strFound;
    while (dirent* pEntry = ::readdir(pDir)) {
        if (pEntry->d_name[0] != '.') {
            strFound = strBase + "/" + pEntry->d_name;
            break;
        }
    }
    ::closedir(pDir);
    return strFound;
}

long ReadNumber(const std::string& strPath)
{
    std::ifstream in(strPath);
    long nValue = -1;
    if (!(in >> nValue)) return -1;
    return nValue;
}

// Levels 0..10 arrive as 1..21; larger requests are the brightest.
constexpr std::int32_t MAX_REQUEST = 21;

// The request's share of the backlight's own range, at least 1 so that the
// screen never goes dark; exact for any max_brightness, without overflow.
long BacklightValue(std::int32_t nRequest, long nMax)
{
    const long nValue = nMax / MAX_REQUEST * nRequest + nMax % MAX_REQUEST * nRequest / MAX_REQUEST;
    return std::max(1L, nValue);
}

} // namespace

extern "C" {

TAVO_EXPORT std::int32_t RegisterClient(std::uintptr_t hWnd)
{
    const std::int32_t nId = g_nNextClient++;
    g_clients.insert(nId);
    std::fprintf(stderr, "MiddleWare: client %d registered (window 0x%lx)\n", nId, static_cast<unsigned long>(hWnd));
    return nId;
}

TAVO_EXPORT std::int32_t DeregisterClient(std::int32_t nClientId) { return g_clients.erase(nClientId) > 0 ? 0 : -1; }

TAVO_EXPORT std::int32_t SetBrightness(std::int32_t nValue)
{
    // No level gives a negative request (a brightness byte 0xFF does): it
    // names no brightness, so the backlight keeps what it shows.
    if (nValue < 0) {
        std::fprintf(stderr, "MiddleWare: brightness %d refused: not a brightness request\n", nValue);
        return -1;
    }
    const std::int32_t nRequest = std::min(nValue, MAX_REQUEST);
    const std::string strDir = FindBacklight();
    const long nMax = strDir.empty() ? -1 : ReadNumber(strDir + "/max_brightness");
    if (nMax > 0) {
        const long nTarget = BacklightValue(nRequest, nMax);
        std::ofstream out(strDir + "/brightness");
        if (out << nTarget << '\n' && out.flush()) {
            std::fprintf(stderr, "MiddleWare: brightness %d -> %ld of %ld\n", nValue, nTarget, nMax);
            return 0;
        }
    }
    std::fprintf(stderr, "MiddleWare: brightness %d (%d%%): no writable backlight, not applied\n", nValue,
                 nRequest * 100 / MAX_REQUEST);
    return 1;
}

} // extern "C"
