// Windows, sends, posts, lookups, show and foreground, registered messages and
// message boxes of the in-memory window system.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/drawing.h"
#include "platform/kernel_object.h"
#include "tests/support/fake_window_system.h"

namespace {

// Not in the terminal's list of error numbers the launcher reads, but what a
// post of a pointer-carrying message gives.
constexpr DWORD ERROR_MESSAGE_SYNC_ONLY = 1159;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;

// The terminal's fixed message numbers inside the registered range: a
// registered message must never take one of them.
bool IsFixedNumber(UINT uMsg) { return uMsg == 0xC009 || uMsg == 0xC00A; }

// A null pointer becomes an empty string, so a window made without a class or title stores an
// empty one.
std::u16string FromPsz(const WCHAR* psz) { return psz ? std::u16string(psz) : std::u16string(); }

// Exactly cbData bytes: a receiver reading past the record is caught by the
// address sanitizer instead of finding a friendly terminator.
std::unique_ptr<char[]> CopyRecordBytes(const COPYDATASTRUCT& record)
{
    // Empty or null data yields a null pointer; Deliver then hands the receiver a zero size and no
    // data.
    if (record.cbData == 0 || record.lpData == nullptr) return nullptr;
    auto pBytes = std::make_unique<char[]>(record.cbData);
    std::copy_n(static_cast<const char*>(record.lpData), record.cbData, pBytes.get());
    return pBytes;
}

void NoteCopyData(WindowEvent& event, LPARAM lParam)
{
    // lParam is read as a pointer to the record; a zero lParam leaves the event unmarked.
    const auto* pRecord = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (pRecord == nullptr) return;
    event.bCopyData = true;
    event.dwData = pRecord->dwData;
    if (pRecord->lpData != nullptr && pRecord->cbData > 0) {
        // The event keeps its own copy of the bytes, so a test can inspect them after the sender's
        // buffer is gone.
        event.data.assign(static_cast<const char*>(pRecord->lpData), pRecord->cbData);
    }
}

} // namespace

// FakeWindow queries.

std::vector<WindowEvent> FakeWindow::Messages() const
{
    std::vector<WindowEvent> messages;
    for (const WindowEvent& event : m_events) {
        if (event.IsMessage()) messages.push_back(event);
    }
    return messages;
}

std::vector<WindowEvent> FakeWindow::MessagesOf(UINT uMsg) const
{
    std::vector<WindowEvent> messages;
    for (const WindowEvent& event : m_events) {
        if (event.IsMessage() && event.uMsg == uMsg) messages.push_back(event);
    }
    return messages;
}

// Counts only messages with this number, through MessagesOf, so show and foreground events never
// count.
int FakeWindow::Count(UINT uMsg) const { return static_cast<int>(MessagesOf(uMsg).size()); }

std::vector<int> FakeWindow::ShowCommands() const
{
    std::vector<int> commands;
    for (const WindowEvent& event : m_events) {
        // ShowWindow records the show command in wParam, which is read back here.
        if (event.how == Delivery::Show) commands.push_back(static_cast<int>(event.wParam));
    }
    return commands;
}

int FakeWindow::ForegroundCount() const
{
    return static_cast<int>(std::count_if(m_events.begin(), m_events.end(),
                                          [](const WindowEvent& e) { return e.how == Delivery::Foreground; }));
}

// Goes through DestroyWindow: a peer gets no WM_DESTROY, stays in the window list marked dead, and
// Live never returns it again.
void FakeWindow::Vanish() { m_pSystem->DestroyWindow(m_hWnd); }

// The world of windows.

FakeWindowSystem::FakeWindowSystem(FakeClock& clock) : m_clock(clock) {}

FakeWindowSystem::~FakeWindowSystem()
{
    for (auto& pWindow : m_windows) {
        // Only windows that were given a backing surface hold a device context to delete.
        if (pWindow->m_hSurface != nullptr) DeleteDC(pWindow->m_hSurface);
    }
}

FakeWindow* FakeWindowSystem::Window(HWND hWnd)
{
    // Searches dead windows too; handles stay unique because windows are never removed from the
    // list.
    for (auto& pWindow : m_windows) {
        if (pWindow->m_hWnd == hWnd) return pWindow.get();
    }
    return nullptr;
}

FakeWindow* FakeWindowSystem::Live(HWND hWnd)
{
    // A null handle short-circuits, and dead windows are filtered out, so every call routed
    // through here fails on a vanished window.
    FakeWindow* pWindow = hWnd ? Window(hWnd) : nullptr;
    return (pWindow != nullptr && pWindow->m_bAlive) ? pWindow : nullptr;
}

FakeWindow& FakeWindowSystem::NewWindow(const WCHAR* pszClass, const WCHAR* pszTitle)
{
    auto pWindow = std::make_unique<FakeWindow>();
    pWindow->m_pSystem = this;
    // Distinct values with room below 32 bits, as handles travel between programs.
    pWindow->m_hWnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x00020000u + 0x10u * (m_windows.size() + 1)));
    pWindow->m_strClass = FromPsz(pszClass);
    pWindow->m_strTitle = FromPsz(pszTitle);
    m_windows.push_back(std::move(pWindow));
    return *m_windows.back();
}

FakeWindow& FakeWindowSystem::AddPeer(const WCHAR* pszClass, const WCHAR* pszTitle)
{
    FakeWindow& peer = NewWindow(pszClass, pszTitle);
    // Peers start visible; own windows become visible only through WS_VISIBLE or ShowWindow.
    peer.m_bVisible = true;
    return peer;
}

HWND FakeWindowSystem::MainWindow() const
{
    for (const auto& pWindow : m_windows) {
        // The search runs in creation order, so the earliest own window still alive wins.
        if (pWindow->IsOwn() && pWindow->m_bAlive) return pWindow->m_hWnd;
    }
    return nullptr;
}

WindowEvent& FakeWindowSystem::Record(FakeWindow& window, Delivery how, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    WindowEvent event;
    event.how = how;
    event.uMsg = uMsg;
    event.wParam = wParam;
    event.lParam = lParam;
    event.dwTime = m_clock.GetTickCount();
    // The sequence is shared by all windows and starts at 1, so a test can order events across
    // windows.
    event.nSeq = ++m_nSeq;
    window.m_events.push_back(std::move(event));
    // The reference lasts only until the next event is recorded on this window, so callers finish
    // with it before running any procedure or handler.
    return window.m_events.back();
}

LRESULT FakeWindowSystem::Deliver(FakeWindow& window, Delivery how, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    WindowEvent& event = Record(window, how, uMsg, wParam, lParam);
    // Every other message, and WM_COPYDATA without a record, reaches the procedure unchanged.
    if (uMsg != WM_COPYDATA || lParam == 0) return window.m_pfnProc(window.m_hWnd, uMsg, wParam, lParam);

    // The receiver gets its own copy of the record, valid during the call only.
    NoteCopyData(event, lParam);
    const auto& sent = *reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    std::unique_ptr<char[]> pBytes = CopyRecordBytes(sent);
    // The receiver sees a stack copy that dies when the call returns; a missing byte copy gives a
    // size of 0.
    COPYDATASTRUCT copy{sent.dwData, pBytes ? sent.cbData : 0, pBytes.get()};
    return window.m_pfnProc(window.m_hWnd, uMsg, wParam, reinterpret_cast<LPARAM>(&copy));
}

// A message reaching another program: it sees 32-bit values only.
LRESULT FakeWindowSystem::ReachPeer(FakeWindow& peer, Delivery how, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                    bool* pAnswered)
{
    // Values are cut to 32 bits: a wParam of 0x100000005 is recorded as 5, and an lParam of
    // 0xFFFFFFFF is sign-extended to -1.
    WindowEvent& event = Record(peer, how, uMsg, static_cast<WPARAM>(static_cast<std::uint32_t>(wParam)),
                                static_cast<LPARAM>(static_cast<std::int32_t>(lParam)));
    // The record is read through the untruncated lParam, since that is the sender's real pointer.
    if (uMsg == WM_COPYDATA) NoteCopyData(event, lParam);
    const bool bWaits = how == Delivery::Send || how == Delivery::SendTimeout;
    if (peer.m_bHung) {
        // At a hung peer, posts and notifies count as taken but sends stay unanswered; nothing is
        // queued, so the handler never sees the message.
        event.bAnswered = !bWaits;
        if (pAnswered != nullptr) *pAnswered = false;
        return 0;
    }
    if (pAnswered != nullptr) *pAnswered = true;
    // A copy, because the handler may record more events on the peer and invalidate the reference.
    const WindowEvent arrived = event;
    if (!bWaits) {
        // The other program handles it on its own time: when the queue is pumped.
        m_queue.push_back(Queued{peer.m_hWnd, uMsg, 0, 0, event.dwTime, true, arrived});
        return 0;
    }
    return RunPeerHandler(peer, arrived);
}

LRESULT FakeWindowSystem::RunPeerHandler(FakeWindow& peer, const WindowEvent& event)
{
    // Without a handler every send is answered with the fixed AnswerWith value, 0 unless set.
    if (!peer.m_handler) return peer.m_lAnswer;
    // A copy: the handler may replace itself.
    FakeWindow::Handler handler = peer.m_handler;
    return handler(event);
}

LRESULT FakeWindowSystem::SendMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    FakeWindow* pWindow = Live(hWnd);
    if (pWindow == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (pWindow->IsOwn()) return Deliver(*pWindow, Delivery::Send, uMsg, wParam, lParam);
    bool bAnswered = false;
    LRESULT lResult = ReachPeer(*pWindow, Delivery::Send, uMsg, wParam, lParam, &bAnswered);
    // An unanswered send costs the full bound: the clock moves by 5000 ms, the result is 0 and the
    // last error is ERROR_TIMEOUT.
    if (!bAnswered) {
        // A send to another program is bounded even without a time-out.
        m_clock.Advance(kPeerSendBound);
        SetLastError(ERROR_TIMEOUT);
    }
    return lResult;
}

BOOL FakeWindowSystem::PostMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (hWnd == nullptr) {
        // A message for the thread: GetMessage hands it out, nobody dispatches it.
        m_queue.push_back(Queued{nullptr, uMsg, wParam, lParam, m_clock.GetTickCount(), false, {}});
        return TRUE;
    }
    FakeWindow* pWindow = Live(hWnd);
    if (pWindow == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Checked after the handle, so an invalid handle reports ERROR_INVALID_WINDOW_HANDLE first.
    if (uMsg == WM_COPYDATA) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return FALSE;
    }
    if (pWindow->IsOwn()) {
        m_queue.push_back(Queued{hWnd, uMsg, wParam, lParam, m_clock.GetTickCount(), false, {}});
    } else {
        ReachPeer(*pWindow, Delivery::Post, uMsg, wParam, lParam, nullptr);
    }
    return TRUE;
}

BOOL FakeWindowSystem::SendNotifyMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    FakeWindow* pWindow = Live(hWnd);
    if (pWindow == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // To a window of the same thread a notify is a plain send.
    if (pWindow->IsOwn()) {
        Deliver(*pWindow, Delivery::Notify, uMsg, wParam, lParam);
        return TRUE;
    }
    // Only a peer refuses WM_COPYDATA here; an own window already got it above as a notify
    // delivery.
    if (uMsg == WM_COPYDATA) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return FALSE;
    }
    ReachPeer(*pWindow, Delivery::Notify, uMsg, wParam, lParam, nullptr);
    return TRUE;
}

LRESULT FakeWindowSystem::SendMessageTimeout(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, UINT fuFlags,
                                             UINT uTimeout, DWORD_PTR* pResult)
{
    // Cleared first, so every failure path leaves 0 in the result.
    if (pResult != nullptr) *pResult = 0;
    FakeWindow* pWindow = Live(hWnd);
    if (pWindow == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LRESULT lResult = 0;
    if (pWindow->IsOwn()) {
        lResult = Deliver(*pWindow, Delivery::SendTimeout, uMsg, wParam, lParam);
    } else {
        bool bAnswered = false;
        lResult = ReachPeer(*pWindow, Delivery::SendTimeout, uMsg, wParam, lParam, &bAnswered);
        if (!bAnswered) {
            // SMTO_ABORTIFHUNG gives up at once on a window known to hang.
            if ((fuFlags & SMTO_ABORTIFHUNG) == 0) m_clock.Advance(uTimeout);
            SetLastError(ERROR_TIMEOUT);
            return 0;
        }
    }
    if (pResult != nullptr) *pResult = static_cast<DWORD_PTR>(lResult);
    // Success returns 1 even when the receiver answered 0; the answer itself goes only to pResult.
    return 1;
}

LRESULT FakeWindowSystem::SendCopyData(HWND hWnd, ULONG_PTR dwData, const std::string& bytes)
{
    // The record points into this local buffer, valid only for the send; empty bytes give a null
    // data pointer.
    std::string buffer = bytes;
    COPYDATASTRUCT record{dwData, static_cast<DWORD>(buffer.size()), buffer.empty() ? nullptr : buffer.data()};
    return SendMessage(hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
}

UINT FakeWindowSystem::RegisterWindowMessage(const WCHAR* pszName)
{
    const std::u16string strName = FromPsz(pszName);
    // A null or empty name gives an empty string and is refused with ERROR_INVALID_PARAMETER.
    if (strName.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto it = m_registered.find(strName);
    // Registering the same name again returns the number it already has.
    if (it != m_registered.end()) return it->second;
    while (IsFixedNumber(m_nNextRegistered)) ++m_nNextRegistered;
    // Once the registered range is used up, every new name fails with 0 and
    // ERROR_NOT_ENOUGH_MEMORY.
    if (m_nNextRegistered > REGISTERED_MESSAGE_LAST) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    const UINT uMsg = m_nNextRegistered++;
    m_registered.emplace(strName, uMsg);
    return uMsg;
}

HWND FakeWindowSystem::FindWindow(const WCHAR* pszClass, const WCHAR* pszTitle)
{
    for (const auto& pWindow : m_windows) {
        if (!pWindow->m_bAlive) continue;
        // A null criterion matches anything; a given one must match exactly. The first live window
        // in creation order is returned.
        if (pszClass != nullptr && pWindow->m_strClass != pszClass) continue;
        if (pszTitle != nullptr && pWindow->m_strTitle != pszTitle) continue;
        return pWindow->m_hWnd;
    }
    return nullptr;
}

ATOM FakeWindowSystem::RegisterClass(const WNDCLASSW& wc)
{
    // A class needs a non-empty name and a procedure; without either, registration fails with
    // ERROR_INVALID_PARAMETER.
    if (wc.lpszClassName == nullptr || *wc.lpszClassName == 0 || wc.lpfnWndProc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A duplicate name fails and keeps the first procedure.
    if (!m_classes.emplace(wc.lpszClassName, wc.lpfnWndProc).second) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    // The atom follows the class count: the first class gets 0xC001, the second 0xC002.
    return static_cast<ATOM>(0xC000 + m_classes.size());
}

HWND FakeWindowSystem::CreateWindowEx(DWORD, const WCHAR* pszClass, const WCHAR* pszTitle, DWORD dwStyle, int, int,
                                      int nWidth, int nHeight, HWND, HINSTANCE, void*)
{
    // The class name must match a registered one exactly; a null class fails like an unknown one.
    auto it = pszClass ? m_classes.find(pszClass) : m_classes.end();
    if (it == m_classes.end()) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    FakeWindow& window = NewWindow(pszClass, pszTitle);
    window.m_pfnProc = it->second;
    // Sizes are clamped to at least 1, so a width of 0 becomes 1.
    window.m_nWidth = std::max(nWidth, 1);
    window.m_nHeight = std::max(nHeight, 1);
    const HWND hWnd = window.m_hWnd;
    // The creation message runs inside the creation call, before the window shows.
    if (Deliver(window, Delivery::System, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(hWnd);
        return nullptr;
    }
    // The procedure may have destroyed its own window during WM_CREATE.
    if (!window.m_bAlive) return nullptr;
    if (dwStyle & WS_VISIBLE) {
        window.m_bVisible = true;
        // A window visible at creation starts with its whole area invalid, with erase.
        Invalidate(window, nullptr, true);
    }
    return hWnd;
}

bool FakeWindowSystem::DestroyWindow(HWND hWnd)
{
    FakeWindow* pWindow = Live(hWnd);
    if (pWindow == nullptr) return false;
    // The foreground is cleared without focus messages.
    if (m_hForeground == hWnd) m_hForeground = nullptr;
    // WM_DESTROY arrives while the window is still alive, so the procedure can still call on it.
    if (pWindow->IsOwn()) Deliver(*pWindow, Delivery::System, WM_DESTROY, 0, 0);
    pWindow->m_bAlive = false;
    pWindow->m_bVisible = false;
    // The window's timers go with it, so none fires for a dead handle.
    std::erase_if(m_timers, [&](const Timer& timer) { return timer.hWnd == hWnd; });
    return true;
}

BOOL FakeWindowSystem::ShowWindow(HWND hWnd, int nCmdShow)
{
    FakeWindow* pWindow = Live(hWnd);
    if (pWindow == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Recorded even when visibility does not change.
    Record(*pWindow, Delivery::Show, 0, static_cast<WPARAM>(nCmdShow), 0);
    const bool bWasVisible = pWindow->m_bVisible;
    // Any command other than SW_HIDE counts as showing.
    pWindow->m_bVisible = nCmdShow != SW_HIDE;
    if (pWindow->IsOwn() && !bWasVisible && pWindow->m_bVisible) Invalidate(*pWindow, nullptr, true);
    // Returns the visibility from before the call.
    return bWasVisible ? TRUE : FALSE;
}

BOOL FakeWindowSystem::IsWindow(HWND hWnd) { return Live(hWnd) != nullptr; }

BOOL FakeWindowSystem::IsWindowVisible(HWND hWnd)
{
    FakeWindow* pWindow = Live(hWnd);
    return (pWindow != nullptr && pWindow->m_bVisible) ? TRUE : FALSE;
}

BOOL FakeWindowSystem::SetForegroundWindow(HWND hWnd)
{
    FakeWindow* pWindow = Live(hWnd);
    if (pWindow == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Record(*pWindow, Delivery::Foreground, 0, 0, 0);
    ChangeFocus(hWnd);
    return TRUE;
}

void FakeWindowSystem::MoveForeground(HWND hWnd)
{
    // A null handle clears the foreground; a dead handle leaves it unchanged.
    if (hWnd == nullptr || Live(hWnd) != nullptr) ChangeFocus(hWnd);
}

// The focus follows the foreground: an own window losing it hears WM_KILLFOCUS,
// one gaining it WM_SETFOCUS.
void FakeWindowSystem::ChangeFocus(HWND hWnd)
{
    // Moving the foreground to the window that already holds it sends no messages.
    if (hWnd == m_hForeground) return;
    const HWND hOld = m_hForeground;
    m_hForeground = hWnd;
    if (FakeWindow* pOld = Live(hOld); pOld != nullptr && pOld->IsOwn()) {
        // Each focus message carries the other window's handle in wParam.
        Deliver(*pOld, Delivery::System, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
    }
    if (FakeWindow* pNew = Live(hWnd); pNew != nullptr && pNew->IsOwn()) {
        Deliver(*pNew, Delivery::System, WM_SETFOCUS, reinterpret_cast<WPARAM>(hOld), 0);
    }
}

LRESULT FakeWindowSystem::DefWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    FakeWindow* pWindow = Live(hWnd);
    if (pWindow == nullptr) return 0;
    WindowEvent event;
    event.how = Delivery::System;
    event.uMsg = uMsg;
    event.wParam = wParam;
    event.lParam = lParam;
    event.dwTime = m_clock.GetTickCount();
    event.nSeq = ++m_nSeq;
    // Default handling is logged in m_defaults, not in the window's event list.
    pWindow->m_defaults.push_back(event);
    switch (uMsg) {
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        // Validating through BeginPaint and EndPaint clears the update region, so WM_PAINT is not
        // generated again.
        BeginPaint(hWnd, &paint);
        EndPaint(hWnd, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_CLOSE:
        // Default close destroys the window, sending WM_DESTROY.
        DestroyWindow(hWnd);
        return 0;
    default:
        return m_lDefaultResult;
    }
}

int FakeWindowSystem::MessageBox(HWND hOwner, const WCHAR* pszText, const WCHAR* pszCaption, UINT uType)
{
    MessageBoxRecord record;
    record.hOwner = hOwner;
    record.strText = FromPsz(pszText);
    record.strCaption = FromPsz(pszCaption);
    record.uType = uType;
    record.dwTime = m_clock.GetTickCount();
    // The index is kept instead of a reference, because a handler that opens another box can make
    // the vector grow and reallocate.
    const size_t nIndex = m_boxes.size();
    m_boxes.push_back(record);

    ++m_nOpenBoxes;
    int nAnswer = 0;
    if (m_boxHandler) {
        // A copy, because the handler may replace itself.
        auto handler = m_boxHandler;
        nAnswer = handler(record);
    }
    // The box's modal loop keeps dispatching the owner's messages.
    PumpMessages();
    --m_nOpenBoxes;

    // The handler's answer wins when nonzero; otherwise the fixed answer when nonzero; otherwise
    // the default for the box type.
    if (nAnswer == 0) nAnswer = m_nBoxAnswer != 0 ? m_nBoxAnswer : DefaultMessageBoxAnswer(uType);
    m_boxes[nIndex].nAnswer = nAnswer;
    return nAnswer;
}
