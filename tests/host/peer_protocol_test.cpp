// Other programs' windows: real tavo-peer and tavo-send processes and forked
// programs talk to the test program's window system over the X server.
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <future>
#include <set>
#include <string>
#include <thread>

#include "platform/kernel_object.h"
#include "platform/text.h"
#include "tests/host/host_support.h"

namespace {

// Appends the process id, so runs of the suite at the same time use different titles and names:
// Unique("GiNi") in process 4242 gives "GiNi4242".
std::string Unique(const std::string& strBase) { return strBase + std::to_string(getpid()); }

// Two lowercase hex digits per byte, high half first: the bytes 02 01 41 give "020141", and no
// bytes give "". Comparing these strings makes gtest print readable bytes when they differ.
std::string Hex(const std::string& strBytes)
{
    static const char DIGITS[] = "0123456789abcdef";
    std::string str;
    for (unsigned char ch : strBytes) {
        str.push_back(DIGITS[ch >> 4]);
        str.push_back(DIGITS[ch & 15]);
    }
    return str;
}

// Repeatable test bytes: the low byte of i * 7 + i / 256. Byte 1 is 7, and byte 256 is 1793 & 0xFF
// = 1, so each 256-byte block starts at a different value.
std::string Pattern(size_t nBytes)
{
    std::string str(nBytes, '\0');
    for (size_t i = 0; i < nBytes; ++i) str[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return str;
}

// The exact line tavo-peer prints for a message it receives. The tests compare whole lines, so key
// order and punctuation must match it character for character.
std::string Line(const char* pszHow, UINT uMsg, unsigned long long w, long long l)
{
    return std::string("{\"how\":\"") + pszHow + "\",\"message\":" + std::to_string(uMsg) +
           ",\"wParam\":" + std::to_string(w) + ",\"lParam\":" + std::to_string(l) + "}";
}

// The HWND's value cut to 32 bits. The tests pass it to xprop and XProbe as the X window id and
// compare it with xdotool's output.
unsigned IdOf(HWND hWnd) { return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(hWnd)); }

// The test program's own window system comes from HostWindowTest. PeerTest adds real peer
// processes and lookup by title.
class PeerTest : public HostWindowTest {
protected:
    // A tavo-peer with its window up.
    std::unique_ptr<ChildProgram> StartPeer(const std::string& strTitle, const std::string& strClass,
                                            std::vector<std::string> extra = {})
    {
        // Extra options go after --title and --class, in the order given.
        std::vector<std::string> args = {BinaryPath("tavo-peer"), "--title", strTitle, "--class", strClass};
        args.insert(args.end(), extra.begin(), extra.end());
        auto pPeer = std::make_unique<ChildProgram>(args);
        std::u16string strWideClass = Utf8ToWide(strClass), strWideTitle = Utf8ToWide(strTitle);
        // Waits for a window of that class and title on the X server.
        HWND hWnd = WaitForWindow(strWideClass.c_str(), strWideTitle.c_str());
        // A peer whose window never appears still returns, so later Find calls see nullptr.
        EXPECT_NE(nullptr, hWnd) << strTitle;
        return pPeer;
    }
    // Finds by title alone, whatever the window's class.
    HWND Find(const std::string& strTitle)
    {
        std::u16string str = Utf8ToWide(strTitle);
        return FindWindowW(nullptr, str.c_str());
    }
};

// A stand-in is started with the command line of the program it stands in for
// ("-TPEG" for navigation); after "--" those are not tavo-peer's options.
TEST_F(PeerTest, TheStoodInProgramsArgumentsFollowADoubleDash)
{
    std::string strTitle = Unique("GiNi");
    // --demo is a tavo-peer option. After "--", "-TPEG" and even "--help" belong to the stood-in
    // program, so the peer must neither stop on them nor reject them.
    auto pPeer = StartPeer(strTitle, "TavoPeer", {"--demo", "--", "-TPEG", "--help"});
    EXPECT_NE(nullptr, Find(strTitle));
}

TEST_F(PeerTest, XToolsSeeThePeerWindowWithItsNameAndClass)
{
    std::string strTitle = Unique("TavoCall");
    auto pPeer = StartPeer(strTitle, "TavoCallClass");
    std::string strId = std::to_string(IdOf(Find(strTitle)));

    // xprop gets the HWND-derived number as the X window id.
    ToolResult props = RunTool({"/usr/bin/xprop", "-id", strId, "WM_NAME", "_NET_WM_NAME", "WM_CLASS"});
    EXPECT_NE(std::string::npos, props.strOut.find("WM_NAME(STRING) = \"" + strTitle + "\"")) << props.strOut;
    EXPECT_NE(std::string::npos, props.strOut.find("_NET_WM_NAME(UTF8_STRING) = \"" + strTitle + "\""));
    // The instance part of WM_CLASS is always "tavo-peer"; the class part is the one given with
    // --class.
    EXPECT_NE(std::string::npos, props.strOut.find("WM_CLASS(STRING) = \"tavo-peer\", \"TavoCallClass\""));

    // An exact-name search must find this one window and no other.
    ToolResult byName = RunTool({"/usr/bin/xdotool", "search", "--name", "^" + strTitle + "$"});
    EXPECT_EQ(strId + "\n", byName.strOut);
    // The class search only has to include this window, since other windows may share the class.
    ToolResult byClass = RunTool({"/usr/bin/xdotool", "search", "--class", "^TavoCallClass$"});
    EXPECT_NE(std::string::npos, byClass.strOut.find(strId));
}

TEST_F(PeerTest, PostSendAndNotifyArriveWithTheirNumbers)
{
    std::string strTitle = Unique("DMBPLAYER");
    // --reply 7 makes the peer answer each send with 7.
    auto pPeer = StartPeer(strTitle, "TavoPeer", {"--reply", "7"});
    HWND hPeer = Find(strTitle);

    ASSERT_TRUE(PostMessageW(hPeer, 1324, 401, -5));
    EXPECT_EQ(Line("post", 1324, 401, -5), pPeer->ReadLine());
    // The send returns the peer's answer, 7.
    EXPECT_EQ(7, SendMessageW(hPeer, 2028, 12, 3));
    EXPECT_EQ(Line("send", 2028, 12, 3), pPeer->ReadLine());
    ASSERT_TRUE(SendNotifyMessageW(hPeer, 1156, 1, 0));
    EXPECT_EQ(Line("notify", 1156, 1, 0), pPeer->ReadLine());
    // 32-bit words on the wire: the top wParam stays unsigned, lParam signed.
    ASSERT_TRUE(PostMessageW(hPeer, 49161, 0xFFFFFFFFu, -1));
    EXPECT_EQ(Line("post", 49161, 4294967295ull, -1), pPeer->ReadLine());

    // tavo-send's send prints the answer on its own line.
    ToolResult sent = RunTool({BinaryPath("tavo-send"), "send", "--title", strTitle, "3036", "24", "1"});
    EXPECT_EQ(0, sent.nExit);
    EXPECT_EQ("7\n", sent.strOut);
    EXPECT_EQ(Line("send", 3036, 24, 1), pPeer->ReadLine());
    // Both class and title given. The message number 0x52D is parsed as hex, 1325.
    ToolResult posted =
        RunTool({BinaryPath("tavo-send"), "post", "--class", "TavoPeer", "--title", strTitle, "0x52D", "803", "4"});
    EXPECT_EQ(0, posted.nExit);
    EXPECT_EQ(Line("post", 1325, 803, 4), pPeer->ReadLine());
}

TEST_F(PeerTest, CopiedDataArrivesByteForByte)
{
    std::string strTitle = Unique("TavoCallCd");
    auto pPeer = StartPeer(strTitle, "TavoPeer", {"--reply", "3"});
    HWND hPeer = Find(strTitle);
    // Sizes from empty up to 64 KiB.
    for (size_t nBytes : {size_t{0}, size_t{1}, size_t{3}, size_t{4096}, size_t{65536}}) {
        std::string strBytes = Pattern(nBytes);
        // An empty record carries a null pointer instead of a pointer to an empty buffer.
        COPYDATASTRUCT cds{9006, static_cast<DWORD>(nBytes), nBytes ? strBytes.data() : nullptr};
        // The peer's line outgrows a pipe: it is read while the send waits.
        auto line = std::async(std::launch::async, [&] { return pPeer->ReadLine(); });
        EXPECT_EQ(3, SendMessageW(hPeer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds))) << nBytes;
        std::string strLine = line.get();
        // 74 is the number of WM_COPYDATA.
        EXPECT_NE(std::string::npos, strLine.find("\"how\":\"send\",\"message\":74,")) << nBytes;
        // For 0 bytes the expected "bytes" value is empty.
        EXPECT_NE(std::string::npos, strLine.find("\"kind\":9006,\"bytes\":\"" + Hex(strBytes) + "\"}")) << nBytes;
    }
}

TEST_F(PeerTest, RecordsFromTheToolReachTheOwnWindow)
{
    std::string strTitle = Unique("Launcher");
    CreateTestWindow(Utf8ToWide(strTitle).c_str());
    // Each case: tavo-send's data options, the record kind, and the bytes that must arrive.
    struct Case {
        std::vector<std::string> data;
        unsigned long long nKind;
        std::string strBytes;
    } cases[] = {
        {{"--floats", "-70", "-16"}, 9991, std::string("\x00\x00\x8c\xc2\x00\x00\x80\xc1", 8)},
        {{"--text", "안녕"}, 9006, "\xbe\xc8\xb3\xe7"},
        {{"--hex", "020141"}, 6001, std::string("\x02\x01\x41", 3)},
    };
    // m_received is cleared so that front() is this case's record.
    for (const auto& c : cases) {
        m_received.clear();
        std::vector<std::string> args = {BinaryPath("tavo-send"), "copydata", "--title", strTitle,
                                         std::to_string(c.nKind)};
        args.insert(args.end(), c.data.begin(), c.data.end());
        // The tool runs in another process while this one pumps its own loop; its send blocks
        // until this process answers.
        ChildProgram tool(args);
        // Pump dispatches this program's messages until a WM_COPYDATA has been received.
        ASSERT_TRUE(Pump([&] { return !Messages(WM_COPYDATA).empty(); }));
        Received r = Messages(WM_COPYDATA).front();
        EXPECT_EQ("send", r.strHow);
        EXPECT_EQ(c.nKind, r.nKind);
        EXPECT_EQ(Hex(c.strBytes), Hex(r.strBytes));
        // No handler is set here, and the tool prints the answer it got, 0.
        EXPECT_EQ("0", tool.ReadLine());
        EXPECT_EQ(0, tool.Wait());
    }
}

TEST_F(PeerTest, CopiedDataFromAnotherProgramUpTo64KiB)
{
    std::string strTitle = Unique("LauncherCd");
    const size_t sizes[] = {0, 1, 65536};
    // The child is a separate program with its own X11 window system, sending to this test's
    // window.
    pid_t child = ForkProgram([&] {
        std::string strError;
        auto pWindows = CreateX11WindowSystem(&strError);
        // Each failing step returns its own code (10, 11, 12), so the exit code checked below
        // tells which step failed.
        if (!pWindows) return 10;
        std::u16string strWide = Utf8ToWide(strTitle);
        HWND hTarget = nullptr;
        // Tries up to 500 times, 10 ms apart, about 5 s in all.
        for (int i = 0; i < 500 && !hTarget; ++i, usleep(10000))
            hTarget = pWindows->FindWindow(nullptr, strWide.c_str());
        if (!hTarget) return 11;
        for (size_t nBytes : sizes) {
            std::string strBytes = Pattern(nBytes);
            COPYDATASTRUCT cds{6001, static_cast<DWORD>(nBytes), nBytes ? strBytes.data() : nullptr};
            // The answer must be the size plus one, for example 65537 for 65536 bytes, which shows
            // the receiver saw the whole size.
            if (pWindows->SendMessage(hTarget, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)) !=
                static_cast<LRESULT>(nBytes + 1))
                return 12;
        }
        return 0;
    });
    // Set before the window exists, so the first record is already answered by it.
    m_fnHandler = [](HWND, UINT uMsg, WPARAM, LPARAM lParam) -> LRESULT {
        if (uMsg != WM_COPYDATA) return 0;
        return static_cast<LRESULT>(reinterpret_cast<const COPYDATASTRUCT*>(lParam)->cbData + 1);
    };
    CreateTestWindow(Utf8ToWide(strTitle).c_str());
    // Up to 10000 ms, since the 64 KiB record takes longer.
    ASSERT_TRUE(Pump([&] { return Messages(WM_COPYDATA).size() == 3; }, 10000));
    // The records arrive in the order they were sent.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(6001u, Messages(WM_COPYDATA)[i].nKind);
        EXPECT_EQ(Hex(Pattern(sizes[i])), Hex(Messages(WM_COPYDATA)[i].strBytes)) << sizes[i];
    }
    EXPECT_EQ(0, WaitProgram(child));
}

TEST_F(PeerTest, SendTimesOutAgainstAPeerThatNeverAnswers)
{
    std::string strTitle = Unique("GiNi");
    auto pPeer = StartPeer(strTitle, "TavoPeer", {"--reply", "9"});
    HWND hPeer = Find(strTitle);
    // A stopped peer cannot read or answer anything.
    pPeer->Signal(SIGSTOP);
    DWORD_PTR result = 0;
    // Cleared first, so the error code checked next comes from this call.
    SetLastError(0);
    // Returns 0 after the 300 ms bound.
    EXPECT_EQ(0, SendMessageTimeoutW(hPeer, 1325, 1, 0, SMTO_NORMAL, 300, &result));
    EXPECT_EQ(ERROR_TIMEOUT, GetLastError());

    // Once it runs again it handles the late send; its late answer is not
    // taken for the answer to the next one.
    pPeer->Signal(SIGCONT);
    // The second send succeeds and gets the peer's answer 9.
    EXPECT_EQ(1, SendMessageTimeoutW(hPeer, 1325, 2, 0, SMTO_NORMAL, 5000, &result));
    EXPECT_EQ(9u, result);
    // The late send is handled first, then the second one.
    EXPECT_EQ(Line("send", 1325, 1, 0), pPeer->ReadLine());
    EXPECT_EQ(Line("send", 1325, 2, 0), pPeer->ReadLine());
}

TEST_F(PeerTest, SendFailsAsSoonAsThePeerVanishes)
{
    std::string strTitle = Unique("TavoDTG");
    auto pPeer = StartPeer(strTitle, "TavoPeer");
    HWND hPeer = Find(strTitle);
    // Stopped, so the pending send below cannot end with an answer.
    pPeer->Signal(SIGSTOP);
    pid_t pid = pPeer->Pid();
    // Kills the stopped peer 300 ms into the send.
    std::thread killer([pid] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(pid, SIGKILL);
    });
    DWORD_PTR result = 0;
    SetLastError(0);
    // The bound is far away: the failure must come from the vanished window.
    EXPECT_EQ(0, SendMessageTimeoutW(hPeer, 1324, 0, 0, SMTO_NORMAL, 60000, &result));
    EXPECT_EQ(ERROR_INVALID_WINDOW_HANDLE, GetLastError());
    // The thread is joined and the peer reaped before the dead handle is used again.
    killer.join();
    pPeer->Wait();

    // Every later use of the handle fails, and ShowWindow does not bring the window back.
    EXPECT_FALSE(IsWindow(hPeer));
    SetLastError(0);
    EXPECT_EQ(0, SendMessageW(hPeer, 1324, 0, 0));
    EXPECT_EQ(ERROR_INVALID_WINDOW_HANDLE, GetLastError());
    EXPECT_FALSE(PostMessageW(hPeer, 1324, 0, 0));
    EXPECT_FALSE(SendNotifyMessageW(hPeer, 1324, 0, 0));
    EXPECT_FALSE(IsWindowVisible(hPeer));
    EXPECT_FALSE(SetForegroundWindow(hPeer));
    ShowWindow(hPeer, SW_SHOW);
    EXPECT_EQ(nullptr, Find(strTitle));
}

TEST_F(PeerTest, MessagesToAWindowThatNeverExistedFail)
{
    // An arbitrary handle value that no window in this test was created with.
    HWND hBogus = reinterpret_cast<HWND>(std::uintptr_t{0x7FFFF00});
    SetLastError(0);
    EXPECT_EQ(0, SendMessageW(hBogus, WM_USER, 0, 0));
    EXPECT_EQ(ERROR_INVALID_WINDOW_HANDLE, GetLastError());
    EXPECT_FALSE(PostMessageW(hBogus, WM_USER, 0, 0));
    EXPECT_EQ(ERROR_INVALID_WINDOW_HANDLE, GetLastError());
    // A record of 0 bytes to it is also answered with 0.
    COPYDATASTRUCT cds{1, 0, nullptr};
    EXPECT_EQ(0, SendMessageW(hBogus, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
}

TEST_F(PeerTest, TwoProgramsSendingToEachOtherAtOnce)
{
    std::string strTitleA = Unique("SendA"), strTitleB = Unique("SendB");
    pid_t child = ForkProgram([&] {
        std::string strError;
        // The window procedure is a lambda without captures turned into a function pointer, so it
        // can reach this state only through statics.
        static std::unique_ptr<IWindowSystem> s_pWindows;
        s_pWindows = CreateX11WindowSystem(&strError);
        if (!s_pWindows) return 10;
        // -1 means that A has not answered yet.
        static LRESULT s_nFromA = -1;
        static bool s_bAnswered = false;
        static HWND s_hA = nullptr;
        WNDCLASSW wc{};
        wc.lpszClassName = u"TavoHostB";
        wc.lpfnWndProc = [](HWND, UINT uMsg, WPARAM, LPARAM) -> LRESULT {
            // On WM_USER + 1, B sends to A and keeps A's answer.
            if (uMsg == WM_USER + 1) s_nFromA = s_pWindows->SendMessage(s_hA, WM_USER + 2, 0, 0);
            if (uMsg == WM_USER + 3) {
                s_bAnswered = true;
                return 30;
            }
            return 0;
        };
        s_pWindows->RegisterClass(wc);
        std::u16string strA = Utf8ToWide(strTitleA), strB = Utf8ToWide(strTitleB);
        // B's window is created only after A's window is found.
        for (int i = 0; i < 500 && !s_hA; ++i, usleep(10000)) s_hA = s_pWindows->FindWindow(nullptr, strA.c_str());
        if (!s_hA) return 11;
        s_pWindows->CreateWindowEx(0, u"TavoHostB", strB.c_str(), 0, 0, 0, 10, 10, nullptr, nullptr, nullptr);
        // A 10 s watchdog timer: if it fires before both exchanges are done, the child returns 12.
        s_pWindows->SetTimer(nullptr, 0, 10000);
        MSG msg{};
        // Loops until B has answered A's send and A has answered B's send.
        while (!(s_bAnswered && s_nFromA != -1) && s_pWindows->GetMessage(&msg) > 0) {
            if (msg.message == WM_TIMER) return 12;
            s_pWindows->DispatchMessage(msg);
        }
        // Leaving through the window system's end makes sure the server has
        // read the last reply before the connection closes.
        s_pWindows.reset();
        // The exit code is 0 only when A answered with 20.
        return s_nFromA == 20 ? 0 : 13;
    });
    // The test window, A, answers WM_USER + 2 with 20.
    m_fnHandler = [](HWND, UINT uMsg, WPARAM, LPARAM) -> LRESULT { return uMsg == WM_USER + 2 ? 20 : 0; };
    CreateTestWindow(Utf8ToWide(strTitleA).c_str());
    HWND hB = WaitForWindow(nullptr, Utf8ToWide(strTitleB).c_str());
    ASSERT_NE(nullptr, hB);
    // B starts its send to A when the post arrives; A sends to B right away,
    // so each waits for the other at the same time.
    ASSERT_TRUE(PostMessageW(hB, WM_USER + 1, 0, 0));
    // A's send to B must get 30 while B is waiting on its own send to A. Each side has to handle
    // the other's incoming send while it waits.
    EXPECT_EQ(30, SendMessageW(hB, WM_USER + 3, 0, 0));
    // Pumps until A's handling of B's send is recorded.
    ASSERT_TRUE(Pump([&] { return !Messages(WM_USER + 2).empty(); }));
    EXPECT_EQ("send", Messages(WM_USER + 2).front().strHow);
    EXPECT_EQ(0, WaitProgram(child));
}

TEST_F(PeerTest, RegisteredNumbersAreEqualInEveryProgram)
{
    std::string strName = Unique("TAVO_TEST_BROADCAST_");
    UINT nOwn = RegisterWindowMessageW(Utf8ToWide(strName).c_str());
    // tavo-send, another program, must get the same number for the same name.
    EXPECT_EQ(std::to_string(nOwn) + "\n", RunTool({BinaryPath("tavo-send"), "register", strName}).strOut);
    // Names compare without regard to case, as the terminal's do.
    std::string strLower = strName;
    for (auto& ch : strLower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(std::to_string(nOwn) + "\n", RunTool({BinaryPath("tavo-send"), "register", strLower}).strOut);

    // A name another program registered first has its number here too.
    std::string strOther = Unique("TAVO_TEST_FIRST_ELSEWHERE_");
    // The tool registers this name first; this program registers it afterwards and must get the
    // same number.
    ToolResult other = RunTool({BinaryPath("tavo-send"), "register", strOther});
    EXPECT_EQ(other.strOut, std::to_string(RegisterWindowMessageW(Utf8ToWide(strOther).c_str())) + "\n");

    std::set<UINT> seen;
    // Each of 16 new names must get a number in the registered range 0xC000 to 0xFFFF, and no two
    // the same.
    for (int i = 0; i < 16; ++i) {
        UINT n = RegisterWindowMessageW(Utf8ToWide(Unique("TAVO_TEST_N" + std::to_string(i) + "_")).c_str());
        EXPECT_GE(n, 0xC000u);
        EXPECT_LE(n, 0xFFFFu);
        EXPECT_NE(0xC009u, n);
        EXPECT_NE(0xC00Au, n);
        EXPECT_TRUE(seen.insert(n).second) << n;
    }
}

TEST_F(PeerTest, FindWindowComparesClassAndTitle)
{
    std::string strTitle = Unique("SKNavi"), strClass = Unique("SDL_ipc");
    // One peer matches by title only, the other by class only.
    auto pTitled = StartPeer(strTitle, "OtherClass");
    auto pClassed = StartPeer(Unique("Nav2"), strClass);
    std::u16string title = Utf8ToWide(strTitle), cls = Utf8ToWide(strClass);
    HWND hTitled = FindWindowW(nullptr, title.c_str());
    HWND hClassed = FindWindowW(cls.c_str(), nullptr);
    ASSERT_NE(nullptr, hTitled);
    ASSERT_NE(nullptr, hClassed);
    EXPECT_NE(hTitled, hClassed);
    // A window with the title but of another class is not the one asked for.
    EXPECT_EQ(nullptr, FindWindowW(cls.c_str(), title.c_str()));
    // Title and class both match here.
    EXPECT_EQ(hTitled, FindWindowW(u"OtherClass", title.c_str()));
    std::u16string lowerClass = cls, lowerTitle = title;
    for (auto& ch : lowerClass) ch = static_cast<char16_t>(std::tolower(ch));
    for (auto& ch : lowerTitle) ch = static_cast<char16_t>(std::tolower(ch));
    // The class matches whatever its case, but the title with different case finds nothing.
    EXPECT_EQ(hClassed, FindWindowW(lowerClass.c_str(), nullptr));
    EXPECT_EQ(nullptr, FindWindowW(nullptr, lowerTitle.c_str()));
}

TEST_F(PeerTest, ShowHideFrontAndVisibleOnAnotherProgramsWindow)
{
    XProbe probe;
    std::string strA = Unique("PeerA"), strB = Unique("PeerB"), strHidden = Unique("DTViewer");
    auto pA = StartPeer(strA, "TavoPeer");
    auto pB = StartPeer(strB, "TavoPeer");
    // --hidden starts the peer without showing its window.
    auto pHidden = StartPeer(strHidden, "TavoPeer", {"--hidden"});
    HWND hA = Find(strA), hB = Find(strB);
    EXPECT_TRUE(IsWindowVisible(hA));
    EXPECT_FALSE(IsWindowVisible(Find(strHidden)));

    // Hiding unmaps the X window, yet the window can still be found by title.
    ShowWindow(hA, SW_HIDE);
    EXPECT_FALSE(probe.IsMapped(IdOf(hA)));
    EXPECT_FALSE(IsWindowVisible(hA));
    EXPECT_EQ(hA, Find(strA));
    ShowWindow(hA, SW_SHOW);
    EXPECT_TRUE(probe.IsMapped(IdOf(hA)));
    EXPECT_TRUE(IsWindowVisible(hA));

    EXPECT_TRUE(SetForegroundWindow(hA));
    // Sync makes the X server handle the requests before the stacking order is read.
    probe.Sync();
    EXPECT_TRUE(probe.IsTopmost(IdOf(hA)));
    EXPECT_TRUE(SetForegroundWindow(hB));
    probe.Sync();
    EXPECT_TRUE(probe.IsTopmost(IdOf(hB)));
    EXPECT_FALSE(probe.IsTopmost(IdOf(hA)));

    // tavo-send hides the window, then prints 0 for it as not visible.
    ToolResult hidden = RunTool({BinaryPath("tavo-send"), "hide", "--title", strB});
    EXPECT_EQ(0, hidden.nExit);
    EXPECT_EQ("0\n", RunTool({BinaryPath("tavo-send"), "visible", "--title", strB}).strOut);
}

TEST_F(PeerTest, BroadcastReachesEveryPeerAndTheOwnWindow)
{
    std::string strName = Unique("TAVO_TEST_MMS_");
    auto pA = StartPeer(Unique("BcastA"), "TavoPeer");
    auto pB = StartPeer(Unique("BcastB"), "TavoPeer");
    CreateTestWindow(Utf8ToWide(Unique("BcastOwn")).c_str());
    // Registering the same name here gives the number the broadcast will carry.
    UINT nMsg = RegisterWindowMessageW(Utf8ToWide(strName).c_str());
    // tavo-send broadcasts by name with wParam 1009 and lParam 3. Both peers and the test's own
    // window must receive it as a post.
    ToolResult sent = RunTool({BinaryPath("tavo-send"), "broadcast", strName, "1009", "3"});
    EXPECT_EQ(0, sent.nExit);
    EXPECT_EQ(Line("post", nMsg, 1009, 3), pA->ReadLine());
    EXPECT_EQ(Line("post", nMsg, 1009, 3), pB->ReadLine());
    ASSERT_TRUE(Pump([&] { return !Messages(nMsg).empty(); }));
    EXPECT_EQ("post", Messages(nMsg).front().strHow);
    EXPECT_EQ(3, Messages(nMsg).front().lParam);
}

TEST_F(PeerTest, QuitAndDestroyEndThePeer)
{
    auto pQuit = StartPeer(Unique("QuitPeer"), "TavoPeer");
    auto pDestroy = StartPeer(Unique("DestroyPeer"), "TavoPeer");
    // WM_QUIT's wParam 5 becomes the peer's exit code.
    ASSERT_TRUE(PostMessageW(Find(Unique("QuitPeer")), WM_QUIT, 5, 0));
    EXPECT_EQ(Line("post", WM_QUIT, 5, 0), pQuit->ReadLine());
    EXPECT_EQ(5, pQuit->Wait());
    // WM_DESTROY ends the peer with exit code 0.
    ASSERT_TRUE(PostMessageW(Find(Unique("DestroyPeer")), WM_DESTROY, 0, 0));
    EXPECT_EQ(Line("post", WM_DESTROY, 0, 0), pDestroy->ReadLine());
    EXPECT_EQ(0, pDestroy->Wait());
}

} // namespace
