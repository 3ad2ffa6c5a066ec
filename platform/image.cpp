// The image kit: one picture decoded once into a cairo surface, drawn scaled
// into a rectangle of a device context, blended over what is there.
#include "platform/image.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/bmp_decoder.h"
#include "platform/drawing_internal.h"
#include "platform/files.h"
#include "platform/jpeg_decoder.h"
#include "platform/png_decoder.h"

namespace {

// No picture of the terminal comes near this; a larger file is not read.
constexpr long MAX_PICTURE_FILE = 64L * 1024 * 1024;

// A picture at a terminal path: only a regular file beneath the device root
// is read (a FIFO would block the screen, a device never end).
bool ReadWholeFile(const std::u16string& strPath, std::vector<std::uint8_t>& bytes)
{
    std::FILE* pFile = _wfopen(strPath.c_str(), u"rb");
    if (pFile == nullptr) return false;
    bool bOk = std::fseek(pFile, 0, SEEK_END) == 0;
    long nSize = bOk ? std::ftell(pFile) : -1;
    bOk = bOk && nSize > 0 && nSize <= MAX_PICTURE_FILE && std::fseek(pFile, 0, SEEK_SET) == 0;
    if (bOk) {
        bytes.resize(static_cast<std::size_t>(nSize));
        bOk = std::fread(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
    }
    std::fclose(pFile);
    return bOk;
}

std::uint32_t DetectFormat(const std::vector<std::uint8_t>& bytes)
{
    if (IsBmpData(bytes.data(), bytes.size())) return KIT_FORMAT_BMP;
    if (IsJpegData(bytes.data(), bytes.size())) return KIT_FORMAT_JPEG;
    if (IsPngData(bytes.data(), bytes.size())) return KIT_FORMAT_PNG;
    return KIT_FORMAT_AUTO;
}

bool DecodeAs(std::uint32_t nFormat, const std::vector<std::uint8_t>& bytes, DecodedPicture* pPicture)
{
    switch (nFormat) {
    case KIT_FORMAT_BMP:
        return DecodeBmp(bytes.data(), bytes.size(), pPicture);
    case KIT_FORMAT_JPEG:
        return DecodeJpeg(bytes.data(), bytes.size(), pPicture);
    case KIT_FORMAT_PNG:
        return DecodePng(bytes.data(), bytes.size(), pPicture);
    default:
        return false;
    }
}

// Opaque pictures become RGB24 surfaces, which cairo copies instead of
// blending: drawing the full-screen background then costs about a copy.
cairo_surface_t* ToSurface(const DecodedPicture& picture)
{
    cairo_format_t format = picture.bHasAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
    cairo_surface_t* pSurface = cairo_image_surface_create(format, picture.nWidth, picture.nHeight);
    if (cairo_surface_status(pSurface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(pSurface);
        return nullptr;
    }
    cairo_surface_flush(pSurface);
    std::uint8_t* pData = cairo_image_surface_get_data(pSurface);
    int nStride = cairo_image_surface_get_stride(pSurface);
    for (int y = 0; y < picture.nHeight; ++y) {
        std::copy_n(&picture.pixels[static_cast<std::size_t>(y) * picture.nWidth], picture.nWidth,
                    reinterpret_cast<std::uint32_t*>(pData + static_cast<std::size_t>(y) * nStride));
    }
    cairo_surface_mark_dirty(pSurface);
    return pSurface;
}

} // namespace

struct KitImage::Impl {
    cairo_surface_t* pPicture = nullptr;
    cairo_format_t format = CAIRO_FORMAT_RGB24;
    int nWidth = 0;
    int nHeight = 0;
    // The last scaled copy, kept while the picture is drawn at that size.
    cairo_surface_t* pScaled = nullptr;
    int nScaledWidth = 0;
    int nScaledHeight = 0;

    void Clear()
    {
        if (pScaled != nullptr) cairo_surface_destroy(pScaled);
        if (pPicture != nullptr) cairo_surface_destroy(pPicture);
        pScaled = nullptr;
        pPicture = nullptr;
        nWidth = nHeight = nScaledWidth = nScaledHeight = 0;
    }

    // Scaling is done once per size with a smoothing filter: the copy is
    // reused, so its cost does not matter, and stretched faces of buttons
    // look clean instead of blocky. Edges are padded, not faded to clear.
    cairo_surface_t* ScaledTo(int nDrawWidth, int nDrawHeight)
    {
        if (nDrawWidth == nWidth && nDrawHeight == nHeight) return pPicture;
        if (pScaled != nullptr && nScaledWidth == nDrawWidth && nScaledHeight == nDrawHeight) return pScaled;
        if (pScaled != nullptr) cairo_surface_destroy(pScaled);
        pScaled = cairo_image_surface_create(format, nDrawWidth, nDrawHeight);
        cairo_t* pCairo = cairo_create(pScaled);
        cairo_scale(pCairo, static_cast<double>(nDrawWidth) / nWidth, static_cast<double>(nDrawHeight) / nHeight);
        cairo_set_source_surface(pCairo, pPicture, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(pCairo), CAIRO_FILTER_GOOD);
        cairo_pattern_set_extend(cairo_get_source(pCairo), CAIRO_EXTEND_PAD);
        cairo_set_operator(pCairo, CAIRO_OPERATOR_SOURCE);
        cairo_paint(pCairo);
        cairo_destroy(pCairo);
        nScaledWidth = nDrawWidth;
        nScaledHeight = nDrawHeight;
        return pScaled;
    }
};

KitImage::KitImage(std::uint32_t) : m_pImpl(std::make_unique<Impl>()) {}

KitImage::~KitImage() { m_pImpl->Clear(); }

bool KitImage::Load(const std::u16string& strPath, std::uint32_t nFormat)
{
    Destroy();
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(strPath, bytes)) return false;
    DecodedPicture picture;
    bool bDecoded = DecodeAs(nFormat, bytes, &picture);
    if (!bDecoded) {
        // Format 0, an unknown code, or a file whose content is another format
        // than the code says: the content decides.
        std::uint32_t nDetected = DetectFormat(bytes);
        if (nDetected != nFormat) bDecoded = DecodeAs(nDetected, bytes, &picture);
    }
    if (!bDecoded) return false;
    m_pImpl->pPicture = ToSurface(picture);
    if (m_pImpl->pPicture == nullptr) return false;
    m_pImpl->format = cairo_image_surface_get_format(m_pImpl->pPicture);
    m_pImpl->nWidth = picture.nWidth;
    m_pImpl->nHeight = picture.nHeight;
    return true;
}

bool KitImage::IsValid() const { return m_pImpl->pPicture != nullptr; }
int KitImage::GetWidth() const { return m_pImpl->nWidth; }
int KitImage::GetHeight() const { return m_pImpl->nHeight; }

bool KitImage::Draw(HDC hDC, const RECT& rect)
{
    if (!IsValid() || !IsLiveDC(hDC)) return false;
    int nDrawWidth = rect.right - rect.left;
    int nDrawHeight = rect.bottom - rect.top;
    // Nothing to cover; also keeps a hostile rectangle from sizing a copy.
    if (nDrawWidth <= 0 || nDrawHeight <= 0 || !IsSanePictureSize(nDrawWidth, nDrawHeight)) return true;
    cairo_surface_t* pSource = m_pImpl->ScaledTo(nDrawWidth, nDrawHeight);
    cairo_t* pCairo = BeginCairo(hDC);
    if (pCairo == nullptr) return false;
    cairo_set_source_surface(pCairo, pSource, rect.left, rect.top);
    cairo_rectangle(pCairo, rect.left, rect.top, nDrawWidth, nDrawHeight);
    cairo_fill(pCairo);
    EndCairo(hDC);
    return true;
}

void KitImage::Destroy() { m_pImpl->Clear(); }
