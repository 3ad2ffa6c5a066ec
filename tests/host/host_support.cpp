/*
 * Starts and watches other programs for the host tests, and looks at the X server from outside.
 * ChildProgram spawns a program with its standard output on a pipe, splits that output into lines,
 * and either reaps the program or kills it. RunTool uses ChildProgram to collect a whole run, and
 * WaitProgram reaps a ChildProgram or ForkProgram child by polling. SampleDeviceCopy copies the
 * build's device tree into a per-process temporary directory; on destruction it kills processes
 * whose first argument lies under that directory, then deletes it. XProbe keeps its own xcb
 * connection for queries and synthetic clicks, and HostWindowTest records its window's messages
 * through the static s_pCurrent.
 */
#include "tests/host/host_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/services.h"

// Handed to posix_spawn so children inherit the test's environment, including what
// SampleDeviceCopy sets.
extern char** environ;

namespace {

// steady_clock keeps every wait here immune to changes of the wall clock.
std::chrono::steady_clock::time_point Deadline(int nMs)
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
}

// A normal exit gives its own code and a death by signal gives 128 plus the signal number, so
// SIGKILL (9) gives 137.
int ExitCodeOf(int nStatus) { return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus); }

} // namespace

std::string BinaryPath(const std::string& strName) { return std::string(TAVO_BINARY_DIR) + "/bin/" + strName; }

ChildProgram::ChildProgram(const std::vector<std::string>& args)
{
    int fds[2];
    // Without a pipe the object keeps pid -1 and fd -1: Signal and the destructor do nothing, and
    // ReadLine only runs out its time-out.
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipe's write end becomes the child's standard output.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    // The c_str pointers stay valid because args outlives the spawn; posix_spawn takes non-const
    // pointers but does not change the strings.
    for (const auto& s : args) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    // posix_spawn does no PATH search, so argv[0] must be a full path such as BinaryPath gives.
    // After a failed spawn nobody else holds the write end, so reads see end of file at once.
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy closed, read reports end of file once every process holding the write
    // end has gone.
    close(fds[1]);
    m_fdOut = fds[0];
}

ChildProgram::~ChildProgram()
{
    // Only a child that Wait has not reaped is signalled and waited for here. A reaped pid may
    // already belong to another process, and waiting keeps an unreaped child from staying a
    // zombie.
    if (m_pid > 0 && !m_bReaped) {
        kill(m_pid, SIGCONT);
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_fdOut >= 0) close(m_fdOut);
}

// Whole lines already in m_strBuffer are served first. Only when no newline is buffered does it
// poll the pipe for the time left and append up to 64 KiB. An empty output line, a time-out and
// end of file all come back as "".
std::string ChildProgram::ReadLine(int nTimeoutMs)
{
    auto deadline = Deadline(nTimeoutMs);
    for (;;) {
        // For a buffer of "a\nb", "a" is returned and "b" stays for the next call.
        size_t nEnd = m_strBuffer.find('\n');
        if (nEnd != std::string::npos) {
            std::string strLine = m_strBuffer.substr(0, nEnd);
            m_strBuffer.erase(0, nEnd + 1);
            return strLine;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return "";
        pollfd fd{m_fdOut, POLLIN, 0};
        // A poll that times out or is interrupted loops back, and the deadline check above then
        // ends the call.
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[65536];
        ssize_t n = read(m_fdOut, buffer, sizeof(buffer));
        // End of file or a read error; any partial line stays in the buffer.
        if (n <= 0) return "";
        m_strBuffer.append(buffer, static_cast<size_t>(n));
    }
}

void ChildProgram::Signal(int nSignal)
{
    if (m_pid > 0) kill(m_pid, nSignal);
}

int ChildProgram::Wait(int nTimeoutMs)
{
    int nCode = WaitProgram(m_pid, nTimeoutMs);
    // A time-out returns -1 and leaves m_bReaped false, so the destructor still kills and reaps
    // the child.
    if (nCode >= 0) m_bReaped = true;
    return nCode;
}

// Lines are collected up to the first "" (end of output, a 5 s silence or an empty line), and each
// gets its newline back. nExit is Wait's result, -1 if the program has not ended 5 s later.
ToolResult RunTool(const std::vector<std::string>& args)
{
    ChildProgram program(args);
    ToolResult result{-1, ""};
    for (std::string strLine = program.ReadLine(); !strLine.empty(); strLine = program.ReadLine())
        result.strOut += strLine + "\n";
    result.nExit = program.Wait();
    return result;
}

// Kills with SIGKILL every process whose argv[0] starts with strRoot. For example, the root
// /tmp/p-42 matches /tmp/p-42/bin/x.
void EndStandIns(const std::string& strRoot)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string strName = entry.path().filename().string();
        // Only all-digit entries of /proc are processes; names such as "self" are skipped.
        if (strName.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream cmdline(entry.path() / "cmdline");
        std::string strArg0;
        // cmdline separates arguments with NUL bytes, so reading up to the first NUL yields
        // argv[0].
        std::getline(cmdline, strArg0, '\0');
        if (strArg0.rfind(strRoot, 0) == 0) kill(std::stoi(strName), SIGKILL);
    }
}

bool WaitUntil(const std::function<bool()>& pred, int nTimeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // pred is asked once more after the deadline, so a condition that became true during the last
    // sleep still counts. With a time-out of 0, pred is called exactly once.
    return pred();
}

// The pid in the directory name gives parallel test processes separate copies.
SampleDeviceCopy::SampleDeviceCopy(const std::string& strPrefix)
    : m_root(std::filesystem::temp_directory_path() / (strPrefix + "-" + std::to_string(::getpid())))
{
    // Clears a copy left behind by an earlier process that had the same pid.
    std::filesystem::remove_all(m_root);
    // copy_symlinks copies links as links instead of the files they point to.
    std::filesystem::copy(TAVO_BINARY_DIR "/device", m_root,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    ::setenv("TAVO_PEER_GEOMETRY", "10x10+395+470", 1);
}

SampleDeviceCopy::~SampleDeviceCopy()
{
    ::unsetenv("TAVO_PEER_GEOMETRY");
    EndStandIns(m_root.string());
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
}

pid_t ForkProgram(const std::function<int()>& fn)
{
    // Flushing every stdio stream before the fork keeps buffered output from being written once by
    // each process.
    std::fflush(nullptr);
    pid_t pid = fork();
    // _exit skips atexit handlers, static destructors and stdio flushing, so the child never runs
    // the parent's cleanup or returns into the test framework.
    if (pid == 0) _exit(fn());
    return pid;
}

// Polls every 5 ms with WNOHANG and maps the status as ExitCodeOf does. It returns -1 on time-out,
// or when waitpid fails, for instance for a pid that is no child or was already reaped. The
// process is not killed on time-out.
int WaitProgram(pid_t pid, int nTimeoutMs)
{
    auto deadline = Deadline(nTimeoutMs);
    for (;;) {
        int nStatus = 0;
        pid_t r = waitpid(pid, &nStatus, WNOHANG);
        if (r == pid) return ExitCodeOf(nStatus);
        if (r < 0 || std::chrono::steady_clock::now() > deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Keeps xcb types out of the header.
struct XProbe::Impl {
    xcb_connection_t* pConn;
    // Points into the connection's setup data, so it is valid only until xcb_disconnect.
    xcb_screen_t* pScreen;
};

XProbe::XProbe() : m_p(std::make_unique<Impl>())
{
    // A null display name means the DISPLAY environment variable is used.
    m_p->pConn = xcb_connect(nullptr, nullptr);
    // The first screen's root is the one probed.
    m_p->pScreen = xcb_setup_roots_iterator(xcb_get_setup(m_p->pConn)).data;
}

XProbe::~XProbe() { xcb_disconnect(m_p->pConn); }

bool XProbe::IsMapped(unsigned window)
{
    auto* pReply = xcb_get_window_attributes_reply(m_p->pConn, xcb_get_window_attributes(m_p->pConn, window), nullptr);
    // Both viewable and unviewable states count as mapped. A failed request, such as one for a
    // destroyed window, gives a null reply and false.
    bool bMapped = pReply && pReply->map_state != XCB_MAP_STATE_UNMAPPED;
    free(pReply);
    return bMapped;
}

bool XProbe::IsTopmost(unsigned window)
{
    xcb_connection_t* c = m_p->pConn;
    // Climb to the root's child that holds the window.
    unsigned current = window;
    for (;;) {
        // Each step asks the server for the current window's parent; the walk stops at the
        // ancestor whose parent is the root.
        auto* pTree = xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr);
        if (!pTree) return false;
        bool bTop = pTree->parent == pTree->root;
        unsigned parent = pTree->parent;
        free(pTree);
        if (bTop) break;
        current = parent;
    }
    auto* pRoot = xcb_query_tree_reply(c, xcb_query_tree(c, m_p->pScreen->root), nullptr);
    if (!pRoot) return false;
    int n = xcb_query_tree_children_length(pRoot);
    // The topmost mapped child: unmapped windows above do not cover anything.
    unsigned top = 0;
    // query_tree lists children bottom to top, so the scan runs from the highest down to the first
    // mapped one. For children A, B and C with C unmapped, top is B.
    for (int i = n - 1; i >= 0 && !top; --i)
        if (IsMapped(xcb_query_tree_children(pRoot)[i])) top = xcb_query_tree_children(pRoot)[i];
    free(pRoot);
    // top stays 0 when no child is mapped, which no real window id equals.
    return top == current;
}

unsigned XProbe::Pixel(unsigned window, int x, int y)
{
    xcb_connection_t* c = m_p->pConn;
    auto* pImage = xcb_get_image_reply(c,
                                       xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<int16_t>(x),
                                                     static_cast<int16_t>(y), 1, 1, ~0u),
                                       nullptr);
    // 0xFFFFFFFF lies outside the 24 bits any pixel is masked to, so it cannot be confused with a
    // colour.
    if (!pImage) return 0xFFFFFFFFu;
    unsigned v = 0;
    std::memcpy(&v, xcb_get_image_data(pImage), 4);
    free(pImage);
    // The first 4 bytes of the 1x1 Z-format image are read as a host-order word and the top byte
    // is dropped.
    return v & 0x00FFFFFFu;
}

void XProbe::Click(int x, int y)
{
    xcb_connection_t* c = m_p->pConn;
    xcb_window_t root = m_p->pScreen->root;
    // XTest moves the pointer to root coordinates x, y; the press and release of button 1 then
    // happen there.
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, static_cast<int16_t>(x),
                        static_cast<int16_t>(y), 0);
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
    // Returns only after the server has handled the fake events.
    Sync();
}

// GetInputFocus is a round trip, and its reply comes only after the server has handled every
// earlier request on this connection.
void XProbe::Sync() { free(xcb_get_input_focus_reply(m_p->pConn, xcb_get_input_focus(m_p->pConn), nullptr)); }

// TestProc has no test context of its own and finds the test through this pointer. It is null
// outside SetUp and TearDown, and messages arriving then are answered 0 without being recorded.
HostWindowTest* HostWindowTest::s_pCurrent = nullptr;

void HostWindowTest::SetUp()
{
    std::string strError;
    // ASSERT_TRUE returns from SetUp on failure, so nothing is installed without a window system.
    m_pWindows = CreateX11WindowSystem(&strError);
    ASSERT_TRUE(m_pWindows) << strError;
    PlatformServices services;
    services.pWindows = m_pWindows.get();
    InstallPlatform(services);
    // Set before the class exists, so that the first message to a test window is already recorded.
    s_pCurrent = this;
    WNDCLASSW wc{};
    wc.lpfnWndProc = TestProc;
    wc.lpszClassName = u"TavoHostTest";
    ASSERT_NE(0, RegisterClassW(&wc));
}

void HostWindowTest::TearDown()
{
    // Cleared first, so messages sent while things are torn down reach no half-destroyed test.
    s_pCurrent = nullptr;
    // The platform is emptied before the window system is destroyed, so it never holds
    // services.pWindows pointing at freed memory.
    InstallPlatform(PlatformServices{});
    m_pWindows.reset();
}

// The window is top-level at 0,0; m_hWnd keeps only the window created last.
HWND HostWindowTest::CreateTestWindow(const char16_t* pszTitle, bool bVisible, int nWidth, int nHeight)
{
    m_hWnd = CreateWindowExW(0, u"TavoHostTest", pszTitle, bVisible ? WS_VISIBLE : 0, 0, 0, nWidth, nHeight, nullptr,
                             nullptr, nullptr, nullptr);
    return m_hWnd;
}

LRESULT HostWindowTest::TestProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    HostWindowTest* pTest = s_pCurrent;
    if (!pTest) return 0;
    Received r{hWnd, uMsg, wParam, lParam, CurrentMessageHow(), false, 0, std::string()};
    // For WM_COPYDATA, dwData and the payload are copied into the record, so Received holds its
    // own bytes instead of the sender's pointer.
    if (uMsg == WM_COPYDATA && lParam) {
        const auto* pData = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        r.bCopyData = true;
        r.nKind = pData->dwData;
        if (pData->cbData) r.strBytes.assign(static_cast<const char*>(pData->lpData), pData->cbData);
    }
    pTest->m_received.push_back(r);
    // A handler set by the test answers every message. Without one, WM_PAINT goes to
    // DefWindowProcW and everything else gets 0.
    if (pTest->m_fnHandler) return pTest->m_fnHandler(hWnd, uMsg, wParam, lParam);
    if (uMsg == WM_PAINT) return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    return 0;
}

bool HostWindowTest::Pump(const std::function<bool()>& pred, int nTimeoutMs)
{
    auto deadline = Deadline(nTimeoutMs);
    // A thread timer wakes the loop now and then, so the deadline is seen even
    // when nothing arrives.
    UINT_PTR nWake = SetTimer(nullptr, 0, 50, nullptr);
    MSG msg{};
    // pred is checked before the first GetMessageW, so a condition already true returns without
    // blocking.
    bool bDone = pred();
    while (!bDone && std::chrono::steady_clock::now() < deadline) {
        // WM_QUIT (0) or an error (-1) ends the loop early with pred's last answer.
        if (GetMessageW(&msg, nullptr, 0, 0) <= 0) break;
        DispatchMessageW(&msg);
        bDone = pred();
    }
    KillTimer(nullptr, nWake);
    return bDone;
}

HWND HostWindowTest::WaitForWindow(const char16_t* pszClass, const char16_t* pszTitle, int nTimeoutMs)
{
    auto deadline = Deadline(nTimeoutMs);
    for (;;) {
        HWND hWnd = FindWindowW(pszClass, pszTitle);
        // Polls every 10 ms without dispatching messages; returns null if the window has not
        // appeared by the deadline.
        if (hWnd || std::chrono::steady_clock::now() > deadline) return hWnd;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Matching records are copied in the order they arrived.
std::vector<Received> HostWindowTest::Messages(UINT uMsg) const
{
    std::vector<Received> result;
    for (const auto& r : m_received)
        if (r.uMsg == uMsg) result.push_back(r);
    return result;
}
