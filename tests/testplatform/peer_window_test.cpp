// Windows of other programs: lookup, what they receive, hung and vanished
// peers, show and foreground, registered messages.
#include <set>
#include <string>
#include <vector>

#include "tests/testplatform/own_window.h"

namespace {

using PeerTest = OwnWindowTest;

// The peer records a copy of the bytes at send time, so overwriting the sender's buffer afterwards
// leaves the recorded data unchanged. AnswerWith(1) sets the send's result.
TEST_F(PeerTest, CopiedDataReachesAPeerAsACopyOfExactlyItsBytes)
{
    FakeWindow& call = AddPeer(nullptr, u"TavoCall");
    call.AnswerWith(1);
    std::string text = "\r\nnotice";
    COPYDATASTRUCT record{9006, static_cast<DWORD>(text.size()), text.data()};
    EXPECT_EQ(SendMessageW(call.Handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record)), 1);
    text.assign(text.size(), 'x'); // the sender's buffer changes afterwards

    ASSERT_EQ(call.Count(WM_COPYDATA), 1);
    const WindowEvent event = call.MessagesOf(WM_COPYDATA)[0];
    EXPECT_EQ(event.how, Delivery::Send);
    EXPECT_TRUE(event.bCopyData);
    EXPECT_EQ(event.dwData, 9006u);
    EXPECT_EQ(event.data, "\r\nnotice");
    EXPECT_TRUE(event.bAnswered);
}

// A hung peer makes the timed send fail after the fake clock moves forward by exactly the 5000 ms
// timeout. The result is set to 0 and the attempt is kept as unanswered, together with the four
// bytes of nVolume.
TEST_F(PeerTest, HungPeerLetsATimedSendFailAfterItsTimeOut)
{
    FakeWindow& gini = AddPeer(nullptr, u"GiNi");
    gini.SetHung(true);
    const DWORD dwBefore = GetTickCount();
    std::int32_t nVolume = 3;
    COPYDATASTRUCT record{1069, sizeof nVolume, &nVolume};
    DWORD_PTR dwResult = 99;
    SetLastError(0);
    EXPECT_EQ(SendMessageTimeoutW(gini.Handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record), 0, 5000, &dwResult),
              0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_EQ(GetTickCount() - dwBefore, 5000u);
    EXPECT_EQ(dwResult, 0u);
    ASSERT_EQ(gini.Count(WM_COPYDATA), 1) << "the attempt is recorded";
    EXPECT_FALSE(gini.MessagesOf(WM_COPYDATA)[0].bAnswered);
    EXPECT_EQ(gini.MessagesOf(WM_COPYDATA)[0].data, std::string("\x03\0\0\0", 4));
}

// A plain send to a hung peer waits kPeerSendBound and then fails with ERROR_TIMEOUT.
// SMTO_ABORTIFHUNG fails with no time passing, and posts and notifies never wait.
TEST_F(PeerTest, HungPeerBoundsAPlainSendAndAbortIfHungGivesUpAtOnce)
{
    FakeWindow& peer = AddPeer(nullptr, u"TavoCall");
    peer.SetHung(true);
    DWORD dwBefore = GetTickCount();
    EXPECT_EQ(SendMessageW(peer.Handle(), WM_TEST_A, 0, 0), 0);
    EXPECT_EQ(GetTickCount() - dwBefore, FakeWindowSystem::kPeerSendBound);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);

    dwBefore = GetTickCount();
    EXPECT_EQ(SendMessageTimeoutW(peer.Handle(), WM_TEST_A, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr), 0);
    EXPECT_EQ(GetTickCount(), dwBefore);

    EXPECT_TRUE(PostMessageW(peer.Handle(), WM_TEST_B, 0, 0)) << "posts still queue up";
    EXPECT_TRUE(SendNotifyMessageW(peer.Handle(), WM_TEST_C, 0, 0));
    EXPECT_EQ(GetTickCount(), dwBefore);
}

// The handler's result, 21*2=42, comes back through dwResult without the clock moving, and the
// message is recorded as a SendTimeout delivery.
TEST_F(PeerTest, AnsweringPeerGivesItsResultThroughATimedSend)
{
    FakeWindow& peer = AddPeer(nullptr, u"GiNi");
    peer.SetHandler([](const WindowEvent& event) -> LRESULT { return static_cast<LRESULT>(event.wParam) * 2; });
    DWORD_PTR dwResult = 0;
    const DWORD dwBefore = GetTickCount();
    EXPECT_NE(SendMessageTimeoutW(peer.Handle(), WM_TEST_A, 21, 0, 0, 5000, &dwResult), 0);
    EXPECT_EQ(dwResult, 42u);
    EXPECT_EQ(GetTickCount(), dwBefore);
    EXPECT_EQ(peer.MessagesOf(WM_TEST_A).at(0).how, Delivery::SendTimeout);
}

// The message posted before Vanish stays in the record. After Vanish, lookups miss and every call
// fails; the plain send also sets ERROR_INVALID_WINDOW_HANDLE.
TEST_F(PeerTest, VanishedPeerIsNeverFoundAndEveryCallOnItFails)
{
    FakeWindow& dmb = AddPeer(nullptr, u"DMBPLAYER");
    const HWND hDmb = dmb.Handle();
    PostMessageW(hDmb, WM_TEST_A, 0, 0);
    dmb.Vanish();

    EXPECT_EQ(FindWindowW(nullptr, u"DMBPLAYER"), nullptr);
    EXPECT_FALSE(IsWindow(hDmb));
    EXPECT_FALSE(IsWindowVisible(hDmb));
    SetLastError(0);
    EXPECT_EQ(SendMessageW(hDmb, WM_TEST_A, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(PostMessageW(hDmb, WM_TEST_A, 0, 0));
    EXPECT_FALSE(SendNotifyMessageW(hDmb, WM_TEST_A, 0, 0));
    EXPECT_EQ(SendMessageTimeoutW(hDmb, WM_TEST_A, 0, 0, 0, 5000, nullptr), 0);
    EXPECT_FALSE(SetForegroundWindow(hDmb));
    EXPECT_FALSE(ShowWindow(hDmb, SW_SHOW));
    EXPECT_EQ(dmb.Count(WM_TEST_A), 1) << "what it received before stays readable";
}

// Vanishing inside its own handler still lets that send return the handler's result, 3.
TEST_F(PeerTest, PeerMayVanishWhileHandlingASend)
{
    FakeWindow& peer = AddPeer(nullptr, u"TavoDTG");
    peer.SetHandler([&peer](const WindowEvent&) -> LRESULT {
        peer.Vanish();
        return 3;
    });
    EXPECT_EQ(SendMessageW(peer.Handle(), WM_TEST_A, 0, 0), 3);
    EXPECT_EQ(FindWindowW(nullptr, u"TavoDTG"), nullptr);
}

// Class and title must match exactly, case included; a null one matches anything. The first window
// created wins, so a title-only "SKNavi" finds the "Other" peer, hSecondCall is never returned,
// and null/null finds the own window made first.
TEST_F(PeerTest, FindWindowMatchesClassAndTitleExactlyInCreationOrder)
{
    Create();
    const HWND hSkOther = AddPeer(u"Other", u"SKNavi").Handle();
    const HWND hSk = AddPeer(u"SDL_ipc", u"SKNavi").Handle();
    const HWND hCallByClass = AddPeer(u"TavoCall", u"Call class").Handle();
    const HWND hCallByTitle = AddPeer(nullptr, u"TavoCall").Handle();
    const HWND hSecondCall = AddPeer(nullptr, u"TavoCall").Handle();
    (void)hSecondCall;

    struct Case {
        const WCHAR* pszClass;
        const WCHAR* pszTitle;
        HWND hExpected;
    };
    const std::vector<Case> cases{
        {u"SDL_ipc", u"SKNavi", hSk},         {nullptr, u"SKNavi", hSkOther},       {u"SDL_ipc", nullptr, hSk},
        {u"TavoCall", nullptr, hCallByClass}, {nullptr, u"TavoCall", hCallByTitle}, {u"sdl_ipc", u"SKNavi", nullptr},
        {nullptr, u"sknavi", nullptr},        {u"SDL_ipc", u"Other", nullptr},      {u"TESTWINDOW", nullptr, m_hWnd},
        {nullptr, nullptr, m_hWnd},
    };
    for (const Case& c : cases) {
        // Labels each case by which of class and title it gives, since the strings themselves are
        // wide.
        SCOPED_TRACE(std::string(c.pszClass ? "class" : "no class") + " / " + (c.pszTitle ? "title" : "no title"));
        EXPECT_EQ(FindWindowW(c.pszClass, c.pszTitle), c.hExpected);
    }
}

// Parameters reach a peer cut to 32 bits: 0x100000005 keeps only its low part, 5, and -1 stays -1.
TEST_F(PeerTest, PeerSeesOnly32BitParameters)
{
    FakeWindow& peer = AddPeer(nullptr, u"SETUP");
    PostMessageW(peer.Handle(), 1325, 803, static_cast<LPARAM>(0x100000005LL));
    SendNotifyMessageW(peer.Handle(), 1325, 803, -1);
    const std::vector<WindowEvent> received = peer.MessagesOf(1325);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].lParam, 5);
    EXPECT_EQ(received[0].how, Delivery::Post);
    EXPECT_EQ(received[1].lParam, -1);
    EXPECT_EQ(received[1].how, Delivery::Notify);
}

// A post waits in the peer's queue until PumpMessages, while a send is handled at once. Inside
// that send the peer sends WM_TEST_C to the own window, which answers 10, so the result is 11.
TEST_F(PeerTest, PeerHandlesPostsOnItsOwnTimeAndSendsAtOnce)
{
    Create();
    std::vector<UINT> handled;
    FakeWindow& peer = AddPeer(nullptr, u"TavoCall");
    peer.SetHandler([&](const WindowEvent& event) -> LRESULT {
        handled.push_back(event.uMsg);
        // The peer answers by sending to the launcher, which is waiting in its send.
        if (event.uMsg == WM_TEST_B) return SendMessageW(m_hWnd, WM_TEST_C, 0, 0) + 1;
        return 0;
    });
    int nOwnC = 0;
    OnMessage([&](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (uMsg == WM_TEST_C) return ++nOwnC * 10;
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    });

    PostMessageW(peer.Handle(), WM_TEST_A, 0, 0);
    EXPECT_TRUE(handled.empty());
    EXPECT_EQ(SendMessageW(peer.Handle(), WM_TEST_B, 0, 0), 11);
    EXPECT_EQ(handled, (std::vector<UINT>{WM_TEST_B}));
    PumpMessages();
    EXPECT_EQ(handled, (std::vector<UINT>{WM_TEST_B, WM_TEST_A}));
    EXPECT_EQ(peer.Count(WM_TEST_A), 1);
    // Sequence numbers follow arrival, so the post keeps the lower number even though it is
    // handled second.
    EXPECT_LT(peer.MessagesOf(WM_TEST_A)[0].nSeq, peer.MessagesOf(WM_TEST_B)[0].nSeq) << "arrival order";
}

// Events are kept in call order: the notify, then the foreground call, then the show. ShowWindow
// returns TRUE because a peer starts visible.
TEST_F(PeerTest, ShowAndForegroundAreTrackedInOrder)
{
    FakeWindow& dmb = AddPeer(nullptr, u"DMBPLAYER");
    SendNotifyMessageW(dmb.Handle(), 1128, 0, 0);
    EXPECT_TRUE(SetForegroundWindow(dmb.Handle()));
    EXPECT_TRUE(ShowWindow(dmb.Handle(), SW_SHOW)) << "a peer starts visible";
    EXPECT_EQ(Windows().Foreground(), dmb.Handle());

    const std::vector<WindowEvent>& events = dmb.Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].uMsg, 1128u);
    EXPECT_EQ(events[1].how, Delivery::Foreground);
    EXPECT_EQ(events[2].how, Delivery::Show);
    EXPECT_EQ(dmb.ShowCommands(), (std::vector<int>{SW_SHOW}));

    // Hiding is tracked as well, so visibility follows the last show command.
    ShowWindow(dmb.Handle(), SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(dmb.Handle()));
}

// The second SetForegroundWindow on the window already in front sends no second WM_SETFOCUS, yet
// both calls are counted. MoveForeground moves the foreground as another program would: the own
// window gets WM_KILLFOCUS, and the peer's call count stays 0.
TEST_F(PeerTest, FocusFollowsTheForegroundBetweenOwnAndPeerWindows)
{
    Create();
    FakeWindow& gini = AddPeer(nullptr, u"GiNi");
    Own().ClearEvents();
    SetForegroundWindow(m_hWnd);
    SetForegroundWindow(m_hWnd);
    Windows().MoveForeground(gini.Handle());
    EXPECT_EQ(Windows().Foreground(), gini.Handle());
    EXPECT_EQ(gini.ForegroundCount(), 0) << "a move made by another program is not a call of ours";

    std::vector<UINT> focus;
    for (const WindowEvent& event : Own().Messages()) focus.push_back(event.uMsg);
    EXPECT_EQ(focus, (std::vector<UINT>{WM_SETFOCUS, WM_KILLFOCUS}));
    EXPECT_EQ(Own().ForegroundCount(), 2);
}

// One name always gives the same number, in the range 0xC000 to 0xFFFF; 0xC009 and 0xC00A are
// never handed out. Twenty more names (NAMEA to NAMET) each get a new number, and an empty name
// gives 0.
TEST_F(PeerTest, RegisteredMessagesAreSharedByNameAndAvoidFixedNumbers)
{
    const UINT uMms = RegisterWindowMessageW(u"MMS_MSG_BROADCAST");
    EXPECT_EQ(RegisterWindowMessageW(u"MMS_MSG_BROADCAST"), uMms);
    EXPECT_GE(uMms, 0xC000u);
    std::set<UINT> numbers{uMms};
    for (int i = 0; i < 20; ++i) {
        const std::u16string strName = u"NAME" + std::u16string(1, static_cast<char16_t>(u'A' + i));
        const UINT uMsg = RegisterWindowMessageW(strName.c_str());
        EXPECT_GE(uMsg, 0xC000u);
        EXPECT_LE(uMsg, 0xFFFFu);
        EXPECT_NE(uMsg, 0xC00Au) << "WM_STORAGE_NOTIFY is fixed";
        EXPECT_NE(uMsg, 0xC009u);
        EXPECT_TRUE(numbers.insert(uMsg).second) << "different names, different numbers";
    }
    EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
}

} // namespace
