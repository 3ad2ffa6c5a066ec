// Drawing costs against a full-frame 800x480 BitBlt between two contexts
// (the baseline): pictures at their own size and scaled, and short Korean
// text in NanumGothic, each alignment, once its layout is cached.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/drawing.h"
#include "platform/files.h"
#include "platform/image.h"

namespace {

// Both surfaces and the two full-frame pictures use this size, so each full-frame copy moves 800 ×
// 480 = 384,000 pixels, which is 1,536,000 bytes at four bytes a pixel.
constexpr int FRAME_WIDTH = 800;
constexpr int FRAME_HEIGHT = 480;

// Missing parent directories are made first. The ofstream is a temporary, so the file is flushed
// and closed when the statement ends; a failed write is not reported.
void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A gradient, with an alpha ramp when asked, written as PNG.
std::vector<std::uint8_t> GradientPng(int nWidth, int nHeight, bool bAlpha)
{
    // Pixels go in row by row as RGBA bytes: red rises with x, green with y, and blue stays at
    // 128. For nWidth 800, x = 400 gives red 400 × 255 / 800 = 127.
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < nHeight; ++y) {
        for (int x = 0; x < nWidth; ++x) {
            rgba.push_back(static_cast<std::uint8_t>(x * 255 / nWidth));
            rgba.push_back(static_cast<std::uint8_t>(y * 255 / nHeight));
            rgba.push_back(128);
            // With bAlpha, alpha (x + y) % 256 repeats every 256 steps along each diagonal, so the
            // picture mixes clear, partly clear and opaque pixels. Otherwise every pixel is
            // opaque.
            rgba.push_back(bAlpha ? static_cast<std::uint8_t>((x + y) % 256) : 255);
        }
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(nWidth);
    image.height = static_cast<png_uint_32>(nHeight);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t nSize = 0;
    // The first call has a null buffer and only sets nSize to the encoded length. The second call
    // writes into a buffer of that length, and the resize keeps just the bytes written. Row stride
    // 0 means rows are packed at width × 4.
    png_image_write_to_memory(&image, nullptr, &nSize, 0, rgba.data(), 0, nullptr);
    std::vector<std::uint8_t> bytes(nSize);
    png_image_write_to_memory(&image, bytes.data(), &nSize, 0, rgba.data(), 0, nullptr);
    bytes.resize(nSize);
    return bytes;
}

// The device root with the pictures and the font, made once.
struct BenchRoot {
    std::filesystem::path path;
    BenchRoot()
    {
        // mkdtemp fills in the trailing XXXXXX in place, so the string's own buffer must be passed
        // to it.
        std::string strTemplate = (std::filesystem::temp_directory_path() / "drawing-bench-XXXXXX").string();
        path = mkdtemp(strTemplate.data());
        // The root is set before the files are written and the font is added, because the device
        // paths used later, such as "\\frame.png", name files in this directory.
        SetDeviceRoot(path.string());
        WriteFile(path / "frame.png", GradientPng(FRAME_WIDTH, FRAME_HEIGHT, false));
        WriteFile(path / "frame_alpha.png", GradientPng(FRAME_WIDTH, FRAME_HEIGHT, true));
        WriteFile(path / "button.png", GradientPng(200, 48, true));
        // The font comes from the host's Nanum package; copy_file throws if it is missing.
        std::filesystem::copy_file("/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf", path / "NanumGothicBold.ttf");
        AddFontResourceW(u"\\NanumGothicBold.ttf");
    }
    ~BenchRoot()
    {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
};

// Being function-local and static, the root is built on the first call only, and every picture and
// text benchmark shares it. Its destructor removes it at program exit.
BenchRoot& Root()
{
    static BenchRoot root;
    return root;
}

void BM_BaselineFrameBitBlt(benchmark::State& state)
{
    // Both surfaces are frame-sized, so each iteration copies the whole frame. ClobberMemory stops
    // the compiler from dropping the copy.
    HDC hFrom = CreateSurfaceDC(FRAME_WIDTH, FRAME_HEIGHT);
    HDC hTo = CreateSurfaceDC(FRAME_WIDTH, FRAME_HEIGHT);
    for (auto _ : state) {
        BitBlt(hTo, 0, 0, FRAME_WIDTH, FRAME_HEIGHT, hFrom, 0, 0, SRCCOPY);
        benchmark::ClobberMemory();
    }
    DeleteDC(hFrom);
    DeleteDC(hTo);
}
BENCHMARK(BM_BaselineFrameBitBlt);

void BM_FrameMemcpy(benchmark::State& state)
{
    // The buffers hold the same pixel count as the surfaces, so this plain copy of 1,536,000 bytes
    // sits beside the BitBlt figure.
    std::vector<std::uint32_t> from(FRAME_WIDTH * FRAME_HEIGHT, 1), to(FRAME_WIDTH * FRAME_HEIGHT);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameMemcpy);

void DrawPicture(benchmark::State& state, const char16_t* pszPath, RECT rect)
{
    // It is called only so that the root, pictures and font exist before Load runs.
    Root();
    HDC hDC = CreateSurfaceDC(FRAME_WIDTH, FRAME_HEIGHT);
    KitImage image;
    // If the picture cannot be read, the benchmark is skipped and the loop never runs.
    if (!image.Load(pszPath, KIT_FORMAT_AUTO)) {
        state.SkipWithError("picture not loaded");
        return;
    }
    for (auto _ : state) {
        // The picture is decoded once, before the loop, so only Draw is timed.
        image.Draw(hDC, rect);
        benchmark::ClobberMemory();
    }
    DeleteDC(hDC);
}

void BM_PictureOwnSizeOpaque(benchmark::State& state)
{
    DrawPicture(state, u"\\frame.png", RECT{0, 0, FRAME_WIDTH, FRAME_HEIGHT});
}
BENCHMARK(BM_PictureOwnSizeOpaque);

void BM_PictureOwnSizeTranslucent(benchmark::State& state)
{
    DrawPicture(state, u"\\frame_alpha.png", RECT{0, 0, FRAME_WIDTH, FRAME_HEIGHT});
}
BENCHMARK(BM_PictureOwnSizeTranslucent);

// The 200x48 button goes into RECT{100, 100, 267, 140}, which is 167 by 40, so Draw must scale it
// down.
void BM_Picture167x40Scaled(benchmark::State& state) { DrawPicture(state, u"\\button.png", RECT{100, 100, 267, 140}); }
BENCHMARK(BM_Picture167x40Scaled);

void BM_KoreanText(benchmark::State& state)
{
    Root();
    HDC hDC = CreateSurfaceDC(FRAME_WIDTH, FRAME_HEIGHT);
    LOGFONTW font{};
    font.lfHeight = 26;
    font.lfWeight = FW_BOLD;
    font.lfQuality = ANTIALIASED_QUALITY;
    // Exactly four UTF-16 units of the face name are copied. The rest of lfFaceName stays zero
    // from font{}, so the name is terminated.
    std::char_traits<char16_t>::copy(font.lfFaceName, u"나눔고딕", 4);
    HFONT hFont = CreateFontIndirectW(&font);
    SelectObject(hDC, hFont);
    SetBkMode(hDC, TRANSPARENT);
    SetTextColor(hDC, RGB(255, 255, 255));
    // The benchmark argument is passed straight through as the DrawTextW format flags.
    const UINT uFlags = static_cast<UINT>(state.range(0));
    for (auto _ : state) {
        // The rectangle is rebuilt every iteration, so each call starts from the same 305x40 box
        // whatever DrawTextW does through the pointer.
        RECT rect = {116, 358, 421, 398};
        // The length -1 has DrawTextW measure the null-terminated string itself.
        DrawTextW(hDC, u"통신 연결 중", -1, &rect, uFlags);
        benchmark::ClobberMemory();
    }
    DeleteDC(hDC);
    DeleteObject(hFont);
}
// 36 left, 37 centred, 38 right; all vertically centred on a single line.
BENCHMARK(BM_KoreanText)->Arg(36)->Arg(37)->Arg(38);

} // namespace

BENCHMARK_MAIN();
