// Reports to the service manager that supervises the launcher on a terminal
// (systemd): readiness, what it is doing, and that its message loop is alive.
// Without a supervisor (a desktop, the tests) every call does nothing.
#pragma once

#include <string_view>

namespace supervisor {

// The first home screen is on the glass.
void NotifyReady();
// One line for `systemctl status`, e.g. "loading configuration".
void NotifyStatus(std::string_view strStatus);
// Called from the message loop on every pass; pings the watchdog at most four
// times per watchdog interval, so a hung GUI thread stops the pings.
void PingWatchdog();

}  // namespace supervisor
