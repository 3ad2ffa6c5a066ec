// Launcher settings and device services: the settings object with the two
// configuration files and the settings record, volume and brightness, the
// peer-window finders, and the binding of the device-services library.
#pragma once

#include "settings/device_services.h"
#include "settings/launcher_settings.h"
