// ImageButton: a touchable control with a normal, a selected and a disabled
// face picture, a behaviour kind and the action code it hands to the program
// controller when clicked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ui/image_widget.h"
#include "ui/widget.h"

enum ButtonFace : std::int32_t {
    BUTTON_FACE_NORMAL = 0,
    BUTTON_FACE_SELECTED = 1,
    BUTTON_FACE_DISABLED = 2,
};

enum ButtonKind : std::int32_t {
    BUTTON_KIND_PUSH = 0,     // selected face while a finger is down on it
    BUTTON_KIND_TOGGLE = 1,   // the face flips on each click
    BUTTON_KIND_LATCHED = 2,  // selected face, ignores touches
    BUTTON_KIND_INACTIVE = 3, // disabled face, ignores touches
};

// Characters of a face path, the terminator included.
constexpr int BUTTON_PATH_CAPACITY = 127;

// The click sound: the first of these files that exists.
constexpr const char16_t* CLICK_SOUND_PATH = u"ResidentFlash\\TavoCall\\SOUND\\CALL_55.WAV";
constexpr const char16_t* CLICK_SOUND_FALLBACK_PATH = u"ResidentFlash\\TavoCall\\Launcher\\res\\Sound\\CALL_55.WAV";

class ImageButton : public ButtonBase {
public:
    ~ImageButton() override { DestroyChildren(); }

    bool Create(HWND hOwner) override;
    bool Paint(HDC hDC) override;
    bool HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void SetRect(int x, int y, int nWidth, int nHeight) override;
    bool CreateChildren(HWND hOwner) override;
    void DestroyChildren() override;
    void OnClick() override;
    virtual bool SetImages(HWND hOwner, const std::u16string& strNormal, const std::u16string& strSelected,
                           const std::u16string& strDisabled);

    bool Setup(HWND hOwner, std::int32_t nKind, const std::u16string& strNormal, const std::u16string& strSelected,
               const std::u16string& strDisabled);
    void SetFace(std::int32_t nFace) { m_nFace = nFace; }
    void Reset();

    std::int32_t Face() const { return m_nFace; }
    std::int32_t Kind() const { return m_nKind; }
    bool IsPressPending() const { return m_bPressPending != 0; }

private:
    ImageWidget* FaceImage();
    void InvalidateSelf();
    static void StorePath(WCHAR (&szPath)[BUTTON_PATH_CAPACITY], const std::u16string& strPath);

    std::unique_ptr<ImageWidget> m_pNormal;
    std::unique_ptr<ImageWidget> m_pSelected;
    std::unique_ptr<ImageWidget> m_pDisabled;
    std::int32_t m_nFace = BUTTON_FACE_NORMAL;
    std::int32_t m_nKind = BUTTON_KIND_PUSH;
    WCHAR m_szNormalPath[BUTTON_PATH_CAPACITY] = {};
    WCHAR m_szSelectedPath[BUTTON_PATH_CAPACITY] = {};
    WCHAR m_szDisabledPath[BUTTON_PATH_CAPACITY] = {};
    std::int32_t m_bPressPending = 0;
};
