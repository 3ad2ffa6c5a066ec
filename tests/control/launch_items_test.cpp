// Activation of launch items: the "message" and "excute" actions, the lock
// file and the titles with their own rules.
#include <ostream>

#include "platform/text.h"
#include "tests/control/control_fixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Runs ProgramController::Execute against a single launch item and compares the whole Effects list
// the fixture records. Each ItemCase row starts from Case, and small wrappers (Running, Locked,
// Failing, WithPlayer, WithCode, WithError) each change one field of a copy, so a table row reads
// as a situation plus its expected effects. FollowsTheItemsRules always builds the item with
// program PROGRAM, window title ProgWin and message values 3000, 7 and -2, then executes code
// nCode. The tests after the table cover the bytes sent to the call program, texts that lack a
// terminator, a missing item array and title lookup.
constexpr const char16_t* PROGRAM = u"\\Residentflash\\Apps\\prog.exe";
// The trailing space is the empty parameter string in the fixture's "start <path> <params>"
// format; item starts in these rows pass no parameters.
const std::string STARTED = "start \\Residentflash\\Apps\\prog.exe ";

// The defaults describe a program that is not running, is not locked and starts successfully,
// executed with code 0, which is the index of the only item the test adds.
struct ItemCase {
    const char* pszName;
    const char16_t* pszTitle;
    const char16_t* pszAction;
    bool bRunning = false;
    bool bLocked = false;
    bool bStartFails = false;
    int nCode = 0;
    std::vector<std::string> effects;
    bool bDmbPlayer = false;
    // Copied into item.error together with its terminator, so an empty string gives an empty popup
    // text rather than the default.
    const char16_t* pszError = u"\r\n실행 오류";
};

// Makes gtest print only the case name when it reports a parameter, instead of dumping the struct.
void PrintTo(const ItemCase& test, std::ostream* pOut) { *pOut << test.pszName; }

// What the launcher window records when a notice has no call program to go to: shown with 5,
// brought to the foreground, sent view codes 2 (with 1001) and 9, and then the popup text.
// NoticeWithoutCallProgramRaisesTheLauncherAndFillsThePopup checks the same order.
std::vector<std::string> Popup(const std::string& strText)
{
    return {"launcher show 5", "launcher foreground", "launcher send 2028 2 1001", "launcher send 2028 9 0",
            "popup " + strText};
}

// a is taken by value so that b can be appended to it and the copy returned, keeping a's entries
// first.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class LaunchItemsTest : public ControlTest, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(LaunchItemsTest, FollowsTheItemsRules)
{
    const ItemCase& test = GetParam();
    // The item's window title is ProgWin, so a "running" row must add a tracked peer with that
    // title for the controller to find the program.
    LaunchItem& item = AddItem(test.pszTitle, test.pszAction, PROGRAM, u"ProgWin");
    item.message = 3000;
    item.wparam = 7;
    item.lparam = -2;
    // The copy length includes the terminator, so item.error ends exactly where the case text
    // ends.
    std::copy_n(test.pszError, std::char_traits<char16_t>::length(test.pszError) + 1, item.error);
    if (test.bRunning) AddTracked(nullptr, u"ProgWin");
    if (test.bDmbPlayer) AddDmb();
    // The lock file is written before Execute, so it already exists when the activation runs.
    if (test.bLocked) Lock();
    // Every row sets the start outcome, so whether a start succeeds or fails depends only on
    // bStartFails.
    if (test.bStartFails) {
        FailStart(PROGRAM);
    } else {
        SucceedStart(PROGRAM);
    }
    // Execute returns 0 in every row, whether it acted or not, so the rows can only be told apart
    // through Effects.
    EXPECT_EQ(Controller().Execute(test.nCode), 0);
    EXPECT_EQ(Effects(), test.effects);
}

// Sets only the name, title, action and effects; all other fields keep the ItemCase defaults.
ItemCase Case(const char* pszName, const char16_t* pszTitle, const char16_t* pszAction,
              std::vector<std::string> effects)
{
    ItemCase test;
    test.pszName = pszName;
    test.pszTitle = pszTitle;
    test.pszAction = pszAction;
    test.effects = std::move(effects);
    return test;
}

ItemCase Running(ItemCase test)
{
    test.bRunning = true;
    return test;
}
ItemCase Locked(ItemCase test)
{
    test.bLocked = true;
    return test;
}
ItemCase Failing(ItemCase test)
{
    test.bStartFails = true;
    return test;
}
ItemCase WithPlayer(ItemCase test)
{
    test.bDmbPlayer = true;
    return test;
}
ItemCase WithCode(ItemCase test, int nCode)
{
    test.nCode = nCode;
    return test;
}
ItemCase WithError(ItemCase test, const char16_t* pszError)
{
    test.pszError = pszError;
    return test;
}

// The tracked ProgWin peer's entries in Effects order. Titles that are "told" also receive the
// item's message 3000, 7, -2, which appears between the foreground entry and the show entry.
const std::vector<std::string> RAISED = {"ProgWin foreground", "ProgWin show 5"};
const std::vector<std::string> RAISED_AND_TOLD = {"ProgWin foreground", "ProgWin post 3000 7 -2", "ProgWin show 5"};

// One case a line reads as a table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rules, LaunchItemsTest,
    ::testing::Values(
        Running(Case("MessageIsPostedWithoutRaising", u"memo", u"message", {"ProgWin post 3000 7 -2"})),
        Case("MessageWithoutProgramShowsTheErrorAndStartsNothing", u"memo", u"message", Popup("\r\n실행 오류")),
        WithError(Case("EmptyErrorTextIsAnEmptyNotice", u"memo", u"message", Popup("")), u""),
        Running(Case("RunningProgramIsRaised", u"memo", u"excute", RAISED)),
        Running(Case("RunningEnNaviIsRaisedAndTold", u"enNavi", u"excute", RAISED_AND_TOLD)),
        Running(Case("RunningDmbIsRaisedAndTold", u"dmb", u"excute", RAISED_AND_TOLD)),
        WithPlayer(Running(Case("RunningDmbRedrawsThePlayerFirst", u"dmb", u"excute",
                                Join(RAISED_AND_TOLD, {"DMBPLAYER notify 1128 0 0"})))),
        Running(Case("RunningGiniIsOnlyRaised", u"Gini", u"excute", RAISED)),
        Case("ProgramIsStarted", u"memo", u"excute", {STARTED}),
        Failing(Case("FailedStartShowsTheError", u"memo", u"excute", Join({STARTED}, Popup("\r\n실행 오류")))),
        Locked(Case("LockedGiniShowsItsNotice", u"Gini", u"excute", Popup("\r\n지니 사용이 제한된 상태입니다."))),
        Locked(Case("LockedEnNaviShowsItsNotice", u"enNavi", u"excute",
                    Popup("\r\n엔나비 사용이 제한된 상태입니다."))),
        Locked(Case("LockedDmbShowsItsNotice", u"dmb", u"excute", Popup("\r\nDMB 사용이 제한된 상태입니다."))),
        Locked(Running(Case("LockedRunningGiniIsStillRaised", u"Gini", u"excute", RAISED))),
        Locked(Case("LockKeepsOnlyTheThreeTitles", u"memo", u"excute", {STARTED})),
        Locked(Case("LockTitleIsCaseSensitive", u"gini", u"excute", {STARTED})),
        Running(Case("ActionInOtherLetterCaseDoesNothing", u"memo", u"Excute", {})),
        Case("MessageActionInOtherLetterCaseDoesNothing", u"memo", u"MESSAGE", {}),
        Case("EmptyActionDoesNothing", u"memo", u"", {}),
        WithCode(Case("IndexEqualToTheCountDoesNothing", u"memo", u"excute", {}), 1),
        WithCode(Case("IndexAboveTheCountDoesNothing", u"memo", u"excute", {}), 100),
        WithCode(Case("NegativeCodeDoesNothing", u"memo", u"excute", {}), -1),
        WithCode(Case("UnusedFixedCodeDoesNothing", u"memo", u"excute", {}), 101),
        WithCode(Case("FixedCode124DoesNothing", u"memo", u"excute", {}), 124)),
    [](const auto& info) { return std::string(info.param.pszName); });
// clang-format on

TEST_F(ControlTest, ItemErrorReachesTheCallProgramInCodePage949)
{
    // When the call program exists, the error text of a "message" item whose program window is
    // missing goes to the call program as a notice, and nothing is started.
    FakeWindow& call = AddCall();
    LaunchItem& item = AddItem(u"memo", u"message", PROGRAM, u"ProgWin");
    const std::u16string strError = u"\r\nDMB를 실행할 수 없습니다.";
    std::copy_n(strError.c_str(), strError.size() + 1, item.error);
    Controller().Execute(0);
    ASSERT_EQ(CallNotices(call).size(), 1u);
    // The expected hex is the code page 949 byte form of strError, with no terminator, as the call
    // program received it.
    EXPECT_EQ(Hex(CallNotices(call)[0]), "0D0A444D42B8A620BDC7C7E0C7D220BCF620BEF8BDC0B4CFB4D92E");
    EXPECT_THAT(Processes().Starts(), IsEmpty());
}

TEST_F(ControlTest, ItemTextsWithoutTerminatorAreCutAtTheirField)
{
    FakeWindow& call = AddCall();
    LaunchItem& item = AddItem(u"memo", u"message", PROGRAM, u"ProgWin");
    // Neither field has a terminator. The notice is exactly LAUNCH_ERROR_CAPACITY 'A' bytes long,
    // so reading stops at the end of the error field and never reaches the 'B's in exetitle.
    std::fill(std::begin(item.error), std::end(item.error), u'A');
    std::fill(std::begin(item.exetitle), std::end(item.exetitle), u'B');
    Controller().Execute(0);
    ASSERT_EQ(CallNotices(call).size(), 1u);
    EXPECT_EQ(CallNotices(call)[0], std::string(LAUNCH_ERROR_CAPACITY, 'A'));
}

TEST_F(ControlTest, NoItemArrayMeansNoItems)
{
    AddCall();
    // With the item array gone, Execute(0) has no effects and FindLaunchItem reports -1 instead of
    // reading an item.
    DropItemArray();
    Controller().Execute(0);
    EXPECT_THAT(Effects(), IsEmpty());
    EXPECT_EQ(Controller().FindLaunchItem(u"dmb"), -1);
}

TEST_F(ControlTest, FindLaunchItemGivesTheFirstExactTitle)
{
    AddItem(u"Gini", u"excute");
    AddItem(u"dmb", u"excute");
    AddItem(u"dmb", u"message");
    // The titles here are Gini, dmb and dmb, so "dmb" gives index 1, the first of the two. A
    // different letter case, a prefix or an empty title gives -1.
    EXPECT_EQ(Controller().FindLaunchItem(u"dmb"), 1);
    EXPECT_EQ(Controller().FindLaunchItem(u"Gini"), 0);
    EXPECT_EQ(Controller().FindLaunchItem(u"DMB"), -1);
    EXPECT_EQ(Controller().FindLaunchItem(u"dm"), -1);
    EXPECT_EQ(Controller().FindLaunchItem(u""), -1);
}

} // namespace
