#include "platform/supervisor.h"

#include <systemd/sd-daemon.h>
#include <time.h>

#include <cstdint>
#include <string>

namespace supervisor {
namespace {

uint64_t NowMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

// Read at each ping (an environment lookup): cheap next to a loop pass.
uint64_t WatchdogInterval() {
    uint64_t uInterval = 0;
    return sd_watchdog_enabled(0, &uInterval) > 0 ? uInterval : 0;
}

}  // namespace

void NotifyReady() { sd_notify(0, "READY=1\nSTATUS=home screen shown"); }

void NotifyStatus(std::string_view strStatus) {
    // A newline would start another assignment in the notify protocol.
    std::string strLine = "STATUS=";
    for (char c : strStatus) strLine += (c == '\n' || c == '\r') ? ' ' : c;
    sd_notify(0, strLine.c_str());
}

void PingWatchdog() {
    static uint64_t s_uLastPing = 0;
    const uint64_t uInterval = WatchdogInterval();
    if (uInterval == 0) return;
    const uint64_t uNow = NowMicroseconds();
    if (s_uLastPing != 0 && uNow - s_uLastPing < uInterval / 4) return;
    s_uLastPing = uNow;
    sd_notify(0, "WATCHDOG=1");
}

}  // namespace supervisor
