// Fixtures of the drawing tests: a temporary device root, picture files
// written in the test (BMP by hand, PNG and JPEG with the libraries'
// encoders), a captured debug channel and ink measurements on surfaces.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "platform/drawing.h"
#include "platform/services.h"

namespace drawing_test {

class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    const std::filesystem::path& Path() const { return m_path; }
    // Writes bytes at a terminal-style path below the root ("\a\b.bmp").
    std::u16string Write(const std::string& strName, const std::vector<std::uint8_t>& bytes) const;

private:
    std::filesystem::path m_path;
};

class CapturedDebug : public IDebugChannel {
public:
    CapturedDebug();
    ~CapturedDebug() override;
    void Write(const std::u16string& strText) override { m_lines.push_back(strText); }
    std::vector<std::u16string> m_lines;

private:
    PlatformServices m_saved;
};

// Straight-alpha colours, top row first, 0xAARRGGBB.
struct Pixels {
    int nWidth = 0;
    int nHeight = 0;
    std::vector<std::uint32_t> argb;
    std::uint32_t At(int x, int y) const { return argb[static_cast<std::size_t>(y) * nWidth + x]; }
};

// Little-endian fields of the file formats.
void Put16(std::vector<std::uint8_t>& b, std::uint32_t v);
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v);
std::vector<std::uint8_t> EncodePng(const Pixels& pixels);
std::vector<std::uint8_t> EncodeJpeg(const Pixels& pixels, int nQuality);
// A 24-bit bottom-up bitmap with padded rows.
std::vector<std::uint8_t> EncodeBmp24(const Pixels& pixels);

// The box around pixels that differ from the background colour; empty
// (right <= left) when there is none.
RECT InkBox(HDC hDC, std::uint32_t background, const RECT& area);

// Channels of a pixel within a tolerance of each other.
::testing::AssertionResult NearPixel(std::uint32_t actual, std::uint32_t expected, int nTolerance);

HFONT MakeFont(const char16_t* pszFace, LONG nHeight, LONG nWeight = FW_BOLD);

} // namespace drawing_test
