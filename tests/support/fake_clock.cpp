/*
 * Drives the tick count and local time from one millisecond counter, m_qwNow: ticks are
 * m_dwTickBase plus the counter, wrapping at 2^32, and local time is m_llLocalBase plus the
 * milliseconds since m_qwLocalSetAt, converted through the std::chrono civil calendar.
 */
#include "tests/support/fake_clock.h"

#include <chrono>

namespace {

using namespace std::chrono;

std::int64_t ToMilliseconds(const SYSTEMTIME& t)
{
    // wDayOfWeek is ignored; e.g. 1970-01-02 00:00:01.500 gives 86400000 + 1000 + 500 = 86401500.
    const sys_days day = year_month_day{year{t.wYear}, month{t.wMonth}, std::chrono::day{t.wDay}};
    const milliseconds ms = day.time_since_epoch() + hours{t.wHour} + minutes{t.wMinute} + seconds{t.wSecond} +
                            milliseconds{t.wMilliseconds};
    return ms.count();
}

SYSTEMTIME FromMilliseconds(std::int64_t llMs)
{
    const sys_time<milliseconds> when{milliseconds{llMs}};
    const sys_days day = floor<days>(when);
    const year_month_day ymd{day};
    const hh_mm_ss<milliseconds> time{when - day};
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(static_cast<int>(ymd.year()));
    t.wMonth = static_cast<WORD>(static_cast<unsigned>(ymd.month()));
    t.wDay = static_cast<WORD>(static_cast<unsigned>(ymd.day()));
    // Sunday is 0, so 86401500, a Friday, gives 5.
    t.wDayOfWeek = static_cast<WORD>(weekday{day}.c_encoding());
    t.wHour = static_cast<WORD>(time.hours().count());
    t.wMinute = static_cast<WORD>(time.minutes().count());
    t.wSecond = static_cast<WORD>(time.seconds().count());
    t.wMilliseconds = static_cast<WORD>(time.subseconds().count());
    return t;
}

} // namespace

FakeClock::FakeClock()
{
    // A Friday morning; tests that care set their own time.
    SYSTEMTIME start{};
    start.wYear = 2024;
    start.wMonth = 3;
    start.wDay = 15;
    start.wHour = 9;
    start.wMinute = 41;
    start.wSecond = 7;
    SetLocalTime(start);
}

void FakeClock::GetLocalTime(SYSTEMTIME* pTime)
{
    if (pTime == nullptr) return;
    *pTime = FromMilliseconds(m_llLocalBase + static_cast<std::int64_t>(m_qwNow - m_qwLocalSetAt));
}

DWORD FakeClock::GetTickCount() { return static_cast<DWORD>(m_dwTickBase + m_qwNow); }

void FakeClock::AdvanceTo(std::uint64_t qwNow)
{
    // Earlier targets are ignored, so time never runs backward here.
    if (qwNow > m_qwNow) m_qwNow = qwNow;
}

void FakeClock::SetLocalTime(const SYSTEMTIME& time)
{
    m_llLocalBase = ToMilliseconds(time);
    m_qwLocalSetAt = m_qwNow;
}

// Chooses the base so that base + m_qwNow equals dwTick modulo 2^32; e.g. dwTick 0xFFFFFF00 reads
// back at once and reaches 0 after 256 ms.
void FakeClock::SetTickCount(DWORD dwTick) { m_dwTickBase = static_cast<DWORD>(dwTick - m_qwNow); }
