// Pictures of the screens: a rectangle, a visible flag and one decoded image
// file, drawn scaled to the rectangle.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/image.h"
#include "platform/wintypes.h"

// The image kit's format numbers, as LoadFile takes them; 2 is not used.
enum ImageType : std::int32_t {
    IMAGE_TYPE_AUTO = 0,
    IMAGE_TYPE_BMP = 1,
    IMAGE_TYPE_JPEG = 3,
    IMAGE_TYPE_PNG = 4,
};

// The format code handed to the kit for a path: types 1, 3 and 4 as given;
// otherwise the first of ".BMP", ".JPG", ".JPEG", ".PNG" that occurs anywhere
// in the upper-cased path (its first 255 characters), else 0 (detect).
std::uint32_t ImageFormatForPath(std::int32_t nType, const std::u16string& strPath);

class ImageWidgetBase {
public:
    ImageWidgetBase() = default;
    virtual ~ImageWidgetBase() = default;
    ImageWidgetBase(const ImageWidgetBase&) = delete;
    ImageWidgetBase& operator=(const ImageWidgetBase&) = delete;

    virtual bool LoadFile(std::int32_t nType, const std::u16string& strPath) = 0;
    virtual bool Draw(HDC hDC);
    virtual void SetRect(int x, int y, int nWidth, int nHeight);
    virtual int Left() const { return m_rc.left; }
    virtual int Top() const { return m_rc.top; }
    virtual int Width() const { return m_rc.right - m_rc.left; }
    virtual int Height() const { return m_rc.bottom - m_rc.top; }
    virtual void SetVisible(bool bVisible) { m_bVisible = bVisible ? 1 : 0; }
    virtual bool IsVisible() const { return m_bVisible != 0; }
    virtual bool CreateImage() = 0;
    virtual void ReleaseImage() = 0;

    // True when a decoded picture is held.
    bool HasPicture() const { return m_pImage != nullptr && m_pImage->IsValid(); }

protected:
    bool DrawInto(HDC hDC, const RECT& rc);

    std::unique_ptr<KitImage> m_pImage;
    RECT m_rc{};
    std::int32_t m_bVisible = 0;
};

class ImageWidget : public ImageWidgetBase {
public:
    ~ImageWidget() override { ReleaseImage(); }

    bool LoadFile(std::int32_t nType, const std::u16string& strPath) override;
    bool CreateImage() override;
    void ReleaseImage() override;
    // Like Draw, at (0, 0) with the widget's size: for a small buffer that
    // mirrors the widget's rectangle.
    virtual bool DrawAtOrigin(HDC hDC);
};
