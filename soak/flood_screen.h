// The driver's side of the flood: taps through XTEST on a launch item of the
// home screen and the time until its pressed face shows on the screen, read
// back from the X server. The finger slides off the item before it lifts, so
// that a tap never starts the item's program.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class FloodScreen {
public:
    FloodScreen();
    ~FloodScreen();
    bool Ok() const;
    // Waits until the item shows its picture; false when it did not in time.
    bool WaitForItem(int nTimeoutMs, const std::function<void()>& fnMeanwhile);
    // Milliseconds from the first press until the pressed face showed (the
    // finger presses again while it does not) and from the lift until the
    // normal face came back, each -1 when it did not within nTimeoutMs (the
    // lift's also when the press's did not). fnMeanwhile runs while it waits.
    struct TapTimes {
        double dPressMs;
        double dLiftMs;
    };
    TapTimes Tap(int nTimeoutMs, const std::function<void()>& fnMeanwhile);

private:
    std::vector<std::uint32_t> Item();
    void Fake(std::uint8_t nType, std::uint8_t nDetail, int x, int y);
    bool WaitUntil(const std::function<bool()>& pred, int nTimeoutMs, const std::function<void()>& fnMeanwhile);

    struct Impl;
    std::unique_ptr<Impl> m_p;
};
