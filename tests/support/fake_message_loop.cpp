// The queue, the message loop and the timers of the in-memory window system.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/kernel_object.h"
#include "tests/support/fake_window_system.h"

namespace {

// Timers shorter than this run at this period, as on the terminal.
constexpr UINT kTimerMinimum = 10;

MSG MakeMsg(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, DWORD dwTime)
{
    MSG msg{};
    msg.hwnd = hWnd;
    msg.message = uMsg;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = dwTime;
    return msg;
}

bool SameMsg(const MSG& a, const MSG& b)
{
    return a.hwnd == b.hwnd && a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam;
}

} // namespace

// A run of deliveries that never lets the clock move or the queue drain would
// hang the program (a paint that invalidates itself, two handlers posting to
// each other): it fails the test instead.
bool FakeWindowSystem::CountDelivery()
{
    if (m_bStormed) return false;
    if (m_clock.Now() != m_qwStormClock) {
        m_qwStormClock = m_clock.Now();
        m_nDeliveries = 0;
    }
    if (++m_nDeliveries <= kStormLimit) return true;
    Storm();
    return false;
}

void FakeWindowSystem::Storm()
{
    ADD_FAILURE() << "message storm: more than " << kStormLimit
                  << " messages delivered without time passing or the queue draining";
    m_bStormed = true;
    m_queue.clear();
    for (auto& pWindow : m_windows) Validate(*pWindow);
}

// One step of what the program's message loop would do now: a posted message,
// else (unless the loop has reached its quit message) a paint, else an
// overdue timer. False when there is nothing to do.
bool FakeWindowSystem::DispatchNext()
{
    const bool bWork = !m_queue.empty() || (!m_bQuit && (WindowToPaint() != nullptr || OverdueTimer() != nullptr));
    if (!bWork) {
        m_nDeliveries = 0;
        return false;
    }
    if (!CountDelivery()) return false;

    if (!m_queue.empty()) {
        Queued item = std::move(m_queue.front());
        m_queue.pop_front();
        if (item.bPeerWork) {
            FakeWindow* pPeer = Live(item.hWnd);
            if (pPeer != nullptr && !pPeer->m_bHung) RunPeerHandler(*pPeer, item.event);
        } else if (item.uMsg == WM_QUIT) {
            m_bQuit = true;
            m_nQuitCode = static_cast<int>(item.wParam);
        } else if (FakeWindow* pWindow = Live(item.hWnd); pWindow != nullptr && pWindow->IsOwn()) {
            Deliver(*pWindow, Delivery::Post, item.uMsg, item.wParam, item.lParam);
        }
        return true;
    }
    if (FakeWindow* pWindow = WindowToPaint()) {
        DeliverPaint(*pWindow);
        return true;
    }
    FireTimer(*OverdueTimer());
    return true;
}

void FakeWindowSystem::PumpMessages()
{
    while (DispatchNext()) {
    }
}

void FakeWindowSystem::AdvanceTime(DWORD dwMilliseconds)
{
    const std::uint64_t qwTarget = m_clock.Now() + dwMilliseconds;
    PumpMessages();
    while (!m_bQuit && !m_bStormed) {
        Timer* pTimer = NextTimer();
        if (pTimer == nullptr || pTimer->qwDue > qwTarget) break;
        m_clock.AdvanceTo(pTimer->qwDue);
        PumpMessages();
    }
    m_clock.AdvanceTo(qwTarget);
}

void FakeWindowSystem::SetIdleHorizon(DWORD dwMilliseconds) { m_qwIdleHorizon = m_clock.Now() + dwMilliseconds; }

void FakeWindowSystem::PostQuitMessage(int nExitCode)
{
    m_bQuit = true;
    m_nQuitCode = nExitCode;
}

// Order of a real loop: posted messages, the quit message, paint, timers.
int FakeWindowSystem::GetMessage(MSG* pMsg)
{
    MSG msg{};
    for (;;) {
        const bool bCounted = CountDelivery();
        if (bCounted && !m_queue.empty()) {
            Queued item = std::move(m_queue.front());
            m_queue.pop_front();
            if (item.bPeerWork) {
                FakeWindow* pPeer = Live(item.hWnd);
                if (pPeer != nullptr && !pPeer->m_bHung) RunPeerHandler(*pPeer, item.event);
                continue;
            }
            if (item.uMsg == WM_QUIT) {
                m_bQuit = true;
                m_nQuitCode = static_cast<int>(item.wParam);
                break;
            }
            // Messages for a window destroyed meanwhile are dropped.
            if (item.hWnd != nullptr && Live(item.hWnd) == nullptr) continue;
            msg = MakeMsg(item.hWnd, item.uMsg, item.wParam, item.lParam, item.dwTime);
            m_lastHow = Delivery::Post;
        } else if (m_bQuit) {
            break;
        } else if (FakeWindow* pWindow = bCounted ? WindowToPaint() : nullptr) {
            msg = MakeMsg(pWindow->m_hWnd, WM_PAINT, 0, 0, m_clock.GetTickCount());
            m_lastHow = Delivery::Paint;
        } else if (Timer* pTimer = bCounted ? OverdueTimer() : nullptr) {
            msg = MakeMsg(pTimer->hWnd, WM_TIMER, pTimer->nId, 0, m_clock.GetTickCount());
            pTimer->qwDue = m_clock.Now() + pTimer->uPeriod;
            m_lastHow = Delivery::Timer;
        } else if (Timer* pNext = bCounted ? NextTimer() : nullptr;
                   pNext != nullptr && pNext->qwDue <= m_qwIdleHorizon) {
            m_clock.AdvanceTo(pNext->qwDue);
            continue;
        } else {
            // Nothing will ever arrive in a test that does not move time itself.
            ++m_nIdleExits;
            m_nDeliveries = 0;
            if (pMsg != nullptr) *pMsg = MakeMsg(nullptr, WM_QUIT, kIdleExitCode, 0, m_clock.GetTickCount());
            return 0;
        }
        m_lastRetrieved = msg;
        if (pMsg != nullptr) *pMsg = msg;
        return 1;
    }
    if (pMsg != nullptr) *pMsg = MakeMsg(nullptr, WM_QUIT, static_cast<WPARAM>(m_nQuitCode), 0, m_clock.GetTickCount());
    return 0;
}

LRESULT FakeWindowSystem::DispatchMessage(const MSG& msg)
{
    Delivery how = Delivery::Post;
    if (m_lastRetrieved && SameMsg(*m_lastRetrieved, msg)) how = m_lastHow;
    m_lastRetrieved.reset();
    FakeWindow* pWindow = Live(msg.hwnd);
    if (pWindow == nullptr || !pWindow->IsOwn()) return 0;
    if (how == Delivery::Paint) return DeliverPaint(*pWindow);
    return Deliver(*pWindow, how, msg.message, msg.wParam, msg.lParam);
}

// Timers.

UINT_PTR FakeWindowSystem::SetTimer(HWND hWnd, UINT_PTR nId, UINT uElapse)
{
    FakeWindow* pWindow = Live(hWnd);
    if (pWindow == nullptr || !pWindow->IsOwn()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    const UINT uPeriod = std::max(uElapse, kTimerMinimum);
    // Arming an armed id again replaces it: the period starts anew.
    std::erase_if(m_timers, [&](const Timer& timer) { return timer.hWnd == hWnd && timer.nId == nId; });
    m_timers.push_back(Timer{hWnd, nId, uPeriod, m_clock.Now() + uPeriod, ++m_nTimerSeq});
    return nId != 0 ? nId : 1;
}

BOOL FakeWindowSystem::KillTimer(HWND hWnd, UINT_PTR nId)
{
    const size_t nErased =
        std::erase_if(m_timers, [&](const Timer& timer) { return timer.hWnd == hWnd && timer.nId == nId; });
    return nErased > 0 ? TRUE : FALSE;
}

FakeWindowSystem::Timer* FakeWindowSystem::NextTimer()
{
    Timer* pNext = nullptr;
    for (Timer& timer : m_timers) {
        if (pNext == nullptr || timer.qwDue < pNext->qwDue ||
            (timer.qwDue == pNext->qwDue && timer.nSeq < pNext->nSeq)) {
            pNext = &timer;
        }
    }
    return pNext;
}

FakeWindowSystem::Timer* FakeWindowSystem::OverdueTimer()
{
    Timer* pNext = NextTimer();
    return (pNext != nullptr && pNext->qwDue <= m_clock.Now()) ? pNext : nullptr;
}

// Re-armed before its message is handled, so that the handler may kill it
// (a one-shot timer) or arm it anew.
void FakeWindowSystem::FireTimer(Timer& timer)
{
    timer.qwDue = m_clock.Now() + timer.uPeriod;
    const HWND hWnd = timer.hWnd;
    const UINT_PTR nId = timer.nId;
    if (FakeWindow* pWindow = Live(hWnd)) Deliver(*pWindow, Delivery::Timer, WM_TIMER, nId, 0);
}

bool FakeWindowSystem::IsTimerArmed(HWND hWnd, UINT_PTR nId) const { return TimerPeriod(hWnd, nId).has_value(); }

std::optional<std::uint64_t> FakeWindowSystem::TimerRemaining(HWND hWnd, UINT_PTR nId) const
{
    for (const Timer& timer : m_timers) {
        if (timer.hWnd == hWnd && timer.nId == nId) {
            return timer.qwDue > m_clock.Now() ? timer.qwDue - m_clock.Now() : 0;
        }
    }
    return std::nullopt;
}

std::optional<UINT> FakeWindowSystem::TimerPeriod(HWND hWnd, UINT_PTR nId) const
{
    for (const Timer& timer : m_timers) {
        if (timer.hWnd == hWnd && timer.nId == nId) return timer.uPeriod;
    }
    return std::nullopt;
}
