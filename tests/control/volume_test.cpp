// The volume commands and the mute toggle: the step, the saved level, who is
// told, the repaint of the indicator and the settings record.
#include <ostream>

#include "platform/registry.h"
#include "tests/control/control_fixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// One row of the command table: the code and its argument, the starting current and saved levels,
// the expected return, and both levels afterwards. A zero nResult marks a refused command, for
// which nothing may be sent or written.
struct VolumeCase {
    const char* pszName;
    UINT nCode;
    int nVolume;
    int nBakVol;
    LPARAM lArg;
    int nResult;
    int nNewVolume;
    int nNewBakVol;
};

// gtest finds this overload through argument-dependent lookup and uses it when printing a failing
// parameter, so failures show the case name rather than a byte dump of the struct.
void PrintTo(const VolumeCase& test, std::ostream* pOut) { *pOut << test.pszName; }

class VolumeCommandsTest : public ControlTest, public ::testing::WithParamInterface<VolumeCase> {};

// Each row seeds both levels, sends one command through HandleCommand and checks the result, the
// two stored levels and what the peers, the state record and the view hook saw. As the table
// shows, a step down to silence leaves 1 saved: for DownFromOneKeepsOneSaved, 1 and 8 become 0 and
// 1. A step up while muted starts from the saved level: for UpWhileMutedWithSavedFour, 0 and 4
// become 5 and 5.
TEST_P(VolumeCommandsTest, SetsTheStepAndTheSavedLevel)
{
    const VolumeCase& test = GetParam();
    // Both peers are registered before the command is sent, so every message sent to them is
    // captured.
    FakeWindow& sk = AddSkNavi();
    FakeWindow& dmb = AddDmb();
    // Sets the current level and the saved backup level together, so each row starts from a known
    // pair.
    SetVolumeState(test.nVolume, test.nBakVol);

    EXPECT_EQ(Controller().HandleCommand(WM_USER_COMMAND, test.nCode, test.lArg), test.nResult);
    EXPECT_EQ(Settings().GetVolume(), test.nNewVolume);
    EXPECT_EQ(Settings().GetBakVol(), test.nNewBakVol);

    // A refused command must leave the state file at the nine zero bytes it holds before any
    // write, and must reach no peer and no view; the early return skips the success checks below.
    if (test.nResult == 0) {
        EXPECT_EQ(*ReadDeviceFile(STATE_FILE), std::string(9, '\0')) << "the record must stay untouched";
        EXPECT_THAT(sk.Messages(), IsEmpty());
        EXPECT_THAT(dmb.Messages(), IsEmpty());
        EXPECT_THAT(ViewDispatches(), IsEmpty());
        return;
    }
    // The record holds the saved level, not the current one: in SetZeroKeepsTheSavedLevel the
    // volume drops to 0 while the record keeps 6.
    EXPECT_EQ(RecordedVolume(), test.nNewBakVol);
    const std::string strVolume = std::to_string(test.nNewVolume);
    // The set command posts one short message to the player only. Every other code, including
    // 3405, notifies both peers.
    if (test.nCode == CMD_VOLUME_SET) {
        // The short notification: the player and the setup program only.
        EXPECT_THAT(sk.Messages(), IsEmpty());
        EXPECT_THAT(DescribeAll(dmb.Messages()), ElementsAre("post 1325 803 " + strVolume));
    } else {
        EXPECT_THAT(DescribeAll(sk.Messages()), ElementsAre("notify 1325 803 " + strVolume));
        EXPECT_THAT(DescribeAll(dmb.Messages()), ElementsAre("notify 1325 803 " + strVolume));
    }
    // Only the two step commands repaint the indicator, each with a single invalidate over the
    // same fixed rectangle; set commands dispatch nothing to the view.
    if (test.nCode == CMD_VOLUME_UP || test.nCode == CMD_VOLUME_DOWN) {
        ASSERT_EQ(ViewDispatches().size(), 1u);
        const ViewDispatchRecord& repaint = ViewDispatches()[0];
        EXPECT_EQ(repaint.uMsg, WM_USER_VIEW_COMMAND);
        EXPECT_EQ(repaint.wParam, VIEW_INVALIDATE);
        EXPECT_EQ(repaint.rect.left, 522);
        EXPECT_EQ(repaint.rect.top, 0);
        EXPECT_EQ(repaint.rect.right, 661);
        EXPECT_EQ(repaint.rect.bottom, 88);
    } else {
        EXPECT_THAT(ViewDispatches(), IsEmpty());
    }
}

// One case a line reads as a table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Steps, VolumeCommandsTest,
    ::testing::Values(VolumeCase{"UpFromFive", 402, 5, 5, 0, 1, 6, 6},
                      VolumeCase{"UpStopsAtTen", 402, 10, 10, 0, 1, 10, 10},
                      VolumeCase{"UpWhileMutedWithSavedOne", 402, 0, 1, 0, 1, 1, 1},
                      VolumeCase{"UpWhileMutedWithSavedFour", 402, 0, 4, 0, 1, 5, 5},
                      VolumeCase{"UpWhileMutedWithSavedTen", 402, 0, 10, 0, 1, 10, 10},
                      VolumeCase{"UpWhileMutedWithSavedZero", 402, 0, 0, 0, 1, 1, 1},
                      VolumeCase{"UpIgnoresTheSavedLevelWhenSounding", 402, 3, 9, 0, 1, 4, 4},
                      VolumeCase{"DownFromSeven", 403, 7, 3, 0, 1, 6, 6},
                      VolumeCase{"DownWhileMutedWithSavedFive", 403, 0, 5, 0, 1, 4, 4},
                      VolumeCase{"DownFromOneKeepsOneSaved", 403, 1, 8, 0, 1, 0, 1},
                      VolumeCase{"DownWhileMutedWithSavedOne", 403, 0, 1, 0, 1, 0, 1},
                      VolumeCase{"DownWithNothingToLower", 403, 0, 0, 0, 0, 0, 0},
                      VolumeCase{"SetSeven", 401, 2, 2, 7, 1, 7, 7},
                      VolumeCase{"SetTen", 401, 2, 2, 10, 1, 10, 10},
                      VolumeCase{"SetZeroKeepsTheSavedLevel", 401, 6, 6, 0, 1, 0, 6},
                      VolumeCase{"SetZeroWithSavedOneForgetsIt", 401, 1, 1, 0, 1, 0, 0},
                      VolumeCase{"SetElevenIsRefused", 401, 4, 4, 11, 0, 4, 4},
                      VolumeCase{"SetMinusOneIsRefused", 401, 4, 4, -1, 0, 4, 4},
                      VolumeCase{"SetAllThree", 3405, 8, 8, 3, 1, 3, 3},
                      VolumeCase{"SetAllZero", 3405, 5, 5, 0, 1, 0, 5},
                      VolumeCase{"SetAllElevenIsRefused", 3405, 4, 4, 11, 0, 4, 4}),
    [](const auto& info) { return std::string(info.param.pszName); });
// clang-format on

TEST_F(ControlTest, SetVolumeTellsTheSetupProgramToo)
{
    FakeWindow& setup = AddSetup();
    FakeWindow& gini = AddGiNi();
    // The same set command arrives through WM_USER_EXT_COMMAND. It must reach the setup window
    // with the short post while the GiNi window hears nothing.
    Controller().HandleCommand(WM_USER_EXT_COMMAND, CMD_VOLUME_SET, 9);
    EXPECT_THAT(DescribeAll(setup.Messages()), ElementsAre("post 1325 803 9"));
    EXPECT_THAT(gini.Messages(), IsEmpty());
}

TEST_F(ControlTest, VolumeStepsWithoutViewHookStillWork)
{
    // With the view hook cleared, a step must still change the level and return 1; the repaint is
    // skipped rather than sent anywhere.
    Controller().SetViewDispatch(nullptr);
    SetVolumeState(4, 4);
    EXPECT_EQ(Controller().HandleCommand(WM_USER_COMMAND, CMD_VOLUME_UP, 0), 1);
    EXPECT_EQ(Settings().GetVolume(), 5);
    EXPECT_THAT(ViewDispatches(), IsEmpty());
}

// One mute-toggle row. dmbHears is the complete, ordered list the player must receive: a post
// carrying the new level, then the notify.
struct MuteCase {
    const char* pszName;
    int nVolume;
    int nBakVol;
    int nNewVolume;
    int nNewBakVol;
    std::vector<std::string> dmbHears;
};

void PrintTo(const MuteCase& test, std::ostream* pOut) { *pOut << test.pszName; }

class MuteToggleTest : public ControlTest, public ::testing::WithParamInterface<MuteCase> {};

TEST_P(MuteToggleTest, SwitchesBetweenSilenceAndTheSavedLevel)
{
    const MuteCase& test = GetParam();
    FakeWindow& dmb = AddDmb();
    FakeWindow& sk = AddSkNavi();
    SetVolumeState(test.nVolume, test.nBakVol);
    // Muting copies the current level into the saved one: MuteSavesTheLevel turns 6 and 2 into 0
    // and 6. Unmuting restores the saved level, so a saved 0 stays silent.
    Controller().Execute(ACTION_MUTE_TOGGLE);
    EXPECT_EQ(Settings().GetVolume(), test.nNewVolume);
    EXPECT_EQ(Settings().GetBakVol(), test.nNewBakVol);
    EXPECT_EQ(DescribeAll(dmb.Messages()), test.dmbHears);
    // The navigator gets only the notify, never the post, whichever way the toggle goes.
    EXPECT_THAT(DescribeAll(sk.Messages()), ElementsAre("notify 1325 803 " + std::to_string(test.nNewVolume)));
}

// One case a line reads as a table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Toggle, MuteToggleTest,
    ::testing::Values(MuteCase{"MuteSavesTheLevel", 6, 2, 0, 6, {"post 1324 401 0", "notify 1325 803 0"}},
                      MuteCase{"UnmuteRestoresTheSavedLevel", 0, 4, 4, 4, {"post 1324 401 4", "notify 1325 803 4"}},
                      MuteCase{"UnmuteWithSavedZeroStaysSilent", 0, 0, 0, 0, {"post 1324 401 0", "notify 1325 803 0"}}),
    [](const auto& info) { return std::string(info.param.pszName); });
// clang-format on

// "BakVol" is shared with every program of the terminal. A value there that is
// no step (written by another program, or a peer's doubled broadcast) must
// not reach the wave device, the record or the peers: the commands use the
// last valid backup step, or 8 when none was seen since start.
struct ForeignBakVolCase {
    const char* pszName;
    int nValidBakVol; // set through the launcher before the foreign write; -1: none
    // The raw value written to the registry behind the settings' back. The rows use 50, 11, -1 as
    // an unsigned DWORD, and the lowest negative int.
    DWORD dwForeign;
    int nAction; // an Execute action, or 0 for nCode
    UINT nCode;
    int nNewVolume;
    int nNewBakVol;
};

void PrintTo(const ForeignBakVolCase& test, std::ostream* pOut) { *pOut << test.pszName; }

class ForeignBakVolTest : public ControlTest, public ::testing::WithParamInterface<ForeignBakVolCase> {
protected:
    // Writes straight through the registry API, as another program would, without passing through
    // Settings. An ASSERT failure here leaves only this helper; the test goes on but is already
    // marked failed.
    void WriteForeignBakVol(DWORD dwValue)
    {
        HKEY hKey = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &hKey, nullptr),
                  ERROR_SUCCESS);
        // Stored as a four-byte REG_DWORD taken from the local value.
        RegSetValueExW(hKey, u"BakVol", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), sizeof dwValue);
        RegCloseKey(hKey);
    }
};

TEST_P(ForeignBakVolTest, UsesTheLastValidStep)
{
    const ForeignBakVolCase& test = GetParam();
    FakeWindow& dmb = AddDmb();
    FakeWindow& sk = AddSkNavi();
    // Mutes first, so every action below has to fall back on the saved level.
    ASSERT_TRUE(Settings().SetVolume(0));
    // A valid step set through Settings becomes the last valid one. With -1 none is set, and the
    // default 8 applies: DownWhileMutedOverFifty then gives 8 - 1 = 7.
    if (test.nValidBakVol >= 0) Settings().SetBakVol(test.nValidBakVol);
    WriteForeignBakVol(test.dwForeign);

    if (test.nAction != 0) {
        Controller().Execute(test.nAction);
    } else {
        // Direct commands must still succeed (return 1) despite the foreign value:
        // UpWhileMutedOverFifty steps from the last valid 4 to 5.
        EXPECT_EQ(Controller().HandleCommand(WM_USER_COMMAND, test.nCode, 0), 1);
    }
    EXPECT_EQ(Settings().GetVolume(), test.nNewVolume);
    EXPECT_EQ(Settings().GetBakVol(), test.nNewBakVol);
    const std::string strVolume = std::to_string(test.nNewVolume);
    EXPECT_THAT(DescribeAll(sk.Messages()), ElementsAre("notify 1325 803 " + strVolume));
    // The toggle is checked through the player's post and notify. The direct commands are checked
    // through the record, which must hold the level actually used, never the foreign value.
    if (test.nAction == ACTION_MUTE_TOGGLE) {
        EXPECT_THAT(DescribeAll(dmb.Messages()),
                    ElementsAre("post 1324 401 " + strVolume, "notify 1325 803 " + strVolume));
    } else {
        EXPECT_EQ(RecordedVolume(), test.nNewBakVol);
    }
}

// One case a line reads as a table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Registry, ForeignBakVolTest,
    ::testing::Values(ForeignBakVolCase{"UnmuteOverFiftyUsesTheDefault", -1, 50, ACTION_MUTE_TOGGLE, 0, 8, 8},
                      ForeignBakVolCase{"UnmuteOverFiftyUsesTheLastValid", 3, 50, ACTION_MUTE_TOGGLE, 0, 3, 3},
                      ForeignBakVolCase{"UnmuteOverElevenUsesTheLastValid", 10, 11, ACTION_MUTE_TOGGLE, 0, 10, 10},
                      ForeignBakVolCase{"UnmuteOverMinusOneUsesTheLastValid", 0, 0xFFFFFFFF, ACTION_MUTE_TOGGLE, 0, 0, 0},
                      ForeignBakVolCase{"DownWhileMutedOverFifty", -1, 50, 0, CMD_VOLUME_DOWN, 7, 7},
                      ForeignBakVolCase{"DownWhileMutedOverHuge", 5, 0x80000000, 0, CMD_VOLUME_DOWN, 4, 4},
                      ForeignBakVolCase{"UpWhileMutedOverFifty", 4, 50, 0, CMD_VOLUME_UP, 5, 5}),
    [](const auto& info) { return std::string(info.param.pszName); });
// clang-format on

TEST_F(ControlTest, MuteToggleTwiceComesBackToTheSameStep)
{
    // Muting saves 7 over the older 3, so the second toggle restores 7 rather than 3.
    SetVolumeState(7, 3);
    Controller().Execute(ACTION_MUTE_TOGGLE);
    Controller().Execute(ACTION_MUTE_TOGGLE);
    EXPECT_EQ(Settings().GetVolume(), 7);
}

} // namespace
