// The X11 windows family as one class, split over x11_windows.cpp (windows,
// loop, timers), x11_peers.cpp (other programs' windows and the peer protocol),
// x11_paint.cpp (backing surfaces copied to X) and x11_message_box.cpp.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/host/x11_connection.h"
#include "platform/host/x11_window_system.h"

using SteadyTime = std::chrono::steady_clock::time_point;

// Registered under its name with ASCII letters lowercased, so lookups ignore case; strName keeps
// the spelling given and becomes the class part of WM_CLASS, while the procedure and brush are
// copied into each window made from it.
struct X11WindowClass {
    std::u16string strName;
    WNDPROC pfnProc = nullptr;
    HBRUSH hbrBackground = nullptr;
};

struct X11Window {
    xcb_window_t id = 0;
    WNDPROC pfnProc = nullptr;
    HBRUSH hbrBackground = nullptr;
    int nWidth = 0;
    int nHeight = 0;
    // ShowWindow sets this at once; map and unmap notifications from the server then correct it.
    // Paint is handed out only while it holds.
    bool bVisible = false;
    // WM_PAINT comes from NextPaint or UpdateWindow only while this and bVisible are both true.
    bool bHasUpdate = false;
    bool bErase = false;
    RECT rcUpdate{};
    // Backing surface of the window's size, made in CreateWindowEx and deleted in DestroyOwnWindow
    // or the destructor; an expose is answered by copying from it.
    HDC hSurface = nullptr;
    bool bModalBox = false;
    // Focus messages are queued only when this changes, so repeated focus events yield one
    // WM_SETFOCUS or WM_KILLFOCUS.
    bool bFocused = false;
};

// Identified by the pair of hWnd and nId; hWnd is null for a timer without a window. uElapse is at
// least 10 ms. nOrder, renewed by every SetTimer, breaks ties among timers due at the same
// instant, so a timer just reset goes after the others.
struct X11Timer {
    HWND hWnd;
    UINT_PTR nId;
    UINT uElapse;
    SteadyTime due;
    uint64_t nOrder;
};

struct X11Painter;

// The X id is the handle value itself, so ToXid(ToHwnd(w)) gives w back.
inline HWND ToHwnd(xcb_window_t window) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window)); }
// Handles of other programs travel as 32-bit X window ids.
inline xcb_window_t ToXid(HWND hWnd) { return static_cast<xcb_window_t>(reinterpret_cast<std::uintptr_t>(hWnd)); }
// A 32-bit lParam from the wire, sign-extended as the sender meant it.
inline LPARAM WireToLParam(uint32_t n) { return static_cast<LPARAM>(static_cast<int32_t>(n)); }

// Reported through SetLastError by RegisterClass and CreateWindowEx.
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;

class X11WindowSystem : public IWindowSystem {
public:
    explicit X11WindowSystem(std::unique_ptr<X11Connection> pConnection);
    ~X11WindowSystem() override;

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

private:
    enum class SendStatus { Answered, TimedOut, Vanished, Refused };
    // What another program tried that this layer refused; each kind is logged
    // on the debug channel at most once a while.
    enum class Refusal {
        Malformed,
        CopyDataOutsideItsPath,
        AddressFromElsewhere,
        ForeignProperty,
        RecordTooLarge,
        ShortRecord,
        ForgedReply,
        SyntheticStructure,
        QueueFull,
        Count
    };
    // One per Refusal kind, stored in m_refusals at the kind's value; Count sizes that array.
    struct RefusalNote {
        SteadyTime last{};
        unsigned nSuppressed = 0;
        bool bLogged = false;
    };

    // x11_windows.cpp
    void LastRoundTrip();
    // Null for any handle not in m_windows, HWND_BROADCAST and other programs' windows included;
    // callers take the local or the X path on this.
    X11Window* Own(HWND hWnd);
    // Saves and restores the message origin around the call, so a nested call reports its own
    // origin and the outer one gets its own back afterwards.
    LRESULT CallProc(X11Window* pWindow, UINT uMsg, WPARAM wParam, LPARAM lParam, const char* pszHow);
    xcb_window_t CreateXWindow(const std::u16string& strClass, const std::u16string& strTitle, int x, int y, int nWidth,
                               int nHeight, bool bDialog);
    // WM_DESTROY runs first, and the procedure may destroy the window itself, so the id is looked
    // up again before timers, surface, entry and X window go.
    void DestroyOwnWindow(X11Window* pWindow);
    struct Queued {
        MSG msg;
        const char* pszHow;
    };
    bool NextQueued(std::deque<Queued>& queue, MSG* pMsg);
    // Clears the touch flag on every call. True only while posts wait, and then at once after a
    // touch or once 50 ms have passed since the later of the backlog start and the last turn:
    // waiting since 0 ms, last turn at 30 ms, due at 80 ms.
    bool ScreenTurnDue();
    bool NextPaintOrTimer(MSG* pMsg);
    bool NextPaint(MSG* pMsg);
    bool NextTimer(MSG* pMsg);
    // Flushes first so pending requests reach the server before sleeping; an interrupted poll
    // counts as a wake-up, not an error.
    int WaitForInput(int nTimeoutMs);
    // False when it stopped at its bound with events still waiting.
    bool PumpEvents();
    void HandleEvent(xcb_generic_event_t* pEvent);
    void QueueInput(xcb_window_t window, UINT uMsg, WPARAM wParam, LPARAM lParam);
    // Input goes to m_input, everything else to m_queue; the backlog time is taken only when
    // m_queue was empty, and either queue reaching 256 entries arms the memory trim.
    void Enqueue(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, const char* pszHow, bool bInput = false);
    // SteadyTime::max() when no timer exists, which makes GetMessage wait without a time-out.
    SteadyTime NextTimerDue() const;

    // x11_peers.cpp
    void HandleClientMessage(const xcb_client_message_event_t* pEvent);
    void HandleIncomingSend(const xcb_client_message_event_t* pEvent, bool bCopyData, bool bNotify);
    void HandleReply(const xcb_client_message_event_t* pEvent);
    LRESULT ReceiveCopyData(X11Window* pWindow, const xcb_client_message_event_t* pEvent, bool* pHandled);
    bool IsCopyDataProperty(xcb_atom_t property);
    bool TakeForeign(const char* pszHow, xcb_window_t sender, UINT uMsg, WPARAM* pwParam, LPARAM* plParam);
    void Refuse(Refusal kind, xcb_window_t sender, const std::string& strDetail);
    uint32_t NewSerial();
    void SendReply(xcb_window_t target, uint32_t nSerial, uint32_t nResult, uint32_t nStatus, xcb_window_t from);
    xcb_window_t MessageWindow();
    bool WatchWindow(xcb_window_t window);
    bool SendEvent(xcb_window_t target, xcb_atom_t type, const uint32_t data[5], bool bChecked);
    SendStatus SendToPeer(xcb_window_t target, UINT uMsg, WPARAM wParam, LPARAM lParam, unsigned nTimeoutMs,
                          LRESULT* pResult);
    SendStatus WaitForReply(uint32_t nSerial, xcb_window_t target, unsigned nTimeoutMs, LRESULT* pResult);
    bool HandleWhileWaiting(XEvent pEvent);
    bool PutCopyData(xcb_atom_t property, const COPYDATASTRUCT& data);
    bool IsPeerWindow(xcb_window_t window);
    void BroadcastPost(UINT uMsg, WPARAM wParam, LPARAM lParam);

    // x11_paint.cpp
    void CopyToScreen(X11Window* pWindow, const RECT& rc);
    void AddUpdate(X11Window* pWindow, const RECT& rc, bool bErase);

    std::unique_ptr<X11Connection> m_pX;
    std::unique_ptr<X11Painter> m_pPainter;
    std::map<std::u16string, X11WindowClass> m_classes;
    std::map<xcb_window_t, std::unique_ptr<X11Window>> m_windows;
    std::deque<Queued> m_queue; // posted messages
    std::deque<Queued> m_input; // touches, keys and focus, from the server
    SteadyTime m_backlogSince{};   // when the posted messages began to wait
    SteadyTime m_lastScreenTurn{}; // when painting and timers last had a turn
    bool m_bScreenNext = false;    // a touch was handed out: paint before posts
    // DispatchMessage uses m_pszLastHow only when the message matches this one in every field; any
    // other message dispatches as local.
    MSG m_lastMsg{};
    const char* m_pszLastHow = "local";
    // When the connection breaks, GetMessage returns -1 once, then WM_QUIT with wParam 1 on every
    // later call.
    bool m_bLostReported = false;
    bool m_bTrimDue = false;
    // Handled before any newly read event at the start of each PumpEvents.
    std::deque<XEvent> m_deferred;
    std::vector<X11Timer> m_timers;
    uint64_t m_nTimerOrder = 0;
    // Looked at only once the posted queue is empty, so messages posted earlier are delivered
    // before the quit.
    bool m_bQuit = false;
    int m_nQuitCode = 0;
    bool m_bLost = false;

    xcb_window_t m_wndMessage = 0;
    std::map<uint32_t, xcb_window_t> m_pending;                  // serial -> the window asked
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> m_replies; // serial -> (result, status)
    // A server DestroyNotify for a watched window moves it from here into m_vanished.
    std::set<xcb_window_t> m_watched;
    std::set<xcb_window_t> m_vanished;
    int m_nSendDepth = 0;
    std::map<std::u16string, UINT> m_registered;
    std::map<xcb_atom_t, bool> m_copyDataNames; // property atom -> of the copied-data pattern
    RefusalNote m_refusals[static_cast<int>(Refusal::Count)];
    // While set, touches on the launcher's other windows are dropped and keys are queued only for
    // this window.
    xcb_window_t m_wndModal = 0;
    friend struct X11MessageBox;
};
