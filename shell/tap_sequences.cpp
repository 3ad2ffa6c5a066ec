#include "shell/tap_sequences.h"

#include "control/program_controller.h"
#include "platform/window_system.h"
#include "shell/views.h"
#include "shell/window_messages.h"

// The areas lie in the screen's corners and on its bottom edge, where the home
// screen has no button: the launch items sit in the band from y 120 to 270,
// the clock, lamp, antenna and volume button in the top band between x 286 and
// 661, the call buttons and the notice line between y 358 and 398. Ordinary use
// therefore never walks a series; docs/service-gestures.md shows them.
namespace {

constexpr RECT TOP_LEFT{0, 0, 100, 80};
constexpr RECT TOP_RIGHT{700, 0, 800, 80};
constexpr RECT BOTTOM_LEFT{0, 400, 100, 480};
constexpr RECT BOTTOM_RIGHT{700, 400, 800, 480};

} // namespace

const RECT g_rcSelfTestTaps[SELF_TEST_TAP_COUNT] = {TOP_LEFT, BOTTOM_LEFT, BOTTOM_RIGHT};
const RECT g_rcQuitTaps[QUIT_TAP_COUNT] = {TOP_LEFT, TOP_RIGHT, BOTTOM_RIGHT, BOTTOM_LEFT, TOP_LEFT};

std::int32_t g_nSelfTestTapStep = 0;
std::int32_t g_nQuitTapStep = 0;

namespace {

void StepSelfTest(POINT pt)
{
    const int nStep = g_nSelfTestTapStep;
    if (nStep >= 0 && nStep < SELF_TEST_TAP_COUNT && PtInRect(&g_rcSelfTestTaps[nStep], pt)) {
        if (nStep + 1 < SELF_TEST_TAP_COUNT) {
            g_nSelfTestTapStep = nStep + 1;
            return;
        }
        // A self test that cannot start shows nothing.
        if (ProgramController* pController = ProgramController::GetInstance())
            pController->StartProgram(SELF_TEST_PATH, u"");
    }
    // A miss restarts the series, even one inside its first area.
    g_nSelfTestTapStep = 0;
}

void StepQuit(HWND hWnd, POINT pt)
{
    const int nStep = g_nQuitTapStep;
    if (nStep >= 0 && nStep < QUIT_TAP_COUNT - 1 && PtInRect(&g_rcQuitTaps[nStep], pt)) {
        g_nQuitTapStep = nStep + 1;
        return;
    }
    if (nStep == QUIT_TAP_COUNT - 1 && PtInRect(&g_rcQuitTaps[nStep], pt)) {
        if (MessageBoxW(hWnd, u"Quit?", u"Launcher", MB_YESNO) == IDYES)
            SendMessageW(hWnd, WM_USER_LAUNCHER_COMMAND, CMD_EXIT_TO_DESKTOP, 0);
    }
    g_nQuitTapStep = 0;
}

} // namespace

void OnTouchDown(HWND hWnd, WPARAM wParam, LPARAM lParam)
{
    const POINT pt{static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(lParam))),
                   static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(lParam)))};
    StepSelfTest(pt);
    StepQuit(hWnd, pt);
    DispatchToViews(WM_LBUTTONDOWN, wParam, lParam);
}
