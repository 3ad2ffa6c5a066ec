// PopupView: the launcher's one dialog, a centred panel over the home screen
// with a picture, an icon, a word-wrapped notice text and an OK button (or OK
// and NO), shown while no call program can show the notice.
#pragma once

#include <memory>
#include <string>

#include "platform/drawing.h"
#include "ui/image_button.h"
#include "ui/image_widget.h"
#include "ui/view_codes.h"
#include "ui/widget.h"

constexpr const char16_t* POPUP_BACKGROUND_FILE = u"\\TavoCall\\Launcher\\res\\Img\\popup_bg.bmp";
constexpr const char16_t* POPUP_ICON_FILE = u"\\TavoCall\\Launcher\\res\\Img\\popup_icon.bmp";
constexpr const char16_t* POPUP_OK_NORMAL_FILE = u"\\TavoCall\\Launcher\\res\\Img\\popup_ok_nor.bmp";
constexpr const char16_t* POPUP_OK_SELECTED_FILE = u"\\TavoCall\\Launcher\\res\\Img\\popup_ok_sel.bmp";
constexpr const char16_t* POPUP_NO_NORMAL_FILE = u"\\TavoCall\\Launcher\\res\\Img\\popup_no_nor.bmp";
constexpr const char16_t* POPUP_NO_SELECTED_FILE = u"\\TavoCall\\Launcher\\res\\Img\\popup_no_sel.bmp";

constexpr Place POPUP_ICON_PLACE = {155, 119, 114, 145};
constexpr RECT POPUP_TEXT_RECT = {294, 115, 718, 235};

class PopupView : public Widget {
public:
    PopupView();
    ~PopupView() override;

    bool Create(HWND hOwner) override;
    bool Paint(HDC hDC) override;
    bool HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    bool CreateChildren(HWND hOwner) override;
    void DestroyChildren() override;

    const std::u16string& Text() const { return m_strText; }
    ImageButton* OkButton() const { return m_pOk.get(); }
    ImageButton* NoButton() const { return m_pNo.get(); }

private:
    void ApplyLayout(LPARAM lLayout);

    std::unique_ptr<ImageWidget> m_pBackground;
    std::unique_ptr<ImageWidget> m_pIcon;
    std::unique_ptr<ImageButton> m_pOk;
    std::unique_ptr<ImageButton> m_pNo;
    LOGFONTW m_textFont{};
    std::u16string m_strText;
};
