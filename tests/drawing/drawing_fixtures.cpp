/*
 * Builds the test scaffolding that the drawing tests share. TempRoot makes a private temporary
 * directory and points the platform's device root at it, so terminal-style paths written through
 * it resolve there. CapturedDebug swaps itself into the installed platform services for the length
 * of its lifetime. The encoders turn a Pixels grid into PNG, JPEG or hand-built BMP bytes for
 * TempRoot::Write to store. InkBox and NearPixel read results back off a drawing surface.
 */
#include "drawing_fixtures.h"

#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/files.h"

namespace drawing_test {

TempRoot::TempRoot()
{
    // mkdtemp replaces the trailing XXXXXX in place, so the template must live in a writable
    // buffer, which is why a std::string's data() is passed.
    std::string strTemplate = (std::filesystem::temp_directory_path() / "drawing-XXXXXX").string();
    char* pszMade = mkdtemp(strTemplate.data());
    // The fixture cannot work without its root, so a failure ends the test run instead of leaving
    // m_path empty.
    if (pszMade == nullptr) std::abort();
    m_path = pszMade;
    // From here on, platform paths such as "\Res\a.bmp" resolve below this directory; the tests
    // depend on this being done before any file is written or loaded.
    SetDeviceRoot(m_path.string());
}

TempRoot::~TempRoot()
{
    std::error_code error;
    // The error_code overload keeps remove_all from throwing inside a destructor; a failed
    // clean-up is ignored.
    std::filesystem::remove_all(m_path, error);
}

std::u16string TempRoot::Write(const std::string& strName, const std::vector<std::uint8_t>& bytes) const
{
    std::string strRelative = strName;
    // Terminal paths use backslashes; they are turned into separators that std::filesystem
    // understands on this host.
    std::replace(strRelative.begin(), strRelative.end(), '\\', '/');
    while (!strRelative.empty() && strRelative.front() == '/') strRelative.erase(0, 1);
    // Leading slashes were stripped above because joining an absolute path with operator/ would
    // replace m_path instead of going below it.
    std::filesystem::path path = m_path / strRelative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The caller's name is returned unchanged, backslashes included, for the platform to resolve.
    // Each char is widened on its own, so only ASCII names come back intact.
    return std::u16string(strName.begin(), strName.end());
}

// The services installed at construction are kept so the destructor can put them back.
CapturedDebug::CapturedDebug() : m_saved(Platform())
{
    PlatformServices services = m_saved;
    // Only the debug channel is redirected; every other service stays as it was.
    services.pDebug = this;
    InstallPlatform(services);
}

// Restoring the saved copy means nested captures must be destroyed in reverse order of creation.
CapturedDebug::~CapturedDebug() { InstallPlatform(m_saved); }

std::vector<std::uint8_t> EncodePng(const Pixels& pixels)
{
    png_image image;
    // The simplified libpng API expects a zeroed png_image apart from the fields set below.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(pixels.nWidth);
    image.height = static_cast<png_uint_32>(pixels.nHeight);
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba;
    // 0xAARRGGBB is reordered into R, G, B, A bytes. For example, 0x800000FF becomes 00 00 FF 80.
    for (std::uint32_t px : pixels.argb) {
        rgba.push_back(static_cast<std::uint8_t>(px >> 16));
        rgba.push_back(static_cast<std::uint8_t>(px >> 8));
        rgba.push_back(static_cast<std::uint8_t>(px));
        rgba.push_back(static_cast<std::uint8_t>(px >> 24));
    }
    png_alloc_size_t nSize = 0;
    // With a null buffer this call only reports the required size in nSize. The second call then
    // writes into a buffer of that size.
    png_image_write_to_memory(&image, nullptr, &nSize, 0, rgba.data(), 0, nullptr);
    std::vector<std::uint8_t> bytes(nSize);
    // A row stride of 0 means the RGBA rows are tightly packed. On failure an empty vector is
    // returned.
    if (!png_image_write_to_memory(&image, bytes.data(), &nSize, 0, rgba.data(), 0, nullptr)) return {};
    // The written size can be smaller than the estimate, so the vector is trimmed to it.
    bytes.resize(nSize);
    return bytes;
}

std::vector<std::uint8_t> EncodeJpeg(const Pixels& pixels, int nQuality)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The standard error manager is used, which ends the process on a libjpeg error rather than
    // returning.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* pBuffer = nullptr;
    unsigned long nSize = 0;
    // libjpeg allocates and grows pBuffer itself. The bytes are copied out before it is freed with
    // free().
    jpeg_mem_dest(&info, &pBuffer, &nSize);
    info.image_width = static_cast<JDIMENSION>(pixels.nWidth);
    info.image_height = static_cast<JDIMENSION>(pixels.nHeight);
    // JPEG has no alpha, so only three colour channels are fed and each pixel's alpha byte is
    // dropped.
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, nQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(pixels.nWidth) * 3);
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < pixels.nWidth; ++x) {
            // next_scanline advances with each jpeg_write_scanlines call, so it serves as the row
            // index of the Pixels grid.
            std::uint32_t px = pixels.At(x, static_cast<int>(info.next_scanline));
            row[3 * x] = static_cast<std::uint8_t>(px >> 16);
            row[3 * x + 1] = static_cast<std::uint8_t>(px >> 8);
            row[3 * x + 2] = static_cast<std::uint8_t>(px);
        }
        JSAMPROW pRow = row.data();
        jpeg_write_scanlines(&info, &pRow, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<std::uint8_t> bytes(pBuffer, pBuffer + nSize);
    jpeg_destroy_compress(&info);
    std::free(pBuffer);
    return bytes;
}

// Writes the low 16 bits least significant byte first. Put32 builds on it as two halves.
void Put16(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

std::vector<std::uint8_t> EncodeBmp24(const Pixels& pixels)
{
    // Each row is rounded up to a multiple of four bytes. A width of 3 gives 9 bytes rounded to
    // 12; a width of 8 gives exactly 24.
    std::uint32_t nStride = (static_cast<std::uint32_t>(pixels.nWidth) * 3 + 3) & ~3u;
    std::vector<std::uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    // The 54 bytes are the 14-byte file header plus the 40-byte info header, so the file size here
    // is that plus stride times height.
    Put32(b, 54 + nStride * pixels.nHeight);
    Put32(b, 0);
    // The offset of the pixel data, which follows the two headers directly since there is no
    // palette.
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, static_cast<std::uint32_t>(pixels.nWidth));
    // A positive height marks the rows as stored bottom-up.
    Put32(b, static_cast<std::uint32_t>(pixels.nHeight));
    Put16(b, 1);
    Put16(b, 24);
    // Six zero fields: no compression, then image size, resolution and palette counts left unset.
    for (int i = 0; i < 6; ++i) Put32(b, 0);
    // Rows go out bottom row first, with each pixel in blue, green, red order.
    for (int y = pixels.nHeight - 1; y >= 0; --y) {
        std::size_t nRowStart = b.size();
        for (int x = 0; x < pixels.nWidth; ++x) {
            std::uint32_t px = pixels.At(x, y);
            b.push_back(static_cast<std::uint8_t>(px));
            b.push_back(static_cast<std::uint8_t>(px >> 8));
            b.push_back(static_cast<std::uint8_t>(px >> 16));
        }
        while (b.size() - nRowStart < nStride) b.push_back(0xEE); // padding must be skipped
    }
    return b;
}

RECT InkBox(HDC hDC, std::uint32_t background, const RECT& area)
{
    // The box starts inverted, with left at the area's right and so on, so the first ink pixel
    // sets all four edges. One ink pixel at (5,7) gives {5,7,6,8}.
    RECT box = {area.right, area.bottom, area.left, area.top};
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            if (GetSurfacePixel(hDC, x, y) == background) continue;
            box.left = std::min<LONG>(box.left, x);
            box.top = std::min<LONG>(box.top, y);
            box.right = std::max<LONG>(box.right, x + 1);
            box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    }
    // If no pixel differs from the background, right stays at or left of left, and a plain
    // all-zero rectangle is returned.
    if (box.right <= box.left) return RECT{0, 0, 0, 0};
    return box;
}

::testing::AssertionResult NearPixel(std::uint32_t actual, std::uint32_t expected, int nTolerance)
{
    // Each of the four 8-bit channels is compared on its own. Alpha is included, so 0xFF7F0080
    // against 0xFF800080 passes with tolerance 1.
    for (int nShift = 0; nShift < 32; nShift += 8) {
        int a = static_cast<int>((actual >> nShift) & 0xFF);
        int e = static_cast<int>((expected >> nShift) & 0xFF);
        // The first channel out of tolerance fails the assertion, with both whole pixels in hex.
        if (std::abs(a - e) > nTolerance) {
            char szText[96];
            std::snprintf(szText, sizeof szText, "pixel %08X, expected %08X (tolerance %d)", actual, expected,
                          nTolerance);
            return ::testing::AssertionFailure() << szText;
        }
    }
    return ::testing::AssertionSuccess();
}

HFONT MakeFont(const char16_t* pszFace, LONG nHeight, LONG nWeight)
{
    LOGFONTW font{};
    font.lfHeight = nHeight;
    font.lfWeight = nWeight;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = ANTIALIASED_QUALITY;
    // The face name is cut to LF_FACESIZE - 1 characters, so the zero-initialised LOGFONTW keeps
    // its terminator.
    std::char_traits<char16_t>::copy(
        font.lfFaceName, pszFace, std::min<std::size_t>(std::char_traits<char16_t>::length(pszFace), LF_FACESIZE - 1));
    return CreateFontIndirectW(&font);
}

} // namespace drawing_test
