// Warnings of the configuration check: what the launcher reads from a
// configuration but an integrator would hardly mean, and what it cannot
// write back. They change nothing the launcher does.
#pragma once

#include <string>
#include <vector>

struct ConfigReading;

// Taken while the reading still holds its loaded files (before Discard).
std::vector<std::string> ConfigWarnings(const ConfigReading& reading);

// The reason why a file of the reading could not be loaded, or empty.
std::string LoadProblem(const ConfigReading& reading);
