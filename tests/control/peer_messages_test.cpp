// Every message the controller sends to another program: who gets it, how
// (post, notify, bounded send) and with which values; the volume record's
// step mapping; the notice relay and its texts.
#include <cstring>
#include <functional>

#include "platform/text.h"
#include "tests/control/control_fixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Checks, peer by peer, which messages each controller entry point sends to the other programs.
// PeerWorld starts the terminal's peers, and each PeerMessageCase row runs one action through an
// ACT lambda. The row then compares only the message events heard by the named peer, so a row with
// {} shows that peer heard nothing. The text of each event shows how it was delivered: post,
// notify, or send-timeout for the bounded WM_COPYDATA send. The remaining tests cover GiNi's
// volume mapping, hung peers bounded by PEER_SEND_TIMEOUT_MS, iconizing the player, GiNi
// broadcasts, DMB view modes, the notice relay and the text conversion helpers. ITEM_WINDOW is the
// exetitle of both launch items and the title of a peer, so item messages land on that peer.
constexpr const char16_t* ITEM_WINDOW = u"ItemProgram";

// The whole terminal running, so that each case can show that only the
// intended peer hears it.
class PeerWorld : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        // The order matters: Viewer() reads m_peers[5], which is DTViewer's place in this list, so
        // inserting a peer before it changes which window Viewer returns.
        for (FakeWindow* pPeer :
             {&AddCall(), &AddSkNavi(), &AddGiNi(), &AddDmb(), &AddSetup(), &AddPeer(nullptr, u"DTViewer"),
              &AddPeer(nullptr, u"TavoChecker"), &AddPeer(nullptr, u"TavoModem"), &AddPeer(nullptr, u"TavoMeter"),
              &AddPeer(nullptr, u"TavoCallSmsHst"), &AddPeer(nullptr, ITEM_WINDOW)}) {
            m_peers.push_back(pPeer);
        }
        // The viewer closes while the launcher sleeps, as the real one does.
        OnSleep([this] {
            // Once the viewer has received WM_QUIT (posted as 18), it vanishes on the launcher's
            // next Sleep, so code that sleeps after asking it to close then finds it gone.
            if (Viewer().IsAlive() && Viewer().Count(WM_QUIT) > 0) Viewer().Vanish();
        });
        // Only explorer.exe is listed, so the ExitToDesktop rows find the shell and start nothing.
        Processes().SetProcesses({u"explorer.exe"});
        // The volume step is 6, so the NotifyVolume rows expect 6 in the notify and 3 in GiNi's
        // record.
        SetVolumeState(6, 6);
    }

    // Looks a peer up by title. If no peer has that title, it records a failure and returns the
    // first peer, so the test goes on instead of dereferencing null.
    FakeWindow& Named(const char16_t* pszTitle)
    {
        for (FakeWindow* pPeer : m_peers) {
            if (pPeer->Title() == pszTitle) return *pPeer;
        }
        ADD_FAILURE() << "no peer " << WideToUtf8(pszTitle);
        return *m_peers.front();
    }
    FakeWindow& Viewer() { return *m_peers[5]; }

    std::vector<FakeWindow*> m_peers;
};

struct PeerMessageCase {
    const char* pszName;
    std::function<void(ProgramController&, ControlTest&)> act;
    const char16_t* pszPeer;           // title of the peer that must hear it
    std::vector<std::string> expected; // every message that peer hears
};

void PrintTo(const PeerMessageCase& test, std::ostream* pOut) { *pOut << test.pszName; }

class PeerMessagesTest : public PeerWorld, public ::testing::WithParamInterface<PeerMessageCase> {};

// 6 as GiNi's record: step 6 is GiNi's 3.
const std::string GINI_VOLUME_3 = "send-timeout 74 0 kind 1069 data 03000000";

TEST_P(PeerMessagesTest, OnlyTheNamedPeersHearIt)
{
    const PeerMessageCase& test = GetParam();
    // Index 0 is the dmb "excute" item and index 1 the "message" item. Rows that use Execute(0) or
    // Execute(1) depend on this order.
    LaunchItem& item = AddItem(u"dmb", u"excute", u"\\SDMMC\\DMB\\dmb.exe", ITEM_WINDOW);
    item.message = 3001;
    item.wparam = 7;
    item.lparam = -2;
    AddItem(u"memo", u"message", u"", ITEM_WINDOW).message = 3002;
    // Cleared after the items are added and just before the action, so only what the action caused
    // is compared.
    for (FakeWindow* pPeer : m_peers) pPeer->ClearEvents();

    test.act(Controller(), *this);

    FakeWindow& target = Named(test.pszPeer);
    std::vector<std::string> heard;
    for (const WindowEvent& event : target.Events()) {
        // Show and foreground events are not messages and are left out here. The ordering test
        // below checks them.
        if (event.IsMessage()) heard.push_back(Describe(event));
    }
    EXPECT_EQ(heard, test.expected);
}

// Turns one statement into a capture-free lambda that takes the controller as c and the fixture as
// t, so each row states its action inline. It is undefined after the table.
#define ACT(body) [](ProgramController& c, ControlTest& t) { body; }

// One case a line reads as a table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, PeerMessagesTest,
    ::testing::Values(
        PeerMessageCase{"NotifyVolumeSkNavi", ACT(c.NotifyVolume()), u"SKNavi", {"notify 1325 803 6"}},
        PeerMessageCase{"NotifyVolumeDmb", ACT(c.NotifyVolume()), u"DMBPLAYER", {"notify 1325 803 6"}},
        PeerMessageCase{"NotifyVolumeSetup", ACT(c.NotifyVolume()), u"SETUP", {"notify 1325 803 6"}},
        PeerMessageCase{"NotifyVolumeGiNi", ACT(c.NotifyVolume()), u"GiNi", {GINI_VOLUME_3}},
        PeerMessageCase{"NotifyVolumeNotTheCallProgram", ACT(c.NotifyVolume()), u"TavoCall", {}},
        PeerMessageCase{"SetVolumeDmb", ACT(c.HandleCommand(WM_USER_COMMAND, 401, 4)), u"DMBPLAYER",
                        {"post 1325 803 4"}},
        PeerMessageCase{"SetVolumeSetup", ACT(c.HandleCommand(WM_USER_COMMAND, 401, 4)), u"SETUP", {"post 1325 803 4"}},
        PeerMessageCase{"SetVolumeNotSkNavi", ACT(c.HandleCommand(WM_USER_COMMAND, 401, 4)), u"SKNavi", {}},
        PeerMessageCase{"SetVolumeNotGiNi", ACT(c.HandleCommand(WM_USER_COMMAND, 401, 4)), u"GiNi", {}},
        PeerMessageCase{"MuteToggleDmb", ACT(c.Execute(113)), u"DMBPLAYER",
                        {"post 1324 401 0", "notify 1325 803 0"}},
        PeerMessageCase{"IconizeDmb", ACT(c.IconizeDmbPlayer()), u"DMBPLAYER", {"notify 1156 1 0"}},
        PeerMessageCase{"RaiseGiNiOverDmb", ACT(c.RaiseGiNiOverDmb()), u"DMBPLAYER", {"notify 1156 2 0"}},
        PeerMessageCase{"DmbItemWhileRunning", ACT(c.Execute(0)), u"DMBPLAYER", {"notify 1128 0 0"}},
        PeerMessageCase{"DmbItemProgramWindow", ACT(c.Execute(0)), ITEM_WINDOW, {"post 3001 7 -2"}},
        PeerMessageCase{"SkNaviToFront", ACT(c.HandleCommand(WM_USER_COMMAND, 106, 0)), u"SKNavi",
                        {"post 1325 505 0"}},
        PeerMessageCase{"NoticeToCallProgram", ACT(c.ShowNotice("\r\nA")), u"TavoCall",
                        {"send-timeout 74 0 kind 9006 data 0D0A41"}},
        PeerMessageCase{"RideCall", ACT(c.Execute(121)), u"TavoCall", {"notify 3036 24 1"}},
        PeerMessageCase{"InfoView", ACT(c.Execute(122)), u"TavoCall", {"notify 3036 2 10"}},
        PeerMessageCase{"RequestTurn", ACT(c.Execute(123)), u"TavoCall", {"notify 3040 3 0"}},
        PeerMessageCase{"DmbModeFullScreen", ACT(c.HandleCommand(WM_USER_DMBVIEW_MODE, 3, 0)), u"TavoCall",
                        {"notify 49161 52 3"}},
        PeerMessageCase{"DmbModeGiNiOver", ACT(c.HandleCommand(WM_USER_DMBVIEW_MODE, 2, 0)), u"TavoCall",
                        {"notify 49161 52 1"}},
        PeerMessageCase{"DmbModeWindow", ACT(c.HandleCommand(WM_USER_DMBVIEW_MODE, 1, 0)), u"TavoCall",
                        {"notify 49161 52 4"}},
        PeerMessageCase{"DmbModeOff", ACT(c.HandleCommand(WM_USER_DMBVIEW_MODE, 0, 0)), u"TavoCall",
                        {"notify 49161 52 5"}},
        PeerMessageCase{"DmbModeUnknown", ACT(c.HandleCommand(WM_USER_DMBVIEW_MODE, 4, 0)), u"TavoCall", {}},
        PeerMessageCase{"ItemMessage", ACT(c.Execute(1)), ITEM_WINDOW, {"post 3002 0 0"}},
        PeerMessageCase{"ExitChecker", ACT(c.ExitToDesktop()), u"TavoChecker", {"post 2 0 0"}},
        PeerMessageCase{"ExitModem", ACT(c.ExitToDesktop()), u"TavoModem", {"post 2119 0 0"}},
        PeerMessageCase{"ExitMeter", ACT(c.ExitToDesktop()), u"TavoMeter", {"post 2119 0 0"}},
        PeerMessageCase{"ExitCall", ACT(c.ExitToDesktop()), u"TavoCall", {"post 2 0 0"}},
        PeerMessageCase{"ExitSmsHistory", ACT(c.ExitToDesktop()), u"TavoCallSmsHst", {"post 2 0 0"}},
        PeerMessageCase{"CloseViewer", ACT(c.HandleCommand(WM_USER_COMMAND, 9003, 0)), u"DTViewer",
                        {"post 18 0 0"}}),
    [](const auto& info) { return std::string(info.param.pszName); });
// clang-format on

#undef ACT

// Here DMBPLAYER is both the item's program window and the player, so one event list shows the
// order: the redraw notify 1128, then foreground, the posted item message, and show.
TEST_F(PeerWorld, DmbItemWhileRunningRedrawsThePlayerBeforeRaisingAndTellingIt)
{
    FakeWindow& dmb = Named(u"DMBPLAYER");
    LaunchItem& item = AddItem(u"dmb", u"excute", u"\\SDMMC\\DMB\\dmb.exe", u"DMBPLAYER");
    item.message = 3001;
    item.wparam = 1;
    Controller().Execute(0);
    EXPECT_THAT(DescribeAll(dmb.Events()), ElementsAre("notify 1128 0 0", "foreground", "post 3001 1 0", "show 5"));
}

TEST_F(PeerWorld, RaiseGiNiOverDmbBringsGiNiToTheFrontAlone)
{
    // With the player present, the call returns 1, and GiNi gets only a foreground event and no
    // message.
    EXPECT_EQ(Controller().RaiseGiNiOverDmb(), 1);
    EXPECT_THAT(DescribeAll(Named(u"GiNi").Events()), ElementsAre("foreground"));
}

// Each pair is the volume step stored through the settings and the value GiNi must receive for it.
class GiNiVolumeTest : public ControlTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

// The table maps step 0 to 0 and steps 1 to 3 to 1, then each pair of steps to the next value, so
// 6 and 7 give 3 and 10 gives 5. The backup volume stays at 5 so that only the step varies.
TEST_P(GiNiVolumeTest, StepBecomesGiNisVolume)
{
    FakeWindow& gini = AddGiNi();
    SetVolumeState(GetParam().first, 5);
    Controller().NotifyVolume();
    // Exactly one WM_COPYDATA must arrive, tagged RECORD_GINI_VOLUME, with a 4-byte payload.
    ASSERT_EQ(gini.MessagesOf(WM_COPYDATA).size(), 1u);
    const WindowEvent record = gini.MessagesOf(WM_COPYDATA)[0];
    EXPECT_EQ(record.dwData, RECORD_GINI_VOLUME);
    ASSERT_EQ(record.data.size(), 4u);
    std::int32_t nVolume = 0;
    // memcpy reads the 32-bit value from the byte buffer without assuming the buffer is aligned.
    std::memcpy(&nVolume, record.data.data(), 4);
    EXPECT_EQ(nVolume, GetParam().second);
}

// One case a line reads as a table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Steps, GiNiVolumeTest,
                         ::testing::Values(std::pair{0, 0}, std::pair{1, 1}, std::pair{2, 1}, std::pair{3, 1},
                                           std::pair{4, 2}, std::pair{5, 2}, std::pair{6, 3}, std::pair{7, 3},
                                           std::pair{8, 4}, std::pair{9, 4}, std::pair{10, 5}));
// clang-format on

TEST_F(PeerWorld, GnxInstallationIsNotToldTheVolumeButTheOthersAre)
{
    // When this folder exists, NotifyVolume leaves GiNi out entirely, while SKNavi, the DMB player
    // and SETUP still get notify 1325 803 6.
    MakeDeviceFolder("\\SDMMC\\GNX\\Bin");
    Controller().NotifyVolume();
    EXPECT_THAT(Named(u"GiNi").Messages(), IsEmpty());
    for (const char16_t* pszTold : {u"SKNavi", u"DMBPLAYER", u"SETUP"}) {
        EXPECT_THAT(DescribeAll(Named(pszTold).Messages()), ElementsAre("notify 1325 803 6"));
    }
}

TEST_F(ControlTest, SkNaviIsKnownByClassAndTitleTogether)
{
    // Has SKNavi's title but a different class. Neither the front command nor NotifyVolume treats
    // it as SKNavi.
    FakeWindow& impostor = AddPeer(u"Other", u"SKNavi");
    Controller().HandleCommand(WM_USER_COMMAND, CMD_FORE_LAUNCHER, 0);
    Controller().NotifyVolume();
    EXPECT_THAT(impostor.Messages(), IsEmpty());
}

// Both peers hang, but SKNavi is reached by a notify, so only GiNi's bounded send waits. The clock
// moves by exactly one PEER_SEND_TIMEOUT_MS, and SKNavi still gets its volume message.
TEST_F(ControlTest, HungGiNiHoldsTheLauncherAtMostFiveSeconds)
{
    FakeWindow& gini = AddGiNi();
    gini.SetHung(true);
    FakeWindow& sk = AddSkNavi();
    sk.SetHung(true);
    const std::uint64_t qwStart = Clock().Now();
    Controller().NotifyVolume();
    EXPECT_EQ(Clock().Now() - qwStart, PEER_SEND_TIMEOUT_MS);
    EXPECT_EQ(sk.Count(WM_PEER_VOLUME), 1);
}

TEST_F(ControlTest, HungCallProgramHoldsANoticeAtMostFiveSeconds)
{
    FakeWindow& call = AddCall();
    call.SetHung(true);
    const std::uint64_t qwStart = Clock().Now();
    // Even a hung call program counts as delivered: ShowNotice returns 1 after the bounded send,
    // and no popup text is produced.
    EXPECT_EQ(Controller().ShowNotice("\r\nX"), 1);
    EXPECT_LE(Clock().Now() - qwStart, PEER_SEND_TIMEOUT_MS);
    ASSERT_EQ(call.MessagesOf(WM_COPYDATA).size(), 1u);
    EXPECT_EQ(call.MessagesOf(WM_COPYDATA)[0].how, Delivery::SendTimeout);
    EXPECT_THAT(PopupTexts(), IsEmpty());
}

TEST_F(ControlTest, IconizeTouchesOnlyAVisiblePlayer)
{
    // While the player is hidden, nothing is sent, but a debug line with its handle and visibility
    // 0 is written. After ShowWindow, notify 1156 1 0 is sent and the line shows 1.
    FakeWindow& dmb = AddDmb(false);
    Controller().IconizeDmbPlayer();
    EXPECT_THAT(dmb.Messages(), IsEmpty());
    // The debug text prints the handle as a decimal int, so the expected string is built the same
    // way.
    const int nHandle = static_cast<int>(reinterpret_cast<std::intptr_t>(dmb.Handle()));
    EXPECT_EQ(Debug().CountExact("ReqDmbModeIcon[" + std::to_string(nHandle) + "][0]!!\n\n"), 1);

    ShowWindow(dmb.Handle(), SW_SHOW);
    Controller().IconizeDmbPlayer();
    EXPECT_THAT(DescribeAll(dmb.Messages()), ElementsAre("notify 1156 1 0"));
    EXPECT_EQ(Debug().CountExact("ReqDmbModeIcon[" + std::to_string(nHandle) + "][1]!!\n\n"), 1);
}

TEST_F(ControlTest, IconizeWithoutPlayerWritesNothing)
{
    // With no player window there is no debug line either.
    Controller().IconizeDmbPlayer();
    EXPECT_THAT(Debug().Texts(), IsEmpty());
}

// A broadcast code, its value, and whether the visible player must then receive
// WM_USER_DMBVIEW_EXEC.
struct BroadcastCase {
    WPARAM wCode;
    LPARAM lValue;
    bool bIconizes;
};

class GiNiBroadcastTest : public ControlTest, public ::testing::WithParamInterface<BroadcastCase> {};

// In the table, codes 1005 and 1008 shrink the player with value 0 and 1020 with 9, but 1043 does
// only with value 1. 1009 and 1021 never do in these rows.
TEST_P(GiNiBroadcastTest, SomeAnnouncementsShrinkTheVisiblePlayer)
{
    FakeWindow& dmb = AddDmb();
    Controller().OnGiNiBroadcast(GetParam().wCode, GetParam().lValue);
    EXPECT_EQ(dmb.Count(WM_USER_DMBVIEW_EXEC), GetParam().bIconizes ? 1 : 0);
}

// One case a line reads as a table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Codes, GiNiBroadcastTest,
                         ::testing::Values(BroadcastCase{1005, 0, true}, BroadcastCase{1008, 0, true},
                                           BroadcastCase{1020, 9, true}, BroadcastCase{1043, 1, true},
                                           BroadcastCase{1043, 0, false}, BroadcastCase{1043, 2, false},
                                           BroadcastCase{1009, 1, false}, BroadcastCase{1021, 0, false}));
// clang-format on

TEST_F(ControlTest, DmbModeGiNiOverWithoutGiNiShrinksThePlayerAndReportsWindowMode)
{
    FakeWindow& call = AddCall();
    FakeWindow& dmb = AddDmb();
    // Mode 2 with no GiNi window iconizes the player and reports mode value 4 to the call program,
    // the same value the table shows for mode 1. The debug line contains both wParam and lParam.
    EXPECT_EQ(Controller().HandleCommand(WM_USER_DMBVIEW_MODE, 2, 9), 1);
    EXPECT_THAT(DescribeAll(call.Messages()), ElementsAre("notify 49161 52 4"));
    EXPECT_THAT(DescribeAll(dmb.Messages()), ElementsAre("notify 1156 1 0"));
    EXPECT_EQ(Debug().CountExact("WM_USER_DMBVIEW_MODE[2][9]!!\n\n"), 1);
}

TEST_F(ControlTest, RaiseGiNiOverDmbWithoutPlayerDoesNothing)
{
    FakeWindow& gini = AddGiNi();
    // Without the player the call returns 0, and GiNi gets no event of any kind.
    EXPECT_EQ(Controller().RaiseGiNiOverDmb(), 0);
    EXPECT_THAT(gini.Events(), IsEmpty());
}

// The notice relay.
TEST_F(ControlTest, NoticeGoesToTheCallProgramAsExactlyItsBytesAndTheLauncherStaysBehind)
{
    FakeWindow& call = AddCall();
    // Converted with WideToAnsi before the call. The call program must receive exactly these
    // bytes, and the launcher window gets nothing.
    const std::string strText = WideToAnsi(u"\r\n한글 알림");
    EXPECT_EQ(Controller().ShowNotice(strText.c_str()), 1);
    EXPECT_THAT(CallNotices(call), ElementsAre(strText));
    EXPECT_THAT(LauncherMessages(), IsEmpty());
}

TEST_F(ControlTest, NoticeWithoutCallProgramRaisesTheLauncherAndFillsThePopup)
{
    // With no call program the result is 0 and the popup is used instead. The last send carries
    // view code 7 with a pointer as lParam, so only its prefix is matched, and the text is checked
    // through PopupTexts.
    EXPECT_EQ(Controller().ShowNotice(WideToAnsi(u"\r\n첫째").c_str()), 0);
    EXPECT_THAT(LauncherMessages(), ElementsAre("show 5", "foreground", "send 2028 2 1001", "send 2028 9 0",
                                                ::testing::StartsWith("send 2028 7 ")));
    EXPECT_THAT(PopupTexts(), ElementsAre(u"\r\n첫째"));
    EXPECT_EQ(Windows().Foreground(), LauncherHandle());
}

TEST_F(ControlTest, SecondNoticeReplacesTheTextWithTheSameLayout)
{
    Controller().ShowNotice("first");
    Controller().ShowNotice("");
    EXPECT_THAT(PopupTexts(), ElementsAre(u"first", u""));
    // Each notice produces the same three view notifications, with codes 2, 9 and 7, so two
    // notices give 6. The empty second text replaces the first.
    EXPECT_EQ(Launcher().MessagesOf(WM_USER_VIEW_NOTIFY).size(), 6u);
}

TEST(TextConversion, WritesIntoTheCallersBufferOrGivesNull)
{
    // Only provides the device the conversions run on.
    TestDevice device;
    WCHAR szWide[8];
    EXPECT_EQ(ProgramController::AnsiToUnicode(WideToAnsi(u"콜").c_str(), szWide, 8), szWide);
    EXPECT_EQ(std::u16string(szWide), u"콜");
    EXPECT_EQ(ProgramController::AnsiToUnicode(nullptr, szWide, 8), nullptr);
    EXPECT_EQ(ProgramController::AnsiToUnicode("abc", nullptr, 8), nullptr);
    // "too long" needs 9 characters with its terminator, more than the 4 given, so the result is
    // null and the buffer's first element is set to zero.
    EXPECT_EQ(ProgramController::AnsiToUnicode("too long", szWide, 4), nullptr);
    EXPECT_EQ(szWide[0], 0);

    char szAnsi[8];
    EXPECT_EQ(ProgramController::UnicodeToAnsi(u"콜A", szAnsi, 8), szAnsi);
    // Two bytes for the syllable, then 'A'.
    EXPECT_EQ(std::string(szAnsi), "\xC4\xDD"
                                   "A");
    // Four syllables take 8 bytes and leave no room for the terminator in 8, so the call fails and
    // empties the buffer.
    EXPECT_EQ(ProgramController::UnicodeToAnsi(u"콜콜콜콜", szAnsi, 8), nullptr);
    EXPECT_EQ(szAnsi[0], 0);
    EXPECT_EQ(ProgramController::UnicodeToAnsi(nullptr, szAnsi, 8), nullptr);
}

} // namespace
