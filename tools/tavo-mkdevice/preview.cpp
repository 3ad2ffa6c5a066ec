/*
 * Composes mock launcher screens and a contact sheet of every picture, reading each file back from
 * the written device tree and decoding it with the platform's BMP, JPEG and PNG decoders.
 * PictureShelf decodes each path once and caches the cairo surface; DrawHome and DrawPopup place
 * those surfaces at fixed screen rectangles with Place and add text on top. The shelf keeps only
 * its first failure, and WritePreview checks it after each screen is drawn, so a missing picture
 * stops the output before that screen's PNG is saved. WriteSheet reuses the same shelf, so
 * pictures already decoded for the screens are served from the cache.
 */
#include "tools/tavo-mkdevice/preview.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/bmp_decoder.h"
#include "platform/jpeg_decoder.h"
#include "platform/png_decoder.h"
#include "tools/tavo-mkdevice/art_canvas.h"

namespace fs = std::filesystem;

namespace {

// Every picture file of the tree, decoded, by its '/' path below the root.
class PictureShelf {
public:
    explicit PictureShelf(const fs::path& root) : m_root(root) {}

    // Returns the cached surface, or decodes the file on its first request and caches it. A failed
    // decode is not cached, so a later request for the same path tries again, but only the first
    // failure's message is kept. The returned pointer stays owned by the map and is valid as long
    // as the shelf lives.
    cairo_surface_t* Get(const std::string& strPath)
    {
        auto it = m_pictures.find(strPath);
        if (it != m_pictures.end()) return it->second.get();
        Surface surface = Decode(m_root / strPath);
        if (!surface) {
            if (m_strError.empty()) m_strError = strPath + ": missing or not decodable";
            return nullptr;
        }
        return (m_pictures[strPath] = std::move(surface)).get();
    }
    const std::string& Error() const { return m_strError; }

private:
    // Reads the whole file and tries BMP, then JPEG, then PNG, keeping the first decoder that
    // accepts the bytes. A missing file is not an error here; it just reads as no bytes.
    static Surface Decode(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto* pData = reinterpret_cast<const std::uint8_t*>(bytes.data());
        DecodedPicture picture;
        const bool bOk = DecodeBmp(pData, bytes.size(), &picture) || DecodeJpeg(pData, bytes.size(), &picture) ||
                         DecodePng(pData, bytes.size(), &picture);
        if (!bOk) return nullptr;
        // Rows are copied one at a time because cairo's stride can be wider than nWidth * 4 bytes.
        // Each pixel is copied as four bytes unchanged, so the decoder's pixel layout is taken as
        // the surface's. The flush before writing and the mark_dirty after follow cairo's rule for
        // touching an image surface's memory directly.
        Surface surface = NewSurface(picture.nWidth, picture.nHeight);
        cairo_surface_flush(surface.get());
        unsigned char* pPixels = cairo_image_surface_get_data(surface.get());
        const int nStride = cairo_image_surface_get_stride(surface.get());
        for (int y = 0; y < picture.nHeight; ++y)
            std::memcpy(pPixels + static_cast<size_t>(y) * nStride,
                        &picture.pixels[static_cast<size_t>(y) * picture.nWidth],
                        static_cast<size_t>(picture.nWidth) * 4);
        cairo_surface_mark_dirty(surface.get());
        return surface;
    }

    fs::path m_root;
    std::map<std::string, Surface> m_pictures;
    std::string m_strError;
};

// Stretches the whole picture over rect: the translation puts its corner at rect.x, rect.y and the
// scale maps its size onto rect.w by rect.h. For example, a 400x240 picture in an 800x480 rect is
// scaled by 2 on both axes. A null picture draws nothing, so a screen can finish even when a file
// is missing. The save/restore pair keeps the transform from leaking into later drawing.
void Place(cairo_t* cr, cairo_surface_t* pPicture, const ArtRect& rect)
{
    if (pPicture == nullptr) return;
    cairo_save(cr);
    cairo_translate(cr, rect.x, rect.y);
    cairo_scale(cr, static_cast<double>(rect.w) / cairo_image_surface_get_width(pPicture),
                static_cast<double>(rect.h) / cairo_image_surface_get_height(pPicture));
    cairo_set_source_surface(cr, pPicture, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

// A font of LOGFONT cell height `nHeight` has an em of about this size.
double Em(int nHeight) { return nHeight * 0.8; }

// One home-screen situation to draw. nVolume 0 shows the mute picture and no number. bGiniReady
// false shows the first item's disabled face. A non-null pszNotice covers part of the call-button
// row with a black strip of text.
struct HomeState {
    bool bGps;
    // nLamp must be 0 to 5 because it indexes kLamps in DrawHome. nAntenna goes straight into the
    // file name antenna_lv<n>.bmp, so a value with no such file makes the shelf record a failure.
    int nLamp, nAntenna, nVolume;
    bool bGiniReady;
    int nPressedItem; // -1: none
    int nCallButton;  // -1: none, 0 ride-call, 1 info-view, 2 request-turn
    const char* pszNotice;
};

// Drawn in painter's order: background, logo, status pictures, item tiles, volume, call button,
// then text. Where two pictures overlap, the later Place covers the earlier one.
void DrawHome(cairo_t* cr, PictureShelf& shelf, const std::vector<ItemArt>& items, const HomeState& state)
{
    const std::string strImg = kImgDir;
    Place(cr, shelf.Get(strImg + "launcher_bg.bmp"), {0, 0, 800, 480});
    Place(cr, shelf.Get(strImg + "tavo_logo.bmp"), {0, 88, 800, 310});
    Place(cr, shelf.Get(strImg + "antenna_lv" + std::to_string(state.nAntenna) + ".bmp"), {438, 10, 54, 25});
    const char* const kLamps[] = {"blue", "red", "brown", "green", "blue2", "gray"};
    Place(cr, shelf.Get(strImg + "la_indicator_" + kLamps[state.nLamp] + ".bmp"), {420, 44, 93, 36});
    Place(cr, shelf.Get(strImg + (state.bGps ? "la_clock_gpson.bmp" : "la_clock_gpsoff.bmp")), {286, 2, 129, 80});
    // Face per tile: a pressed index wins; otherwise item 0 alone turns to its disabled face while
    // GiNi is not ready; otherwise the normal face. For example, nPressedItem 4 with bGiniReady
    // false draws tile 4 selected and tile 0 disabled.
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& strFace = static_cast<int>(i) == state.nPressedItem ? items[i].strSelected
                                     : (i == 0 && !state.bGiniReady)           ? items[i].strDisabled
                                                                               : items[i].strNormal;
        Place(cr, shelf.Get(strFace), items[i].rect);
    }
    Place(cr, shelf.Get(strImg + (state.nVolume == 0 ? "launcher_vol_mute.bmp" : "launcher_vol.bmp")),
          {522, 0, 139, 88});
    const char* const kCalls[] = {"ridecall_nor.jpg", "infoview_small_but_nor.jpg", "req_turn_small_but_nor.jpg"};
    // nCallButton indexes kCalls, so it must be -1 (no button) or 0 to 2.
    if (state.nCallButton >= 0)
        Place(cr, shelf.Get(std::string(kCallImgDir) + kCalls[state.nCallButton]), {116, 358, 167, 40});
    if (state.nVolume > 0) DrawText(cr, std::to_string(state.nVolume), 598, 39, 43, Em(30), RgbOf(0xA8A8A8));
    const Rgb clock = state.bGps ? RgbOf(0x68D3FF) : RgbOf(0xFFFF00);
    // The date and time are fixed sample text; only their colour follows the GPS state. The hour
    // is right-aligned and the minutes left-aligned against the colon at x 345, so the colon stays
    // in place whatever the digits.
    DrawText(cr, "12/16 수", 289, 23.5, 123, Em(24), clock);
    DrawText(cr, "09", 289, 55.5, 56, Em(34), clock, TextAlign::Right);
    DrawText(cr, ":", 345, 55.5, 10, Em(34), clock);
    DrawText(cr, "41", 355, 55.5, 57, Em(34), clock, TextAlign::Left);
    if (state.pszNotice != nullptr) {
        // With the request-turn button shown, the strip starts at that button's right edge (116 +
        // 167 = 283), so both stay visible. Otherwise it takes the call button's place. The black
        // fill is 10 pixels wider than the text box, leaving 5 on each side of the text.
        const double dLeft = state.nCallButton == 2 ? 283 : 116;
        const double dWidth = 230;
        cairo_rectangle(cr, dLeft, 358, dWidth + 10, 40);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_fill(cr);
        DrawText(cr, state.pszNotice, dLeft + 5, 378, dWidth, Em(26), palette::kText, TextAlign::Left);
    }
}

// Layout 0 shows a single OK button centred on the 800-wide screen (313 + 174 / 2 = 400). Layout 1
// moves OK to the left and adds a No button; bPressed affects only that No button. The message is
// fixed sample text.
void DrawPopup(cairo_t* cr, PictureShelf& shelf, int nLayout, bool bPressed)
{
    const std::string strImg = kImgDir;
    Place(cr, shelf.Get(strImg + "popup_bg.bmp"), {61, 62, 678, 356});
    Place(cr, shelf.Get(strImg + "popup_icon.bmp"), {155, 119, 114, 145});
    const ArtRect ok = nLayout == 0 ? ArtRect{313, 305, 174, 75} : ArtRect{177, 305, 174, 75};
    Place(cr, shelf.Get(strImg + "popup_ok_nor.bmp"), ok);
    if (nLayout == 1)
        Place(cr, shelf.Get(strImg + (bPressed ? "popup_no_sel.bmp" : "popup_no_nor.bmp")), {449, 305, 174, 75});
    DrawText(cr, "DMB를 실행할 수 없습니다.", 294, 115 + 33 + 16, 424, Em(33), palette::kText, TextAlign::Left, false);
}

bool SavePng(cairo_surface_t* pSurface, const fs::path& path, std::string* pError)
{
    // On failure only the path is reported; cairo's status code is not passed on.
    if (cairo_surface_write_to_png(pSurface, path.c_str()) == CAIRO_STATUS_SUCCESS) return true;
    *pError = path.string() + ": cannot be written";
    return false;
}

// Every picture of the two image folders on a dark sheet, with its name.
bool WriteSheet(const fs::path& root, PictureShelf& shelf, const fs::path& outPath, std::string* pError)
{
    // A missing or unreadable folder is skipped through ec, and only regular files are listed.
    // Sorting gives the sheet a fixed order whatever order the directory returns.
    std::vector<std::string> paths;
    for (const char* pszDir : {kImgDir, kCallImgDir}) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(root / pszDir, ec))
            if (entry.is_regular_file()) paths.push_back(std::string(pszDir) + entry.path().filename().string());
    }
    std::sort(paths.begin(), paths.end());
    const int kWidth = 1200, kGap = 14, kLabel = 18;
    // Shelf layout: pictures left to right, a new row when the width runs out.
    struct Spot {
        std::string strPath;
        double x, y;
    };
    std::vector<Spot> spots;
    // Row packing: each spot is at least 200 wide so its name label has room. When the next
    // picture would reach past kWidth minus the gap, the row wraps and y moves down by the row's
    // tallest picture plus label and gap. For example, three 400-wide pictures: the first two sit
    // at x 14 and 428, and x reaches 842; 842 + 400 + 14 = 1256 > 1200, so the third starts a new
    // row.
    double x = kGap, y = kGap, dRow = 0;
    for (const std::string& strPath : paths) {
        cairo_surface_t* pPicture = shelf.Get(strPath);
        // A picture that fails to decode stops the layout. The shelf's error is then returned
        // below instead of drawing a partial sheet.
        if (pPicture == nullptr) break;
        const int w = std::max(cairo_image_surface_get_width(pPicture), 200),
                  h = cairo_image_surface_get_height(pPicture);
        if (x + w + kGap > kWidth) {
            x = kGap;
            y += dRow + kLabel + kGap;
            dRow = 0;
        }
        spots.push_back({strPath, x, y});
        x += w + kGap;
        dRow = std::max<double>(dRow, h);
    }
    if (!shelf.Error().empty()) {
        *pError = shelf.Error();
        return false;
    }
    // The height covers the last row: its top y plus its tallest picture, its label and the bottom
    // gap.
    Surface sheet = NewSurface(kWidth, static_cast<int>(y + dRow + kLabel + kGap));
    cairo_t* cr = cairo_create(sheet.get());
    cairo_set_source_rgb(cr, 0.16, 0.16, 0.18);
    cairo_paint(cr);
    for (const Spot& spot : spots) {
        // This second Get is a cache hit, because the layout pass above decoded every spot.
        cairo_surface_t* pPicture = shelf.Get(spot.strPath);
        const int w = cairo_image_surface_get_width(pPicture), h = cairo_image_surface_get_height(pPicture);
        // Each picture is placed at its own size, so Place scales by 1. A picture narrower than
        // the 200 reserved by the layout leaves empty space beside it.
        Place(cr, pPicture, {static_cast<int>(spot.x), static_cast<int>(spot.y), w, h});
        const std::string strName =
            fs::path(spot.strPath).filename().string() + " " + std::to_string(w) + "x" + std::to_string(h);
        DrawText(cr, strName, spot.x, spot.y + h + 9, 400, 11, RgbOf(0xC8CCD2), TextAlign::Left, false);
    }
    cairo_destroy(cr);
    return SavePng(sheet.get(), outPath, pError);
}

} // namespace

// Creates outDir, draws each sample screen on an 800x480 surface and saves it, then writes the
// sheet. A decode failure stops before that screen's PNG is written; screens saved earlier are
// kept.
bool WritePreview(const fs::path& root, const std::vector<ItemArt>& items, const fs::path& outDir, std::string* pError)
{
    std::error_code ec;
    fs::create_directories(outDir, ec);
    if (ec) {
        *pError = outDir.string() + ": " + ec.message();
        return false;
    }
    PictureShelf shelf(root);
    struct Screen {
        const char* pszName;
        HomeState home;
        int nPopupLayout; // -1: no popup
        bool bPressed;
    };
    // HomeState fields in order: GPS, lamp, antenna, volume, GiNi ready, pressed item, call
    // button, notice. The request screen presses item 2 and shows the request-turn button, with
    // the notice strip beside it.
    const Screen kScreens[] = {
        {"home_start.png", {false, 2, 0, 8, false, -1, -1, nullptr}, -1, false},
        {"home_request.png", {true, 1, 5, 0, true, 2, 2, "배차 요청이 도착했습니다"}, -1, false},
        {"home_ridecall.png", {true, 0, 6, 10, true, 4, 0, nullptr}, -1, false},
        {"popup_ok.png", {false, 2, 3, 5, false, -1, -1, nullptr}, 0, false},
        {"popup_ok_no.png", {true, 3, 4, 5, true, -1, 1, nullptr}, 1, true},
    };
    for (const Screen& screen : kScreens) {
        Surface surface = NewSurface(800, 480);
        cairo_t* cr = cairo_create(surface.get());
        DrawHome(cr, shelf, items, screen.home);
        if (screen.nPopupLayout >= 0) DrawPopup(cr, shelf, screen.nPopupLayout, screen.bPressed);
        cairo_destroy(cr);
        if (!shelf.Error().empty()) {
            *pError = shelf.Error();
            return false;
        }
        if (!SavePng(surface.get(), outDir / screen.pszName, pError)) return false;
    }
    return WriteSheet(root, shelf, outDir / "sheet.png", pError);
}
