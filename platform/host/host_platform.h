// The Linux host: X11 windows, processes, sound, clock and debug channel,
// assembled and installed as the platform services of a program.
#pragma once

#include <string>

// Installs the host services for the rest of the process. Without a usable X
// display the windows family is missing: false, with the reason in *pError.
bool InstallHostPlatform(std::string* pError);
