#include "soak/flood_screen.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The inside of launch item 2 of the sample device (150 x 150 from x 324,
// y 120): its normal and selected pictures differ there.
constexpr int ITEM_LEFT = 334;
constexpr int ITEM_TOP = 130;
constexpr int ITEM_SIZE = 130;
constexpr int PRESS_X = ITEM_LEFT + ITEM_SIZE / 2;
constexpr int PRESS_Y = ITEM_TOP + ITEM_SIZE / 2;
// Where the finger lifts: the clock, which is no button.
constexpr int LIFT_X = 400;
constexpr int LIFT_Y = 20;
// Reading the region back costs the server too: a short pause between reads.
constexpr auto POLL_PAUSE = std::chrono::milliseconds(1);
constexpr int REPRESS_AFTER_MS = 2000;

} // namespace

struct FloodScreen::Impl {
    xcb_connection_t* pConn = nullptr;
    xcb_window_t root = 0;
};

FloodScreen::FloodScreen() : m_p(std::make_unique<Impl>())
{
    m_p->pConn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_p->pConn)) return;
    m_p->root = xcb_setup_roots_iterator(xcb_get_setup(m_p->pConn)).data->root;
}

FloodScreen::~FloodScreen() { xcb_disconnect(m_p->pConn); }

bool FloodScreen::Ok() const { return m_p->root != 0; }

std::vector<std::uint32_t> FloodScreen::Item()
{
    std::vector<std::uint32_t> pixels;
    xcb_get_image_reply_t* pImage = xcb_get_image_reply(
        m_p->pConn,
        xcb_get_image(m_p->pConn, XCB_IMAGE_FORMAT_Z_PIXMAP, m_p->root, ITEM_LEFT, ITEM_TOP, ITEM_SIZE, ITEM_SIZE, ~0u),
        nullptr);
    const size_t nCount = static_cast<size_t>(ITEM_SIZE) * ITEM_SIZE;
    if (pImage && static_cast<size_t>(xcb_get_image_data_length(pImage)) >= nCount * 4) {
        pixels.resize(nCount);
        std::memcpy(pixels.data(), xcb_get_image_data(pImage), nCount * 4);
        for (auto& v : pixels) v &= 0x00FFFFFFu;
    }
    std::free(pImage);
    return pixels;
}

void FloodScreen::Fake(std::uint8_t nType, std::uint8_t nDetail, int x, int y)
{
    xcb_test_fake_input(m_p->pConn, nType, nDetail, XCB_CURRENT_TIME, m_p->root, static_cast<int16_t>(x),
                        static_cast<int16_t>(y), 0);
    xcb_flush(m_p->pConn);
}

bool FloodScreen::WaitUntil(const std::function<bool()>& pred, int nTimeoutMs, const std::function<void()>& fnMeanwhile)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(nTimeoutMs);
    while (Clock::now() < deadline) {
        if (pred()) return true;
        if (fnMeanwhile) fnMeanwhile();
        std::this_thread::sleep_for(POLL_PAUSE);
    }
    return pred();
}

bool FloodScreen::WaitForItem(int nTimeoutMs, const std::function<void()>& fnMeanwhile)
{
    return WaitUntil(
        [&] {
            const auto pixels = Item();
            return !pixels.empty() && std::any_of(pixels.begin(), pixels.end(), [&](auto v) { return v != pixels[0]; });
        },
        nTimeoutMs, fnMeanwhile);
}

FloodScreen::TapTimes FloodScreen::Tap(int nTimeoutMs, const std::function<void()>& fnMeanwhile)
{
    const auto normal = Item();
    const auto start = Clock::now();
    auto elapsed = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
    // A view message that reaches the buttons while the finger is down (a
    // modem or call-button record) cancels the press, as on the terminal:
    // the finger lifts and presses again, as a driver would, and the time
    // counts from the first press.
    double dPressMs = -1;
    while (dPressMs < 0 && elapsed() < nTimeoutMs) {
        Fake(XCB_MOTION_NOTIFY, 0, PRESS_X, PRESS_Y);
        Fake(XCB_BUTTON_PRESS, 1, 0, 0);
        if (WaitUntil([&] { return Item() != normal; }, REPRESS_AFTER_MS, fnMeanwhile)) {
            dPressMs = elapsed();
            break;
        }
        Fake(XCB_MOTION_NOTIFY, 0, LIFT_X, LIFT_Y);
        Fake(XCB_BUTTON_RELEASE, 1, 0, 0);
    }
    const auto lift = Clock::now();
    if (dPressMs >= 0) {
        Fake(XCB_MOTION_NOTIFY, 0, LIFT_X, LIFT_Y);
        Fake(XCB_BUTTON_RELEASE, 1, 0, 0);
    }
    // The next tap starts from the normal face.
    const bool bNormal = WaitUntil([&] { return Item() == normal; }, nTimeoutMs, fnMeanwhile);
    const double dLiftMs =
        dPressMs >= 0 && bNormal ? std::chrono::duration<double, std::milli>(Clock::now() - lift).count() : -1.0;
    return TapTimes{dPressMs, dLiftMs};
}
