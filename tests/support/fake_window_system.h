// The in-memory window system: the launcher's own windows with their real
// window procedure, scripted peer windows of other programs, the message
// queue, timers on the test clock, paint over a backing surface and modal
// message boxes.
//
// Rules the tests can rely on:
// - A send to an own window runs its procedure before it returns (re-entrant);
//   posts are queued in order and dispatched by PumpMessages, AdvanceTime or a
//   real GetMessageW/DispatchMessageW loop.
// - WM_PAINT is generated only when no posted message is waiting, for a
//   visible window with an update region; invalidations coalesce into one
//   rectangle and remember the erase flag.
// - WM_QUIT (PostQuitMessage) is reached after the posted messages; from then
//   on PumpMessages paints nothing and AdvanceTime fires no timer, as the
//   program's loop would have ended.
// - Timers expire only when the test clock moves (AdvanceTime), in due order,
//   each re-armed by its period; a timer found overdue (after Sleep or a send
//   time-out moved the clock) fires once.
// - GetMessageW on an empty queue moves the clock to the next timer only when
//   that timer is due within the idle horizon (SetIdleHorizon); otherwise it
//   returns 0 with WM_QUIT and kIdleExitCode, counted by IdleExits(), so a real
//   message loop ends instead of hanging the test.
// - Peers: posts and notifies are recorded at once and handed to the peer's
//   handler when the queue is pumped; sends are answered at once by the
//   handler or the fixed answer. A hung peer answers nothing: a send with a
//   time-out fails after the time-out (the clock moves by it, last error 1460);
//   a plain send fails after the cross-program bound kPeerSendBound. A vanished
//   window is never found again and every call on it fails with 1400.
// - Another program sees only 32-bit wParam and lParam values.
// - Window classes, titles and registered message names compare exactly.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_system.h"
#include "tests/support/fake_clock.h"
#include "tests/support/window_events.h"

class FakeWindowSystem;

// One top-level window: an own window (with a window procedure in this
// process) or a peer window of another program.
class FakeWindow {
public:
    using Handler = std::function<LRESULT(const WindowEvent&)>;

    HWND Handle() const { return m_hWnd; }
    const std::u16string& ClassName() const { return m_strClass; }
    const std::u16string& Title() const { return m_strTitle; }
    bool IsOwn() const { return m_pfnProc != nullptr; }
    bool IsAlive() const { return m_bAlive; }
    bool IsVisible() const { return m_bAlive && m_bVisible; }

    // Everything that reached the window or was done to it, in order.
    const std::vector<WindowEvent>& Events() const { return m_events; }
    // Only the messages (no show or foreground events).
    std::vector<WindowEvent> Messages() const;
    std::vector<WindowEvent> MessagesOf(UINT uMsg) const;
    int Count(UINT uMsg) const;
    // The show commands given to the window, in order.
    std::vector<int> ShowCommands() const;
    int ForegroundCount() const;
    void ClearEvents() { m_events.clear(); }
    // The messages passed on to DefWindowProcW.
    const std::vector<WindowEvent>& DefaultHandled() const { return m_defaults; }

    // Peer scripting: the result of sends (default 0), or a handler that sees
    // every message the peer handles (sends at once, posts when pumped) and
    // gives the result of sends.
    void AnswerWith(LRESULT lResult) { m_lAnswer = lResult; }
    void SetHandler(Handler handler) { m_handler = std::move(handler); }
    void SetHung(bool bHung) { m_bHung = bHung; }
    bool IsHung() const { return m_bHung; }
    // The program closes the window: it is never found again.
    void Vanish();

    // Painting of an own window.
    const std::vector<PaintRecord>& Paints() const { return m_paints; }
    // Every InvalidateRect call: the rectangle (clipped) and the erase flag.
    const std::vector<PaintRecord>& Invalidations() const { return m_invalidations; }
    bool NeedsPaint() const { return m_bInvalid; }
    const RECT& UpdateRect() const { return m_rcUpdate; }
    bool UpdateErase() const { return m_bErase; }
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }

private:
    friend class FakeWindowSystem;

    FakeWindowSystem* m_pSystem = nullptr;
    HWND m_hWnd = nullptr;
    std::u16string m_strClass;
    std::u16string m_strTitle;
    WNDPROC m_pfnProc = nullptr;
    bool m_bAlive = true;
    bool m_bVisible = false;
    int m_nWidth = 0;
    int m_nHeight = 0;

    std::vector<WindowEvent> m_events;
    std::vector<WindowEvent> m_defaults;

    LRESULT m_lAnswer = 0;
    Handler m_handler;
    bool m_bHung = false;

    bool m_bInvalid = false;
    bool m_bErase = false;
    RECT m_rcUpdate{};
    int m_nBeginPaints = 0;
    HDC m_hSurface = nullptr;
    std::vector<PaintRecord> m_paints;
    std::vector<PaintRecord> m_invalidations;
};

class FakeWindowSystem : public IWindowSystem {
public:
    // The exit code of the quit message that an idle GetMessageW makes up.
    static constexpr int kIdleExitCode = 0x7E57;
    // How long a plain send to another program waits for a hung receiver.
    static constexpr UINT kPeerSendBound = 5000;
    // More deliveries than this without the clock moving is a message storm.
    static constexpr int kStormLimit = 100000;

    explicit FakeWindowSystem(FakeClock& clock);
    ~FakeWindowSystem() override;

    // IWindowSystem
    ATOM RegisterClass(const WNDCLASSW& wc) override;
    HWND CreateWindowEx(DWORD dwExStyle, const WCHAR* pszClass, const WCHAR* pszTitle, DWORD dwStyle, int x, int y,
                        int nWidth, int nHeight, HWND hParent, HINSTANCE hInstance, void* pParam) override;
    BOOL ShowWindow(HWND hWnd, int nCmdShow) override;
    BOOL UpdateWindow(HWND hWnd) override;
    BOOL IsWindow(HWND hWnd) override;
    BOOL IsWindowVisible(HWND hWnd) override;
    BOOL SetForegroundWindow(HWND hWnd) override;
    LRESULT DefWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    int GetMessage(MSG* pMsg) override;
    LRESULT DispatchMessage(const MSG& msg) override;
    void PostQuitMessage(int nExitCode) override;
    LRESULT SendMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    BOOL PostMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    BOOL SendNotifyMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    LRESULT SendMessageTimeout(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, UINT fuFlags, UINT uTimeout,
                               DWORD_PTR* pResult) override;
    UINT RegisterWindowMessage(const WCHAR* pszName) override;
    HWND FindWindow(const WCHAR* pszClass, const WCHAR* pszTitle) override;
    UINT_PTR SetTimer(HWND hWnd, UINT_PTR nId, UINT uElapse) override;
    BOOL KillTimer(HWND hWnd, UINT_PTR nId) override;
    BOOL InvalidateRect(HWND hWnd, const RECT* pRect, BOOL bErase) override;
    HDC BeginPaint(HWND hWnd, PAINTSTRUCT* pPaint) override;
    BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* pPaint) override;
    HDC GetDC(HWND hWnd) override;
    int ReleaseDC(HWND hWnd, HDC hDC) override;
    int MessageBox(HWND hOwner, const WCHAR* pszText, const WCHAR* pszCaption, UINT uType) override;

    // Windows. A null class or title makes a window without one.
    FakeWindow& AddPeer(const WCHAR* pszClass, const WCHAR* pszTitle);
    // Any window ever made, a vanished one too; null for an unknown handle.
    FakeWindow* Window(HWND hWnd);
    // The first own window still alive (the launcher's), or null.
    HWND MainWindow() const;
    // Destroys an own window (WM_DESTROY is sent) or makes a peer vanish.
    bool DestroyWindow(HWND hWnd);
    // Moves the foreground as another program would, with the focus messages
    // but without recording a SetForegroundWindow call.
    void MoveForeground(HWND hWnd);
    HWND Foreground() const { return m_hForeground; }

    // Copied data from another program to a window; the receiver gets its own copy.
    LRESULT SendCopyData(HWND hWnd, ULONG_PTR dwData, const std::string& bytes);

    // The message loop as the test drives it.
    void PumpMessages();
    void AdvanceTime(DWORD dwMilliseconds);
    size_t PendingPosts() const { return m_queue.size(); }
    bool IsQuitPosted() const { return m_bQuit; }
    int QuitCode() const { return m_nQuitCode; }
    void ClearQuit() { m_bQuit = false; }
    void SetIdleHorizon(DWORD dwMilliseconds);
    int IdleExits() const { return m_nIdleExits; }

    // Timers.
    bool IsTimerArmed(HWND hWnd, UINT_PTR nId) const;
    // Milliseconds until the timer is due, if armed.
    std::optional<std::uint64_t> TimerRemaining(HWND hWnd, UINT_PTR nId) const;
    std::optional<UINT> TimerPeriod(HWND hWnd, UINT_PTR nId) const;

    // The backing surface of an own window, for GetSurfacePixel.
    HDC SurfaceDC(HWND hWnd);

    // Message boxes: a fixed answer, or a handler that runs while the box is
    // open and may post or send; a handler's 0 falls back to the fixed or
    // default answer.
    const std::vector<MessageBoxRecord>& MessageBoxes() const { return m_boxes; }
    void SetMessageBoxAnswer(int nAnswer) { m_nBoxAnswer = nAnswer; }
    void SetMessageBoxHandler(std::function<int(const MessageBoxRecord&)> handler)
    {
        m_boxHandler = std::move(handler);
    }
    bool IsMessageBoxOpen() const { return m_nOpenBoxes > 0; }

    // The result of DefWindowProcW for messages it has no own handling for.
    void SetDefaultResult(LRESULT lResult) { m_lDefaultResult = lResult; }

private:
    // A posted message of an own window, or a message another program will
    // handle when the queue is pumped.
    struct Queued {
        HWND hWnd = nullptr;
        UINT uMsg = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        DWORD dwTime = 0;
        bool bPeerWork = false;
        WindowEvent event;
    };

    struct Timer {
        HWND hWnd;
        UINT_PTR nId;
        UINT uPeriod;
        std::uint64_t qwDue;
        long nSeq;
    };

    FakeWindow* Live(HWND hWnd);
    FakeWindow& NewWindow(const WCHAR* pszClass, const WCHAR* pszTitle);
    WindowEvent& Record(FakeWindow& window, Delivery how, UINT uMsg, WPARAM wParam, LPARAM lParam);
    LRESULT Deliver(FakeWindow& window, Delivery how, UINT uMsg, WPARAM wParam, LPARAM lParam);
    LRESULT ReachPeer(FakeWindow& peer, Delivery how, UINT uMsg, WPARAM wParam, LPARAM lParam, bool* pAnswered);
    LRESULT RunPeerHandler(FakeWindow& peer, const WindowEvent& event);
    void ChangeFocus(HWND hWnd);
    void Storm();

    // Queue and loop.
    bool CountDelivery();
    bool DispatchNext();
    Timer* NextTimer();
    void FireTimer(Timer& timer);
    Timer* OverdueTimer();
    LRESULT DeliverPaint(FakeWindow& window);
    FakeWindow* WindowToPaint();
    void Invalidate(FakeWindow& window, const RECT* pRect, bool bErase);
    void Validate(FakeWindow& window);

    FakeClock& m_clock;
    std::vector<std::unique_ptr<FakeWindow>> m_windows;
    std::map<std::u16string, WNDPROC> m_classes;
    std::map<std::u16string, UINT> m_registered;
    UINT m_nNextRegistered = REGISTERED_MESSAGE_FIRST;
    HWND m_hForeground = nullptr;
    long m_nSeq = 0;

    std::deque<Queued> m_queue;
    bool m_bQuit = false;
    int m_nQuitCode = 0;
    std::uint64_t m_qwIdleHorizon = 0;
    int m_nIdleExits = 0;
    int m_nDeliveries = 0;
    std::uint64_t m_qwStormClock = 0;
    bool m_bStormed = false;
    // What the last GetMessage handed out, so DispatchMessage knows how it came.
    std::optional<MSG> m_lastRetrieved;
    Delivery m_lastHow = Delivery::Post;

    std::vector<Timer> m_timers;
    long m_nTimerSeq = 0;

    std::vector<MessageBoxRecord> m_boxes;
    int m_nBoxAnswer = 0;
    std::function<int(const MessageBoxRecord&)> m_boxHandler;
    int m_nOpenBoxes = 0;
    LRESULT m_lDefaultResult = 0;
};
