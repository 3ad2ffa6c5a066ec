// The image kit: a picture decoded once from a BMP, JPEG or PNG file and drawn
// scaled into a rectangle of a device context with alpha blending.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/wintypes.h"

// The kit's own format numbers.
constexpr std::uint32_t KIT_FORMAT_AUTO = 0;
constexpr std::uint32_t KIT_FORMAT_BMP = 1;
constexpr std::uint32_t KIT_FORMAT_JPEG = 3;
constexpr std::uint32_t KIT_FORMAT_PNG = 4;

class KitImage {
public:
    explicit KitImage(std::uint32_t nFormat = KIT_FORMAT_AUTO);
    ~KitImage();
    KitImage(const KitImage&) = delete;
    KitImage& operator=(const KitImage&) = delete;

    // Decodes the file at a terminal path as the given format; with format 0,
    // or when that decode fails, the format is detected from the content.
    bool Load(const std::u16string& strPath, std::uint32_t nFormat);
    bool IsValid() const;
    int GetWidth() const;
    int GetHeight() const;
    // Scaled to fill the rectangle, blended over what the context holds.
    bool Draw(HDC hDC, const RECT& rect);
    void Destroy();

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};
