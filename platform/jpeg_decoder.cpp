#include "platform/jpeg_decoder.h"

#include <csetjmp>
#include <cstdio>

// jpeglib.h uses FILE without declaring it.
// clang-format off
#include <jerror.h>
#include <jpeglib.h>
// clang-format on

namespace {

// Progressive files can hold any number of scans; a few hundred is already far
// beyond what an encoder writes, so more is treated as an attack on our time.
constexpr int MAX_SCANS = 500;
constexpr long MAX_DECODER_MEMORY = 256L * 1024 * 1024;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void OnError(j_common_ptr pInfo) { std::longjmp(reinterpret_cast<ErrorManager*>(pInfo->err)->jump, 1); }

// Corrupt-data warnings are survivable and keep the picture; a premature end
// means part of the picture is made up, so that one is an error.
void OnMessage(j_common_ptr pInfo, int nLevel)
{
    if (nLevel < 0 && pInfo->err->msg_code == JWRN_JPEG_EOF) OnError(pInfo);
}

void OnProgress(j_common_ptr pInfo)
{
    if (pInfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(pInfo)->input_scan_number > MAX_SCANS) {
        OnError(pInfo);
    }
}

struct JpegSession {
    jpeg_decompress_struct info;
    ErrorManager error;
    jpeg_progress_mgr progress;
};

// The library jumps back here on error; only plain data lives in these frames,
// so nothing with a destructor is skipped by the jump.
bool ReadHeader(JpegSession& session, const std::uint8_t* pData, std::size_t nSize)
{
    if (setjmp(session.error.jump) != 0) return false;
    jpeg_create_decompress(&session.info);
    session.info.mem->max_memory_to_use = MAX_DECODER_MEMORY;
    session.progress.progress_monitor = OnProgress;
    session.info.progress = &session.progress;
    jpeg_mem_src(&session.info, pData, static_cast<unsigned long>(nSize));
    if (jpeg_read_header(&session.info, TRUE) != JPEG_HEADER_OK) return false;
    if (!IsSanePictureSize(session.info.image_width, session.info.image_height)) return false;
    bool bCmyk = session.info.jpeg_color_space == JCS_CMYK || session.info.jpeg_color_space == JCS_YCCK;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    session.info.out_color_space = bCmyk ? JCS_CMYK : JCS_EXT_BGRA;
#else
    session.info.out_color_space = bCmyk ? JCS_CMYK : JCS_EXT_ARGB;
#endif
    return true;
}

// Four-channel ink values as Adobe writes them (inverted) to opaque RGB.
void CmykRowToPixels(const JSAMPLE* pRow, std::uint32_t* pOut, JDIMENSION nWidth)
{
    for (JDIMENSION x = 0; x < nWidth; ++x, pRow += 4) {
        std::uint32_t k = pRow[3];
        std::uint32_t r = pRow[0] * k / 255;
        std::uint32_t g = pRow[1] * k / 255;
        std::uint32_t b = pRow[2] * k / 255;
        pOut[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
}

bool ReadPixels(JpegSession& session, std::uint32_t* pPixels)
{
    if (setjmp(session.error.jump) != 0) return false;
    jpeg_start_decompress(&session.info);
    JDIMENSION nWidth = session.info.output_width;
    // Scaling is never requested, so the output must have the file's size,
    // which is what the caller allocated.
    if (session.info.output_components != 4 || nWidth != session.info.image_width ||
        session.info.output_height != session.info.image_height) {
        return false;
    }
    JSAMPARRAY pCmykRow = nullptr;
    if (session.info.out_color_space == JCS_CMYK) {
        pCmykRow = (*session.info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&session.info), JPOOL_IMAGE,
                                                     nWidth * 4, 1);
    }
    while (session.info.output_scanline < session.info.output_height) {
        std::uint32_t* pOut = pPixels + static_cast<std::size_t>(session.info.output_scanline) * nWidth;
        if (pCmykRow != nullptr) {
            if (jpeg_read_scanlines(&session.info, pCmykRow, 1) != 1) return false;
            CmykRowToPixels(pCmykRow[0], pOut, nWidth);
        } else {
            JSAMPROW pRow = reinterpret_cast<JSAMPROW>(pOut);
            if (jpeg_read_scanlines(&session.info, &pRow, 1) != 1) return false;
        }
    }
    jpeg_finish_decompress(&session.info);
    return true;
}

} // namespace

bool IsJpegData(const std::uint8_t* pData, std::size_t nSize)
{
    return pData != nullptr && nSize >= 3 && pData[0] == 0xFF && pData[1] == 0xD8 && pData[2] == 0xFF;
}

bool DecodeJpeg(const std::uint8_t* pData, std::size_t nSize, DecodedPicture* pPicture)
{
    if (pPicture == nullptr || !IsJpegData(pData, nSize)) return false;
    JpegSession session{};
    session.info.err = jpeg_std_error(&session.error.base);
    session.error.base.error_exit = OnError;
    session.error.base.emit_message = OnMessage;
    bool bOk = ReadHeader(session, pData, nSize);
    DecodedPicture picture;
    if (bOk) {
        picture.nWidth = static_cast<int>(session.info.image_width);
        picture.nHeight = static_cast<int>(session.info.image_height);
        picture.pixels.resize(static_cast<std::size_t>(picture.nWidth) * picture.nHeight);
        bOk = ReadPixels(session, picture.pixels.data());
    }
    jpeg_destroy_decompress(&session.info);
    if (!bOk) return false;
    picture.bHasAlpha = false;
    *pPicture = std::move(picture);
    return true;
}
