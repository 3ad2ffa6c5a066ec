// Timers on the test clock, and the clock itself.
#include <utility>
#include <vector>

#include "tests/testplatform/own_window.h"

namespace {

using Firing = std::pair<UINT_PTR, DWORD>; // timer id, milliseconds since the test began

// The fixture's window logs each WM_TIMER with the milliseconds since m_dwStart. It kills any
// timer listed in m_oneShots after that timer's first firing. The window is created and its
// pending messages pumped before a test body runs.
class TimerTest : public OwnWindowTest {
protected:
    TimerTest()
    {
        // Taken before creation, so firings count from the fixture's start unless a test resets
        // it.
        m_dwStart = GetTickCount();
        OnMessage([this](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (uMsg != WM_TIMER) return DefWindowProcW(hWnd, uMsg, wParam, lParam);
            m_firings.emplace_back(wParam, GetTickCount() - m_dwStart);
            // One-shot timers stop themselves, as the launcher's do.
            for (UINT_PTR nId : m_oneShots) {
                if (nId == wParam) KillTimer(hWnd, nId);
            }
            return 0;
        });
        Create();
        PumpMessages();
    }

    DWORD m_dwStart = 0;
    std::vector<UINT_PTR> m_oneShots;
    std::vector<Firing> m_firings;
};

TEST_F(TimerTest, TimersFireInDueOrderOneShotsOncePeriodicOnesAgain)
{
    // Timer 2 fires once at 3000, timer 14 once at 10000, and timer 12 every 4000, giving 4000,
    // 8000 and 12000. After 12000, timer 12 is due again at 16000, which leaves 4000.
    m_oneShots = {2, 14};
    SetTimer(m_hWnd, 2, 3000, nullptr);
    SetTimer(m_hWnd, 14, 10000, nullptr);
    SetTimer(m_hWnd, 12, 4000, nullptr);
    AdvanceTime(12000);
    EXPECT_EQ(m_firings, (std::vector<Firing>{{2, 3000}, {12, 4000}, {12, 8000}, {14, 10000}, {12, 12000}}));
    EXPECT_FALSE(Windows().IsTimerArmed(m_hWnd, 2));
    EXPECT_TRUE(Windows().IsTimerArmed(m_hWnd, 12));
    EXPECT_EQ(Windows().TimerRemaining(m_hWnd, 12), 4000u);
}

TEST_F(TimerTest, TimersDueAtTheSameTimeFireInArmingOrder)
{
    // Both timers are due at 1000. Id 9 fires first because it was armed first, not because of its
    // number.
    SetTimer(m_hWnd, 9, 1000, nullptr);
    SetTimer(m_hWnd, 3, 1000, nullptr);
    AdvanceTime(1000);
    EXPECT_EQ(m_firings, (std::vector<Firing>{{9, 1000}, {3, 1000}}));
}

TEST_F(TimerTest, ArmingAnArmedIdReplacesIt)
{
    SetTimer(m_hWnd, 4, 500, nullptr);
    AdvanceTime(400);
    // Re-arming at 400 restarts the period, so the timer is due at 900 rather than 500.
    SetTimer(m_hWnd, 4, 500, nullptr);
    AdvanceTime(400);
    EXPECT_TRUE(m_firings.empty());
    AdvanceTime(100);
    EXPECT_EQ(m_firings, (std::vector<Firing>{{4, 900}}));
}

TEST_F(TimerTest, KilledTimerNeverFires)
{
    SetTimer(m_hWnd, 4, 500, nullptr);
    EXPECT_TRUE(KillTimer(m_hWnd, 4));
    // The second kill finds nothing armed and returns FALSE.
    EXPECT_FALSE(KillTimer(m_hWnd, 4));
    AdvanceTime(5000);
    EXPECT_TRUE(m_firings.empty());
}

TEST_F(TimerTest, TimeSpentAsleepFiresAnOverdueTimerOnceWhenMessagesRunAgain)
{
    SetTimer(m_hWnd, 12, 1000, nullptr);
    // Sleep moves the clock by 3500 without handling messages. Three periods pass, but the pump
    // fires the timer only once, and the next firing comes a full period later, at 4500.
    Sleep(3500);
    EXPECT_TRUE(m_firings.empty()) << "nothing is handled while the thread sleeps";
    PumpMessages();
    EXPECT_EQ(m_firings, (std::vector<Firing>{{12, 3500}}));
    AdvanceTime(1000);
    EXPECT_EQ(m_firings.back(), (Firing{12, 4500}));
}

TEST_F(TimerTest, TimersOfADestroyedWindowAreGone)
{
    SetTimer(m_hWnd, 1, 100, nullptr);
    Windows().DestroyWindow(m_hWnd);
    AdvanceTime(1000);
    EXPECT_TRUE(m_firings.empty());
}

TEST_F(TimerTest, TimersKeepRunningAcrossTheTickCounterWrap)
{
    Clock().SetTickCount(0xFFFFFF00u);
    // Reset after moving the clock, because the fixture took its start before. Unsigned
    // subtraction makes the elapsed times come out as 200, 400 and 600 across the wrap.
    m_dwStart = GetTickCount();
    SetTimer(m_hWnd, 1, 200, nullptr);
    AdvanceTime(600);
    EXPECT_EQ(m_firings, (std::vector<Firing>{{1, 200}, {1, 400}, {1, 600}}));
    // 0xFFFFFF00 is 256 below the wrap, so adding 600 passes it and leaves 344, which is 0x158.
    EXPECT_EQ(GetTickCount(), 0x00000158u);
}

TEST(FakeClockTest, LocalTimeRunsWithTheClockIntoTheNextDay)
{
    FakeClock clock;
    SYSTEMTIME start{};
    start.wYear = 2023;
    start.wMonth = 12;
    start.wDay = 31;
    start.wHour = 23;
    start.wMinute = 59;
    start.wSecond = 59;
    start.wMilliseconds = 500;
    clock.SetLocalTime(start);
    // The start is 500 ms before midnight. Adding 600 leaves 100 ms and carries a second that
    // rolls over the seconds, minutes, hours, day, month and year, and the day of the week is
    // worked out again.
    clock.Advance(600);
    SYSTEMTIME now{};
    clock.GetLocalTime(&now);
    EXPECT_EQ(now.wYear, 2024);
    EXPECT_EQ(now.wMonth, 1);
    EXPECT_EQ(now.wDay, 1);
    EXPECT_EQ(now.wDayOfWeek, 1) << "1 January 2024 is a Monday";
    EXPECT_EQ(now.wHour, 0);
    EXPECT_EQ(now.wMinute, 0);
    EXPECT_EQ(now.wSecond, 0);
    EXPECT_EQ(now.wMilliseconds, 100);
}

} // namespace
