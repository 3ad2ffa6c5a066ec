// Copied-data records from peers: the modem's signal as antenna bars and the
// call buttons with the request-turn notice text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "settings/launcher_settings.h"
#include "shell/copy_data.h"
#include "tests/shell/shell_fixture.h"

namespace {

// One row of the bar table: signal strength, pilot quality and the bar count AntennaLevel must
// return for them.
struct LevelCase {
    float fRssi;
    float fEcio;
    int nLevel;
};

class AntennaLevelTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(AntennaLevelTest, BarsFromSignalAndPilotQuality)
{
    EXPECT_EQ(AntennaLevel(GetParam().fRssi, GetParam().fEcio), GetParam().nLevel)
        << "rssi " << GetParam().fRssi << " ecio " << GetParam().fEcio;
}

// A NaN rssi gives 0 bars, while a NaN ecio costs no bars (-70 with NaN still gives 6).
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Worked example: rssi -95 lies between -92 and -97, giving level 4; ecio -13 costs two bars,
// giving 2. -88.0 gives 5 while -87.9 gives 6. A fractional ecio such as -11.5 costs nothing.
INSTANTIATE_TEST_SUITE_P(Table, AntennaLevelTest,
                         ::testing::Values(
                             // each rssi boundary belongs to the lower level
                             LevelCase{-87.9f, 0, 6}, LevelCase{-88.0f, 0, 5}, LevelCase{-91.9f, 0, 5},
                             LevelCase{-92.0f, 0, 4}, LevelCase{-97.0f, 0, 3}, LevelCase{-102.0f, 0, 2},
                             LevelCase{-109.0f, 0, 1}, LevelCase{-119.9f, 0, 1}, LevelCase{-120.0f, 0, 0},
                             LevelCase{-140.0f, 0, 0}, LevelCase{-50.0f, 0, 6},
                             // no reading, or not a number
                             LevelCase{0.0f, 0, 0}, LevelCase{0.0f, -5.0f, 0}, LevelCase{-0.0f, 0, 0},
                             LevelCase{NaN, 0, 0}, LevelCase{-70.0f, NaN, 6},
                             // only whole-decibel values cost one or two bars
                             LevelCase{-70.0f, -11.0f, 5}, LevelCase{-70.0f, -12.0f, 5}, LevelCase{-70.0f, -13.0f, 4},
                             LevelCase{-70.0f, -14.0f, 4}, LevelCase{-70.0f, -11.5f, 6}, LevelCase{-70.0f, -14.5f, 6},
                             LevelCase{-70.0f, -15.0f, 3}, LevelCase{-70.0f, -15.5f, 3}, LevelCase{-70.0f, -16.0f, 3},
                             LevelCase{-70.0f, -10.9f, 6},
                             // the result never drops below 0
                             LevelCase{-95.0f, -13.0f, 2}, LevelCase{-110.0f, -12.0f, 0},
                             LevelCase{-115.0f, -20.0f, 0}));

// Both floats are packed as little-endian 32-bit words, rssi first, the layout the modem records
// below use. Shifting the bits out byte by byte gives the same order on any host.
std::string Floats(float fRssi, float fEcio)
{
    std::string bytes(8, '\0');
    std::uint32_t uBits = 0;
    std::memcpy(&uBits, &fRssi, 4);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(uBits >> (8 * i));
    std::memcpy(&uBits, &fEcio, 4);
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(uBits >> (8 * i));
    return bytes;
}

class CopyDataTest : public ShellTest {
protected:
    // Each test starts with a running launcher and an empty journal, so TakeViews sees only what
    // the record caused.
    void SetUp() override
    {
        ShellTest::SetUp();
        Start();
        Take();
    }
    LRESULT Record(ULONG_PTR dwKind, const std::string& bytes)
    {
        // Returns the launcher window procedure's answer to the copied-data message; every case
        // here expects 0.
        return Windows().SendCopyData(Launcher(), dwKind, bytes);
    }
    std::u16string Notice() { return LauncherSettings::GetInstance()->m_strNotice; }
};

TEST_F(CopyDataTest, ModemRecordSendsTheAntennaLevelToTheOwnWindow)
{
    // Level 2 from rssi -95 and ecio -13 goes to the screens as wParam 6 with lParam 2.
    EXPECT_EQ(Record(9991, Floats(-95.0f, -13.0f)), 0);
    EXPECT_EQ(TakeViews(), std::vector<std::string>{ViewEntry(2028, 6, 2)});
    const auto sends = LauncherWindow().MessagesOf(2028);
    ASSERT_FALSE(sends.empty());
    // The level reaches the launcher's own window by a synchronous send, not a post.
    EXPECT_EQ(sends.back().how, Delivery::Send);
    EXPECT_EQ(sends.back().lParam, 2);
}

TEST_F(CopyDataTest, RecordsShorterThanTheirLayoutAreRefused)
{
    // A modem record needs all eight bytes and a call-button record at least two. Anything shorter
    // is answered with 0 and reaches no screen.
    EXPECT_EQ(Record(9991, Floats(-70.0f, 0).substr(0, 7)), 0);
    EXPECT_EQ(Record(6001, std::string(1, '\x02')), 0);
    EXPECT_EQ(Record(6001, ""), 0);
    EXPECT_TRUE(TakeViews().empty());
}

TEST_F(CopyDataTest, OtherKindsAreIgnored)
{
    // Kinds next to the handled ones are dropped even when their bytes fit a handled layout.
    EXPECT_EQ(Record(9992, Floats(-70.0f, 0)), 0);
    EXPECT_EQ(Record(6000, std::string("\x02\x01", 2)), 0);
    EXPECT_TRUE(TakeViews().empty());
}

struct CallButtonCase {
    std::string bytes;
    std::string view;      // what the screens are told
    std::u16string notice; // the stored notice afterwards ("keep" leaves the old one)
};

class CallButtonTest : public CopyDataTest, public ::testing::WithParamInterface<CallButtonCase> {};

TEST_P(CallButtonTest, ShowsOrHidesAndStoresTheRequestTurnText)
{
    // A known old notice shows whether a case replaced it or left it alone.
    LauncherSettings::GetInstance()->m_strNotice = u"old";
    EXPECT_EQ(Record(6001, GetParam().bytes), 0);
    EXPECT_EQ(TakeViews(), std::vector<std::string>{GetParam().view});
    EXPECT_EQ(Notice(), GetParam().notice);
}

// "차례" in code page 949.
const std::string TURN_TEXT = "\xC2\xF7\xB7\xCA";

// Byte 0 names the button and is passed on as lParam. A show byte of 1 gives code 13, anything
// else code 14. Text after the two bytes is stored only for button 2, up to its first NUL; with no
// text, an empty notice is stored.
INSTANTIATE_TEST_SUITE_P(
    Records, CallButtonTest,
    ::testing::Values(CallButtonCase{std::string("\x02\x01", 2) + TURN_TEXT + '\0', "view 2028 13 2", u"차례"},
                      // stored even when the button is hidden
                      CallButtonCase{std::string("\x02\x00", 2) + TURN_TEXT + '\0', "view 2028 14 2", u"차례"},
                      CallButtonCase{std::string("\x02\x00", 2), "view 2028 14 2", u""},
                      // a text without its NUL ends at the record's end
                      CallButtonCase{std::string("\x02\x01", 2) + TURN_TEXT, "view 2028 13 2", u"차례"},
                      CallButtonCase{std::string("\x02\x01", 2) + "ab\0cd", "view 2028 13 2", u"ab"},
                      // any show byte other than 1 hides
                      CallButtonCase{std::string("\x00\x01", 2), "view 2028 13 0", u"old"},
                      CallButtonCase{std::string("\x01\x02", 2), "view 2028 14 1", u"old"},
                      CallButtonCase{std::string("\x00\x01", 2) + "text", "view 2028 13 0", u"old"},
                      // unknown buttons go on to the screens, which ignore them
                      CallButtonCase{std::string("\x05\x01", 2), "view 2028 13 5", u"old"}));

} // namespace
