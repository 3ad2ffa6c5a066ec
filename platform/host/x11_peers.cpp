// Other programs' windows: lookup, posts, sends with replies, notifications,
// copied data and registered messages, as docs/peer-protocol.md describes.
#include <poll.h>
#include <sys/random.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>

#include "platform/debug.h"
#include "platform/host/x11_windows.h"
#include "platform/kernel_object.h"
#include "platform/services.h"
#include "platform/text.h"

namespace {

// Numbers the terminal uses as fixed messages although they lie in the
// registered range; a registered message never takes them.
constexpr UINT FIXED_NUMBERS[] = {0xC009, 0xC00A};

// Copied data goes over in property slices small enough for any server.
constexpr size_t COPYDATA_SLICE = 64 * 1024;

constexpr uint32_t REPLY_HANDLED = 1;
constexpr uint32_t REPLY_NO_WINDOW = 0;

// While a send waits, each pass handles at most this many events before it
// looks at the clock again, so a flood cannot stretch the wait.
constexpr int WAIT_PASS_EVENTS = 32;
// Events that must wait for the message loop are kept while a send waits, up
// to this many (as many as a thread's posted-message queue holds on the
// terminal's own platform); a flood beyond it is dropped and logged.
constexpr size_t DEFERRED_LIMIT = 10000;
// A refusal of one kind is logged at most once in this interval; the ones in
// between are counted in the next note.
constexpr auto REFUSAL_LOG_INTERVAL = std::chrono::seconds(10);

// The name pattern of copied-data properties: this prefix and 1 to 10 digits.
constexpr char COPYDATA_PREFIX[] = "_TAVO_COPYDATA_";
// The registered-name table holds at most one name per number of the range,
// each of up to 255 characters and its NUL; anything longer is junk.
constexpr size_t NAME_TABLE_MAX_BYTES = (REGISTERED_MESSAGE_LAST - REGISTERED_MESSAGE_FIRST + 1) * 256;

// The launcher's view messages: with view code 7 lParam is the address of a
// wide text, with code 8 the address of a rectangle (0: the whole window).
constexpr UINT VIEW_COMMAND = 2027;
constexpr UINT VIEW_NOTIFY = 2028;
constexpr WPARAM VIEW_CODE_POPUP_TEXT = 7;
constexpr WPARAM VIEW_CODE_INVALIDATE = 8;

// What becomes of a message from another program whose parameter would be an
// address (or a device context) inside this process: another process cannot
// name one, and a procedure that took it would read whatever lies there.
enum class ForeignAction { Refuse, ZeroWParam, ZeroLParam };
struct ForeignRule {
    UINT uMsg;
    bool bAnyCode;
    WPARAM code;
    ForeignAction action;
};
constexpr ForeignRule FOREIGN_RULES[] = {
    {WM_CREATE, true, 0, ForeignAction::ZeroLParam},     // the creation record
    {WM_ERASEBKGND, true, 0, ForeignAction::ZeroWParam}, // the device context to erase
    {WM_COPYDATA, true, 0, ForeignAction::Refuse},       // arrives only as copied data
    {VIEW_COMMAND, false, VIEW_CODE_POPUP_TEXT, ForeignAction::Refuse},
    {VIEW_NOTIFY, false, VIEW_CODE_POPUP_TEXT, ForeignAction::Refuse},
    // Without its rectangle the request still repaints: the whole window.
    {VIEW_COMMAND, false, VIEW_CODE_INVALIDATE, ForeignAction::ZeroLParam},
    {VIEW_NOTIFY, false, VIEW_CODE_INVALIDATE, ForeignAction::ZeroLParam},
};

const char* const REFUSAL_NAMES[] = {
    "malformed message",
    "WM_COPYDATA outside copied data",
    "address parameter from another program",
    "copied data naming a foreign property or window",
    "copied-data record above the size limit",
    "short copied-data record",
    "reply not from the window asked or with no waiting send",
    "synthetic structure event",
    "event beyond the deferred-queue limit",
};

std::string WindowName(xcb_window_t window)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "0x%x", window);
    return sz;
}

UINT NumberOfIndex(size_t nIndex)
{
    UINT n = REGISTERED_MESSAGE_FIRST;
    for (size_t i = 0;; ++n) {
        if (std::find(std::begin(FIXED_NUMBERS), std::end(FIXED_NUMBERS), n) != std::end(FIXED_NUMBERS)) continue;
        if (i++ == nIndex) return n;
    }
}

std::string FoldAscii(std::string str)
{
    for (auto& ch : str)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return str;
}

std::u16string Latin1ToWide(const std::string& str)
{
    std::u16string result;
    for (unsigned char ch : str) result.push_back(ch);
    return result;
}

bool IsCopyDataName(const std::string& strName)
{
    size_t nPrefix = sizeof COPYDATA_PREFIX - 1;
    if (strName.compare(0, nPrefix, COPYDATA_PREFIX) != 0) return false;
    size_t nDigits = strName.size() - nPrefix;
    return nDigits >= 1 && nDigits <= 10 &&
           std::all_of(strName.begin() + static_cast<long>(nPrefix), strName.end(),
                       [](char ch) { return ch >= '0' && ch <= '9'; });
}

bool IsProtocolAtom(const X11Connection& x, xcb_atom_t type)
{
    return type == x.Get(Atom::TavoSend) || type == x.Get(Atom::TavoNotify) || type == x.Get(Atom::TavoCopyData) ||
           type == x.Get(Atom::TavoReply);
}

} // namespace

xcb_window_t X11WindowSystem::MessageWindow()
{
    if (m_wndMessage) return m_wndMessage;
    // An unmapped input-only window: the address replies come back to and the
    // holder of outgoing copied data, for programs with or without windows.
    xcb_connection_t* c = m_pX->Conn();
    m_wndMessage = xcb_generate_id(c);
    uint32_t values[] = {1};
    xcb_create_window(c, 0, m_wndMessage, m_pX->Root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
    // Marked as a window of a peer program: receivers take copied data only
    // from such windows.
    uint32_t nVersion = 1;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_wndMessage, m_pX->Get(Atom::TavoPeer), XCB_ATOM_CARDINAL, 32, 1,
                        &nVersion);
    return m_wndMessage;
}

bool X11WindowSystem::WatchWindow(xcb_window_t window)
{
    if (m_watched.count(window)) return true;
    // Selecting its destruction both proves the window exists now and tells a
    // waiting send at once when it goes away.
    uint32_t mask[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    if (!m_pX->Check(xcb_change_window_attributes_checked(m_pX->Conn(), window, XCB_CW_EVENT_MASK, mask),
                     "watch window"))
        return false;
    m_watched.insert(window);
    m_vanished.erase(window);
    return true;
}

bool X11WindowSystem::SendEvent(xcb_window_t target, xcb_atom_t type, const uint32_t data[5], bool bChecked)
{
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = target;
    ev.type = type;
    std::memcpy(ev.data.data32, data, 5 * sizeof(uint32_t));
    // An empty event mask delivers the event to the program that made the window.
    const char* pEvent = reinterpret_cast<const char*>(&ev);
    if (bChecked) return m_pX->Check(xcb_send_event_checked(m_pX->Conn(), 0, target, 0, pEvent), "send event");
    xcb_send_event(m_pX->Conn(), 0, target, 0, pEvent);
    return true;
}

void X11WindowSystem::SendReply(xcb_window_t target, uint32_t nSerial, uint32_t nResult, uint32_t nStatus,
                                xcb_window_t from)
{
    if (!target) return;
    uint32_t data[5] = {nSerial, nResult, nStatus, from, 0};
    // The loop that handled the send flushes once for all the replies of
    // its pass: a flush per reply would cost a write each under a flood.
    SendEvent(target, m_pX->Get(Atom::TavoReply), data, false);
}

uint32_t X11WindowSystem::NewSerial()
{
    // Serials nobody can guess: a reply counts only with the serial of its
    // send, so another program cannot answer in the asked window's place.
    for (;;) {
        uint32_t nSerial = 0;
        if (getrandom(&nSerial, sizeof nSerial, 0) != static_cast<ssize_t>(sizeof nSerial))
            nSerial = std::random_device()();
        if (nSerial != 0 && !m_pending.count(nSerial)) return nSerial;
    }
}

void X11WindowSystem::Refuse(Refusal kind, xcb_window_t sender, const std::string& strDetail)
{
    static_assert(std::size(REFUSAL_NAMES) == static_cast<size_t>(Refusal::Count));
    RefusalNote& note = m_refusals[static_cast<int>(kind)];
    SteadyTime now = std::chrono::steady_clock::now();
    if (note.bLogged && now - note.last < REFUSAL_LOG_INTERVAL) {
        ++note.nSuppressed;
        return;
    }
    std::string strText = std::string("X11: refused ") + REFUSAL_NAMES[static_cast<int>(kind)] + " from " +
                          (sender ? "window " + WindowName(sender) : std::string("an unnamed sender"));
    if (!strDetail.empty()) strText += " (" + strDetail + ")";
    if (note.nSuppressed) strText += ", " + std::to_string(note.nSuppressed) + " more of this kind before it";
    strText += "\r\n";
    note = RefusalNote{now, 0, true};
    if (IDebugChannel* pDebug = Platform().pDebug) pDebug->Write(Utf8ToWide(strText));
}

bool X11WindowSystem::TakeForeign(const char* pszHow, xcb_window_t sender, UINT uMsg, WPARAM* pwParam, LPARAM* plParam)
{
    for (const ForeignRule& rule : FOREIGN_RULES) {
        if (rule.uMsg != uMsg || (!rule.bAnyCode && rule.code != *pwParam)) continue;
        std::string strDetail = std::string(pszHow) + " of message " + std::to_string(uMsg) + ", wParam " +
                                std::to_string(*pwParam) + ", lParam " + std::to_string(*plParam);
        switch (rule.action) {
        case ForeignAction::Refuse:
            Refuse(uMsg == WM_COPYDATA ? Refusal::CopyDataOutsideItsPath : Refusal::AddressFromElsewhere, sender,
                   strDetail);
            return false;
        case ForeignAction::ZeroWParam:
            if (*pwParam) Refuse(Refusal::AddressFromElsewhere, sender, strDetail + ", wParam taken as 0");
            *pwParam = 0;
            break;
        case ForeignAction::ZeroLParam:
            if (*plParam) Refuse(Refusal::AddressFromElsewhere, sender, strDetail + ", lParam taken as 0");
            *plParam = 0;
            break;
        }
    }
    return true;
}

void X11WindowSystem::HandleClientMessage(const xcb_client_message_event_t* pEvent)
{
    const X11Connection& x = *m_pX;
    const uint32_t* d = pEvent->data.data32;
    bool bPost = pEvent->type == x.Get(Atom::TavoPost);
    if (pEvent->format != 32) {
        if (bPost || IsProtocolAtom(x, pEvent->type))
            Refuse(Refusal::Malformed, 0, "format " + std::to_string(pEvent->format));
        return;
    }
    if (bPost) {
        WPARAM wParam = d[1];
        LPARAM lParam = WireToLParam(d[2]);
        if (Own(ToHwnd(pEvent->window)) && TakeForeign("post", 0, d[0], &wParam, &lParam))
            Enqueue(ToHwnd(pEvent->window), d[0], wParam, lParam, "post");
    } else if (pEvent->type == x.Get(Atom::TavoSend)) {
        HandleIncomingSend(pEvent, false, false);
    } else if (pEvent->type == x.Get(Atom::TavoNotify)) {
        HandleIncomingSend(pEvent, false, true);
    } else if (pEvent->type == x.Get(Atom::TavoCopyData)) {
        HandleIncomingSend(pEvent, true, false);
    } else if (pEvent->type == x.Get(Atom::TavoReply)) {
        HandleReply(pEvent);
    } else if (pEvent->type == x.Get(Atom::WmProtocols) && d[0] == x.Get(Atom::WmDeleteWindow)) {
        if (Own(ToHwnd(pEvent->window))) Enqueue(ToHwnd(pEvent->window), WM_CLOSE, 0, 0, "local");
    }
}

void X11WindowSystem::HandleReply(const xcb_client_message_event_t* pEvent)
{
    const uint32_t* d = pEvent->data.data32;
    auto it = m_pending.find(d[0]);
    // A reply counts only on the window replies come to, for a send still
    // waiting, and from the window that send went to. A late reply, after
    // its send gave up, ends here too.
    if (pEvent->window != m_wndMessage || it == m_pending.end() || it->second != d[3]) {
        Refuse(Refusal::ForgedReply, d[3], "serial " + std::to_string(d[0]));
        return;
    }
    m_replies[d[0]] = {d[1], d[2]};
}

void X11WindowSystem::HandleIncomingSend(const xcb_client_message_event_t* pEvent, bool bCopyData, bool bNotify)
{
    const uint32_t* d = pEvent->data.data32;
    xcb_window_t sender = bNotify ? 0 : d[3];
    uint32_t nSerial = d[4];
    X11Window* p = Own(ToHwnd(pEvent->window));
    if (!p) {
        if (!bNotify) SendReply(sender, nSerial, 0, REPLY_NO_WINDOW, pEvent->window);
        return;
    }
    LRESULT result = 0;
    bool bHandled = true;
    if (bCopyData) {
        result = ReceiveCopyData(p, pEvent, &bHandled);
    } else {
        WPARAM wParam = d[1];
        LPARAM lParam = WireToLParam(d[2]);
        bHandled = TakeForeign(bNotify ? "notify" : "send", sender, d[0], &wParam, &lParam);
        if (bHandled) result = CallProc(p, d[0], wParam, lParam, bNotify ? "notify" : "send");
    }
    if (!bNotify)
        SendReply(sender, nSerial, bHandled ? static_cast<uint32_t>(result) : 0,
                  bHandled ? REPLY_HANDLED : REPLY_NO_WINDOW, pEvent->window);
}

bool X11WindowSystem::IsCopyDataProperty(xcb_atom_t property)
{
    auto it = m_copyDataNames.find(property);
    if (it != m_copyDataNames.end()) return it->second;
    bool bMatch = IsCopyDataName(m_pX->AtomName(property));
    // Atoms are never freed, but a sender may make up new ones: keep the
    // answers for a bounded number of them.
    if (m_copyDataNames.size() < 4096) m_copyDataNames[property] = bMatch;
    return bMatch;
}

LRESULT X11WindowSystem::ReceiveCopyData(X11Window* pWindow, const xcb_client_message_event_t* pEvent, bool* pHandled)
{
    const uint32_t* d = pEvent->data.data32;
    uint32_t cbData = d[1];
    xcb_atom_t property = d[2];
    xcb_window_t sender = d[3];
    std::string strDetail = "kind " + std::to_string(d[0]) + ", " + std::to_string(cbData) + " bytes";
    *pHandled = false;
    if (cbData > COPYDATA_MAX_BYTES) {
        Refuse(Refusal::RecordTooLarge, sender, strDetail);
        return 0;
    }
    // The bytes are read from, and the property deleted on, nothing but a
    // property of the protocol's own name on a window of a peer program:
    // anything else would let the sender make this program read or delete
    // another program's properties.
    if (cbData > 0 && (!property || !IsCopyDataProperty(property))) {
        Refuse(Refusal::ForeignProperty, sender, strDetail + ", property " + std::to_string(property));
        return 0;
    }
    if (!sender || !IsPeerWindow(sender)) {
        Refuse(Refusal::ForeignProperty, sender, strDetail + ", not a peer window");
        return 0;
    }
    std::string strBytes;
    if (cbData > 0) {
        bool bRead = m_pX->ReadProperty(sender, property, &strBytes, cbData);
        if (bRead) xcb_delete_property(m_pX->Conn(), sender, property);
        if (!bRead || strBytes.size() < cbData) {
            // A record that did not arrive whole is not handed on.
            Refuse(Refusal::ShortRecord, sender, strDetail + ", " + std::to_string(strBytes.size()) + " arrived");
            return 0;
        }
    }
    *pHandled = true;
    COPYDATASTRUCT cds{d[0], cbData, cbData ? strBytes.data() : nullptr};
    return CallProc(pWindow, WM_COPYDATA, sender, reinterpret_cast<LPARAM>(&cds), "send");
}

bool X11WindowSystem::PutCopyData(xcb_atom_t property, const COPYDATASTRUCT& data)
{
    xcb_connection_t* c = m_pX->Conn();
    const char* pBytes = static_cast<const char*>(data.lpData);
    if (data.cbData && !pBytes) return false;
    size_t nDone = 0;
    do {
        size_t nSlice = std::min<size_t>(COPYDATA_SLICE, data.cbData - nDone);
        xcb_change_property(c, nDone ? XCB_PROP_MODE_APPEND : XCB_PROP_MODE_REPLACE, MessageWindow(), property,
                            XCB_ATOM_CARDINAL, 8, static_cast<uint32_t>(nSlice), pBytes + nDone);
        nDone += nSlice;
    } while (nDone < data.cbData);
    return true;
}

X11WindowSystem::SendStatus X11WindowSystem::SendToPeer(xcb_window_t target, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                                        unsigned nTimeoutMs, LRESULT* pResult)
{
    if (!target || !WatchWindow(target)) return SendStatus::Vanished;
    uint32_t nSerial = NewSerial();
    xcb_atom_t property = XCB_ATOM_NONE;
    uint32_t data[5] = {uMsg, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam), MessageWindow(), nSerial};
    xcb_atom_t type = m_pX->Get(Atom::TavoSend);
    if (uMsg == WM_COPYDATA) {
        const auto* pData = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (!pData || pData->cbData > COPYDATA_MAX_BYTES) return SendStatus::Refused;
        // One property name per nesting level: a send made while handling a
        // send never overwrites the outer one's bytes.
        property = m_pX->Intern("_TAVO_COPYDATA_" + std::to_string(m_nSendDepth));
        if (pData->cbData && !PutCopyData(property, *pData)) return SendStatus::Refused;
        data[0] = static_cast<uint32_t>(pData->dwData);
        data[1] = pData->cbData;
        data[2] = pData->cbData ? property : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        type = m_pX->Get(Atom::TavoCopyData);
    }
    SendEvent(target, type, data, false);
    m_pending[nSerial] = target;
    ++m_nSendDepth;
    SendStatus status = WaitForReply(nSerial, target, nTimeoutMs, pResult);
    --m_nSendDepth;
    m_pending.erase(nSerial);
    m_replies.erase(nSerial);
    if (property != XCB_ATOM_NONE) {
        xcb_delete_property(m_pX->Conn(), MessageWindow(), property);
        xcb_flush(m_pX->Conn());
    }
    return status;
}

X11WindowSystem::SendStatus X11WindowSystem::WaitForReply(uint32_t nSerial, xcb_window_t target, unsigned nTimeoutMs,
                                                          LRESULT* pResult)
{
    SteadyTime deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    for (;;) {
        auto it = m_replies.find(nSerial);
        if (it != m_replies.end()) {
            *pResult = WireToLParam(it->second.first);
            return it->second.second == REPLY_HANDLED ? SendStatus::Answered : SendStatus::Vanished;
        }
        if (m_vanished.count(target)) return SendStatus::Vanished;
        if (m_pX->Broken()) return SendStatus::Vanished;
        // The clock is read on every pass, whatever else keeps coming.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return SendStatus::TimedOut;
        int nHandled = 0;
        while (nHandled < WAIT_PASS_EVENTS) {
            XEvent pEvent{xcb_poll_for_event(m_pX->Conn())};
            if (!pEvent) break;
            ++nHandled;
            if (HandleWhileWaiting(std::move(pEvent)) && (m_replies.count(nSerial) || m_vanished.count(target))) break;
        }
        xcb_flush(m_pX->Conn());
        if (nHandled) continue;
        pollfd fd{xcb_get_file_descriptor(m_pX->Conn()), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(std::min<long long>(left.count() + 1, 1000)));
    }
}

bool X11WindowSystem::HandleWhileWaiting(XEvent pEvent)
{
    uint8_t nType = pEvent->response_type & 0x7F;
    bool bNow = nType == 0 || nType == XCB_DESTROY_NOTIFY ||
                (nType == XCB_CLIENT_MESSAGE &&
                 IsProtocolAtom(*m_pX, reinterpret_cast<xcb_client_message_event_t*>(pEvent.get())->type));
    // Sends that reach this program while it waits are handled now, so two
    // programs sending to each other never lock; the rest waits for the
    // message loop, in order, as long as there is room.
    if (bNow) {
        HandleEvent(pEvent.get());
        return true;
    }
    if (m_deferred.size() < DEFERRED_LIMIT) {
        m_deferred.push_back(std::move(pEvent));
    } else {
        xcb_window_t sender =
            nType == XCB_CLIENT_MESSAGE ? reinterpret_cast<xcb_client_message_event_t*>(pEvent.get())->window : 0;
        Refuse(Refusal::QueueFull, 0,
               "event type " + std::to_string(nType) + (sender ? " to window " + WindowName(sender) : ""));
    }
    return false;
}

LRESULT X11WindowSystem::SendMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (X11Window* p = Own(hWnd)) return CallProc(p, uMsg, wParam, lParam, "local");
    LRESULT result = 0;
    SendStatus status = SendToPeer(ToXid(hWnd), uMsg, wParam, lParam, SEND_WAIT_LIMIT_MS, &result);
    if (status == SendStatus::Answered) return result;
    SetLastError(status == SendStatus::TimedOut  ? ERROR_TIMEOUT
                 : status == SendStatus::Refused ? ERROR_INVALID_PARAMETER
                                                 : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
}

LRESULT X11WindowSystem::SendMessageTimeout(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, UINT, UINT uTimeout,
                                            DWORD_PTR* pResult)
{
    LRESULT result = 0;
    if (X11Window* p = Own(hWnd)) {
        result = CallProc(p, uMsg, wParam, lParam, "local");
        if (pResult) *pResult = static_cast<DWORD_PTR>(result);
        return 1;
    }
    SendStatus status = SendToPeer(ToXid(hWnd), uMsg, wParam, lParam, uTimeout, &result);
    if (status == SendStatus::Answered) {
        if (pResult) *pResult = static_cast<DWORD_PTR>(result);
        return 1;
    }
    SetLastError(status == SendStatus::TimedOut  ? ERROR_TIMEOUT
                 : status == SendStatus::Refused ? ERROR_INVALID_PARAMETER
                                                 : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
}

BOOL X11WindowSystem::PostMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (!hWnd || Own(hWnd)) {
        // A post without a window goes to this program's own queue.
        Enqueue(hWnd, uMsg, wParam, lParam, "local");
        return TRUE;
    }
    if (uMsg == WM_COPYDATA) {
        // Its bytes live only as long as a send; posting it would lose them.
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (hWnd == HWND_BROADCAST) {
        BroadcastPost(uMsg, wParam, lParam);
        return TRUE;
    }
    uint32_t data[5] = {uMsg, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam), 0, 0};
    if (!WatchWindow(ToXid(hWnd)) || !SendEvent(ToXid(hWnd), m_pX->Get(Atom::TavoPost), data, false)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    xcb_flush(m_pX->Conn());
    return TRUE;
}

BOOL X11WindowSystem::SendNotifyMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (X11Window* p = Own(hWnd)) {
        CallProc(p, uMsg, wParam, lParam, "local");
        return TRUE;
    }
    if (uMsg == WM_COPYDATA) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    uint32_t data[5] = {uMsg, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam), 0, 0};
    if (!hWnd || !WatchWindow(ToXid(hWnd)) || !SendEvent(ToXid(hWnd), m_pX->Get(Atom::TavoNotify), data, false)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    xcb_flush(m_pX->Conn());
    return TRUE;
}

bool X11WindowSystem::IsPeerWindow(xcb_window_t window)
{
    std::string strValue;
    return m_pX->ReadProperty(window, m_pX->Get(Atom::TavoPeer), &strValue, 4);
}

void X11WindowSystem::BroadcastPost(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    uint32_t data[5] = {uMsg, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam), 0, 0};
    for (xcb_window_t window : m_pX->TopLevelWindows()) {
        if (Own(ToHwnd(window))) {
            if (!Own(ToHwnd(window))->bModalBox) Enqueue(ToHwnd(window), uMsg, wParam, lParam, "local");
        } else if (IsPeerWindow(window)) {
            SendEvent(window, m_pX->Get(Atom::TavoPost), data, false);
        }
    }
    xcb_flush(m_pX->Conn());
}

UINT X11WindowSystem::RegisterWindowMessage(const WCHAR* pszName)
{
    if (!pszName || !*pszName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string strName = WideToUtf8(pszName);
    std::string strKey = FoldAscii(strName);
    std::u16string strCacheKey = Utf8ToWide(strKey);
    auto it = m_registered.find(strCacheKey);
    if (it != m_registered.end()) return it->second;

    // The table of names lives on the root window; the server grab makes
    // look-up and append one step for every program at once.
    xcb_connection_t* c = m_pX->Conn();
    xcb_atom_t table = m_pX->Get(Atom::TavoMessageNames);
    xcb_grab_server(c);
    std::string strTable;
    bool bTruncated = false;
    m_pX->ReadProperty(m_pX->Root(), table, &strTable, NAME_TABLE_MAX_BYTES, nullptr, &bTruncated);
    size_t nIndex = 0, nStart = 0;
    bool bFound = false;
    while (nStart < strTable.size()) {
        size_t nEnd = strTable.find('\0', nStart);
        if (nEnd == std::string::npos) nEnd = strTable.size();
        if (FoldAscii(strTable.substr(nStart, nEnd - nStart)) == strKey) {
            bFound = true;
            break;
        }
        ++nIndex;
        nStart = nEnd + 1;
    }
    // A name goes into the table only when it gets a number there: a table
    // full of names (or of junk) must not grow with every attempt.
    UINT nNumber = bFound || !bTruncated ? NumberOfIndex(nIndex) : REGISTERED_MESSAGE_LAST + 1;
    if (!bFound && nNumber <= REGISTERED_MESSAGE_LAST) {
        std::string strEntry = strName + '\0';
        xcb_change_property(c, XCB_PROP_MODE_APPEND, m_pX->Root(), table, m_pX->Get(Atom::Utf8String), 8,
                            static_cast<uint32_t>(strEntry.size()), strEntry.data());
    }
    xcb_ungrab_server(c);
    xcb_flush(c);
    if (nNumber > REGISTERED_MESSAGE_LAST) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    m_registered[strCacheKey] = nNumber;
    return nNumber;
}

HWND X11WindowSystem::FindWindow(const WCHAR* pszClass, const WCHAR* pszTitle)
{
    xcb_connection_t* c = m_pX->Conn();
    std::vector<xcb_window_t> windows = m_pX->TopLevelWindows();
    std::vector<xcb_get_property_cookie_t> classCookies, netNameCookies, nameCookies;
    // All questions first, then the answers: one round trip for the lot.
    for (xcb_window_t w : windows) {
        classCookies.push_back(xcb_get_property(c, 0, w, m_pX->Get(Atom::WmClass), XCB_ATOM_ANY, 0, 1024));
        netNameCookies.push_back(xcb_get_property(c, 0, w, m_pX->Get(Atom::NetWmName), XCB_ATOM_ANY, 0, 1024));
        nameCookies.push_back(xcb_get_property(c, 0, w, m_pX->Get(Atom::WmName), XCB_ATOM_ANY, 0, 1024));
    }
    auto text = [&](xcb_get_property_cookie_t cookie, bool* pPresent, xcb_atom_t* pType) {
        XReply<xcb_get_property_reply_t> pReply(xcb_get_property_reply(c, cookie, nullptr));
        *pPresent = pReply && pReply->type != XCB_ATOM_NONE;
        if (pType) *pType = pReply ? pReply->type : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        if (!*pPresent) return std::string();
        return std::string(static_cast<const char*>(xcb_get_property_value(pReply.get())),
                           static_cast<size_t>(xcb_get_property_value_length(pReply.get())));
    };
    HWND hFound = nullptr;
    for (size_t i = 0; i < windows.size(); ++i) {
        bool bClass = false, bNetName = false, bName = false;
        xcb_atom_t nameType = XCB_ATOM_NONE;
        std::string strWmClass = text(classCookies[i], &bClass, nullptr);
        std::string strNetName = text(netNameCookies[i], &bNetName, nullptr);
        std::string strName = text(nameCookies[i], &bName, &nameType);
        if (hFound) continue;
        if (pszClass) {
            size_t nSep = strWmClass.find('\0');
            std::string strClass = nSep == std::string::npos ? std::string() : strWmClass.substr(nSep + 1);
            if (!strClass.empty() && strClass.back() == '\0') strClass.pop_back();
            if (!bClass || !WideEqualsNoCase(Utf8ToWide(strClass), pszClass)) continue;
        }
        if (pszTitle) {
            if (!bNetName && !bName) continue;
            std::u16string strTitle = bNetName                      ? Utf8ToWide(strNetName)
                                      : nameType == XCB_ATOM_STRING ? Latin1ToWide(strName)
                                                                    : Utf8ToWide(strName);
            if (strTitle != pszTitle) continue;
        }
        hFound = ToHwnd(windows[i]);
    }
    return hFound;
}
