// Local time and the millisecond clock that timers run on.
#pragma once

#include "platform/wintypes.h"

class IClock {
public:
    virtual ~IClock() = default;
    virtual void GetLocalTime(SYSTEMTIME* pTime) = 0;
    // Milliseconds since an arbitrary start; wraps like a 32-bit counter.
    virtual DWORD GetTickCount() = 0;
};

void GetLocalTime(SYSTEMTIME* pTime);
DWORD GetTickCount();
