/*
 * Keeps a stream of short-lived X windows acting as peers: each is created, marked with the peer
 * property and the churn class, and destroyed again, with incoming client messages answered
 * between creations. Churner owns the atoms and the list of silent windows, and RunChurn decides
 * when windows go. A send is answered with message plus wParam. Copied data is answered with kind
 * plus one plus the sum of the bytes read from a property on the sender's window. Each answer is a
 * client message carrying the request's serial, while posts and notifies are only counted.
 */
#include "soak/churn_windows.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

namespace {

constexpr auto EVENT_BUDGET = std::chrono::microseconds(2000);

struct Atoms {
    xcb_atom_t netWmName, utf8, peer, post, notify, send, copyData, reply;
};

xcb_atom_t Intern(xcb_connection_t* pConnection, const char* pszName)
{
    // only_if_exists is 0, so the server creates the atom if it lacks it; a failed request yields
    // XCB_ATOM_NONE.
    auto cookie = xcb_intern_atom(pConnection, 0, static_cast<uint16_t>(std::strlen(pszName)), pszName);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> pReply(
        xcb_intern_atom_reply(pConnection, cookie, nullptr), &std::free);
    return pReply ? pReply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

class Churner {
public:
    Churner(xcb_connection_t* pConnection, ChurnFigures* pFigures) : m_pConnection(pConnection), m_pFigures(pFigures)
    {
        m_pScreen = xcb_setup_roots_iterator(xcb_get_setup(pConnection)).data;
        m_atoms = {Intern(pConnection, "_NET_WM_NAME"),   Intern(pConnection, "UTF8_STRING"),
                   Intern(pConnection, "_TAVO_PEER"),     Intern(pConnection, "_TAVO_POST"),
                   Intern(pConnection, "_TAVO_NOTIFY"),   Intern(pConnection, "_TAVO_SEND"),
                   Intern(pConnection, "_TAVO_COPYDATA"), Intern(pConnection, "_TAVO_REPLY")};
    }

    xcb_window_t Create(long nIndex)
    {
        const xcb_window_t window = xcb_generate_id(m_pConnection);
        xcb_create_window(m_pConnection, XCB_COPY_FROM_PARENT, window, m_pScreen->root, 0, 0, 8, 8, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, m_pScreen->root_visual, 0, nullptr);
        const std::string strTitle = "churn-" + std::to_string(nIndex);
        // sizeof counts the closing NUL, so both the instance and the class name end in one, as
        // WM_CLASS expects.
        const char szClass[] = "churn\0TavoChurn";
        const uint32_t nPeer = 1;
        xcb_change_property(m_pConnection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            sizeof szClass, szClass);
        xcb_change_property(m_pConnection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(strTitle.size()), strTitle.data());
        xcb_change_property(m_pConnection, XCB_PROP_MODE_REPLACE, window, m_atoms.netWmName, m_atoms.utf8, 8,
                            static_cast<uint32_t>(strTitle.size()), strTitle.data());
        xcb_change_property(m_pConnection, XCB_PROP_MODE_REPLACE, window, m_atoms.peer, XCB_ATOM_CARDINAL, 32, 1,
                            &nPeer);
        xcb_map_window(m_pConnection, window);
        xcb_flush(m_pConnection);
        ++m_pFigures->nWindows;
        // Indices 0, 50, 100 and so on go on the silent list; Handle ignores sends and copies
        // aimed at them.
        if (nIndex % CHURN_SILENT_EVERY == 0) m_silent.push_back(window);
        return window;
    }

    void Destroy(xcb_window_t window)
    {
        xcb_destroy_window(m_pConnection, window);
        xcb_flush(m_pConnection);
        std::erase(m_silent, window);
    }

    // Answers what arrives for a short while.
    void HandleEvents()
    {
        // Polls without blocking for up to the budget; events still queued when it ends wait for
        // the next call.
        const auto end = std::chrono::steady_clock::now() + EVENT_BUDGET;
        while (std::chrono::steady_clock::now() < end) {
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> pEvent(xcb_poll_for_event(m_pConnection),
                                                                              &std::free);
            if (!pEvent) continue;
            // Masking off 0x80 drops the flag carried by events that another client sent, so their
            // client messages still match.
            if ((pEvent->response_type & 0x7F) == XCB_CLIENT_MESSAGE)
                Handle(*reinterpret_cast<xcb_client_message_event_t*>(pEvent.get()));
        }
    }

private:
    void Handle(const xcb_client_message_event_t& event)
    {
        const uint32_t* l = event.data.data32;
        // Posts and notifies are counted before the silent check, so silent windows count them
        // too.
        if (event.type == m_atoms.post || event.type == m_atoms.notify) {
            ++m_pFigures->nPostsSeen;
            return;
        }
        if (std::find(m_silent.begin(), m_silent.end(), event.window) != m_silent.end()) return;
        if (event.type == m_atoms.send) {
            ++m_pFigures->nSendsAnswered;
            // A send carries data32[0] message, [1] wParam, [3] the window to reply to and [4] the
            // serial; e.g. message 2154 with wParam 3 answers 2157.
            Reply(l[3], l[4], ChurnSendAnswer(l[0], l[1]), 1, event.window);
        } else if (event.type == m_atoms.copyData) {
            unsigned uAnswer = 0;
            // Copied data carries [0] kind, [1] byte count, [2] the property atom, [3] the
            // sender's window that holds the property and takes the reply, and [4] the serial. A
            // refused copy answers 0 with status 0.
            const bool bWhole = ReadCopy(l, &uAnswer);
            bWhole ? ++m_pFigures->nCopiesAnswered : ++m_pFigures->nCopiesRefused;
            Reply(l[3], l[4], uAnswer, bWhole ? 1 : 0, event.window);
        }
    }

    bool ReadCopy(const uint32_t* l, unsigned* pAnswer)
    {
        const uint32_t cbData = l[1];
        if (cbData == 0) {
            *pAnswer = ChurnCopyAnswer(l[0], nullptr, 0);
            return true;
        }
        // Deletes the property as it reads it. The length is in 32-bit units rounded up, so 5
        // bytes asks for 2 units (8 bytes), and the exact byte count is checked below.
        auto cookie = xcb_get_property(m_pConnection, 1, l[3], l[2], XCB_ATOM_CARDINAL, 0, (cbData + 3) / 4);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> pReply(
            xcb_get_property_reply(m_pConnection, cookie, nullptr), &std::free);
        // Refused when the property is missing, not 8-bit, or not exactly as long as announced.
        if (!pReply || pReply->format != 8 ||
            static_cast<uint32_t>(xcb_get_property_value_length(pReply.get())) != cbData)
            return false;
        *pAnswer =
            ChurnCopyAnswer(l[0], static_cast<const unsigned char*>(xcb_get_property_value(pReply.get())), cbData);
        return true;
    }

    // data32[3] names the churn window that handled the request. The event goes straight to the
    // requester with no event mask and no propagation.
    void Reply(xcb_window_t to, uint32_t nSerial, uint32_t nResult, uint32_t nStatus, xcb_window_t handled)
    {
        xcb_client_message_event_t reply{};
        reply.response_type = XCB_CLIENT_MESSAGE;
        reply.format = 32;
        reply.window = to;
        reply.type = m_atoms.reply;
        reply.data.data32[0] = nSerial;
        reply.data.data32[1] = nResult;
        reply.data.data32[2] = nStatus;
        reply.data.data32[3] = handled;
        xcb_send_event(m_pConnection, 0, to, 0, reinterpret_cast<const char*>(&reply));
        xcb_flush(m_pConnection);
    }

    xcb_connection_t* m_pConnection;
    ChurnFigures* m_pFigures;
    xcb_screen_t* m_pScreen = nullptr;
    Atoms m_atoms{};
    std::deque<xcb_window_t> m_silent;
};

} // namespace

unsigned ChurnSendAnswer(unsigned uMsg, unsigned wParam) { return uMsg + wParam; }

unsigned ChurnCopyAnswer(unsigned long long nKind, const unsigned char* pBytes, size_t nSize)
{
    unsigned uSum = static_cast<unsigned>(nKind) + 1;
    for (size_t i = 0; i < nSize; ++i) uSum += pBytes[i];
    return uSum;
}

// With nAlive 3, the arrival of the third answering window removes the oldest, so between steps at
// most nAlive - 1 answering windows live, plus the silent ones.
bool RunChurn(long nWindows, int nAlive, ChurnFigures* pFigures, std::string* pError)
{
    int nScreen = 0;
    xcb_connection_t* pConnection = xcb_connect(nullptr, &nScreen);
    // xcb_connect hands back a connection object even on failure, so it is checked for an error
    // and still disconnected.
    if (xcb_connection_has_error(pConnection)) {
        *pError = "no X server answers";
        xcb_disconnect(pConnection);
        return false;
    }
    {
        Churner churner(pConnection, pFigures);
        std::deque<xcb_window_t> alive;
        // Silent windows outlive a send's time-out, so that waits end both ways:
        // by the time-out and by the window vanishing.
        std::deque<std::pair<xcb_window_t, std::chrono::steady_clock::time_point>> silent;
        for (long i = 0; i < nWindows; ++i) {
            const xcb_window_t window = churner.Create(i);
            if (i % CHURN_SILENT_EVERY == 0)
                silent.emplace_back(window, std::chrono::steady_clock::now());
            else
                alive.push_back(window);
            churner.HandleEvents();
            if (static_cast<int>(alive.size()) >= nAlive) {
                churner.Destroy(alive.front());
                alive.pop_front();
            }
            // At most one silent window goes per step: the oldest, once it has lived longer than
            // CHURN_SILENT_LIFE.
            if (!silent.empty() && std::chrono::steady_clock::now() - silent.front().second > CHURN_SILENT_LIFE) {
                churner.Destroy(silent.front().first);
                silent.pop_front();
            }
        }
        // Every window still standing is destroyed before the connection closes.
        for (xcb_window_t window : alive) churner.Destroy(window);
        for (const auto& entry : silent) churner.Destroy(entry.first);
    }
    xcb_disconnect(pConnection);
    return true;
}
