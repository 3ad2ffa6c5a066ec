// Reports to the service manager that supervises the launcher on a terminal
// (systemd): readiness, what it is doing, and that its message loop is alive.
// Without a supervisor (a desktop, the tests) every call does nothing.
#pragma once

#include <string_view>

namespace supervisor {

// The first home screen is on the glass.
void NotifyReady();
// The launcher is up but can only wait for a tap on its error box (the
// configuration is missing): ready all the same, so that starting the unit
// neither times out nor restarts the launcher behind the box, with the reason
// as the status. The watchdog is switched off: without a configuration no
// clock ticks, so the box's wait may see no message for longer than the
// watchdog time, and the tap ends the process anyway.
void NotifyReadyWithoutWatchdog(std::string_view strStatus);
// One line for `systemctl status`, e.g. "loading configuration".
void NotifyStatus(std::string_view strStatus);
// Called from the message loop on every pass; pings the watchdog at most four
// times per watchdog interval, so a hung GUI thread stops the pings.
void PingWatchdog();

} // namespace supervisor
