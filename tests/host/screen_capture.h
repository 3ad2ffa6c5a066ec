// Screenshots of the X screen for the end-to-end tests: the root window read
// back from the server, compared by region and written as PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/wintypes.h"

class Screenshot {
public:
    // The whole screen as the server shows it now; empty when it cannot be read.
    static Screenshot Take();

    bool IsEmpty() const { return m_pixels.empty(); }
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    // 0x00RRGGBB.
    std::uint32_t Pixel(int x, int y) const;
    // How many pixels of the region differ from the other shot.
    int CountDifferent(const Screenshot& other, const RECT& rc) const;
    // How many pixels of the region are far from white.
    int CountInked(const RECT& rc) const;
    bool WritePng(const std::string& strPath) const;

private:
    int m_nWidth = 0;
    int m_nHeight = 0;
    std::vector<std::uint32_t> m_pixels;
};
