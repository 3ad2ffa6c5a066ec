// The three decoders: reference pixels of every supported layout, and bad
// files that must be refused without crashing.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "drawing_fixtures.h"
#include "platform/bmp_decoder.h"
#include "platform/jpeg_decoder.h"
#include "platform/png_decoder.h"

using namespace drawing_test;

namespace {

// A bitmap file from its parts; rows are given top row first, unpadded.
struct BmpSpec {
    // 12 selects the short core header with 16-bit size fields; larger values select the 32-bit
    // info header.
    int nHeaderSize = 40;
    int nBits = 24;
    // 0 means plain pixels, 3 bit fields (the masks below) and 1 run-length, as in the BMP format.
    std::uint32_t nCompression = 0;
    int nWidth = 3;
    int nHeight = 2;                    // negative: rows stored top-down
    std::vector<std::uint32_t> masks;   // inside a larger header, or after a 40-byte one
    std::vector<std::uint32_t> palette; // 0x00RRGGBB
    // Written as the header's colour-count field; the decoder gets it exactly as set.
    std::uint32_t nColorsUsed = 0;
    std::vector<std::vector<std::uint8_t>> rows;
};

// Builds header, palette, then pixel rows: bottom row first unless the height is negative, and
// each row padded to a four-byte stride. The 14-byte file header goes in front last, because its
// size and offset fields depend on everything after it.
std::vector<std::uint8_t> BuildBmp(const BmpSpec& spec)
{
    std::vector<std::uint8_t> header;
    Put32(header, static_cast<std::uint32_t>(spec.nHeaderSize));
    if (spec.nHeaderSize == 12) {
        Put16(header, static_cast<std::uint32_t>(spec.nWidth));
        Put16(header, static_cast<std::uint32_t>(spec.nHeight));
        // The plane count, which is always 1 here.
        Put16(header, 1);
        Put16(header, static_cast<std::uint32_t>(spec.nBits));
    } else {
        Put32(header, static_cast<std::uint32_t>(spec.nWidth));
        Put32(header, static_cast<std::uint32_t>(spec.nHeight));
        Put16(header, 1);
        Put16(header, static_cast<std::uint32_t>(spec.nBits));
        Put32(header, spec.nCompression);
        // Image size 0, which the format allows for uncompressed pixels; the decoder must work it
        // out from the dimensions.
        Put32(header, 0);
        Put32(header, 2835);
        Put32(header, 2835);
        Put32(header, spec.nColorsUsed);
        Put32(header, 0);
        // Headers over 40 bytes carry up to four masks inside them; the remaining header bytes are
        // zero-filled to the declared size.
        std::size_t nInHeader = spec.nHeaderSize > 40 ? std::min<std::size_t>(spec.masks.size(), 4) : 0;
        for (std::size_t i = 0; i < nInHeader; ++i) Put32(header, spec.masks[i]);
        while (header.size() < static_cast<std::size_t>(spec.nHeaderSize)) header.push_back(0);
        // A 40-byte header carries no masks, so they follow it, where bit-field bitmaps keep them.
        if (spec.nHeaderSize == 40) {
            for (std::uint32_t m : spec.masks) Put32(header, m);
        }
    }
    // Each palette entry is stored as blue, green, red; only the longer headers add a fourth
    // reserved byte.
    for (std::uint32_t c : spec.palette) {
        header.push_back(static_cast<std::uint8_t>(c));
        header.push_back(static_cast<std::uint8_t>(c >> 8));
        header.push_back(static_cast<std::uint8_t>(c >> 16));
        if (spec.nHeaderSize != 12) header.push_back(0);
    }
    std::vector<std::uint8_t> pixels;
    // Rows round up to whole 32-bit words. For example, 3 pixels at 24 bits are 72 bits, so (72 +
    // 31) / 32 = 3 words, or 12 bytes; 3 pixels at 1 bit still take 4 bytes.
    std::size_t nStride = ((static_cast<std::size_t>(spec.nWidth) * spec.nBits + 31) / 32) * 4;
    std::size_t nRows = spec.rows.size();
    for (std::size_t i = 0; i < nRows; ++i) {
        // A positive height stores rows bottom-up, so the spec's last row is written first.
        const auto& row = spec.nHeight < 0 ? spec.rows[i] : spec.rows[nRows - 1 - i];
        std::size_t nStart = pixels.size();
        pixels.insert(pixels.end(), row.begin(), row.end());
        while (pixels.size() - nStart < nStride) pixels.push_back(0xAB);
    }
    std::vector<std::uint8_t> file = {'B', 'M'};
    // Pixels start right after the file header, info header and palette.
    std::uint32_t nOffset = static_cast<std::uint32_t>(14 + header.size());
    // The file-size field covers the whole file, file header included.
    Put32(file, static_cast<std::uint32_t>(nOffset + pixels.size()));
    Put32(file, 0);
    Put32(file, nOffset);
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

struct BmpCase {
    const char* pszName;
    BmpSpec spec;
    // Six ARGB words with colour channels already scaled by alpha, compared with a tolerance of
    // one per channel.
    std::vector<std::uint32_t> expected; // premultiplied, top row first
};

std::vector<BmpCase> BmpCases()
{
    std::vector<BmpCase> cases;
    // Red, green, blue, white, black and one mixed colour. The 24-bit rows below give them as
    // blue-green-red triplets, e.g. 0, 0, 255 for red.
    const std::vector<std::uint32_t> kSix = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF804020};
    {
        BmpSpec s;
        s.rows = {{0, 0, 255, 0, 255, 0, 255, 0, 0}, {255, 255, 255, 0, 0, 0, 0x20, 0x40, 0x80}};
        cases.push_back({"24-bit bottom-up", s, kSix});
        s.nHeight = -2;
        cases.push_back({"24-bit top-down", s, kSix});
        s.nHeight = 2;
        // A colour count means nothing beside direct colours, however large.
        s.nColorsUsed = 0x7FFFFFFF;
        cases.push_back({"24-bit with a huge colour count", s, kSix});
        s.nColorsUsed = 0;
        s.nHeaderSize = 12;
        cases.push_back({"24-bit core header", s, kSix});
    }
    {
        BmpSpec s;
        s.nBits = 8;
        s.palette = {0xFF0000, 0x00FF00, 0x0000FF};
        s.nColorsUsed = 3;
        s.rows = {{0, 1, 2}, {2, 7, 0}}; // index 7 lies beyond the palette: black
        cases.push_back({"8-bit palette", s, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF0000FF, 0xFF000000, 0xFFFF0000}});
    }
    {
        BmpSpec s;
        s.nBits = 4;
        s.palette = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00};
        s.nColorsUsed = 4;
        // Each byte holds two pixels. 0x12, 0x30 gives indices 1, 2 and 3 (white, red, green); the
        // trailing nibble lies past the width.
        s.rows = {{0x12, 0x30}, {0x21, 0x00}}; // high nibble first
        cases.push_back({"4-bit palette", s, {0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF, 0xFF000000}});
    }
    {
        BmpSpec s;
        s.nBits = 1;
        s.palette = {0x000000, 0xFFFFFF};
        // 0b101 gives white, black, white in the top row; the bottom row is the inverse.
        s.rows = {{0b10100000}, {0b01000000}}; // most significant bit first
        cases.push_back({"1-bit palette", s, {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000}});
    }
    {
        BmpSpec s;
        s.nBits = 16;
        // With no compression, 16 bits mean five bits per channel, stored little-endian: 0x7C00
        // (red) is written 0x00, 0x7C. 0x4210 has 16 in every channel; repeating the top bits to
        // fill eight gives 0x84 for each.
        s.rows = {{0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00}, {0xFF, 0x7F, 0x00, 0x00, 0x10, 0x42}};
        cases.push_back({"16-bit 5-5-5", s, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF848484}});
        s.nCompression = 3;
        // Five-six-five masks after a 40-byte header. 0x0020 sets green to 1 of 63, which widens
        // to 0x04, hence 0xFF000400.
        s.masks = {0xF800, 0x07E0, 0x001F};
        s.rows = {{0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00}, {0xFF, 0xFF, 0x00, 0x00, 0x20, 0x00}};
        cases.push_back(
            {"16-bit 5-6-5 bit fields", s, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF000400}});
    }
    {
        BmpSpec s;
        s.nBits = 32;
        // The fourth byte of a plain 32-bit bitmap is not alpha.
        s.rows = {{0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0}, {255, 255, 255, 0, 0, 0, 0, 0, 0x20, 0x40, 0x80, 0x11}};
        cases.push_back({"32-bit plain", s, kSix});
    }
    {
        BmpSpec s;
        s.nBits = 32;
        s.nCompression = 3;
        s.nHeaderSize = 108;
        // The masks sit inside the 108-byte header, and the fourth one selects the top byte as
        // alpha.
        s.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
        // Pixels are blue, green, red, alpha. Red at alpha 128 premultiplies to 0x80800000, and
        // all-zero pixels become fully transparent.
        s.rows = {{0, 0, 255, 255, 0, 0, 255, 128, 0, 0, 0, 0}, {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 0}};
        cases.push_back({"32-bit bit fields with alpha",
                         s,
                         {0xFFFF0000, 0x80800000, 0x00000000, 0xFFFFFFFF, 0xFF000000, 0x00000000}});
        // When every alpha value under the mask is zero, the picture is treated as opaque, so the
        // six colours come out intact instead of vanishing.
        s.rows = {{0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0}, {255, 255, 255, 0, 0, 0, 0, 0, 0x20, 0x40, 0x80, 0}};
        cases.push_back({"32-bit alpha mask, every alpha zero", s, kSix});
    }
    return cases;
}

// A copy with a little-endian field replaced.
std::vector<std::uint8_t> Patched(std::vector<std::uint8_t> bytes, std::size_t nAt, std::uint32_t v, int nBytes)
{
    // A field that would reach past the end leaves the copy unchanged.
    if (nAt + nBytes > bytes.size()) return bytes;
    for (int i = 0; i < nBytes; ++i) bytes[nAt + i] = static_cast<std::uint8_t>(v >> (8 * i));
    return bytes;
}

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t nKeep)
{
    bytes.resize(std::min(nKeep, bytes.size()));
    return bytes;
}

Pixels Blocks()
{
    // Four flat 16x16 blocks, so a lossy encoder keeps the block centres.
    Pixels p{32, 32, {}};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            static const std::uint32_t colours[4] = {0xFFE01010, 0xFF10C020, 0xFF2020E0, 0xFFF0F0F0};
            // (y / 16) * 2 + x / 16 picks the quadrant: 0 top left, 1 top right, 2 bottom left, 3
            // bottom right.
            p.argb.push_back(colours[(y / 16) * 2 + x / 16]);
        }
    }
    return p;
}

// The reflected CRC-32 with polynomial 0xEDB88320, as PNG chunk checksums use, computed one bit at
// a time.
std::uint32_t Crc32(const std::uint8_t* p, std::size_t n)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is XORed in without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Writes most significant byte first, the byte order of PNG header fields.
void SetBigEndian32(std::vector<std::uint8_t>& b, std::size_t nAt, std::uint32_t v)
{
    b[nAt] = static_cast<std::uint8_t>(v >> 24);
    b[nAt + 1] = static_cast<std::uint8_t>(v >> 16);
    b[nAt + 2] = static_cast<std::uint8_t>(v >> 8);
    b[nAt + 3] = static_cast<std::uint8_t>(v);
}

} // namespace

TEST(BmpDecoder, DecodesEveryLayoutToReferencePixels)
{
    for (const BmpCase& c : BmpCases()) {
        SCOPED_TRACE(c.pszName);
        std::vector<std::uint8_t> file = BuildBmp(c.spec);
        DecodedPicture picture;
        // Every layout describes the same 3 by 2 picture, so size and pixel order (top row first)
        // are checked alike for all.
        ASSERT_TRUE(DecodeBmp(file.data(), file.size(), &picture));
        ASSERT_EQ(picture.nWidth, 3);
        ASSERT_EQ(picture.nHeight, 2);
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_TRUE(NearPixel(picture.pixels[i], c.expected[i], 1)) << "pixel " << i;
        }
    }
}

TEST(BmpDecoder, MarksOnlyTranslucentPicturesAsHavingAlpha)
{
    std::vector<BmpCase> cases = BmpCases();
    for (const BmpCase& c : cases) {
        std::vector<std::uint8_t> file = BuildBmp(c.spec);
        DecodedPicture picture;
        ASSERT_TRUE(DecodeBmp(file.data(), file.size(), &picture));
        // Only the case with real translucent pixels may set the flag. Plain 32-bit data and an
        // alpha mask whose values are all zero must report none.
        EXPECT_EQ(picture.bHasAlpha, std::string(c.pszName) == "32-bit bit fields with alpha") << c.pszName;
    }
}

TEST(BmpDecoder, RefusesBadFiles)
{
    BmpSpec good;
    good.rows = {{0, 0, 255, 0, 255, 0, 255, 0, 0}, {255, 255, 255, 0, 0, 0, 0x20, 0x40, 0x80}};
    std::vector<std::uint8_t> file = BuildBmp(good);
    // Offsets follow the standard layout: 14 file-header bytes, so width at 18, height at 22, bit
    // depth at 28, compression at 30, pixel offset at 10 and header size at 14.
    auto patched32 = [&](std::size_t nAt, std::uint32_t v) { return Patched(file, nAt, v, 4); };
    auto patched16 = [&](std::size_t nAt, std::uint16_t v) { return Patched(file, nAt, v, 2); };
    // Compression 1 at 8 bits per pixel is run-length encoding, which the decoder does not take.
    std::vector<std::uint8_t> rle = patched32(30, 1);
    rle[28] = 8;
    // Each side within its limit, together beyond the pixel budget.
    std::vector<std::uint8_t> budget = Patched(patched32(18, 8000), 22, 8000, 4);
    struct Bad {
        const char* pszName;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"magic only", {'B', 'M'}},
        {"wrong magic", patched16(0, 0x4D42 ^ 0x0101)},
        {"truncated header", Cut(file, 30)},
        {"truncated pixels", Cut(file, file.size() - 9)},
        {"pixel offset beyond the file", patched32(10, 0x7FFFFFF0)},
        {"header size beyond the file", patched32(14, 0x10000)},
        {"zero width", patched32(18, 0)},
        {"negative width", patched32(18, 0xFFFFFFFD)},
        {"huge width", patched32(18, 100000)},
        {"huge height", patched32(22, 0x7FFFFFFF)},
        {"most negative height", patched32(22, 0x80000000)},
        {"pixel budget", budget},
        {"unsupported depth", patched16(28, 7)},
        {"run-length compressed", rle},
        {"bit fields on 24 bits", patched32(30, 3)},
    };
    // Each file must be refused without a crash; the case name tells which one failed.
    for (const Bad& c : cases) {
        DecodedPicture picture;
        EXPECT_FALSE(DecodeBmp(c.bytes.data(), c.bytes.size(), &picture)) << c.pszName;
    }
}

TEST(JpegDecoder, DecodesBlockColours)
{
    // Quality 100 keeps the flat blocks close to their source colours.
    std::vector<std::uint8_t> file = EncodeJpeg(Blocks(), 100);
    DecodedPicture picture;
    ASSERT_TRUE(DecodeJpeg(file.data(), file.size(), &picture));
    ASSERT_EQ(picture.nWidth, 32);
    ASSERT_EQ(picture.nHeight, 32);
    EXPECT_FALSE(picture.bHasAlpha);
    // Samples sit 6 pixels into each 16-pixel block, away from the edges where lossy coding blurs
    // colours; each channel may differ by up to 6.
    auto at = [&](int x, int y) { return picture.pixels[static_cast<std::size_t>(y) * 32 + x]; };
    EXPECT_TRUE(NearPixel(at(6, 6), 0xFFE01010, 6));
    EXPECT_TRUE(NearPixel(at(24, 6), 0xFF10C020, 6));
    EXPECT_TRUE(NearPixel(at(6, 24), 0xFF2020E0, 6));
    EXPECT_TRUE(NearPixel(at(24, 24), 0xFFF0F0F0, 6));
}

TEST(JpegDecoder, RefusesBadFiles)
{
    std::vector<std::uint8_t> file = EncodeJpeg(Blocks(), 90);
    // The frame header (SOF0) holds height and width as big-endian 16 bits.
    std::size_t nSof = 0;
    // Searches from the first byte after the start marker. Offset 0 holds that marker, so nSof
    // staying 0 means no frame header was found.
    for (std::size_t i = 2; i + 1 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == 0xC0) {
            nSof = i;
            break;
        }
    }
    ASSERT_NE(nSof, 0u);
    auto sized = [&](int nWidth, int nHeight) {
        std::vector<std::uint8_t> b = file;
        // After the two marker bytes come a two-byte length and a one-byte precision, so height
        // sits at +5 and +6 and width at +7 and +8.
        b[nSof + 5] = static_cast<std::uint8_t>(nHeight >> 8);
        b[nSof + 6] = static_cast<std::uint8_t>(nHeight);
        b[nSof + 7] = static_cast<std::uint8_t>(nWidth >> 8);
        b[nSof + 8] = static_cast<std::uint8_t>(nWidth);
        return b;
    };
    // A valid start marker followed by 400 bytes from a fixed seed, so the garbage is the same on
    // every run.
    std::vector<std::uint8_t> garbage = {0xFF, 0xD8, 0xFF};
    std::mt19937 random(7);
    for (int i = 0; i < 400; ++i) garbage.push_back(static_cast<std::uint8_t>(random()));
    struct Bad {
        const char* pszName;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"magic only", {0xFF, 0xD8, 0xFF}},
        {"header cut", Cut(file, nSof + 4)},
        {"data cut in half", Cut(file, file.size() / 2)},
        {"end marker missing", Cut(file, file.size() - 2 - 40)},
        {"garbage after the magic", garbage},
        {"empty", {}},
        {"huge width", sized(60000, 32)},
        {"huge height", sized(32, 65535)},
        {"pixel budget", sized(8000, 8000)},
        {"zero height", sized(32, 0)},
        {"zero width", sized(0, 32)},
    };
    for (const Bad& c : cases) {
        DecodedPicture picture;
        EXPECT_FALSE(DecodeJpeg(c.bytes.data(), c.bytes.size(), &picture)) << c.pszName;
    }
}

TEST(PngDecoder, DecodesTransparencyPremultiplied)
{
    Pixels source{3, 2, {0xFFFF0000, 0x80FF0000, 0x00000000, 0xFF00FF00, 0x400000FF, 0xC0FFFFFF}};
    std::vector<std::uint8_t> file = EncodePng(source);
    DecodedPicture picture;
    ASSERT_TRUE(DecodePng(file.data(), file.size(), &picture));
    ASSERT_EQ(picture.nWidth, 3);
    ASSERT_EQ(picture.nHeight, 2);
    EXPECT_TRUE(picture.bHasAlpha);
    const std::uint32_t expected[] = {0xFFFF0000, 0x80800000, 0x00000000, 0xFF00FF00, 0x40000040, 0xC0C0C0C0};
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(NearPixel(picture.pixels[i], expected[i], 1)) << "pixel " << i;
}

TEST(PngDecoder, OpaquePictureHasNoAlpha)
{
    std::vector<std::uint8_t> file = EncodePng(Pixels{2, 1, {0xFF102030, 0xFF405060}});
    DecodedPicture picture;
    ASSERT_TRUE(DecodePng(file.data(), file.size(), &picture));
    EXPECT_FALSE(picture.bHasAlpha);
    // An opaque pixel is unchanged by premultiplication, so the word must match exactly.
    EXPECT_EQ(picture.pixels[1], 0xFF405060u);
}

TEST(PngDecoder, RefusesBadFiles)
{
    std::vector<std::uint8_t> file = EncodePng(Blocks());
    // IHDR follows the signature: length, type, width, height, ..., CRC.
    auto sized = [&](std::uint32_t nWidth, std::uint32_t nHeight) {
        std::vector<std::uint8_t> b = file;
        // After the 8-byte signature come length (8), type (12), width (16) and height (20). The
        // CRC at 29 covers 17 bytes: the type and the 13 header data bytes.
        SetBigEndian32(b, 16, nWidth);
        SetBigEndian32(b, 20, nHeight);
        // The checksum is recomputed, so these cases fail on the size alone and not on a checksum
        // mismatch.
        SetBigEndian32(b, 29, Crc32(&b[12], 17));
        return b;
    };
    std::vector<std::uint8_t> badCrc = file;
    // Flips a height bit without fixing the checksum.
    badCrc[20] ^= 0x01;
    struct Bad {
        const char* pszName;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"signature only", Cut(file, 8)},
        {"header cut", Cut(file, 20)},
        {"data cut", Cut(file, file.size() - 20)},
        {"header checksum wrong", badCrc},
        {"huge width", sized(100000, 32)},
        {"pixel budget", sized(8000, 8000)},
        {"empty", {}},
        {"huge height", sized(32, 0x7FFFFFFF)},
        {"width beyond 2^31", sized(0x80000001u, 1)},
        {"zero width", sized(0, 32)},
        {"pixel budget, data cut", Cut(sized(8000, 8000), 60)},
    };
    for (const Bad& c : cases) {
        DecodedPicture picture;
        EXPECT_FALSE(DecodePng(c.bytes.data(), c.bytes.size(), &picture)) << c.pszName;
    }
}

TEST(Decoders, SurviveRandomDamage)
{
    // Flipped bytes anywhere in valid files: any result, but no crash and no
    // picture beyond the bounds.
    std::vector<std::vector<std::uint8_t>> files = {EncodeBmp24(Blocks()), EncodeJpeg(Blocks(), 80),
                                                    EncodePng(Blocks())};
    // A fixed seed keeps the damage the same on each run. Each of 300 rounds changes four random
    // bytes in fresh copies of all three files.
    std::mt19937 random(1234);
    for (int nRound = 0; nRound < 300; ++nRound) {
        for (std::size_t f = 0; f < files.size(); ++f) {
            std::vector<std::uint8_t> bytes = files[f];
            for (int k = 0; k < 4; ++k) bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
            DecodedPicture picture;
            bool bOk = f == 0   ? DecodeBmp(bytes.data(), bytes.size(), &picture)
                       : f == 1 ? DecodeJpeg(bytes.data(), bytes.size(), &picture)
                                : DecodePng(bytes.data(), bytes.size(), &picture);
            // A damaged file may still decode, but then its size must pass the sanity check and
            // the pixel buffer must match width times height exactly.
            if (bOk) {
                EXPECT_TRUE(IsSanePictureSize(picture.nWidth, picture.nHeight));
                EXPECT_EQ(picture.pixels.size(), static_cast<std::size_t>(picture.nWidth) * picture.nHeight);
            }
        }
    }
}
