// Post latency and send round trip between two programs through the windows
// layer, against a raw ClientMessage ping-pong between two programs over plain
// xcb (the floor any protocol on X can reach).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/host/x11_window_system.h"

namespace {

// These are private message numbers above WM_USER. A ping is answered with a posted pong, and an
// echo with a send reply.
constexpr UINT MSG_PING = WM_USER + 1;
constexpr UINT MSG_PONG = WM_USER + 2;
constexpr UINT MSG_ECHO = WM_USER + 3;

// They are filled in only inside the forked peer process, and PeerProc reaches the window layer
// and its reply target through them.
std::unique_ptr<IWindowSystem> g_pPeerWindows;
HWND g_hPeerReplyTo = nullptr;

// The process id keeps two runs on one X server apart. Both titles are built before the fork, so
// they carry the same id.
std::string Title(const char* pszWhat) { return std::string(pszWhat) + std::to_string(getpid()); }

// The string is widened byte by byte, which keeps the text only for ASCII titles such as these.
std::u16string Wide(const std::string& str) { return std::u16string(str.begin(), str.end()); }

LRESULT PeerProc(HWND, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // The pong is posted back to the owner's window with the same wParam.
    if (uMsg == MSG_PING) g_pPeerWindows->PostMessage(g_hPeerReplyTo, MSG_PONG, wParam, 0);
    if (uMsg == MSG_ECHO) return static_cast<LRESULT>(wParam + 1);
    // WM_COPYDATA is answered with the byte count received, so the sender can check that the whole
    // record arrived.
    if (uMsg == WM_COPYDATA) return static_cast<LRESULT>(reinterpret_cast<const COPYDATASTRUCT*>(lParam)->cbData);
    return 0;
}

// The answering program: a window that returns pings as posts and echoes sends.
pid_t StartPeer(const std::string& strOwnTitle, const std::string& strPeerTitle)
{
    // The parent gets the child's pid back at once. The child carries on below and leaves only
    // through _exit.
    pid_t pid = fork();
    if (pid != 0) return pid;
    std::string strError;
    g_pPeerWindows = CreateX11WindowSystem(&strError);
    if (!g_pPeerWindows) _exit(1);
    WNDCLASSW wc{};
    wc.lpfnWndProc = PeerProc;
    wc.lpszClassName = u"TavoBenchPeer";
    g_pPeerWindows->RegisterClass(wc);
    std::u16string strPeer = Wide(strPeerTitle), strOwn = Wide(strOwnTitle);
    while (!(g_hPeerReplyTo = g_pPeerWindows->FindWindow(nullptr, strOwn.c_str()))) usleep(1000);
    g_pPeerWindows->CreateWindowEx(0, u"TavoBenchPeer", strPeer.c_str(), 0, 0, 0, 10, 10, nullptr, nullptr, nullptr);
    MSG msg{};
    while (g_pPeerWindows->GetMessage(&msg) > 0) g_pPeerWindows->DispatchMessage(msg);
    // _exit skips the atexit handlers and static destructors copied from the parent.
    _exit(0);
}

// Pongs are taken from GetMessage in the timed loop, so this procedure has nothing to do.
LRESULT OwnProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

struct LayerPair {
    pid_t pid = -1;
    std::unique_ptr<IWindowSystem> pWindows;
    HWND hPeer = nullptr;

    LayerPair()
    {
        std::string strOwn = Title("BenchOwn"), strPeer = Title("BenchPeer");
        pid = StartPeer(strOwn, strPeer);
        std::string strError;
        pWindows = CreateX11WindowSystem(&strError);
        WNDCLASSW wc{};
        wc.lpfnWndProc = OwnProc;
        wc.lpszClassName = u"TavoBenchOwn";
        pWindows->RegisterClass(wc);
        std::u16string strWideOwn = Wide(strOwn), strWidePeer = Wide(strPeer);
        // Creating this window is what ends the peer's wait; after that the owner polls until the
        // peer's window appears.
        pWindows->CreateWindowEx(0, u"TavoBenchOwn", strWideOwn.c_str(), 0, 0, 0, 10, 10, nullptr, nullptr, nullptr);
        while (!(hPeer = pWindows->FindWindow(nullptr, strWidePeer.c_str()))) usleep(1000);
    }
    ~LayerPair()
    {
        // WM_QUIT ends the peer's message loop. The layer is then torn down and the child reaped.
        pWindows->PostMessage(hPeer, WM_QUIT, 0, 0);
        pWindows.reset();
        waitpid(pid, nullptr, 0);
    }
};

// One iteration: a post there and a post back, so each post is half of it.
void BM_LayerPostPingPong(benchmark::State& state)
{
    LayerPair pair;
    MSG msg{};
    for (auto _ : state) {
        // Any other message is read and discarded until the pong arrives.
        pair.pWindows->PostMessage(pair.hPeer, MSG_PING, 1, 0);
        do {
            pair.pWindows->GetMessage(&msg);
        } while (msg.message != MSG_PONG);
    }
}
// Real time is used because most of each iteration is spent waiting on the other process.
BENCHMARK(BM_LayerPostPingPong)->UseRealTime();

void BM_LayerSendRoundTrip(benchmark::State& state)
{
    LayerPair pair;
    // n changes every iteration, so a stale reply would not equal n + 1.
    WPARAM n = 0;
    for (auto _ : state) {
        if (pair.pWindows->SendMessage(pair.hPeer, MSG_ECHO, n, 0) != static_cast<LRESULT>(n + 1))
            state.SkipWithError("wrong answer");
        ++n;
    }
}
BENCHMARK(BM_LayerSendRoundTrip)->UseRealTime();

// A modem record (two floats) handed over as copied data and answered.
void BM_LayerCopyDataRoundTrip(benchmark::State& state)
{
    LayerPair pair;
    float values[2] = {-70.0f, -16.0f};
    // The record is eight bytes, so the only correct reply is 8.
    COPYDATASTRUCT cds{9991, sizeof values, values};
    for (auto _ : state) {
        if (pair.pWindows->SendMessage(pair.hPeer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)) !=
            static_cast<LRESULT>(sizeof values))
            state.SkipWithError("wrong answer");
    }
}
BENCHMARK(BM_LayerCopyDataRoundTrip)->UseRealTime();

void SendRaw(xcb_connection_t* c, xcb_window_t target, xcb_window_t from)
{
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 gives 32-bit data words. Word 0 carries the sender's window, which the receiver
    // answers; 0 tells the child to stop.
    ev.format = 32;
    ev.window = target;
    ev.type = XCB_ATOM_STRING;
    ev.data.data32[0] = from;
    // With no propagation and an empty event mask, X delivers the event to the client that created
    // the target window.
    xcb_send_event(c, 0, target, 0, reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
}

xcb_window_t CreateRawWindow(xcb_connection_t* c)
{
    xcb_screen_t* pScreen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t w = xcb_generate_id(c);
    // The window is a 1x1 input-only window that is never mapped. It serves only as an address for
    // ClientMessages.
    xcb_create_window(c, 0, w, pScreen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0,
                      nullptr);
    // Made for sure before its id is handed to the other side.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return w;
}

// Baseline: a ClientMessage there and one back, nothing else.
void BM_RawClientMessagePingPong(benchmark::State& state)
{
    int fds[2];
    // The pipe carries the child's window id to the parent.
    if (pipe(fds) != 0) return;
    pid_t pid = fork();
    if (pid == 0) {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        xcb_window_t w = CreateRawWindow(c);
        if (write(fds[1], &w, sizeof(w)) != sizeof(w)) _exit(1);
        while (xcb_generic_event_t* pEvent = xcb_wait_for_event(c)) {
            // The top bit marks events sent with SendEvent, so it is masked off before the type is
            // compared.
            if ((pEvent->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
                auto* pMessage = reinterpret_cast<xcb_client_message_event_t*>(pEvent);
                if (pMessage->data.data32[0] == 0) _exit(0);
                // Messages that name the child's own window are not answered.
                if (pMessage->data.data32[0] != w) SendRaw(c, pMessage->data.data32[0], w);
            }
            free(pEvent);
        }
        _exit(0);
    }
    xcb_window_t peer = 0;
    // This read blocks until the child has made its window and written its id.
    if (read(fds[0], &peer, sizeof(peer)) != sizeof(peer)) return;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_window_t w = CreateRawWindow(c);
    for (auto _ : state) {
        SendRaw(c, peer, w);
        for (;;) {
            xcb_generic_event_t* pEvent = xcb_wait_for_event(c);
            // A null event means the connection failed, and that ends the wait as well.
            bool bPong = pEvent && (pEvent->response_type & 0x7F) == XCB_CLIENT_MESSAGE;
            free(pEvent);
            if (bPong || !pEvent) break;
        }
    }
    // A sender of 0 tells the child to exit.
    SendRaw(c, peer, 0);
    // Requests the server has not read when a connection closes may be lost.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    waitpid(pid, nullptr, 0);
    close(fds[0]);
    close(fds[1]);
}
BENCHMARK(BM_RawClientMessagePingPong)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
