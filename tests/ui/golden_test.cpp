// The home screen and the popup at a fixed virtual time, compared with stored
// images.
#include "tests/ui/golden.h"
#include "tests/ui/screens_fixture.h"

namespace screens_test {
namespace {

class GoldenTest : public ScreensTest {};

TEST_F(GoldenTest, DefaultHomeScreen)
{
    // The volume step is part of the image, so it is fixed before the home screen opens.
    SetVolumeStep(8);
    OpenHome();
    EXPECT_TRUE(MatchesGolden(*this, Screen(), "home_default"));
}

TEST_F(GoldenTest, FixLampAntennaRideCallAndNotice)
{
    SetVolumeStep(10);
    // The notice is set before OpenHome so the first paint already includes it.
    m_pSettings->m_strNotice = u"승차 요청이 있습니다";
    OpenHome();
    Send(VIEW_GPS_STATE, 1);
    Send(VIEW_LAMP_INDEX, 0);
    Send(VIEW_ANTENNA_LEVEL, 6);
    Send(VIEW_CALL_SHOW, CALL_BUTTON_RIDE);
    // The status messages are followed by an explicit paint, so the screen reflects all of them
    // before the comparison.
    Paint();
    EXPECT_TRUE(MatchesGolden(*this, Screen(), "home_fix_ridecall_notice"));
}

TEST_F(GoldenTest, RequestTurnWithLongNoticeAndMute)
{
    m_pSettings->m_strNotice = u"배차 순번 요청 중입니다. 잠시만 기다려 주십시오. 곧 연결됩니다.";
    // 59 is an odd second, so the clock's colon is hidden in this image.
    SetTime(23, 59, 59);
    OpenHome();
    Send(VIEW_LAMP_INDEX, 1);
    Send(VIEW_CALL_SHOW, CALL_BUTTON_TURN);
    Paint();
    EXPECT_TRUE(MatchesGolden(*this, Screen(), "home_turn_long_notice"));
}

TEST_F(GoldenTest, PopupWithWrappedKoreanText)
{
    SetVolumeStep(3);
    OpenHome();
    // The popup text starts with a line break.
    OpenPopup(u"\r\nDMB를 실행할 수 없습니다. SD 카드를 확인한 다음 다시 시도하여 주십시오.");
    EXPECT_TRUE(MatchesGolden(*this, Screen(), "popup_wrapped_text"));
}

} // namespace
} // namespace screens_test
