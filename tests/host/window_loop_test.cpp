// The test program's own windows: creation, sends and posts, paint, timers,
// touch, focus and the message box, under the X server.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/drawing.h"
#include "platform/services.h"
#include "tests/host/host_support.h"

namespace {

// Takes the handle's pointer value, truncated to unsigned, as the number XProbe::Pixel is given
// for the window.
unsigned IdOf(HWND hWnd) { return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(hWnd)); }

using WindowLoopTest = HostWindowTest;

// Runs fn in a forked peer with its own connection, given the test window
// with the title; the peer's exit code is fn's result.
pid_t ForkPeerOf(const char16_t* pszTitle, const std::function<int(HWND)>& fn)
{
    // The lambda captures by copy, so the child holds its own copies of fn and the title pointer.
    // Exit code 2 means the child could not open its own window system. The platform is installed
    // before FindWindowW, because the lookup needs it.
    return ForkProgram([=] {
        std::string strError;
        std::unique_ptr<IWindowSystem> pWindows = CreateX11WindowSystem(&strError);
        if (!pWindows) return 2;
        PlatformServices services;
        services.pWindows = pWindows.get();
        InstallPlatform(services);
        // TavoHostTest is the class CreateTestWindow's windows are found under, as the creation
        // test checks.
        return fn(FindWindowW(u"TavoHostTest", pszTitle));
    });
}

TEST_F(WindowLoopTest, CreationMessageRunsInsideCreationAndMaySendToItself)
{
    // The nested send happens while the WM_CREATE handler is still running, so it is recorded
    // second, right after WM_CREATE and before CreateTestWindow returns.
    m_fnHandler = [](HWND hWnd, UINT uMsg, WPARAM, LPARAM) -> LRESULT {
        if (uMsg == WM_CREATE) {
            EXPECT_EQ(5, SendMessageW(hWnd, WM_USER + 5, 0, 0));
        }
        return uMsg == WM_USER + 5 ? 5 : 0;
    };
    HWND hWnd = CreateTestWindow(u"LoopCreate");
    ASSERT_NE(nullptr, hWnd);
    ASSERT_GE(m_received.size(), 2u);
    EXPECT_EQ(static_cast<UINT>(WM_CREATE), m_received[0].uMsg);
    EXPECT_EQ(static_cast<UINT>(WM_USER + 5), m_received[1].uMsg);
    EXPECT_EQ(hWnd, m_received[1].hWnd);
    EXPECT_TRUE(IsWindowVisible(hWnd));
    EXPECT_EQ(hWnd, FindWindowW(u"TavoHostTest", u"LoopCreate"));
}

TEST_F(WindowLoopTest, CreationFailsWhenTheProcedureRefuses)
{
    // Returning -1 from WM_CREATE makes creation return null. An unregistered class also gives
    // null.
    m_fnHandler = [](HWND, UINT uMsg, WPARAM, LPARAM) -> LRESULT { return uMsg == WM_CREATE ? -1 : 0; };
    EXPECT_EQ(nullptr, CreateTestWindow(u"LoopRefused"));
    EXPECT_EQ(nullptr, CreateWindowExW(0, u"NoSuchClass", u"x", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(WindowLoopTest, SendToTheOwnWindowRunsBeforeItReturnsReentrantly)
{
    m_fnHandler = [](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM) -> LRESULT {
        // Nested send: wParam 4 is sent on as 40, the inner call returns 40, and the outer call
        // adds 1 to give 41.
        if (uMsg == WM_USER + 1) return SendMessageW(hWnd, WM_USER + 2, wParam * 10, 0) + 1;
        if (uMsg == WM_USER + 2) return static_cast<LRESULT>(wParam);
        return 0;
    };
    HWND hWnd = CreateTestWindow(u"LoopSend");
    m_received.clear();
    EXPECT_EQ(41, SendMessageW(hWnd, WM_USER + 1, 4, 0));
    ASSERT_EQ(2u, m_received.size());
    // The outer send, made from the window's own thread, is recorded with the how tag "local".
    EXPECT_EQ("local", m_received[0].strHow);
    DWORD_PTR result = 0;
    // A success returns nonzero; the handler's value, 8, comes back through the out parameter.
    EXPECT_EQ(1, SendMessageTimeoutW(hWnd, WM_USER + 2, 8, 0, SMTO_NORMAL, 10, &result));
    EXPECT_EQ(8u, result);
}

TEST_F(WindowLoopTest, PostsKeepTheirOrderAndQuitComesAfterThem)
{
    HWND hWnd = CreateTestWindow(u"LoopPost", false);
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(PostMessageW(hWnd, WM_USER + 9, static_cast<WPARAM>(i), -i));
    // Quit is queued after all 50 posts, so GetMessageW hands them out first. It then returns 0
    // with the exit code 18 in wParam.
    PostQuitMessage(18);
    MSG msg{};
    std::vector<WPARAM> order;
    int nResult = 0;
    while ((nResult = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
        if (msg.message == WM_USER + 9) order.push_back(msg.wParam);
        DispatchMessageW(&msg);
    }
    EXPECT_EQ(0, nResult);
    EXPECT_EQ(18u, msg.wParam);
    ASSERT_EQ(50u, order.size());
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    // All 50 posts were dispatched, and each is recorded once.
    EXPECT_EQ(50u, Messages(WM_USER + 9).size());
}

TEST_F(WindowLoopTest, InvalidationsAddUpToOnePaintWhenTheQueueIsEmpty)
{
    RECT rcPaint{};
    int nErase = 0;
    m_fnHandler = [&](HWND hWnd, UINT uMsg, WPARAM, LPARAM) -> LRESULT {
        if (uMsg == WM_ERASEBKGND) ++nErase;
        if (uMsg != WM_PAINT) return 0;
        PAINTSTRUCT ps{};
        BeginPaint(hWnd, &ps);
        rcPaint = ps.rcPaint;
        EndPaint(hWnd, &ps);
        return 0;
    };
    HWND hWnd = CreateTestWindow(u"LoopPaint");
    // The first paint after creation is waited out and cleared, so only the paint caused below is
    // counted.
    ASSERT_TRUE(Pump([&] { return !Messages(WM_PAINT).empty(); }));
    m_received.clear();
    nErase = 0;

    // The paint rectangle is the union: left min(10,50,15)=10, top min(10,5,40)=5, right
    // max(20,60,25)=60, bottom max(20,30,45)=45.
    RECT a{10, 10, 20, 20}, b{50, 5, 60, 30}, c{15, 40, 25, 45};
    InvalidateRect(hWnd, &a, FALSE);
    InvalidateRect(hWnd, &b, FALSE);
    InvalidateRect(hWnd, &c, FALSE);
    PostMessageW(hWnd, WM_USER + 1, 0, 0);
    PostMessageW(hWnd, WM_USER + 2, 0, 0);
    ASSERT_TRUE(Pump([&] { return !Messages(WM_PAINT).empty(); }));
    // Pumping 200 ms more shows that the three invalidations did not bring a second paint.
    Pump([] { return false; }, 200);
    ASSERT_EQ(1u, Messages(WM_PAINT).size());
    // FALSE for erase on all three calls means no WM_ERASEBKGND is sent.
    EXPECT_EQ(0, nErase);
    // The posts come first: paint waits for an empty queue.
    std::vector<UINT> order;
    for (const auto& r : m_received)
        if (r.uMsg == WM_USER + 1 || r.uMsg == WM_USER + 2 || r.uMsg == WM_PAINT) order.push_back(r.uMsg);
    EXPECT_EQ((std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_PAINT}), order);
    EXPECT_EQ(10, rcPaint.left);
    EXPECT_EQ(5, rcPaint.top);
    EXPECT_EQ(60, rcPaint.right);
    EXPECT_EQ(45, rcPaint.bottom);

    m_received.clear();
    InvalidateRect(hWnd, &a, FALSE);
    // A null rectangle invalidates the whole client area and takes in a. TRUE brings exactly one
    // erase, and the paint rectangle reaches 200 by 100.
    InvalidateRect(hWnd, nullptr, TRUE);
    ASSERT_TRUE(Pump([&] { return !Messages(WM_PAINT).empty(); }));
    EXPECT_EQ(1, nErase);
    EXPECT_EQ(200, rcPaint.right);
    EXPECT_EQ(100, rcPaint.bottom);
}

TEST_F(WindowLoopTest, PaintedPixelsReachTheScreen)
{
    XProbe probe;
    m_fnHandler = [](HWND hWnd, UINT uMsg, WPARAM, LPARAM) -> LRESULT {
        if (uMsg != WM_PAINT) return 0;
        PAINTSTRUCT ps{};
        HDC hDC = BeginPaint(hWnd, &ps);
        HBRUSH hRed = CreateSolidBrush(RGB(255, 0, 0)), hBlue = CreateSolidBrush(RGB(0, 0, 255));
        RECT left{0, 0, 100, 100}, right{100, 0, 200, 100};
        FillRect(hDC, &left, hRed);
        FillRect(hDC, &right, hBlue);
        DeleteObject(hRed);
        DeleteObject(hBlue);
        EndPaint(hWnd, &ps);
        return 0;
    };
    HWND hWnd = CreateTestWindow(u"LoopPixels");
    SetForegroundWindow(hWnd);
    ASSERT_TRUE(Pump([&] { return !Messages(WM_PAINT).empty(); }));
    // Sync waits until the server has handled the drawing before pixels are read back.
    probe.Sync();
    EXPECT_EQ(0xFF0000u, probe.Pixel(IdOf(hWnd), 10, 10));
    EXPECT_EQ(0x0000FFu, probe.Pixel(IdOf(hWnd), 150, 90));
}

TEST_F(WindowLoopTest, TimersArriveByIdInDueOrder)
{
    HWND hWnd = CreateTestWindow(u"LoopTimers", false);
    // Timers 2 and 3 at 40 ms fire well before timer 1 at 150 ms. Killing 4 succeeds once and
    // fails the second time, since it is already gone.
    SetTimer(hWnd, 1, 150, nullptr);
    SetTimer(hWnd, 2, 40, nullptr);
    SetTimer(hWnd, 3, 40, nullptr);
    SetTimer(hWnd, 4, 40, nullptr);
    EXPECT_TRUE(KillTimer(hWnd, 4));
    EXPECT_FALSE(KillTimer(hWnd, 4));
    // The pump waits until timer 1 has fired at least once; by then 2 and 3 have had their turns.
    ASSERT_TRUE(Pump([&] {
        auto timers = Messages(WM_TIMER);
        return std::any_of(timers.begin(), timers.end(), [](const Received& r) { return r.wParam == 1; });
    }));
    auto timers = Messages(WM_TIMER);
    ASSERT_GE(timers.size(), 3u);
    // Equal intervals fire in the order they were set; the longer one later.
    EXPECT_EQ(2u, timers[0].wParam);
    EXPECT_EQ(3u, timers[1].wParam);
    EXPECT_EQ(1u, timers.back().wParam);
    for (const auto& r : timers) {
        EXPECT_EQ(hWnd, r.hWnd);
        EXPECT_NE(4u, r.wParam);
    }

    KillTimer(hWnd, 1);
    KillTimer(hWnd, 3);
    // Setting an id again replaces its timer rather than adding one.
    SetTimer(hWnd, 2, 30, nullptr);
    SetTimer(hWnd, 2, 30, nullptr);
    m_received.clear();
    // At a 30 ms interval, 100 ms gives about three ticks; the limit of 4 would fail if the
    // repeated SetTimer had added a second timer.
    Pump([] { return false; }, 100);
    auto again = Messages(WM_TIMER);
    EXPECT_FALSE(again.empty());
    EXPECT_LE(again.size(), 4u);
    for (const auto& r : again) EXPECT_EQ(2u, r.wParam);
}

TEST_F(WindowLoopTest, TouchArrivesAsButtonMessagesWithWindowCoordinates)
{
    XProbe probe;
    HWND hWnd = CreateTestWindow(u"LoopTouch");
    SetForegroundWindow(hWnd);
    ASSERT_TRUE(Pump([&] { return !Messages(WM_PAINT).empty(); }));
    // The click's coordinates come back unchanged in both button messages' lParam, low word x and
    // high word y.
    probe.Click(30, 40);
    ASSERT_TRUE(Pump([&] { return !Messages(WM_LBUTTONUP).empty(); }));
    ASSERT_EQ(1u, Messages(WM_LBUTTONDOWN).size());
    EXPECT_EQ(MAKELPARAM(30, 40), Messages(WM_LBUTTONDOWN)[0].lParam);
    EXPECT_EQ(MAKELPARAM(30, 40), Messages(WM_LBUTTONUP)[0].lParam);
}

TEST_F(WindowLoopTest, FocusIsGainedAndLost)
{
    HWND hFirst = CreateTestWindow(u"LoopFocus1");
    HWND hSecond = CreateTestWindow(u"LoopFocus2");
    SetForegroundWindow(hFirst);
    auto focused = [&](HWND hWnd, UINT uMsg) {
        return std::any_of(m_received.begin(), m_received.end(),
                           [&](const Received& r) { return r.hWnd == hWnd && r.uMsg == uMsg; });
    };
    // Focus arrives by message, so the loop is pumped until WM_SETFOCUS is recorded for the first
    // window.
    ASSERT_TRUE(Pump([&] { return focused(hFirst, WM_SETFOCUS); }));
    SetForegroundWindow(hSecond);
    // Moving the foreground must produce both the loss on the first window and the gain on the
    // second.
    ASSERT_TRUE(Pump([&] { return focused(hFirst, WM_KILLFOCUS) && focused(hSecond, WM_SETFOCUS); }));
}

TEST_F(WindowLoopTest, MessageBoxIsAnsweredByTouchWhileTheProcedureGoesOn)
{
    XProbe probe;
    // The box's origin centres it on 800 by 480. nButtonY is the middle of the button row,
    // measured up from the box's bottom edge.
    const int nBoxX = (800 - MESSAGE_BOX_WIDTH) / 2, nBoxY = (480 - MESSAGE_BOX_HEIGHT) / 2;
    const int nButtonY = nBoxY + MESSAGE_BOX_HEIGHT - MESSAGE_BOX_BUTTON_MARGIN - MESSAGE_BOX_BUTTON_HEIGHT / 2;
    struct Case {
        UINT uType;
        int nClickX;
        int nAnswer;
    } cases[] = {
        // Yes and No side by side, centred; OK alone in the centre.
        {MB_YESNO | MB_ICONQUESTION, nBoxX + MESSAGE_BOX_WIDTH / 2 + MESSAGE_BOX_BUTTON_GAP / 2 + 10, IDNO},
        {MB_YESNO | MB_ICONQUESTION, nBoxX + MESSAGE_BOX_WIDTH / 2 - MESSAGE_BOX_BUTTON_GAP / 2 - 10, IDYES},
        {MB_OK | MB_ICONEXCLAMATION, nBoxX + MESSAGE_BOX_WIDTH / 2, IDOK},
    };
    HWND hWnd = CreateTestWindow(u"LoopBoxOwner", true, 100, 100);
    for (const auto& c : cases) {
        int nTicks = 0;
        bool bBoxFound = false;
        // The handler is rebuilt for each case and captures c and the counters by reference. Timer
        // 7 keeps ticking inside MessageBoxW's own loop. Tick 2 checks that the box exists and
        // taps the owner, and tick 3 taps the button. Other messages go to DefWindowProcW.
        m_fnHandler = [&](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (uMsg != WM_TIMER || wParam != 7) return DefWindowProcW(hWnd, uMsg, wParam, lParam);
            if (++nTicks == 2) {
                bBoxFound = FindWindowW(u"TavoMessageBox", u"오류") != nullptr;
                // A touch on the owner is not taken while the box is up.
                probe.Click(10, 10);
            }
            if (nTicks == 3) probe.Click(c.nClickX, nButtonY);
            return 0;
        };
        m_received.clear();
        SetTimer(hWnd, 7, 30, nullptr);
        EXPECT_EQ(c.nAnswer, MessageBoxW(hWnd, u"시스템 설정 파일을 찾을 수 없습니다.", u"오류", c.uType));
        KillTimer(hWnd, 7);
        EXPECT_GE(nTicks, 3);
        EXPECT_TRUE(bBoxFound);
        // The tap on the owner at tick 2 must not have reached the owner's procedure.
        EXPECT_TRUE(Messages(WM_LBUTTONDOWN).empty());
        // Once MessageBoxW returns, no box window remains.
        EXPECT_EQ(nullptr, FindWindowW(u"TavoMessageBox", nullptr));
    }
}

// Posts pile up past the loop's high water mark while each takes a while and
// a round trip, as the launcher's commands do; a send that came behind them
// must still be answered within the sender's time-out, not wait for them.
TEST_F(WindowLoopTest, ASendBehindAPileOfPostsIsAnsweredBeforeThePosts)
{
    // 16000 posts at 300 µs each take at least 4.8 s, well past the 1500 ms time-out, so the send
    // can only succeed if it is answered ahead of the posts.
    constexpr WPARAM POSTS = 16000;
    constexpr UINT SEND_TIMEOUT_MS = 1500;
    ASSERT_NE(nullptr, CreateTestWindow(u"LoopPile", false));
    m_fnHandler = [](HWND, UINT uMsg, WPARAM, LPARAM) -> LRESULT {
        if (uMsg == WM_USER + 1) {
            // The lookup stands for a round trip to the server on every post.
            FindWindowW(u"NoSuchClass", nullptr);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return uMsg == WM_USER + 2 ? 42 : 0;
    };
    const pid_t pid = ForkPeerOf(u"LoopPile", [](HWND hTarget) {
        for (WPARAM i = 0; i < POSTS; ++i) PostMessageW(hTarget, WM_USER + 1, i, 0);
        DWORD_PTR result = 0;
        const bool bAnswered =
            SendMessageTimeoutW(hTarget, WM_USER + 2, 0, 0, SMTO_NORMAL, SEND_TIMEOUT_MS, &result) != 0;
        // The peer exits 0 only when the send was answered and returned 42.
        return bAnswered && result == 42 ? 0 : 1;
    });
    int nExit = -1;
    // WaitProgram with 0 gives a negative value while the peer still runs, so the pump keeps
    // dispatching for up to 30 s until the peer exits.
    Pump([&] { return (nExit = WaitProgram(pid, 0)) >= 0; }, 30000);
    EXPECT_EQ(0, nExit) << "the send timed out behind the posts";
    // When the peer finished, fewer than all the posts had been handled, so the send overtook
    // them.
    EXPECT_LT(Messages(WM_USER + 1).size(), POSTS) << "the posts were all handled first";
}

// While its box waits for a tap the launcher's own loop stands still; the
// box's loop keeps the service manager's watchdog fed, or a box left open on a
// terminal would get the launcher killed as hung.
TEST_F(WindowLoopTest, MessageBoxKeepsTheWatchdogFed)
{
    // A path per process id keeps parallel runs apart; any leftover socket is removed before
    // binding.
    const std::string strSocket = "/tmp/tavo-loop-notify-" + std::to_string(getpid());
    ::unlink(strSocket.c_str());
    // Non-blocking mode lets the drain loop below end when recv finds no more datagrams.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most sizeof(sun_path) - 1 bytes are copied, so the zero-initialised last byte ends the
    // path.
    strSocket.copy(address.sun_path, sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::setenv("NOTIFY_SOCKET", strSocket.c_str(), 1);
    // 40 ms: a ping is due every 10 ms, so each timer tick in the box brings one.
    ::setenv("WATCHDOG_USEC", "40000", 1);

    XProbe probe;
    // 400 is the horizontal centre used for OK. nOkY works out to the same row as the earlier
    // test's nButtonY: (480 - H)/2 + H = (480 + H)/2.
    const int nOkX = 400,
              nOkY = (480 + MESSAGE_BOX_HEIGHT) / 2 - MESSAGE_BOX_BUTTON_MARGIN - MESSAGE_BOX_BUTTON_HEIGHT / 2;
    HWND hWnd = CreateTestWindow(u"LoopBoxWatchdog", true, 100, 100);
    int nTicks = 0;
    m_fnHandler = [&](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (uMsg != WM_TIMER || wParam != 8) return DefWindowProcW(hWnd, uMsg, wParam, lParam);
        // The tap comes on tick 6, about 180 ms into the box, and the test expects at least 4
        // pings.
        if (++nTicks == 6) probe.Click(nOkX, nOkY);
        return 0;
    };
    SetTimer(hWnd, 8, 30, nullptr);
    EXPECT_EQ(IDOK, MessageBoxW(hWnd, u"Quit?", u"Launcher", MB_OK));
    KillTimer(hWnd, 8);
    ::unsetenv("WATCHDOG_USEC");
    ::unsetenv("NOTIFY_SOCKET");

    int nPings = 0;
    char buffer[64];
    // The queued datagrams are drained, and only an exact WATCHDOG=1 payload is counted.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0;) {
        if (std::string(buffer, static_cast<size_t>(n)) == "WATCHDOG=1") ++nPings;
    }
    ::close(fd);
    ::unlink(strSocket.c_str());
    EXPECT_GE(nTicks, 6);
    EXPECT_GE(nPings, 4) << "the box's loop did not ping the watchdog";
}

} // namespace

// A peer floods the window with posts; a touch that comes in the middle is
// handled before the rest of them, and what it changed is painted while the
// posts still wait, so a flood cannot freeze the screen under the finger.
TEST_F(WindowLoopTest, ATouchAndItsPaintGoBeforeAPileOfPosts)
{
    // 4000 posts at 300 µs each take at least 1.2 s. The tap is made from inside the handler of
    // post 200, while most of the pile is still queued.
    constexpr WPARAM POSTS = 4000;
    constexpr WPARAM CLICK_AT = 200;
    XProbe probe;
    const HWND hWnd = CreateTestWindow(u"LoopTouchPile");
    SetForegroundWindow(hWnd);
    ASSERT_TRUE(Pump([&] { return !Messages(WM_PAINT).empty(); }));
    m_received.clear();
    m_fnHandler = [&](HWND hTarget, UINT uMsg, WPARAM wParam, LPARAM) -> LRESULT {
        if (uMsg == WM_USER + 1) {
            if (wParam == CLICK_AT) probe.Click(30, 40);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        // The button-down invalidates the whole window, so a paint is due as a result of the
        // touch.
        if (uMsg == WM_LBUTTONDOWN) InvalidateRect(hTarget, nullptr, FALSE);
        if (uMsg == WM_PAINT) {
            PAINTSTRUCT ps{};
            BeginPaint(hTarget, &ps);
            EndPaint(hTarget, &ps);
        }
        return 0;
    };
    const pid_t pid = ForkPeerOf(u"LoopTouchPile", [](HWND hTarget) {
        for (WPARAM i = 0; i < POSTS; ++i) PostMessageW(hTarget, WM_USER + 1, i, 0);
        return 0;
    });
    // All posts must finally be handled; the 30 s limit covers the slow handler.
    ASSERT_TRUE(Pump([&] { return Messages(WM_USER + 1).size() == POSTS; }, 30000));
    EXPECT_EQ(0, WaitProgram(pid));

    size_t nPostsBeforeTouch = 0, nPostsBeforePaint = 0;
    bool bTouched = false, bPainted = false;
    for (const auto& r : m_received) {
        if (r.uMsg == WM_LBUTTONDOWN) bTouched = true;
        // Only a paint after the touch counts, which excludes any earlier paint.
        if (r.uMsg == WM_PAINT && bTouched) bPainted = true;
        if (r.uMsg != WM_USER + 1) continue;
        if (!bTouched) ++nPostsBeforeTouch;
        if (!bPainted) ++nPostsBeforePaint;
    }
    ASSERT_TRUE(bPainted) << "the touch was not painted";
    // Each count must stay under half the pile, 2000 posts, for the touch and its paint to count
    // as going ahead of the posts.
    EXPECT_LT(nPostsBeforeTouch, POSTS / 2) << "the touch waited behind the posts";
    EXPECT_LT(nPostsBeforePaint, POSTS / 2) << "the paint waited behind the posts";
}
