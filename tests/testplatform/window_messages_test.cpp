// The own window: creation, re-entrant sends, post order, copied data, the
// message loop and its guards.
#include <gtest/gtest-spi.h>
#include <string>
#include <vector>

#include "tests/testplatform/own_window.h"

namespace {

using Log = std::vector<std::string>;

// WM_CREATE is handled inside creation. At that point the window can already be found and sent to
// but is not yet visible, and it becomes visible only when Create returns.
TEST_F(OwnWindowTest, CreationMessageRunsInsideCreationBeforeTheWindowShows)
{
    bool bFoundDuringCreate = false;
    bool bVisibleDuringCreate = true;
    LRESULT lSelfSend = 0;
    OnMessage([&](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (uMsg == WM_CREATE) {
            bFoundDuringCreate = FindWindowW(u"TESTWINDOW", u"Test") == hWnd;
            bVisibleDuringCreate = IsWindowVisible(hWnd) != FALSE;
            // A send from within WM_CREATE is delivered before creation ends, which is why it
            // follows WM_CREATE in the log.
            lSelfSend = SendMessageW(hWnd, WM_TEST_A, 0, 0);
            return 0;
        }
        if (uMsg == WM_TEST_A) return 42;
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    });
    ASSERT_NE(Create(), nullptr);
    EXPECT_TRUE(bFoundDuringCreate);
    EXPECT_FALSE(bVisibleDuringCreate);
    EXPECT_EQ(lSelfSend, 42);
    EXPECT_TRUE(IsWindowVisible(m_hWnd));
    ASSERT_GE(Own().Messages().size(), 2u);
    EXPECT_EQ(Own().Messages()[0].uMsg, WM_CREATE);
    EXPECT_EQ(Own().Messages()[1].uMsg, WM_TEST_A);
}

TEST_F(OwnWindowTest, CreationFailsWhenTheCreationMessageRefuses)
{
    OnMessage([](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        // Returning -1 from WM_CREATE makes creation fail and leaves no window behind.
        return uMsg == WM_CREATE ? -1 : DefWindowProcW(hWnd, uMsg, wParam, lParam);
    });
    EXPECT_EQ(Create(), nullptr);
    EXPECT_EQ(FindWindowW(u"TESTWINDOW", nullptr), nullptr);
}

TEST_F(OwnWindowTest, UnknownClassCreatesNothing)
{
    EXPECT_EQ(CreateWindowExW(0, u"NOCLASS", u"x", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"TESTWINDOW";
    // The fixture has already registered TESTWINDOW, so a second registration of that name returns
    // 0.
    EXPECT_EQ(RegisterClassW(&wc), 0) << "a class registers once";
}

TEST_F(OwnWindowTest, SendToOwnWindowRunsTheProcedureBeforeItReturnsEvenNested)
{
    Log log;
    OnMessage([&](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        switch (uMsg) {
        case WM_TEST_A: {
            log.push_back("A begins");
            // The nested send runs its handler to the end before it returns, so B is logged
            // between A's start and A's use of B's result.
            const LRESULT lInner = SendMessageW(hWnd, WM_TEST_B, 0, 0);
            log.push_back("A got " + std::to_string(lInner));
            return 1;
        }
        case WM_TEST_B:
            log.push_back("B");
            return 7;
        default:
            return DefWindowProcW(hWnd, uMsg, wParam, lParam);
        }
    });
    Create();
    EXPECT_EQ(SendMessageW(m_hWnd, WM_TEST_A, 0, 0), 1);
    log.push_back("returned");
    EXPECT_EQ(log, (Log{"A begins", "B", "A got 7", "returned"}));
    // Sends never go through the post queue.
    EXPECT_EQ(Windows().PendingPosts(), 0u);
}

TEST_F(OwnWindowTest, PostsKeepTheirOrderAndRunAfterTheCurrentMessage)
{
    Log log;
    OnMessage([&](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (uMsg == WM_TEST_A) {
            log.push_back("A" + std::to_string(wParam));
            // The post made while handling A1 joins the end of the queue, behind A2 and A3, and
            // runs only after A1 has returned.
            if (wParam == 1) PostMessageW(hWnd, WM_TEST_A, 4, 0);
            log.push_back("A" + std::to_string(wParam) + " ends");
            return 0;
        }
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    });
    Create();
    for (WPARAM n = 1; n <= 3; ++n) EXPECT_TRUE(PostMessageW(m_hWnd, WM_TEST_A, n, 0));
    // Posting only queues a message, and handlers run when messages are pumped.
    EXPECT_TRUE(log.empty()) << "nothing runs before the queue is pumped";
    PumpMessages();
    EXPECT_EQ(log, (Log{"A1", "A1 ends", "A2", "A2 ends", "A3", "A3 ends", "A4", "A4 ends"}));
}

TEST_F(OwnWindowTest, EveryArrivalIsRecordedWithHowItCame)
{
    Create();
    // Clears the messages of creation so only the ones below are compared.
    Own().ClearEvents();
    PostMessageW(m_hWnd, WM_TEST_A, 1, 2);
    SendMessageW(m_hWnd, WM_TEST_B, 3, 4);
    SendNotifyMessageW(m_hWnd, WM_TEST_C, 5, 6);
    DWORD_PTR dwResult = 99;
    EXPECT_NE(SendMessageTimeoutW(m_hWnd, WM_TEST_C, 7, 8, SMTO_NORMAL, 100, &dwResult), 0);
    // The preset 99 is overwritten with what the procedure returned, which is the default
    // procedure's result of 0.
    EXPECT_EQ(dwResult, 0u);
    SetTimer(m_hWnd, 5, 100, nullptr);
    AdvanceTime(100);

    struct Expected {
        Delivery how;
        UINT uMsg;
        WPARAM wParam;
    };
    // The three synchronous calls arrive at once, in call order. The post, the paint and the timer
    // arrive only when AdvanceTime pumps, with the posted message first, then the paint, then the
    // timer.
    const std::vector<Expected> expected{{Delivery::Send, WM_TEST_B, 3},        {Delivery::Notify, WM_TEST_C, 5},
                                         {Delivery::SendTimeout, WM_TEST_C, 7}, {Delivery::Post, WM_TEST_A, 1},
                                         {Delivery::Paint, WM_PAINT, 0},        {Delivery::Timer, WM_TIMER, 5}};
    std::vector<WindowEvent> messages;
    for (const WindowEvent& event : Own().Messages()) {
        // Erase-background messages that come with painting are left out, so the comparison holds
        // whether or not they are sent.
        if (event.uMsg != WM_ERASEBKGND) messages.push_back(event);
    }
    ASSERT_EQ(messages.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(messages[i].how, expected[i].how);
        EXPECT_EQ(messages[i].uMsg, expected[i].uMsg);
        EXPECT_EQ(messages[i].wParam, expected[i].wParam);
    }
}

TEST_F(OwnWindowTest, CopiedDataReachesTheOwnWindowAsItsOwnCopy)
{
    std::string strSeen;
    const void* pSeen = nullptr;
    ULONG_PTR dwKind = 0;
    OnMessage([&](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (uMsg != WM_COPYDATA) return DefWindowProcW(hWnd, uMsg, wParam, lParam);
        const auto* pRecord = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        dwKind = pRecord->dwData;
        pSeen = pRecord->lpData;
        // cbData gives the length, so the zero byte inside the data is kept.
        strSeen.assign(static_cast<const char*>(pRecord->lpData), pRecord->cbData);
        return 5;
    });
    Create();
    char bytes[] = {'a', 'b', 0, 'c'};
    COPYDATASTRUCT record{6001, sizeof bytes, bytes};
    EXPECT_EQ(SendMessageW(m_hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record)), 5);
    EXPECT_EQ(dwKind, 6001u);
    EXPECT_EQ(strSeen, std::string(bytes, sizeof bytes));
    // The procedure sees a copy of the bytes at another address, not the sender's buffer.
    EXPECT_NE(pSeen, static_cast<const void*>(bytes));
    const WindowEvent event = Own().MessagesOf(WM_COPYDATA).at(0);
    EXPECT_TRUE(event.bCopyData);
    EXPECT_EQ(event.data, std::string(bytes, sizeof bytes));
}

TEST_F(OwnWindowTest, CopiedDataCannotBePosted)
{
    Create();
    COPYDATASTRUCT record{1, 0, nullptr};
    // WM_COPYDATA carries a pointer into the sender's memory, so it may only be sent. The post
    // fails, sets an error and queues nothing.
    EXPECT_FALSE(PostMessageW(m_hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record)));
    EXPECT_NE(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(Windows().PendingPosts(), 0u);
}

TEST_F(OwnWindowTest, CallsOnAnUnknownWindowFailWithInvalidHandle)
{
    // No window was ever created with this handle value.
    const HWND hBogus = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1234560));
    SetLastError(0);
    EXPECT_EQ(SendMessageW(hBogus, WM_TEST_A, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(PostMessageW(hBogus, WM_TEST_A, 0, 0));
    EXPECT_FALSE(SendNotifyMessageW(hBogus, WM_TEST_A, 0, 0));
    DWORD_PTR dwResult = 1;
    EXPECT_EQ(SendMessageTimeoutW(hBogus, WM_TEST_A, 0, 0, 0, 100, &dwResult), 0);
    EXPECT_FALSE(ShowWindow(hBogus, SW_SHOW));
    EXPECT_FALSE(SetForegroundWindow(hBogus));
    EXPECT_FALSE(IsWindow(hBogus));
    EXPECT_EQ(SetTimer(hBogus, 1, 100, nullptr), 0u);
}

TEST_F(OwnWindowTest, DefaultProcedureResultIsPassedOnAndRecorded)
{
    Create();
    // Makes DefWindowProcW return 77, and the unhandled WM_TEST_B then shows up among the messages
    // passed to the default procedure.
    Windows().SetDefaultResult(77);
    EXPECT_EQ(SendMessageW(m_hWnd, WM_TEST_B, 1, 2), 77);
    ASSERT_FALSE(Own().DefaultHandled().empty());
    EXPECT_EQ(Own().DefaultHandled().back().uMsg, WM_TEST_B);
}

TEST_F(OwnWindowTest, MessageLoopRunsUntilQuitAndReturnsItsCode)
{
    Log log;
    OnMessage([&](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (uMsg == WM_TEST_A) {
            log.push_back("A" + std::to_string(wParam));
            if (wParam == 1) {
                // The quit is posted before A2, yet A2 is still dispatched, because GetMessageW
                // returns FALSE with WM_QUIT only when no other posted message is left.
                PostQuitMessage(18);
                PostMessageW(hWnd, WM_TEST_A, 2, 0);
            }
            return 0;
        }
        if (uMsg == WM_PAINT) log.push_back("paint");
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    });
    Create();
    PostMessageW(m_hWnd, WM_TEST_A, 1, 0);
    MSG msg{};
    int nLoops = 0;
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        // Bounds the loop so a quit that never arrives fails the test instead of spinning.
        ASSERT_LT(++nLoops, 100);
    }
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(static_cast<int>(msg.wParam), 18);
    // Messages posted before the quit message still run; the pending paint does not.
    EXPECT_EQ(log, (Log{"A1", "A2"}));
    // The loop ended on the quit, not on the idle exit.
    EXPECT_EQ(Windows().IdleExits(), 0);
}

TEST_F(OwnWindowTest, IdleMessageLoopEndsInsteadOfHanging)
{
    Create();
    SetTimer(m_hWnd, 1, 1000, nullptr);
    MSG msg{};
    int nTimers = 0;
    // With nothing queued and no idle horizon, GetMessageW ends the loop with kIdleExitCode rather
    // than blocking. The clock does not move, so the 1000 ms timer never fires.
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        if (msg.message == WM_TIMER) ++nTimers;
        DispatchMessageW(&msg);
    }
    EXPECT_EQ(static_cast<int>(msg.wParam), FakeWindowSystem::kIdleExitCode);
    EXPECT_EQ(nTimers, 0) << "without an idle horizon the clock stays";
    EXPECT_EQ(Windows().IdleExits(), 1);

    // With a horizon of 3500, the idle loop may advance the clock to timers due within it. That
    // gives firings at 1000, 2000 and 3000, and since the next one at 4000 lies beyond the
    // horizon, the loop exits again.
    Windows().SetIdleHorizon(3500);
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        if (msg.message == WM_TIMER) ++nTimers;
        DispatchMessageW(&msg);
    }
    EXPECT_EQ(nTimers, 3) << "the loop may wait for timers due within the horizon";
    EXPECT_EQ(Windows().IdleExits(), 2);
}

TEST_F(OwnWindowTest, PumpStopsAtQuitAndTimeNoLongerFiresTimers)
{
    int nTimers = 0;
    OnMessage([&](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (uMsg == WM_TIMER) ++nTimers;
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    });
    Create();
    // Handles the messages of creation first, so the later paint check sees only the
    // InvalidateRect below.
    PumpMessages();
    SetTimer(m_hWnd, 1, 100, nullptr);
    PostQuitMessage(3);
    InvalidateRect(m_hWnd, nullptr, TRUE);
    // Once a quit is posted, pumping stops. A second of time fires none of the 100 ms timer's
    // firings, and the invalidated window stays unpainted.
    AdvanceTime(1000);
    EXPECT_TRUE(Windows().IsQuitPosted());
    EXPECT_EQ(Windows().QuitCode(), 3);
    EXPECT_EQ(nTimers, 0);
    EXPECT_TRUE(Own().NeedsPaint());
}

TEST_F(OwnWindowTest, EndlessSelfPostingFailsTheTestInsteadOfHanging)
{
    OnMessage([](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (uMsg == WM_TEST_A) PostMessageW(hWnd, WM_TEST_A, 0, 0);
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    });
    Create();
    PostMessageW(m_hWnd, WM_TEST_A, 0, 0);
    // EXPECT_NONFATAL_FAILURE from gtest-spi passes only if PumpMessages reports a non-fatal
    // failure whose message contains the given text. Here the handler reposts itself on every
    // call, so the queue never drains.
    EXPECT_NONFATAL_FAILURE(PumpMessages(), "message storm");
}

TEST_F(OwnWindowTest, PaintWithoutBeginPaintFailsTheTest)
{
    OnMessage([](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (uMsg == WM_PAINT) return 0;
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    });
    Create();
    // The handler returns from WM_PAINT without BeginPaint, so the window keeps its need of paint,
    // and the pump is expected to report a failure that mentions BeginPaint.
    EXPECT_NONFATAL_FAILURE(PumpMessages(), "without BeginPaint");
}

} // namespace
