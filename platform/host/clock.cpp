#include "platform/host/clock.h"

#include <ctime>

void HostClock::GetLocalTime(SYSTEMTIME* pTime)
{
    if (pTime == nullptr) return;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    pTime->wYear = static_cast<WORD>(local.tm_year + 1900);
    pTime->wMonth = static_cast<WORD>(local.tm_mon + 1);
    pTime->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    pTime->wDay = static_cast<WORD>(local.tm_mday);
    pTime->wHour = static_cast<WORD>(local.tm_hour);
    pTime->wMinute = static_cast<WORD>(local.tm_min);
    // A leap second (60) is shown as the last ordinary second.
    pTime->wSecond = static_cast<WORD>(local.tm_sec > 59 ? 59 : local.tm_sec);
    pTime->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

// The counter wraps after 49.7 days, as the terminal's does; timer code
// compares differences, which survive the wrap.
DWORD HostClock::GetTickCount()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const auto nMilliseconds =
        static_cast<unsigned long long>(now.tv_sec) * 1000ull + static_cast<unsigned long long>(now.tv_nsec / 1000000);
    return static_cast<DWORD>(nMilliseconds & 0xFFFFFFFFull);
}
