// The test clock: time moves only when a test (or a simulated wait such as
// Sleep or a send time-out) moves it. Local time runs along with the ticks.
#pragma once

#include <cstdint>

#include "platform/clock.h"

class FakeClock : public IClock {
public:
    // An arbitrary, non-zero start so that code never relies on ticks being 0.
    static constexpr DWORD kStartTick = 0x00100000;

    FakeClock();

    void GetLocalTime(SYSTEMTIME* pTime) override;
    DWORD GetTickCount() override;

    // Milliseconds since the clock was made; never wraps.
    std::uint64_t Now() const { return m_qwNow; }
    // Moves time without delivering anything (timers are the window system's).
    void Advance(std::uint64_t qwMilliseconds) { m_qwNow += qwMilliseconds; }
    void AdvanceTo(std::uint64_t qwNow);

    // The local time from now on; it keeps running with the clock.
    void SetLocalTime(const SYSTEMTIME& time);
    // Lets a test start the tick counter near its 32-bit wrap.
    void SetTickCount(DWORD dwTick);

private:
    std::uint64_t m_qwNow = 0;
    DWORD m_dwTickBase = kStartTick;
    // Local time as milliseconds since 1970 at the moment m_qwLocalSetAt.
    std::int64_t m_llLocalBase = 0;
    std::uint64_t m_qwLocalSetAt = 0;
};
