// The system clock: local time as the machine's time zone gives it, and the
// millisecond counter from the monotonic clock, which no time setting moves.
#pragma once

#include "platform/clock.h"

class HostClock : public IClock {
public:
    void GetLocalTime(SYSTEMTIME* pTime) override;
    DWORD GetTickCount() override;
};
