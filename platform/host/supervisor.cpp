#include "platform/supervisor.h"

#include <time.h>

#include <cstdint>
#include <string>
#include <systemd/sd-daemon.h>

namespace supervisor {
namespace {

uint64_t NowMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

// Read at each ping (an environment lookup): cheap next to a loop pass.
uint64_t WatchdogInterval()
{
    uint64_t uInterval = 0;
    return sd_watchdog_enabled(0, &uInterval) > 0 ? uInterval : 0;
}

std::string StatusLine(std::string_view strStatus)
{
    // A newline would start another assignment in the notify protocol, and
    // the service manager reads a backslash as an escape: a terminal path
    // such as \Residentflash\TavoCall keeps its backslashes only when doubled.
    std::string strLine = "STATUS=";
    for (char c : strStatus) {
        if (c == '\n' || c == '\r') {
            strLine += ' ';
        } else {
            if (c == '\\') strLine += '\\';
            strLine += c;
        }
    }
    return strLine;
}

} // namespace

void NotifyReady() { sd_notify(0, "READY=1\nSTATUS=home screen shown"); }

void NotifyStatus(std::string_view strStatus) { sd_notify(0, StatusLine(strStatus).c_str()); }

void NotifyReadyWithoutWatchdog(std::string_view strStatus)
{
    // A watchdog time of 0 stops the service manager's watchdog until the
    // unit is started again.
    sd_notify(0, ("READY=1\nWATCHDOG_USEC=0\n" + StatusLine(strStatus)).c_str());
}

void PingWatchdog()
{
    static uint64_t s_uLastPing = 0;
    const uint64_t uInterval = WatchdogInterval();
    if (uInterval == 0) return;
    const uint64_t uNow = NowMicroseconds();
    if (s_uLastPing != 0 && uNow - s_uLastPing < uInterval / 4) return;
    s_uLastPing = uNow;
    sd_notify(0, "WATCHDOG=1");
}

} // namespace supervisor
