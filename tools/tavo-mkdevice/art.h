// The sample device's pictures, drawn with cairo and pango when the tree is
// made: one navy palette, light text, one amber accent. Each picture has
// exactly the size of the rectangle the launcher draws it into, so nothing is
// stretched. Pictures without an alpha channel (BMP, JPEG) are drawn over the
// part of the screen that lies beneath them, so their corners blend in.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

struct ArtRect {
    int x, y, w, h;
};

struct SurfaceDeleter {
    void operator()(cairo_surface_t* p) const { cairo_surface_destroy(p); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// One picture and where it goes: a '/' separated path below the device root
// whose extension (.bmp, .jpg, .png) names the file format.
struct ArtFile {
    std::string strPath;
    Surface surface;
};

// A sample launch item's button as the art needs it.
struct ItemArt {
    const char* pszLabel; // what the tile says
    const char* pszGlyph; // which drawing: "pin", "arrow", "tv", "camera", "taxi"
    ArtRect rect;
    std::string strNormal, strSelected, strDisabled; // '/' separated paths
};

// What lies beneath the home screen's opaque pictures.
struct Scene {
    Surface background; // 800 x 480
    Surface home;       // background with the logo band over it
    Surface popup;      // the popup panel, 678 x 356
};

// Folders of the pictures, '/' separated below the device root.
constexpr const char* kImgDir = "Residentflash/TavoCall/Launcher/res/Img/";
constexpr const char* kCallImgDir = "Residentflash/TavoCall/IMAGE/";

// One function per picture family; each appends its files.
void DrawSceneArt(Scene& scene, std::vector<ArtFile>& files);
void DrawStatusArt(const Scene& scene, std::vector<ArtFile>& files);
void DrawCallButtonArt(const Scene& scene, std::vector<ArtFile>& files);
void DrawPopupArt(Scene& scene, std::vector<ArtFile>& files);
void DrawItemArt(const Scene& scene, const std::vector<ItemArt>& items, std::vector<ArtFile>& files);

// The file bytes for a picture, in the format its path's extension names;
// empty when the extension is none of .bmp, .jpg, .png or encoding failed.
std::string EncodePicture(const std::string& strPath, cairo_surface_t* pSurface);

// The click sound: a short PCM WAV file.
std::string ClickSoundWav();
