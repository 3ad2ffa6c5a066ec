// Drawing: device contexts over image surfaces (32-bit premultiplied ARGB),
// memory contexts and compatible bitmaps, solid brushes, fonts added at run
// time and selected by face name, text layout and measuring.
#pragma once

#include <cstdint>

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

constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;
constexpr BYTE HANGEUL_CHARSET = 129;
constexpr BYTE ANTIALIASED_QUALITY = 4;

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
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;

// Contexts handed out by the windows layer are created over a window's backing
// surface with CreateSurfaceDC; its pixels are read back with GetSurfacePixels.
HDC CreateSurfaceDC(int nWidth, int nHeight);
bool GetSurfacePixels(HDC hDC, const std::uint8_t** ppData, int* pnStride, int* pnWidth, int* pnHeight);
// A pixel as 0xAARRGGBB (premultiplied), for tests and screenshots.
std::uint32_t GetSurfacePixel(HDC hDC, int x, int y);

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
HFONT CreateFontIndirectW(const LOGFONTW* pFont);
int DrawTextW(HDC hDC, const WCHAR* pszText, int cchText, RECT* pRect, UINT uFormat);
BOOL GetTextExtentExPointW(HDC hDC, const WCHAR* pszText, int cchText, int nMaxExtent, int* pnFit, int* pnDx,
                           SIZE* pSize);
