// The terminal's error number for a host errno value.
#pragma once

#include "platform/wintypes.h"

DWORD ErrorFromErrno(int nErrno);
