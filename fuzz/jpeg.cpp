// Any bytes given to the JPEG decoder: it must refuse or decode them without
// crashing, reading outside them or allocating beyond the picture bounds.
#include <cstdint>
#include <cstdlib>

#include "platform/jpeg_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, size_t nSize)
{
    DecodedPicture picture;
    if (DecodeJpeg(pData, nSize, &picture)) {
        if (!IsSanePictureSize(picture.nWidth, picture.nHeight) ||
            picture.pixels.size() != static_cast<size_t>(picture.nWidth) * picture.nHeight) {
            std::abort();
        }
    }
    return 0;
}
