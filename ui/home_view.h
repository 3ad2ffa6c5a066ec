// HomeView: the full-screen home screen with its launch-item buttons, volume
// and call buttons, notice line and the status area (clock over the GPS
// picture, antenna, lamp, volume step).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/drawing.h"
#include "ui/image_button.h"
#include "ui/image_widget.h"
#include "ui/view_codes.h"
#include "ui/widget.h"

class LauncherSettings;

constexpr int ANTENNA_LEVELS = 7;
constexpr int LAMP_COUNT = 6;
constexpr int GPS_PICTURES = 2;
constexpr int CALL_BUTTONS = 3;

constexpr std::int32_t LAMP_START = 2; // brown

// Picture tails under the flash root (m_strNandFlash).
constexpr const char16_t* HOME_BACKGROUND_FILE = u"\\TavoCall\\Launcher\\res\\Img\\launcher_bg.bmp";
constexpr const char16_t* HOME_LOGO_FILE = u"\\TavoCall\\Launcher\\res\\Img\\tavo_logo.bmp";
extern const char16_t* const GPS_PICTURE_FILES[GPS_PICTURES];
extern const char16_t* const LAMP_PICTURE_FILES[LAMP_COUNT];
extern const char16_t* const ANTENNA_PICTURE_FILES[ANTENNA_LEVELS];
constexpr const char16_t* VOLUME_NORMAL_FILE = u"\\TavoCall\\Launcher\\res\\Img\\launcher_vol.bmp";
constexpr const char16_t* VOLUME_MUTE_FILE = u"\\TavoCall\\Launcher\\res\\Img\\launcher_vol_mute.bmp";
struct CallButtonSpec {
    const char16_t* pszNormal;
    const char16_t* pszSelected;
    std::int32_t nCommand;
};
extern const CallButtonSpec CALL_BUTTON_SPECS[CALL_BUTTONS];

// Places of the fixed elements.
constexpr Place BACKGROUND_PLACE = {0, 0, 800, 480};
constexpr Place LOGO_PLACE = {0, 88, 800, 310};
constexpr Place GPS_PLACE = {286, 2, 129, 80};
constexpr Place LAMP_PLACE = {420, 44, 93, 36};
constexpr Place ANTENNA_PLACE = {438, 10, 54, 25};
constexpr Place VOLUME_PLACE = {522, 0, 139, 88};
constexpr Place CALL_PLACE = {116, 358, 167, 40};
// The volume step text inside the volume button.
constexpr RECT VOLUME_TEXT_RECT = {598, 22, 641, 56};

// The clock's texts for one moment.
struct ClockTexts {
    std::u16string strDate;      // "MM/DD" and the Korean day name
    std::u16string strHours;     // "HH", 0 to 23
    std::u16string strSeparator; // ":" on even seconds, empty on odd ones
    std::u16string strMinutes;   // "MM"
};
ClockTexts MakeClockTexts(const SYSTEMTIME& time);
// Date and time colour for a GPS state.
COLORREF ClockColour(std::int32_t nGpsState);

class HomeView : public Widget {
public:
    HomeView();
    ~HomeView() override;

    bool Create(HWND hOwner) override;
    bool Paint(HDC hDC) override;
    bool HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    bool CreateChildren(HWND hOwner) override;
    void DestroyChildren() override;
    virtual void TickClock(HWND hWnd);
    virtual void EnableGiniButton();

    std::int32_t GpsState() const { return m_nGpsState; }
    std::int32_t LampIndex() const { return m_nLampIndex; }
    std::int32_t AntennaLevel() const { return m_nAntennaLevel; }
    // Call button 0 ride-call, 1 info-view, 2 request-turn; null if absent.
    ImageButton* CallButton(int nIndex) const;
    ImageButton* ItemButton(int nIndex) const;
    ImageButton* VolumeButton() const { return m_pVolume.get(); }

private:
    size_t ItemCount(const LauncherSettings& settings) const;
    bool PaintElements(HDC hDC, HFONT* phVolumeFont);
    bool PaintStatusPictures(HDC hDC);
    void PaintVolumeStepAndClock(HDC hDC, HFONT hVolumeFont, const std::u16string& strStep);
    void PaintNotice(HDC hDC);
    void DrawClockTexts(HDC hDC, int xShift, int yShift);
    void SaveClockBackground(HDC hDC);
    void CreateClockBuffer();
    void ReleaseClockBuffer();
    void UpdateStatus(WPARAM wParam, LPARAM lParam);
    void PassToButtons(UINT uMsg, WPARAM wParam, LPARAM lParam);

    std::unique_ptr<ImageWidget> m_pBackground;
    std::unique_ptr<ImageWidget> m_pLogo;
    std::array<std::unique_ptr<ImageWidget>, ANTENNA_LEVELS> m_antennas;
    std::array<std::unique_ptr<ImageWidget>, LAMP_COUNT> m_lamps;
    std::array<std::unique_ptr<ImageWidget>, GPS_PICTURES> m_gpsPictures;
    std::vector<std::unique_ptr<ImageButton>> m_items;
    std::unique_ptr<ImageButton> m_pVolume;
    std::array<std::unique_ptr<ImageButton>, CALL_BUTTONS> m_calls;
    HDC m_hClockDC = nullptr;
    HBITMAP m_hClockBitmap = nullptr;
    HGDIOBJ m_hClockOldBitmap = nullptr;
    // What lies under the clock texts as the last full paint drew it, so a
    // tick never draws over old digits, also when the GPS picture is missing
    // or lets the background show through.
    HDC m_hClockBackDC = nullptr;
    HBITMAP m_hClockBackBitmap = nullptr;
    HGDIOBJ m_hClockBackOldBitmap = nullptr;
    bool m_bClockBackSaved = false;
    std::int32_t m_nClockBackGps = 0;
    std::int32_t m_nGpsState = 0;
    std::int32_t m_nLampIndex = LAMP_START;
    std::int32_t m_nAntennaLevel = 0;
    LOGFONTW m_volumeFont{};
    HFONT m_hDateFont = nullptr;
    HFONT m_hNoticeFont = nullptr;
    HFONT m_hTimeFont = nullptr;
    HBRUSH m_hNoticeBrush = nullptr;
};

// Where the home screen reads the volume step at each paint: the settings'
// GetVolume, unless a preview that must not open the registry fixes it. Null
// restores GetVolume.
using VolumeStepFn = int (*)();
void SetVolumeStepSource(VolumeStepFn pfnSource);

// The launcher's font description: bold, antialiased, face "나눔고딕".
LOGFONTW MakeScreenFont(LONG nHeight, LONG nWeight, BYTE nCharSet);
