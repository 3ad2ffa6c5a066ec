// Hostile programs: a raw xcb client that sends malformed and forged messages
// to a real tavo-peer and to a real tavo-send waiting for its answer. Neither
// may crash, wait without bound, take a forgery for the real thing, or act on
// another program's windows.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/text.h"
#include "tests/host/host_support.h"

// Handed to posix_spawn in WaitingSender, so tavo-send sees this process's display.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using Words = std::array<uint32_t, 5>;

// The pid keeps titles and names apart between test processes sharing one X server; for example,
// "AddrPeer" in pid 42 becomes "AddrPeer42".
std::string Unique(const std::string& strBase) { return strBase + std::to_string(getpid()); }

// The tests aim raw xcb messages at the window whose id is the handle's integer value.
unsigned IdOf(HWND hWnd) { return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(hWnd)); }

// Builds the exact JSON line the peer is expected to print, with fixed field order and no spaces,
// so tests compare whole strings. For example, Line("post", 1324, 8, 0) gives
// {"how":"post","message":1324,"wParam":8,"lParam":0}.
std::string Line(const char* pszHow, UINT uMsg, unsigned long long w, long long l)
{
    return std::string("{\"how\":\"") + pszHow + "\",\"message\":" + std::to_string(uMsg) +
           ",\"wParam\":" + std::to_string(w) + ",\"lParam\":" + std::to_string(l) + "}";
}

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Peak resident memory of a running process, in KiB, from /proc.
long PeakKiB(pid_t pid)
{
    // VmHWM is the kernel's high-water mark of resident memory. stol skips the spaces after the
    // colon and stops at " kB".
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string strLine;
    while (std::getline(status, strLine))
        if (strLine.compare(0, 6, "VmHWM:") == 0) return std::stol(strLine.substr(6));
    // -1 when the process, or its VmHWM line, is gone.
    return -1;
}

// A program that speaks the protocol with raw xcb and lies in it.
class RawClient {
public:
    RawClient()
    {
        // Each RawClient has a connection of its own, so the peer sees it as a separate program.
        m_pConn = xcb_connect(nullptr, nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_pConn)).data->root;
        m_window = xcb_generate_id(m_pConn);
        // An unmapped 1x1 InputOnly window that serves only as this client's address and as a
        // holder of properties.
        xcb_create_window(m_pConn, 0, m_window, m_root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        // The window exists on the server before any other program can be told its id.
        Sync();
    }
    ~RawClient() { xcb_disconnect(m_pConn); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    xcb_window_t Window() const { return m_window; }
    xcb_window_t Root() const { return m_root; }

    // Atoms are interned once per name and cached. only_if_exists 0 creates missing atoms, and a
    // failed request caches 0.
    xcb_atom_t Atom(const std::string& strName)
    {
        auto it = m_atoms.find(strName);
        if (it != m_atoms.end()) return it->second;
        auto* pReply = xcb_intern_atom_reply(
            m_pConn, xcb_intern_atom(m_pConn, 0, static_cast<uint16_t>(strName.size()), strName.data()), nullptr);
        xcb_atom_t atom = pReply ? pReply->atom : 0;
        free(pReply);
        m_atoms[strName] = atom;
        return atom;
    }
    // A window FindWindow finds by title, marked as a peer's when asked.
    void Name(const std::string& strTitle, bool bPeer)
    {
        // WM_CLASS holds two NUL-terminated strings, 16 bytes with both terminators.
        SetProperty(m_window, "WM_NAME", XCB_ATOM_STRING, strTitle);
        SetProperty(m_window, "WM_CLASS", XCB_ATOM_STRING, std::string("hostile\0Hostile\0", 16));
        // Format 32 makes the 4-byte string a single item.
        if (bPeer) SetProperty(m_window, "_TAVO_PEER", XCB_ATOM_CARDINAL, std::string("\1\0\0\0", 4), 32);
        Sync();
    }
    // Values above 4 MiB go out in several requests: the first replaces, the rest append, so a 32
    // MiB value takes 8 requests. Counts are in items of nFormat/8 bytes. The do-while sends one
    // request even for an empty value, leaving an empty property.
    void SetProperty(xcb_window_t window, const std::string& strName, xcb_atom_t type, const std::string& strValue,
                     uint8_t nFormat = 8)
    {
        // Slices keep each request small whatever the value's size.
        constexpr size_t SLICE = 4 * 1024 * 1024;
        size_t nUnit = nFormat / 8, nDone = 0;
        do {
            size_t nSlice = std::min(SLICE, strValue.size() - nDone);
            xcb_change_property(m_pConn, nDone ? XCB_PROP_MODE_APPEND : XCB_PROP_MODE_REPLACE, window, Atom(strName),
                                type, nFormat, static_cast<uint32_t>(nSlice / nUnit), strValue.data() + nDone);
            nDone += nSlice;
        } while (nDone < strValue.size());
        // Returns only once the server has stored the whole value.
        Sync();
    }
    std::optional<std::string> Property(xcb_window_t window, const std::string& strName)
    {
        // Reads up to 2^24 32-bit units (64 MiB) of any type. nullopt means the property is absent
        // (type None) or the request failed.
        auto* pReply = xcb_get_property_reply(
            m_pConn, xcb_get_property(m_pConn, 0, window, Atom(strName), XCB_ATOM_ANY, 0, 1u << 24), nullptr);
        std::optional<std::string> result;
        if (pReply && pReply->type != XCB_ATOM_NONE)
            result = std::string(static_cast<const char*>(xcb_get_property_value(pReply)),
                                 static_cast<size_t>(xcb_get_property_value_length(pReply)));
        free(pReply);
        return result;
    }
    void DeleteProperty(xcb_window_t window, const std::string& strName)
    {
        xcb_delete_property(m_pConn, window, Atom(strName));
        Sync();
    }
    // l fills the five 32-bit words of a ClientMessage whatever nFormat declares. propagate is off
    // and, with nMask 0, the event goes only to the client that created the target. Nothing is
    // flushed here; callers call Flush.
    void Message(xcb_window_t target, const std::string& strType, const Words& l, uint8_t nFormat = 32,
                 uint32_t nMask = 0)
    {
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = nFormat;
        ev.window = target;
        ev.type = Atom(strType);
        std::memcpy(ev.data.data32, l.data(), sizeof ev.data.data32);
        // Sent events reach their receivers flagged as coming from SendEvent.
        xcb_send_event(m_pConn, 0, target, nMask, reinterpret_cast<const char*>(&ev));
    }
    // A DestroyNotify about a window that still exists.
    void ForgeDestroy(xcb_window_t destination, xcb_window_t about, uint32_t nMask)
    {
        // event and window both name the other window, as a real DestroyNotify about it would.
        xcb_destroy_notify_event_t ev{};
        ev.response_type = XCB_DESTROY_NOTIFY;
        ev.event = about;
        ev.window = about;
        xcb_send_event(m_pConn, 0, destination, nMask, reinterpret_cast<const char*>(&ev));
    }
    // The next message of that type to this client's window, within nMs.
    std::optional<xcb_client_message_event_t> Next(const std::string& strType, int nMs = 5000)
    {
        // Events of other kinds or types met on the way are freed and lost to later calls, so a
        // test must ask for replies in the order they come.
        xcb_atom_t type = Atom(strType);
        auto start = Clock::now();
        // Non-blocking polls 2 ms apart keep the wait bounded by nMs.
        while (MsSince(start) < nMs) {
            xcb_generic_event_t* pEvent = xcb_poll_for_event(m_pConn);
            if (!pEvent) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            std::optional<xcb_client_message_event_t> found;
            // Masking with 0x7F drops the bit X sets on events delivered through SendEvent, which
            // every message in these tests is.
            if ((pEvent->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
                auto* pMessage = reinterpret_cast<xcb_client_message_event_t*>(pEvent);
                if (pMessage->type == type) found = *pMessage;
            }
            free(pEvent);
            if (found) return found;
        }
        return std::nullopt;
    }
    // Discards everything queued, so a client that never reads its replies does not pile them up
    // in memory during a flood.
    void Drain()
    {
        while (xcb_generic_event_t* pEvent = xcb_poll_for_event(m_pConn)) free(pEvent);
    }
    void Flush() { xcb_flush(m_pConn); }
    // Same GetInputFocus round trip as XProbe::Sync.
    void Sync() { free(xcb_get_input_focus_reply(m_pConn, xcb_get_input_focus(m_pConn), nullptr)); }

private:
    xcb_connection_t* m_pConn = nullptr;
    xcb_window_t m_root = 0;
    xcb_window_t m_window = 0;
    // Cache filled by Atom, including failures as 0.
    std::map<std::string, xcb_atom_t> m_atoms;
};

// tavo-send started in the background; its exit code, peak memory, end and
// error output are taken as it runs and leaves.
class WaitingSender {
public:
    // Standard output goes to /dev/null and standard error to a pipe read by Errors. If the pipe
    // cannot be made, no child or watcher starts and Done stays false.
    explicit WaitingSender(const std::vector<std::string>& args)
    {
        std::vector<char*> argv;
        for (const auto& s : args) argv.push_back(const_cast<char*>(s.c_str()));
        argv.push_back(nullptr);
        int fds[2] = {-1, -1};
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        // No PATH search, so args[0] must be a full path.
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        m_fdErr = fds[0];
        // Taken after the spawn, so ElapsedMs includes the child's start-up.
        m_start = Clock::now();
        // The peak is sampled from /proc while it runs: the one the kernel
        // reports at its end also counts this (much larger) test program,
        // whose memory the spawned child shared until its exec.
        m_watcher = std::thread([this] {
            int nStatus = 0;
            // Each 2 ms poll also samples the peak until waitpid reports the end.
            while (waitpid(m_pid, &nStatus, WNOHANG) == 0) {
                m_nPeakKiB = std::max(m_nPeakKiB.load(), ::PeakKiB(m_pid));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            // Same mapping as the support's ExitCodeOf: signal deaths become 128 plus the signal.
            m_nExit = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
            m_nElapsedMs = MsSince(m_start);
            // Stored last, so anyone who sees Done also sees the exit code and elapsed time.
            m_bDone = true;
        });
    }
    ~WaitingSender()
    {
        // A child still running is killed; the watcher then sees it end, so the join below
        // returns.
        if (!m_bDone && m_pid > 0) kill(m_pid, SIGKILL);
        // The thread captures this, so it must end before the object does.
        if (m_watcher.joinable()) m_watcher.join();
        if (m_fdErr >= 0) close(m_fdErr);
    }
    WaitingSender(const WaitingSender&) = delete;
    WaitingSender& operator=(const WaitingSender&) = delete;

    bool Done() const { return m_bDone; }
    // Exit code once it ended within nMs, else -1.
    int Wait(int nMs = 10000)
    {
        auto start = Clock::now();
        while (!m_bDone && MsSince(start) < nMs) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // On time-out the child keeps running and -1 is returned.
        return m_bDone ? m_nExit.load() : -1;
    }
    long long ElapsedMs() const { return m_nElapsedMs; }
    long PeakKiB() const { return m_nPeakKiB; }
    // What it wrote to stderr; read once it has ended.
    std::string Errors()
    {
        std::string str;
        char buffer[4096];
        // Reads only after the end: the child's copy of the write end is closed then, so the loop
        // ends at end of file. Before the end the result is "".
        for (ssize_t n; m_bDone && (n = read(m_fdErr, buffer, sizeof buffer)) > 0;)
            str.append(buffer, static_cast<size_t>(n));
        return str;
    }

private:
    pid_t m_pid = -1;
    int m_fdErr = -1;
    Clock::time_point m_start;
    std::thread m_watcher;
    std::atomic<bool> m_bDone{false};
    std::atomic<int> m_nExit{-1};
    std::atomic<long long> m_nElapsedMs{0};
    // Maximum over all samples taken while the child ran; 0 if none succeeded.
    std::atomic<long> m_nPeakKiB{0};
};

// Each test owns a RawClient as "the hostile program" and, through StartPeer, at most one
// tavo-peer it attacks.
class HostilePeerTest : public HostWindowTest {
protected:
    // A tavo-peer with its window up, its log lines and JSON lines on one pipe.
    std::unique_ptr<ChildProgram> StartPeer(const std::string& strTitle, std::vector<std::string> extra = {})
    {
        // The shell joins stderr to stdout with 2>&1 and then execs the peer, so log lines and
        // JSON share one pipe and Pid is the peer's own. "$0" is the binary path and "$@" the
        // arguments after it.
        std::vector<std::string> args = {
            "/bin/sh", "-c",      "exec \"$0\" \"$@\" 2>&1", BinaryPath("tavo-peer"), "--title", strTitle,
            "--class", "TavoPeer"};
        args.insert(args.end(), extra.begin(), extra.end());
        auto pPeer = std::make_unique<ChildProgram>(args);
        // Polls up to 5 s for a window of class TavoPeer with this title.
        m_hPeer = WaitForWindow(u"TavoPeer", Utf8ToWide(strTitle).c_str());
        // EXPECT rather than ASSERT, so the child is still returned, and later killed, when the
        // window did not show.
        EXPECT_NE(nullptr, m_hPeer) << strTitle;
        return pPeer;
    }
    // A tavo-peer named after the test and the hostile program aiming at it,
    // its window marked as a peer's.
    std::unique_ptr<ChildProgram> StartPeerAndHostile(const std::string& strName, std::vector<std::string> extra = {})
    {
        auto pPeer = StartPeer(Unique(strName + "Peer"), std::move(extra));
        // Taken only after StartPeer found the window, since m_hPeer is null before.
        m_peer = IdOf(m_hPeer);
        // Marking its window with _TAVO_PEER lets the hostile pass as a peer in the tests below.
        m_hostile.Name(Unique(strName + "Hostile"), true);
        return pPeer;
    }
    // The next JSON line of the peer, skipping its log lines.
    static std::string NextJson(ChildProgram& peer)
    {
        // Lines that start with '{' are JSON and the others are log lines. "" comes back on
        // time-out or end of output.
        for (std::string strLine = peer.ReadLine(); !strLine.empty(); strLine = peer.ReadLine())
            if (strLine[0] == '{') return strLine;
        return "";
    }
    // tavo-send sending to the hostile's window; the hostile has the send in
    // hand when this returns.
    std::unique_ptr<WaitingSender> SendToHostile(RawClient& hostile, const std::string& strTitle, int nTimeoutMs,
                                                 xcb_client_message_event_t* pSend)
    {
        // tavo-send finds the hostile's window by title and, with --timeout, waits that long for
        // an answer.
        auto pSender = std::make_unique<WaitingSender>(
            std::vector<std::string>{BinaryPath("tavo-send"), "send", "--title", strTitle, "1324", "5", "6",
                                     "--timeout", std::to_string(nTimeoutMs)});
        // Blocks up to 5 s for the _TAVO_SEND to arrive. Its word 3 names the sender's reply
        // window and word 4 its serial, as the tests read them.
        auto send = hostile.Next("_TAVO_SEND");
        EXPECT_TRUE(send.has_value());
        if (send) *pSend = *send;
        return pSender;
    }

    HWND m_hPeer = nullptr;
    xcb_window_t m_peer = 0;
    // Built with the fixture, before SetUp, so every test has a hostile connection from the start.
    RawClient m_hostile;
};

// Words are message, wParam, lParam, reply window and serial. Sends also name the hostile's window
// for their answer. Refused cases must print nothing. Delivered ones print with the address word
// 0x10 zeroed, or kept only where the table lists it, as for 2028 with wParam 6.
TEST_F(HostilePeerTest, AddressParametersFromAnotherProgramAreNeverTaken)
{
    auto pPeer = StartPeerAndHostile("Addr", {"--reply", "4"});
    RawClient& hostile = m_hostile;
    xcb_window_t peer = m_peer;
    constexpr uint32_t ADDRESS = 0x10;
    struct Case {
        const char* pszType;
        uint32_t uMsg, wParam, lParam;
        std::string strDelivered; // "" when refused
    } cases[] = {
        {"_TAVO_POST", WM_COPYDATA, 0, ADDRESS, ""},
        {"_TAVO_NOTIFY", WM_COPYDATA, 0, ADDRESS, ""},
        {"_TAVO_SEND", WM_COPYDATA, 0, ADDRESS, ""},
        {"_TAVO_SEND", WM_COPYDATA, 0, 0, ""},
        {"_TAVO_POST", 2028, 7, ADDRESS, ""},
        {"_TAVO_SEND", 2027, 7, ADDRESS, ""},
        {"_TAVO_NOTIFY", 2028, 7, 0, ""},
        {"_TAVO_POST", 2028, 8, ADDRESS, Line("post", 2028, 8, 0)},
        {"_TAVO_SEND", 2027, 8, ADDRESS, Line("send", 2027, 8, 0)},
        {"_TAVO_SEND", 2028, 6, 4, Line("send", 2028, 6, 4)},
        {"_TAVO_SEND", WM_ERASEBKGND, ADDRESS, 0, Line("send", WM_ERASEBKGND, 0, 0)},
        {"_TAVO_NOTIFY", WM_CREATE, 0, ADDRESS, Line("notify", WM_CREATE, 0, 0)},
    };
    // Pre-incremented, so the first case uses serial 101.
    uint32_t nSerial = 100;
    for (const auto& c : cases) {
        bool bSend = std::strcmp(c.pszType, "_TAVO_SEND") == 0;
        // Only sends name a reply window; posts and notifies carry 0 there.
        hostile.Message(peer, c.pszType, {c.uMsg, c.wParam, c.lParam, bSend ? hostile.Window() : 0, ++nSerial});
        hostile.Flush();
        if (bSend) {
            auto reply = hostile.Next("_TAVO_REPLY");
            ASSERT_TRUE(reply.has_value()) << c.uMsg << "/" << c.wParam;
            EXPECT_EQ(nSerial, reply->data.data32[0]);
            // Word 2 of a reply is 1 for delivered and 0 for refused; word 0 echoes the serial.
            EXPECT_EQ(c.strDelivered.empty() ? 0u : 1u, reply->data.data32[2]) << c.uMsg << "/" << c.wParam;
            // Word 1 carries the procedure's answer, 4 from --reply 4, and 0 on refusal.
            EXPECT_EQ(c.strDelivered.empty() ? 0u : 4u, reply->data.data32[1]);
        }
        // A plain post after each case: the peer is alive and the case
        // delivered exactly what it should, in order.
        hostile.Message(peer, "_TAVO_POST", {1324, nSerial, 0, 0, 0});
        // The marker post has wParam equal to the case's serial, so each marker line identifies
        // its case.
        hostile.Flush();
        if (!c.strDelivered.empty()) {
            EXPECT_EQ(c.strDelivered, NextJson(*pPeer)) << c.uMsg << "/" << c.wParam;
        }
        // If a refused case had printed anything, that line would arrive here in place of the
        // marker.
        EXPECT_EQ(Line("post", 1324, nSerial, 0), NextJson(*pPeer)) << c.uMsg << "/" << c.wParam;
    }
}

TEST_F(HostilePeerTest, CopiedDataReadsAndDeletesOnlyPropertiesOfItsOwnPattern)
{
    // --reply 9 differs from the Addr test's answer.
    auto pPeer = StartPeerAndHostile("Cd", {"--reply", "9"});
    RawClient& hostile = m_hostile;
    // A second program whose window carries no _TAVO_PEER mark.
    RawClient bystander;
    // The root's table of names exists before the case that aims at it.
    ASSERT_NE(0u, RegisterWindowMessageW(Utf8ToWide(Unique("TAVO_TEST_CD_")).c_str()));
    // Titled but not marked as a peer's window.
    bystander.Name(Unique("Bystander"), false);
    xcb_window_t peer = m_peer;
    // Three bytes that the delivered case must see in the peer's JSON as hex "020141".
    const std::string strBytes = "\x02\x01\x41";
    // The reply goes to the window the message names; the root has no one
    // to read it.
    struct Case {
        const char* pszWhat;
        xcb_window_t holder;
        RawClient* pReplyReader;
        std::string strProperty;
        // Only the pattern on a window marked as a peer's, which is also the window named for the
        // reply, is to be read and deleted.
        bool bDelivered;
    } cases[] = {
        {"another program's class", bystander.Window(), &bystander, "WM_CLASS", false},
        {"the root's registered names", hostile.Root(), nullptr, "_TAVO_MESSAGE_NAMES", false},
        {"the pattern on a window of no peer", bystander.Window(), &bystander, "_TAVO_COPYDATA_0", false},
        {"another name on a peer's window", hostile.Window(), &hostile, "WM_NAME", false},
        {"a name that only starts like the pattern", hostile.Window(), &hostile, "_TAVO_COPYDATA_1x", false},
        {"the pattern on a peer's window", hostile.Window(), &hostile, "_TAVO_COPYDATA_3", true},
    };
    // Serials 201 to 206.
    uint32_t nSerial = 200;
    for (const auto& c : cases) {
        // An existing property, such as WM_CLASS or the root's name table, keeps its contents, so
        // the test leaves other programs' data as it found it.
        bool bExisted = hostile.Property(c.holder, c.strProperty).has_value();
        if (!bExisted) hostile.SetProperty(c.holder, c.strProperty, XCB_ATOM_CARDINAL, strBytes);
        // Snapshot compared after a refusal to show the peer left the property untouched.
        std::optional<std::string> before = hostile.Property(c.holder, c.strProperty);
        ASSERT_TRUE(before.has_value()) << c.pszWhat;
        // The sender names itself as the holder, as a reply window would be.
        hostile.Message(peer, "_TAVO_COPYDATA",
                        {6001, static_cast<uint32_t>(before->size() < 3 ? before->size() : 3),
                         hostile.Atom(c.strProperty), c.holder, ++nSerial});
        // Words are kind 6001, the announced count (at most 3), the property's atom, the holder
        // window and the serial.
        hostile.Flush();
        // The root case has no reader: the reply goes to the root, where nobody listens for it.
        if (c.pReplyReader) {
            auto reply = c.pReplyReader->Next("_TAVO_REPLY");
            ASSERT_TRUE(reply.has_value()) << c.pszWhat;
            EXPECT_EQ(nSerial, reply->data.data32[0]);
            EXPECT_EQ(c.bDelivered ? 1u : 0u, reply->data.data32[2]) << c.pszWhat;
        }
        // The post behind it shows that the peer has handled the message, and
        // that only a delivered record reached its procedure.
        hostile.Message(peer, "_TAVO_POST", {1324, nSerial, 0, 0, 0});
        hostile.Flush();
        if (c.bDelivered) {
            // The delivered record comes before the marker and carries the kind and the bytes.
            EXPECT_NE(std::string::npos, NextJson(*pPeer).find("\"kind\":6001,\"bytes\":\"020141\"")) << c.pszWhat;
        }
        EXPECT_EQ(Line("post", 1324, nSerial, 0), NextJson(*pPeer)) << c.pszWhat;
        if (c.bDelivered) {
            // A delivered property is deleted by the peer; refused ones must compare equal to the
            // snapshot.
            EXPECT_FALSE(hostile.Property(c.holder, c.strProperty).has_value()) << c.pszWhat;
        } else {
            EXPECT_EQ(before, hostile.Property(c.holder, c.strProperty)) << c.pszWhat;
        }
    }
}

TEST_F(HostilePeerTest, CopiedDataIsReadUpToTheAnnouncedCountAndTheLimit)
{
    auto pPeer = StartPeerAndHostile("Big");
    RawClient& hostile = m_hostile;
    xcb_window_t peer = m_peer;
    // Peak memory is sampled from the peer's own /proc entry.
    pid_t pid = pPeer->Pid();
    // tavo-peer runs under the shell it was started by with exec: same pid.
    long nPeakBefore = PeakKiB(pid);

    // 32 MiB in the property, one byte announced.
    std::string strHuge(32u << 20, '\x5a');
    // Only the first byte differs, so "07" in the output shows that exactly the announced byte was
    // read.
    strHuge[0] = '\x07';
    hostile.SetProperty(hostile.Window(), "_TAVO_COPYDATA_0", XCB_ATOM_CARDINAL, strHuge);
    // Frees the test's own 32 MiB before the peer's memory is measured.
    strHuge = std::string();
    // Kind 1069, one byte announced, serial 1.
    hostile.Message(peer, "_TAVO_COPYDATA", {1069, 1, hostile.Atom("_TAVO_COPYDATA_0"), hostile.Window(), 1});
    hostile.Flush();
    auto reply = hostile.Next("_TAVO_REPLY");
    ASSERT_TRUE(reply.has_value());
    // One byte announced and at least one present counts as delivered.
    EXPECT_EQ(1u, reply->data.data32[2]);
    EXPECT_NE(std::string::npos, NextJson(*pPeer).find("\"kind\":1069,\"bytes\":\"07\""));
    long nPeakAfter = PeakKiB(pid);
    // The limit is 8 MiB, a quarter of the property, so reading the whole value would fail it.
    EXPECT_LT(nPeakAfter - nPeakBefore, 8 * 1024) << "peak KiB before " << nPeakBefore << ", after " << nPeakAfter;
    std::printf("peer peak memory with a 32 MiB property announced as 1 byte: %ld KiB (was %ld KiB)\n", nPeakAfter,
                nPeakBefore);

    // Both cases must be refused without reading: one announces more than COPYDATA_MAX_BYTES
    // although 16 bytes are stored, the other 10 bytes where 4 are stored.
    struct Case {
        const char* pszWhat;
        uint32_t nAnnounced;
        size_t nStored;
    } cases[] = {
        {"a count above the limit", COPYDATA_MAX_BYTES + 1, 16},
        {"a count above what is there", 10, 4},
    };
    // Serials 301 and 302.
    uint32_t nSerial = 300;
    for (const auto& c : cases) {
        hostile.SetProperty(hostile.Window(), "_TAVO_COPYDATA_1", XCB_ATOM_CARDINAL, std::string(c.nStored, 'x'));
        hostile.Message(peer, "_TAVO_COPYDATA",
                        {1069, c.nAnnounced, hostile.Atom("_TAVO_COPYDATA_1"), hostile.Window(), ++nSerial});
        hostile.Flush();
        // Refusals still answer, with word 2 equal to 0.
        auto refused = hostile.Next("_TAVO_REPLY");
        ASSERT_TRUE(refused.has_value()) << c.pszWhat;
        EXPECT_EQ(nSerial, refused->data.data32[0]);
        EXPECT_EQ(0u, refused->data.data32[2]) << c.pszWhat;
    }
    // The peer still handles ordinary posts after both refusals, and no record of them came before
    // this line.
    hostile.Message(peer, "_TAVO_POST", {1324, 3, 4, 0, 0});
    hostile.Flush();
    EXPECT_EQ(Line("post", 1324, 3, 4), NextJson(*pPeer));
}

TEST_F(HostilePeerTest, ForgedRepliesAndStructureEventsAreIgnored)
{
    using Forge = std::function<void(RawClient & forger, xcb_window_t replyTo, uint32_t nSerial, xcb_window_t asked)>;
    // Each case builds a fresh target and forger, so every send comes from a new tavo-send
    // process.
    struct Case {
        const char* pszWhat;
        Forge fnForge;
    } cases[] = {
        {"replies",
         [](RawClient& forger, xcb_window_t replyTo, uint32_t nSerial, xcb_window_t asked) {
             // Reply words are serial, answer, delivered flag and answering window; each forgery
             // gets exactly one of these wrong.
             const Words forgeries[] = {
                 {nSerial, 666, 1, forger.Window(), 0}, // the right serial from another window
                 {nSerial, 666, 1, 0, 0},               // the right serial naming no window
                 {nSerial + 1, 666, 1, asked, 0},       // another serial from the window asked
                 {nSerial ^ 0x8000, 0, 0, asked, 0},    // a failure with another serial
             };
             // All forgeries go straight to the sender's reply window.
             for (const auto& l : forgeries) forger.Message(replyTo, "_TAVO_REPLY", l);
         }},
        {"DestroyNotify",
         [](RawClient& forger, xcb_window_t replyTo, uint32_t, xcb_window_t asked) {
             // Straight to the sender's reply window, and to everyone who
             // watches the asked window's structure (the waiting sender does).
             forger.ForgeDestroy(replyTo, asked, 0);
             // With STRUCTURE_NOTIFY as the mask, the event goes to every client that selected
             // structure events on the asked window.
             forger.ForgeDestroy(asked, asked, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
         }},
    };
    // One serial per case, compared after both cases ran.
    std::vector<uint32_t> serials;
    for (const auto& c : cases) {
        std::string strTitle = Unique("ForgeryTarget");
        RawClient target, forger;
        // The target is marked as a peer's window, which tavo-send is to send to.
        target.Name(strTitle, true);
        xcb_client_message_event_t send{};
        auto pSender = SendToHostile(target, strTitle, 5000, &send);
        // Word 4 of the send is its serial, word 3 the window its answer must go to.
        uint32_t nSerial = send.data.data32[4];
        xcb_window_t replyTo = send.data.data32[3];
        ASSERT_NE(0u, replyTo) << c.pszWhat;
        serials.push_back(nSerial);
        // The forger is a separate connection from the target, so none of its events comes from
        // the asked program.
        c.fnForge(forger, replyTo, nSerial, target.Window());
        forger.Flush();
        // The round trip ensures the server has passed on every forgery before the pause begins.
        forger.Sync();
        // 200 ms for the sender to act on a forgery, if it were to take one.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(pSender->Done()) << "forged " << c.pszWhat << " ended the send";
        // The real answer still counts.
        target.Message(replyTo, "_TAVO_REPLY", {nSerial, 77, 1, target.Window(), 0});
        target.Flush();
        // The genuine answer (serial, 77, delivered 1, the target's window) ends the send with
        // exit 0.
        EXPECT_EQ(0, pSender->Wait()) << c.pszWhat;
        std::printf("forged %s: ignored; the send ended with the real answer after %lld ms\n", c.pszWhat,
                    pSender->ElapsedMs());
    }
    // Serials are not a count every program starts at 1.
    ASSERT_EQ(2u, serials.size());
    // Two new processes drew different serials above 1000, so serials do not start from 1 in every
    // program.
    EXPECT_NE(serials[0], serials[1]);
    EXPECT_GT(serials[0], 1000u);
    EXPECT_GT(serials[1], 1000u);
}

TEST_F(HostilePeerTest, AWaitingSendEndsInItsBoundUnderAFlood)
{
    // The sender's --timeout; the flood lasts twice as long.
    constexpr int BOUND_MS = 1000;
    // Send and Post arrive at the sender like genuine traffic, while ForgedReply and ForgedDestroy
    // are the forgeries of the test above.
    enum Kind { Send, Post, ForgedReply, ForgedDestroy };
    struct Flood {
        const char* pszWhat;
        std::vector<Kind> mix;
    } floods[] = {
        // Each send costs the waiting program a reply; each post must be kept
        // for its message loop.
        {"sends and posts", {Send, Send, Post}},
        {"everything at once", {Send, Send, Post, ForgedReply, ForgedDestroy}},
    };
    // The target never answers, so every send here must end by time-out.
    for (const auto& flood : floods) {
        std::string strTitle = Unique("FloodTarget");
        RawClient target, flooder;
        target.Name(strTitle, true);
        // Marked as a peer's window as well, so the sender treats it like one.
        flooder.Name(Unique("Flooder"), true);
        xcb_client_message_event_t send{};
        // BOUND_MS becomes tavo-send's --timeout.
        auto pSender = SendToHostile(target, strTitle, BOUND_MS, &send);
        xcb_window_t replyTo = send.data.data32[3];
        auto start = Clock::now();
        long long nSent = 0;
        // Floods for 2 s, so the sender's whole bound, and its end, fall inside the flood.
        while (MsSince(start) < 2 * BOUND_MS) {
            // Batches of 256; nSent counts every event for the printout.
            for (uint32_t i = 0; i < 256; ++i, ++nSent) {
                // The mix repeats by position: with three kinds, i = 0, 1, 2 give Send, Send, Post
                // and i = 3 starts over.
                switch (flood.mix[i % flood.mix.size()]) {
                case Send:
                    // Each flooding send names the flooder for its reply and the serial i + 1.
                    flooder.Message(replyTo, "_TAVO_SEND", {WM_USER + 5, i, 0, flooder.Window(), i + 1});
                    break;
                case Post:
                    flooder.Message(replyTo, "_TAVO_POST", {WM_USER + 6, i, 0, 0, 0});
                    break;
                case ForgedReply:
                    // Forged reply for serial i from the flooder's window, claiming delivery.
                    flooder.Message(replyTo, "_TAVO_REPLY", {i, 1, 1, flooder.Window(), 0});
                    break;
                case ForgedDestroy:
                    // A DestroyNotify claiming that the target, the program the send waits for, is
                    // gone.
                    flooder.ForgeDestroy(replyTo, target.Window(), 0);
                    break;
                }
            }
            // Flushed per batch, so the server receives the flood as it is made.
            flooder.Flush();
            // The sender's answers to the flooding sends are thrown away, so the flooder's queue
            // does not grow.
            flooder.Drain();
        }
        // Exit code 1 is what a send that was never answered must end with here.
        ASSERT_EQ(1, pSender->Wait()) << flood.pszWhat;
        // It waited its whole bound and gave up on it, nothing else.
        EXPECT_NE(std::string::npos, pSender->Errors().find("error 1460")) << flood.pszWhat;
        // Measured from the spawn, so it includes start-up.
        long long nMs = pSender->ElapsedMs();
        // Ending before the bound would mean something in the flood ended the wait.
        EXPECT_GE(nMs, BOUND_MS) << flood.pszWhat;
        // Start-up and scheduling on a busy machine on top of the bound.
        EXPECT_LT(nMs, BOUND_MS + 1500) << flood.pszWhat;
        // A quiet send takes about 8 MiB; what arrives within the bound may
        // add some, the flood as a whole (up to a million events here) may not.
        EXPECT_LT(pSender->PeakKiB(), 96 * 1024) << flood.pszWhat;
        // Printed for each flood so the timings can be read in the test log.
        std::printf("flood of %s, %lld events in 2 s: the %d ms send ended after %lld ms from start-up, "
                    "peak memory %ld KiB\n",
                    flood.pszWhat, nSent, BOUND_MS, nMs, pSender->PeakKiB());
    }
}

TEST_F(HostilePeerTest, RefusalsAreLoggedOncePerKindNamingTheSender)
{
    // No --reply: only the log and the marker are looked at here.
    auto pPeer = StartPeerAndHostile("Log");
    RawClient& hostile = m_hostile;
    xcb_window_t peer = m_peer;
    // Five WM_COPYDATA sends with lParams 0x10 to 0x14, one kind of refusal repeated five times.
    for (uint32_t i = 0; i < 5; ++i)
        hostile.Message(peer, "_TAVO_SEND", {WM_COPYDATA, 0, 0x10 + i, hostile.Window(), i + 1});
    // Five copied-data messages naming WM_CLASS, a second kind.
    for (uint32_t i = 0; i < 5; ++i)
        hostile.Message(peer, "_TAVO_COPYDATA", {6001, 3, hostile.Atom("WM_CLASS"), hostile.Window(), i + 10});
    // The same five words declared as format 8, a third kind.
    hostile.Message(peer, "_TAVO_POST", {1324, 0, 0, 0, 0}, 8);
    // The marker: every log line for the eleven messages above comes before its JSON line.
    hostile.Message(peer, "_TAVO_POST", {1324, 7, 7, 0, 0});
    hostile.Flush();

    // Log lines seen before the marker, in order.
    std::vector<std::string> logLines;
    std::string strJson;
    // Collection stops at the first JSON line, so any line printed after the marker is not
    // counted.
    for (std::string strLine = pPeer->ReadLine(); !strLine.empty(); strLine = pPeer->ReadLine()) {
        if (strLine[0] == '{') {
            strJson = strLine;
            break;
        }
        logLines.push_back(strLine);
    }
    EXPECT_EQ(Line("post", 1324, 7, 7), strJson);
    // 16 bytes hold "0x", eight hex digits and the terminator.
    char szSender[16];
    // Lowercase hex without padding, as the expected log lines spell the window.
    std::snprintf(szSender, sizeof szSender, "0x%x", hostile.Window());
    // One line per kind, in the order the kinds were sent, each naming the sender where the peer
    // can know it.
    const std::string expected[] = {"refused WM_COPYDATA outside copied data from window " + std::string(szSender),
                                    "refused copied data naming a foreign property or window from window " +
                                        std::string(szSender),
                                    "refused malformed message"};
    // Exactly three lines: each repetition of a kind beyond the first must stay out of the log.
    ASSERT_EQ(3u, logLines.size());
    for (size_t i = 0; i < 3; ++i) EXPECT_NE(std::string::npos, logLines[i].find(expected[i])) << logLines[i];
}

TEST_F(HostilePeerTest, AJunkNameTableDoesNotGrowWithEveryRegistration)
{
    // A fresh client here; the fixture's hostile is not used.
    RawClient hostile;
    // The real table is saved so it can be put back at the end.
    std::optional<std::string> saved = hostile.Property(hostile.Root(), "_TAVO_MESSAGE_NAMES");
    // More names than the range has numbers.
    std::string strJunk;
    // Each name ends in NUL, "junk0", "junk1" and so on, 0x4000 + 16 of them in all.
    for (int i = 0; i < 0x4000 + 16; ++i) strJunk += "junk" + std::to_string(i) + '\0';
    // Replaces the whole table on the root, sliced by SetProperty into 4 MiB requests if needed.
    hostile.SetProperty(hostile.Root(), "_TAVO_MESSAGE_NAMES", hostile.Atom("UTF8_STRING"), strJunk);
    // A name that does not occur among the junk names.
    std::string strName = Unique("TAVO_TEST_AFTER_JUNK_");
    for (int i = 0; i < 3; ++i) {
        // Three runs, so each must fail on its own rather than just the first.
        ToolResult result = RunTool({BinaryPath("tavo-send"), "register", strName});
        EXPECT_EQ(1, result.nExit);
    }
    // Read back after the three failed registrations.
    std::optional<std::string> after = hostile.Property(hostile.Root(), "_TAVO_MESSAGE_NAMES");
    ASSERT_TRUE(after.has_value());
    // An equal size means no run appended its name to the table.
    EXPECT_EQ(strJunk.size(), after->size());
    // A name of the junk itself still has its number.
    ToolResult known = RunTool({BinaryPath("tavo-send"), "register", "junk5"});
    // A name already in the table succeeds even when the table is full.
    EXPECT_EQ(0, known.nExit);
    // junk5 is the sixth entry, index 5, so its number is 0xC000 + 5 = 49157.
    EXPECT_EQ(std::to_string(0xC000 + 5) + "\n", known.strOut);
    // Puts back the saved table, or deletes the property if none existed, so later tests see the
    // root as before.
    if (saved)
        hostile.SetProperty(hostile.Root(), "_TAVO_MESSAGE_NAMES", hostile.Atom("UTF8_STRING"), *saved);
    else
        hostile.DeleteProperty(hostile.Root(), "_TAVO_MESSAGE_NAMES");
}

} // namespace
