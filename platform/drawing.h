// Drawing: device contexts over image surfaces (32-bit premultiplied ARGB),
// memory contexts and compatible bitmaps, solid brushes, fonts added at run
// time and selected by face name, text layout and measuring.
//
// Pixel format of every surface: cairo ARGB32, one 32-bit word per pixel in
// native byte order, 0xAARRGGBB, colour premultiplied by alpha; rows are
// `stride` bytes apart, top row first. New surfaces and bitmaps start opaque
// black. Handles belong to the GUI thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/wintypes.h"

constexpr int LF_FACESIZE = 32;

struct LOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};

constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE HANGEUL_CHARSET = 129;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE NONANTIALIASED_QUALITY = 3;
constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr DWORD SRCCOPY = 0x00CC0020;

constexpr UINT DT_TOP = 0x00000000;
constexpr UINT DT_LEFT = 0x00000000;
constexpr UINT DT_CENTER = 0x00000001;
constexpr UINT DT_RIGHT = 0x00000002;
constexpr UINT DT_VCENTER = 0x00000004;
constexpr UINT DT_BOTTOM = 0x00000008;
constexpr UINT DT_WORDBREAK = 0x00000010;
constexpr UINT DT_SINGLELINE = 0x00000020;
constexpr UINT DT_EXPANDTABS = 0x00000040;
constexpr UINT DT_NOCLIP = 0x00000100;
constexpr UINT DT_CALCRECT = 0x00000400;
constexpr UINT DT_NOPREFIX = 0x00000800;

constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;

// Contexts handed out by the windows layer are created over a window's backing
// surface with CreateSurfaceDC; its pixels are read back with GetSurfacePixels.
HDC CreateSurfaceDC(int nWidth, int nHeight);
bool GetSurfacePixels(HDC hDC, const std::uint8_t** ppData, int* pnStride, int* pnWidth, int* pnHeight);
// A pixel as 0xAARRGGBB (premultiplied), for tests and screenshots.
std::uint32_t GetSurfacePixel(HDC hDC, int x, int y);
// A context of its own (default font, brush, colours) drawing on the surface
// of a context made by CreateSurfaceDC, as GetDC hands out; DeleteDC releases
// it and the surface lives until its last context is deleted.
HDC CreateSharedDC(HDC hSurfaceDC);
// Limits all drawing through the context to a rectangle (a paint's update
// area); null lifts the limit.
void SetSurfaceClip(HDC hDC, const RECT* pRect);

HDC CreateCompatibleDC(HDC hDC);
HBITMAP CreateCompatibleBitmap(HDC hDC, int nWidth, int nHeight);
HGDIOBJ SelectObject(HDC hDC, HGDIOBJ hObject);
BOOL DeleteObject(HGDIOBJ hObject);
BOOL DeleteDC(HDC hDC);
HGDIOBJ GetStockObject(int nObject);
BOOL BitBlt(HDC hDest, int x, int y, int nWidth, int nHeight, HDC hSrc, int xSrc, int ySrc, DWORD dwRop);
HBRUSH CreateSolidBrush(COLORREF color);
int FillRect(HDC hDC, const RECT* pRect, HBRUSH hBrush);
int SetBkMode(HDC hDC, int nMode);
COLORREF SetTextColor(HDC hDC, COLORREF color);
COLORREF SetBkColor(HDC hDC, COLORREF color);

// The font file at a terminal path becomes selectable by its face names (the
// localized "나눔고딕" too) for this process. Returns the number of faces added.
int AddFontResourceW(const WCHAR* pszPath);
// Height: above 0 the character cell in pixels, below 0 the character (em)
// height, 0 a default. An unknown face falls back to the default face and the
// debug channel says so once per face.
HFONT CreateFontIndirectW(const LOGFONTW* pFont);
// The face this font draws Korean text with: its family name and font file
// (for checks).
bool GetFontResolvedFace(HFONT hFont, std::string* pstrFamily, std::string* pstrFile);
// DT_LEFT/CENTER/RIGHT, DT_VCENTER and DT_BOTTOM with DT_SINGLELINE,
// DT_WORDBREAK (breaks at spaces; a word is split only when it alone is wider
// than the line), clipping unless DT_NOCLIP, the '&' prefix unless
// DT_NOPREFIX, DT_CALCRECT. Returns the height of the text.
int DrawTextW(HDC hDC, const WCHAR* pszText, int cchText, RECT* pRect, UINT uFormat);
BOOL GetTextExtentExPointW(HDC hDC, const WCHAR* pszText, int cchText, int nMaxExtent, int* pnFit, int* pnDx,
                           SIZE* pSize);
