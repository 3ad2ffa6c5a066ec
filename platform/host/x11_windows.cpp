#include "platform/host/x11_windows.h"

#include <malloc.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/drawing.h"
#include "platform/host/x11_painter.h"
#include "platform/kernel_object.h"
#include "platform/text.h"

namespace {

const char* g_pszHow = "local";

// Timers shorter than this would only spin the loop.
constexpr UINT TIMER_MINIMUM_MS = 10;

// The loop reads at most this many events before it hands out a message, so
// timers, paint and posted messages keep coming under a flood of sends.
constexpr int PUMP_PASS_EVENTS = 256;
// While this many posted messages wait, no more events are read from the
// server: the rest stay there, in order, until the program catches up.
// Events the connection has already read are taken all the same (a round
// trip reads everything that came before its reply): a send among them is
// answered at once instead of timing out behind posts it may overtake.
constexpr size_t QUEUE_HIGH_WATER = 10000;
// While posted messages keep coming, painting and timers, which otherwise
// wait for an empty queue, still get a turn this often: a flood of posts
// must not freeze the screen or the clock.
constexpr auto SCREEN_TURN = std::chrono::milliseconds(50);
// A backlog this long marks a flood: the first idle moment after it hands
// the freed memory back to the system.
constexpr size_t TRIM_AFTER_BACKLOG = 256;
// How long a program that ends waits for the server to take its last requests:
// a round trip takes well under a millisecond unless a flood stands in the way.
constexpr int LAST_ROUND_TRIP_MS = 250;

std::u16string FoldName(const WCHAR* psz)
{
    std::u16string str = psz ? psz : u"";
    for (auto& ch : str)
        if (ch >= u'A' && ch <= u'Z') ch = static_cast<WCHAR>(ch - u'A' + u'a');
    return str;
}

bool IsAscii(const std::string& str)
{
    return std::all_of(str.begin(), str.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
}

DWORD TickOf(SteadyTime t)
{
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

bool IsStructureEvent(uint8_t nType)
{
    switch (nType) {
    case XCB_DESTROY_NOTIFY:
    case XCB_UNMAP_NOTIFY:
    case XCB_MAP_NOTIFY:
    case XCB_REPARENT_NOTIFY:
    case XCB_CONFIGURE_NOTIFY:
    case XCB_GRAVITY_NOTIFY:
    case XCB_CIRCULATE_NOTIFY:
        return true;
    default:
        return false;
    }
}

} // namespace

const char* CurrentMessageHow() { return g_pszHow; }

std::unique_ptr<IWindowSystem> CreateX11WindowSystem(std::string* pError)
{
    auto pConnection = X11Connection::Open(pError);
    if (!pConnection) return nullptr;
    return std::make_unique<X11WindowSystem>(std::move(pConnection));
}

X11WindowSystem::X11WindowSystem(std::unique_ptr<X11Connection> pConnection)
    : m_pX(std::move(pConnection)), m_pPainter(std::make_unique<X11Painter>(*m_pX))
{
}

X11WindowSystem::~X11WindowSystem()
{
    // A round trip before leaving: requests still unread by the server when
    // the connection closes may be dropped, and a post must not be lost
    // because its sender ended at once.
    if (!m_pX->Broken()) LastRoundTrip();
    for (auto& [id, pWindow] : m_windows)
        if (pWindow->hSurface) DeleteDC(pWindow->hSurface);
}

void X11WindowSystem::LastRoundTrip()
{
    xcb_connection_t* c = m_pX->Conn();
    unsigned int nSequence = xcb_get_input_focus(c).sequence;
    xcb_flush(c);
    // Events that arrive meanwhile are dropped as they are read: a plain wait
    // for the reply would first take in everything a flood queued for this
    // program. The wait is bounded like any other.
    SteadyTime deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LAST_ROUND_TRIP_MS);
    for (;;) {
        for (int n = 0; n < PUMP_PASS_EVENTS; ++n) {
            XEvent pEvent{xcb_poll_for_event(c)};
            if (!pEvent) break;
        }
        void* pReply = nullptr;
        xcb_generic_error_t* pError = nullptr;
        if (xcb_poll_for_reply(c, nSequence, &pReply, &pError)) {
            free(pReply);
            free(pError);
            return;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || m_pX->Broken()) return;
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left.count()));
    }
}

X11Window* X11WindowSystem::Own(HWND hWnd)
{
    auto it = m_windows.find(ToXid(hWnd));
    return it == m_windows.end() ? nullptr : it->second.get();
}

LRESULT X11WindowSystem::CallProc(X11Window* pWindow, UINT uMsg, WPARAM wParam, LPARAM lParam, const char* pszHow)
{
    HWND hWnd = ToHwnd(pWindow->id);
    WNDPROC pfnProc = pWindow->pfnProc;
    const char* pszOuter = g_pszHow;
    g_pszHow = pszHow;
    LRESULT result = pfnProc ? pfnProc(hWnd, uMsg, wParam, lParam) : DefWindowProc(hWnd, uMsg, wParam, lParam);
    g_pszHow = pszOuter;
    return result;
}

ATOM X11WindowSystem::RegisterClass(const WNDCLASSW& wc)
{
    if (!wc.lpszClassName || !*wc.lpszClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string strKey = FoldName(wc.lpszClassName);
    if (m_classes.count(strKey)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    m_classes[strKey] = X11WindowClass{wc.lpszClassName, wc.lpfnWndProc, wc.hbrBackground};
    return static_cast<ATOM>(0xC000 + m_classes.size());
}

xcb_window_t X11WindowSystem::CreateXWindow(const std::u16string& strClass, const std::u16string& strTitle, int x,
                                            int y, int nWidth, int nHeight, bool bDialog)
{
    xcb_connection_t* c = m_pX->Conn();
    xcb_window_t id = xcb_generate_id(c);
    uint32_t values[] = {XCB_BACK_PIXMAP_NONE, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                                   XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_FOCUS_CHANGE |
                                                   XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, id, m_pX->Root(), static_cast<int16_t>(x), static_cast<int16_t>(y),
                      static_cast<uint16_t>(std::max(1, nWidth)), static_cast<uint16_t>(std::max(1, nHeight)), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, m_pX->Screen()->root_visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);

    std::string strTitle8 = WideToUtf8(strTitle);
    m_pX->SetText(id, m_pX->Get(Atom::WmName),
                  IsAscii(strTitle8) ? static_cast<xcb_atom_t>(XCB_ATOM_STRING) : m_pX->Get(Atom::Utf8String),
                  strTitle8);
    m_pX->SetText(id, m_pX->Get(Atom::NetWmName), m_pX->Get(Atom::Utf8String), strTitle8);
    // Instance is the program's own name, as X programs set it; the class is
    // what FindWindow compares.
    std::string strClass8 = WideToUtf8(strClass);
    std::string strWmClass = std::string(program_invocation_short_name) + '\0' + strClass8 + '\0';
    m_pX->SetText(id, m_pX->Get(Atom::WmClass), XCB_ATOM_STRING, strWmClass);

    xcb_atom_t protocols[] = {m_pX->Get(Atom::WmDeleteWindow)};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, m_pX->Get(Atom::WmProtocols), XCB_ATOM_ATOM, 32, 1, protocols);
    uint32_t nPid = static_cast<uint32_t>(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, m_pX->Get(Atom::NetWmPid), XCB_ATOM_CARDINAL, 32, 1, &nPid);
    uint32_t nVersion = 1;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, m_pX->Get(Atom::TavoPeer), XCB_ATOM_CARDINAL, 32, 1, &nVersion);
    // No caption or border: the terminal's windows are bare.
    uint32_t motif[5] = {2, 0, 0, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, m_pX->Get(Atom::MotifWmHints), m_pX->Get(Atom::MotifWmHints), 32,
                        5, motif);
    // The position and size are the program's, not the manager's choice.
    uint32_t sizeHints[18] = {1 | 2, static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(nWidth),
                              static_cast<uint32_t>(nHeight)};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        sizeHints);
    uint32_t wmHints[9] = {1, 1};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, wmHints);
    if (bDialog) {
        xcb_atom_t type = m_pX->Get(Atom::NetWmWindowTypeDialog);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, m_pX->Get(Atom::NetWmWindowType), XCB_ATOM_ATOM, 32, 1,
                            &type);
    }
    return id;
}

HWND X11WindowSystem::CreateWindowEx(DWORD, const WCHAR* pszClass, const WCHAR* pszTitle, DWORD dwStyle, int x, int y,
                                     int nWidth, int nHeight, HWND, HINSTANCE, void*)
{
    auto it = m_classes.find(FoldName(pszClass));
    if (it == m_classes.end()) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    nWidth = std::max(1, nWidth);
    nHeight = std::max(1, nHeight);
    auto pWindow = std::make_unique<X11Window>();
    pWindow->id = CreateXWindow(it->second.strName, pszTitle ? pszTitle : u"", x, y, nWidth, nHeight, false);
    pWindow->pfnProc = it->second.pfnProc;
    pWindow->hbrBackground = it->second.hbrBackground;
    pWindow->nWidth = nWidth;
    pWindow->nHeight = nHeight;
    pWindow->hSurface = CreateSurfaceDC(nWidth, nHeight);
    X11Window* p = pWindow.get();
    m_windows[p->id] = std::move(pWindow);
    HWND hWnd = ToHwnd(p->id);

    // The creation message runs inside creation, as the launcher relies on.
    if (CallProc(p, WM_CREATE, 0, 0, "local") == -1) {
        DestroyOwnWindow(p);
        return nullptr;
    }
    if (!Own(hWnd)) return nullptr;
    AddUpdate(p, RECT{0, 0, nWidth, nHeight}, true);
    if (dwStyle & WS_VISIBLE) ShowWindow(hWnd, SW_SHOW);
    xcb_flush(m_pX->Conn());
    return hWnd;
}

void X11WindowSystem::DestroyOwnWindow(X11Window* pWindow)
{
    xcb_window_t id = pWindow->id;
    CallProc(pWindow, WM_DESTROY, 0, 0, "local");
    auto it = m_windows.find(id);
    if (it == m_windows.end()) return;
    HWND hWnd = ToHwnd(id);
    m_timers.erase(std::remove_if(m_timers.begin(), m_timers.end(), [&](const X11Timer& t) { return t.hWnd == hWnd; }),
                   m_timers.end());
    if (it->second->hSurface) DeleteDC(it->second->hSurface);
    m_windows.erase(it);
    xcb_destroy_window(m_pX->Conn(), id);
    xcb_flush(m_pX->Conn());
}

BOOL X11WindowSystem::ShowWindow(HWND hWnd, int nCmdShow)
{
    xcb_connection_t* c = m_pX->Conn();
    bool bShow = nCmdShow != SW_HIDE && nCmdShow != SW_MINIMIZE;
    if (X11Window* p = Own(hWnd)) {
        BOOL bWasVisible = p->bVisible;
        p->bVisible = bShow;
        if (bShow) {
            xcb_map_window(c, p->id);
            if (nCmdShow != SW_SHOWNA) xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, p->id, XCB_CURRENT_TIME);
        } else {
            xcb_unmap_window(c, p->id);
        }
        xcb_flush(c);
        return bWasVisible;
    }
    BOOL bWasVisible = IsWindowVisible(hWnd);
    xcb_void_cookie_t cookie =
        bShow ? xcb_map_window_checked(c, ToXid(hWnd)) : xcb_unmap_window_checked(c, ToXid(hWnd));
    if (!m_pX->Check(cookie, "show window")) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return bWasVisible;
}

BOOL X11WindowSystem::UpdateWindow(HWND hWnd)
{
    X11Window* p = Own(hWnd);
    if (!p) return FALSE;
    if (p->bHasUpdate && p->bVisible) CallProc(p, WM_PAINT, 0, 0, "local");
    return TRUE;
}

BOOL X11WindowSystem::IsWindow(HWND hWnd)
{
    if (Own(hWnd)) return TRUE;
    if (!hWnd) return FALSE;
    XReply<xcb_get_window_attributes_reply_t> pReply(
        xcb_get_window_attributes_reply(m_pX->Conn(), xcb_get_window_attributes(m_pX->Conn(), ToXid(hWnd)), nullptr));
    return pReply ? TRUE : FALSE;
}

BOOL X11WindowSystem::IsWindowVisible(HWND hWnd)
{
    if (X11Window* p = Own(hWnd)) return p->bVisible;
    if (!hWnd) return FALSE;
    XReply<xcb_get_window_attributes_reply_t> pReply(
        xcb_get_window_attributes_reply(m_pX->Conn(), xcb_get_window_attributes(m_pX->Conn(), ToXid(hWnd)), nullptr));
    return pReply && pReply->map_state != XCB_MAP_STATE_UNMAPPED;
}

BOOL X11WindowSystem::SetForegroundWindow(HWND hWnd)
{
    xcb_connection_t* c = m_pX->Conn();
    xcb_window_t window = ToXid(hWnd);
    if (!hWnd) return FALSE;
    // Under a window manager the frame is what stacks among the top-level
    // windows; without one the window is its own frame.
    xcb_window_t frame = m_pX->FrameOf(window);
    uint32_t stack[] = {XCB_STACK_MODE_ABOVE};
    if (!m_pX->Check(xcb_configure_window_checked(c, frame, XCB_CONFIG_WINDOW_STACK_MODE, stack), "raise window")) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = m_pX->Get(Atom::NetActiveWindow);
    ev.data.data32[0] = 2; // a request from a pager-like program: always honoured
    xcb_send_event(c, 0, m_pX->Root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    // Focus follows only when the window can take it; a refusal is logged by
    // the event loop and changes nothing else.
    if (Own(hWnd) ? Own(hWnd)->bVisible : IsWindowVisible(hWnd))
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    xcb_flush(c);
    return TRUE;
}

LRESULT X11WindowSystem::DefWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM)
{
    X11Window* p = Own(hWnd);
    if (!p) return 0;
    switch (uMsg) {
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        BeginPaint(hWnd, &ps);
        EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        if (!p->hbrBackground || !wParam) return 0;
        {
            RECT rc{0, 0, p->nWidth, p->nHeight};
            FillRect(reinterpret_cast<HDC>(wParam), &rc, p->hbrBackground);
        }
        return 1;
    case WM_CLOSE:
        DestroyOwnWindow(p);
        return 0;
    default:
        return 0;
    }
}

void X11WindowSystem::Enqueue(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, const char* pszHow, bool bInput)
{
    MSG msg{};
    msg.hwnd = hWnd;
    msg.message = uMsg;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = TickOf(std::chrono::steady_clock::now());
    std::deque<Queued>& queue = bInput ? m_input : m_queue;
    if (!bInput && m_queue.empty()) m_backlogSince = std::chrono::steady_clock::now();
    queue.push_back(Queued{msg, pszHow});
    if (queue.size() >= TRIM_AFTER_BACKLOG) m_bTrimDue = true;
}

void X11WindowSystem::QueueInput(xcb_window_t window, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    X11Window* p = Own(ToHwnd(window));
    if (!p) return;
    // While a message box is up, its owner takes no touches.
    if (m_wndModal && window != m_wndModal && (uMsg == WM_LBUTTONDOWN || uMsg == WM_LBUTTONUP)) return;
    Enqueue(ToHwnd(window), uMsg, wParam, lParam, "local", true);
}

bool X11WindowSystem::NextQueued(std::deque<Queued>& queue, MSG* pMsg)
{
    if (queue.empty()) return false;
    *pMsg = queue.front().msg;
    m_pszLastHow = queue.front().pszHow;
    m_lastMsg = *pMsg;
    queue.pop_front();
    return true;
}

bool X11WindowSystem::ScreenTurnDue()
{
    const bool bFirst = m_bScreenNext;
    m_bScreenNext = false;
    if (m_queue.empty()) return false;
    const SteadyTime since = std::max(m_backlogSince, m_lastScreenTurn);
    return bFirst || std::chrono::steady_clock::now() - since >= SCREEN_TURN;
}

bool X11WindowSystem::NextPaintOrTimer(MSG* pMsg)
{
    m_lastScreenTurn = std::chrono::steady_clock::now();
    if (!NextPaint(pMsg) && !NextTimer(pMsg)) return false;
    m_pszLastHow = "local";
    m_lastMsg = *pMsg;
    return true;
}

bool X11WindowSystem::NextPaint(MSG* pMsg)
{
    for (auto& [id, p] : m_windows) {
        if (!p->bHasUpdate || !p->bVisible) continue;
        *pMsg = MSG{};
        pMsg->hwnd = ToHwnd(id);
        pMsg->message = WM_PAINT;
        pMsg->time = TickOf(std::chrono::steady_clock::now());
        return true;
    }
    return false;
}

SteadyTime X11WindowSystem::NextTimerDue() const
{
    SteadyTime due = SteadyTime::max();
    for (const auto& t : m_timers) due = std::min(due, t.due);
    return due;
}

bool X11WindowSystem::NextTimer(MSG* pMsg)
{
    SteadyTime now = std::chrono::steady_clock::now();
    X11Timer* pBest = nullptr;
    for (auto& t : m_timers) {
        if (t.due > now) continue;
        if (!pBest || t.due < pBest->due || (t.due == pBest->due && t.nOrder < pBest->nOrder)) pBest = &t;
    }
    if (!pBest) return false;
    // A late timer fires once, then counts its interval from now.
    pBest->due = now + std::chrono::milliseconds(pBest->uElapse);
    *pMsg = MSG{};
    pMsg->hwnd = pBest->hWnd;
    pMsg->message = WM_TIMER;
    pMsg->wParam = pBest->nId;
    pMsg->time = TickOf(now);
    return true;
}

int X11WindowSystem::WaitForInput(int nTimeoutMs)
{
    xcb_flush(m_pX->Conn());
    pollfd fd{xcb_get_file_descriptor(m_pX->Conn()), POLLIN, 0};
    int n = poll(&fd, 1, nTimeoutMs);
    return n < 0 && errno != EINTR ? -1 : n;
}

bool X11WindowSystem::PumpEvents()
{
    while (!m_deferred.empty()) {
        XEvent pEvent = std::move(m_deferred.front());
        m_deferred.pop_front();
        HandleEvent(pEvent.get());
    }
    bool bDrained = false;
    for (int n = 0; n < PUMP_PASS_EVENTS; ++n) {
        const bool bFull = m_queue.size() >= QUEUE_HIGH_WATER;
        XEvent pEvent{bFull ? xcb_poll_for_queued_event(m_pX->Conn()) : xcb_poll_for_event(m_pX->Conn())};
        if (!pEvent) {
            bDrained = !bFull;
            break;
        }
        HandleEvent(pEvent.get());
    }
    // The replies to the sends just handled go out together.
    xcb_flush(m_pX->Conn());
    return bDrained;
}

void X11WindowSystem::HandleEvent(xcb_generic_event_t* pEvent)
{
    // Any program can send any event: a structure event that did not come
    // from the server itself (a forged DestroyNotify ending a send, say) is
    // not believed.
    if ((pEvent->response_type & 0x80) && IsStructureEvent(pEvent->response_type & 0x7F)) {
        Refuse(Refusal::SyntheticStructure, 0,
               "event type " + std::to_string(pEvent->response_type & 0x7F) + " about window " +
                   std::to_string(reinterpret_cast<xcb_destroy_notify_event_t*>(pEvent)->window));
        return;
    }
    switch (pEvent->response_type & 0x7F) {
    case 0:
        m_pX->LogError(reinterpret_cast<xcb_generic_error_t*>(pEvent), "request");
        break;
    case XCB_CLIENT_MESSAGE:
        HandleClientMessage(reinterpret_cast<xcb_client_message_event_t*>(pEvent));
        break;
    case XCB_EXPOSE: {
        auto* e = reinterpret_cast<xcb_expose_event_t*>(pEvent);
        // The backing surface holds the content: an exposed part is copied
        // again, without asking the window procedure.
        if (X11Window* p = Own(ToHwnd(e->window))) CopyToScreen(p, RECT{e->x, e->y, e->x + e->width, e->y + e->height});
        break;
    }
    case XCB_KEY_PRESS: {
        // Only a message box takes keys: Enter and Escape answer it on a desktop.
        auto* e = reinterpret_cast<xcb_key_press_event_t*>(pEvent);
        if (e->event == m_wndModal) QueueInput(e->event, WM_KEYDOWN, e->detail, 0);
        break;
    }
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
        auto* e = reinterpret_cast<xcb_button_press_event_t*>(pEvent);
        if (e->detail != 1) break;
        bool bDown = (pEvent->response_type & 0x7F) == XCB_BUTTON_PRESS;
        QueueInput(e->event, bDown ? WM_LBUTTONDOWN : WM_LBUTTONUP, bDown ? 1 : 0, MAKELPARAM(e->event_x, e->event_y));
        break;
    }
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: {
        auto* e = reinterpret_cast<xcb_focus_in_event_t*>(pEvent);
        if (e->detail == XCB_NOTIFY_DETAIL_POINTER || e->detail == XCB_NOTIFY_DETAIL_INFERIOR) break;
        if (e->mode == XCB_NOTIFY_MODE_GRAB || e->mode == XCB_NOTIFY_MODE_UNGRAB) break;
        X11Window* p = Own(ToHwnd(e->event));
        bool bIn = (pEvent->response_type & 0x7F) == XCB_FOCUS_IN;
        if (!p || p->bFocused == bIn) break;
        p->bFocused = bIn;
        Enqueue(ToHwnd(e->event), bIn ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0, "local", true);
        break;
    }
    case XCB_MAP_NOTIFY:
        if (X11Window* p = Own(ToHwnd(reinterpret_cast<xcb_map_notify_event_t*>(pEvent)->window))) p->bVisible = true;
        break;
    case XCB_UNMAP_NOTIFY:
        if (X11Window* p = Own(ToHwnd(reinterpret_cast<xcb_unmap_notify_event_t*>(pEvent)->window)))
            p->bVisible = false;
        break;
    case XCB_DESTROY_NOTIFY: {
        xcb_window_t window = reinterpret_cast<xcb_destroy_notify_event_t*>(pEvent)->window;
        if (m_watched.erase(window)) m_vanished.insert(window);
        break;
    }
    default:
        break;
    }
}

int X11WindowSystem::GetMessage(MSG* pMsg)
{
    for (;;) {
        if (m_pX->Broken()) {
            // The display is gone: one error, then the quit message, so that
            // a loop that ignores -1 still ends.
            *pMsg = MSG{};
            if (!m_bLostReported) {
                m_bLostReported = true;
                return -1;
            }
            pMsg->message = WM_QUIT;
            pMsg->wParam = 1;
            return 0;
        }
        bool bDrained = PumpEvents();
        // The driver's touches and the focus go before the posted messages
        // (which peers may send by the thousand), in their own order.
        if (NextQueued(m_input, pMsg)) {
            // What a touch changed is drawn before the next post.
            m_bScreenNext = pMsg->message != WM_SETFOCUS && pMsg->message != WM_KILLFOCUS;
            return 1;
        }
        if (ScreenTurnDue() && NextPaintOrTimer(pMsg)) return 1;
        if (NextQueued(m_queue, pMsg)) return pMsg->message == WM_QUIT ? 0 : 1;
        if (m_bQuit) {
            m_bQuit = false;
            *pMsg = MSG{};
            pMsg->message = WM_QUIT;
            pMsg->wParam = static_cast<WPARAM>(m_nQuitCode);
            return 0;
        }
        if (NextPaintOrTimer(pMsg)) return 1;
        // Events already read must not wait for the socket to stir.
        if (!bDrained) continue;
        int nTimeout = -1;
        SteadyTime due = NextTimerDue();
        if (due != SteadyTime::max()) {
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
            nTimeout = static_cast<int>(std::clamp<long long>(wait.count() + 1, 0, INT_MAX));
        }
        // The events and messages of a flood are freed as they are handled,
        // but the allocator keeps their pages for the process; without giving
        // them back, memory would stay at the level of the largest flood.
        if (m_bTrimDue) {
            malloc_trim(0);
            m_bTrimDue = false;
        }
        WaitForInput(nTimeout);
    }
}

LRESULT X11WindowSystem::DispatchMessage(const MSG& msg)
{
    X11Window* p = Own(msg.hwnd);
    if (!p) return 0;
    const char* pszHow = "local";
    if (msg.hwnd == m_lastMsg.hwnd && msg.message == m_lastMsg.message && msg.wParam == m_lastMsg.wParam &&
        msg.lParam == m_lastMsg.lParam && msg.time == m_lastMsg.time)
        pszHow = m_pszLastHow;
    return CallProc(p, msg.message, msg.wParam, msg.lParam, pszHow);
}

void X11WindowSystem::PostQuitMessage(int nExitCode)
{
    m_bQuit = true;
    m_nQuitCode = nExitCode;
}

UINT_PTR X11WindowSystem::SetTimer(HWND hWnd, UINT_PTR nId, UINT uElapse)
{
    if (hWnd && !Own(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (!hWnd) {
        // A timer without a window gets a fresh id of its own.
        nId = 1;
        while (
            std::any_of(m_timers.begin(), m_timers.end(), [&](const X11Timer& t) { return !t.hWnd && t.nId == nId; }))
            ++nId;
    }
    uElapse = std::max(uElapse, TIMER_MINIMUM_MS);
    SteadyTime due = std::chrono::steady_clock::now() + std::chrono::milliseconds(uElapse);
    for (auto& t : m_timers) {
        if (t.hWnd == hWnd && t.nId == nId) {
            t.uElapse = uElapse;
            t.due = due;
            t.nOrder = ++m_nTimerOrder;
            return nId ? nId : 1;
        }
    }
    m_timers.push_back(X11Timer{hWnd, nId, uElapse, due, ++m_nTimerOrder});
    return nId ? nId : 1;
}

BOOL X11WindowSystem::KillTimer(HWND hWnd, UINT_PTR nId)
{
    auto it = std::find_if(m_timers.begin(), m_timers.end(),
                           [&](const X11Timer& t) { return t.hWnd == hWnd && t.nId == nId; });
    if (it == m_timers.end()) return FALSE;
    m_timers.erase(it);
    return TRUE;
}
