#include "ui/image_widget.h"

#include <algorithm>
#include <new>

#include "platform/debug.h"

namespace {

// How far into a path the extension test looks.
constexpr size_t EXTENSION_SCAN_LIMIT = 255;

} // namespace

std::uint32_t ImageFormatForPath(std::int32_t nType, const std::u16string& strPath)
{
    if (nType == IMAGE_TYPE_BMP || nType == IMAGE_TYPE_JPEG || nType == IMAGE_TYPE_PNG) {
        return static_cast<std::uint32_t>(nType);
    }
    std::u16string strUpper = strPath.substr(0, EXTENSION_SCAN_LIMIT);
    std::transform(strUpper.begin(), strUpper.end(), strUpper.begin(),
                   [](char16_t ch) { return ch >= u'a' && ch <= u'z' ? static_cast<char16_t>(ch - 32) : ch; });
    struct Probe {
        const char16_t* pszText;
        std::uint32_t nFormat;
    };
    // The order matters: a name holding several of these takes the first.
    static constexpr Probe kProbes[] = {
        {u".BMP", KIT_FORMAT_BMP}, {u".JPG", KIT_FORMAT_JPEG}, {u".JPEG", KIT_FORMAT_JPEG}, {u".PNG", KIT_FORMAT_PNG}};
    for (const Probe& probe : kProbes) {
        if (strUpper.find(probe.pszText) != std::u16string::npos) return probe.nFormat;
    }
    return KIT_FORMAT_AUTO;
}

void ImageWidgetBase::SetRect(int x, int y, int nWidth, int nHeight) { m_rc = RECT{x, y, x + nWidth, y + nHeight}; }

bool ImageWidgetBase::DrawInto(HDC hDC, const RECT& rc)
{
    if (m_bVisible == 0 || !HasPicture()) return false;
    return m_pImage->Draw(hDC, rc);
}

bool ImageWidgetBase::Draw(HDC hDC) { return DrawInto(hDC, m_rc); }

bool ImageWidget::CreateImage()
{
    ReleaseImage();
    m_pImage.reset(new (std::nothrow) KitImage(KIT_FORMAT_AUTO));
    return m_pImage != nullptr;
}

void ImageWidget::ReleaseImage()
{
    if (m_pImage == nullptr) return;
    if (m_pImage->IsValid()) m_pImage->Destroy();
    m_pImage.reset();
}

bool ImageWidget::LoadFile(std::int32_t nType, const std::u16string& strPath)
{
    if (!CreateImage()) return false;
    m_pImage->Load(strPath, ImageFormatForPath(nType, strPath));
    // The widget is drawn without it; a damaged or missing picture is said
    // once, where it is loaded (no path means no picture wanted).
    if (!m_pImage->IsValid() && !strPath.empty())
        NKDbgPrintfW(u"[E] picture %s cannot be read or decoded\r\n", strPath.c_str());
    return m_pImage->IsValid();
}

bool ImageWidget::DrawAtOrigin(HDC hDC) { return DrawInto(hDC, RECT{0, 0, Width(), Height()}); }
